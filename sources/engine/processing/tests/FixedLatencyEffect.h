#pragma once
// An effect that delays its input by exactly `latency` frames and says so
// through GetLatency: what latency compensation has to line up. It also
// takes bus input, so it serves as a send effect.

#include "engine/effects/BEffectBase.h"

#include <algorithm>
#include <array>
#include <vector>

namespace engine_test {

class FixedLatencyEffect : public BEffectBase {
public:
    static constexpr int32_t kDefaultLatency = 64;

    int32_t GetLatency() const override { return latency; }
    bool AcceptsBusInput() const override { return true; }
    // Sounds while input arrives and until the delayed part is out.
    bool IsSounding() const override { return BEffectBase::IsSounding() || held > 0; }

    void ProcessBlock(BRenderThreadArea&, bool) override
    {
        const auto length = static_cast<size_t>(std::max(latency, 0)) + 1;
        for (int32_t c = 0; c < outputChannelCount && c < kMaxChannels; ++c) {
            std::vector<float>& ring = rings[size_t(c)];
            if (ring.size() != length)
                ring.assign(length, 0.0f);
        }
        bool any = false;
        for (int32_t c = 0; c < outputChannelCount && c < kMaxChannels; ++c) {
            std::vector<float>& ring = rings[size_t(c)];
            size_t at = position;
            for (int32_t i = 0; i < blockLength; ++i) {
                const float in = inputs[c][i];
                ring[at] = in;
                at = (at + 1) % length;
                outputs[c][i] = ring[at];
                any = any || in != 0.0f;
            }
        }
        position = (position + size_t(blockLength)) % length;
        held = any ? latency : std::max(held - blockLength, 0);
    }

    int32_t latency = kDefaultLatency;

private:
    std::array<std::vector<float>, kMaxChannels> rings;
    size_t position = 0;
    int32_t held = 0;
};

} // namespace engine_test
