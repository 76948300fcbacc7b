// The sample editor's pieces below the engine's operations: a sample held in
// memory made, written, grown and cleaned of its offset; a zone's positions
// following inserted and removed frames; the history of versions.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSampleEditHistory.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

class SampleEditing : public EngineTest {};

TEST_F(SampleEditing, CreateEmptyGivesTheFormatOfEachDepthAndRefusesOthers)
{
    const struct {
        int32_t bits;
        int32_t result;
        int32_t format;
    } cases[] = {{8, 0, 21}, {16, 0, 2}, {24, 0, 3}, {32, 0, 0}, {12, 6, -1}, {0, 6, -1}, {64, 6, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        BSample sample(BPath(), BSample::kFileWav);
        // The sample needs frames before the call under test; otherwise the check after a refusal
        // would hold without showing that the refusal drops them. Channels, rate and length differ
        // from the second call, so info left over from this one cannot pass.
        ASSERT_EQ(sample.CreateEmpty(1, 16, 44100, 10), 0);
        EXPECT_EQ(sample.CreateEmpty(2, c.bits, 48000, 100), c.result);
        if (c.result != 0) {
            // The old data is gone either way.
            EXPECT_FALSE(sample.HasFramesInMemory());
            continue;
        }
        EXPECT_EQ(sample.info.formatCode, c.format);
        EXPECT_EQ(sample.info.channelCount, 2);
        EXPECT_EQ(sample.info.frameCount, 100);
        EXPECT_EQ(sample.info.sampleRate, 48000);
        EXPECT_EQ(sample.info.rootKey, 60);
        ASSERT_TRUE(sample.HasFramesInMemory());
        EXPECT_EQ(sample.ReadFrameValue(99, 1), 0.0f);
    }
}

// Each format takes values at its own resolution, rounded and clamped to its range.
TEST_F(SampleEditing, WrittenValuesReadBackAtTheFormatsResolutionAndClamp)
{
    // A 16-bit step is 1/32768. 1.5 therefore stops at 32767/32768 while -2.0 reaches -1.0
    // exactly, and 1.01/65536, just over half a step, must round up to one step where truncation
    // would give 0. Depth 32 is float, so 1.75 passes unclamped. NaN has no integer value and is
    // stored as 0.
    const struct {
        int32_t bits;
        float written;
        float read;
    } cases[] = {
        {16, 0.25f, 0.25f},         {16, 1.5f, 32767.0f / 32768.0f}, {16, -2.0f, -1.0f},
        {16, 1.0f / 65536.0f * 1.01f, 1.0f / 32768.0f},
        {24, -0.75f, -0.75f},       {24, 1.0f, 8388607.0f / 8388608.0f},
        {8, 0.5f, 0.5f},            {8, -1.5f, -1.0f},
        {32, 1.75f, 1.75f},         {16, NAN, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.written);
        BSample sample(BPath(), BSample::kFileWav);
        ASSERT_EQ(sample.CreateEmpty(1, c.bits, 44100, 4), 0);
        sample.WriteFrameValue(2, 0, c.written);
        EXPECT_EQ(sample.ReadFrameValue(2, 0), c.read);
        EXPECT_EQ(sample.ReadFrameValue(1, 0), 0.0f);
        // Outside the sample nothing is written or read.
        sample.WriteFrameValue(4, 0, 0.5f);
        sample.WriteFrameValue(0, 1, 0.5f);
        EXPECT_EQ(sample.ReadFrameValue(4, 0), 0.0f);
    }
}

// The block-wise path agrees with the value-wise one in every format.
TEST_F(SampleEditing, InterleavedBlocksMatchSingleValuesInEveryFormat)
{
    // Besides values out of range, the list has -1.0 at the lower edge, 0.99999, which in 16 bits
    // rounds to 32768 and must be held at 32767, and 1/3, which no integer format can store
    // exactly.
    const float written[] = {0.0f, 0.3f, -0.7f, 1.2f, -1.0f, 0.99999f, 1.0f / 3.0f, -NAN};
    constexpr int32_t kFrames = 4;
    for (int32_t format : {0, 1, 2, 3, 4, 21}) {
        SCOPED_TRACE(format);
        const int32_t bits = format == 1 || format == 21 ? 8 : format == 2 ? 16 : format == 3 ? 24 : 32;
        BSample single(BPath(), BSample::kFileWav);
        BSample block(BPath(), BSample::kFileWav);
        // One frame more than the block holds lets the block start at frame 1, which leaves frame
        // 0 as a witness for stray writes.
        ASSERT_EQ(single.CreateEmpty(2, bits, 44100, kFrames + 1), 0);
        ASSERT_EQ(block.CreateEmpty(2, bits, 44100, kFrames + 1), 0);
        // CreateEmpty picks 21 for 8 bits and 0 for 32, so codes 1 and 4 have to be set by hand.
        // It is done before the writes, as they encode by this code.
        single.info.formatCode = block.info.formatCode = format;
        for (int32_t i = 0; i < 2 * kFrames; ++i)
            single.WriteFrameValue(1 + i / 2, i % 2, written[i]);
        ASSERT_TRUE(block.WriteInterleaved(1, kFrames, written));
        float back[2 * kFrames];
        ASSERT_TRUE(block.ReadInterleaved(1, kFrames, back));
        for (int32_t i = 0; i < 2 * kFrames; ++i) {
            // Float data keeps a NaN, and a NaN compares unequal to itself, so the equality check
            // below would fail on a correct result.
            if (std::isnan(written[i]) && format == 0) {
                EXPECT_TRUE(std::isnan(back[i]));
                continue;
            }
            EXPECT_EQ(back[i], single.ReadFrameValue(1 + i / 2, i % 2)) << i;
            if (format != 0 && !std::isnan(written[i])) {
                // The tolerance is one step, 2^(1 - bits): 1/128 for 8 bits. The clamped 1.2 needs
                // all of it, being stored as 127/128 against an expected 1.0.
                EXPECT_NEAR(back[i], std::clamp(written[i], -1.0f, 1.0f), std::ldexp(1.0f, 1 - bits)) << i;
            }
        }
        // Frame 0 was not written: zero bytes (-1.0 in unsigned 8-bit).
        EXPECT_EQ(block.ReadFrameValue(0, 0), format == 1 ? -1.0f : 0.0f);
        // Frames 2 to 5 do not fit in a sample of five. A block that overhangs is refused whole
        // rather than cut short, and so is one with a negative start.
        EXPECT_FALSE(block.ReadInterleaved(2, kFrames, back));
        EXPECT_FALSE(block.WriteInterleaved(-1, 1, written));
    }
}

TEST_F(SampleEditing, InsertedMonoFramesFillEveryChannelAndTheRestMovesBack)
{
    BSample stereo(BPath(), BSample::kFileWav);
    ASSERT_EQ(stereo.CreateEmpty(2, 24, 48000, 6), 0);
    for (int32_t f = 0; f < 6; ++f) {
        stereo.WriteFrameValue(f, 0, float(f) / 8.0f);
        stereo.WriteFrameValue(f, 1, -float(f) / 8.0f);
    }
    BSample mono(BPath(), BSample::kFileWav);
    ASSERT_EQ(mono.CreateEmpty(1, 16, 44100, 3), 0);
    for (int32_t f = 0; f < 3; ++f)
        mono.WriteFrameValue(f, 0, 0.5f + float(f) / 16.0f);

    // The three frames go in ahead of old frame 2: they become frames 2 to 4, old frames 2 to 5
    // become 5 to 8, and the count grows from 6 to 9.
    stereo.InsertFrames(2, mono);
    ASSERT_EQ(stereo.info.frameCount, 9);
    EXPECT_EQ(stereo.info.formatCode, 3);
    // The rate is not converted.
    EXPECT_EQ(stereo.info.sampleRate, 48000);
    const float left[] = {0, 1.0f / 8, 0.5f, 0.5625f, 0.625f, 2.0f / 8, 3.0f / 8, 4.0f / 8, 5.0f / 8};
    for (int32_t f = 0; f < 9; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(stereo.ReadFrameValue(f, 0), left[f]);
        EXPECT_EQ(stereo.ReadFrameValue(f, 1), f >= 2 && f < 5 ? left[f] : -left[f]);
    }
    // Positions past the end append; a stereo source into mono uses its first channel.
    BSample into(BPath(), BSample::kFileWav);
    ASSERT_EQ(into.CreateEmpty(1, 32, 44100, 1), 0);
    // Position 99 is taken as the end, 1. The nine stereo frames follow there, giving ten, and
    // frame 3 is the stereo sample's frame 2.
    into.InsertFrames(99, stereo);
    ASSERT_EQ(into.info.frameCount, 10);
    EXPECT_EQ(into.ReadFrameValue(3, 0), 0.5f);
}

// 8-bit unsigned and 32-bit integer data have no CreateEmpty code of their
// own: growing them must keep their format, not reinterpret their bytes.
TEST_F(SampleEditing, InsertingKeepsFormatsThatCreateEmptyCannotName)
{
    for (int32_t format : {1, 4}) {
        SCOPED_TRACE(format);
        BSample sample(BPath(), BSample::kFileWav);
        ASSERT_EQ(sample.CreateEmpty(1, format == 1 ? 8 : 32, 44100, 2), 0);
        // The new code must stand before the writes, which encode by it. In format 1, 0.5 is byte
        // 0xC0; taken for signed 8-bit data, that byte would read back as -0.5.
        sample.info.formatCode = format;
        sample.WriteFrameValue(0, 0, 0.5f);
        sample.WriteFrameValue(1, 0, -0.25f);
        BSample one(BPath(), BSample::kFileWav);
        ASSERT_EQ(one.CreateEmpty(1, 16, 44100, 1), 0);
        one.WriteFrameValue(0, 0, 0.125f);
        sample.InsertFrames(1, one);
        EXPECT_EQ(sample.info.formatCode, format);
        EXPECT_EQ(sample.ReadFrameValue(0, 0), 0.5f);
        EXPECT_EQ(sample.ReadFrameValue(1, 0), 0.125f);
        EXPECT_EQ(sample.ReadFrameValue(2, 0), -0.25f);
    }
}

TEST_F(SampleEditing, DcOffsetRemovalChangesTheRangeOfAPlainFileOnly)
{
    constexpr int32_t kFrames = 80000;
    constexpr int32_t kFirst = 20000;
    constexpr int32_t kCount = 40000;
    // ASSERT_EQ returns from the function it stands in, so this lambda must return void, and a
    // failure in it does not stop the test that called it.
    const auto make = [](BSample& sample) {
        ASSERT_EQ(sample.CreateEmpty(2, 32, 44100, kFrames), 0);
        for (int32_t f = 0; f < kFrames; ++f) {
            sample.WriteFrameValue(f, 0, 0.5f);
            // The ripple repeats every 7 frames and averages 0.003, so the right channel's offset
            // is about -0.247 and the filter meets a signal, not only a constant.
            sample.WriteFrameValue(f, 1, -0.25f + 0.001f * float(f % 7));
        }
    };
    const auto bytes = [](const BSample& sample) {
        const auto* p = static_cast<const uint8_t*>(sample.audioMemory.GetData());
        return std::vector<uint8_t>(p, p + sample.audioMemory.GetSize());
    };

    BSample sample(BPath::FromFileSystemPath("/samples/take.wav"), BSample::kFileWav);
    make(sample);
    const std::vector<uint8_t> before = bytes(sample);
    sample.RemoveDcOffset(kFirst, kCount);
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t f : {0, kFirst - 1, kFirst + kCount, kFrames - 1})
            EXPECT_EQ(sample.ReadFrameValue(f, c), c == 0 ? 0.5f : -0.25f + 0.001f * float(f % 7)) << f;
        // Away from the ends of the range, where the filter rings, the offset is gone.
        double sum = 0.0;
        // The mean is taken over frames 30000 to 49999, which is why the sum is divided by kCount
        // - 20000, that is 20000.
        for (int32_t f = kFirst + 10000; f < kFirst + kCount - 10000; ++f)
            sum += sample.ReadFrameValue(f, c);
        EXPECT_LT(std::fabs(sum / (kCount - 20000)), 1e-4) << c;
    }

    // Streamed, block-compressed or not a file of its own: nothing changes.
    BPath contained;
    ASSERT_TRUE(contained.MakeContainerPath(BPath::FromFileSystemPath("/samples/kit.ovc"),
                                            BPath::FromFileSystemPath("take.wav")));
    const struct {
        const char* what;
        BPath path;
        int64_t readAhead;
    } untouched[] = {
        {"no file", BPath(), 0},
        {"inside a container", contained, 0},
        {"streamed", BPath::FromFileSystemPath("/samples/take.wav"), 4096},
    };
    for (const auto& c : untouched) {
        SCOPED_TRACE(c.what);
        BSample other(c.path, BSample::kFileWav);
        make(other);
        // Path, type and data of the streamed case equal those of the sample edited above; this
        // field alone marks it as streamed.
        other.info.readAheadSize = c.readAhead;
        const std::vector<uint8_t> kept = bytes(other);
        other.RemoveDcOffset(0, 0);
        EXPECT_EQ(bytes(other), kept);
    }
    BSample compressed(BPath::FromFileSystemPath("/samples/take.qcw"), BSample::kFileCompressed);
    make(compressed);
    compressed.info.formatCode = 5;
    const std::vector<uint8_t> kept = bytes(compressed);
    compressed.RemoveDcOffset(0, 0);
    EXPECT_EQ(bytes(compressed), kept);
    EXPECT_NE(bytes(sample), before);
}

