/*
 * Reads and writes loop records, translates between held and stored modes, and keeps loops on
 * their frames when the sample is edited. Read fills the stored fields only; OnAfterRead then
 * copies start, length and cross-fade to the live ones, so it has to follow Read. Reset and
 * ShiftPositions work on a whole set, whose first record carries the count and global tune.
 */
#include "engine/patch/BLoop.h"
#include "engine/patch/ZonePositions.h"

#include "formats/serialization/BSerError.h"
#include "gp/Stream.h"

#include <cmath>
#include <cstdint>

int32_t BLoop::ModeToCode(int32_t mode)
{
    // Held and stored numbers differ: held 3 is stored as 1, held 1 as 3. CodeToMode is the
    // inverse, so both tables must change together.
    switch (mode) {
    case kModeNone: return 0;
    case kModeUntilEnd: return 1;
    case kModeUntilRelease: return 2;
    case kModeOneShot: return 3;
    default: return -1;
    }
}

int32_t BLoop::CodeToMode(int32_t code)
{
    switch (code) {
    case 0: return kModeNone;
    case 1: return kModeUntilEnd;
    case 2: return kModeUntilRelease;
    case 3: return kModeOneShot;
    default: return -1;
    }
}

// storedVersion stays as it is, so Read and Reset set it themselves after this call.
void BLoop::Clear()
{
    start = 0;
    length = 0;
    liveStart = 0;
    liveLength = 0;
    count = 0;
    alternating = 0;
    mode = kModeNone;
    tune = 1.0f;
    xfadeLength = 0;
    liveXfadeLength = 0;
}

void BLoop::OnAfterRead(uint16_t version, PatchStreamContext* context)
{
    liveStart = start;
    liveLength = length;
    liveXfadeLength = xfadeLength;
}

void BLoop::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion) throw SER::BUnknownVersion();

    const int32_t readMode = CodeToMode(stream.readInt32());
    const int32_t readStart = stream.readInt32();
    const int32_t readLength = stream.readInt32();
    const int32_t readCount = stream.readInt32();
    const uint8_t readAlternating = stream.readUInt8();
    const float readTune = stream.readFloat();
    const int32_t readXfade = stream.readInt32();
    // Tested before the values, so a stream that ends early reports a bad read and not a wrong
    // value.
    if (!stream.isGood()) throw SER::BStreamBadRead();
    if (readMode < 0) throw SER::BWrongValue();
    // Voices index the sample with these: nothing negative, nothing that
    // overflows, a tune they can divide by.
    if (readStart < 0 || readLength < 0 || readCount < 0 || readXfade < 0 ||
        int64_t{readStart} + int64_t{readLength} > INT32_MAX || !std::isfinite(readTune) || readTune <= 0.0f)
        throw SER::BWrongValue();

    // A loop of no frames has nothing to repeat and would hold the voice in
    // place: it is read as no loop, as a zone drops a loop its sample
    // cannot hold.
    if (readMode != kModeNone && readLength == 0) {
        Clear();
        storedVersion = version;
        return;
    }

    mode = readMode;
    start = readStart;
    length = readLength;
    count = readCount;
    alternating = readAlternating;
    tune = readTune;
    xfadeLength = readXfade;
    storedVersion = version;
}

void BLoop::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    const int32_t code = ModeToCode(mode);
    if (code < 0) throw SER::BWrongValue();

    stream.writeInt32(code);
    stream.writeInt32(start);
    stream.writeInt32(length);
    stream.writeInt32(count);
    stream.writeUInt8(alternating);
    stream.writeFloat(tune);
    stream.writeInt32(xfadeLength);
    if (!stream.isGood()) throw SER::BStreamBadWrite();
}

int32_t BLoopArray::Reset()
{
    for (BLoop& record : records) {
        record.Clear();
        record.storedVersion = BLoop::kVersion;
    }
    SetLoopCount(0);
    SetGlobalTune(1.0f);
    return BLoop::kVersion;
}

void BLoopArray::ShiftPositions(int32_t position, int32_t delta)
{
    if (delta == 0)
        return;
    const auto follow = [&](int64_t x) { return FollowFrameShift(x, position, delta); };
    for (int32_t i = 0; i < kLoopCount; ++i) {
        BLoop& loop = *GetLoop(i);
        // Modes 0 and 1, none and one-shot, do not loop and are left alone.
        if (loop.mode < 2)
            continue;
        // Both ends are mapped on their own and the length is their difference, so an edit inside
        // the loop can change its length.
        const int64_t start = follow(loop.start);
        const int64_t end = follow(int64_t{loop.start} + loop.length);
        // start and length keep their old values here; only the mode turns the loop off.
        if (start == end) {
            loop.mode = BLoop::kModeNone;
        } else {
            loop.start = int32_t(start);
            loop.length = int32_t(end - start);
        }
        loop.liveStart = loop.start;
        loop.liveLength = loop.length;
    }
}
