/*
 * Connects a speed knob and a two-entry mode menu to a group's glide modulator. Setup attaches
 * both and then refreshes them from the engine; user changes pass the base class first and are
 * otherwise written as parameter values.
 */
#include "tessaroui/editor/GroupGlideModule.h"

#include "engine/parblocks/BParInternalMod.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboKnob.h"

GroupGlideModule::GroupGlideModule() : GroupIntModBaseModule("Glide")
{
    SetModulationSwitchShown(false);
}

void GroupGlideModule::initialize()
{
    if (isInitialised()) return;
    GroupIntModBaseModule::initialize();
    ComboKnob* knob = nullptr;
    if (AttachControl(knob, kSpeedKnobId)) knob->SetUnitText("s");
    ButtonMenuControlWrapper* menu = nullptr;
    if (AttachControl(menu, kModeMenuId)) {
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        // Emptied first so that the menu holds just these two entries, with 0 for speed and 1 for
        // time.
        popup.clear();
        popup.addItem("speed", "speed", 0);
        popup.addItem("time", "time", 1);
        menu->SetCaptionFollowsSelection(true);
    }
    RefreshFromEngine();
}

void GroupGlideModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    GroupIntModBaseModule::RefreshFromEngine();
    const BParInternalMod* modulator = GetModulator();
    // With no modulator, or one of another kind, the knob and menu keep what they last showed.
    if (modulator == nullptr || modulator->modulatorKind != BParInternalMod::kGlide) return;
    RefreshControls({kSpeedKnobId, kModeMenuId});
}

bool GroupGlideModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    return GroupIntModBaseModule::onControlEvent(controlId, code, data) || WriteControlValue(controlId, code, data);
}
