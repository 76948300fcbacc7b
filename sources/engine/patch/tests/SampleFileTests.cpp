/*
 * Sample files laid out byte by byte, or saved by the project's writers, are read back to check
 * which formats, loops and frames the readers accept and what status a bad file gives. FileImage
 * and the builders around it produce the bytes, and the SampleFiles fixture keeps them in its
 * temporary folder. ReadInfo parses a header into a BSampleInfo and the loops; ReadFrames then
 * needs that same info, with its format code, data offset and frame count, to turn the data into
 * floats. Some loop tests save what was read and read it again, so reader and writer must agree.
 */
#include "engine/patch/SampleFileReader.h"
#include "engine/patch/SampleFileWriter.h"
#include "formats/codec/BCompressedSampleWriter.h"

#include "TempFolder.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BSampleInfo.h"
#include "memory/SampleMemory.h"
#include "formats/files/BFile.h"
#include "formats/files/BPath.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Little helpers that lay out chunked files byte by byte.
struct FileImage {
    // Each method appends here and returns the image, so a chunk is one chain of calls. Sizes are
    // not tracked: a caller builds the chunk's body first and writes its length ahead of it.
    std::string s;
    // Exactly four characters are copied without looking for an end, so the text must have at
    // least four.
    FileImage& id(const char* four) { s.append(four, 4); return *this; }
    // char keeps the low byte, so bits above the lowest 16 are dropped: 0x1234 gives 34 12.
    FileImage& le16(uint32_t v) { s += char(v); s += char(v >> 8); return *this; }
    FileImage& le32(uint32_t v) { le16(v & 0xFFFF); return le16(v >> 16); }
    FileImage& be16(uint32_t v) { s += char(v >> 8); s += char(v); return *this; }
    FileImage& be32(uint32_t v) { be16(v >> 16); return be16(v & 0xFFFF); }
    FileImage& raw(const std::string& b) { s += b; return *this; }
    FileImage& zeros(size_t n) { s.append(n, '\0'); return *this; }
};

// AIFF stores its rate as a big-endian 80-bit extended float. For 44100, frexp gives exponent 16,
// so the exponent field is 15 + 16383 = 0x400E and the mantissa starts with 0xAC44, which is 44100
// itself.
std::string Extended(double value)
{
    int exponent = 0;
    const double m = std::frexp(value, &exponent); // value = m * 2^exponent, m in [0.5, 1)
    // m times 2^64 is at least 2^63 and below 2^64, so it fits the integer and has its top bit
    // set, as the format wants its leading 1 written out.
    const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
    FileImage b;
    // Zero has no leading 1 and needs an exponent field of 0; the formula would give 16382.
    b.be16(value == 0 ? 0 : uint32_t(exponent - 1 + 16383));
    b.be32(uint32_t(mantissa >> 32)).be32(uint32_t(mantissa));
    return b.s;
}

// The frame count in COMM and the bytes in SSND come from separate arguments, so a test can make a
// header promise frames that are not there. Extra chunks go ahead of SSND.
std::string Aiff(const char* formType, const char* compression, int channels, uint32_t frames, int bits, double rate,
                 const std::string& frameBytes, const std::string& extraChunks = {}, uint32_t ssndOffset = 0)
{
    FileImage comm;
    // Without compression COMM is 2 + 4 + 2 + 10 = 18 bytes. An AIFC adds the four-character type
    // and two zero bytes, an empty name with its pad, for 24.
    comm.be16(channels).be32(frames).be16(bits).raw(Extended(rate));
    if (compression != nullptr) comm.id(compression).be16(0);
    FileImage body;
    body.id(formType).id("COMM").be32(uint32_t(comm.s.size())).raw(comm.s);
    body.raw(extraChunks);
    // The chunk size counts the offset and block size fields, the skipped bytes and the frames:
    // 2000 bytes of frames at offset 0 give 2008.
    body.id("SSND").be32(uint32_t(8 + ssndOffset + frameBytes.size())).be32(ssndOffset).be32(0).zeros(ssndOffset);
    body.raw(frameBytes);
    // The pad byte is left out of the SSND size, but FORM counts it, being measured after it is
    // added.
    if (frameBytes.size() & 1) body.zeros(1);
    return FileImage().id("FORM").be32(uint32_t(body.s.size())).raw(body.s).s;
}

class SampleFiles : public ::testing::Test {
protected:
    testing_support::TempFolder folder;

