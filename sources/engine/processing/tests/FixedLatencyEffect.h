#pragma once
// A test effect that delays its input by exactly its latency and reports
// that latency: a click in comes out `latency` frames later. Its delay line
// is sized on the editing thread, when the creator sets the latency. It takes
// bus input, so it serves as a send effect too.

#include "engine/parblocks/BParFX.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/units/BEffectBase.h"
#include "memory/SampleMemory.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace engine_test {

class FixedLatencyEffect : public BEffectBase {
public:
    static constexpr int32_t kDefaultLatency = 64;

    bool AcceptsBusInput() const override { return true; }
    // Sounds on while the line still holds input.
    bool IsSounding() const override { return BEffectBase::IsSounding() || held > 0; }
    void SetLatencyFrames(int32_t frames)
    {
        latencyFrames = std::max(frames, 0);
        for (std::vector<float>& line : lines)
            line.assign(static_cast<size_t>(latencyFrames), 0.0f);
        position = 0;
        held = 0;
    }
    int32_t GetLatency() const override { return latencyFrames; }
    void CopyState(const BSoundObj& other) override
    {
        BEffectBase::CopyState(other);
        ++stateCopies;
    }
    void ProcessBlock(BRenderThreadArea&, bool) override
    {
        const int32_t frames = BlockLength();
        const int32_t channels = std::min(InputChannelCount(), kMaxChannels);
        if (latencyFrames > 0) {
            for (int32_t c = 0; c < channels; ++c) {
                float* row = inputs[c];
                if (row == nullptr)
                    continue;
                std::vector<float>& line = lines[static_cast<size_t>(c)];
                int32_t at = position;
                for (int32_t i = 0; i < frames; ++i) {
                    std::swap(row[i], line[static_cast<size_t>(at)]);
                    at = at + 1 == latencyFrames ? 0 : at + 1;
                }
            }
            position = static_cast<int32_t>((int64_t{position} + frames) % latencyFrames);
        }
        // Sounds on while the line still holds input.
        held = inputActive != 0 ? latencyFrames : std::max(held - frames, 0);
        ringing = held > 0 ? 1 : 0;
    }

    int32_t latencyFrames = 0;
    int32_t position = 0;
    int32_t held = 0;
    int32_t stateCopies = 0;
    std::vector<float> lines[kMaxChannels];
};

template <int32_t Latency>
void CreateFixedLatencyEffect(BModuleSlot& slot, const BParFX&)
{
    slot.Create<FixedLatencyEffect>(GetGlobalEnginePool());
    if (auto* effect = static_cast<FixedLatencyEffect*>(slot.object))
        effect->SetLatencyFrames(Latency);
}

} // namespace engine_test
