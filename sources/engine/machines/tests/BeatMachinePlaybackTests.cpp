// The beat machine at tempo: a loop sliced on a 1/16 grid at 120 BPM (a slice
// every 6000 frames at 48 kHz) and at transients the test writes, played
// through the render entries. Expected output comes from the slice positions:
// each slot starts on its marker, its material fades out over the release,
// the next slice's lead-in fades in over the last attack frames.
#include "engine/machines/tests/BeatMachineRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {


constexpr int32_t kBeatRate = 48000;
constexpr int32_t kBeatSlice = 6000;
constexpr int32_t kBeatSlices = 16;

// Left: a ramp that restarts at every marker, so a frame's offset in its
// slice shows; right: the slice's number, (k + 1) / 64. Exact in 16 bits.
beat_rig::Signal BeatLoop()
{
    beat_rig::Signal s(2, std::vector<float>(size_t(kBeatSlice * kBeatSlices)));
    for (int32_t f = 0; f < kBeatSlice * kBeatSlices; ++f) {
        s[0][size_t(f)] = float(5 * (f % kBeatSlice + 1)) / 32768.0f;
        s[1][size_t(f)] = float(f / kBeatSlice + 1) / 64.0f;
    }
    return s;
}

// The slots of `order` (slice numbers) at speed `speed`, ratio 1, on the
// uniform grid: what the musician should hear, frame by frame.
beat_rig::Signal BeatExpected(const beat_rig::Signal& src, const std::vector<int32_t>& order, double speed, int32_t attack,
                    int32_t release, int32_t total)
{
    beat_rig::Signal out(2, std::vector<float>(size_t(total), 0.0f));
    const auto slot = int32_t(kBeatSlice / speed + 0.5);
    const int32_t material = std::min(slot, kBeatSlice);
    const int32_t v = speed < 1.0 ? std::min(release, kBeatSlice) : std::min(release, int32_t(kBeatSlice / speed));
    const int32_t fadeFrom = (speed < 1.0 ? kBeatSlice : slot) - v;
    for (size_t q = 0; q < order.size(); ++q) {
        const int32_t k = order[q];
        const bool hasNext = q + 1 < order.size();
        const int32_t next = hasNext ? order[q + 1] : 0;
        const int32_t l = std::min(attack, kBeatSlice);
        for (int32_t j = 0; j < slot; ++j) {
            const int64_t at = int64_t(q) * slot + j;
            if (at >= total)
                return out;
            for (size_t c = 0; c < 2; ++c) {
                double y = 0.0;
                if (j < material) {
                    const double gain = j < fadeFrom ? 1.0 : std::max(0.0, 1.0 - double(j - fadeFrom) / v);
                    y = src[c][size_t(k * kBeatSlice + j)] * gain;
                }
                if (hasNext && l > 0 && j >= slot - l) {
                    const int32_t i = j - (slot - l);
                    const double g = double(i) / l;
                    const double x = src[c][size_t(next * kBeatSlice - l + i)];
                    y = g >= 1.0 ? x : g * x + y;
                }
                out[c][size_t(at)] = float(y);
            }
        }
    }
    return out;
}

// Frames where the render and the expectation part, at most a few reported.
void BeatCompare(const beat_rig::Signal& got, const beat_rig::Signal& want, double tolerance, const char* what)
{
    int32_t reported = 0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t f = 0; f < want[c].size() && reported < 5; ++f)
            if (!(std::fabs(double(got[c][f]) - double(want[c][f])) <= tolerance)) {
                ADD_FAILURE() << what << ": channel " << c << " frame " << f << " (slot " << f / kBeatSlice
                              << " +" << f % kBeatSlice << ") got " << got[c][f] << ", expected " << want[c][f];
                ++reported;
            }
}

std::vector<int32_t> BeatRun(int32_t first, int32_t last)
{
    std::vector<int32_t> r;
    for (int32_t k = first; k <= last; ++k)
        r.push_back(k);
    return r;
}

