// Reading an instrument's samples again from their files (after a group
// changed between playing from memory and from disk, or when a preset asks
// for it). Runs on the progress worker while the caller keeps the slot
// suspended, so no voice starts on a zone between its detach and its load.

#include "engine/editing/BSlotOperations.h"

#include "engine/face/BEngineOperations.h"
#include "engine/core/VUXProgressDialogFrontend.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/core/BEngineLifecycle.h"
#include "engine/editing/BEditFollowUps.h"
#include "engine/patch/ZoneSampleLoad.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BPath.h"

#include <string>
#include <vector>

namespace sample_reload {

constexpr int32_t kActivityReloadSamples = 11;

struct ReloadRecord {
    BPath samplePath;
    // Only the file name of the file the sample came from.
    BPath originalName;
    int32_t zoneIndex = -1;
    uint8_t isVolatile = 0;
    bool failed = true;
};

bool IsChosen(const BProgram& program, const BZone& zone, int32_t groupIndex, bool selectedGroups)
{
    if (groupIndex < 0)
        return true;
    if (!selectedGroups)
        return zone.groupIndex == groupIndex;
    const BGroup* group = program.GetGroup(zone.groupIndex);
    return group != nullptr && group->selectedForEdit != 0;
}

void ReportItem(VUXProgressDialogFrontend* progress, int32_t k, int32_t n, const BPath& path)
{
    if (progress == nullptr)
        return;
    const std::string text = "reloading sample " + std::to_string(k + 1) + " / " + std::to_string(n);
    const double values[VUXProgressDialogFrontend::kRows] = {double(k) / double(n), 0.0, 0.0, 0.0};
    const char* const texts[VUXProgressDialogFrontend::kRows] = {text.c_str(), nullptr, nullptr, nullptr};
    progress->SetProgress(values, texts, -1);
    progress->AddPathLine(path);
}

} // namespace sample_reload

int32_t BSlotOperations::ReloadSamples(int32_t programIndex, int32_t groupIndex, bool selectedGroups,
                                       VUXProgressDialogFrontend* progress)
{
    using sample_reload::ReloadRecord;
    SetProgressActivity(progress, sample_reload::kActivityReloadSamples);
    BProgram* program = context_.operations.GetProgram(programIndex);
    if (program == nullptr)
        return 0;
    // No voice may start on a zone between its detach and its load: the
    // slot stays suspended (nested in the caller's suspension, if any).
    BProcessingLocks::Suspension suspended(context_.locks, BBank::SlotOfProgram(programIndex));

    // Every chosen zone leaves its sample first, so that a sample no other
    // zone keeps is read from its file again rather than found in the pool.
    std::vector<ReloadRecord> records;
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        BZone* zone = program->GetZone(z);
        if (zone == nullptr || !zone->HasSample() ||
            !sample_reload::IsChosen(*program, *zone, groupIndex, selectedGroups))
            continue;
        const BSamplePoolItem* sample = zone->GetSample();
        ReloadRecord record;
        record.samplePath = sample->path;
        record.originalName = sample->secondPath;
        record.zoneIndex = z;
        record.isVolatile = sample->isVolatile;
        records.push_back(std::move(record));
        BSamplePool::Get().ReleaseZone(*zone);
    }

    const auto n = int32_t(records.size());
    // After a "No" the reload asks no more: the zones still waiting get their
    // samples back quietly, so that only the ones that failed go.
    bool ask = true;
    for (int32_t k = 0; k < n; ++k) {
        ReloadRecord& record = records[size_t(k)];
        sample_reload::ReportItem(progress, k, n, record.samplePath);
        BZone& zone = *program->GetZone(record.zoneIndex);
        const int32_t result = ZoneSampleLoad::Load(&context_.model, program, zone, record.samplePath,
                                                    zone.purged != 0, true, nullptr, nullptr, ask);
        if (result == BEngineTypes::kZoneSampleUserAbort)
            ask = false;
        if (result != BEngineTypes::kZoneSampleLoaded || zone.GetSample() == nullptr)
            continue;
        record.failed = false;
        BSamplePoolItem& sample = *zone.GetSample();
        sample.isVolatile = record.isVolatile;
        if (record.originalName.IsEmpty())
            sample.secondPath.Clear();
        else
            sample.secondPath = record.originalName.GetFileName();
    }

    // Backwards, so that the indexes still to come stay valid.
    bool deleted = false;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (!record->failed)
            continue;
        program->DeleteZone(record->zoneIndex);
        if (program->selectedZoneIndex == record->zoneIndex)
            program->selectedZoneIndex = -1;
        deleted = true;
    }
    if (deleted)
        context_.followUps.UpdateScripts(programIndex);
    return 0;
}
