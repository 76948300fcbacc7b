// A reverb in an instrument's insert chain, heard through the host's render
// entry: a reverb-time edit made while a note rings gives the decay the
// reverb core gives alone for that value, measured from the output's energy
// decay curve.

#include "dsp/ReverbContainer.h"
#include "engine/effects/BEffectQuorinReverb.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace reverb_transfer_heard {

using engine_test::HostedGroupTest;

constexpr float kRate = 44100.0f;
constexpr int32_t kBurstFrames = 2205;
constexpr float kEditedTime = 0.1f;

// Deterministic white noise of `frames`, then nothing.
sample_signals::Signal NoiseBurst(int32_t frames)
{
    sample_signals::Signal signal(2, std::vector<float>(size_t(frames)));
    uint32_t state = 22222u;
    for (int32_t f = 0; f < frames; ++f) {
        state = state * 1664525u + 1013904223u;
        const float x = float(int32_t(state >> 16) - 32768) / 65536.0f;
        signal[0][size_t(f)] = x;
        signal[1][size_t(f)] = x;
    }
    return signal;
}

// The reverberation time in seconds from the tail starting at `first`:
// Schroeder's backward integral of the energy, a least-squares line through
// its -5 to -25 dB part, extrapolated to -60 dB (T20). Empty when the curve
// never falls that far.
std::optional<double> T20(const std::vector<float>& left, const std::vector<float>& right, size_t first, double rate)
{
    const size_t n = std::min(left.size(), right.size());
    if (first >= n)
        return std::nullopt;
    std::vector<double> edc(n - first);
    double sum = 0.0;
    for (size_t i = n; i-- > first;) {
        sum += double(left[i]) * left[i] + double(right[i]) * right[i];
        edc[i - first] = sum;
    }
    if (!(edc[0] > 0.0))
        return std::nullopt;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int64_t count = 0;
    for (size_t i = 0; i < edc.size(); ++i) {
        const double db = 10.0 * std::log10(edc[i] / edc[0]);
        if (db > -5.0)
            continue;
        if (db < -25.0)
            break;
        const double t = double(i) / rate;
        sx += t, sy += db, sxx += t * t, sxy += t * db;
        ++count;
    }
    if (count < 100)
        return std::nullopt;
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    if (!(slope < 0.0))
        return std::nullopt;
    return -60.0 / slope;
}

class ReverbTransferHeard : public HostedGroupTest {};

TEST_F(ReverbTransferHeard, AReverbTimeEditWhileANoteRingsGivesTheCoresDecay)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
    AddZone(NoiseBurst(kBurstFrames));
    BParFX* block = program_->GetMainBus().effects.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->effectType = BParFX::kQuorinReverb;
    block->outputLevel = 1.0f;
    block->dryLevel = 0.0f;
    program_->RecreateEffectInChain(false, false, true, -1, false);
    auto* reverb = dynamic_cast<BEffectQuorinReverb*>(program_->GetMainBus().effectInstances[0].object);
    ASSERT_NE(reverb, nullptr);
    const float defaultTime = block->quorinReverb.values[BParFXQuorinReverb::Time];
    ASSERT_GT(defaultTime, kEditedTime + 0.2f);

    // The note sounds, and 441 frames into it the reverb time is edited.
    const size_t frames = size_t(kRate * 1.6f);
    const uint32_t length = 441;
    bool edited = false;
    sample_signals::Signal out = Render(frames, length, [&](size_t done) {
        if (done == 0)
            NoteOn(17);
        if (done == 441) {
            // Selector 1: the insert chain's slot, also for a reverb's values.
            const BParameterCell value = BParameterCell::Float(kEditedTime);
            EXPECT_EQ(rack_->SetEngineParameter(0, ParameterId::qrv_revtime, kValuePlain, &value, 0, -1, 1, true,
                                                false, true, false),
                      kParameterWriteDone);
            edited = true;
        }
    });
    ASSERT_TRUE(edited);
    EXPECT_EQ(block->quorinReverb.values[BParFXQuorinReverb::Time], kEditedTime);

    // The core alone with the row's values for the edited block, fed the same burst.
    OV::DSP::ReverbContainer core;
    core.setNumInputs(2);
    core.setNumOutputs(2);
    core.init();
    core.setSampleRate(kRate, 32);
    core.reset();
    core.setParameter(10, float(block->quorinReverb.mode));
    for (int32_t i = BParFXQuorinReverb::Time; i <= BParFXQuorinReverb::LowShelf; ++i)
        core.setParameter(uint32_t(i), block->quorinReverb.values[i]);
    core.setParameter(9, block->quorinReverb.values[BParFXQuorinReverb::Stereo]);
    core.setParameter(8, 1.0f);
    core.resume();
    const sample_signals::Signal burst = NoiseBurst(kBurstFrames);
    sample_signals::Signal alone(2, std::vector<float>(frames));
    for (size_t f = 0; f < frames; f += 32) {
        const size_t n = std::min<size_t>(32, frames - f);
        std::vector<float> in[2] = {std::vector<float>(32, 0.0f), std::vector<float>(32, 0.0f)};
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < n; ++i)
                in[c][i] = f + i < burst[c].size() ? burst[c][f + i] : 0.0f;
        const float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {alone[0].data() + f, alone[1].data() + f};
        core.updateParameters();
        core.process(inputs, outputs, uint32_t(n), nullptr, 0);
    }

    // Both decays measured from the end of their input on.
    const size_t heardStart = 17 + size_t(kBurstFrames) + 2048;
    const size_t aloneStart = size_t(kBurstFrames) + 2048;
    const std::optional<double> heard = T20(out[0], out[1], heardStart, kRate);
    const std::optional<double> expected = T20(alone[0], alone[1], aloneStart, kRate);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(heard.has_value());
    EXPECT_NEAR(*heard, *expected, 0.05 * *expected) << "heard " << *heard << " s, the core alone " << *expected << " s";
}

} // namespace reverb_transfer_heard
