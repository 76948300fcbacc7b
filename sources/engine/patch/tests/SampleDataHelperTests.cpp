// The pool's clean-up after nested batches, the read-ahead window of a
// compressed sample read from a real file, and the level curve the slicer reads.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/SampleLevelCurve.h"
#include "formats/codec/BCompressedSampleWriter.h"
#include "formats/files/BFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace sample_data_helper_tests {

class SampleDataHelpers : public EngineTest {};

// Suspensions are counted. An item that loses its last zone during a batch stays in the pool until
// the count is back at zero, and only then is it purged.
TEST_F(SampleDataHelpers, NestedSuspensionsPurgeOnlyAfterTheLastResume)
{
    BSamplePool& pool = BSamplePool::Get();
    BSampleRequest request;
    request.SetDefaults();
    // The request itself states the format, two bytes of nothing being written at either path by
    // this test.
    request.detailsKnown = 1;
    request.info.valid = 1;
    request.info.formatCode = 2;
    request.info.channelCount = 1;
    request.info.frameCount = 100;
    const BPath released = BPath::FromFileSystemPath("/samples/released.wav");
    const BPath kept = BPath::FromFileSystemPath("/samples/kept.wav");

    BZone player;
    // This zone holds its sample through the whole test, so each purge meets one item it has to
    // leave alone.
    ASSERT_TRUE(pool.AcquireSample(&player, kept, &request, true, nullptr, nullptr));
    pool.SuspendUpdates(true);
    pool.SuspendUpdates(true);
    {
        // The zone dies at the closing brace, which leaves the item without a user while two
        // suspensions are open.
        BZone zone;
        ASSERT_TRUE(pool.AcquireSample(&zone, released, &request, true, nullptr, nullptr));
    }
    EXPECT_EQ(pool.CountItems(released), 1);
    pool.SuspendUpdates(false);
    EXPECT_EQ(pool.CountItems(released), 1) << "purged while the outer batch runs";
    pool.SuspendUpdates(false);
    EXPECT_EQ(pool.CountItems(released), 0);
    EXPECT_EQ(pool.CountItems(kept), 1) << "an item in use is never purged";
    // A resume without a suspension leaves the next batch whole.
    pool.SuspendUpdates(false);
    // Had the extra resume taken the count to -1, this call would only bring it to 0, and the item
    // would be purged although a batch is running.
    pool.SuspendUpdates(true);
    {
        BZone zone;
        ASSERT_TRUE(pool.AcquireSample(&zone, released, &request, true, nullptr, nullptr));
    }
    EXPECT_EQ(pool.CountItems(released), 1);
    pool.SuspendUpdates(false);
    EXPECT_EQ(pool.CountItems(released), 0);
    // No batch is open now, so the item goes as soon as its last zone lets go of it, and the pool
    // ends up empty.
    player.DetachSample();
    EXPECT_EQ(pool.GetItemCount(), 0);
}

// A 16-bit mono file of 5000 frames (ten blocks, the last one partial) whose
// blocks differ in stored size: smooth runs pack small, noise is stored raw.
class CompressedReadAhead : public EngineTest {
protected:
    static constexpr int64_t kFrames = 5000;
    // 5000 frames at 512 a block need ten blocks; the last one holds 5000 - 9 * 512 = 392 frames.
    static constexpr int32_t kBlocks = 10;

