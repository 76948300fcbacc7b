#pragma once
// A sample loop, and the set of nine loop records that a sample buffer and a
// zone carry: the first record holds the set's own values, the other eight are
// the loops.

#include "formats/serialization/BSerializable.h"

#include <cstdint>

class BLoop : public SER::BSerializable {
public:
    // Modes as held in memory; the file stores them as other codes (ModeToCode).
    static constexpr int32_t kModeNone = 0;
    static constexpr int32_t kModeOneShot = 1;
    static constexpr int32_t kModeUntilEnd = 3;
    static constexpr int32_t kModeUntilRelease = 4;

    static constexpr uint16_t kChunkId = 5;
    static constexpr uint16_t kVersion = 96;

    BLoop() = default;
    BLoop(const BLoop& other) = default;
    BLoop& operator=(const BLoop& other) = default;
    ~BLoop() override = default;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }
    bool IsStructured() const override { return false; }

    // The live copies follow what was read.
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;
    // Only version 96; a stored mode code above 3, a negative start, length,
    // count or cross-fade, a loop end past 2^31 and a tune that is not a
    // positive number are refused (SER::BWrongValue); a loop of length 0 is
    // read as no loop. Nothing is changed unless the whole record was read.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    // A mode other than 0, 1, 3 or 4 is refused before anything is written.
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    // Stored code of a held mode, -1 when the mode has none.
    static int32_t ModeToCode(int32_t mode);
    // Held mode of a stored code, -1 when the code is unknown.
    static int32_t CodeToMode(int32_t code);

    // Every field but the stored version to its cleared state, tune 1.0.
    void Clear();

    int32_t start = 0;
    int32_t length = 0;
    // What the voices play (not stored): follow start and length after a read.
    int32_t liveStart = 0;
    int32_t liveLength = 0;
    int32_t count = 0;
    uint8_t alternating = 0;
    int32_t mode = kModeNone;
    float tune = 1.0f;
    int32_t xfadeLength = 0;
    int32_t liveXfadeLength = 0; // not stored
    uint16_t storedVersion = kVersion;
};

class BLoopArray {
public:
    static constexpr int kLoopCount = 8;

    BLoopArray() { Reset(); }

    // Loop count 0 and global tune 1.0; every loop cleared (tune 1.0, version
    // 96, mode 0). Returns the loop record version.
    int32_t Reset();

    // The set's own values live in the first record.
    int32_t GetLoopCount() const { return records[0].count; }
    void SetLoopCount(int32_t value) { records[0].count = value; }
    float GetGlobalTune() const { return records[0].tune; }
    void SetGlobalTune(float value) { records[0].tune = value; }

    // Frames inserted (delta > 0) before or removed (delta < 0) from
    // `position` on: looping loops follow their frames, a loop left without
    // frames is switched off.
    void ShiftPositions(int32_t position, int32_t delta);

    // Loop 0..7; null for any other index.
    BLoop* GetLoop(int index) { return index >= 0 && index < kLoopCount ? &records[1 + index] : nullptr; }
    const BLoop* GetLoop(int index) const
    {
        return index >= 0 && index < kLoopCount ? &records[1 + index] : nullptr;
    }

    BLoop records[1 + kLoopCount];
};
