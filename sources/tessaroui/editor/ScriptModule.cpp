/*
 * Mirrors the engine's shown script slot in the tabs, the scripted panel and the editor. The
 * engine holds the choice: a tab click only writes it there, wakes the editor and notifies the
 * form manager, and shownSlot_ changes in RefreshFromEngine. That refresh sets the tabs, rebuilds
 * the scripted panel, shows or hides the editor and then has PlaceParts stack the two. The control
 * pointers are found in initialize and stay null for a control the form lacks, so their users test
 * them.
 */
#include "tessaroui/editor/ScriptModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParScript.h"
#include "tessaroui/editor/ScriptEditModule.h"
#include "tessaroui/editor/ScriptSlotLookup.h"
#include "tessaroui/editor/ScriptSubFormCtrls.h"
#include "tessaroui/editor/ScriptUIModule.h"
#include "tessaroui/editor/ScriptUIModuleSFC.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/SwitchControl.h"

void ScriptModule::SetProgramIndex(int32_t programIndex)
{
    programIndex_ = programIndex;
    // The editor learns the new program at once; the scripted panel and the tabs follow at the
    // next refresh.
    if (ScriptEditModule* editor = GetEditor()) editor->SetScript(programIndex_, shownSlot_);
}

void ScriptModule::initialize()
{
    // A second run would add this panel to the tabs as a listener again.
    if (isInitialised()) return;
    Module::initialize();
    setMinimumSize(true, {100, 20});
    for (size_t slot = 0; slot < kTabIds.size(); ++slot) {
        tabs_[slot] = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kTabIds[slot]));
        if (tabs_[slot] != nullptr) tabs_[slot]->addListener(this);
    }
    scriptedHost_ = dynamic_cast<ScriptUIModuleSFC*>(findControl(kScriptedHostId));
    editorHost_ = dynamic_cast<ScriptEditSubFormCtrl*>(findControl(kEditorHostId));
}

ScriptUIModule* ScriptModule::GetScriptedPanel() const
{
    return scriptedHost_ != nullptr ? scriptedHost_->GetModule() : nullptr;
}

ScriptEditModule* ScriptModule::GetEditor() const
{
    return editorHost_ != nullptr ? editorHost_->GetModule() : nullptr;
}

bool ScriptModule::IsEditorShown() const { return editorHost_ != nullptr && editorHost_->isVisible() && GetEditor() != nullptr; }

OV::VUX::SwitchControl* ScriptModule::GetTab(int32_t scriptSlot) const
{
    // The range check comes before the cast, which would turn -1 into a huge index.
    return BParScriptSlots::IsStoredSlot(scriptSlot) ? tabs_[static_cast<size_t>(scriptSlot)] : nullptr;
}

bool ScriptModule::ShowsMultiScripts() const
{
    const ScriptUIModule* scripted = GetScriptedPanel();
    return scripted != nullptr && scripted->ShowsMultiScripts();
}

bool ScriptModule::showsScripts() const
{
    const BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return false;
    // The multi needs no program, so -1 passes only when the scripted panel is the multi's.
    return ShowsMultiScripts() || (programIndex_ >= 0 && engine->GetProgram(programIndex_) != nullptr);
}

std::string ScriptModule::TabText(const BParScript& slot)
{
    if (slot.textA.GetLength() > 0) return slot.textA.c_str();
    // A lone line break is what an emptied editor leaves.
    return slot.text.GetLength() > 1 ? kEditedTab : kEmptyTab;
}

bool ScriptModule::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    for (size_t slot = 0; slot < kTabIds.size(); ++slot) {
        // The slot is the position in kTabIds, not the id itself: id 5 is slot 1 and id 4 is slot
        // 4.
        if (kTabIds[slot] != controlId) continue;
        BEngineOperations* engine = GetEngine();
        // showsScripts is false without an engine, so it has to stand before the call through the
        // pointer. A refused click still counts as handled.
        if (!showsScripts() || !engine->ScriptSlotEdits().SetShownScriptSlot(programIndex_, static_cast<int32_t>(slot))) return true;
        if (ScriptEditModule* editor = GetEditor()) editor->SetActive(true);
        const ModuleNotification entry{programIndex_, 0};
        NotifyFormManager(&entry, true);
        return true;
    }
    return false;
}

void ScriptModule::RefreshFromEngine()
{
    if (!showsScripts() || !CanRefreshNow()) return;
    BEngineOperations* engine = GetEngine();
    shownSlot_ = engine->ScriptSlotEdits().GetShownScriptSlot(programIndex_);
    for (int32_t slot = 0; slot < BParScriptSlots::kStoredCount; ++slot) {
        OV::VUX::SwitchControl* tab = GetTab(slot);
        if (tab == nullptr) continue;
        tab->setState(slot == shownSlot_ ? 1 : 0);
        tab->setText(TabText(*FindShownScriptSlot(engine, programIndex_, slot)));
    }
    if (ScriptUIModule* scripted = GetScriptedPanel()) {
        // The slot is set before the rebuild, which takes the height PlaceParts reads further down
        // from the right script.
        scripted->SetScript(programIndex_, shownSlot_);
        scripted->RebuildScriptUI(true);
        scriptedHost_->setVisible(true);
        scriptedHost_->setEnabled(true);
    }
    const BParScript& shown = *FindShownScriptSlot(engine, programIndex_, shownSlot_);
    // A locked source stays out of sight until its password was given.
    const bool editorOpen = shown.IsEditorOpen() && (!shown.IsLocked() || shown.unlocked);
    if (editorHost_ != nullptr) {
        editorHost_->setVisible(editorOpen);
        editorHost_->setEnabled(editorOpen);
    }
    // Runs after both hosts have their visibility, because a hidden one takes no room.
    PlaceParts();
    // Shown first: a hidden panel does not refresh.
    if (ScriptEditModule* editor = GetEditor()) {
        editor->SetScript(programIndex_, shownSlot_);
        editor->SetEditable(editorOpen);
        editor->RefreshFromEngine();
    }
}

void ScriptModule::PlaceParts()
{
    // With the scripted panel at top 20 and 100 high, bottom becomes 120; an editor 300 high then
    // spans 120 to 420, and height_ is 420. With neither shown, height_ is 0.
    int32_t bottom = 0;
    if (const ScriptUIModule* scripted = GetScriptedPanel(); scripted != nullptr && scriptedHost_->isVisible()) {
        const OV::GP::Rect area = scriptedHost_->getRect();
        scriptedHost_->setRect({area.left, area.top, area.right, area.top + scripted->GetPanelHeight()});
        bottom = area.top + scripted->GetPanelHeight();
    }
    if (editorHost_ != nullptr && editorHost_->isVisible()) {
        const OV::GP::Rect own = editorHost_->getRect();
        // The editor keeps its own height and moves only vertically, up to 0 when no scripted
        // panel is visible.
        editorHost_->setRect({own.left, bottom, own.right, bottom + own.height()});
        bottom += own.height();
    }
    height_ = bottom;
}
