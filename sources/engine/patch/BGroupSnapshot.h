#pragma once
// One group's record inside a snapshot: its main sound settings, insert chain,
// source-mode settings and modulators, read into and written from the group
// it is bound to.

#include "engine/parblocks/BParSrcMode.h"
#include "formats/serialization/BSerializable.h"

#include <cstdint>

class BGroup;

class BGroupSnapshot : public SER::BSerializable {
public:
    static constexpr uint16_t kChunkId = 80;
    static constexpr uint16_t kVersion = 3;
    static constexpr uint16_t kOldestVersion = 1;

    // Not owned; every operation on an unbound record throws SER::BWrongValue.
    explicit BGroupSnapshot(BGroup* group) : group_(group) {}

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }
    bool IsStructured() const override { return false; }

    // Takes volume, pan, tune (in octaves), source mode and purge state from the group.
    void OnBeforeWrite(PatchStreamContext* context) override;
    // Versions 1..3. What is read goes into the group as it comes, so a read
    // that fails part-way leaves the part read. From version 3 on the group
    // keeps its own source mode.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    // An interpolation quality other than 0..2 throws SER::BWrongValue before
    // anything is written.
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    float volume = 0.0f;
    float pan = 0.0f;
    float tuneOctaves = 0.0f;
    BParSrcMode sourceMode;
    uint8_t purgeState = 0;

private:
    BGroup& Group() const;

    BGroup* group_;
};
