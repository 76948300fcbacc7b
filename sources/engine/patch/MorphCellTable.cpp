#include "engine/patch/MorphCellTable.h"

MorphLayerEntry* MorphCellTable::AddLayer(int32_t cell)
{
    if (cell < 0 || cell >= kCells || IsAlias(cell))
        return nullptr;
    MorphLayerEntry** link = &heads_[size_t(cell)];
    while (*link != nullptr)
        link = &(*link)->next;
    *link = new MorphLayerEntry;
    return *link;
}

void MorphCellTable::ClearCell(int32_t cell)
{
    if (cell < 0 || cell >= kCells)
        return;
    if (IsAlias(cell)) {
        aliases_.reset(size_t(cell));
        aliasTargets_[size_t(cell)] = 0;
        return;
    }
    for (MorphLayerEntry* entry = heads_[size_t(cell)]; entry != nullptr;) {
        MorphLayerEntry* next = entry->next;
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
    if (cell < 0 || cell >= kCells || target < 0 || target >= kCells || cell == target || IsAlias(target))
        return;
    ClearCell(cell);
    aliases_.set(size_t(cell));
    aliasTargets_[size_t(cell)] = uint16_t(target);
}

int32_t MorphCellTable::CountLayers(int32_t cell) const
{
    int32_t count = 0;
    for (const MorphLayerEntry* entry = GetLayers(cell); entry != nullptr; entry = entry->next)
        ++count;
    return count;
}
