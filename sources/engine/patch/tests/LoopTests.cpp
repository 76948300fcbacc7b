/*
 * Writes loop records into a memory stream, checks the bytes, and reads them back to compare
 * fields. The body carries no version of its own: the caller passes it to Read, and OnAfterRead
 * has to follow before the live copies and the stored version are checked. Refused input must
 * leave the target loop, or the output stream, as it was. The last test covers the loop array,
 * whose Reset brings every record back to its defaults.
 */
#include "engine/patch/BLoop.h"
#include "formats/serialization/BSerError.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the bytes up to the stream's position, not its whole buffer, which may be larger. The
// data pointer is fetched after writing because a growing buffer can move. The result is a copy
// and outlives the stream.
Bytes WriteLoop(BLoop& loop)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 16, 1.5f));
    loop.Write(stream, nullptr);
    const uint8_t* data = stream.memory().data();
    return Bytes(data, data + stream.memory().position());
}

// Calls Read alone, so tests that look at the live values call OnAfterRead themselves. A failed
// ASSERT leaves only this helper, not the test that called it.
void ReadLoop(BLoop& loop, const Bytes& body, uint16_t version = BLoop::kVersion)
{
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(body.data(), body.size()));
    loop.Read(stream, version, nullptr);
}

// Copies the bytes instead of casting the pointer, so the offset needn't be aligned. The value is
// taken in the machine's own byte order, and offset + 4 must lie within the body.
int32_t Int32At(const Bytes& body, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, body.data() + offset, sizeof(value));
    return value;
}

// The fixed values all differ from one another, so a field that is skipped or swapped with its
// neighbour shows up. The live copies and storedVersion keep their defaults.
BLoop SampleLoop(int32_t mode)
{
    BLoop loop;
    loop.mode = mode;
    loop.start = 1000;
    loop.length = 2500;
    loop.count = 3;
    loop.alternating = 1;
    loop.tune = 0.5f;
    loop.xfadeLength = 64;
    return loop;
}

TEST(Loop, ModesAreStoredAsTheirCodesAndReadBack)
{
    struct Case {
        int32_t mode;
        int32_t code;
    };
    // Mode constants and stored codes are different numbers: the code 2 exists, yet a mode of 2 is
    // refused in the next test. Casting one to the other would write wrong files.
    const Case cases[] = {{BLoop::kModeNone, 0},
                          {BLoop::kModeUntilEnd, 1},
                          {BLoop::kModeUntilRelease, 2},
                          {BLoop::kModeOneShot, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        BLoop loop = SampleLoop(c.mode);
        const Bytes body = WriteLoop(loop);
        ASSERT_EQ(body.size(), 25u); // 6 x i32 + 1 byte
        EXPECT_EQ(Int32At(body, 0), c.code);

        BLoop back;
        ReadLoop(back, body);
        back.OnAfterRead(BLoop::kVersion, nullptr);
        EXPECT_EQ(back.mode, c.mode);
        EXPECT_EQ(back.start, 1000);
        EXPECT_EQ(back.length, 2500);
        EXPECT_EQ(back.count, 3);
        EXPECT_EQ(back.alternating, 1);
        EXPECT_EQ(back.tune, 0.5f);
        EXPECT_EQ(back.xfadeLength, 64);
        // The live copies follow the stored values.
        EXPECT_EQ(back.liveStart, 1000);
        EXPECT_EQ(back.liveLength, 2500);
        EXPECT_EQ(back.liveXfadeLength, 64);
        // Written again it gives the same bytes.
        EXPECT_EQ(WriteLoop(back), body);
    }
}

TEST(Loop, AModeWithoutCodeIsRefusedBeforeWriting)
{
    // None of these equals a mode constant. The value 2 matters most, since it would pass if the
    // range of codes were checked instead of the modes.
    for (int32_t mode : {2, 5, -1}) {
        SCOPED_TRACE(mode);
        BLoop loop = SampleLoop(mode);
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 16, 1.5f));
        // Caught by hand rather than with EXPECT_THROW, because the message is compared too.
        try {
            loop.Write(stream, nullptr);
            FAIL() << "no error";
        } catch (const SER::BWrongValue& error) {
            EXPECT_STREQ(error.what(), "wrong value (file corrupt)");
        }
        // The mode has to be checked before the first byte goes out, or a refused loop would leave
        // half a record in the stream.
        EXPECT_EQ(stream.memory().position(), 0u);
    }
}