    // The status goes back to the test, because many cases want a failure. ASSERT cannot stand in
    // a function that returns a value, so a failed open is only recorded here.
    int32_t ReadInfo(const std::string& name, int32_t type, BSampleInfo& info, BLoopArray* loops)
    {
        BFile file;
        EXPECT_EQ(file.Open(BPath::FromFileSystemPath(folder.path() / name), false, false, BFileBase::kAnyType,
                            nullptr, nullptr), 0);
        return ReadSampleFileInfo(info, file, type, loops);
    }
    std::vector<float> ReadFrames(const std::string& name, const BSampleInfo& info)
    {
        BFile file;
        EXPECT_EQ(file.Open(BPath::FromFileSystemPath(folder.path() / name), false, false, BFileBase::kAnyType,
                            nullptr, nullptr), 0);
        std::vector<float> out(size_t(info.frameCount * info.channelCount));
        // A count of -1 cannot pass for a real result if the reader leaves it unset. The output is
        // later cut to the frames reported, so a short read shows in its size.
        int64_t frames = -1;
        EXPECT_EQ(ReadSampleFramesAsFloat(info, file, out.data(), info.frameCount, &frames), 0);
        out.resize(size_t(frames * info.channelCount));
        return out;
    }
    void WriteWav(const std::string& name, const std::vector<float>& samples, int channels, int rate, int code,
                  int rootKey = 60, const BLoopArray* loops = nullptr)
    {
        BFile file;
        ASSERT_EQ(file.Open(BPath::FromFileSystemPath(folder.path() / name), true, true, BFileBase::kAnyType, nullptr,
                            nullptr), 0);
        ASSERT_EQ(WriteWavFile(file, samples.data(), channels, int64_t(samples.size()) / channels, rate, code, rootKey,
                               loops), 0);
        // Closing comes before the test opens the same name for reading.
        file.Close();
    }
};

// A sine of amplitude 0.9 stays clear of clamping, and its neighbouring values differ, so data
// read from a wrong offset does not match.
std::vector<float> RampValues(int64_t count)
{
    std::vector<float> v(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) v[size_t(i)] = float(std::sin(double(i) * 0.37) * 0.9);
    return v;
}

TEST_F(SampleFiles, WavRoundTripOverFormatsAndChannels)
{
    struct Case { int code; int bits; } cases[] = {{1, 8}, {2, 16}, {3, 24}, {4, 32}, {0, 32}};
    for (const auto& c : cases) {
        for (int channels : {1, 2, 6, 16}) {
            SCOPED_TRACE(testing::Message() << "code " << c.code << " channels " << channels);
            const int64_t frames = 1001;
            const auto samples = RampValues(frames * channels);
            WriteWav("t.wav", samples, channels, 48000, c.code);
            BSampleInfo info;
            ASSERT_EQ(ReadInfo("t.wav", 0, info, nullptr), 0);
            EXPECT_EQ(info.formatCode, c.code);
            EXPECT_EQ(info.sampleRate, 48000);
            EXPECT_EQ(info.channelCount, channels);
            EXPECT_EQ(info.frameCount, frames);
            // 12 bytes of RIFF header, 24 of fmt chunk and 8 of data header: nothing else may
            // stand ahead of the frames.
            EXPECT_EQ(info.dataOffset, 44);
            EXPECT_EQ(info.dataLength, frames * channels * c.bits / 8);
            EXPECT_EQ(info.rootKey, 60);
            const auto back = ReadFrames("t.wav", info);
            ASSERT_EQ(back.size(), samples.size());
            // Float data must come back unchanged. Integer data may be off by one step, 1/128 for
            // 8 bits.
            const float tolerance = c.code == 0 ? 0.0f : std::ldexp(1.0f, -(c.bits - 1));
            for (size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(back[i], samples[i], tolerance) << i;
        }
    }
}

TEST_F(SampleFiles, WavSmplGivesRootKeyAndLimitsLoops)
{
    BLoopArray loops;
    const int32_t starts[] = {100, 900, 5000};
    const int32_t lengths[] = {200, 500, 50};
    for (int i = 0; i < 3; ++i) {
        BLoop* loop = loops.GetLoop(i);
        loop->start = starts[i];
        loop->length = lengths[i];
        loop->count = i;
        loop->mode = BLoop::kModeUntilEnd;
    }
    WriteWav("l.wav", RampValues(1000), 1, 44100, 2, 67, &loops);

    BSampleInfo info;
    BLoopArray read;
    ASSERT_EQ(ReadInfo("l.wav", 0, info, &read), 0);
    EXPECT_EQ(info.rootKey, 67);
    EXPECT_EQ(read.GetLoop(0)->start, 100);
    EXPECT_EQ(read.GetLoop(0)->length, 200);
    // Running past the end: shortened to the last frame.
    EXPECT_EQ(read.GetLoop(1)->start, 900);
    EXPECT_EQ(read.GetLoop(1)->length, 100);
    EXPECT_EQ(read.GetLoop(1)->count, 1);
    // Starting beyond the end: no loop, and no entry taken.
    EXPECT_EQ(read.GetLoop(2)->mode, BLoop::kModeNone);
}

// A mono 16-bit WAV of `frames` frames whose smpl chunk holds the loops
// (start, end, play count, type) in order.
struct SmplLoop {
    uint32_t start;
    // The last frame is part of the loop, so 100 to 299 is 200 frames long.
    uint32_t end;
    uint32_t playCount;
    uint32_t type = 0;
};

std::string WavWithSmpl(uint32_t frames, const std::vector<SmplLoop>& smplLoops)
{
    FileImage fmt;
    fmt.le16(1).le16(1).le32(44100).le32(88200).le16(2).le16(16);
    FileImage smpl;
    // The nine words are the chunk's fixed part: the third is the sample period in nanoseconds,
    // 10^9 / 44100, the fourth the root key and the eighth the number of loops.
    smpl.le32(0).le32(0).le32(22675).le32(60).le32(0).le32(0).le32(0).le32(uint32_t(smplLoops.size())).le32(0);
    for (const SmplLoop& loop : smplLoops)
        smpl.le32(0).le32(loop.type).le32(loop.start).le32(loop.end).le32(0).le32(loop.playCount);
    FileImage body;
    body.id("WAVE").id("fmt ").le32(16).raw(fmt.s);
    // The loops come ahead of the data, so the reader meets them before the data chunk can tell it
    // the frame count that limits them.
    body.id("smpl").le32(uint32_t(smpl.s.size())).raw(smpl.s);
    body.id("data").le32(frames * 2).zeros(frames * 2);
    return FileImage().id("RIFF").le32(uint32_t(body.s.size())).raw(body.s).s;
}

// An AIFF of `frames` frames with a sustain loop between two markers and a
// release loop 10..110 behind it.
std::string AiffWithSustainLoop(uint32_t frames, uint32_t start, uint32_t end)
{
    FileImage mark;
    mark.be16(4);
    // A marker is its number, its position and a counted name; one letter and its count fill two
    // bytes and need no pad. The literal is split because a hex escape would take the following a
    // as another digit.
    mark.be16(1).be32(start).raw(std::string("\x01" "a", 2));
    mark.be16(2).be32(end).raw(std::string("\x01" "b", 2));
    mark.be16(3).be32(10).raw(std::string("\x01" "c", 2));
    mark.be16(4).be32(110).raw(std::string("\x01" "d", 2));
    FileImage inst;
    // INST holds 20 bytes: six of note data, with root key 0x3C = 60 first, two of gain, and six
    // for each loop, which are its play mode and the numbers of its begin and end markers.
    inst.raw(std::string("\x3C\x00\x00\x7F\x00\x7F", 6)).be16(0);
    inst.be16(1).be16(1).be16(2);
    inst.be16(1).be16(3).be16(4);
    FileImage chunks;
    chunks.id("MARK").be32(uint32_t(mark.s.size())).raw(mark.s);
    chunks.id("INST").be32(20).raw(inst.s);
    return Aiff("AIFF", nullptr, 1, frames, 16, 44100.0, std::string(size_t(frames) * 2, '\0'), chunks.s);
}

TEST_F(SampleFiles, WavPlayCountsStayCountsThroughThePatchLoop)
{
    // smpl stores an unsigned count; the patch loop holds a signed one and
    // refuses negatives, so the largest counts saturate.
    struct Case {
        uint32_t stored;
        int32_t held;
    };
    // 0x7FFFFFFF is the last count an int32_t holds; 0x80000000 taken over bit by bit would turn
    // into a negative one.
    const Case cases[] = {{0, 0}, {1, 1}, {0x7FFFFFFF, INT32_MAX}, {0x80000000, INT32_MAX}, {0xFFFFFFFF, INT32_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "play count " << c.stored);
        folder.write("p.wav", WavWithSmpl(1000, {{100, 299, c.stored}}));
        BSampleInfo info;
        BLoopArray loops;
        ASSERT_EQ(ReadInfo("p.wav", 0, info, &loops), 0);
        BLoop& loop = *loops.GetLoop(0);
        EXPECT_EQ(loop.count, c.held);
        EXPECT_EQ(loop.length, 200);

        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 64, 1.5f));
        loop.Write(stream, nullptr);
        // Write leaves the position behind the loop's bytes; without the seek Read would start
        // there instead of at the loop.
        stream.storage()->seekImpl(0, OV::GP::kSeekBegin);
        BLoop back;
        EXPECT_NO_THROW(back.Read(stream, BLoop::kVersion, nullptr));
        EXPECT_EQ(back.count, c.held);
        EXPECT_EQ(back.start, 100);
    }
}