class ZoneShift : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        sample = std::make_unique<BSamplePoolItem>(BPath(), BSample::kFileWav);
        ASSERT_EQ(sample->CreateEmpty(1, 16, 44100, 4000), 0);
        zone.SetSample(sample.get());
    }
    void TearDown() override
    {
        // The zone must let go of the sample before it is destroyed, or it could be left with a
        // dangling pointer. The base comes down last, after everything built on its set-up.
        zone.SetSample(nullptr);
        sample.reset();
        EngineTest::TearDown();
    }
    // Fields are written directly and the live positions are left alone, so live values a test
    // reads later come from ShiftPositions.
    BLoop& SetLoop(int32_t index, int32_t start, int32_t length, int32_t mode = BLoop::kModeUntilRelease)
    {
        BLoop& loop = *zone.loops.GetLoop(index);
        loop.start = start;
        loop.length = length;
        loop.mode = mode;
        return loop;
    }

    std::unique_ptr<BSamplePoolItem> sample;
    BZone zone;
};

TEST_F(ZoneShift, InsertedFramesStretchALoopAroundThemAndLeaveAStartAtTheEdit)
{
    SetLoop(0, 500, 1000);
    zone.sampleStart = 1000;
    // Frames 1000 to 1099 land inside the loop 500..1500, so it grows to 1100. The zone starts
    // exactly at the insertion and does not move, so its window now begins with the new frames.
    zone.ShiftPositions(1000, 100);
    const BLoop& loop = *zone.loops.GetLoop(0);
    EXPECT_EQ(loop.start, 500);
    EXPECT_EQ(loop.length, 1100);
    EXPECT_EQ(loop.liveStart, 500);
    EXPECT_EQ(loop.liveLength, 1100);
    EXPECT_EQ(zone.sampleStart, 1000);
}

