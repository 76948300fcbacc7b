/*
 * Edits the morph groups and morph maps of one instrument and keeps the sample analysis behind
 * them current. The list changes go through RunSlotEdit, and the maps are rebuilt after it.
 * Analysis runs down a chain: AnalyzeMorphGroup decides whether there is work and whether a
 * progress run carries it, then RecreateMorphGroup shares the distinct samples out among threads.
 * The map rebuild has to follow the analysis, because RecreateMorphGroup marks the group as
 * changed and the maps naming it pick the result up from there.
 */
#include "engine/editing/BMorphLayerOperations.h"

#include "engine/core/BEngineDialogs.h"
#include "engine/core/BEngineLifecycle.h"
#include "engine/core/VUXProgressDialogFrontend.h"
#include "engine/face/BEditOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "platform/ThreadName.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace morph_layer_ops {

constexpr int32_t kActivityAnalyzingSamples = 12;

// One distinct sample to analyse and the key parameter of the first zone found to use it. The
// pointer is borrowed from the zone, so the zones must keep their samples until the analysis has
// ended.
struct WorkItem {
    BSample* sample = nullptr;
    int32_t keyParameter = 0;
};

// The staleness check in AnalyzeMorphGroup and the analysis in RecreateMorphGroup both build their
// settings here, so they read the group's fields in the same way.
BSample::MorphSettings SettingsFor(const BDyxMorphGroup& group, int32_t keyParameter)
{
    return {keyParameter, group.smoothing, group.left, group.right};
}

void ReportDone(VUXProgressDialogFrontend* progress, int32_t done, int32_t total, const BPath& path)
{
    const std::string text = "analyzing sample " + std::to_string(done) + " / " + std::to_string(total);
    // The total is at least 1, since a report follows a sample that was just analysed. With 3 of
    // 12 done the first row shows 0.25.
    const double values[VUXProgressDialogFrontend::kRows] = {double(done) / double(total), 0.0, 0.0, 0.0};
    const char* const texts[VUXProgressDialogFrontend::kRows] = {text.c_str(), nullptr, nullptr, nullptr};
    progress->SetProgress(values, texts, -1);
    progress->AddPathLine(path);
}

// Copies by iterator range, which needs no common container type; assign drops whatever the target
// held before.
template <typename Item>
void CopyList(const BPoolVector<Item>& from, std::vector<Item>& to)
{
    to.assign(from.begin(), from.end());
}

} // namespace morph_layer_ops

// Asks the edits anew on each call, so dialogs that came or went since construction are noticed.
// The result may be null, which callers take as headless.
BEngineDialogs* BMorphLayerOperations::Dialogs() const
{
    return edits_ != nullptr ? edits_->GetEngineDialogs() : dialogs_;
}

void BMorphLayerOperations::GetMorphLayers(int32_t programIndex, std::vector<BDyxMorphGroup>& layers) const
{
    // Cleared before the lookup, so an index without a program gives an empty list and not the
    // caller's old entries.
    layers.clear();
    if (BProgram* program = engine_.GetProgram(programIndex))
        morph_layer_ops::CopyList(program->GetMorphGroups(), layers);
}

void BMorphLayerOperations::GetMorphMaps(int32_t programIndex, std::vector<BDyxMorphMap>& maps) const
{
    maps.clear();
    if (BProgram* program = engine_.GetProgram(programIndex)) morph_layer_ops::CopyList(program->GetMorphMaps(), maps);
}

// The calling thread works too and is taken off the count: 8 gives 7, 16 and above give 15, and 1
// or less gives 0.
int32_t BMorphLayerOperations::WorkerCount(int32_t processingThreads)
{
    return std::max(std::min(processingThreads, 16) - 1, 0);
}

// A tonal layer follows the pitch of the zone: root key 60 with a shift of -12 gives 48. Other
// layers give 1 for every zone, so zones with different root keys share the same settings.
int32_t BMorphLayerOperations::KeyParameter(const BZone& zone, const BDyxMorphGroup& group)
{
    return group.tonal ? zone.rootKey + group.rootKeyShift : 1;
}

