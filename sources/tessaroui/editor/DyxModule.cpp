/*
 * Feeds a magnitude curve and a layer arrangement from the engine's shared morph display on every
 * tick, and keeps the list of morph maps in step with the instrument shown. A refresh asks the
 * engine to point that display at this panel's program, group and slot; while the engine declines,
 * the tick repeats the request before it reads. CurveBin picks the response bin for a point and
 * CurveHeight scales its magnitude. Knobs, the stored map choice and event routing come from
 * EffectControlsModule, so the order of its steps and the ones here matters.
 */
#include "tessaroui/editor/DyxModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BMorphLayers.h"
#include "engine/face/BPanelQueries.h"
#include "engine/patch/BBank.h"
#include "tessaroui/editor/MorphMapCommands.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/DyxZoneArrangement.h"
#include "tessaroui/widgets/GraphDisplay.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <algorithm>
#include <cmath>

EffectControlsModule* MakeMorphFilterPanel(const EffectControlsLayout& layout, bool instrumentLevel)
{
    return new DyxModule(layout, instrumentLevel);
}

int32_t DyxModule::CurveBin(int32_t point, int32_t pointCount)
{
    if (point <= 0 || pointCount <= 0) return 0;
    // With 1000 points the step is 1000 / 231 = 4, so points 0 to 5 show bins 0, 0, 1, 2, 3, 3.
    // With 1538 points the step is 2 and the last point, 1537, shows bin 768, the highest one.
    if (pointCount > kResponseBins && pointCount <= 2 * kResponseBins) {
        const int32_t step = pointCount / (pointCount - kResponseBins);
        // The points before this one that repeated their predecessor's bin.
        return point - (point + step - 1) / step;
    }
    // The product is taken in 64 bits so that a large point number cannot overflow, and the cap
    // keeps a point at or past the end inside the bins.
    const int64_t bin = int64_t(point) * kResponseBins / pointCount;
    return static_cast<int32_t>(std::min<int64_t>(bin, kResponseBins - 1));
}

float DyxModule::CurveHeight(double magnitude)
{
    // The factor is 1 / (10 ln 2), so each doubling of the magnitude adds a tenth of the height: 1
    // gives 0.5, 2 gives 0.6, 32 reaches the top and 1/32 the bottom.
    const double height = std::log(magnitude) * 0.14426950408889633 + 0.5;
    // Silence (log of 0) and anything not a number sit at the bottom.
    return height >= 0.0 ? static_cast<float>(std::min(height, 1.0)) : 0.0f;
}

void DyxModule::initialize()
{
    if (isInitialised()) return;
    // Both displays are bound before the base step because that step ends in a virtual
    // RefreshFromEngine, which already hands the engine and program to arrangement_. Bound later,
    // the arrangement would miss the first refresh.
    GetSwitchControl(curve_, kCurveId);
    if (GetSwitchControl(arrangement_, kArrangementId)) {
        arrangement_->SetFontId(DyxZoneArrangement::kEvenFont, 15);
        arrangement_->SetFontId(DyxZoneArrangement::kOddFont, 63);
        arrangement_->SetFontId(DyxZoneArrangement::kSelectedFont, 67);
    }
    EffectControlsModule::initialize();
    if (OV::VUX::Control* linearPhase = findControl(kLinearPhaseSwitchId)) {
        linearPhase->setEnabled(false);
        linearPhase->setVisible(false);
    }
    if (OV::VUX::Control* editMaps = findControl(kEditMorphMapId)) editMaps->addListener(this);
}

void DyxModule::retargetDisplay()
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return;
    // A nonzero result means the request was not taken; the flag then makes the next tick try
    // again. Without an engine the flag stays as it was.
    retargetPending_ =
        engine->PanelQueries().RequestMorphDisplayData(GetProgramIndex(), GetGroupIndex(), GetSlotIndex()) != 0;
}