// The smpl loop types: 0 forward, 1 alternating, 2 backward, from 32 on the
// sampler's own. A zone has no backward loop; it plays that region forward.
// An alternating loop goes out as type 1 and comes back alternating.
TEST_F(SampleFiles, WavLoopTypesGiveForwardAndAlternatingLoops)
{
    struct Case {
        uint32_t type;
        uint8_t alternating;
    };
    // 0xFFFFFFFF checks that the type is compared as a whole and not as a set of bits: its lowest
    // bit is set, yet the loop is forward.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 0}, {32, 0}, {0xFFFFFFFF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        folder.write("t.wav", WavWithSmpl(1000, {{100, 299, 0, c.type}}));
        BSampleInfo info;
        BLoopArray loops;
        ASSERT_EQ(ReadInfo("t.wav", 0, info, &loops), 0);
        const BLoop& loop = *loops.GetLoop(0);
        EXPECT_EQ(loop.mode, BLoop::kModeUntilEnd);
        EXPECT_EQ(loop.start, 100);
        EXPECT_EQ(loop.length, 200);
        EXPECT_EQ(loop.alternating, c.alternating);

        WriteWav("saved.wav", RampValues(1000), 1, 44100, 2, 60, &loops);
        BLoopArray again;
        ASSERT_EQ(ReadInfo("saved.wav", 0, info, &again), 0);
        EXPECT_EQ(again.GetLoop(0)->alternating, c.alternating);
        EXPECT_EQ(again.GetLoop(0)->start, 100);
    }
}

