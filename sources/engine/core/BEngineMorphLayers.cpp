// The engine's morph layer and map operations and the waveform overviews:
// forwarded to their collaborators.

#include "engine/core/BEngine.h"
#include "engine/editing/BMorphLayerOperations.h"
#include "engine/editing/BWaveformOverviews.h"
#include "engine/patch/BProgram.h"

namespace {

template <typename Item>
void CopyList(const BPoolVector<Item>& from, std::vector<Item>& to)
{
    to.assign(from.begin(), from.end());
}

} // namespace

int32_t BEngine::SetMorphGroups(int32_t programIndex, const std::vector<BDyxMorphGroup>& groups)
{
    return BMorphLayerOperations(modelServices_, engineDialogs_).SetMorphGroups(programIndex, groups);
}

int32_t BEngine::SetMorphMaps(int32_t programIndex, const std::vector<BDyxMorphMap>& maps)
{
    return BMorphLayerOperations(modelServices_, engineDialogs_).SetMorphMaps(programIndex, maps);
}

void BEngine::GetMorphLayers(int32_t programIndex, std::vector<BDyxMorphGroup>& layers) const
{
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
    return waveformOverviews_->Get(GetProgram(request.programIndex), request);
}

int32_t BEngine::GetZoneWaveOverview(int32_t programIndex, int32_t zoneIndex, int32_t columns,
                                     std::vector<float>& pairs)
{
    BWaveformOverviewRequest request;
    request.programIndex = programIndex;
    request.zoneIndex = zoneIndex;
    request.columns = columns;
    request.mergeChannels = true;
    const int32_t result = GetWaveformOverview(request);
    if (result == 0) request.pairs.resize(size_t(columns) * 2);
    pairs = std::move(request.pairs);
    return result;
}