std::vector<int32_t> BeatJoin(std::initializer_list<std::vector<int32_t>> parts)
{
    std::vector<int32_t> r;
    for (const auto& p : parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}

struct BeatLoopFixture : ::testing::Test {
    BeatLoopFixture() : rig(BeatLoop(), kBeatRate)
    {
        // Two seconds in 4/4 is one bar at 120 BPM: the 1/16 grid is 6000 frames.
        rig.zone.SliceByGrid();
    }
    beat_rig::Signal source = BeatLoop();
    beat_rig::Rig rig;
};

TEST_F(BeatLoopFixture, SpeedsPlaceEverySliceOnItsSlot)
{
    ASSERT_EQ(rig.zone.slices.GetCount(), kBeatSlices + 1);
    struct Case {
        double speed;
        int32_t attack, release;
    } cases[] = {{1.0, 32, 600}, {0.5, 32, 600}, {2.0, 32, 600}, {1.0, 0, 600}, {2.0, 200, 5000}, {0.5, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " attack " << c.attack << " release " << c.release);
        rig.machine.attackFrames = c.attack;
        rig.machine.releaseFrames = c.release;
        rig.machine.SetSpeed(c.speed);
        rig.Start();
        const auto slot = int32_t(kBeatSlice / c.speed + 0.5);
        const int32_t total = slot * kBeatSlices + 2000;
        const beat_rig::Signal got = rig.Render(total, 441);
        const beat_rig::Signal want = BeatExpected(source, BeatRun(0, kBeatSlices - 1), c.speed, c.attack, c.release, total);
        BeatCompare(got, want, 5e-5, "render");
        // Outside the ramps the slice plays bit for bit from its marker.
        for (int32_t k = 0; k < kBeatSlices; ++k)
            for (int32_t j : {0, 1, 100, std::min(slot, kBeatSlice) - std::max(c.release, c.attack) - 1})
                if (j >= 0 && j < std::min(slot, kBeatSlice) - std::max(c.release, c.attack)) {
                    ASSERT_EQ(got[0][size_t(k * slot + j)], source[0][size_t(k * kBeatSlice + j)])
                        << "slice " << k << " +" << j;
                }
        // The last slice ends the voice; the rest of its block is silent.
        EXPECT_EQ(rig.machine.finished, 1);
        for (int32_t f = slot * kBeatSlices; f < total; ++f)
            ASSERT_EQ(got[0][size_t(f)], 0.0f) << f;
    }
}

TEST_F(BeatLoopFixture, SlowSlotsFallSilentAfterTheMaterialAndFastOnesAreCut)
{
    rig.machine.SetSpeed(0.5);
    rig.Start();
    beat_rig::Signal got = rig.Render(3 * 12000, 100);
    // Release over the material's last 600 frames, then silence until the
    // pre-roll 32 frames before the next slot.
    EXPECT_GT(got[1][5399], 0.0f);
    EXPECT_LT(got[1][5999], got[1][5399] / 100.0f);
    for (int32_t f = 6000; f < 12000 - 32; ++f)
        ASSERT_EQ(got[1][size_t(f)], 0.0f) << f;
    EXPECT_EQ(got[0][12000], source[0][6000]);

    rig.machine.SetSpeed(2.0);
    rig.Start();
    got = rig.Render(3 * 3000, 17);
    // Half of each slice: frame 2399 of slot 1 is frame 2399 of slice 1; the
    // release (600 frames) ends with the slot.
    EXPECT_EQ(got[0][3000 + 2399], source[0][6000 + 2399]);
    EXPECT_EQ(got[1][3000 + 100], source[1][6000]);
    EXPECT_EQ(got[0][6000], source[0][12000]);
    EXPECT_NEAR(got[0][3000 + 2700], source[0][6000 + 2700] * 0.5f, 1e-4f);
}

TEST_F(BeatLoopFixture, BlockLengthsDoNotChangeTheRender)
{
    rig.machine.SetSpeed(0.75);
    rig.machine.attackFrames = 77;
    for (beat_rig::Variant variant : {beat_rig::Variant::Direct, beat_rig::Variant::Resampled, beat_rig::Variant::Modulated}) {
        rig.Start();
        const beat_rig::Signal whole = rig.Render(8000 * kBeatSlices + 500, 1024, variant, 1.25f, 0.8f);
        for (int32_t block : {1, 17, 33, 100, 441}) {
            rig.Start();
            const beat_rig::Signal cut = rig.Render(8000 * kBeatSlices + 500, block, variant, 1.25f, 0.8f);
            ASSERT_EQ(cut, whole) << "block " << block << " variant " << int(variant);
        }
    }
}

TEST_F(BeatLoopFixture, ResampledVariantsKeepTheSlotAndPitchTheMaterial)
{
    // Ratio 1 reads the same frames as the direct variant.
    rig.Start();
    const beat_rig::Signal direct = rig.Render(kBeatSlice * kBeatSlices, 441);
    rig.Start();
    EXPECT_EQ(rig.Render(kBeatSlice * kBeatSlices, 441, beat_rig::Variant::Resampled, 1.0f), direct);
    rig.Start();
    EXPECT_EQ(rig.Render(kBeatSlice * kBeatSlices, 441, beat_rig::Variant::Modulated, 1.0f, 1.0f), direct);

    // An octave up at speed 1: the slot stays 6000 frames, its material is
    // used up after 3000 with a release of 300, then silence until the
    // 16-frame pre-roll.
    rig.Start();
    const beat_rig::Signal up = rig.Render(kBeatSlice * 4, 441, beat_rig::Variant::Resampled, 2.0f);
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t s = k * kBeatSlice;
        EXPECT_EQ(up[0][size_t(s)], source[0][size_t(s)]) << k;
        EXPECT_EQ(up[0][size_t(s + 1350)], source[0][size_t(s + 2700)]) << k;
        EXPECT_EQ(up[0][size_t(s + 2699)], source[0][size_t(s + 5398)]) << k;
        EXPECT_LT(up[0][size_t(s + 2999)], source[0][size_t(s + 5998)] / 100.0f) << k;
        for (int32_t j = 3000; j < kBeatSlice - 16; ++j)
            ASSERT_EQ(up[1][size_t(s + j)], 0.0f) << k << " +" << j;
        EXPECT_GT(up[1][size_t(s + kBeatSlice - 1)], 0.0f) << k;
    }
    // The per-frame pitch buffer gives the same as the constant ratio.
    rig.Start();
    EXPECT_EQ(rig.Render(kBeatSlice * 4, 441, beat_rig::Variant::Modulated, 1.0f, 2.0f), up);
}