TEST(Loop, BadInputChangesNothing)
{
    BLoop good = SampleLoop(BLoop::kModeUntilEnd);
    const Bytes body = WriteLoop(good);

    Bytes badCode = body;
    // The highest code is 3, so 4 is the first one without a mode.
    badCode[0] = 4;
    Bytes truncated(body.begin(), body.end() - 1);

    // Differs from the stored loop in mode and start, so a partly applied read can be seen.
    BLoop loop = SampleLoop(BLoop::kModeOneShot);
    loop.start = 7;
    EXPECT_THROW(ReadLoop(loop, badCode), SER::BWrongValue);
    // Only the last of 25 bytes is missing, so the code and the start were there to be read. For
    // the loop to stay unchanged, Read has to take in the whole body before it assigns anything.
    EXPECT_THROW(ReadLoop(loop, truncated), SER::BStreamBadRead);
    // The current version is 96. Its neighbours on both sides are refused, older as well as newer.
    EXPECT_THROW(ReadLoop(loop, body, 95), SER::BUnknownVersion);
    EXPECT_THROW(ReadLoop(loop, body, 97), SER::BUnknownVersion);
    EXPECT_EQ(loop.mode, BLoop::kModeOneShot);
    EXPECT_EQ(loop.start, 7);
}

// A loop of no frames would hold a voice in place: it is read as no loop.
TEST(Loop, ALoopOfNoFramesIsReadAsNoLoop)
{
    struct Case {
        int32_t mode;
        int32_t length;
        int32_t readMode;
        int32_t readStart;
    };
    // The first three rows lose both mode and start. A stored kModeNone keeps its start of 1000
    // even with no frames, so the start is cleared only when a real mode is dropped. One frame is
    // the shortest loop that survives.
    const Case cases[] = {{BLoop::kModeUntilEnd, 0, BLoop::kModeNone, 0},
                          {BLoop::kModeUntilRelease, 0, BLoop::kModeNone, 0},
                          {BLoop::kModeOneShot, 0, BLoop::kModeNone, 0},
                          {BLoop::kModeNone, 0, BLoop::kModeNone, 1000},
                          {BLoop::kModeUntilEnd, 1, BLoop::kModeUntilEnd, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.length);
        BLoop stored = SampleLoop(c.mode);
        stored.length = c.length;
        stored.xfadeLength = 0;
        const Bytes body = WriteLoop(stored);

        // Starts as a filled-in loop, so a field that the read leaves alone keeps a visible old
        // value.
        BLoop back = SampleLoop(BLoop::kModeUntilRelease);
        ReadLoop(back, body);
        back.OnAfterRead(BLoop::kVersion, nullptr);
        EXPECT_EQ(back.mode, c.readMode);
        EXPECT_EQ(back.start, c.readStart);
        EXPECT_EQ(back.length, c.length);
        EXPECT_EQ(back.liveLength, c.length);
        EXPECT_EQ(back.storedVersion, BLoop::kVersion);
    }
}

TEST(Loop, CopiesCarryEveryField)
{
    BLoop loop = SampleLoop(BLoop::kModeUntilRelease);
    // Set apart from start (1000) to show that the live value is copied and not worked out again
    // from the stored one. The version 90 does the same for storedVersion, while GetVersion still
    // answers 96.
    loop.liveStart = 11;
    loop.storedVersion = 90;
    const BLoop copy(loop);
    EXPECT_EQ(copy.mode, BLoop::kModeUntilRelease);
    EXPECT_EQ(copy.liveStart, 11);
    EXPECT_EQ(copy.storedVersion, 90);
    EXPECT_EQ(copy.GetChunkId(), 5);
    EXPECT_EQ(copy.GetVersion(), 96);
    EXPECT_FALSE(copy.IsStructured());
}

TEST(LoopArray, ResetClearsEveryLoopToUnityTune)
{
    BLoopArray loops;
    loops.SetLoopCount(5);
    loops.SetGlobalTune(2.0f);
    // Fills every record with other values first; otherwise records that Reset passed over could
    // still look cleared.
    for (int i = 0; i < BLoopArray::kLoopCount; ++i) {
        BLoop* loop = loops.GetLoop(i);
        ASSERT_NE(loop, nullptr);
        *loop = SampleLoop(BLoop::kModeUntilEnd);
        loop->storedVersion = 1;
    }

    EXPECT_EQ(loops.Reset(), 96);
    EXPECT_EQ(loops.GetLoopCount(), 0);
    EXPECT_EQ(loops.GetGlobalTune(), 1.0f);
    // Walks the records themselves, because the loop count is 0 after the reset and says nothing
    // about what they hold.
    for (const BLoop& loop : loops.records) {
        EXPECT_EQ(loop.tune, 1.0f);
        EXPECT_EQ(loop.mode, BLoop::kModeNone);
        EXPECT_EQ(loop.storedVersion, 96);
        EXPECT_EQ(loop.start, 0);
        EXPECT_EQ(loop.length, 0);
        EXPECT_EQ(loop.liveStart, 0);
        EXPECT_EQ(loop.count, 0);
        EXPECT_EQ(loop.alternating, 0);
        EXPECT_EQ(loop.xfadeLength, 0);
    }
    EXPECT_EQ(loops.GetLoop(-1), nullptr);
    EXPECT_EQ(loops.GetLoop(8), nullptr);
}

} // namespace
