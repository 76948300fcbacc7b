/*
 * Keeps a curve of points, answers what level it has at a sample position, and stores or restores
 * it through a stream. The point block and the pool it came from are held as a pair: SetPoints and
 * operator= obtain a new block before the old one goes, and FreePoints gives blocks back.
 * SetPoints also enforces the ascending order that GetValue's binary search depends on, and Read
 * passes its points through it for that reason. Of these methods, operator= alone raises the
 * change count, so a caller that edits, swaps or reads must call MarkChanged itself.
 */
#include "engine/patch/BZoneLevelEnv.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/IStorage.h"
#include "gp/Stream.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace zone_level_env {

// Steeper curves look no different, and e^k stays a finite float.
constexpr double kSteepestCurve = 80.0;

} // namespace zone_level_env

BZoneLevelEnv::BZoneLevelEnv()
{
    Reset();
}

BZoneLevelEnv::~BZoneLevelEnv()
{
    FreePoints();
}

BZoneLevelEnv& BZoneLevelEnv::operator=(const BZoneLevelEnv& other)
{
    if (this == &other)
        return *this;
    // The copy is taken before the old points go, so the source is never read
    // after a free, whichever envelope it is.
    BPoolMem* pool = nullptr;
    BZoneEnvPoint* block = nullptr;
    // A null block counts as empty whatever pointCount says, so the copy below never reads through
    // null.
    const int32_t count = other.points != nullptr ? other.pointCount : 0;
    if (count > 0) {
        pool = GetGlobalEnginePool();
        if (pool != nullptr)
            block = static_cast<BZoneEnvPoint*>(pool->Allocate(sizeof(BZoneEnvPoint) * static_cast<size_t>(count)));
        if (block != nullptr)
            std::memcpy(block, other.points, sizeof(BZoneEnvPoint) * static_cast<size_t>(count));
    }
    // From here the old curve is gone even if no block was obtained; SetPoints differs, keeping
    // its old points when allocation fails.
    FreePoints();
    if (block != nullptr) {
        points = block;
        pool_ = pool;
        pointCount = static_cast<int16_t>(count);
    }
    CopySettingsFrom(other);
    MarkChanged();
    return *this;
}

void BZoneLevelEnv::CopySettingsFrom(const BZoneLevelEnv& other)
{
    target = other.target;
    parameterId = other.parameterId;
    unknownTargetName = other.unknownTargetName;
    firstFlag = other.firstFlag;
    loopOn = other.loopOn;
    loopStart = other.loopStart;
    loopLength = other.loopLength;
    releasePoint = other.releasePoint;
    envelopeByte = other.envelopeByte;
}

// The pool pointer travels with the block, so each block is later freed to the pool that supplied
// it.
void BZoneLevelEnv::Swap(BZoneLevelEnv& other) noexcept
{
    std::swap(points, other.points);
    std::swap(pointCount, other.pointCount);
    std::swap(target, other.target);
    std::swap(parameterId, other.parameterId);
    std::swap(unknownTargetName, other.unknownTargetName);
    std::swap(firstFlag, other.firstFlag);
    std::swap(loopOn, other.loopOn);
    std::swap(loopStart, other.loopStart);
    std::swap(loopLength, other.loopLength);
    std::swap(releasePoint, other.releasePoint);
    std::swap(envelopeByte, other.envelopeByte);
    std::swap(pool_, other.pool_);
}

// Clears block, pool and count together, so a second call does nothing and no stale count outlives
// its block.
void BZoneLevelEnv::FreePoints()
{
    if (points != nullptr && pool_ != nullptr) pool_->Free(points);
    points = nullptr;
    pool_ = nullptr;
    pointCount = 0;
}

// Leaves firstFlag, the loop fields and the change count as they are.
void BZoneLevelEnv::Reset()
{
    FreePoints();
    target = -1;
    parameterId = 0;
    unknownTargetName.Clear();
    releasePoint = -1;
    envelopeByte = 255;
}

