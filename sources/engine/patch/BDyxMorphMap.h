#pragma once
// A morph map places morph layers for the morph effect: a velocity map blends
// the zones of one layer along velocity, an articulation map blends one zone
// per layer along its list of layers.

#include "formats/serialization/BSerializable.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class MorphCellTable;

class BDyxMorphMap : public SER::BSerializable {
public:
    static constexpr uint16_t kChunkId = 39;
    static constexpr uint16_t kVersion = 80;
    static constexpr int32_t kVelocityMap = 1;
    static constexpr int32_t kArticulationMap = 2;
    static constexpr int32_t kMaxLayers = 64;
    static constexpr int32_t kNoLayer = -1;

    BDyxMorphMap();
    // A copy takes the settings, not the cells: they were built for the
    // zones of the original's instrument.
    BDyxMorphMap(const BDyxMorphMap& other);
    BDyxMorphMap& operator=(const BDyxMorphMap& other);
    ~BDyxMorphMap() override;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }
    bool IsStructured() const override { return false; }

    // Only version 80 and the two map kinds; layer ids beyond 64 are skipped,
    // places not stored are empty. Nothing changes unless the whole record
    // was read.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    // A kind other than the two is refused before anything is written; all
    // 64 places are written.
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    static constexpr bool IsValidType(int32_t type) { return type == kVelocityMap || type == kArticulationMap; }

    int32_t mapType = 0;
    int32_t id = -1;
    std::string name;
    // The list ends at the first negative id; a velocity map uses only the
    // first.
    std::array<int32_t, kMaxLayers> layerIds{};
    // The cells the morph effect reads; null until first built. Replaced
    // whole by BProgram::RebuildMorphMaps, freed off the audio thread.
    std::unique_ptr<MorphCellTable> cells;
};
