#pragma once
// The engine's fixed record lists: one per event list and the further lists of
// the voice and event work. Built once with the engine, so that the audio
// thread takes records without allocating.

#include "engine/core/BEngineTypes.h"
#include "engine/renderdata/BRecordList.h"

#include <cstdint>

class BPoolMem;

class BEngineRecordLists {
public:
    // Throws BEngineConstructionError when the pool has no room.
    void Build(BPoolMem* pool);
    BRecordList& Event(int32_t index) { return eventLists_[index]; }
    // number 1 to 12
    BRecordList& Further(int32_t number) { return furtherLists_[number - 1]; }

private:
    BRecordList eventLists_[BEngineTypes::kEventRecordListCount];
    BRecordList furtherLists_[BEngineTypes::kFurtherRecordListCount];
};
