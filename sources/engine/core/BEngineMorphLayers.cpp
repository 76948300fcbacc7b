// The engine's morph layer and map operations and the waveform overviews:
// forwarded to their collaborators.

#include "engine/core/BEngine.h"
#include "engine/editing/BMorphLayerOperations.h"
#include "engine/editing/BWaveformOverviews.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"

#include <algorithm>

namespace {

// Replaces the target's contents with copies of the elements, so callers get a vector of their own
// instead of a view into the program's pool vector.
template <typename Item>
void CopyList(const BPoolVector<Item>& from, std::vector<Item>& to)
{
    to.assign(from.begin(), from.end());
}

} // namespace

int32_t BEngine::SetMorphGroups(int32_t programIndex, const std::vector<BDyxMorphGroup>& groups)
{
    // The operations object is a temporary made from the engine's model services and dialogs for
    // this one call, as in the other morph operations below, so the engine keeps no morph editing
    // state in it between calls.
    return BMorphLayerOperations(modelServices_, engineDialogs_).SetMorphGroups(programIndex, groups);
}

int32_t BEngine::SetMorphMaps(int32_t programIndex, const std::vector<BDyxMorphMap>& maps)
{
    return BMorphLayerOperations(modelServices_, engineDialogs_).SetMorphMaps(programIndex, maps);
}

void BEngine::GetMorphLayers(int32_t programIndex, std::vector<BDyxMorphGroup>& layers) const
{
    // Cleared before the lookup, so a missing program yields an empty list and not the caller's
    // old entries.
    layers.clear();
    if (BProgram* program = GetProgram(programIndex)) CopyList(program->GetMorphGroups(), layers);
}

void BEngine::GetMorphMaps(int32_t programIndex, std::vector<BDyxMorphMap>& maps) const
{
    maps.clear();
    if (BProgram* program = GetProgram(programIndex)) CopyList(program->GetMorphMaps(), maps);
}

int32_t BEngine::CreateMorphLayer(int32_t programIndex, bool tonal, int16_t rootKeyShift, float smoothing, float left,
                                  float right, const std::string& name, std::string& error)
{
    return BMorphLayerOperations(modelServices_, engineDialogs_)
        .CreateMorphLayer(programIndex, tonal, rootKeyShift, smoothing, left, right, name, error);
}

void BEngine::AnalyzeAllMorphGroups(int32_t programIndex)
{
    BMorphLayerOperations(modelServices_, engineDialogs_).AnalyzeAllMorphGroups(programIndex);
}

bool BEngine::AnalyzeMorphGroup(int32_t programIndex, bool force, BDyxMorphGroup& group)
{
    // The group is passed on by non-const reference, so the analysis can write into the caller's
    // own object.
    return BMorphLayerOperations(modelServices_, engineDialogs_).AnalyzeMorphGroup(programIndex, force, group);
}

bool BEngine::IO_RecreateMorphGroupInt(int32_t programIndex, bool force, BDyxMorphGroup& group,
                                       VUXProgressDialogFrontend* progress)
{
    return BMorphLayerOperations(modelServices_, engineDialogs_)
        .RecreateMorphGroup(programIndex, force, group, progress);
}

bool BEngine::RecreateMorphLayer(int32_t programIndex, bool force, const BDyxMorphGroup& layer)
{
    return BMorphLayerOperations(modelServices_, engineDialogs_).RecreateMorphLayer(programIndex, force, layer);
}

int32_t BEngine::GetWaveformOverview(BWaveformOverviewRequest& request)
{
    // The program is looked up from the index in the request and may be null; the overview service
    // receives it either way and its result code is returned unchanged.
    return waveformOverviews_->Get(GetProgram(request.programIndex), request);
}

int32_t BEngine::GetZoneWaveOverview(int32_t programIndex, int32_t zoneIndex, int32_t columns,
                                     std::vector<float>& pairs)
{
    BWaveformOverviewRequest request;
    request.programIndex = programIndex;
    request.zoneIndex = zoneIndex;
    request.columns = columns;
    // Asks for one merged overview, so the result has a single run of pairs whatever the sample's
    // channel count.
    request.mergeChannels = true;
    const int32_t result = GetWaveformOverview(request);
    // On success the caller can rely on two floats a column: 300 columns give exactly 600 values,
    // with zeros filling what the overview left short. On failure the size is whatever the request
    // holds.
    if (result == 0) request.pairs.resize(size_t(columns) * 2);
    pairs = std::move(request.pairs);
    return result;
}

void BEngine::GetDensityImage(std::vector<float>& out, int32_t programIndex, int32_t zoneIndex, int32_t columns,
                              int32_t rows, int32_t mode)
{
    out = BWaveformOverviews::GetDensity(GetProgram(programIndex), zoneIndex, columns, rows, mode);
}

bool BEngine::GetZoneDisplayInfo(int32_t programIndex, int32_t zoneId, ZoneDisplayInfo& info)
{
    // Reset first, so each false return leaves an empty info.
    info = {};
    if (programIndex < 0)
        return false;
    // Held from the id lookup to the last slice read, so that index, zone and sample are taken
    // under one guard. Negative indices have been turned away before the slot is derived.
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    const int32_t zoneIndex = FindZoneIndexById(programIndex, zoneId);
    const BProgram* program = GetProgram(programIndex);
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    const BSamplePoolItem* sample = zone != nullptr ? zone->GetSample() : nullptr;
    if (sample == nullptr)
        return false;
    info.zoneIndex = zoneIndex;
    info.frames = std::max<int64_t>(sample->info.frameCount, 0);
    info.rate = sample->GetFileRate();
    info.regions.push_back(0);
    for (int32_t i = 0; i < zone->slices.GetCount(); ++i) {
        const int64_t at = zone->slices.GetEntryFirst(i);
        // Keeps the bounds strictly rising and inside the sample. With 1000 frames and slices at
        // 0, 300, 300, 250 and 1200, only 300 is added, and the finished list is 0, 300, 1000.
        if (at > info.regions.back() && at < info.frames)
            info.regions.push_back(at);
    }
    // The end closes the last region, so n bounds describe n - 1 regions. An empty sample keeps
    // the lone 0 and has no region.
    if (info.frames > 0)
        info.regions.push_back(info.frames);
    return true;
}
