// The min/max overview of a zone's sample that the wave display and the
// morph layer dialog draw, asked of the engine for files sox makes and
// checked against sox's own reading of each file: narrow columns from the
// frames, wide ones from the 128-frame peaks they cover, merged channels,
// columns past the end, a cached answer and refused requests.

#include "SampleEditingTest.h"

#include "engine/editing/BWaveformOverviews.h"
#include "engine/face/BPanelQueries.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/SampleSignals.h"
#include "testing/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace waveform_overview_tests {

using Channels = std::vector<std::vector<float>>;

bool HaveSox() { return std::system("sox --version >/dev/null 2>&1") == 0; }

class WaveformOverview : public SampleEditingTest {
protected:
    void SetUp() override
    {
        SampleEditingTest::SetUp();
        if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
    }

    // A file sox synthesises from `effects`, played by a new zone.
    int32_t ZoneOf(const std::string& name, const std::string& format, const std::string& effects)
    {
        const std::filesystem::path file = folder_.path() / name;
        const std::string command = "sox -D -n " + format + " '" + file.string() + "' " + effects + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        const int32_t index = program->AddZone(0);
        EXPECT_EQ(LoadZoneSample(engine.get(), program, *program->GetZone(index), PathOf(name), false, false, nullptr,
                                 nullptr, false),
                  BEngine::kZoneSampleLoaded);
        return index;
    }

    // sox's reading of each channel of the file as floats.
    Channels Decode(const std::string& name, int channels)
    {
        Channels out;
        for (int c = 1; c <= channels; ++c) {
            const std::string raw = (folder_.path() / "decoded.f32").string();
            const std::string command = "sox '" + (folder_.path() / name).string() +
                                        "' -t raw -e floating-point -b 32 -L '" + raw + "' remix " +
                                        std::to_string(c) + " 2>/dev/null";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
            std::ifstream in(raw, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            std::vector<float>& values = out.emplace_back(bytes.size() / sizeof(float));
            std::copy_n(bytes.data(), values.size() * sizeof(float), reinterpret_cast<char*>(values.data()));
        }
        return out;
    }

    BWaveformOverviewRequest Request(int32_t zone, int64_t first, int32_t columns, int64_t framesPerColumn,
                                     bool merge = false) const
    {
        BWaveformOverviewRequest request;
        request.programIndex = program->GetProgramIndex();
        request.zoneIndex = zone;
        request.firstFrame = first;
        request.columns = columns;
        request.framesPerColumn = framesPerColumn;
        request.mergeChannels = merge;
        return request;
    }
};

// The lowest and highest value of frames [from, to) of a channel; (0, 0)
// for none.
std::pair<float, float> Extremes(const std::vector<float>& frames, int64_t from, int64_t to)
{
    from = std::clamp<int64_t>(from, 0, int64_t(frames.size()));
    to = std::clamp<int64_t>(to, from, int64_t(frames.size()));
    if (from == to) return {0.0f, 0.0f};
    const auto [low, high] = std::minmax_element(frames.begin() + from, frames.begin() + to);
    return {*low, *high};
}

TEST_F(WaveformOverview, NarrowColumnsTakeTheirOwnFramesAndEndWithTheSample)
{
    // 0.25 s of a swelling stereo pair of tones, 10,000 frames.
    const int32_t zone = ZoneOf("pair.wav", "-r 40000 -c 2 -b 16",
                                "synth 0.25 sine 300 sine 770 fade q 0.2 0.25 0.03 gain -3");
    const Channels sox = Decode("pair.wav", 2);
    ASSERT_EQ(sox[0].size(), 10000u);

    // 50 frames a column from frame 9,000: the last columns lie past the end.
    BWaveformOverviewRequest request = Request(zone, 9000, 30, 50);
    ASSERT_EQ(engine->PanelQueries().GetWaveformOverview(request), 0);
    EXPECT_EQ(request.framesPerColumnUsed, 50);
    ASSERT_EQ(request.channelsFilled, 2);
    ASSERT_EQ(request.columnsFilled, 30);
    ASSERT_EQ(request.pairs.size(), 2u * 30u * 2u);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 30; ++k) {
            const auto [low, high] = Extremes(sox[size_t(c)], 9000 + 50 * k, 9000 + 50 * (k + 1));
            const float* pair = &request.pairs[size_t(c * 30 + k) * 2];
            EXPECT_NEAR(pair[0], low, 1.0 / 32768) << "channel " << c << " column " << k;
            EXPECT_NEAR(pair[1], high, 1.0 / 32768) << "channel " << c << " column " << k;
        }
    EXPECT_EQ(request.pairs[2 * 29], 0.0f) << "past the end";