void DyxModule::fillMorphMapMenu()
{
    ButtonMenuControlWrapper* menu = nullptr;
    if (!GetSwitchControl(menu, kMorphMapMenuId)) return;
    OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
    popup.clear();
    const int32_t program = GetProgramIndex();
    // The menu has been cleared by now, so a program index outside the bank's range leaves it
    // empty, without even the "no morph map" entry.
    if (GetEngine() == nullptr || program < 0 || program >= BBank::kProgramIndexCount) return;
    popup.addItem("<no morph map>", "<no morph map>", kNoMorphMap);
    std::vector<BDyxMorphMap> maps;
    GetEngine()->MorphLayers().GetMorphMaps(program, maps);
    for (const BDyxMorphMap& map : maps) popup.addItem(map.name.c_str(), map.name.c_str(), map.id);
}

void DyxModule::RefreshFromEngine()
{
    // Even while hidden: the display should follow the effect shown last.
    retargetDisplay();
    if (arrangement_ != nullptr) {
        // For the layers' names of the instrument shown now.
        arrangement_->engine = GetEngine();
        arrangement_->programIndex = GetProgramIndex();
    }
    if (!CanRefreshNow()) return;
    // The entries must exist before the base refresh, which sets the menu from the stored
    // parameter; the layout row for this panel lists the menu with no entries of its own.
    fillMorphMapMenu();
    EffectControlsModule::RefreshFromEngine();
}

void DyxModule::RefreshDisplay()
{
    BEngineOperations* engine = GetEngine();
    if (curve_ == nullptr || engine == nullptr) return;
    const int32_t n = curve_->ValueCount();
    if (n <= 0) return;
    // Sized for at least 769 values because that many are requested below, however few points the
    // curve has. CurveBin stays under 769, so each lookup is in range.
    magnitudes_.resize(static_cast<size_t>(std::max(n, kResponseBins)));
    if (engine->PanelQueries().GetMorphResponse(kResponseBins, magnitudes_.data()) != 0) return;
    for (int32_t i = 0; i < n; ++i) curve_->SetValue(i, CurveHeight(magnitudes_[size_t(CurveBin(i, n))]), false);
    curve_->invalidate(0);
}

void DyxModule::refreshArrangement()
{
    BEngineOperations* engine = GetEngine();
    if (arrangement_ == nullptr || engine == nullptr) return;
    const BDYXResponse::Node* nodes = nullptr;
    int32_t count = 0, source = -1;
    float morph = 0.0f;
    if (engine->PanelQueries().GetMorphResponseNodes(&nodes, &count, &source, &morph) != 0 || nodes == nullptr)
        return;
    // The count is limited by both the engine's node array and the widget's layer array, since the
    // loop reads one and writes the other.
    count = std::clamp(count, 0, std::min(BDYXResponse::kNodeCount, DyxZoneArrangement::kMaxLayers));
    arrangement_->layerCount = count;
    arrangement_->selectedLayer = source;
    arrangement_->position = morph;
    for (int32_t i = 0; i < count; ++i) {
        const BDYXResponse::Node& node = nodes[i];
        DynamicMorphLayerRecord& layer = arrangement_->layers[size_t(i)];
        layer.unusedLevel = node.level;
        layer.unusedIndex = node.zoneIndex;
        layer.id = node.zoneValue;
        std::copy(std::begin(node.positions), std::end(node.positions), std::begin(layer.x));
    }
    arrangement_->invalidate(0);
}

bool DyxModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick) {
        // The request comes before the two reads, so a display that has just been retargeted can
        // be picked up in the same tick.
        if (retargetPending_) retargetDisplay();
        RefreshDisplay();
        refreshArrangement();
    }
    return EffectControlsModule::onEvent(event, record, extra);
}

bool DyxModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId == kEditMorphMapId) {
        if (code != OV::VUX::ControlNotice::kValueChanged) return false;
        // Its notice refreshes this panel's map menu too.
        OpenMorphMapEditor(*this);
        return true;
    }
    const bool handled = EffectControlsModule::onControlEvent(controlId, code, data);
    // The base class handles the menu choice first; the refresh then re-reads the panel and asks
    // for the display again.
    if (handled && code == OV::VUX::ControlNotice::kValueChanged && controlId == kMorphMapMenuId) RefreshFromEngine();
    return handled;
}
