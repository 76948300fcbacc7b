/*
 * Tests how the audio frames of a plain file get into the memory of a sample, either whole or as a
 * read-ahead window. Each test writes a WAV whose frames count upwards, so a word in memory tells
 * which frame it came from. Load then reads the info, sets the flags, moves to the first frame and
 * runs the data read, whose status it returns. The last test fills the info by hand instead,
 * because its file has no frames left.
 */
#include "engine/patch/SamplePlainData.h"

#include "TempFolder.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BSample.h"
#include "engine/patch/SampleFileReader.h"
#include "engine/patch/SampleFileWriter.h"
#include "formats/files/BFile.h"
#include "formats/files/BPath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class SamplePlainData : public EngineTest {
protected:
    testing_support::TempFolder folder;
    std::filesystem::path wavPath;

    // A mono 16-bit WAV whose frame i holds i, so that any window can be checked.
    void WriteCountingWav(int64_t frames)
    {
        std::vector<float> samples(static_cast<size_t>(frames));
        // Dividing by 32768 undoes the 16-bit scaling, so frame 2999 is written as about 0.0915
        // and stored as the word 2999. The counting works up to 32767, the largest 16-bit value.
        for (int64_t i = 0; i < frames; ++i) samples[size_t(i)] = float(i) / 32768.0f;
        wavPath = folder.path() / "count.wav";
        BFile file;
        ASSERT_EQ(file.Open(BPath::FromFileSystemPath(wavPath), true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        ASSERT_EQ(WriteWavFile(file, samples.data(), 1, frames, 44100, 2), 0);
        // Closed here because the tests go on to shorten the file or open it again.
        file.Close();
    }

    // Reads the info into the sample, leaves the file at the first frame and
    // runs the data read.
    int32_t Load(BSample& sample, uint32_t flags = BSample::kFlagInfoPresent)
    {
        BFile file;
        EXPECT_EQ(file.Open(BPath::FromFileSystemPath(wavPath), false, false, BFileBase::kAnyType, nullptr, nullptr),
                  0);
        // The read-ahead settings of the test live in the same info record that the file is about
        // to fill. They are set aside and put back, so the data read sees them whatever the info
        // read does to these fields.
        const int64_t readAhead = sample.info.readAheadSize;
        const int64_t startFrame = sample.info.readAheadStartFrame;
        EXPECT_EQ(ReadSampleFileInfo(sample.info, file, BSample::kFileWav, nullptr), 0);
        sample.info.readAheadSize = readAhead;
        sample.info.readAheadStartFrame = startFrame;
        // Replaces the flags instead of adding to them, so a test can also run the read with no
        // flag at all.
        sample.flags = flags;
        EXPECT_EQ(file.Seek(sample.info.dataOffset, kFileSeekBegin), 0);
        return ReadSamplePlainData(sample, file);
    }

    static void ExpectFrames(const BSample& sample, int64_t first, int64_t count)
    {
        // Two bytes per frame. The check keeps the loop below inside the allocated memory.
        ASSERT_GE(sample.audioMemory.GetSize(), uint32_t(count * 2));
        const auto* words = static_cast<const int16_t*>(sample.audioMemory.GetData());
        // The first word must hold the number of the first frame: a window from frame 512 starts
        // with 512.
        for (int64_t i = 0; i < count; ++i) ASSERT_EQ(words[i], int16_t(first + i)) << i;
    }
};

TEST_F(SamplePlainData, ReadsWholeSample)
{
    WriteCountingWav(3000);
    BSample sample(BPath::FromFileSystemPath(wavPath), BSample::kFileWav);
    ASSERT_EQ(Load(sample), kSampleLoaded);
    EXPECT_EQ(sample.info.frameCount, 3000);
    EXPECT_EQ(sample.audioMemory.GetSize(), 6000u);
    ExpectFrames(sample, 0, 3000);
}

TEST_F(SamplePlainData, ResidentOrUnwantedDataIsNotRead)
{
    WriteCountingWav(100);
    // With flags of 0 the info is not marked as present, and in the second case the data already
    // counts as resident. Either way nothing may be allocated.
    for (uint32_t flags : {0u, BSample::kFlagInfoPresent | BSample::kFlagDataResident}) {
        BSample sample(BPath::FromFileSystemPath(wavPath), BSample::kFileWav);
        EXPECT_EQ(Load(sample, flags), kSampleDataNotLoaded) << flags;
        EXPECT_FALSE(sample.audioMemory.IsAllocated());
    }
}

TEST_F(SamplePlainData, ShortFileGivesTheFramesThatAreThere)
{
    WriteCountingWav(1000);
    // The 2000 bytes of data lose 201, which leaves 1799: 899 whole frames and one odd byte that
    // is dropped.
    std::filesystem::resize_file(wavPath, std::filesystem::file_size(wavPath) - 201); // 100.5 frames gone
    BSample sample(BPath::FromFileSystemPath(wavPath), BSample::kFileWav);
    ASSERT_EQ(Load(sample), kSampleLoaded);
    EXPECT_EQ(sample.info.frameCount, 899);
    // The info is corrected to what was read, so later users do not count on the frames that are
    // gone.
    EXPECT_EQ(sample.info.dataLength, 899 * 2);
    EXPECT_EQ(sample.audioMemory.GetSize(), 899u * 2);
    ExpectFrames(sample, 0, 899);
}

TEST_F(SamplePlainData, ReadAheadKeepsBlockAlignedWindow)
{
    // The window runs from firstFrame up to but not including endFrame, and blocks are 512 frames
    // long. In the first case 1000 - 128 = 872 is rounded down to 512, which is block 1, and 1024
    // frames from there end at 1536. In the third the 2488 frames up to the end need five blocks,
    // the last one partly filled.
    struct Case {
        int64_t readAhead, startFrame, firstFrame, endFrame, firstBlock, blocks;
    } cases[] = {
        {1024, 1000, 512, 1536, 1, 2},   // forward: 128 frames before the start, rounded to blocks
        {1024, 50, 0, 1024, 0, 2},       // forward near the start
        {100000, 1000, 512, 3000, 1, 5}, // forward past the end is limited to the frames
        {-1024, 100, 2048, 3000, 4, 2},  // reverse: the window mirrored from the end
    };
    WriteCountingWav(3000);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "read-ahead " << c.readAhead << " start " << c.startFrame);
        BSample sample(BPath::FromFileSystemPath(wavPath), BSample::kFileWav);
        // Has to be set before Load, which carries both values across the info read.
        sample.info.readAheadSize = c.readAhead;
        sample.info.readAheadStartFrame = c.startFrame;
        ASSERT_EQ(Load(sample), kSampleLoaded);
        // Memory is sized by frames and not by whole blocks: the reverse case holds 952 frames in
        // two blocks.
        EXPECT_EQ(sample.audioMemory.GetSize(), uint32_t((c.endFrame - c.firstFrame) * 2));
        ExpectFrames(sample, c.firstFrame, c.endFrame - c.firstFrame);
        // Counted in blocks, not frames: a window from frame 2048 starts at block 4.
        EXPECT_EQ(sample.residentStart, c.firstBlock);
        EXPECT_EQ(sample.residentBlocks, c.blocks);
    }
}

TEST_F(SamplePlainData, EmptyOrUnusableRecordIsRefused)
{
    WriteCountingWav(10);
    std::filesystem::resize_file(wavPath, 44); // header only: no frame left
    // Both records lack their data, but the unknown format is reported as unsupported and not as
    // damaged.
    struct Case { int32_t format; int32_t expected; } cases[] = {{2, kSampleDamaged}, {7, kSampleUnsupportedFeature}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        BSample sample(BPath::FromFileSystemPath(wavPath), BSample::kFileWav);
        // The record still claims the 10 frames at offset 44 that the file no longer has.
        SetSampleInfo(sample.info, c.format, 44100, 1, 10, 44, 0, 60, 1.0f, false, -1);
        sample.flags = BSample::kFlagInfoPresent;
        BFile file;
        ASSERT_EQ(file.Open(BPath::FromFileSystemPath(wavPath), false, false, BFileBase::kAnyType, nullptr, nullptr),
                  0);
        ASSERT_EQ(file.Seek(44, kFileSeekBegin), 0);
        EXPECT_EQ(ReadSamplePlainData(sample, file), c.expected);
        EXPECT_FALSE(sample.audioMemory.IsAllocated());
    }
}

} // namespace
