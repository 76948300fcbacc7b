/*
 * Shows the script panel that an instrument uses as its view, with a row of tabs when several
 * script slots offer one. A click on a tab only changes the slot in the engine and notifies the
 * forms; the panel follows when Rebuild or RefreshFromEngine runs. Both ask the engine what
 * changed and rebuild as much as that calls for, mostly through rebuildView, which also lays out
 * the tabs. `slots_` links the two sides: entry k is the script slot behind tab k, or -1.
 */
#include "tessaroui/editor/PerfViewModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParScript.h"
#include "engine/patch/BProgram.h"
#include "tessaroui/editor/ScriptSlotLookup.h"
#include "vux/core/src/controls/Control.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/detail/PanelItem.h"
#include "vux/core/src/forms/FormContainer.h"

namespace {

// The script slot the instrument shows as its view; 0 before any has one.
int32_t shownViewSlot(const BProgram& program)
{
    // An index outside the script slots falls back to 0, so callers can use the result as a slot
    // without a check.
    const int32_t shown = program.GetPerfViewScriptIndex();
    return shown >= 0 && shown < BProgram::kScriptSlots ? shown : 0;
}

} // namespace

void PerfViewModule::SetProgram(int32_t programIndex, int32_t scriptSlot)
{
    // A valid slot is taken as given; any other value, such as -1, means the slot the instrument
    // shows as its view.
    if (scriptSlot >= 0 && scriptSlot < BProgram::kScriptSlots) {
        SetScript(programIndex, scriptSlot);
        return;
    }
    BEngineOperations* engine = GetEngine();
    const BProgram* program = engine != nullptr ? engine->GetProgram(programIndex) : nullptr;
    SetScript(programIndex, program != nullptr ? shownViewSlot(*program) : 0);
}

void PerfViewModule::initialize()
{
    // A second run would register this panel as a listener of the tabs again.
    if (isInitialised())
        return;
    ScriptUIModule::initialize();
    tabBar_ = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kTabBarId));
    for (size_t k = 0; k < kTabIds.size(); ++k)
        tabs_[k] = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kTabIds[k]));
    for (OV::VUX::SwitchControl* tab : tabs_)
        if (tab != nullptr) {
            // Tabs start hidden and disabled; rebuildView at the end turns on those that are
            // needed.
            tab->addListener(this);
            tab->setVisible(false);
            tab->setEnabled(false);
        }
    if (tabBar_ != nullptr) {
        tabBar_->setVisible(false);
        tabBar_->setEnabled(false);
    }
    rebuildView(false);
}

void PerfViewModule::SetUnderBanner(bool under)
{
    if (under == underBanner_)
        return;
    underBanner_ = under;
    setBackgroundMode(under ? OV::VUX::DETAIL::PanelItem::kNoFill : OV::VUX::DETAIL::PanelItem::kColourFill);
}

void PerfViewModule::drawBackground(OV::UIA::Picture& picture, const OV::GP::Rect& full, const OV::GP::Rect& clip)
{
    // Nothing is painted here, so what lies beneath shows through.
    if (underBanner_)
        return;
    ScriptUIModule::drawBackground(picture, full, clip);
}

int32_t PerfViewModule::shownTabCount() const
{
    int32_t shown = 0;
    for (const OV::VUX::SwitchControl* tab : tabs_)
        if (tab != nullptr && tab->isVisible())
            ++shown;
    return shown;
}

