#pragma once
// The morph layers and maps of an instrument: replacing them, and bringing
// each layer's sample analysis up to date, on several threads. Called from
// the interface thread (the morph dialog, the group editor); the lists change
// only while the slot is suspended.

#include "engine/face/BMorphLayers.h"
#include "engine/patch/BDyxMorphGroup.h"
#include "engine/patch/BDyxMorphMap.h"

#include <cstdint>
#include <string>
#include <vector>

class BEditOperations;
class BEngineDialogs;
class BModelServices;
class BProgram;
class BZone;
class VUXProgressDialogFrontend;

class BMorphLayerOperations final : public BMorphLayers {
public:
    // Without dialogs (headless) no analysis shows progress.
    BMorphLayerOperations(BModelServices& engine, BEngineDialogs* dialogs) : engine_(engine), dialogs_(dialogs) {}
    // The engine's own: the dialogs are the ones the edits have at the time of a run.
    BMorphLayerOperations(BModelServices& engine, const BEditOperations& edits) : engine_(engine), edits_(&edits) {}

    void GetMorphLayers(int32_t programIndex, std::vector<BDyxMorphGroup>& layers) const override;
    void GetMorphMaps(int32_t programIndex, std::vector<BDyxMorphMap>& maps) const override;
    int32_t SetMorphGroups(int32_t programIndex, const std::vector<BDyxMorphGroup>& groups) override;
    int32_t SetMorphMaps(int32_t programIndex, const std::vector<BDyxMorphMap>& maps) override;
    int32_t CreateMorphLayer(int32_t programIndex, bool tonal, int16_t rootKeyShift, float smoothing, float left,
                             float right, const std::string& name, std::string& error) override;
    int32_t AddAutoVelocityMorph(int32_t programIndex, std::string& error) override;
    void AnalyzeAllMorphGroups(int32_t programIndex) override;
    bool AnalyzeMorphGroup(int32_t programIndex, bool force, BDyxMorphGroup& group) override;
    // The analysis of the layer's distinct samples on the calling thread and
    // WorkerCount more, reported to `progress` (may be null) as the calling
    // thread goes. True.
    bool RecreateMorphGroup(int32_t programIndex, bool force, BDyxMorphGroup& group,
                            VUXProgressDialogFrontend* progress);
    bool RecreateMorphLayer(int32_t programIndex, bool force, const BDyxMorphGroup& layer) override;

    // Extra threads beside the caller for a processing-thread count of n.
    static int32_t WorkerCount(int32_t processingThreads);
    // The key the analysis takes for a zone of the layer.
    static int32_t KeyParameter(const BZone& zone, const BDyxMorphGroup& group);

private:
    BEngineDialogs* Dialogs() const;

    BModelServices& engine_;
    BEngineDialogs* dialogs_ = nullptr;
    const BEditOperations* edits_ = nullptr;
};