TEST_F(ZoneShift, ALoopInsideRemovedFramesIsSwitchedOffAndOthersFollow)
{
    SetLoop(0, 1200, 600);
    SetLoop(1, 2500, 100);
    // One-shot loops are not moved.
    SetLoop(2, 2500, 100, BLoop::kModeOneShot);
    // Frames 1000 to 1999 go. Loop 0, 1200..1800, lies wholly inside and loses its mode but keeps
    // its old start; loop 1 starts at 2500 and moves back by 1000.
    zone.ShiftPositions(1000, -1000);
    EXPECT_EQ(zone.loops.GetLoop(0)->mode, BLoop::kModeNone);
    EXPECT_EQ(zone.loops.GetLoop(0)->start, 1200);
    EXPECT_EQ(zone.loops.GetLoop(1)->start, 1500);
    EXPECT_EQ(zone.loops.GetLoop(1)->length, 100);
    EXPECT_EQ(zone.loops.GetLoop(2)->start, 2500);
}

TEST_F(ZoneShift, SampleWindowFollowsRemovalsAndStaysInsideTheSample)
{
    // The end is an offset of zero or less from the sample's end: -500 on 4000 frames ends the
    // window at 3500. After the first case 3000 frames are left and the same -500 ends it at 2500.
    // In the last one the window 3000..3004 lies in the removed frames 2990..3003, so both values
    // fall back to 0.
    const struct {
        int32_t start, end;     // before: start and end offset on 4000 frames
        int32_t position, delta;
        int32_t wantStart, wantEnd;
    } cases[] = {
        {1500, -500, 1000, -1000, 1000, -500}, // start inside the removed range goes to the removal
        {500, -500, 1000, -1000, 500, -500},   // before it: stays
        {2500, 0, 1000, -1000, 1500, 0},       // after it: moves back
        {100, -3000, 1000, 100, 100, -3000},   // end before an insertion keeps its frame
        {100, -100, 1000, 100, 100, -100},     // end after it moves on, offset unchanged
        {0, -3990, 0, -5, 0, -3990},           // a window of 10 cut by 5 at the front
        {3000, -996, 2990, -14, 0, 0},         // the window cut away: the whole sample plays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "/" << c.end << " at " << c.position << " by " << c.delta);
        zone.sampleStart = c.start;
        zone.sampleEnd = c.end;
        // The third argument is the frame count before the edit; the count after it is 4000 +
        // delta.
        zone.ShiftPositions(c.position, c.delta, 4000);
        EXPECT_EQ(zone.sampleStart, c.wantStart);
        EXPECT_EQ(zone.sampleEnd, c.wantEnd);
        const int64_t length = 4000 + c.delta;
        // At least four frames must stay playable: the case cut at the front keeps 3995 - 3990 - 0
        // = 5.
        EXPECT_GE(length + zone.sampleEnd - zone.sampleStart, 4);
        EXPECT_LE(zone.sampleEnd, 0);
    }
}

