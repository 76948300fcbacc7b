#pragma once
// The morph layers and maps of an instrument: replacing them, and bringing
// each layer's sample analysis up to date, on several threads. Called from
// the interface thread (the morph dialog, the group editor); the lists change
// only while the slot is suspended.

#include "engine/patch/BDyxMorphGroup.h"
#include "engine/patch/BDyxMorphMap.h"

#include <cstdint>
#include <string>
#include <vector>

class BEngineDialogs;
class BModelServices;
class BProgram;
class BZone;
class VUXProgressDialogFrontend;

class BMorphLayerOperations {
public:
    // Without dialogs (headless) no analysis shows progress.
    BMorphLayerOperations(BModelServices& engine, BEngineDialogs* dialogs) : engine_(engine), dialogs_(dialogs) {}

    // Zones of layers that no longer exist leave them; the maps are rebuilt. 0.
    int32_t SetMorphGroups(int32_t programIndex, const std::vector<BDyxMorphGroup>& groups);
    int32_t SetMorphMaps(int32_t programIndex, const std::vector<BDyxMorphMap>& maps);
    // A new layer of the instrument's selected zones with the settings, its
    // zones tagged and its analysis started. 0; -1 with the zones left as they
    // were when a zone already belongs to a layer, two selected zones share a
    // key and velocity, or the name is taken; 1 when the analysis failed (the
    // layer stays). `error` holds the reason, else is empty.
    int32_t CreateMorphLayer(int32_t programIndex, bool tonal, int16_t rootKeyShift, float smoothing, float left,
                             float right, const std::string& name, std::string& error);
    // Every layer analysed when not current; zones naming a layer that is not
    // there leave it; then the maps are rebuilt.
    void AnalyzeAllMorphGroups(int32_t programIndex);
    // True when the layer was current or its analysis ran; a run with
    // samples to analyse shows its progress when there is a main window and
    // no other run is under way.
    bool AnalyzeMorphGroup(int32_t programIndex, bool force, BDyxMorphGroup& group);
    // The analysis of the layer's distinct samples on the calling thread and
    // WorkerCount more, reported to `progress` (may be null) as the calling
    // thread goes. True.
    bool RecreateMorphGroup(int32_t programIndex, bool force, BDyxMorphGroup& group,
                            VUXProgressDialogFrontend* progress);
    // The instrument's layer with the working copy's id takes its tonal
    // flag, root key shift, smoothing and range, and is analysed again (as
    // AnalyzeMorphGroup). False when the instrument has no such layer.
    bool RecreateMorphLayer(int32_t programIndex, bool force, const BDyxMorphGroup& layer);

    // Extra threads beside the caller for a processing-thread count of n.
    static int32_t WorkerCount(int32_t processingThreads);
    // The key the analysis takes for a zone of the layer.
    static int32_t KeyParameter(const BZone& zone, const BDyxMorphGroup& group);

private:
    BModelServices& engine_;
    BEngineDialogs* dialogs_;
};