// Replaces the whole list. The result is 0 even when there is no such program, so it tells the
// caller nothing about success.
int32_t BMorphLayerOperations::SetMorphGroups(int32_t programIndex, const std::vector<BDyxMorphGroup>& groups)
{
    BProgram* program = engine_.GetProgram(programIndex);
    if (program == nullptr)
        return 0;
    engine_.RunSlotEdit(BBank::SlotOfProgram(programIndex), [&] {
        // Zones are held against the incoming ids: with new groups 0 and 2, a zone in group 1
        // drops to -1. A zone already at -1 matches no id of 0 or above and stays as it is.
        for (BZone* zone : program->GetZones()) {
            const bool kept = std::any_of(groups.begin(), groups.end(),
                                          [zone](const BDyxMorphGroup& g) { return g.id == zone->morphGroupIdx; });
            if (!kept)
                zone->morphGroupIdx = -1;
        }
        BPoolVector<BDyxMorphGroup>& list = program->GetMorphGroups();
        list.clear();
        for (const BDyxMorphGroup& group : groups) {
            list.push_back(group);
            // Set on the stored copy, whatever the caller's group says, so that the maps naming
            // this group take its data again in the rebuild after the edit.
            list.back().changed = 1;
        }
    });
    program->RebuildMorphMaps();
    return 0;
}

// Replaces the whole list of maps and leaves the groups alone. The references to maps are tidied
// inside the same slot edit, so the slot does not resume with references to maps that went.
int32_t BMorphLayerOperations::SetMorphMaps(int32_t programIndex, const std::vector<BDyxMorphMap>& maps)
{
    BProgram* program = engine_.GetProgram(programIndex);
    if (program == nullptr)
        return 0;
    engine_.RunSlotEdit(BBank::SlotOfProgram(programIndex), [&] {
        BPoolVector<BDyxMorphMap>& list = program->GetMorphMaps();
        list.clear();
        for (const BDyxMorphMap& map : maps)
            list.push_back(map);
        // A morph filter of a map that went plays none.
        program->ResetStaleMorphMapReferences();
    });
    // The copies hold no cells: every map is built.
    program->RebuildMorphMaps();
    return 0;
}

// Returns 0 on success, -1 when the request is refused and 1 when the program is missing or the
// analysis fails; `error` holds a text in the last two cases. The refusals all come before the
// slot edit, so a refused request changes nothing. The selected zones become the members of the
// new layer.
int32_t BMorphLayerOperations::CreateMorphLayer(int32_t programIndex, bool tonal, int16_t rootKeyShift,
                                                float smoothing, float left, float right, const std::string& name,
                                                std::string& error)
{
    error.clear();
    BProgram* program = engine_.GetProgram(programIndex);
    if (program == nullptr) {
        error = "unknown error";
        return 1;
    }
    std::vector<int32_t> ids;
    for (const BDyxMorphGroup& layer : program->GetMorphGroups())
        ids.push_back(layer.id);
    // The binary searches below rely on this order; they look for taken ids, for zones naming a
    // layer that is not there, and for the first free id.
    std::sort(ids.begin(), ids.end());
    // Each (key, velocity) cell holds the selected zone that covers it.
    std::vector<int32_t> cells(128 * 128, -1);
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        const BZone* zone = program->GetZone(z);
        if (zone == nullptr || zone->selected == 0)
            continue;
        // A zone naming a layer the instrument does not have is in none.
        if (zone->morphGroupIdx >= 0 && std::binary_search(ids.begin(), ids.end(), zone->morphGroupIdx)) {
            error = "one or more zones already belong to another morph layer";
            return -1;
        }
        // Clamping both ranges to 0..127 keeps the index inside the 128 * 128 cells, whatever
        // limits the zone holds.
        for (int32_t key = std::max<int32_t>(zone->lowKey, 0); key <= std::min<int32_t>(zone->highKey, 127); ++key)
            for (int32_t v = std::max<int32_t>(zone->lowVelocity, 0); v <= std::min<int32_t>(zone->highVelocity, 127);
                 ++v) {
                // Key 60 at velocity 100 is cell 60 * 128 + 100 = 7780. Zones on the same keys may
                // split the velocities 0-63 and 64-127, but 0-64 and 64-127 meet in the cell of
                // velocity 64 and are refused.
                int32_t& cell = cells[size_t(key) * 128 + size_t(v)];
                if (cell >= 0) {
                    error = "morph layers may not contain overlapping zones";
                    return -1;
                }
                cell = z;
            }
    }
    for (const BDyxMorphGroup& layer : program->GetMorphGroups())
        if (layer.name == name) {
            error = "morph layer name already taken";
            return -1;
        }
    // Takes the lowest free id: with 0, 1 and 3 in use it stops at 2, and with no layers it stays
    // 0.
    int32_t id = 0;
    while (std::binary_search(ids.begin(), ids.end(), id))
        ++id;
    engine_.RunSlotEdit(BBank::SlotOfProgram(programIndex), [&] {
        BDyxMorphGroup& layer = program->GetMorphGroups().emplace_back();
        layer.id = id;
        layer.name = name;
        layer.tonal = tonal;
        layer.rootKeyShift = rootKeyShift;
        layer.smoothing = smoothing;
        layer.left = left;
        layer.right = right;
        // A zone naming a layer the instrument lacks (a new zone names 0)
        // must not join the new layer when that one takes the id.
        for (BZone* zone : program->GetZones())
            if (zone->selected != 0)
                zone->morphGroupIdx = id;
            else if (!std::binary_search(ids.begin(), ids.end(), zone->morphGroupIdx))
                zone->morphGroupIdx = -1;
    });
    // The layer is found again by id, as the reference from emplace_back ended with the edit. The
    // analysis has to wait until here, because it collects its zones by the id the edit has just
    // given them.
    for (BDyxMorphGroup& layer : program->GetMorphGroups())
        if (layer.id == id) {
            if (!AnalyzeMorphGroup(programIndex, false, layer)) {
                error = "unknown error";
                return 1;
            }
            break;
        }
    program->RebuildMorphMaps();
    return 0;
}