TEST_F(ZoneShift, SlicesMoveWithTheAudio)
{
    zone.slices = {{0, 0.0f, 0}, {1500, 0.0f, 1}, {3000, 0.0f, 0}};
    // Slice 1500 lies in the removed frames 1000..1999 and is put at 1000, where the audio closes
    // up. 3000 moves to 2000, and 0 is before the edit.
    zone.ShiftPositions(1000, -1000, 4000);
    EXPECT_EQ(zone.slices[0].position, 0);
    EXPECT_EQ(zone.slices[1].position, 1000);
    EXPECT_EQ(zone.slices[1].flags, 1u);
    EXPECT_EQ(zone.slices[2].position, 2000);
}

TEST_F(ZoneShift, HistoryDropsRedoVersionsAndNamesItsKinds)
{
    BSampleEditHistory history(zone);
    EXPECT_EQ(history.GetCursor(), -1);
    history.Push(BSampleEditHistory::kUnedited, 0, 0, 0, 0);
    history.Push(BSampleEditHistory::kFadeIn, 1, 2, 3, 4);
    history.Push(BSampleEditHistory::kReverse, 0, 0, 0, 0);
    EXPECT_EQ(history.GetCount(), 3);
    EXPECT_EQ(history.GetCursor(), 2);
    const BSampleEditHistory::Record* record = history.GetRecord(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, BSampleEditHistory::kFadeIn);
    EXPECT_EQ(record->firstCount, 2);
    EXPECT_EQ(record->secondCount, 4);
    // Versions 1 and 2 become redo versions once the cursor is at 0. The push drops both and puts
    // its record at 1, which leaves two.
    history.SetCursor(0);
    history.Push(BSampleEditHistory::kSilence, 0, 0, 0, 0);
    EXPECT_EQ(history.GetCount(), 2);
    EXPECT_EQ(history.GetCursor(), 1);
    EXPECT_EQ(history.GetRecord(1)->kind, BSampleEditHistory::kSilence);
    EXPECT_EQ(history.GetRecord(2), nullptr);

    // Numbers 2 to 12 have names; the ones below, and 13 just past the last, must give the error
    // text, not a read outside a table.
    const char* names[] = {"<error>", "<error>", "cut", "paste", "duplicate", "crop", "delete", "fade-in",
                           "fade-out", "silence", "normalize", "dc removal", "reverse", "<error>"};
    for (int32_t kind = 0; kind < 14; ++kind)
        EXPECT_EQ(BSampleEditHistory::GetKindName(kind), names[kind]) << kind;

    // Without a sample nothing is recorded.
    zone.SetSample(nullptr);
    history.Push(BSampleEditHistory::kCut, 0, 0, 0, 0);
    EXPECT_EQ(history.GetCount(), 2);
}

} // namespace
