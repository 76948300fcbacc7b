#pragma once
// A host as the engine drives a core: control blocks of 32 frames, each
// opened by updateParameters, whatever length the host's own calls have, so
// that a call never crosses a control tick.

#include "dsp/IDSPCore.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace core_test {

constexpr int32_t kControlBlock = 32;

class CoreHostLoop {
public:
    // Runs frames of the non-interleaved channels in place (input and
    // output share each channel's buffer), starting at offset.
    void render(OV::FXPLUGIN::IDSPCore& core, std::vector<std::vector<float>>& channels, int32_t offset, int32_t frames)
    {
        const float* in[16];
        float* out[16];
        int32_t done = 0;
        while (done < frames) {
            if (countdown_ <= 0) {
                countdown_ = kControlBlock;
                core.updateParameters();
            }
            const int32_t n = std::min(countdown_, frames - done);
            for (std::size_t ch = 0; ch < channels.size(); ++ch) {
                in[ch] = channels[ch].data() + offset + done;
                out[ch] = channels[ch].data() + offset + done;
            }
            core.process(in, out, static_cast<uint32_t>(n), nullptr, 0);
            countdown_ -= n;
            done += n;
        }
    }

private:
    int32_t countdown_ = 0;
};

} // namespace core_test
