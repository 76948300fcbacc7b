// Purging and reloading sample data by the zones' purge flags.

#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/renderdata/BVoice.h"
#include "engine/sync/LiveValue.h"
#include "formats/files/BAppSettings.h"
#include "platform/Event.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

std::atomic<int32_t> samplePoolUpdatesRunning{0};

// The programs an update covers, in slot and entry order.
template <class F>
void ForEachUpdatedProgram(const BEngine& engine, int32_t index, bool bank, F&& visit)
{
    int32_t firstSlot = 0;
    int32_t endSlot = BBank::kSlotCount;
    if (index >= 0) {
        firstSlot = bank ? index / BBank::kProgramsPerSlot : index;
        endSlot = firstSlot + 1;
    }
    if (firstSlot < 0 || endSlot > BBank::kSlotCount)
        return;
    for (int32_t slot = firstSlot; slot < endSlot; ++slot) {
        for (int32_t entry = 0; entry < BBank::kProgramsPerSlot; ++entry) {
            const int32_t programIndex = slot * BBank::kProgramsPerSlot + entry;
            if (bank && programIndex != index)
                continue;
            if (BProgram* program = engine.GetProgram(programIndex))
                visit(*program);
        }
    }
}

bool PurgedBy(int32_t mode, const BZone& zone, const BGroup* group)
{
    const bool groupPurges = group != nullptr && group->groupPurged != 0;
    switch (mode) {
    case 2: return zone.purged != 0 && groupPurges ? true : zone.used == 0;
    case 3:
        if (groupPurges)
            return true;
        return group != nullptr && group->loadGroup != 0 ? false : zone.purged != 0;
    case 4: return true;
    case 5: return groupPurges;
    default: return zone.purged != 0;
    }
}

int64_t NowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

platform::Event& samplePoolUpdateDone()
{
    static auto* done = new platform::Event;
    return *done;
}

} // namespace

int32_t BEngine::GetSamplePoolUpdateCount()
{
    return samplePoolUpdatesRunning.load(std::memory_order_acquire);
}

void BEngine::UpdateSamplePool(int32_t index, bool bank, int32_t mode, int32_t total,
                               VUXProgressDialogFrontend* progress)
{
    // The progress window's fraction and file line have no interface below the
    // front end.
    (void)total;
    (void)progress;
    samplePoolUpdatesRunning.fetch_add(1, std::memory_order_acq_rel);
    const int32_t slot = index < 0 ? -1 : bank ? index / BBank::kProgramsPerSlot : index;
    // No load or clear frees the programs meanwhile.
    BProcessingLocks::SlotGuard guard(GetProcessingLocks(), slot);
    const int64_t now = NowSeconds();

    PurgeZonesBetweenBlocks(slot, [&] {
        ForEachUpdatedProgram(*this, index, bank, [&](BProgram& program) {
            for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
                BZone* zone = program.GetZone(z);
                if (zone == nullptr || zone->purgeExcluded != 0 || zone->GetSample() == nullptr)
                    continue;
                const uint8_t purged = PurgedBy(mode, *zone, program.GetGroup(zone->groupIndex)) ? 1 : 0;
                if (purged != 0 && zone->purged == 0)
                    zone->purgeStamp = now;
                WriteLive(zone->purged, purged);
            }
            for (int32_t g = 0; g < program.GetGroupCount(); ++g)
                if (BGroup* group = program.GetGroup(g))
                    group->loadGroup = 0;
        });
    });

    if (BAppSettings::Get().loadSamplesInBackground) {
        ForEachUpdatedProgram(*this, index, bank, [&](BProgram& program) {
            BBackgroundSampleLoads::QueueBackgroundResidency(&program);
        });
    } else {
        ForEachUpdatedProgram(*this, index, bank, [&](BProgram& program) {
            for (int32_t z = 0; z < program.GetZoneCount(); ++z)
                if (BZone* zone = program.GetZone(z))
                    BSample::UpdateResidencyShared(zone->GetSample());
        });
    }

    loadCounters_.MarkPurgeActivity(slot);
    if (samplePoolUpdatesRunning.fetch_sub(1, std::memory_order_acq_rel) == 1)
        samplePoolUpdateDone().set();
}

void BEngine::PurgeZonesBetweenBlocks(int32_t slot, const std::function<void()>& setFlags)
{
    // The note starts read the purge flags: they change between two blocks,
    // and the voices of zones now purged are released in the same pass,
    // before their data goes. The voice list belongs to the audio thread.
    auto inRange = [&](const BVoice* voice) { return slot < 0 || voice->GetSlot() == slot; };
    {
        BAudioTaskQueue::Task purge([&] {
            setFlags();
            for (BVoice* voice = voicePool_.GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive())
                if (inRange(voice) && voice->zone != nullptr && voice->zone->purged != 0)
                    voiceRender_.ForceReleaseVoice(voice);
        });
        GetAudioTaskQueue().RunSync(purge);
    }
    for (int32_t step = 0; step < 4000; ++step) {
        bool sounding = false;
        BAudioTaskQueue::Task check([&] {
            for (BVoice* voice = voicePool_.GetFirstActiveVoice(); voice != nullptr && !sounding;
                 voice = voice->NextActive())
                sounding = inRange(voice) && voice->started && voice->zone != nullptr && voice->zone->purged != 0;
        });
        GetAudioTaskQueue().RunSync(check);
        if (!sounding)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Voices that still sound after the wait (a stalled render) keep their
    // zones' data: those zones stay loaded until a later update finds them
    // silent.
    BAudioTaskQueue::Task keep([&] {
        for (BVoice* voice = voicePool_.GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive())
            if (inRange(voice) && voice->started && voice->zone != nullptr && voice->zone->purged != 0)
                WriteLive(voice->zone->purged, 0);
    });
    GetAudioTaskQueue().RunSync(keep);
}

int64_t BEngine::PurgeUnplayedZones(int64_t budget)
{
    // No load or clear frees the programs meanwhile.
    BProcessingLocks::SlotGuard guard(GetProcessingLocks(), -1);
    std::vector<BZone*> chosen;
    std::unordered_set<const BSample*> counted;
    int64_t freed = 0;
    for (int32_t index = 0; index < BBank::kProgramIndexCount && freed < budget; ++index) {
        BProgram* program = GetProgram(index);
        if (program == nullptr)
            continue;
        for (int32_t z = 0; z < program->GetZoneCount() && freed < budget; ++z) {
            BZone* zone = program->GetZone(z);
            const BSample* sample = zone != nullptr ? zone->GetSample() : nullptr;
            if (sample == nullptr || ReadLive(zone->used) != 0 || zone->purged != 0 || zone->purgeExcluded != 0 ||
                !sample->IsDataResident())
                continue;
            chosen.push_back(zone);
            // A sample several zones play counts once; one a played zone
            // also plays stays, so the pass may free less than it counted.
            if (counted.insert(sample).second)
                freed += sample->GetLoadSize();
        }
    }
    if (chosen.empty())
        return 0;
    const int64_t now = NowSeconds();
    PurgeZonesBetweenBlocks(-1, [&] {
        // A note may have started on one since it was chosen: that one stays.
        for (BZone* zone : chosen)
            if (zone->used == 0) {
                zone->purgeStamp = now;
                WriteLive(zone->purged, uint8_t(1));
            }
    });
    for (BZone* zone : chosen)
        BSample::UpdateResidencyShared(zone->GetSample());
    loadCounters_.MarkPurgeActivity(-1);
    return freed;
}
