#pragma once
// The two wrappers that move groups and zones on their own (images in memory,
// group files, the clipboard): a zone array, and a complete group followed by
// the zone array of its zones.

#include "formats/serialization/BSerializable.h"

#include <cstdint>
#include <vector>

class BEngine;
class BProgram;

class BZoneArraySer : public SER::BSerializable {
public:
    static constexpr uint16_t kChunkId = 46;
    static constexpr uint16_t kVersion = 16;

    // Writing: the listed zones of the program. Reading: the zones are added
    // to group `groupIndex` of the program (the context's group when -1).
    BZoneArraySer(BProgram* program, std::vector<int32_t> zoneIndexes, int32_t groupIndex = -1);

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    // Zones added by the last read, in stored order.
    const std::vector<int32_t>& GetReadZones() const { return readZones_; }

private:
    BProgram* program_;
    std::vector<int32_t> zoneIndexes_;
    int32_t groupIndex_;
    std::vector<int32_t> readZones_;
};

class BGroupCompleteSer : public SER::BSerializable {
public:
    static constexpr uint16_t kChunkId = 47;
    static constexpr uint16_t kVersion = 16;

    BGroupCompleteSer(BProgram* program, int32_t groupIndex);

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }
    // The group keeps its mute and solo state; in a group import also its
    // MIDI channel and output.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

private:
    BProgram* program_;
    int32_t groupIndex_;
};
