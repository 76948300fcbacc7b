// The waveform overview file beside a sample: the view reset reads it while
// it is valid, writes it after computing an overview, and refuses files made
// for another sample, older than the sample, or damaged.

#include "SampleEditingTest.h"

#include "engine/patch/BSampleOverview.h"
#include "engine/patch/BZone.h"
#include "testing/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sample_overview_file_tests {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Frames 0 to 127 and 128 to 255 fill two blocks and 256 to 299 leave 44 for the third, so a wrong
// cut at the end of the sample shows up in the last block's pairs.
constexpr int32_t kFrames = 300; // three blocks of 128 frames, the last partial
constexpr int32_t kPoints = 3;

Bytes ReadFile(const fs::path& file)
{
    // A file that is missing or can't be opened gives an empty vector, so a comparison with
    // expected bytes fails instead of throwing.
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& file, const Bytes& bytes)
{
    // The side folder need not exist yet when a test plants its own overview there.
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // caller sets the file's time or loads it.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void PutU32(Bytes& out, uint32_t value, bool bigEndian = false)
{
    // Version 272 is 0x110, which goes out as 10 01 00 00, or as 00 00 01 10 when bigEndian is
    // set.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (bigEndian ? 24 - 8 * i : 8 * i)));
}

void PutI16(Bytes& out, int16_t value, bool bigEndian = false)
{
    // The shifts work on the unsigned bit pattern: -2 is 0xFFFE and goes out as FE FF, or FF FE in
    // big-endian order.
    const auto bits = uint16_t(value);
    out.push_back(uint8_t(bigEndian ? bits >> 8 : bits));
    out.push_back(uint8_t(bigEndian ? bits : bits >> 8));
}

// The defaults describe a valid stereo overview of the test tone, so a test names only the field
// it wants to differ. The counts here go into the header alone; the number of values written is
// set by the pairs.
struct Layout {
    uint32_t magic = 0x0040179F;
    uint32_t version = 272;
    uint32_t channels = 2;
    uint32_t points = kPoints;
    const char* extension = "WAV";
    bool bigEndian = false;
};

// An overview file in the stored layout holding `pairs`.
Bytes OverviewBytes(const Layout& layout, const std::vector<int16_t>& pairs)
{
    Bytes out;
    const uint32_t rate = 0x472C4400; // 44100.0f
    for (uint32_t word : {layout.magic, layout.version, 16u, layout.channels, layout.points, rate, 128u})
        PutU32(out, word, layout.bigEndian);
    // Only version 272 carries the eight-byte extension, which makes its header 28 + 8 = 36 bytes;
    // for other versions the pairs follow the seven words directly.
    if (layout.version == 272) {
        char text[8] = {};
        // At most seven characters are copied into the zeroed array, so the text stays terminated
        // and its unused bytes are zero, which the byte-for-byte file comparison needs.
        std::strncpy(text, layout.extension, 7);
        out.insert(out.end(), text, text + 8);
    }
    for (int16_t value : pairs)
        PutI16(out, value, layout.bigEndian);
    return out;
}

class SampleOverviewFile : public SampleEditingTest {
protected:
    void SetUp() override
    {
        SampleEditingTest::SetUp();
        samplePath_ = PathOf("tone.wav");
        const std::string file = samplePath_.ToFileSystemPath().string();
        // The two sines go to one channel each, so swapped or mixed channels would give different
        // pairs.
        ASSERT_TRUE(testing_support::CommandOutput("sox -r 44100 -c 2 -n -b 16 '" + file +
                                                   "' synth 300s sine 300 sine 1200 gain -3 2>/dev/null"));
        // The frames as sox reads them, for the blocks' minimum and maximum.
        const auto raw = testing_support::CommandOutput("sox '" + file + "' -t raw -e signed -b 16 -L - 2>/dev/null");
        // 300 frames of two 16-bit channels make 1200 bytes; the copies below read at computed
        // offsets and rely on this size.
        ASSERT_TRUE(raw && raw->size() == size_t(kFrames) * 4);
        // Blocks are the outer loop and channels the inner, so the pair of block k and channel c
        // starts at index (k * 2 + c) * 2; block 1, channel 1 is at 6.
        for (int32_t k = 0; k < kPoints; ++k)
            for (int32_t c = 0; c < 2; ++c) {
                // Starting from the opposite extremes lets the first frame of the block replace
                // both values.
                int16_t low = 32767;
                int16_t high = -32768;
                for (int32_t f = k * 128; f < std::min(k * 128 + 128, kFrames); ++f) {
                    int16_t s = 0;
                    std::memcpy(&s, raw->data() + (size_t(f) * 2 + size_t(c)) * 2, 2);
                    // Scaling by 32767 and cutting toward zero must match the engine's rounding
                    // exactly: 16384 becomes 16383.5 and then 16383.
                    const auto v = int16_t(float(s) / 32768.0f * 32767.0f);
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
                blockMinMax_.push_back(low);
                blockMinMax_.push_back(high);
            }
    }

    fs::path SideFile(const char* name = "tone.qov") const
    {
        return samplePath_.ToFileSystemPath().parent_path() / "__OV_SMPL_ADD__" / name;
    }

    // Moves the file's last-write time relative to the sample's.
    void SetAge(const fs::path& file, std::chrono::seconds newer) const
    {
        // The time is set from the sample's own rather than the clock, so the outcome doesn't
        // depend on how fast the test runs; a negative value makes the file older.
        fs::last_write_time(file, fs::last_write_time(samplePath_.ToFileSystemPath()) + newer);
    }

    BPath samplePath_;
    std::vector<int16_t> blockMinMax_; // pair (min, max) per block and channel
};

TEST_F(SampleOverviewFile, TheViewResetWritesTheFileAndReadsItTheNextTime)
{
    const int32_t z = program->AddZone(0);
    ASSERT_EQ(
        LoadZoneSample(engine.get(), program, *program->GetZone(z), samplePath_, false, false, nullptr, nullptr, false),
        BEngine::kZoneSampleLoaded);
    // Loading the zone alone writes no overview, so the file found below comes from the view
    // reset.
    ASSERT_FALSE(fs::exists(SideFile()));
    ASSERT_EQ(engine->ResetZoneSampleView(0, z), 0);
    const BSampleOverview* built = program->GetZone(z)->GetSample()->peakCache.get();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->pairs, blockMinMax_);

    // Version 272, the five header values, "WAV", then the blocks.
    EXPECT_EQ(ReadFile(SideFile()), OverviewBytes(Layout{}, blockMinMax_));

    // A file the view reset finds valid is taken as it is.
    std::vector<int16_t> marked(blockMinMax_.size());
    // The rising values 1000 to 1011 can't result from the tone, so finding them in peakCache
    // proves that the file was read and not computed again.
    for (size_t i = 0; i < marked.size(); ++i)
        marked[i] = int16_t(1000 + i);
    WriteFile(SideFile(), OverviewBytes(Layout{}, marked));
    SetAge(SideFile(), std::chrono::seconds(5));
    ASSERT_EQ(engine->ResetZoneSampleView(0, z), 0);
    EXPECT_EQ(program->GetZone(z)->GetSample()->peakCache->pairs, marked);

    // One older than the sample is computed again and rewritten.
    SetAge(SideFile(), std::chrono::seconds(-5));
    // The file still holds the marked values here, so both checks below fail unless the overview
    // is computed and the file replaced.
    ASSERT_EQ(engine->ResetZoneSampleView(0, z), 0);
    EXPECT_EQ(program->GetZone(z)->GetSample()->peakCache->pairs, blockMinMax_);
    EXPECT_EQ(ReadFile(SideFile()), OverviewBytes(Layout{}, blockMinMax_));
}

TEST_F(SampleOverviewFile, LoadTakesOnlyAValidFileMadeForThisSample)
{
    struct Case {
        const char* what;
        // The overflow cases pick counts whose 32-bit products look harmless: 0x10000 * 0x10000
        // wraps to 0, and 0x40000001 channels * 3 points * 4 bytes wraps to 12, less than the 24
        // bytes of pairs present.
        Layout layout;
        std::chrono::seconds age;
        const char* sampleName;
        size_t cut; // bytes taken off the end
        bool loads;
    } cases[] = {
        {"made for this sample", {}, std::chrono::seconds(1), "tone.wav", 0, true},
        {"as old as the sample", {}, std::chrono::seconds(0), "tone.wav", 0, true},
        {"other byte order", {.bigEndian = true}, std::chrono::seconds(1), "tone.wav", 0, true},
        {"older than the sample", {}, std::chrono::seconds(-1), "tone.wav", 0, false},
        {"made for a WAV, asked for an AIFF", {}, std::chrono::seconds(1), "tone.aif", 0, false},
        {"extension in another case", {.extension = "wav"}, std::chrono::seconds(1), "tone.wav", 0, true},
        {"version 264", {.version = 264}, std::chrono::seconds(1), "tone.wav", 0, false},
        {"version 256 has no extension", {.version = 256}, std::chrono::seconds(1), "tone.wav", 0, false},
        {"wrong magic", {.magic = 0x0040179E}, std::chrono::seconds(1), "tone.wav", 0, false},
        {"truncated data", {}, std::chrono::seconds(1), "tone.wav", 1, false},
        {"truncated header", {}, std::chrono::seconds(1), "tone.wav", 12 + 24, false},
        {"absurd point count", {.points = 0xFFFFFFF0u}, std::chrono::seconds(1), "tone.wav", 0, false},
        {"absurd channel count", {.channels = 0x40000001u}, std::chrono::seconds(1), "tone.wav", 0, false},
        {"both counts overflowing 32 bits", {.channels = 0x10000, .points = 0x10000}, std::chrono::seconds(1),
         "tone.wav", 0, false},
    };
    // The AIFF must really exist, since its write time is read below.
    ASSERT_TRUE(testing_support::CommandOutput("sox '" + samplePath_.ToFileSystemPath().string() + "' '" +
                                               PathOf("tone.aif").ToFileSystemPath().string() + "' 2>/dev/null"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BPath sample = PathOf(c.sampleName);
        // Both samples share the stem and so this one side file; in the AIFF case only the
        // extension stored in the header tells them apart.
        const fs::path file = SideFile("tone.qov");
        Bytes bytes = OverviewBytes(c.layout, blockMinMax_);
        // The whole file is 36 + 24 = 60 bytes. Cutting 1 leaves the last value incomplete, and
        // cutting 36 leaves 24 bytes, fewer than the seven header words take.
        bytes.resize(bytes.size() - c.cut);
        WriteFile(file, bytes);
        fs::last_write_time(file, fs::last_write_time(sample.ToFileSystemPath()) + c.age);

        BSampleOverview overview;
        // A recognizable pair is put in first, so a refused load that cleared or partly filled the
        // vector would be noticed.
        overview.pairs = {7, 7};
        ASSERT_EQ(overview.Load(sample, 0), c.loads);
        if (!c.loads) {
            EXPECT_FALSE(overview.valid);
            EXPECT_EQ(overview.pairs, (std::vector<int16_t>{7, 7})); // what was there stays
            continue;
        }
        // The big-endian case must arrive at these same values, so header words and pairs are both
        // swapped on reading.
        EXPECT_TRUE(overview.valid);
        EXPECT_EQ(overview.channelCount, 2);
        EXPECT_EQ(overview.peakCount, kPoints);
        EXPECT_EQ(overview.framesPerPeak, 128);
        EXPECT_EQ(overview.sampleRate, 44100.0f);
        EXPECT_EQ(overview.pairs, blockMinMax_);
    }
}

TEST_F(SampleOverviewFile, AnOverviewInsideAFileIsReadAtItsOffset)
{
    Bytes holder(100, 0xAB);
    // Version 256 is accepted here at offset 100, while the table above has it refused at offset
    // 0.
    const Bytes overview = OverviewBytes({.version = 256}, blockMinMax_);
    holder.insert(holder.end(), overview.begin(), overview.end());
    const BPath holderPath = PathOf("holder.bin");
    WriteFile(holderPath.ToFileSystemPath(), holder);

    BSampleOverview read;
    ASSERT_TRUE(read.Load(holderPath, 100));
    EXPECT_EQ(read.pairs, blockMinMax_);
    EXPECT_TRUE(read.extension.empty());
    // One byte too far shifts every header word, so the magic no longer matches.
    EXPECT_FALSE(BSampleOverview().Load(holderPath, 101));
    // The holder is 100 + 52 = 152 bytes long, so this offset of 148 leaves four bytes, too few
    // for a header.
    EXPECT_FALSE(BSampleOverview().Load(holderPath, int64_t(holder.size()) - 4));
}

} // namespace sample_overview_file_tests
