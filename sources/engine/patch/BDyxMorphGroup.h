#pragma once
// A morph layer: a named set of zones of one instrument whose samples the
// morph effect analyses and blends. A zone names its layer by id.

#include "formats/serialization/BSerializable.h"

#include <cstdint>
#include <string>
#include <vector>

class BDyxMorphGroup : public SER::BSerializable {
public:
    static constexpr uint16_t kChunkId = 38;
    static constexpr uint16_t kVersion = 80;

    // A member zone with the ranges it had at the last analysis; a changed
    // range makes the analysis stale.
    struct ZoneRecord {
        int32_t zoneIndex = -1;
        int16_t lowVelocity = 0;
        int16_t highVelocity = 0;
        int16_t lowKey = 0;
        int16_t highKey = 0;
        bool operator==(const ZoneRecord&) const = default;
    };

    BDyxMorphGroup() = default;
    BDyxMorphGroup(const BDyxMorphGroup&) = default;
    BDyxMorphGroup& operator=(const BDyxMorphGroup&) = default;
    ~BDyxMorphGroup() override = default;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }
    bool IsStructured() const override { return false; }

    // Only version 80; nothing changes unless the whole record was read.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    int32_t id = 0;
    std::string name;
    float smoothing = 0.5f;
    float left = 0.0f;
    float right = 0.33f;
    bool tonal = true;
    int16_t rootKeyShift = 0;
    // Run time, not stored: the analysed members, whether an analysis is
    // under way or pending, and whether the layer changed since the maps
    // were built.
    std::vector<ZoneRecord> zones;
    int16_t analysing = 0;
    uint8_t changed = 0;
};