    void SetUp() override
    {
        EngineTest::SetUp();
        std::vector<int32_t> values(static_cast<size_t>(kFrames));
        for (int64_t f = 0; f < kFrames; ++f) {
            // Blocks 1, 4 and 7 are noise across the 16-bit range; the others are ramps that rise
            // by 8 a frame from -4000 and start again after 1000 frames.
            const bool noisy = (f / 512) % 3 == 1;
            values[size_t(f)] = noisy ? int32_t((f * 7919) % 65536) - 32768 : int32_t(f % 1000) * 8 - 4000;
        }
        const int32_t* channels[1] = {values.data()};
        BCompressedSampleWriter writer;
        ASSERT_EQ(writer.PrepareFromInts(1, kFrames, 44100, 16, false, channels), 0);
        path = BPath::FromFileSystemPath(folder.path() / "strings.qcw");
        BFile file;
        ASSERT_EQ(file.Open(path, true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        ASSERT_EQ(writer.Write(file), 0);
        file.Close();
        // Keeps the whole file as raw bytes, which the tests compare with the resident data and
        // use to know its full length.
        std::ifstream in(path.ToFileSystemPath(), std::ios::binary);
        fileBytes.assign(std::istreambuf_iterator<char>(in), {});
    }

    // The sample's record as its file gives it, with the read-ahead asked for.
    void Prepare(BSample& sample, BFile& file, int64_t readAhead, int64_t start)
    {
        ASSERT_EQ(file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr), 0);
        ASSERT_EQ(sample.info.ReadCompressedInfo(file, nullptr), 0);
        ASSERT_EQ(sample.GetBlockCount(), kBlocks);
        // The read-ahead is set after the record has been read, so the values asked for are the
        // ones that stand when the data is read.
        sample.info.readAheadSize = readAhead;
        sample.info.readAheadStartFrame = start;
        // ReadCompressedData reads nothing and returns 10 while this flag is missing.
        sample.flags |= BSample::kFlagInfoPresent;
    }

    // The offset table has one entry more than there are blocks, so the last block also has an
    // end: block 9 takes table[10] - table[9] bytes.
    static int64_t Size(const int32_t* table, int64_t block) { return int64_t(table[block + 1]) - table[block]; }

    testing_support::TempFolder folder;
    BPath path;
    std::string fileBytes;
};

TEST_F(CompressedReadAhead, WindowsFollowTheBlockSizesForwardAndBackward)
{
    // The expected window, block arithmetic done here from the file's own table.
    const auto expected = [](const int32_t* table, int64_t readAhead, int64_t start, int64_t& first, int64_t& count) {
        // A read-ahead of 0 asks for the whole sample, whatever the start frame.
        if (readAhead == 0) {
            first = 0;
            count = kBlocks;
            return;
        }
        const int64_t bytes = readAhead > 0 ? readAhead : -readAhead;
        int64_t sum = 0;
        if (readAhead > 0) {
            // A forward window begins 128 frames before the start, but not before frame 0. Start
            // 700 gives 572 / 512, which is block 1; start 100 is clamped to block 0. Blocks are
            // then added until their stored sizes reach the bytes asked for or the file ends.
            first = std::max<int64_t>(start - 128, 0) / 512;
            count = 0;
            while (first + count < kBlocks && sum < bytes)
                sum += Size(table, first + count++);
            count = std::max<int64_t>(count, 1);
            return;
        }
        // A negative read-ahead is for backward play, where the start counts from the end of the
        // length rounded up to whole blocks, here 5120. Start 4000 gives (5120 - 4000 + 128) / 512
        // = 2.44, rounded up to 3, so block 2 is the last one wanted. Start 0 would give 11 and is
        // held to the 10 blocks there are.
        const int64_t length = (kFrames + 511) / 512 * 512;
        const int64_t end = std::min<int64_t>(int64_t(std::ceil(double(length - start + 128) / 512.0)), kBlocks);
        int64_t h = std::max<int64_t>(end, 1);
        // Walks down from the end block, adding stored sizes until the bytes are reached or block
        // 0 is in.
        while (h > 0 && sum < bytes)
            sum += Size(table, --h);
        const int64_t last = std::max(end - 1, h);
        first = h;
        count = last - h + 1;
    };
    // A size of 1 or -1 still takes one whole block, and 1 << 30 is more than the file holds, so
    // that window runs to the file's edge.
    const struct {
        int64_t readAhead;
        int64_t start;
        int64_t first; // known block where the case is about the start block; -1 otherwise
    } cases[] = {
        {0, 0, 0},        {2048, 100, 0},  {1, 100, 0},  {2048, 700, 1}, {3000, 2000, 3},
        {1 << 30, 3000, 5}, {-2048, 0, -1}, {-1, 0, 9},  {-3000, 1500, -1}, {-(1 << 30), 4000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "read-ahead " << c.readAhead << " from frame " << c.start);
        // Each case gets a new sample, so no resident data is left over from the case before.
        BSample sample(path, BSample::kFileCompressed);
        BFile file;
        ASSERT_NO_FATAL_FAILURE(Prepare(sample, file, c.readAhead, c.start));
        const int32_t* table = sample.info.GetBlockOffsets();
        ASSERT_NE(table, nullptr);
        int64_t first = 0;
        int64_t count = 0;
        expected(table, c.readAhead, c.start, first, count);
        if (c.first >= 0) {
            EXPECT_EQ(first, c.first);
        }

        ASSERT_EQ(sample.ReadCompressedData(file), 0);
        EXPECT_EQ(sample.residentStart, first);
        EXPECT_EQ(sample.residentBlocks, count);
        // The resident bytes are the file's bytes of those blocks.
        const size_t at = size_t(sample.info.dataOffset + sample.info.blockDataOffset + table[first]);
        const size_t bytes = size_t(table[first + count] - table[first]);
        ASSERT_EQ(sample.audioMemory.GetSize(), bytes);
        EXPECT_EQ(std::string(static_cast<const char*>(sample.audioMemory.GetData()), bytes),
                  fileBytes.substr(at, bytes));
    }
}

TEST_F(CompressedReadAhead, ResidentOrUnwantedDataIsNotReadAgainAndADamagedFileLeavesNothing)
{
    BSample sample(path, BSample::kFileCompressed);
    BFile file;
    ASSERT_NO_FATAL_FAILURE(Prepare(sample, file, 0, 0));
    sample.flags &= ~BSample::kFlagInfoPresent;
    // The return value 10 means that nothing was read: first because the record is not marked
    // present, then because the data is marked resident already.
    EXPECT_EQ(sample.ReadCompressedData(file), 10);
    EXPECT_EQ(sample.audioMemory.GetData(), nullptr);
    sample.flags |= BSample::kFlagInfoPresent | BSample::kFlagDataResident;
    EXPECT_EQ(sample.ReadCompressedData(file), 10);
    EXPECT_EQ(sample.audioMemory.GetData(), nullptr);

    // The record read, then the file cut short inside the last block's records.
    BSample cut(path, BSample::kFileCompressed);
    BFile whole;
    ASSERT_NO_FATAL_FAILURE(Prepare(cut, whole, 0, 0));
    whole.Close();
    // The sample keeps the block table of the whole file, which now reaches 10 bytes past the end.
    // With read-ahead 0 all ten blocks are wanted, so the read must run into the cut.
    std::filesystem::resize_file(path.ToFileSystemPath(), fileBytes.size() - 10);
    BFile shorter;
    ASSERT_EQ(shorter.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr), 0);
    // A failed read gives back its memory and leaves no resident blocks, so no half-filled data
    // can be played.
    EXPECT_EQ(cut.ReadCompressedData(shorter), 2);
    EXPECT_EQ(cut.audioMemory.GetData(), nullptr);
    EXPECT_EQ(cut.residentBlocks, 0);
}