TEST_F(BeatLoopFixture, SpeedModulationScalesTheSlotsByPowersOfFour)
{
    struct Case {
        float m;
        int32_t slot;
    } cases[] = {{0.5f, 3000}, {-0.5f, 12000}, {3.0f, 750}, {std::nanf(""), 6000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m);
        std::vector<float> modulation(BRenderThreadArea::kControlValues, c.m);
        rig.machine.speedModulation = modulation.data();
        rig.Start();
        const beat_rig::Signal got = rig.Render(3 * c.slot + 10, 441);
        rig.machine.speedModulation = nullptr;
        for (int32_t k = 1; k <= 2; ++k)
            EXPECT_EQ(got[1][size_t(k * c.slot)], source[1][size_t(k * kBeatSlice)]) << k;
        EXPECT_EQ(got[0][size_t(c.slot)], source[0][size_t(kBeatSlice)]);
    }
}

TEST_F(BeatLoopFixture, SliceLoopsRepeatByCountForeverOrUntilRelease)
{
    BLoop& loop = *rig.zone.loops.GetLoop(0);
    loop.liveStart = loop.start = 4 * kBeatSlice;
    loop.liveLength = loop.length = 4 * kBeatSlice;
    loop.mode = BLoop::kModeUntilEnd;

    loop.count = 2;
    rig.Start();
    std::vector<int32_t> order = BeatJoin({BeatRun(0, 7), BeatRun(4, 7), BeatRun(8, 15)});
    int32_t total = kBeatSlice * int32_t(order.size()) + 700;
    BeatCompare(rig.Render(total, 441), BeatExpected(source, order, 1.0, 32, 600, total), 5e-5, "count 2");
    EXPECT_EQ(rig.machine.finished, 1);

    loop.count = 0;
    rig.Start();
    order = BeatRun(0, 7);
    for (int32_t pass = 0; pass < 8; ++pass)
        order = BeatJoin({order, BeatRun(4, 7)});
    total = kBeatSlice * int32_t(order.size());
    // Compared short of the last slot: the loop goes on past it.
    const beat_rig::Signal endless = rig.Render(total, 441);
    BeatCompare(endless, BeatExpected(source, order, 1.0, 32, 600, total - kBeatSlice), 5e-5, "endless");
    EXPECT_EQ(rig.machine.finished, 0);

    // Until release: the note-off inside slice 5 of the third pass ends the
    // loop after that pass.
    loop.mode = BLoop::kModeUntilRelease;
    rig.Start();
    order = BeatJoin({BeatRun(0, 7), BeatRun(4, 7), BeatRun(4, 7), BeatRun(8, 15)});
    total = kBeatSlice * int32_t(order.size()) + 300;
    const int32_t releaseAt = 13 * kBeatSlice + 2017;
    beat_rig::Signal got = rig.Render(releaseAt, 441);
    rig.machine.ReleaseNote();
    const beat_rig::Signal rest = rig.Render(total - releaseAt, 441);
    for (size_t c = 0; c < 2; ++c)
        got[c].insert(got[c].end(), rest[c].begin(), rest[c].end());
    BeatCompare(got, BeatExpected(source, order, 1.0, 32, 600, total), 5e-5, "until release");
    EXPECT_EQ(rig.machine.finished, 1);
}

