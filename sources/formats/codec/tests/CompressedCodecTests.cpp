#include "CompressedCodecTestSupport.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <random>

namespace {

constexpr int kN = 512;

// Writes `source` to a file, behind `prefix` bytes of something else.
std::filesystem::path WriteFile(const testing_support::TempFolder& folder, const BCompressedSampleSource& source,
                                size_t prefix = 0, const char* name = "s.qcw")
{
    const auto path = folder.path() / name;
    BFile file;
    EXPECT_EQ(file.Open(ToBPath(path), true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
    std::vector<uint8_t> junk(prefix, 0xAB);
    if (prefix) {
        EXPECT_EQ(file.Write(junk.data(), prefix), prefix);
    }
    BCompressedSampleWriter writer;
    EXPECT_EQ(writer.Prepare(source), 0);
    EXPECT_EQ(writer.Write(file), 0);
    file.Close();
    return path;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

enum class Signal { Silence, FullScale, Noise, Sine };

// A source whose values are already exact at its depth, so reading back must
// give them unchanged.
VectorSampleSource MakeSource(Signal signal, int32_t bits, bool isFloat, int channels, int64_t frames)
{
    VectorSampleSource s;
    s.bits = bits;
    s.isFloat = isFloat;
    s.frames = frames;
    std::mt19937 rng(uint32_t(bits * 131 + channels * 7 + frames));
    const double top = std::ldexp(1.0, bits - 1);
    for (int c = 0; c < channels; ++c) {
        std::vector<float> v(static_cast<size_t>(frames));
        for (int64_t f = 0; f < frames; ++f) {
            double x = 0;
            switch (signal) {
            case Signal::Silence: x = 0; break;
            case Signal::FullScale: x = (f + c) % 2 ? -1.0 : 1.0; break;
            case Signal::Noise: x = std::uniform_real_distribution<double>(-1.0, 1.0)(rng); break;
            case Signal::Sine: x = 0.7 * std::sin(0.01 * double(f) * (c + 1)); break;
            }
            if (isFloat) {
                v[size_t(f)] = float(x * 1.5); // floats may exceed full scale
            } else {
                const double q = std::clamp(std::trunc(x * top), -top, top - 1);
                v[size_t(f)] = float(q / top);
            }
        }
        s.channels.push_back(std::move(v));
    }
    return s;
}

struct RoundTripCase {
    Signal signal;
    int32_t bits;
    bool isFloat;
    int channels;
    int64_t frames;
};

class CompressedRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(CompressedRoundTrip, ReadsBackSampleExactAtStartAndAfterPrefix)
{
    const RoundTripCase& tc = GetParam();
    const VectorSampleSource source = MakeSource(tc.signal, tc.bits, tc.isFloat, tc.channels, tc.frames);
    testing_support::TempFolder folder;
    for (size_t prefix : {size_t(0), size_t(37)}) {
        const auto path = WriteFile(folder, source, prefix);
        const DecodedFile decoded = DecodeWholeFile(path, prefix);
        ASSERT_EQ(decoded.status, 0) << "prefix " << prefix;
        EXPECT_TRUE(decoded.allBlocksSound);
        EXPECT_EQ(decoded.layout.headerStart, prefix);
        EXPECT_EQ(decoded.layout.header.frames, uint32_t(tc.frames));
        EXPECT_EQ(decoded.layout.formatCode,
                  tc.isFloat ? 8 : tc.bits == 16 ? 5 : tc.bits == 24 ? 6 : 7);
        EXPECT_EQ(decoded.layout.blocks, uint32_t((tc.frames + 511) / 512));
        ASSERT_EQ(decoded.channels.size(), size_t(tc.channels));
        for (int c = 0; c < tc.channels; ++c) {
            const auto& got = decoded.channels[size_t(c)];
            for (int64_t f = 0; f < int64_t(got.size()); ++f) {
                const float want = f < tc.frames ? source.channels[size_t(c)][size_t(f)] : 0.0f;
                ASSERT_EQ(std::bit_cast<uint32_t>(got[size_t(f)]), std::bit_cast<uint32_t>(want))
                    << "channel " << c << " frame " << f << " prefix " << prefix;
            }
        }
    }
}

std::vector<RoundTripCase> RoundTripCases()
{
    std::vector<RoundTripCase> cases;
    for (Signal s : {Signal::Silence, Signal::FullScale, Signal::Noise, Signal::Sine})
        for (auto [bits, isFloat] : {std::pair{16, false}, {24, false}, {32, false}, {32, true}})
            for (int channels : {1, 2, 3})
                cases.push_back({s, bits, isFloat, channels, 1300});
    for (int64_t frames : {0, 1, 511, 512, 513, 20 * 512 + 77})
        for (int channels : {1, 2})
            cases.push_back({Signal::Noise, 24, false, channels, frames});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, CompressedRoundTrip, testing::ValuesIn(RoundTripCases()));

TEST(CompressedWriter, LayoutOfTheFileFollowsTheHeader)
{
    testing_support::TempFolder folder;
    // 1000 frames: two blocks, a 3-entry table, data behind it at 132.
    const auto path = WriteFile(folder, MakeSource(Signal::Silence, 16, false, 1, 1000));
    const DecodedFile d = DecodeWholeFile(path);
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.layout.header.tablePos, 120u);
    EXPECT_EQ(d.layout.header.dataPos, 132u);
    EXPECT_EQ(d.layout.header.version, 305u);
    // Silence: each record width 2, 16 + 128 bytes.
    EXPECT_EQ(d.table, (std::vector<int32_t>{0, 144, 288}));
    EXPECT_EQ(std::filesystem::file_size(path), 132u + 288u);

    const auto empty = WriteFile(folder, MakeSource(Signal::Silence, 16, false, 1, 0), 0, "empty.qcw");
    const DecodedFile e = DecodeWholeFile(empty);
    ASSERT_EQ(e.status, 0);
    EXPECT_EQ(e.layout.header.dataPos, 124u);
    EXPECT_EQ(e.table, (std::vector<int32_t>{0}));
    EXPECT_EQ(std::filesystem::file_size(empty), 124u);
}

TEST(CompressedWriter, PlusOneKeepsItsSignInARaw16BitRecord)
{
    // +1.0 next to -1.0 forces a raw record; unclamped it would wrap to -32768.
    VectorSampleSource s;
    s.bits = 16;
    s.frames = 512;
    s.channels.assign(1, std::vector<float>(512));
    for (int f = 0; f < 512; ++f)
        s.channels[0][size_t(f)] = f % 2 ? -1.0f : 1.0f;
    BCompressedSampleWriter writer;
    ASSERT_EQ(writer.Prepare(s), 0);
    EXPECT_EQ(writer.GetChannelData(0)[0], 32767);
    EXPECT_EQ(writer.GetChannelData(0)[1], -32768);
    uint8_t record[kCompressedRecordMax];
    EXPECT_EQ(BCompressedSampleWriter::EncodeRecord(writer.GetChannelData(0), 16, false, record), 16u + 1024u);
    float out[kN];
    DecodeCompressedBlock(BCompressedBlockHeader::Load(record), record + 16, out, 0x1p-15f);
    EXPECT_GT(out[0], 0.99f);
    EXPECT_EQ(out[1], -1.0f);

    // At 32 bits +1.0 is limited to the largest integer instead of overflowing.
    s.bits = 32;
    ASSERT_EQ(writer.Prepare(s), 0);
    EXPECT_EQ(writer.GetChannelData(0)[0], INT32_MAX);
    EXPECT_EQ(writer.GetChannelData(0)[1], INT32_MIN);
}

TEST(CompressedWriter, RefusesDepthsAndChannelCountsItCannotStore)
{
    BCompressedSampleWriter writer;
    VectorSampleSource s = MakeSource(Signal::Noise, 16, false, 1, 10);
    s.bits = 8;
    EXPECT_EQ(writer.Prepare(s), 1);
    s.bits = 16;
    s.channels.assign(17, std::vector<float>(10));
    EXPECT_EQ(writer.Prepare(s), 1);
    testing_support::TempFolder folder;
    BFile file;
    ASSERT_EQ(file.Open(ToBPath(folder.path() / "x.qcw"), true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
    EXPECT_EQ(writer.Write(file), 1) << "an unprepared writer writes nothing";
    EXPECT_EQ(file.GetSize(), 0u);
}

TEST(CompressedWriter, UnreadableFrameIsStoredAsZero)
{
    VectorSampleSource s = MakeSource(Signal::Sine, 24, false, 1, 1000);
    s.unreadableFrame = 600;
    BCompressedSampleWriter writer;
    ASSERT_EQ(writer.Prepare(s), 0);
    EXPECT_EQ(writer.GetChannelData(0)[600], 0);
    EXPECT_NE(writer.GetChannelData(0)[601], 0);
}

TEST(CompressedWriter, ShortWriteIsReported)
{
    // A read-only file takes no bytes.
    testing_support::TempFolder folder;
    const auto path = folder.path() / "ro.qcw";
    WriteBytes(path, {});
    BFile file;
    ASSERT_EQ(file.Open(ToBPath(path), false, false, BFileBase::kAnyType, nullptr, nullptr), 0);
    BCompressedSampleWriter writer;
    ASSERT_EQ(writer.Prepare(MakeSource(Signal::Noise, 16, false, 1, 600)), 0);
    EXPECT_EQ(writer.Write(file), 11);
}

TEST(CompressedWriter, BlockBitWidth)
{
    const auto width = [](std::initializer_list<int32_t> some) {
        int32_t v[kN] = {};
        std::copy(some.begin(), some.end(), v);
        return BCompressedSampleWriter::GetBlockBitWidth(v);
    };
    EXPECT_EQ(width({}), 2);
    EXPECT_EQ(width({-2, 1}), 2);
    EXPECT_EQ(width({2}), 3);
    EXPECT_EQ(width({-3}), 3);
    EXPECT_EQ(width({-4}), 3);
    EXPECT_EQ(width({INT32_MIN}), 32);
    EXPECT_EQ(width({INT32_MAX}), 32);
    EXPECT_EQ(width({16383, -16384}), 15);
}

// ---- every record kind ----

// Samples whose neighbouring differences need exactly `width` bits.
std::vector<int32_t> SamplesOfWidth(int width, uint32_t seed)
{
    std::mt19937 rng(seed);
    const int64_t lo = -(int64_t(1) << (width - 1));
    const int64_t hi = (int64_t(1) << (width - 1)) - 1;
    std::uniform_int_distribution<int64_t> d(lo, hi);
    std::vector<int32_t> x(kN);
    uint32_t v = rng();
    for (int k = 0; k < kN; ++k) {
        x[size_t(k)] = int32_t(v);
        v += uint32_t(int32_t(k == 100 ? lo : d(rng)));
    }
    return x;
}

TEST(CompressedDecoder, EveryPackedWidthDecodesLikeTheArithmetic)
{
    for (int width = 2; width <= 31; ++width) {
        const std::vector<int32_t> x = SamplesOfWidth(width, uint32_t(width));
        uint8_t record[kCompressedRecordMax];
        BCompressedSampleWriter::EncodeRecord(x.data(), 32, false, record);
        const auto h = BCompressedBlockHeader::Load(record);
        ASSERT_EQ(h.op, width);
        float fast[kN], scalar[kN];
        DecodeCompressedBlock(h, record + 16, fast, 0x1p-31f);
        UnpackDeltasScalar(width, record + 16, h.base, scalar, 0x1p-31f);
        for (int k = 0; k < kN; ++k) {
            const float want = float(x[size_t(k)]) * 0x1p-31f;
            ASSERT_EQ(fast[k], want) << "width " << width << " value " << k;
            ASSERT_EQ(std::bit_cast<uint32_t>(scalar[k]), std::bit_cast<uint32_t>(fast[k]));
        }
    }
}

TEST(CompressedDecoder, RawRecordsOfEachDepth)
{
    for (int bits : {16, 24, 32}) {
        std::vector<int32_t> x(kN);
        const int32_t top = bits == 32 ? INT32_MAX : (1 << (bits - 1)) - 1;
        for (int k = 0; k < kN; ++k)
            x[size_t(k)] = k % 2 ? top : -top - 1 + k;
        uint8_t record[kCompressedRecordMax];
        const size_t size = BCompressedSampleWriter::EncodeRecord(x.data(), bits, false, record);
        const auto h = BCompressedBlockHeader::Load(record);
        if (bits == 32) {
            // 32-bit differences wrap and still fit a narrow width.
            ASSERT_GT(h.op, 0);
        } else {
            ASSERT_EQ(h.op, -bits);
            EXPECT_EQ(size, 16u + 64u * size_t(bits));
        }
        // The 24-bit payload sits at the very end of its buffer: no read past it.
        std::vector<uint8_t> tight(record + 16, record + size);
        float out[kN];
        DecodeCompressedBlock(h, tight.data(), out, CompressedScaleForBits(bits));
        for (int k = 0; k < kN; ++k)
            ASSERT_EQ(out[k], float(x[size_t(k)]) * CompressedScaleForBits(bits)) << bits << " " << k;
    }
}

TEST(CompressedDecoder, FloatRecordsKeepTheirBits)
{
    std::vector<int32_t> x(kN);
    std::mt19937 rng(3);
    for (auto& v : x)
        v = std::bit_cast<int32_t>(std::uniform_real_distribution<float>(-2.0f, 2.0f)(rng));
    uint8_t record[kCompressedRecordMax];
    BCompressedSampleWriter::EncodeRecord(x.data(), 32, true, record);
    auto h = BCompressedBlockHeader::Load(record);
    EXPECT_EQ(h.flags, kCompressedRecordFloat);
    float out[kN];
    DecodeCompressedBlock(h, record + 16, out, 0.0f);
    for (int k = 0; k < kN; ++k)
        ASSERT_EQ(std::bit_cast<int32_t>(out[k]), x[size_t(k)]);

    // Raw floats, and a constant 0.5 block.
    std::vector<float> raw(kN, 0.25f);
    h.op = -32;
    DecodeCompressedBlock(h, reinterpret_cast<const uint8_t*>(raw.data()), out, 1.0f);
    EXPECT_EQ(out[511], 0.25f);
    std::vector<int32_t> half(kN, std::bit_cast<int32_t>(0.5f));
    BCompressedSampleWriter::EncodeRecord(half.data(), 32, true, record);
    DecodeCompressedBlock(BCompressedBlockHeader::Load(record), record + 16, out, 0.0f);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[511], 0.5f);
}

TEST(CompressedDecoder, InvalidOpsWriteNothing)
{
    uint8_t payload[kCompressedRecordMax] = {};
    for (int op : {0, 1, 32, -8, -1, 40}) {
        BCompressedBlockHeader h;
        h.op = int16_t(op);
        float out[kN];
        std::fill(out, out + kN, 7.0f);
        DecodeCompressedBlock(h, payload, out, 1.0f);
        EXPECT_EQ(out[0], 7.0f) << op;
        EXPECT_EQ(out[511], 7.0f) << op;
    }
}

TEST(CompressedDecoder, MidSidePairGivesLeftAndRight)
{
    std::vector<int32_t> mid(kN, 16384), side(kN, 8192); // 0.5 and 0.25 at 16 bits
    uint8_t block[2 * kCompressedRecordMax];
    const size_t first = BCompressedSampleWriter::EncodeRecord(mid.data(), 16, false, block);
    const size_t second = BCompressedSampleWriter::EncodeRecord(side.data(), 16, false, block + first);
    block[10] |= kCompressedRecordMidSide;
    float l[kN], r[kN];
    ASSERT_TRUE(DecodeCompressedStereoBlock(16, block, first + second, l, r));
    EXPECT_EQ(l[0], 0.75f);
    EXPECT_EQ(r[511], 0.25f);
    // Too few bytes for the second record: refused, nothing written.
    l[0] = 9.0f;
    EXPECT_FALSE(DecodeCompressedStereoBlock(16, block, first + second - 1, l, r));
    EXPECT_EQ(l[0], 9.0f);
}

// ---- damaged files ----

class DamagedCompressedFile : public testing::Test {
protected:
    void SetUp() override
    {
        path = WriteFile(folder, MakeSource(Signal::Noise, 24, false, 2, 3 * 512));
        bytes = ReadBytes(path);
    }
    DecodedFile Damage(size_t offset, std::initializer_list<uint8_t> values)
    {
        std::vector<uint8_t> copy = bytes;
        size_t i = offset;
        for (uint8_t v : values)
            copy[i++] = v;
        WriteBytes(path, copy);
        return DecodeWholeFile(path);
    }
    testing_support::TempFolder folder;
    std::filesystem::path path;
    std::vector<uint8_t> bytes;
};

TEST_F(DamagedCompressedFile, HeaderFaultsAreRefused)
{
    EXPECT_EQ(Damage(0, {0, 0, 0, 0}).status, 5) << "magic";
    EXPECT_EQ(Damage(4, {0x2F, 0x01, 0, 0}).status, 5) << "version 303";
    EXPECT_EQ(Damage(8, {17, 0}).status, 5) << "17 channels";
    EXPECT_EQ(Damage(10, {8, 0}).status, 5) << "8 bits";
    EXPECT_EQ(Damage(16, {0xFF, 0xFF, 0xFF, 0xFF}).status, 2) << "negative frame count";
    EXPECT_EQ(Damage(16, {0x00, 0x40, 0, 0}).status, 2) << "more frames than records";
    EXPECT_EQ(Damage(20, {0xFF, 0xFF, 0xFF, 0x7F}).status, 2) << "table outside the file";
    EXPECT_EQ(Damage(28, {0xFF, 0xFF, 0xFF, 0x00}).status, 2) << "records outside the file";

    std::vector<uint8_t> shortFile(bytes.begin(), bytes.begin() + 100);
    WriteBytes(path, shortFile);
    EXPECT_EQ(DecodeWholeFile(path).status, 2);
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 10);
    WriteBytes(path, cut);
    EXPECT_EQ(DecodeWholeFile(path).status, 2) << "records cut short";
}

TEST_F(DamagedCompressedFile, TableFaultsAreRefused)
{
    // Entry 1 pointing backwards, beyond the data, and too close to entry 0.
    EXPECT_EQ(Damage(124, {0, 0, 0, 0}).status, 2);
    EXPECT_EQ(Damage(124, {0xFF, 0xFF, 0xFF, 0x0F}).status, 2);
    EXPECT_EQ(Damage(124, {0x10, 0, 0, 0}).status, 2);
    EXPECT_EQ(Damage(120, {4, 0, 0, 0}).status, 2) << "first block not at the start";
}

TEST_F(DamagedCompressedFile, DamagedRecordsGiveSilenceForTheirBlock)
{
    const uint32_t dataPos = 120 + 4 * 4;
    uint32_t block1 = 0;
    std::memcpy(&block1, bytes.data() + 124, 4);
    const size_t rec = dataPos + block1;
    for (auto [offset, values] : {std::pair{rec, std::vector<uint8_t>{0, 0, 0, 0}},      // magic
                                  std::pair{rec + 8, std::vector<uint8_t>{40, 0}},        // op
                                  std::pair{rec + 8, std::vector<uint8_t>{30, 0}}}) {     // runs past its block
        std::vector<uint8_t> copy = bytes;
        std::copy(values.begin(), values.end(), copy.begin() + long(offset));
        WriteBytes(path, copy);
        const DecodedFile d = DecodeWholeFile(path);
        ASSERT_EQ(d.status, 0);
        EXPECT_FALSE(d.allBlocksSound);
        for (const auto& ch : d.channels) {
            for (int k = 512; k < 1024; ++k)
                ASSERT_EQ(ch[size_t(k)], 0.0f);
            EXPECT_NE(ch[10], 0.0f) << "the other blocks still decode";
            EXPECT_NE(ch[1100], 0.0f);
        }
    }
}

TEST(CompressedReader, ByteSwappedHeaderIsAccepted)
{
    testing_support::TempFolder folder;
    const VectorSampleSource source = MakeSource(Signal::Sine, 16, false, 1, 700);
    const auto path = WriteFile(folder, source);
    auto bytes = ReadBytes(path);
    for (size_t off : {0u, 4u, 12u, 16u, 20u, 24u, 28u})
        std::reverse(bytes.begin() + long(off), bytes.begin() + long(off) + 4);
    for (size_t off : {8u, 10u})
        std::swap(bytes[off], bytes[off + 1]);
    WriteBytes(path, bytes);
    const DecodedFile d = DecodeWholeFile(path);
    ASSERT_EQ(d.status, 0);
    EXPECT_TRUE(d.layout.swapped);
    EXPECT_EQ(d.channels[0][699], source.channels[0][699]);
}

TEST(CompressedReader, Version304IgnoresTheFloatFlag)
{
    BCompressedSampleHeader h;
    h.bits = 32;
    h.flags = kCompressedHeaderFloat;
    EXPECT_EQ(h.FormatCode(), 8);
    h.version = 304;
    EXPECT_EQ(h.FormatCode(), 7);
}

} // namespace
