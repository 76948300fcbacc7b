#include "engine/core/BEngineRecordLists.h"

#include "engine/core/BDsp.h"

void BEngineRecordLists::Build(BPoolMem* pool)
{
    // Sized for the worst case: a record's page becomes resident when the
    // record is first used.
    for (BRecordList& list : eventLists_) {
        if (list.Build(pool, BEngineTypes::kEventRecordsPerList, BEngineTypes::kEventRecordBytes, nullptr, true) !=
            kMemOK)
            throw BEngineConstructionError("no memory for the event records");
    }
    // The order in which the lists are built: 1 to 7, 12, then 8 to 11.
    static constexpr int32_t kBuildOrder[BEngineTypes::kFurtherRecordListCount] = {1, 2, 3, 4, 5, 6, 7, 12, 8, 9, 10, 11};
    for (int32_t number : kBuildOrder) {
        const BEngineTypes::RecordListShape& shape = BEngineTypes::kFurtherRecordListShapes[number - 1];
        if (Further(number).Build(pool, shape.records, shape.recordBytes, nullptr, true) != kMemOK)
            throw BEngineConstructionError("no memory for the engine records");
    }
}
