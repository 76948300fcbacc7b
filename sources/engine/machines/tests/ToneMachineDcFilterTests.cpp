// The tone machine's DC filter as a voice runs it after the render: a
// second-order high-pass whose corner sits at 15 x 0.99713317384107 Hz at
// every rate (a Butterworth shape within the single-precision design's
// 0.5 dB), unity in the audible range, through note starts and rate changes.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/machines/BToneMachine.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using ToneMachineDcFilter = EngineTest;

// Gain in dB of a sine at `hz` through the machine's filter, from its peak
// over the last second of three, in calls of 441 frames.
double ToneDcGainDb(BToneMachine& machine, BRenderThreadArea& area, double hz)
{
    const double rate = machine.rate;
    const auto total = int64_t(3.0 * rate);
    std::vector<float> buffer(441);
    float* outputs[1] = {buffer.data()};
    double peak = 0.0;
    for (int64_t done = 0; done < total; done += 441) {
        const auto n = int32_t(std::min<int64_t>(441, total - done));
        for (int32_t i = 0; i < n; ++i)
            buffer[size_t(i)] = float(0.5 * std::sin(2.0 * M_PI * hz * double(done + i) / rate));
        machine.RunDcFilter(area, n, 1, outputs);
        if (done >= total - int64_t(rate))
            for (int32_t i = 0; i < n; ++i)
                peak = std::max(peak, double(std::fabs(buffer[size_t(i)])));
    }
    return 20.0 * std::log10(peak / 0.5);
}

TEST_F(ToneMachineDcFilter, CornerAtFifteenHertzAtEveryRateAfterNoteStartsAndRateChanges)
{
    std::unique_ptr<BRenderThreadArea> area(new BRenderThreadArea());
    constexpr double kCorner = 15.0 * 0.99713317384107;
    // Second-order Butterworth high-pass magnitudes.
    const auto butterworth = [](double hz) {
        const double r = std::pow(hz / kCorner, 2.0);
        return 20.0 * std::log10(r / std::sqrt(1.0 + r * r));
    };
    struct Case {
        const char* name;
        float rate;
        float changedRate; // 0: none; else SetValueDirect to it after the set-up
    };
    for (const Case c : {Case{"44.1 kHz", 44100.0f, 0.0f}, Case{"48 kHz", 48000.0f, 0.0f},
                         Case{"96 kHz", 96000.0f, 0.0f}, Case{"44.1 to 48 kHz live", 44100.0f, 48000.0f}}) {
        SCOPED_TRACE(c.name);
        BToneMachine machine;
        machine.dcFilterOn = 1;
        machine.SetValue(c.rate);
        if (c.changedRate > 0.0f)
            machine.SetValueDirect(c.changedRate);
        // A note start resets the filter; its section must stay.
        machine.StartNote(0.0);
        for (const double hz : {5.0, kCorner, 30.0, 1000.0}) {
            SCOPED_TRACE(hz);
            EXPECT_NEAR(ToneDcGainDb(machine, *area, hz), butterworth(hz), 0.5);
        }
        // DC itself goes entirely.
        std::vector<float> constant(1000, 0.25f);
        float* outputs[1] = {constant.data()};
        for (int32_t block = 0; block < 200; ++block) {
            std::fill(constant.begin(), constant.end(), 0.25f);
            machine.RunDcFilter(*area, 1000, 1, outputs);
        }
        EXPECT_LT(std::fabs(constant.back()), 1e-6f);
    }
}

TEST_F(ToneMachineDcFilter, OffOrWithoutFramesTouchesNothing)
{
    std::unique_ptr<BRenderThreadArea> area(new BRenderThreadArea());
    BToneMachine machine;
    machine.SetValue(48000.0f);
    std::vector<float> values(512);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 0.3f + float(i % 7) * 0.01f;
    const std::vector<float> before = values;
    float* outputs[1] = {values.data()};
    machine.RunDcFilter(*area, 512, 1, outputs);
    EXPECT_EQ(values, before);
    machine.dcFilterOn = 1;
    machine.RunDcFilter(*area, 0, 1, outputs);
    EXPECT_EQ(values, before);
}

} // namespace