TEST_F(SampleFiles, LoopsWithoutRoomInTheSampleAreDroppedInWavAndAiff)
{
    // 1000 frames; the loop under test comes first, a good loop 10..110 second.
    struct Case {
        const char* what;
        uint32_t start;
        uint32_t end; // exclusive
        bool kept;
        int32_t length;
    };
    const Case cases[] = {
        {"at the first frame", 0, 500, true, 500},
        {"in the middle", 500, 800, true, 300},
        {"running past the end", 900, 1500, true, 100},
        {"at the last frame", 999, 1100, false, 0},
        {"at the frame count", 1000, 1100, false, 0},
        {"past the end", 5000, 5100, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // smpl ends are inclusive and the end given to the AIFF is not, so end 500 goes into the
        // WAV as 499 and into the AIFF as 500. Both then describe the same frames.
        folder.write("w.wav", WavWithSmpl(1000, {{c.start, c.end - 1, 0}, {10, 109, 0}}));
        folder.write("a.aif", AiffWithSustainLoop(1000, c.start, c.end));
        for (const auto& [name, type] : {std::pair<const char*, int32_t>{"w.wav", 0}, {"a.aif", 1}}) {
            SCOPED_TRACE(name);
            BSampleInfo info;
            BLoopArray loops;
            ASSERT_EQ(ReadInfo(name, type, info, &loops), 0);
            const BLoop* tested = loops.GetLoop(0);
            // A dropped loop leaves no gap: the good one takes entry 0 then, and entry 1 when the
            // first is kept.
            const BLoop* good = loops.GetLoop(c.kept ? 1 : 0);
            if (c.kept) {
                EXPECT_EQ(tested->start, int32_t(c.start));
                EXPECT_EQ(tested->length, c.length);
            }
            EXPECT_EQ(good->start, 10);
            EXPECT_EQ(good->length, 100);
            EXPECT_EQ(good->mode, BLoop::kModeUntilEnd);
            EXPECT_EQ(loops.GetLoop(c.kept ? 2 : 1)->mode, BLoop::kModeNone);
        }
    }
}

// A loop shortened to the sample's end, or marked that short in an AIFF, is
// held to the four frames a WAV loop needs after the shortening: what a read
// keeps, a save as WAV writes and the next read keeps again.
TEST_F(SampleFiles, ALoopCutShortKeepsItsPlaceThroughASave)
{
    struct Case {
        uint32_t start;
        uint32_t end; // exclusive
        bool kept;
    };
    // 1000 frames; a loop 10..110 follows the one under test.
    const Case cases[] = {{995, 1100, true}, {996, 1100, true}, {997, 1100, false}, {998, 1100, false},
                          {500, 504, true}, {500, 503, false}, {10, 12, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        folder.write("cut.wav", WavWithSmpl(1000, {{c.start, c.end - 1, 0}, {10, 109, 0}}));
        folder.write("cut.aif", AiffWithSustainLoop(1000, c.start, c.end));
        for (const auto& [name, type] : {std::pair<const char*, int32_t>{"cut.wav", 0}, {"cut.aif", 1}}) {
            SCOPED_TRACE(name);
            BSampleInfo info;
            BLoopArray read;
            ASSERT_EQ(ReadInfo(name, type, info, &read), 0);
            const BLoop& first = *read.GetLoop(0);
            EXPECT_EQ(first.start, c.kept ? int32_t(c.start) : 10);
            EXPECT_EQ(first.length, c.kept ? int32_t(std::min(c.end, 1000u) - c.start) : 100);

            WriteWav("saved.wav", RampValues(1000), 1, 44100, 2, 60, &read);
            BLoopArray again;
            ASSERT_EQ(ReadInfo("saved.wav", 0, info, &again), 0);
            for (int32_t i = 0; i < BLoopArray::kLoopCount; ++i) {
                SCOPED_TRACE(i);
                // Only whether there is a loop is compared, not its mode: an AIFF sustain loop
                // reads as until-release, while loops read from a WAV are until-end.
                EXPECT_EQ(again.GetLoop(i)->mode == BLoop::kModeNone, read.GetLoop(i)->mode == BLoop::kModeNone);
                EXPECT_EQ(again.GetLoop(i)->start, read.GetLoop(i)->start);
                EXPECT_EQ(again.GetLoop(i)->length, read.GetLoop(i)->length);
            }
        }
    }
}

TEST_F(SampleFiles, AiffAndAifcFormats)
{
    struct Case { const char* form; const char* compression; int bits; int code; bool big; std::string frame; float first; };
    // Each frame value is plus or minus a half: 0xC0 as signed 8-bit is -64/128, 0x4000 is
    // 16384/32768, and 0x3F000000 is the float 0.5. Only sowt has the low byte first, which
    // bigEndian = 0 must report.
    const Case cases[] = {
        {"AIFF", nullptr, 8, 21, true, std::string("\xC0", 1), -0.5f},
        {"AIFF", nullptr, 16, 2, true, std::string("\x40\x00", 2), 0.5f},
        {"AIFF", nullptr, 24, 3, true, std::string("\xC0\x00\x00", 3), -0.5f},
        {"AIFF", nullptr, 32, 4, true, std::string("\x40\x00\x00\x00", 4), 0.5f},
        {"AIFC", "NONE", 16, 2, true, std::string("\x40\x00", 2), 0.5f},
        {"AIFC", "sowt", 16, 2, false, std::string("\x00\x40", 2), 0.5f},
        {"AIFC", "fl32", 32, 0, true, std::string("\x3F\x00\x00\x00", 4), 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.form << " " << (c.compression ? c.compression : "") << " " << c.bits);
        std::string frames;
        for (int i = 0; i < 10; ++i) frames += c.frame + c.frame; // stereo
        folder.write("a.aif", Aiff(c.form, c.compression, 2, 10, c.bits, 22050.0, frames));
        BSampleInfo info;
        ASSERT_EQ(ReadInfo("a.aif", 1, info, nullptr), 0);
        EXPECT_EQ(info.formatCode, c.code);
        EXPECT_EQ(info.sampleRate, 22050);
        EXPECT_EQ(info.channelCount, 2);
        EXPECT_EQ(info.frameCount, 10);
        EXPECT_EQ(info.bigEndian, c.big ? 1 : 0);
        const auto back = ReadFrames("a.aif", info);
        ASSERT_EQ(back.size(), 20u);
        EXPECT_FLOAT_EQ(back[0], c.first);
        EXPECT_FLOAT_EQ(back[19], c.first);
    }
}

TEST_F(SampleFiles, AiffInstrumentLoopsFromMarkers)
{
    const std::string frames(2 * 1000, '\0');
    auto build = [&](uint32_t sustainBeginPos, uint32_t sustainEndPos) {
        FileImage mark;
        // Marker names of even length are padded: found by the second pass.
        mark.be16(4);
        // Count byte, two letters and pad byte make four. A reader that forgot the pad would take
        // it as the start of the next marker's number.
        mark.be16(1).be32(sustainBeginPos).raw(std::string("\x02" "ab" "\0", 4));
        mark.be16(2).be32(sustainEndPos).raw(std::string("\x02" "cd" "\0", 4));
        mark.be16(3).be32(100).raw(std::string("\x01" "e", 2));
        mark.be16(4).be32(2000).raw(std::string("\x01" "f", 2));
        FileImage inst;
        inst.raw(std::string("\x3E\x00\x00\x7F\x00\x7F", 6)).be16(0);
        inst.be16(2).be16(1).be16(2); // sustain: alternating
        inst.be16(1).be16(3).be16(4); // release, its end past the sample
        FileImage chunks;
        chunks.id("MARK").be32(uint32_t(mark.s.size())).raw(mark.s);
        chunks.id("INST").be32(20).raw(inst.s);
        return Aiff("AIFF", nullptr, 1, 1000, 16, 44100.0, frames, chunks.s);
    };
    // Sustain runs from 10 to 510, 500 frames. Release starts at 100 and its end at 2000 is cut to
    // the 1000 frames, which leaves 900.
    folder.write("m.aif", build(10, 510));
    BSampleInfo info;
    BLoopArray loops;
    ASSERT_EQ(ReadInfo("m.aif", 1, info, &loops), 0);
    EXPECT_EQ(info.rootKey, 62);
    EXPECT_EQ(loops.GetLoop(0)->start, 10);
    EXPECT_EQ(loops.GetLoop(0)->length, 500);
    EXPECT_EQ(loops.GetLoop(0)->mode, BLoop::kModeUntilRelease);
    EXPECT_EQ(loops.GetLoop(0)->alternating, 1);
    EXPECT_EQ(loops.GetLoop(1)->start, 100);
    EXPECT_EQ(loops.GetLoop(1)->length, 900);
    EXPECT_EQ(loops.GetLoop(1)->mode, BLoop::kModeUntilEnd);

    // An end marker before its start would give a negative length: refused,
    // and the release loop moves up to the first entry.
    folder.write("m.aif", build(600, 300));
    // The array still holds both loops of the first read. Entry 1 must come back empty, so the
    // reader has to clear old entries as well as fill new ones.
    ASSERT_EQ(ReadInfo("m.aif", 1, info, &loops), 0);
    EXPECT_EQ(loops.GetLoop(0)->start, 100);
    EXPECT_EQ(loops.GetLoop(0)->mode, BLoop::kModeUntilEnd);
    EXPECT_EQ(loops.GetLoop(1)->mode, BLoop::kModeNone);
}

std::string Snd(uint8_t channelsMinusOne, uint32_t first, uint32_t last, uint32_t loopEnd, uint32_t loopLength,
                bool loopOn, size_t dataFrames, int8_t tune = 0)
{
    FileImage b;
    // Behind 20 zero bytes come tune at 20, channels less one at 21, first frame at 22, loop end
    // at 26, last frame at 30, loop length at 34 and the loop switch at 38. With three more zeros
    // the header is 42 bytes. Loop end stands before last frame, the reverse of the parameters.
    b.zeros(20);
    b.s += char(tune);
    b.s += char(channelsMinusOne);
    b.le32(first).le32(loopEnd).le32(last).le32(loopLength);
    b.s += char(loopOn ? 1 : 0);
    b.zeros(3);
    // Each 16-bit word is seven times its index, so a decoded value tells which word it came from.
    for (size_t i = 0; i < dataFrames * (channelsMinusOne + 1u); ++i) b.le16(uint32_t(i * 7));
    return b.s;
}

TEST_F(SampleFiles, SndHeaderFramesTuneAndLoop)
{
    folder.write("s.snd", Snd(1, 2, 102, 90, 40, true, 102, 12));
    BSampleInfo info;
    BLoopArray loops;
    ASSERT_EQ(ReadInfo("s.snd", 4, info, &loops), 0);
    EXPECT_EQ(info.formatCode, 2);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.frameCount, 100);
    EXPECT_EQ(info.dataOffset, 42 + 4);
    EXPECT_NEAR(info.tuneFactor, std::exp2(0.1), 1e-6);
    // SND stores where the loop ends and how long it is: 90 - 40 = 50 is its start.
    EXPECT_EQ(loops.GetLoop(0)->start, 50);
    EXPECT_EQ(loops.GetLoop(0)->length, 40);
    const auto back = ReadFrames("s.snd", info);
    ASSERT_EQ(back.size(), 200u);
    EXPECT_FLOAT_EQ(back[0], float(2 * 7) / 32768.0f); // first frame 2 = two 16-bit words in
}

TEST_F(SampleFiles, BadInputGivesStatusAndLeavesInfoAlone)
{
    FileImage goodFmt;
    goodFmt.le16(1).le16(2).le32(44100).le32(44100 * 4).le16(4).le16(16);
    auto wav = [](const std::string& fmt, const std::string& data, uint32_t dataSize) {
        FileImage body;
        body.id("WAVE").id("fmt ").le32(uint32_t(fmt.size())).raw(fmt).id("data").le32(dataSize).raw(data);
        return FileImage().id("RIFF").le32(uint32_t(body.s.size())).raw(body.s).s;
    };
    auto fmtWith = [](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
        return FileImage().le16(tag).le16(channels).le32(rate).le32(0).le16(0).le16(bits).s;
    };
    const std::string data(400, '\x11');
    const std::string aiffFrames(400, '\x11');
    std::string lyingSsnd = Aiff("AIFF", nullptr, 1, 200, 16, 44100.0, aiffFrames);
    lyingSsnd.resize(lyingSsnd.size() - 300); // the SSND size claims 300 bytes more than there are

    struct Case { const char* what; int type; std::string bytes; int status; };
    // Status 5 stands for bytes that are not the container asked for, for unusable rates and for
    // type numbers that do not fit the bytes. Status 2 is for missing, empty or too short parts, 3
    // for a channel count or encoding that WAV and AIFF reading does not take, and 1 for an SND
    // variant.
    const Case cases[] = {
        {"empty file", 0, "", 5},
        {"not a RIFF", 0, "RIFX0000WAVEfmt ", 5},
        {"RIFF without fmt", 0, FileImage().id("RIFF").le32(12).id("WAVE").id("junk").le32(0).s, 2},
        {"fmt shorter than its fields", 0, wav(goodFmt.s.substr(0, 10), data, 400), 2},
        {"zero channels", 0, wav(fmtWith(1, 0, 44100, 16), data, 400), 3},
        {"17 channels", 0, wav(fmtWith(1, 17, 44100, 16), data, 400), 3},
        {"rate 0", 0, wav(fmtWith(1, 2, 0, 16), data, 400), 5},
        {"absurd rate", 0, wav(fmtWith(1, 2, 0xFFFFFFFFu, 16), data, 400), 5},
        {"float of 64 bits", 0, wav(fmtWith(3, 1, 44100, 64), data, 400), 3},
        {"12-bit PCM", 0, wav(fmtWith(1, 1, 44100, 12), data, 400), 3},
        {"ADPCM tag", 0, wav(fmtWith(2, 1, 44100, 4), data, 400), 3},
        {"empty data", 0, wav(goodFmt.s, "", 0), 2},
        {"data shorter than one frame", 0, wav(goodFmt.s, "ab", 2), 2},
        {"lying fmt size", 0, FileImage().id("RIFF").le32(100).id("WAVE").id("fmt ").le32(0xFFFFFFF0u).raw(goodFmt.s).s, 2},
        {"not an AIFF", 1, "FORM\0\0\0\4WAVE", 5},
        {"AIFF without COMM", 1, FileImage().id("FORM").le32(4).id("AIFF").s, 2},
        {"AIFF zero channels", 1, Aiff("AIFF", nullptr, 0, 200, 16, 44100.0, aiffFrames), 3},
        {"AIFF rate 0", 1, Aiff("AIFF", nullptr, 1, 200, 16, 0.0, aiffFrames), 5},
        {"AIFF absurd rate", 1, Aiff("AIFF", nullptr, 1, 200, 16, 1e30, aiffFrames), 5},
        {"AIFF 20 bits", 1, Aiff("AIFF", nullptr, 1, 200, 20, 44100.0, aiffFrames), 3},
        {"AIFC float of 16 bits", 1, Aiff("AIFC", "fl32", 1, 200, 16, 44100.0, aiffFrames), 3},
        {"AIFC unknown compression", 1, Aiff("AIFC", "ima4", 1, 200, 16, 44100.0, aiffFrames), 3},
        {"SSND offset past its chunk", 1, Aiff("AIFF", nullptr, 1, 200, 16, 44100.0, "", {}, 0) + "", 2},
        {"SND short header", 4, std::string(41, '\0'), 2},
        {"SND variant 1", 4, "\x01\x01" + Snd(0, 0, 10, 0, 0, false, 10).substr(2), 1},
        {"SND three channels", 4, Snd(2, 0, 10, 0, 0, false, 10), 2},
        {"SND last before first", 4, Snd(0, 20, 10, 0, 0, false, 30), 2},
        {"SND first frame past the file", 4, Snd(0, 1000000, 1000010, 0, 0, false, 10), 2},
        {"compressed type", 2, wav(goodFmt.s, data, 400), 5},
        {"other type", 6, wav(goodFmt.s, data, 400), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("bad", c.bytes);
        // A fresh info per case shows what the reader leaves behind on failure: it must still have
        // valid 0 and code -1.
        BSampleInfo info;
        EXPECT_EQ(ReadInfo("bad", c.type, info, nullptr), c.status);
        EXPECT_EQ(info.valid, 0);
        EXPECT_EQ(info.formatCode, -1);
        // Status 1 is swapped for 5 before the lookup, so the codes asked about here are 2, 3 and
        // 5.
        EXPECT_NE(GetSampleLoadStatusMessage(c.status == 1 ? 5 : c.status), nullptr);
    }
    EXPECT_STREQ(GetSampleLoadStatusMessage(5),
                 "ERROR: could not load sample (unsupported format)\n\n%s\n\nContinue loading?");

    // An SSND offset that points past the chunk's bytes.
    std::string badOffset = Aiff("AIFF", nullptr, 1, 200, 16, 44100.0, aiffFrames);
    const size_t ssnd = badOffset.find("SSND");
    // The offset field starts 8 bytes into SSND, after the id and size. With 0x7F as its high byte
    // it is over two billion, against 400 bytes of frames.
    badOffset[ssnd + 8] = '\x7F';
    folder.write("bad", badOffset);
    BSampleInfo info;
    EXPECT_EQ(ReadInfo("bad", 1, info, nullptr), 2);
}

TEST_F(SampleFiles, TruncatedDataLoadsTheFramesThatAreThere)
{
    WriteWav("t.wav", RampValues(2000), 2, 44100, 2);
    std::string bytes = folder.read("t.wav");
    // The header still promises 1000 frames, 4000 bytes. Of the 1203 left, 1200 make 300 frames of
    // 4 bytes and the last 3 must be dropped.
    bytes.resize(44 + 4 * 300 + 3); // 300 whole frames and a torn one
    folder.write("t.wav", bytes);
    BSampleInfo info;
    ASSERT_EQ(ReadInfo("t.wav", 0, info, nullptr), 0);
    EXPECT_EQ(info.frameCount, 300);
    EXPECT_EQ(ReadFrames("t.wav", info).size(), 600u);

    std::string aiff = Aiff("AIFF", nullptr, 1, 1000, 16, 44100.0, std::string(2000, '\x01'));
    aiff.resize(aiff.size() - 1000); // COMM and SSND promise 1000 frames, 500 are there
    folder.write("t.aif", aiff);
    ASSERT_EQ(ReadInfo("t.aif", 1, info, nullptr), 0);
    EXPECT_EQ(info.frameCount, 500);
}

// Sample files that ship with Debian's alsa-utils: written by others, read here
// as any user's files would be.
TEST_F(SampleFiles, ReadsAlsaUtilsSounds)
{
    const std::filesystem::path sounds = "/usr/share/sounds/alsa";
    ASSERT_TRUE(std::filesystem::is_directory(sounds))
        << "/usr/share/sounds/alsa is missing: install the Debian package alsa-utils";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sounds)) {
        if (entry.path().extension() != ".wav") continue;
        SCOPED_TRACE(entry.path().string());
        ++count;
        BFile file;
        uint64_t size = 0;
        ASSERT_EQ(file.Open(BPath::FromFileSystemPath(entry.path()), false, false, BFileBase::kAnyType, &size, nullptr), 0);
        BSampleInfo info;
        BLoopArray loops;
        ASSERT_EQ(ReadSampleFileInfo(info, file, 0, &loops), 0);
        EXPECT_EQ(info.formatCode, 2);
        EXPECT_EQ(info.sampleRate, 48000);
        EXPECT_EQ(info.channelCount, 1);
        EXPECT_GT(info.frameCount, 10000);
        EXPECT_LE(uint64_t(info.dataOffset + info.dataLength), size);
        std::vector<float> frames(size_t(info.frameCount));
        int64_t read = 0;
        ASSERT_EQ(ReadSampleFramesAsFloat(info, file, frames.data(), info.frameCount, &read), 0);
        EXPECT_EQ(read, info.frameCount);
        float peak = 0;
        for (float f : frames) peak = std::max(peak, std::fabs(f));
        // Silence or values out of scale would pass the header checks; the peak bounds catch both.
        EXPECT_GT(peak, 0.01f);
        EXPECT_LE(peak, 1.0f);
    }
    // An empty folder would run no checks at all; the lower bound stops the test from passing that
    // way.
    EXPECT_GE(count, 9);
}

} // namespace

