// Rendering modulated and smoothing equalisers allocates and locks nothing.

#include "RealTimeFilterSupport.h"

#include "engine/filters/BEQBands.h"

#include <gtest/gtest.h>

namespace equalizer_real_time_tests {

using namespace filter_realtime_test;

// One equaliser is driven through modulation, a band change, a direct rate change and the queries;
// the setup calls fall inside the counted scope too.
TEST(EqualizerRealTime, RenderingModulatedAndMovingBandsNeedsNoHeapAndNoLock)
{
    auto context = MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    auto eq = std::make_unique<BEQ3Band>();
    float values[BRenderThreadArea::kControlValues];
    // Dividing by the array size keeps the last value just below 1.
    for (int32_t k = 0; k < BRenderThreadArea::kControlValues; ++k)
        values[k] = static_cast<float>(k) / static_cast<float>(BRenderThreadArea::kControlValues);

    NoHeapNoLockScope counters;
    eq->SetValue(48000.0f);
    for (int32_t b = 0; b < 3; ++b)
        eq->SetBand(b, 200.0f * static_cast<float>(b + 1), 1.0f, 12.0f);
    // Band 1 has its frequency modulated and band 2 its gain. Band 0 stays unmodulated, which
    // leaves it free for the stepped change below.
    eq->bands[1].frequencyModulation = values;
    eq->bands[2].gainModulation = values;
    buffers->WireInPlace(*eq, 16, 1024);
    buffers->samples[3][0] = 1.0f;
    for (int block = 0; block < 8; ++block)
    {
        eq->SetBlockSize(block % 2 == 0 ? 1024 : 77);
        eq->ProcessBlock(*context, block % 3 != 0);
        // The change comes after block 4 has rendered, so blocks 5 to 7 render with band 0 on its
        // way to the new setting.
        if (block == 4)
            eq->SetBand(0, 5000.0f, 2.0f, -6.0f);
    }
    eq->SetValueDirect(96000.0f);
    double response[128];
    eq->GetMagnitudeResponse(response, 128);
    (void)eq->IsSounding();
    counters.ExpectNone();
}

} // namespace equalizer_real_time_tests