// Brings every group up to date without force, so a current one costs just the check. The maps are
// rebuilt once at the end instead of once per group.
void BMorphLayerOperations::AnalyzeAllMorphGroups(int32_t programIndex)
{
    BProgram* program = engine_.GetProgram(programIndex);
    if (program == nullptr)
        return;
    std::vector<int32_t> ids;
    for (BDyxMorphGroup& group : program->GetMorphGroups()) {
        AnalyzeMorphGroup(programIndex, false, group);
        ids.push_back(group.id);
    }
    // Sorted for the search in the edit below, which takes zones out of layers that the program
    // does not have.
    std::sort(ids.begin(), ids.end());
    engine_.RunSlotEdit(BBank::SlotOfProgram(programIndex), [&] {
        for (BZone* zone : program->GetZones())
            if (zone->morphGroupIdx >= 0 && !std::binary_search(ids.begin(), ids.end(), zone->morphGroupIdx))
                zone->morphGroupIdx = -1;
    });
    program->RebuildMorphMaps();
}

// Returns false when the program is missing, otherwise true or what the analysis returned. It does
// not rebuild the maps; the callers here do that once they are finished with the groups.
bool BMorphLayerOperations::AnalyzeMorphGroup(int32_t programIndex, bool force, BDyxMorphGroup& group)
{
    BProgram* program = engine_.GetProgram(programIndex);
    if (program == nullptr)
        return false;
    group.analysing = 1;
    // A current layer leaves here before its zone records are touched. With force the check is
    // skipped and every sample of the layer is analysed again.
    if (!force && program->IsMorphLayerCurrent(group)) {
        group.analysing = 0;
        return true;
    }
    BEngineDialogs* dialogs = Dialogs();
    // When a progress run is already going, the analysis becomes part of it and opens no second
    // one.
    const bool runUnderWay = dialogs != nullptr && dialogs->IsProgressRunning();
    group.zones.clear();
    int32_t pending = 0;
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        const BZone* zone = program->GetZone(z);
        if (zone->sample == nullptr || zone->morphGroupIdx != group.id)
            continue;
        // The records keep the index and the ranges of the zones this analysis covers, so they
        // have to be collected afresh on each run.
        group.zones.push_back({z, zone->lowVelocity, zone->highVelocity, zone->lowKey, zone->highKey});
        const BSample::MorphSettings settings = morph_layer_ops::SettingsFor(group, KeyParameter(*zone, group));
        // This counts zones, not samples, so two zones sharing a stale sample add 2. That does no
        // harm, because the number is just compared with zero.
        if (force || zone->sample->MorphAnalysisFileIsStale(settings))
            ++pending;
    }
    // With nothing stale the group is still passed on, since RecreateMorphGroup also marks it as
    // changed, but no progress window opens for it.
    if (runUnderWay || pending == 0 || dialogs == nullptr || !dialogs->HasMainWindow())
        return RecreateMorphGroup(programIndex, force, group, nullptr);
    bool result = true;
    // The job writes `result` by reference, so this depends on RunWithProgress returning after the
    // job has ended.
    dialogs->RunWithProgress(
        [&](VUXProgressDialogFrontend* progress) { result = RecreateMorphGroup(programIndex, force, group, progress); },
        "Progress");
    return result;
}

