// Cutting a zone's sample into slices: on the tempo grid from the grid's
// anchor, and at transients the test writes at known frames.
#include "engine/core/BEngine.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct ZoneSlicing : ::testing::Test {
    void Load(const sample_signals::Signal& signal, int32_t rate)
    {
        sample_signals::FillPlain(sample, signal);
        sample.info.sampleRate = rate;
        sample.info.valid = 1;
        zone.SetSample(&sample);
    }
    ~ZoneSlicing() override { zone.SetSample(nullptr); }
    std::vector<int32_t> Positions() const
    {
        std::vector<int32_t> out;
        for (const auto& e : zone.slices)
            out.push_back(e.position);
        return out;
    }

    BSamplePoolItem sample{BPath(), 0};
    BZone zone;
};

// Quiet noise with clicks: a decaying burst at each of `clicks`.
sample_signals::Signal ZoneSlicingClicks(int32_t frames, const std::vector<int32_t>& clicks, int32_t burst = 400)
{
    sample_signals::Signal s(1, std::vector<float>(size_t(frames)));
    uint32_t noise = 777;
    for (int32_t f = 0; f < frames; ++f) {
        noise = noise * 1664525u + 1013904223u;
        s[0][size_t(f)] = float(int32_t(noise >> 22) - 512) / 32768.0f;
    }
    for (int32_t at : clicks)
        for (int32_t n = 0; n < burst && at + n < frames; ++n)
            s[0][size_t(at + n)] = float(std::lrint(0.7 * std::exp(-n / 60.0) * (n % 2 ? -1 : 1) * 32767.0)) / 32768.0f;
    return s;
}

TEST_F(ZoneSlicing, GridFollowsTempoUnitAndAnchor)
{
    // Two seconds at 48 kHz in 4/4 is one bar at 120 BPM.
    Load(sample_signals::Constant(96000, 0.25f), 48000);
    ASSERT_EQ(zone.GetTempo(false), 120.0f);
    struct Case {
        uint8_t num, denom;
        int32_t anchor;  // -1: no anchor in the old table
        int32_t first, step;
    } cases[] = {{1, 16, -1, 0, 6000}, {1, 8, -1, 0, 12000}, {3, 16, -1, 0, 18000}, {1, 16, 1500, 1500, 6000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.num) << "/" << int(c.denom) << " anchor " << c.anchor);
        zone.fixedUnitNum = c.num;
        zone.fixedUnitDenom = c.denom;
        zone.slices = SliceTable({{0, 0.0f, 0}, {c.anchor, float(c.anchor), c.anchor >= 0 ? uint32_t(BEngine::kSliceFromGrid) : 0u}},
                                 96000);
        BLoop& loop = *zone.loops.GetLoop(2);
        loop.mode = BLoop::kModeUntilEnd;
        loop.start = loop.liveStart = 6000;
        EXPECT_EQ(zone.SliceByGrid(), 0);
        std::vector<int32_t> want;
        for (int32_t p = c.first; p < 96000; p += c.step)
            want.push_back(p);
        want.push_back(96000);
        EXPECT_EQ(Positions(), want);
        EXPECT_EQ(zone.slices.GetLength(), 96000);
        for (const auto& e : zone.slices)
            EXPECT_EQ(e.value, float(e.position));
        // New slices, new loops: the old ones pointed at other slices.
        EXPECT_EQ(loop.mode, BLoop::kModeNone);
    }
}

TEST_F(ZoneSlicing, TransientsMarkEachClickOnItsFrame)
{
    constexpr int32_t kFrames = 48000;
    // The click at 100 lies in the first 240 frames; the one at 30900 comes
    // within 50 ms of the one at 30000.
    Load(ZoneSlicingClicks(kFrames, {100, 5000, 17000, 30000, 30900, 41000}), 48000);
    EXPECT_EQ(zone.SliceByTransients(0.5f, 50.0f), 6);
    EXPECT_EQ(Positions(), (std::vector<int32_t>{0, 5000, 17000, 30000, 41000, kFrames}));
    EXPECT_EQ(zone.slicerSens, 0.5f);
    EXPECT_EQ(zone.slices.GetLength(), kFrames);

    // A spacing of 10 ms lets the close click through.
    EXPECT_EQ(zone.SliceByTransients(0.5f, 10.0f), 7);
    EXPECT_EQ(Positions(), (std::vector<int32_t>{0, 5000, 17000, 30000, 30900, 41000, kFrames}));
}

TEST_F(ZoneSlicing, NoiseAloneIsOneSlice)
{
    // At sensitivity 0 a rise 128 times the recent mean would be needed.
    Load(ZoneSlicingClicks(48000, {}), 48000);
    EXPECT_EQ(zone.SliceByTransients(0.0f, 50.0f), 2);
    EXPECT_EQ(Positions(), (std::vector<int32_t>{0, 48000}));
}

TEST_F(ZoneSlicing, TransientsStopAtTheTableSizeAndNeedASample)
{
    std::vector<int32_t> clicks;
    for (int32_t at = 1000; at < 1000 + 300 * 400; at += 400)
        clicks.push_back(at);
    Load(ZoneSlicingClicks(130000, clicks, 10), 48000);
    // 300 clicks at the shortest spacing (100 frames): 255 markers and the end.
    EXPECT_EQ(zone.SliceByTransients(1.0f, 0.0f), 256);
    EXPECT_EQ(zone.slices.GetCount(), 256);
    EXPECT_EQ(zone.slices.back().position, 130000);
    EXPECT_EQ(zone.slices[254].position, 1000 + 253 * 400);
    EXPECT_EQ(zone.slices[1].position, 1000);

    zone.SetSample(nullptr);
    EXPECT_EQ(zone.SliceByTransients(0.5f, 50.0f), 0);
    EXPECT_TRUE(zone.slices.empty());
    EXPECT_EQ(zone.SliceByGrid(), 0);
    EXPECT_TRUE(zone.slices.empty());
}

} // namespace