    // Merged, channel 0 holds the extremes of both.
    BWaveformOverviewRequest merged = Request(zone, 9000, 30, 50, true);
    ASSERT_EQ(engine->PanelQueries().GetWaveformOverview(merged), 0);
    for (int k = 0; k < 30; ++k) {
        EXPECT_EQ(merged.pairs[size_t(k) * 2], std::min(request.pairs[size_t(k) * 2], request.pairs[size_t(30 + k) * 2]));
        EXPECT_EQ(merged.pairs[size_t(k) * 2 + 1],
                  std::max(request.pairs[size_t(k) * 2 + 1], request.pairs[size_t(30 + k) * 2 + 1]));
    }
}

// The density a script's waveform draws: a half-scale sine passes only the
// rows of -0.5 to 0.5 (the channel average: channels in opposite phase give
// the centre row alone); mode 0 fills each frame's run to the centre, which
// every column then holds at 1; mode 2 leaves no gap between its points.
TEST_F(WaveformOverview, TheDensityKeepsToTheRowsTheSignalPasses)
{
    constexpr int32_t kColumns = 20, kRows = 40;
    const int32_t zone = ZoneOf("half.wav", "-r 44100 -c 1 -b 16", "synth 0.5 sine 441 vol 0.5");
    const int32_t index = program->GetProgramIndex();
    const auto at = [&](const std::vector<float>& image, int32_t x, int32_t r) {
        return image[size_t(x) * kRows + size_t(r)];
    };
    for (const int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        std::vector<float> image;
        engine->PanelQueries().GetDensityImage(image, index, zone, kColumns, kRows, mode);
        ASSERT_EQ(image.size(), size_t(kColumns * kRows));
        for (int32_t x = 0; x < kColumns; ++x) {
            int32_t first = kRows, last = -1;
            for (int32_t r = 0; r < kRows; ++r) {
                EXPECT_GE(at(image, x, r), 0.0f);
                EXPECT_LE(at(image, x, r), 1.0f);
                if (at(image, x, r) > 0.0f) {
                    first = std::min(first, r);
                    last = std::max(last, r);
                }
            }
            // Bins of -0.5 and 0.5: rows 10 and 30.
            EXPECT_GE(first, 10) << x;
            EXPECT_LE(last, 30) << x;
            EXPECT_LE(first, 11) << x;
            EXPECT_GE(last, 29) << x;
            if (mode == 0) {
                EXPECT_EQ(at(image, x, 20), 1.0f) << "every run passes the centre";
            } else if (mode == 1) {
                EXPECT_GT(at(image, x, first), at(image, x, 20)) << "a sine dwells at its peaks";
            } else {
                for (int32_t r = first; r <= last; ++r) EXPECT_GT(at(image, x, r), 0.0f) << x << " " << r;
            }
        }
    }

    const int32_t opposed = ZoneOf("opposed.wav", "-r 44100 -c 2 -b 16", "synth 0.5 sine 441 sine 441 vol 0.5 remix 1 2v-1");
    std::vector<float> centre;
    engine->PanelQueries().GetDensityImage(centre, index, opposed, kColumns, kRows, 1);
    ASSERT_EQ(centre.size(), size_t(kColumns * kRows));
    for (int32_t x = 0; x < kColumns; ++x)
        for (int32_t r = 0; r < kRows; ++r) EXPECT_EQ(at(centre, x, r) > 0.0f, r == 20) << x << " " << r;

    // Refused: no size, more than the display could show, no sample.
    std::vector<float> refused{1.0f};
    engine->PanelQueries().GetDensityImage(refused, index, zone, 0, kRows, 0);
    EXPECT_TRUE(refused.empty());
    engine->PanelQueries().GetDensityImage(refused, index, zone, 1 << 12, 1 << 11, 0);
    EXPECT_TRUE(refused.empty());
    engine->PanelQueries().GetDensityImage(refused, index, program->AddZone(0), kColumns, kRows, 0);
    EXPECT_TRUE(refused.empty());
}

