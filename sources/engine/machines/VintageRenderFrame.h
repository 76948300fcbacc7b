#pragma once
// The frame of both vintage converter models: the clock's share of the
// pitch, chunked reads of the sample at the converter's clock, the end test,
// and per output frame the model's own chain. Audio thread; nothing here
// allocates or waits.

#include "engine/machines/BVintageMachine.h"
#include "engine/machines/MachineSampleReads.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BSampleReaders.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>

namespace vintage {

// Oversampled frames read and filtered at a time.
constexpr int32_t kChunkFrames = 512;
// Below this engine rate one output frame would take more oversampled
// frames than the rings hold.
constexpr float kLowestEngineRate = 8000.0f;

// Oversampled frames the next output frame takes, the carry moved on.
inline int32_t TakeFrames(float step, float& carry)
{
    const float sum = step + carry;
    const float whole = std::floor(sum);
    carry = sum - whole;
    return static_cast<int32_t>(whole);
}

// Fills `wanted` output frames from offset on; returns the frames at the end
// left silent because the sample ended.
template <class Machine>
int32_t RenderConverter(Machine& machine, BRenderThreadArea& area, BVoice& voice, float* const* outputs,
                        const float* pitch, float ratio, int32_t wanted, int32_t offset)
{
    offset = std::clamp(offset, 0, BRenderThreadArea::kFrames);
    wanted = std::min(wanted, BRenderThreadArea::kFrames - offset);
    if (wanted <= 0)
        return 0;
    const int32_t channels = machine_reads::Channels(voice);
    const float engineRate = machine.rate;
    if (!(engineRate >= kLowestEngineRate)) {
        for (int32_t c = 0; c < channels; ++c)
            std::fill(outputs[c] + offset, outputs[c] + offset + wanted, 0.0f);
        return 0;
    }
    const float sampleRate =
        voice.sample != nullptr && voice.sample->info.sampleRate > 0.0f ? voice.sample->info.sampleRate : engineRate;

    // The clock takes what it can of the pitch; the reader the rest.
    const float e = engineRate * Machine::kRateFactor;
    const float pitchFactor = e * ratio * (Machine::kOversampledClock / sampleRate) * Machine::kPitchScale;
    const float clock = BVintageMachine::ClockFactor(pitchFactor);
    const float readRatio = pitchFactor / clock * sampleRate / Machine::kOversampledClock;
    const float step = clock * Machine::kOversampledClock / engineRate;

    const bool looping = machine.loopStart >= 0 && machine.loopEnd >= 0;
    const int32_t stop = looping ? std::min(machine.loopEnd, machine.endPosition) : machine.endPosition;
    machine.PrepareCall();
    if (machine.filterResetRequested != 0) {
        machine.ResetConverter();
        machine.oversampledCarry = 0.0f;
        machine.filterResetRequested = 0;
    }

    // The call's oversampled frames, counted with the very steps the frames
    // below take, so no frame is read and then dropped.
    int32_t total = 0;
    {
        float carry = machine.oversampledCarry;
        for (int32_t f = 0; f < wanted; ++f)
            total += TakeFrames(step, carry);
    }
    const float outputPerOversampled = total > 0 ? static_cast<float>(wanted) / static_cast<float>(total) : 0.0f;

    float* chunk[BRenderThreadArea::kChannels];
    for (int32_t c = 0; c < channels; ++c)
        chunk[c] = area.scratch[c];
    const FrameInputs in{chunk, channels, step, clock, engineRate};
    BResamplePosition position = BResamplePosition::At(machine.position, machine.positionFraction);
    int32_t unproduced = 0;
    int32_t done = 0;
    while (done < wanted) {
        // Whole output frames whose oversampled frames fit in one chunk.
        int32_t chunkLength = 0;
        int32_t chunkOutput = 0;
        {
            float carry = machine.oversampledCarry;
            while (done + chunkOutput < wanted && chunkOutput < kChunkFrames) {
                float next = carry;
                const int32_t taken = TakeFrames(step, next);
                if (chunkOutput > 0 && chunkLength + taken > kChunkFrames)
                    break;
                carry = next;
                chunkLength += taken;
                ++chunkOutput;
            }
        }

        const float* factors = nullptr;
        if (pitch != nullptr) {
            for (int32_t j = 0; j < chunkLength; ++j) {
                const float w = static_cast<float>(j) * outputPerOversampled + static_cast<float>(done);
                float factor = pitch[wanted - 1];
                if (w < static_cast<float>(wanted - 1)) {
                    const int32_t i = std::max(static_cast<int32_t>(std::rint(w - 0.5f)), 0);
                    const float g = pitch[i];
                    factor = g + (pitch[i + 1] - g) * (w - static_cast<float>(i));
                }
                area.machinePitch[j] = factor;
            }
            factors = area.machinePitch;
        }

        const int32_t produced =
            machine_reads::ReadResampled(area, voice, chunk, readRatio, factors, chunkLength, position, stop);
        machine.position = position.index;
        machine.positionFraction = position.ExactFraction();
        if (position.Value() >= static_cast<double>(stop)) {
            machine.atEnd = machine.position > machine.endPosition ||
                            (machine.position >= machine.endPosition && !looping);
            machine.finished = machine.atEnd;
        }
        if (produced < chunkLength) {
            for (int32_t c = 0; c < channels; ++c)
                std::fill(chunk[c] + produced, chunk[c] + chunkLength, 0.0f);
            unproduced += chunkLength - produced;
        }
        for (int32_t c = 0; c < channels; ++c)
            machine.InputFilter(c, chunk[c], produced);

        int32_t consumed = 0;
        for (int32_t f = 0; f < chunkOutput; ++f) {
            const int32_t taken = TakeFrames(step, machine.oversampledCarry);
            machine.RunFrame(in, consumed, taken, outputs, offset + done);
            consumed += taken;
            ++done;
        }
    }

    voice.position = machine.position;
    voice.positionFrac = machine.positionFraction;
    if (unproduced == 0)
        return 0;
    const float silent = std::rint(static_cast<float>(unproduced) * e * Machine::kPitchScale * (1.0f / clock));
    return std::min(wanted, std::max(0, static_cast<int32_t>(silent)));
}

}  // namespace vintage