bool BZoneLevelEnv::SetPoints(const BZoneEnvPoint* source, int32_t count)
{
    if (count < 0 || (count > 0 && source == nullptr))
        return false;
    // The cap also keeps the count within int16_t, so the narrowing to pointCount below loses
    // nothing.
    count = std::min(count, kMaxPoints);
    const size_t bytes = sizeof(BZoneEnvPoint) * static_cast<size_t>(count);
    if (count == 0) {
        FreePoints();
    } else if (count == pointCount && points != nullptr) {
        // The source may overlap the block being overwritten, for instance when a caller passes
        // this envelope's own points, hence memmove. No allocation is needed, so this path cannot
        // fail.
        std::memmove(points, source, bytes);
    } else {
        BPoolMem* pool = GetGlobalEnginePool();
        auto* block = pool != nullptr ? static_cast<BZoneEnvPoint*>(pool->Allocate(bytes)) : nullptr;
        // The old points stay: an envelope never loses its curve silently.
        if (block == nullptr)
            return false;
        // Copied before the old block goes: the source may lie in it.
        std::memcpy(block, source, bytes);
        FreePoints();
        points = block;
        pool_ = pool;
        pointCount = static_cast<int16_t>(count);
    }
    // Works on the stored copy, and each point is compared with its already moved predecessor, so
    // a shift carries on down the list: positions 0, 10, 20 become 0, 32, 64. The sum is taken in
    // 64 bits because a position near INT32_MAX would overflow; the result is capped there.
    for (int32_t i = 1; i < count; ++i) {
        const int64_t earliest = int64_t{points[i - 1].position} + kMinPointGap;
        if (points[i].position < earliest)
            points[i].position = static_cast<int32_t>(std::min<int64_t>(earliest, INT32_MAX));
    }
    // A release point named an index of the old list.
    releasePoint = -1;
    return true;
}

// Finds the segment by binary search, then blends between its two end points. With points at 0 and
// 100 and position 50, `after` is the second point and `here` the first. A position exactly on a
// point belongs to the segment that starts there.
float BZoneLevelEnv::GetValue(double position, float* cache) const
{
    const int32_t count = points != nullptr ? std::max<int32_t>(pointCount, 0) : 0;
    // Points lie in ascending order: the first greater than `position` ends the segment.
    const BZoneEnvPoint* first = points;
    const BZoneEnvPoint* end = first + count;
    const BZoneEnvPoint* after = std::upper_bound(
        first, end, position, [](double x, const BZoneEnvPoint& p) { return x < double(p.position); });
    if (count == 0 || after == first)
        return 0.0f;
    const BZoneEnvPoint& here = *(after - 1);
    using zone_level_env::kSteepestCurve;
    // The magnitude is enough for the cache key: both bending directions below divide by the same
    // e^k - 1. A curve of 5 or more, either sign, reaches the cap of 80.
    const double k = std::min(std::fabs(16.0 * double(here.curve)), kSteepestCurve);
    double e = -1.0;
    if (cache != nullptr && cache[0] == float(k)) {
        e = std::atomic_ref<float>(cache[1]).load(std::memory_order_acquire);
    }
    // A true exponential is never negative, so a negative value means that nothing usable was
    // cached.
    if (e < 0.0) {
        // Rounded as the cache keeps it, so a cached value gives the same level.
        e = double(static_cast<float>(std::exp(k)));
        if (cache != nullptr) {
            cache[0] = float(k);
            std::atomic_ref<float>(cache[1]).store(float(e), std::memory_order_release);
        }
    }
    // Holds the last level past the end, and keeps the division below from having a zero divisor.
    if (after == end || after->position == here.position)
        return here.value;
    const double t = (position - here.position) / (double(after->position) - here.position);
    const double d = double(after->value) - here.value;
    // Flipping the sign on falling segments makes a positive curve sag below the straight line in
    // both directions. With curve 0.25, the midpoint between levels 0 and 1 is (e^2 - 1) / (e^4 -
    // 1), about 0.12, whether the segment rises or falls.
    const double c = d < 0.0 ? -16.0 * double(here.curve) : 16.0 * double(here.curve);
    // Near zero the formula tends to 0 / 0, so bends within 0.01 of zero fall through to the
    // straight line at the end.
    if (c > 0.01)
        return float(here.value + d * (std::exp(t * std::min(c, kSteepestCurve)) - 1.0) / (e - 1.0));
    if (c < -0.01)
        return float(here.value + d * (1.0 - (std::exp((t - 1.0) * std::max(c, -kSteepestCurve)) - 1.0) / (e - 1.0)));
    return float(here.value + t * d);
}