// Plain 16-bit data of `channels` channels in memory; channel c is `value(f) * (c + 1)`.
template <class Value>
void FillSample(BSample& sample, int32_t channels, int64_t frames, Value value)
{
    // A failure here only returns from FillSample; the calling test goes on.
    ASSERT_EQ(sample.CreateEmpty(channels, 16, 44100, frames), 0);
    for (int64_t f = 0; f < frames; ++f)
        for (int32_t c = 0; c < channels; ++c)
            sample.WriteFrameValue(f, c, float(value(f) * (c + 1)));
}

// SampleLevelCurve holds a single curve that Compute replaces, so a value needed after the next
// Compute has to be copied first.
class LevelCurve : public EngineTest {};

TEST_F(LevelCurve, IsTheRmsOfTheLastWindowOfTheChannelsMean)
{
    constexpr int64_t kFrames = 3000;
    constexpr int32_t kWindow = 240;
    BSample sample(BPath::FromFileSystemPath("/samples/hit.wav"), BSample::kFileWav);
    // A decaying burst from frame 700 on, over a quiet tone.
    const auto value = [](int64_t f) {
        const double tone = 0.01 * std::sin(0.05 * double(f));
        return f < 700 ? tone : tone + 0.3 * std::exp(-double(f - 700) / 400.0) * std::sin(0.7 * double(f));
    };
    FillSample(sample, 2, kFrames, value);
    SampleLevelCurve::Compute(sample, kWindow, 0.0f);
    const SampleLevelCurve& curve = SampleLevelCurve::Get();
    ASSERT_EQ(curve.GetSample(), &sample);
    ASSERT_EQ(curve.GetLength(), kFrames);

    // Independently: the stored 16-bit values, mean of both channels, squared
    // and summed over frames i - W + 1 .. i.
    std::vector<double> mono(static_cast<size_t>(kFrames));
    for (int64_t f = 0; f < kFrames; ++f)
        mono[size_t(f)] = (double(sample.ReadFrameValue(f, 0)) + double(sample.ReadFrameValue(f, 1))) / 2.0;
    for (int64_t i = 0; i < kFrames; ++i) {
        double want = 0.0;
        // The last kWindow entries stay zero, here those from frame 2760 on.
        if (i < kFrames - kWindow) {
            // Near the start the window holds fewer frames, yet the sum is still divided by the
            // full 240, so the curve rises from almost nothing.
            for (int64_t k = std::max<int64_t>(0, i - kWindow + 1); k <= i; ++k)
                want += mono[size_t(k)] * mono[size_t(k)];
            want = std::sqrt(want / kWindow);
        }
        ASSERT_NEAR(curve.GetValues()[i], want, 1e-6 + 1e-5 * want) << "frame " << i;
    }
    // The window of entry 600 ends before the burst at frame 700, while that of entry 800 holds
    // its first 101 frames.
    EXPECT_GT(curve.GetValues()[800], 10.0f * curve.GetValues()[600]);
}

