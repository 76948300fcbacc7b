/*
 * Manages the layer chains and aliases of a morph map and computes a layer's crossfade weight.
 * Each chain belongs to one cell, and an alias merely refers to it.
 */
#include "engine/patch/MorphCellTable.h"

#include <cmath>

float BDyxMorphNode::Weight(float m) const
{
    if (positions[kPeak] < 0.0f)
        return 1.0f;
    for (int32_t i = 0; i < 4; ++i) {
        const float low = positions[i];
        const float high = positions[i + 1];
        if (!(low <= m && m < high))
            continue;
        // The half-open test above skips segments of no width, so the divisor is never 0. Halfway
        // from 0 to 0.5, m = 0.25 gives s2 = 0.5 and a weight of 0.25.
        const float s = std::sin(1.5707964f * (m - low) / (high - low));
        const float s2 = s * s;
        switch (i) {
        case 0: return 0.5f * s2;
        case 1: return 0.5f * (s2 + 1.0f);
        case 2: return 1.0f - 0.5f * s2;
        default: return 0.5f - 0.5f * s2;
        }
    }
    return 0.0f;
}

BDyxMorphNode* MorphCellTable::AddLayer(int32_t cell)
{
    if (cell < 0 || cell >= kCells || IsAlias(cell))
        return nullptr;
    // Walking the links rather than the nodes lets an empty cell and a filled one share the same
    // append.
    BDyxMorphNode** link = &heads_[size_t(cell)];
    while (*link != nullptr)
        link = &(*link)->next;
    *link = new BDyxMorphNode;
    return *link;
}

void MorphCellTable::ClearCell(int32_t cell)
{
    if (cell < 0 || cell >= kCells)
        return;
    // Only the reference goes; the chain stays with the target.
    if (IsAlias(cell)) {
        aliases_.reset(size_t(cell));
        aliasTargets_[size_t(cell)] = 0;
        return;
    }
    for (BDyxMorphNode* entry = heads_[size_t(cell)]; entry != nullptr;) {
        BDyxMorphNode* next = entry->next;
        delete entry;
        entry = next;
    }
    heads_[size_t(cell)] = nullptr;
}

void MorphCellTable::ClearAll()
{
    for (int32_t cell = 0; cell < kCells; ++cell)
        ClearCell(cell);
}

void MorphCellTable::MakeAlias(int32_t cell, int32_t target)
{
    // Refusing an alias as target lets GetLayers follow a single step. A cell aliased to itself
    // would lose its chain in ClearCell.
    if (cell < 0 || cell >= kCells || target < 0 || target >= kCells || cell == target || IsAlias(target))
        return;
    ClearCell(cell);
    aliases_.set(size_t(cell));
    aliasTargets_[size_t(cell)] = uint16_t(target);
}

int32_t MorphCellTable::CountLayers(int32_t cell) const
{
    int32_t count = 0;
    for (const BDyxMorphNode* entry = GetLayers(cell); entry != nullptr; entry = entry->next)
        ++count;
    return count;
}