TEST_F(WaveformOverview, WideColumnsTakeThePeaksTheyCoverFromATwentyFourBitFile)
{
    // A decaying plucked tone of 22,050 frames in 24 bits, mono.
    const int32_t zone = ZoneOf("pluck.wav", "-r 44100 -c 1 -b 24", "synth 0.5 pluck 220 fade 0 0.5 0.4");
    const Channels sox = Decode("pluck.wav", 1);
    ASSERT_EQ(sox[0].size(), 22050u);
    const int64_t frames = int64_t(sox[0].size());

    // The whole sample over 97 columns: 227 frames a column, read from the
    // 128-frame peaks each column touches.
    BWaveformOverviewRequest request = Request(zone, 0, 97, -1);
    ASSERT_EQ(engine->PanelQueries().GetWaveformOverview(request), 0);
    EXPECT_EQ(request.framesPerColumnUsed, frames / 97);
    ASSERT_EQ(request.channelsFilled, 1);
    const int64_t width = request.framesPerColumnUsed;
    for (int k = 0; k < 97; ++k) {
        const int64_t first = k * width;
        const int64_t peaksFrom = first / 128 * 128;
        const int64_t peaksTo = (first + width + 127) / 128 * 128;
        const auto [low, high] = Extremes(sox[0], peaksFrom, peaksTo);
        EXPECT_NEAR(request.pairs[size_t(k) * 2], low, 2.0 / 32768) << "column " << k;
        EXPECT_NEAR(request.pairs[size_t(k) * 2 + 1], high, 2.0 / 32768) << "column " << k;
    }
    // The tone decays: the first column is louder than the last by far.
    EXPECT_GT(request.pairs[1], 10 * request.pairs[96 * 2 + 1]);

    // The same request again is the cached answer; the dialog's form is the
    // same request merged.
    BWaveformOverviewRequest again = Request(zone, 0, 97, -1);
    ASSERT_EQ(engine->PanelQueries().GetWaveformOverview(again), 0);
    EXPECT_EQ(again.pairs, request.pairs);
    std::vector<float> pairs;
    ASSERT_EQ(engine->PanelQueries().GetZoneWaveOverview(program->GetProgramIndex(), zone, 97, pairs), 0);
    EXPECT_EQ(pairs, request.pairs);
}

TEST_F(WaveformOverview, ASecondSampleIsReadAfreshAndBadRequestsAreRefused)
{
    const int32_t loud = ZoneOf("loud.wav", "-r 44100 -c 1 -b 16", "synth 0.2 square 100 gain -1");
    const int32_t soft = ZoneOf("soft.wav", "-r 44100 -c 1 -b 16", "synth 0.2 square 100 gain -20");
    std::vector<float> loudPairs;
    std::vector<float> softPairs;
    ASSERT_EQ(engine->PanelQueries().GetZoneWaveOverview(program->GetProgramIndex(), loud, 40, loudPairs), 0);
    ASSERT_EQ(engine->PanelQueries().GetZoneWaveOverview(program->GetProgramIndex(), soft, 40, softPairs), 0);
    // A square's first column holds both of its levels.
    for (const auto& [pairs, name] : {std::pair{&loudPairs, "loud.wav"}, std::pair{&softPairs, "soft.wav"}}) {
        const std::vector<float> frames = Decode(name, 1)[0];
        const auto [low, high] = std::minmax_element(frames.begin(), frames.end());
        EXPECT_NEAR((*pairs)[0], *low, 2.0 / 32768) << name;
        EXPECT_NEAR((*pairs)[1], *high, 2.0 / 32768) << name;
    }
    EXPECT_GT(loudPairs[1], 5 * softPairs[1]);

    // Fewer frames than columns: one frame a column.
    BWaveformOverviewRequest dense = Request(loud, 0, 20000, -1);
    ASSERT_EQ(engine->PanelQueries().GetWaveformOverview(dense), 0);
    EXPECT_EQ(dense.framesPerColumnUsed, 1);

    const int32_t empty = program->AddZone(0);
    for (BWaveformOverviewRequest bad : {Request(loud, 0, 0, -1), Request(loud, 0, -5, -1),
                                         Request(loud, 0, BWaveformOverviews::kMaxColumns + 1, -1),
                                         Request(empty, 0, 40, -1), Request(999, 0, 40, -1)}) {
        EXPECT_EQ(engine->PanelQueries().GetWaveformOverview(bad), -1) << bad.zoneIndex << " " << bad.columns;
        EXPECT_TRUE(bad.pairs.empty());
    }
}

