#pragma once
// The cells of a morph map, which tell the morph effect which zones to blend
// for a played key (velocity maps, cells 0..127) or key and velocity
// (articulation maps, cell key x 128 + velocity), and where on the map's axis
// each zone's weight rises and falls. A cell holds a chain of layer entries,
// or is an alias that shares the chain of another cell. Built off the audio
// thread and never changed once the audio thread can see it.

#include "engine/patch/BSampleMorphTracks.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

struct BDyxMorphNode {
    enum Position : int32_t { kFadeInStart = 0, kFullStart = 1, kPeak = 2, kFullEnd = 3, kFadeOutEnd = 4 };
    // A peak of this value: the zone is not blended.
    static constexpr float kNotBlended = -1.0f;
    // Positions at or above 0.999 are stored as this, past the axis's end.
    static constexpr float kPastEnd = 1.0001f;

    float weight = 1.0f;
    int32_t zoneIndex = -1;
    // -1 in velocity maps.
    int32_t layerId = -1;
    float positions[5] = {};
    BDyxMorphNode* next = nullptr;
    // The zone's sample's analysis; null when the zone has none.
    std::shared_ptr<const BSampleMorphTracks> tracks;

    // The crossfade weight at morph position m: rises through 1/2 at the
    // full start to 1 at the peak and falls back through 1/2 at the full
    // end, on sine-squared segments; 0 outside the fades, 1 everywhere for
    // a node that is not blended. Any thread.
    float Weight(float m) const;
};

class MorphCellTable {
public:
    static constexpr int32_t kCells = 16384;

    MorphCellTable() = default;
    MorphCellTable(const MorphCellTable&) = delete;
    MorphCellTable& operator=(const MorphCellTable&) = delete;
    ~MorphCellTable() { ClearAll(); }

    // A new entry at the end of the cell's chain; null for an alias cell.
    BDyxMorphNode* AddLayer(int32_t cell);
    // Frees the cell's chain (an alias frees nothing) and makes it empty.
    void ClearCell(int32_t cell);
    void ClearAll();
    // The cell shares the chain of `target`, which must hold its own.
    void MakeAlias(int32_t cell, int32_t target);

    bool IsAlias(int32_t cell) const { return aliases_.test(size_t(cell)); }
    int32_t AliasTarget(int32_t cell) const { return IsAlias(cell) ? aliasTargets_[size_t(cell)] : -1; }
    // The chain the cell plays, an alias followed; null when empty. Any thread.
    const BDyxMorphNode* GetLayers(int32_t cell) const
    {
        if (cell < 0 || cell >= kCells)
            return nullptr;
        return heads_[size_t(IsAlias(cell) ? aliasTargets_[size_t(cell)] : cell)];
    }
    int32_t CountLayers(int32_t cell) const;

    uint8_t built = 1;

private:
    std::array<BDyxMorphNode*, kCells> heads_{};
    std::array<uint16_t, kCells> aliasTargets_{};
    std::bitset<kCells> aliases_;
};