TEST(BeatMachineTransients, SlicesAtClicksStartOnTheirClicks)
{
    // Clicks over a quiet noise floor; the slicer puts a marker on each.
    constexpr int32_t kFrames = 48000;
    const int32_t clicks[] = {5000, 17000, 30000, 41000};
    beat_rig::Signal s(2, std::vector<float>(kFrames));
    uint32_t noise = 12345;
    for (int32_t f = 0; f < kFrames; ++f) {
        noise = noise * 1664525u + 1013904223u;
        s[0][size_t(f)] = s[1][size_t(f)] = float(int32_t(noise >> 22) - 512) / 32768.0f;
    }
    for (int32_t at : clicks)
        for (int32_t n = 0; n < 400; ++n)
            s[0][size_t(at + n)] = s[1][size_t(at + n)] =
                float(std::lrint(0.7 * std::exp(-n / 60.0) * (n % 2 ? -1 : 1) * 32767.0)) / 32768.0f;
    beat_rig::Rig rig(s, kBeatRate);
    ASSERT_EQ(rig.zone.SliceByTransients(0.5f, 50.0f), 6);
    std::vector<int32_t> positions;
    for (const auto& e : rig.zone.slices)
        positions.push_back(e.position);
    EXPECT_EQ(positions, (std::vector<int32_t>{0, 5000, 17000, 30000, 41000, kFrames}));

    // Without ramps every slot plays its slice unchanged: the output is the
    // sample itself, frame for frame, then the voice ends.
    rig.machine.attackFrames = 0;
    rig.machine.releaseFrames = 0;
    rig.Start();
    const beat_rig::Signal got = rig.Render(kFrames + 500, 33);
    for (size_t c = 0; c < 2; ++c)
        for (int32_t f = 0; f < kFrames + 500; ++f)
            ASSERT_EQ(got[c][size_t(f)], f < kFrames ? s[c][size_t(f)] : 0.0f) << f;
    EXPECT_EQ(rig.machine.finished, 1);

    // With the default attack each slot ends in the next click's lead-in:
    // the 32 frames before the click fade in, and the click follows on time.
    rig.machine.attackFrames = 32;
    rig.Start();
    const beat_rig::Signal ramped = rig.Render(kFrames, 441);
    for (int32_t at : clicks)
        for (int32_t n = 0; n < 50; ++n)
            ASSERT_EQ(ramped[0][size_t(at + n)], s[0][size_t(at + n)]) << at << " +" << n;
}

} // namespace