TEST_F(LevelCurve, IsComputedOncePerSampleWindowAndCutoff)
{
    constexpr int64_t kFrames = 2048;
    BSample sample(BPath::FromFileSystemPath("/samples/loop.wav"), BSample::kFileWav);
    FillSample(sample, 1, kFrames, [](int64_t f) { return 0.25 * std::sin(0.2 * double(f)); });
    SampleLevelCurve::Compute(sample, 240, 2000.0f);
    const float computed = SampleLevelCurve::Get().GetValues()[1000];
    EXPECT_GT(computed, 0.0f);

    // The frames change behind the curve's back: the same question keeps the curve.
    for (int64_t f = 0; f < kFrames; ++f)
        sample.WriteFrameValue(f, 0, 0.0f);
    // Code that changes a sample's frames cannot rely on Compute to refresh the curve, because the
    // key does not cover the frames.
    SampleLevelCurve::Compute(sample, 240, 2000.0f);
    EXPECT_EQ(SampleLevelCurve::Get().GetValues()[1000], computed);
    // Another window or cutoff is another curve.
    SampleLevelCurve::Compute(sample, 241, 2000.0f);
    // The new window forces a fresh computation, which now sees the silent frames.
    EXPECT_EQ(SampleLevelCurve::Get().GetValues()[1000], 0.0f);
    FillSample(sample, 1, kFrames, [](int64_t f) { return 0.25 * std::sin(0.2 * double(f)); });
    // The window stays at 241 and the cutoff moves by only half a hertz, which must still count as
    // another curve.
    SampleLevelCurve::Compute(sample, 241, 2000.5f);
    EXPECT_GT(SampleLevelCurve::Get().GetValues()[1000], 0.0f);

    // A sample that goes takes its curve's key along: a new sample at the same
    // address is computed afresh.
    {
        BSample gone(BPath::FromFileSystemPath("/samples/gone.wav"), BSample::kFileWav);
        FillSample(gone, 1, kFrames, [](int64_t) { return 0.5; });
        SampleLevelCurve::Compute(gone, 100, 0.0f);
    }
    EXPECT_EQ(SampleLevelCurve::Get().GetSample(), nullptr);
}

TEST_F(LevelCurve, ShortSamplesHaveNoEntriesAndTheHighPassTakesTheLows)
{
    // Up to 240 frames all entries are zero. With 241 only entry 0 is set, to 0.5 * sqrt(1 / 240),
    // about 0.032.
    for (const int64_t frames : {int64_t(0), int64_t(1), int64_t(240), int64_t(241)}) {
        SCOPED_TRACE(frames);
        BSample sample(BPath::FromFileSystemPath("/samples/short.wav"), BSample::kFileWav);
        FillSample(sample, 1, frames, [](int64_t) { return 0.5; });
        SampleLevelCurve::Compute(sample, 240, 0.0f);
        const SampleLevelCurve& curve = SampleLevelCurve::Get();
        ASSERT_EQ(curve.GetLength(), frames);
        for (int64_t i = 0; i < frames; ++i)
            EXPECT_FLOAT_EQ(curve.GetValues()[i], i < frames - 240 ? float(0.5 * std::sqrt((double(i) + 1.0) / 240.0)) : 0.0f)
                << i;
    }

    // Tones of equal level below and above a 2 kHz high-pass; the window holds
    // whole periods of both.
    const auto level = [](double hz, float cutoff) {
        BSample sample(BPath::FromFileSystemPath("/samples/tone.wav"), BSample::kFileWav);
        FillSample(sample, 1, 8192, [hz](int64_t f) { return 0.5 * std::sin(2.0 * std::numbers::pi * hz * double(f) / 44100.0); });
        // At 44100 Hz, 441 frames are one period of 100 Hz and 100 periods of 10 kHz. Entry 6000
        // lies well after the filter's start and before the zero entries, which begin at 7751.
        SampleLevelCurve::Compute(sample, 441, cutoff);
        // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), so an unchanged tone reads 0 dB.
        return 20.0 * std::log10(double(SampleLevelCurve::Get().GetValues()[6000]) / (0.5 / std::sqrt(2.0)));
    };
    // A cutoff of 0 leaves the signal unfiltered.
    EXPECT_NEAR(level(100.0, 0.0f), 0.0, 0.1);
    // 100 Hz lies a factor of 20 below the cutoff. A first-order filter would take only about 26
    // dB there, so the limit calls for a steeper one.
    EXPECT_LT(level(100.0, 2000.0f), -40.0);
    EXPECT_NEAR(level(10000.0, 2000.0f), 0.0, 1.0);
}

} // namespace sample_data_helper_tests