bool BMorphLayerOperations::RecreateMorphGroup(int32_t programIndex, bool force, BDyxMorphGroup& group,
                                               VUXProgressDialogFrontend* progress)
{
    using namespace morph_layer_ops;
    SetProgressActivity(progress, kActivityAnalyzingSamples);
    BProgram* program = engine_.GetProgram(programIndex);
    if (program == nullptr)
        return true;
    // A sample several zones share is analysed once, with its first zone's key.
    std::vector<WorkItem> items;
    for (const BZone* zone : program->GetZones()) {
        if (zone->sample == nullptr || zone->morphGroupIdx != group.id)
            continue;
        BSample* sample = zone->sample;
        // Keeping the samples distinct also means that no two threads analyse the same sample at
        // once.
        if (std::none_of(items.begin(), items.end(), [sample](const WorkItem& item) { return item.sample == sample; }))
            items.push_back({sample, KeyParameter(*zone, group)});
    }
    // Threads draw the next index from this shared counter, so a long sample holds up one thread
    // while the others go on with the rest.
    std::atomic<size_t> next{0};
    std::atomic<int32_t> done{0};
    // Only the calling thread reports, after each sample it analysed.
    const auto work = [&](bool reports) {
        // Each fetch_add hands out an index once. With 3 items and 2 threads, 0, 1 and 2 are
        // analysed, and the draws of 3 and 4 end the two loops.
        for (size_t i = next.fetch_add(1); i < items.size(); i = next.fetch_add(1)) {
            items[i].sample->AnalyzeForMorph(force, SettingsFor(group, items[i].keyParameter));
            // fetch_add gives the value before the addition, hence the + 1. The helpers raise the
            // count without reporting, so the number shown may jump, for example from 2 to 5.
            const int32_t count = done.fetch_add(1) + 1;
            if (reports && progress != nullptr)
                ReportDone(progress, count, int32_t(items.size()), items[i].sample->path);
        }
    };
    const auto workers = size_t(std::min<int64_t>(WorkerCount(engine_.GetProcessingThreadCount()),
                                                   int64_t(items.size()) - 1));
    std::vector<std::thread> threads;
    for (size_t w = 0; w < workers; ++w)
        threads.emplace_back([&work] {
            platform::setCurrentThreadName("DyxAnalyzeAuxThread");
            work(false);
        });
    work(true);
    // The helpers refer to `work`, `items` and the counters on this stack, so all of them must be
    // joined before the function returns.
    for (std::thread& thread : threads)
        thread.join();
    // The maps that name the layer take the new analysis.
    group.changed = 1;
    return true;
}

// Copies the analysis settings of `layer` into the held layer of the same id and analyses that
// one. Its other fields, such as the name, are not taken over. Returns false when the program or
// the id is not found.
bool BMorphLayerOperations::RecreateMorphLayer(int32_t programIndex, bool force, const BDyxMorphGroup& layer)
{
    BProgram* program = engine_.GetProgram(programIndex);
    if (program == nullptr)
        return false;
    BPoolVector<BDyxMorphGroup>& layers = program->GetMorphGroups();
    const auto held = std::find_if(layers.begin(), layers.end(), [&](const BDyxMorphGroup& g) { return g.id == layer.id; });
    if (held == layers.end())
        return false;
    // The edit changes fields of one element and not the list itself, so `held` stays valid for
    // the analysis below.
    engine_.RunSlotEdit(BBank::SlotOfProgram(programIndex), [&] {
        held->tonal = layer.tonal;
        held->rootKeyShift = layer.rootKeyShift;
        held->smoothing = layer.smoothing;
        held->left = layer.left;
        held->right = layer.right;
        // Other settings, other analysis: the records no longer describe it.
        held->zones.clear();
    });
    const bool analysed = AnalyzeMorphGroup(programIndex, force, *held);
    program->RebuildMorphMaps();
    return analysed;
}