// Fills the tabs from the instrument's view slots, then rebuilds the script's widgets if needed.
// `viewChanged` forces a full rebuild; without it the widgets may be refreshed in part or left
// alone.
void PerfViewModule::rebuildView(bool viewChanged)
{
    BEngineOperations* engine = GetEngine();
    const BProgram* program = engine != nullptr ? engine->GetProgram(GetProgramIndex()) : nullptr;
    if (program == nullptr)
        return;
    slots_.fill(-1);
    size_t listed = 0;
    // Packs the slots whose bit is set to the front: with bits 0, 3 and 5 set, `slots_` begins 0,
    // 3, 5 and the rest stay -1.
    for (int32_t slot = 0; slot < static_cast<int32_t>(slots_.size()); ++slot)
        if (((program->GetPerfViewMask() >> slot) & 1u) != 0)
            slots_[listed++] = slot;
    const int32_t shown = shownViewSlot(*program);
    int32_t active = -1;
    for (size_t k = 0; k < tabs_.size(); ++k) {
        OV::VUX::SwitchControl* tab = tabs_[k];
        if (tab == nullptr)
            continue;
        // A single view needs no tab to choose it, so tabs appear from two on.
        const bool visible = listed >= 2 && slots_[k] >= 0;
        tab->setVisible(visible);
        tab->setEnabled(visible);
        if (!visible)
            continue;
        // A one-letter title names nothing: the tab keeps its number.
        const BParScript* slot = FindShownScriptSlot(engine, GetProgramIndex(), slots_[k]);
        if (slot != nullptr && slot->textA.GetLength() > 1)
            tab->setText(slot->textA.c_str());
        const bool on = slots_[k] == shown;
        tab->setState(on ? 1 : 0);
        tab->setTextInsetLeft(on ? 7 : 5);
        tab->setTextInsetTop(on ? -3 : -1);
        if (on)
            active = static_cast<int32_t>(k);
    }
    if (tabBar_ != nullptr) {
        tabBar_->setVisible(shownTabCount() > 1);
        // Stays -1 when none of the visible tabs belongs to the shown slot.
        tabBar_->setState(active);
    }
    // Asked before ChooseScript, while GetScriptSlot still names the slot drawn so far.
    const bool propertiesChanged = engine->TakeScriptPropertiesChanged(GetProgramIndex(), GetScriptSlot());
    if (!viewChanged && !propertiesChanged && GetScriptSlot() == shown && HasWidgets())
        return;
    // Changed script properties alone do not make the rebuild full; a new view, another slot,
    // missing widgets or the engine's request do.
    const bool full = viewChanged || GetScriptSlot() != shown || !HasWidgets() ||
                      engine->IsScriptUIRebuildNeeded(GetProgramIndex(), shown);
    // The slot must be chosen first, as RebuildScriptUI is not told which one to build.
    ChooseScript(GetProgramIndex(), shown);
    RebuildScriptUI(full);
    if (full)
        ++fullRebuilds_;
}

void PerfViewModule::Rebuild()
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || GetProgramIndex() < 0)
        return;
    // Fetched in a statement of its own, so the call is made whatever the second condition says.
    const bool viewChanged = engine->ScriptSlotEdits().TakePerformanceViewChanged(GetProgramIndex());
    rebuildView(viewChanged || engine->IsScriptUIRebuildNeeded(GetProgramIndex(), GetScriptSlot()));
}

// Tries the largest change first: a changed view rebuilds tabs and widgets, a changed script its
// widgets, and otherwise the base class refreshes.
void PerfViewModule::RefreshFromEngine()
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || GetProgramIndex() < 0 || !CanRefreshNow())
        return;
    // A view the header hides waits until it is shown, which rebuilds it.
    const auto* host = dynamic_cast<const OV::VUX::Control*>(getOwner());
    // Returns before the change is taken from the engine, so it is still pending when the view is
    // shown. An owner that is no control does not hold the refresh back.
    if (host != nullptr && !host->isVisible())
        return;
    if (engine->ScriptSlotEdits().TakePerformanceViewChanged(GetProgramIndex())) {
        rebuildView(true);
        return;
    }
    if (engine->IsScriptUIRebuildNeeded(GetProgramIndex(), GetScriptSlot())) {
        RebuildScriptUI(true);
        ++fullRebuilds_;
        return;
    }
    ScriptUIModule::RefreshFromEngine();
}

bool PerfViewModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code == OV::VUX::ControlNotice::kValueChanged)
        for (size_t k = 0; k < kTabIds.size(); ++k) {
            // A tab without a slot is passed over, and its event goes to the base class.
            if (kTabIds[k] != controlId || slots_[k] < 0)
                continue;
            BEngineOperations* engine = GetEngine();
            // The event counts as handled even when the engine does not take the slot, but then
            // nobody is notified.
            if (engine == nullptr || !engine->ScriptSlotEdits().SetPerformanceViewSlot(GetProgramIndex(), slots_[k]))
                return true;
            const ModuleNotification none{-1, 0};
            NotifyFormManager(&none, false);
            const ModuleNotification instrument{GetProgramIndex(), 0};
            NotifyFormManager(&instrument, true);
            return true;
        }
    return ScriptUIModule::onControlEvent(controlId, code, data);
}

void PerfViewModule::setSize(OV::UIA::Size size)
{
    // Read before the base class applies the new size, since the tabs' distance from the bottom is
    // measured against the old height.
    const int32_t before = getSize().height;
    ScriptUIModule::setSize(size);
    for (OV::VUX::SwitchControl* tab : tabs_) {
        if (tab == nullptr)
            continue;
        const OV::GP::Rect r = tab->getRect();
        // Keeps that distance: a tab with its top at 80 in a height of 100 moves to 150 - (100 -
        // 80) = 130 when the height becomes 150.
        const int32_t top = size.height - (before - r.top);
        if (top != r.top)
            tab->setRect({r.left, top, r.right, top + r.height()});
    }
    if (tabBar_ != nullptr) {
        const OV::GP::Rect r = tabBar_->getRect();
        // The bar keeps its own height and always ends at the bottom edge.
        tabBar_->setRect({r.left, size.height - r.height(), r.right, size.height});
    }
}