// A sample made where a freed one was, without peaks of its own, is drawn
// from its own frames, not from the picture of the one before.
TEST_F(WaveformOverview, ASampleAtAFreedOnesAddressIsReadAfresh)
{
    alignas(BSamplePoolItem) unsigned char storage[sizeof(BSamplePoolItem)];
    const int32_t zone = program->AddZone(0);
    BWaveformOverviews overviews;
    for (const float level : {0.5f, 0.125f}) {
        auto* sample = new (storage) BSamplePoolItem(BPath(), BSample::kFileWav);
        sample_signals::FillPlain(*sample, sample_signals::Constant(4000, level));
        sample->info.valid = 1;
        program->GetZone(zone)->SetSample(sample);
        BWaveformOverviewRequest request = Request(zone, 0, 40, 10);
        ASSERT_EQ(overviews.Get(program, request), 0);
        ASSERT_EQ(sample->peakCache, nullptr) << "narrow columns draw from the frames";
        EXPECT_NEAR(request.pairs.at(1), level, 1e-6);
        program->GetZone(zone)->SetSample(nullptr);
        sample->~BSamplePoolItem();
    }
}

// Peaks built again where the old ones were (a rebuild refilling its table,
// or a new table the allocator put at a freed one's address) are read afresh.
TEST_F(WaveformOverview, PeaksBuiltAgainAtTheSameAddressAreReadAfresh)
{
    alignas(BSamplePoolItem) unsigned char storage[sizeof(BSamplePoolItem)];
    auto* sample = new (storage) BSamplePoolItem(BPath(), BSample::kFileWav);
    const int32_t zone = program->AddZone(0);
    sample_signals::FillPlain(*sample, sample_signals::Constant(4000, 0.5f));
    sample->info.valid = 1;
    program->GetZone(zone)->SetSample(sample);
    BWaveformOverviews overviews;
    // 200 frames a column: drawn from the 128-frame peaks.
    BWaveformOverviewRequest first = Request(zone, 0, 20, 200);
    ASSERT_EQ(overviews.Get(program, first), 0);
    ASSERT_NE(sample->peakCache, nullptr);
    EXPECT_NEAR(first.pairs.at(1), 0.5f, 1e-4);

    const BSampleOverview* table = sample->peakCache.get();
    // The frames change where they are, as a sample edited in memory.
    auto* frames = static_cast<int16_t*>(sample->audioMemory.GetData());
    std::fill(frames, frames + 4000, int16_t(0.125f * 32768.0f));
    // The reads keep the last sample's frames, as after a change on disk.
    BSample::SetLastRead(nullptr);
    sample->BuildOverview(*sample->peakCache, true);
    ASSERT_EQ(sample->peakCache->pairs.at(1), int16_t(0.125f * 32767.0f));
    ASSERT_EQ(sample->peakCache.get(), table);
    BWaveformOverviewRequest again = Request(zone, 0, 20, 200);
    ASSERT_EQ(overviews.Get(program, again), 0);
    EXPECT_NEAR(again.pairs.at(1), 0.125f, 1e-4);

    program->GetZone(zone)->SetSample(nullptr);
    sample->~BSamplePoolItem();
}

} // namespace waveform_overview_tests