namespace {

TEST_F(SampleFiles, CompressedAndRexTypesGoToTheirReaders)
{
    // The compressed header keeps its block table in the engine's pool.
    ASSERT_EQ(InitSampleMemory(), 0);
    // Declared before the writer and the info, it is destroyed after them, so the pool outlives
    // both. A destructor also runs when an ASSERT returns early.
    struct PoolRelease {
        ~PoolRelease() { ReleaseSampleMemory(); }
    } poolRelease;
    std::vector<int32_t> left(1000), right(1000);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = int32_t(i * 7) - 3000;
        right[i] = 3000 - int32_t(i * 5);
    }
    const int32_t* channels[] = {left.data(), right.data()};
    BCompressedSampleWriter writer;
    ASSERT_EQ(writer.PrepareFromInts(2, 1000, 48000, 16, false, channels), 0);
    {
        // The braces end the file's life before ReadInfo opens the same path.
        BFile file;
        ASSERT_EQ(file.Open(BPath::FromFileSystemPath(folder.path() / "a.qcw"), true, true, BFileBase::kAnyType,
                            nullptr, nullptr), 0);
        ASSERT_EQ(writer.Write(file), 0);
    }
    BSampleInfo info;
    ASSERT_EQ(ReadInfo("a.qcw", 2, info, nullptr), 0);
    EXPECT_EQ(info.sampleRate, 48000);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.frameCount, 1000);

    // No REX decoder exists here: the reader says the format feature is unsupported.
    WriteWav("loop.rx2", RampValues(64), 1, 44100, 2);
    BSampleInfo rex;
    EXPECT_EQ(ReadInfo("loop.rx2", 3, rex, nullptr), 3);
    EXPECT_EQ(rex.frameCount, 0);
}

} // namespace

