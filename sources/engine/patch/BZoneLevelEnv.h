#pragma once
// A zone envelope: a curve of points over the zone's sample that drives one
// engine parameter. The points come from the process-wide engine pool.

#include "engine/patch/StoredNames.h"
#include "formats/serialization/BSerializable.h"

#include <cstdint>

class BPoolMem;

struct BZoneEnvPoint {
    int32_t position = 0; // frames
    float value = 0.0f;
    float curve = 0.0f;
};
static_assert(sizeof(BZoneEnvPoint) == 12);

class BZoneLevelEnv : public SER::BSerializable {
public:
    static constexpr uint16_t kChunkId = 45;
    static constexpr uint16_t kVersion = 1;
    static constexpr int32_t kMaxPoints = 32000;
    // The closest two points may come.
    static constexpr int32_t kMinPointGap = 32;

    BZoneLevelEnv();
    BZoneLevelEnv(const BZoneLevelEnv&) = delete;
    // Every setting and a copy of the points from the engine pool; when the
    // pool has no room the copy has no points. Counts as a change. Safe on
    // itself.
    BZoneLevelEnv& operator=(const BZoneLevelEnv& other);
    ~BZoneLevelEnv() override;
    // Every setting but the points and the change count: an edit prepares
    // its new envelope from the zone's.
    void CopySettingsFrom(const BZoneLevelEnv& other);
    // Everything but the change count, points and pool included, changes
    // places; allocates nothing. The count stays with the object the voices
    // point at: the caller marks the change.
    void Swap(BZoneLevelEnv& other) noexcept;
    // After an edit of the points or settings a playing voice follows: each
    // voice's modulator compares the count with the one it last took, so
    // every voice sees every change. Caller holds the slot's processing
    // lock (or runs between two blocks); the voices only read the count.
    void MarkChanged() { ++changeCount; }

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }
    bool IsStructured() const override { return false; }

    // Version 1 only. The target parameter is stored by name. A point count
    // outside 0..32000 or beyond the data is refused before anything changes.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    // The zone's reset: no points, no target, no release point.
    void Reset();
    // Replaces the points with the first 32000 of `count` (0 clears them),
    // each at least 32 frames after the one before it (closer ones are moved
    // on). An unchanged count reuses the block. Caller holds the slot's
    // processing lock. The release point goes. False, with the old points
    // kept, for a negative count or when the pool has no room for a new block.
    bool SetPoints(const BZoneEnvPoint* source, int32_t count);
    // The level at sample position `position`: 0 without points or before the
    // first one, the last level from the last point on, else along the
    // segment's curve. `cache` (two floats, {k, e^k}; e^k negative: empty)
    // keeps the segment's exponential between calls of one caller. Writes
    // only the cache; safe on the audio thread.
    float GetValue(double position, float* cache = nullptr) const;

    bool HasTarget() const { return target >= 0; }

    BZoneEnvPoint* points = nullptr;
    int16_t pointCount = 0;
    int16_t target = -1;
    int32_t parameterId = 0;
    // The stored target name the registry did not know, written back while
    // parameterId stays 0.
    KeptName unknownTargetName;
    uint8_t firstFlag = 1;
    uint8_t loopOn = 0;
    int32_t loopStart = 0;
    int32_t loopLength = 0;
    int16_t releasePoint = -1; // negative: none
    uint8_t envelopeByte = 255;
    // Raised by MarkChanged; it may wrap, for voices compare it for equality.
    uint32_t changeCount = 0;

private:
    void FreePoints();

    BPoolMem* pool_ = nullptr;
};