// Everything is read into locals and checked before a member changes, so a throw on bad data
// leaves the envelope as it was. The field order must match Write.
void BZoneLevelEnv::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion) throw SER::BUnknownVersion();
    const uint8_t present = stream.readUInt8();
    SER::CheckRead(stream);
    if (present == 0) {
        Reset();
        return;
    }
    const int16_t readTarget = stream.readInt16();
    const int32_t firstValue = stream.readInt32();
    const int32_t secondValue = stream.readInt32();
    const uint8_t secondFlag = stream.readUInt8();
    const uint8_t readFirstFlag = stream.readUInt8();
    std::string name;
    SER::ReadStringInto(stream, name);
    const uint8_t readEnvelopeByte = stream.readUInt8();
    const int16_t count = stream.readInt16();
    SER::CheckRead(stream);
    if (count < 0 || count > kMaxPoints) throw SER::BWrongValue();
    // Each point is 12 bytes; a count the data cannot hold is refused before
    // the points are allocated.
    if (OV::GP::IStorage* storage = stream.storage()) {
        // A negative remainder skips this check, leaving truncated data to the read check after
        // the points.
        const int64_t remaining = storage->remaining();
        if (remaining >= 0 && remaining < int64_t{count} * 12) throw SER::BStreamBadRead();
    }
    std::vector<BZoneEnvPoint> readPoints(static_cast<size_t>(count));
    for (BZoneEnvPoint& point : readPoints) {
        point.position = stream.readInt32();
        point.value = stream.readFloat();
        point.curve = stream.readFloat();
    }
    SER::CheckRead(stream);
    KeptName readName;
    const int32_t readParameter = ReadTargetName(name, readName, context);
    // Stored points keep the store's spacing, as points set any other way.
    if (!SetPoints(readPoints.data(), count)) throw std::bad_alloc();

    target = readTarget;
    loopStart = firstValue;
    loopLength = secondValue;
    loopOn = secondFlag;
    firstFlag = readFirstFlag;
    parameterId = readParameter;
    unknownTargetName = std::move(readName);
    envelopeByte = readEnvelopeByte;
}

// An envelope without a target or without points is stored as a single zero byte, which Read turns
// into a Reset; its other settings are not stored.
void BZoneLevelEnv::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    if (!HasTarget() || pointCount <= 0 || points == nullptr) {
        stream.writeUInt8(0);
        SER::CheckWrite(stream);
        return;
    }
    stream.writeUInt8(1);
    stream.writeInt16(target);
    stream.writeInt32(loopStart);
    stream.writeInt32(loopLength);
    stream.writeUInt8(loopOn);
    stream.writeUInt8(firstFlag);
    stream.writeString(TargetNameToWrite(parameterId, unknownTargetName, context));
    stream.writeUInt8(envelopeByte);
    stream.writeInt16(pointCount);
    for (int32_t i = 0; i < pointCount; ++i) {
        stream.writeInt32(points[i].position);
        stream.writeFloat(points[i].value);
        stream.writeFloat(points[i].curve);
    }
    SER::CheckWrite(stream);
}
