#pragma once
// The morph layers and maps of an instrument as the mapping editor and the
// morph dialog work them: copies out, replacing them, a new layer, and each
// layer's sample analysis. Interface thread; the lists change only while the
// slot is suspended.

#include "engine/patch/BDyxMorphGroup.h"
#include "engine/patch/BDyxMorphMap.h"

#include <cstdint>
#include <string>
#include <vector>

class BMorphLayers {
public:
    // Copies of the instrument's layers and maps; empty without the instrument.
    virtual void GetMorphLayers(int32_t programIndex, std::vector<BDyxMorphGroup>& layers) const = 0;
    virtual void GetMorphMaps(int32_t programIndex, std::vector<BDyxMorphMap>& maps) const = 0;
    // Zones of layers that no longer exist leave them; the maps are rebuilt. 0.
    virtual int32_t SetMorphGroups(int32_t programIndex, const std::vector<BDyxMorphGroup>& groups) = 0;
    virtual int32_t SetMorphMaps(int32_t programIndex, const std::vector<BDyxMorphMap>& maps) = 0;
    // A new layer of the instrument's selected zones with the settings, its
    // zones tagged and its analysis started. 0; -1 with the zones left as they
    // were when a zone already belongs to a layer, two selected zones share a
    // key and velocity, or the name is taken; 1 when the analysis failed (the
    // layer stays). `error` holds the reason, else is empty.
    virtual int32_t CreateMorphLayer(int32_t programIndex, bool tonal, int16_t rootKeyShift, float smoothing,
                                     float left, float right, const std::string& name, std::string& error) = 0;
    // What makes the selected zones morph by velocity, as one undo step: a
    // layer of them and a velocity map of that layer, each named "[auto]
    // velocity N" (N one more than the layers, the maps, before), a morph
    // filter on the map in the first empty insert slot of each group holding
    // them, and velocity on that filter's morph. A group with no empty slot
    // is left out; one with no free external modulation gets the filter
    // alone. 0; else nothing changed and `error` says why: "no zones
    // selected" (-1) or CreateMorphLayer's refusal and result.
    virtual int32_t AddAutoVelocityMorph(int32_t programIndex, std::string& error) = 0;
    // Every layer analysed when not current; zones naming a layer that is not
    // there leave it; then the maps are rebuilt.
    virtual void AnalyzeAllMorphGroups(int32_t programIndex) = 0;
    // True when the layer was current or its analysis ran; a run with
    // samples to analyse shows its progress when there is a main window and
    // no other run is under way.
    virtual bool AnalyzeMorphGroup(int32_t programIndex, bool force, BDyxMorphGroup& group) = 0;
    // The instrument's layer with the working copy's id takes its tonal
    // flag, root key shift, smoothing and range, and is analysed again (as
    // AnalyzeMorphGroup). False when the instrument has no such layer.
    virtual bool RecreateMorphLayer(int32_t programIndex, bool force, const BDyxMorphGroup& layer) = 0;

protected:
    ~BMorphLayers() = default;
};
