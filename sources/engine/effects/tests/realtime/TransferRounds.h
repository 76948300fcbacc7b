#pragma once

// Three effects, each copied from its own source instance after a transfer
// on the audio thread, rendered over four rounds: tempo on and off, 48 then
// 96 kHz, 16 and 3 channels, a bad sample, the tail and the stop. What the
// delay, reverb and modulation heap-and-lock checks share.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/parblocks/BParFX.h"
#include "AllocationCounter.h"
#include "LockCounter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>

namespace transfer_rounds {

struct Counts {
    uint64_t allocations = 0;
    uint64_t locks = 0;
};

// `setup(blocks)` runs before counting starts, `eachRound(blocks, round)`
// before each round's transfers and `eachBuffer(effect, buffer)` before each
// buffer with input; the tail is rendered as `tail` (channels, frames).
template <class First, class Second, class Third, class Setup, class EachRound, class EachBuffer>
Counts CountTransferRounds(const std::array<int32_t, 3>& types, std::initializer_list<std::pair<int32_t, int32_t>> tail,
                           Setup&& setup, EachRound&& eachRound, EachBuffer&& eachBuffer)
{
    auto context = core_test::MakeRenderContext();
    auto buffers = std::make_unique<core_test::BlockBuffers>();
    auto first = std::make_unique<First>();
    auto second = std::make_unique<Second>();
    auto third = std::make_unique<Third>();
    auto firstSource = std::make_unique<First>();
    auto secondSource = std::make_unique<Second>();
    auto thirdSource = std::make_unique<Third>();
    BEffectBase* sounding[] = {first.get(), second.get(), third.get()};
    BEffectBase* sources[] = {firstSource.get(), secondSource.get(), thirdSource.get()};
    auto blocks = std::make_unique<BParFX[]>(3);
    for (size_t i = 0; i < 3; ++i) {
        sounding[i]->SetValue(48000.0f);
        sources[i]->SetValue(48000.0f);
        blocks[i].SetDefaults();
        blocks[i].effectType = types[i];
    }
    setup(blocks.get());
    for (auto& row : buffers->samples)
        std::fill(std::begin(row), std::end(row), 0.3f);
    buffers->samples[0][100] = std::numeric_limits<float>::quiet_NaN();

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    for (int32_t round = 0; round < 4; ++round) {
        effect_transfer::TransferContext transfer;
        transfer.sampleRate = round < 2 ? 48000.0f : 96000.0f;
        transfer.tempo = round % 2 == 0 ? 90.0f : 0.0f;
        transfer.onAudioThread = true;
        eachRound(blocks.get(), round);
        for (size_t i = 0; i < 3; ++i) {
            if (round == 2) {
                sounding[i]->SetValueDirect(96000.0f);
                sources[i]->SetValueDirect(96000.0f);
            }
            effect_transfer::ApplyEffectBlock(blocks[i], transfer, *sources[i]);
            sounding[i]->CopyState(*sources[i]);
            BEffectBase& effect = *sounding[i];
            effect.SetInputActive(true);
            for (int block = 0; block < 6; ++block) {
                buffers->WireInPlace(effect, block % 2 == 0 ? 16 : 3, block % 2 == 0 ? 1024 : 77);
                eachBuffer(effect, block);
                effect.ProcessBlock(*context, block % 3 != 0);
            }
            effect.SetInputActive(false);
            for (const auto& [channels, frames] : tail) {
                buffers->WireInPlace(effect, channels, frames);
                effect.ProcessBlock(*context, true);
            }
            effect.OnSilent();
        }
    }
    return {scope.count(), locks.count()};
}

} // namespace transfer_rounds