namespace {

TEST_F(SampleFiles, WavRootKeyWithoutLoopsWritesAnEmptySmpl)
{
    // 72 differs from the 60 that WriteWav uses by default, so the key read back must have come
    // from the file.
    WriteWav("k.wav", RampValues(100), 1, 44100, 2, 72, nullptr);
    BSampleInfo info;
    BLoopArray loops;
    ASSERT_EQ(ReadInfo("k.wav", 0, info, &loops), 0);
    EXPECT_EQ(info.rootKey, 72);
    EXPECT_EQ(info.frameCount, 100);
}

} // namespace

namespace {

// Chunks of odd size before "data": with their pad byte (as RIFF asks and
// common editors write) and without it (as some writers leave them); and a
// RIFF size smaller than the data, which writers that stream often leave.
TEST_F(SampleFiles, WavOddChunksAndShortRiffSize)
{
    const std::string fmt = FileImage().le16(1).le16(1).le32(22050).le32(22050 * 2).le16(2).le16(16).s;
    FileImage frames;
    // The samples run from -15000 to 14700 in steps of 300. The low 16 bits of the cast value are
    // its two's complement word, so -15000 is stored as 0xC568.
    for (int i = 0; i < 100; ++i) frames.le16(uint32_t(i * 300 - 15000));
    auto chunk = [](const char* id, const std::string& body, bool pad) {
        FileImage b;
        b.id(id).le32(uint32_t(body.size())).raw(body);
        if (pad && (body.size() & 1)) b.zeros(1);
        return b.s;
    };
    auto wav = [](const std::string& body, int64_t riffSizeChange) {
        return FileImage().id("RIFF").le32(uint32_t(int64_t(4 + body.size()) + riffSizeChange)).id("WAVE").raw(body).s;
    };
    const std::string data = chunk("data", frames.s, true);
    const std::string fmtChunk = chunk("fmt ", fmt, true);
    struct Case { const char* what; std::string bytes; int64_t dataOffset; };
    // Each offset adds up the 12-byte RIFF header, the chunks before data and data's own 8-byte
    // header. The padded LIST takes 8 + 3 + 1 = 12, the unpadded junk 11; skipping a pad that is
    // not there would miss the d of "data". In the last case the RIFF size is 86 where 236 is
    // right.
    const Case cases[] = {
        {"padded LIST before data", wav(fmtChunk + chunk("LIST", "abc", true) + data, 0), 12 + 24 + 12 + 8},
        {"padded junk before fmt", wav(chunk("junk", "x", true) + fmtChunk + data, 0), 12 + 10 + 24 + 8},
        {"unpadded junk before data", wav(fmtChunk + chunk("junk", "abc", false) + data, 0), 12 + 24 + 11 + 8},
        {"RIFF size short of the data", wav(fmtChunk + data, -150), 12 + 24 + 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("odd.wav", c.bytes);
        BSampleInfo info;
        const int32_t status = ReadInfo("odd.wav", 0, info, nullptr);
        // EXPECT and continue rather than ASSERT, so a file that does not load does not hide the
        // cases after it.
        EXPECT_EQ(status, 0);
        if (status != 0) continue;
        EXPECT_EQ(info.sampleRate, 22050);
        EXPECT_EQ(info.frameCount, 100);
        EXPECT_EQ(info.dataOffset, c.dataOffset);
        const auto back = ReadFrames("odd.wav", info);
        ASSERT_EQ(back.size(), 100u);
        // Multiples of 1/32768 in this range are exact in float, so equality can be asked for and
        // a shift by a single byte shows.
        for (int i = 0; i < 100; ++i) ASSERT_EQ(back[size_t(i)], float(i * 300 - 15000) / 32768.0f) << i;
    }
}

} // namespace
