/*
 * Runs the edit view's scrolling column: it looks up the form's host controls, mirrors the edited
 * instrument's open flags onto them and stacks whatever is visible from top to bottom. Switches
 * and keys reach setters that store a flag in the BProgram and then send a ModuleNotification
 * through the owner; they do not show or hide controls themselves. UpdateEditorToggles turns the
 * flags into visibility, and Layout calls it before placing anything. Whether an editor sits in
 * its own window is kept in this view, not in the instrument. The hosts are found in initialize,
 * and without a header or an edited instrument Layout does nothing.
 */
#include "tessaroui/editor/InstEdit.h"

#include "engine/face/BEngineOperations.h"
#include "tessaroui/editor/EditViewHeader.h"
#include "tessaroui/editor/InstEditModule.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/editor/MapPopup.h"
#include "tessaroui/editor/SamplePopup.h"
#include "tessaroui/panels/Module.h"
#include "tessaroui/editor/ScriptEditModule.h"
#include "tessaroui/editor/ScriptModule.h"
#include "tessaroui/editor/ScriptUIModule.h"
#include "tessaroui/editor/ScriptSubFormCtrls.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "usagedata/UsageTimeTracker.h"
#include "engine/patch/BProgram.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/frames/WindowingFrame.h"

#include <initializer_list>

namespace {
constexpr int32_t kEditScrollBarAlways = 2;
}

// Constructor and destructor are defaulted here and not in the header, because the unique_ptr
// members hold popup types that the header only forward-declares; destroying them needs the
// complete types included above.
InstEdit::InstEdit() = default;

InstEdit::~InstEdit() = default;

void InstEdit::release()
{
    // The windows' panels go before the rack they report to.
    mapPopup_.reset();
    samplePopup_.reset();
    OV::VUX::ScrollableForm::release();
}

// Returns true for a window that already exists, so detaching again reuses it. The close callback
// is a plain function pointer with this view passed as void*, so the lambdas handed in cannot
// capture anything and must cast the pointer back to InstEdit.
template <typename Popup>
bool InstEdit::makePopup(std::unique_ptr<Popup>& popup, void (*onClose)(void*))
{
    if (popup != nullptr) return true;
    if (owner_ == nullptr) return false;
    // Form services and windowing frame may each be null; the window is then made with a null
    // parent or a null form manager.
    PanelFormServices* forms = owner_->GetFormServices();
    OV::VUX::WindowingFrame* frame = forms != nullptr ? forms->Forms().getWindowingFrame() : nullptr;
    // Owned by the main window, so it stays above it and goes with it.
    popup = std::make_unique<Popup>(getResourceManager(), frame != nullptr ? frame->getWindowOf() : nullptr,
                                    owner_->GetHost(), forms != nullptr ? &forms->Forms() : nullptr);
    popup->SetCloseCallback(onClose, this);
    return true;
}

// The flag is set before the notice goes out, so whoever updates the view in response reads the
// new state. With no edited instrument the window is still shown or hidden, but no notice is sent.
// The popup may be null when an editor is put back that never had a window.
void InstEdit::showDetached(EditorPopup* popup, bool& detachedFlag, bool detached)
{
    detachedFlag = detached;
    if (popup != nullptr) popup->Show(detached);
    const int32_t program = GetEditedProgram();
    if (program < 0) return;
    const ModuleNotification entry{program, 0};
    owner_->NotifyFormManager(&entry, true);
}

void InstEdit::SetMappingEditorDetached(bool detached)
{
    // Only detaching needs an edited instrument. Putting the editor back must work without one, or
    // the window could not be closed after its instrument has gone.
    if (owner_ == nullptr || (detached && GetEditedProgram() < 0)) return;
    // The window's close callback comes back into this method with false, so closing the window
    // and switching back from the view take the same path. The popup object is kept until release
    // and is shown again next time.
    if (detached && !makePopup(mapPopup_, [](void* view) { static_cast<InstEdit*>(view)->SetMappingEditorDetached(false); }))
        return;
    showDetached(mapPopup_.get(), mapDetached_, detached);
}

void InstEdit::SetWaveEditorDetached(bool detached)
{
    if (owner_ == nullptr || (detached && GetEditedProgram() < 0)) return;
    if (detached && !makePopup(samplePopup_, [](void* view) { static_cast<InstEdit*>(view)->SetWaveEditorDetached(false); }))
        return;
    showDetached(samplePopup_.get(), waveDetached_, detached);
}

void InstEdit::initialize()
{
    OV::VUX::ScrollableForm::initialize();
    setBackgroundColor(kBackgroundColour);
    setVerticalBarColor(kScrollBarColour);
    setVerticalScrollBarMode(kEditScrollBarAlways);
    setHorizontalScrollBarMode(0);
    // Starts empty; Layout sets the real content size once the column has been stacked.
    setBaseSize({0, 0});
    // The static_cast checks nothing, so the control made under kHeaderTypeName has to be a
    // SubFormControl.
    header_ = static_cast<OV::VUX::SubFormControl*>(findControlOfType(kHeaderId, kHeaderTypeName));
    getControlAs(sourceHost_, kSourceHostId);
    getControlAs(mapHost_, kMappingEditorHostId);
    getControlAs(waveHost_, kWaveEditorHostId);
    getControlAs(groupEditorHost_, kGroupEditorHostId);
    // These three ids must match the ones onControlEvent accepts: a switch without the listener
    // stores nothing when clicked, and one it does not accept is ignored there.
    for (int32_t id : {kMappingEditorSwitchId, kWaveEditorSwitchId, kScriptEditorSwitchId})
        if (OV::VUX::Control* toggle = findControl(id)) toggle->addListener(this);
    getControlAs(groupChainHost_, kGroupChainHostId);
    getControlAs(groupAmpHost_, kGroupAmpHostId);
    getControlAs(insertChainHost_, kInsertChainHostId);
    if (insertChainHost_ != nullptr) insertChainHost_->SetLocationKind(InstEditModule::kInsertChain);
    getControlAs(sendChainHost_, kSendChainHostId);
    getControlAs(mainChainHost_, kMainChainHostId);
    if (mainChainHost_ != nullptr) mainChainHost_->SetLocationKind(InstEditModule::kMainChain);
    getControlAs(busSectionHost_, kBusSectionHostId);
    getControlAs(busChainHost_, kBusChainHostId);
    getControlAs(busAmpHost_, kBusAmpHostId);
    if (busAmpHost_ != nullptr) busAmpHost_->SetFollowsSelectedBus(true);
    const int32_t separatorIds[] = {kBusSeparatorId, kInsertSeparatorId, kSendSeparatorId, kMainSeparatorId,
                                    kModulationSeparatorId};
    // Section kinds count from 1 and the array from 0, so kind 1 (buses) lands in separators_[0]
    // and kind 5 (modulation) in separators_[4]. The id list must stay in kind order, and
    // kSectionKinds must not exceed its five entries.
    for (int32_t kind = 1; kind <= BProgram::kSectionKinds; ++kind) getControlAs(separators_[kind - 1], separatorIds[kind - 1]);
    if (EditViewHeader* header = headerPanel()) header->SetInEditor(true);
}

// Looked up on each call instead of being stored, so a sub form that was replaced is never reached
// through an old pointer. A sub form of another type also gives null.
EditViewHeader* InstEdit::headerPanel() const
{
    return header_ != nullptr ? dynamic_cast<EditViewHeader*>(header_->getSubForm()) : nullptr;
}

// A result of 0 or more proves that owner_ and its engine are set. showDetached, setEditorShown
// and onEditorKey rely on such a test when they use them.
int32_t InstEdit::GetEditedProgram() const
{
    const BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    return engine != nullptr ? engine->GetEditedProgram() : -1;
}

void InstEdit::UpdateHeader()
{
    EditViewHeader* header = headerPanel();
    if (header == nullptr) return;
    // The index goes in before the refresh, which would otherwise run for the previous instrument.
    // It is passed on even when it is -1.
    header->SetProgramIndex(GetEditedProgram());
    header->RefreshFromEngine();
    updateScriptPanel();
}

ScriptModule* InstEdit::GetScriptSlotPanel() const
{
    return script_ != nullptr ? script_->GetModule() : nullptr;
}

ScriptUIModule* InstEdit::GetScriptPanel() const
{
    ScriptModule* slots = GetScriptSlotPanel();
    return slots != nullptr ? slots->GetScriptedPanel() : nullptr;
}

// Makes the script slot control on the first call with an edited instrument and reuses it
// afterwards; each later call only updates visibility, program index and contents. It ends in
// Layout because showing or hiding the panel moves everything below it.
void InstEdit::updateScriptPanel()
{
    const int32_t program = GetEditedProgram();
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (engine == nullptr || program < 0 || header_ == nullptr) return;
    if (script_ == nullptr) {
        script_ = new ScriptSubFormCtrl();
        script_->setId(kScriptPanelId);
        script_->setFormId(ScriptModule::kFormId);
        const OV::GP::Rect below = header_->getRect();
        // Only a starting rectangle under the header. While the panel is visible, Layout replaces
        // it with one that starts below the tab bar and has the panel's own height.
        script_->setRect({below.left, below.bottom, below.left + ScriptUIModule::kWidth, below.bottom + 96});
        // The panel adopts the rack's host while it is made.
        ModuleHost* host = owner_->GetHost();
        if (host != nullptr) host->BeginModuleCreation();
        addControl(script_);
        if (host != nullptr) host->EndModuleCreation();
    }
    if (ScriptModule* panel = script_->GetModule(); panel != nullptr && engine->GetProgram(program) != nullptr) {
        // Shown before the refresh: a hidden panel does not refresh.
        showScriptEditor(engine->GetProgram(program)->editorOpenScript != 0);
        panel->SetProgramIndex(program);
        panel->RefreshFromEngine();
    }
    Layout();
}

// Acts on the host control, whose visibility is what Layout and wheelOverScriptEditor ask for.
// Before updateScriptPanel has made the control there is nothing to do.
void InstEdit::showScriptEditor(bool shown)
{
    if (script_ == nullptr) return;
    script_->setVisible(shown);
    script_->setEnabled(shown);
}

// The pointer to member lets one method serve all four editor flags. It stores and notifies even
// when the value is unchanged; setEditorShownOnChange filters that case out. The notice comes last
// so that its receivers find the new flag in the instrument.
void InstEdit::setEditorShown(uint8_t BProgram::*flag, bool shown)
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t program = GetEditedProgram();
    if (engine == nullptr || program < 0 || engine->GetProgram(program) == nullptr) return;
    engine->GetProgram(program)->*flag = shown ? 1 : 0;
    const ModuleNotification entry{program, 0};
    owner_->NotifyFormManager(&entry, true);
}

void InstEdit::SetMappingEditorShown(bool shown) { setEditorShown(&BProgram::editorOpenMap, shown); }

void InstEdit::SetWaveEditorShown(bool shown) { setEditorShown(&BProgram::editorOpenSample, shown); }

void InstEdit::setEditorShownOnChange(uint8_t BProgram::*flag, bool shown)
{
    const BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t program = GetEditedProgram();
    const BProgram* edited = engine != nullptr && program >= 0 ? engine->GetProgram(program) : nullptr;
    // Compares as booleans, so any nonzero byte counts as open: a stored 1 with shown true sends
    // no notice, while a stored 0 does.
    if (edited != nullptr && (edited->*flag != 0) != shown) setEditorShown(flag, shown);
}

void InstEdit::SetGroupEditorShown(bool shown) { setEditorShownOnChange(&BProgram::editorOpenGroup, shown); }

void InstEdit::SetScriptEditorShown(bool shown) { setEditorShownOnChange(&BProgram::editorOpenScript, shown); }

InstEditSubFormCtrl* InstEdit::GetSeparator(int32_t kind) const
{
    return kind >= 1 && kind <= BProgram::kSectionKinds ? separators_[kind - 1] : nullptr;
}

// No owner, no instrument or a kind without a flag all read as closed.
bool InstEdit::isSectionOpen(int32_t kind) const
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t program = GetEditedProgram();
    BProgram* edited = engine != nullptr && program >= 0 ? engine->GetProgram(program) : nullptr;
    const uint8_t* flag = edited != nullptr ? edited->SectionFlag(kind) : nullptr;
    return flag != nullptr && *flag != 0;
}

// Sets switches and visibility only; positions are left to Layout. With no edited instrument the
// switches go to 0 and the hosts are hidden.
void InstEdit::UpdateEditorToggles()
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t program = GetEditedProgram();
    const BProgram* edited = engine != nullptr && program >= 0 ? engine->GetProgram(program) : nullptr;
    const auto showEditor = [this](int32_t switchId, OV::VUX::Control* host, bool shown) {
        if (auto* toggle = dynamic_cast<OV::VUX::SwitchControl*>(findControl(switchId)))
            toggle->setState(shown ? 1 : 0);
        if (host != nullptr) {
            host->setVisible(shown);
            host->setEnabled(shown);
        }
    };
    showEditor(kMappingEditorSwitchId, mapHost_, edited != nullptr && edited->editorOpenMap != 0);
    // Detached, the editor stays in its window whatever the switch says.
    if (mapDetached_ && mapHost_ != nullptr) {
        mapHost_->setVisible(false);
        mapHost_->setEnabled(false);
    }
    showEditor(kWaveEditorSwitchId, waveHost_, edited != nullptr && edited->editorOpenSample != 0);
    // The group editor has its key (F5) but no switch.
    if (groupEditorHost_ != nullptr) {
        const bool groupEditorShown = edited != nullptr && edited->editorOpenGroup != 0;
        groupEditorHost_->setVisible(groupEditorShown);
        groupEditorHost_->setEnabled(groupEditorShown);
    }
    if (waveDetached_ && waveHost_ != nullptr) {
        waveHost_->setVisible(false);
        waveHost_->setEnabled(false);
    }
    // Serves sections 1 to 4, whose hosts are fixed parts of the form. The modulation section has
    // no fixed host here, as its panels are made and removed by UpdateModulatorPanels.
    const auto showSection = [this](int32_t kind, std::initializer_list<InstEditSubFormCtrl*> hosts) {
        const bool open = isSectionOpen(kind);
        for (InstEditSubFormCtrl* host : hosts) {
            if (host == nullptr) continue;
            host->setVisible(open);
            host->setEnabled(open);
        }
    };
    // The switch gets no host because the script panel is made later than the others and may not
    // exist yet; showScriptEditor on the next line handles it.
    showEditor(kScriptEditorSwitchId, nullptr, edited != nullptr && edited->editorOpenScript != 0);
    showScriptEditor(edited != nullptr && edited->editorOpenScript != 0);
    showSection(1, {busSectionHost_, busChainHost_, busAmpHost_});
    showSection(2, {insertChainHost_});
    showSection(3, {sendChainHost_});
    showSection(4, {mainChainHost_});
}

// Reads the new state from the switch itself, not from the event data. Returning false leaves
// events of other controls, and those without an edited instrument, unhandled.
bool InstEdit::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code != OV::VUX::ControlNotice::kValueChanged || GetEditedProgram() < 0) return false;
    if (controlId != kMappingEditorSwitchId && controlId != kWaveEditorSwitchId && controlId != kScriptEditorSwitchId)
        return false;
    const auto* toggle = dynamic_cast<const OV::VUX::SwitchControl*>(findControl(controlId));
    const bool on = toggle != nullptr && toggle->getState() > 0;
    if (controlId == kWaveEditorSwitchId)
        SetWaveEditorShown(on);
    else if (controlId == kScriptEditorSwitchId)
        SetScriptEditorShown(on);
    else
        SetMappingEditorShown(on);
    return true;
}

// Visibility is brought up to date first because stacking skips hidden controls. From then on y is
// the bottom edge of what has been placed, so the order of the calls below is the order on screen.
void InstEdit::Layout()
{
    if (GetEditedProgram() < 0 || header_ == nullptr) return;
    UpdateEditorToggles();
    const OV::GP::Rect header = header_->getRect();
    const OV::VUX::Control* tabBar = findControl(kTabBarId);
    int32_t y = tabBar != nullptr ? tabBar->getRect().bottom : header.bottom;
    if (ScriptModule* panel = GetScriptSlotPanel(); panel != nullptr && script_->isVisible()) {
        // Parts are placed before the height is read, since that height both sizes the control and
        // moves y. A non-null slot panel implies that script_ is set.
        panel->PlaceParts();
        script_->setRect({header.left, y, header.left + ScriptUIModule::kWidth, y + panel->GetPanelHeight()});
        y += panel->GetPanelHeight();
    }
    // Keeps a control's left, right and height and changes only its vertical position. With y at
    // 300, a host 120 high gets 300 to 420 and the next one starts at 420.
    auto stack = [&](OV::VUX::Control* control) {
        if (control == nullptr || !control->isVisible()) return;
        const OV::GP::Rect r = control->getRect();
        control->setRect({r.left, y, r.right, y + r.height()});
        y += r.height();
    };
    auto stackPanel = [&](InstEditModule* panel) {
        if (panel != nullptr) stack(panel->GetHostControl());
    };
    stack(groupEditorHost_);
    auto stackRouting = [&](int32_t category) {
        for (InstEditModule* row : routing_[category]) stackPanel(row);
    };
    stack(mapHost_);
    stack(waveHost_);
    stack(sourceHost_);
    stackRouting(0);
    stack(groupChainHost_);
    stackPanel(groupEffect_);
    stackRouting(1);
    stack(groupAmpHost_);
    stackRouting(2);
    stackPanel(upDownMix_);
    // Each title bar overlaps the bottom pixel row of what is above it.
    auto separator = [&](int32_t kind) {
        InstEditSubFormCtrl* bar = GetSeparator(kind);
        if (bar == nullptr) return;
        // With y at 500, a bar 20 high is placed from 499 to 519 and covers row 499.
        --y;
        stack(bar);
    };
    separator(1);
    stack(busSectionHost_);
    stack(busChainHost_);
    stackPanel(busEffect_);
    stack(busAmpHost_);
    separator(2);
    stack(insertChainHost_);
    stackPanel(insertEffect_);
    separator(3);
    stack(sendChainHost_);
    stackPanel(sendEffect_);
    separator(4);
    stack(mainChainHost_);
    stackPanel(mainEffect_);
    separator(5);
    // Each modulator's panel, then its modulation rows.
    for (int32_t i = 0; i < 16; ++i) {
        stackPanel(modulators_[i]);
        // Categories 0 to 2 belong to source, group effect and amplifier, so modulator 0 uses
        // routing_[3] and modulator 15 uses routing_[18], the last of the 19.
        stackRouting(3 + i);
    }
    // The plate closes the column, over the last bar's bottom row as the bars do.
    if (OV::VUX::Control* plate = findControl(kBottomPlateId); plate != nullptr && plate->isVisible()) {
        --y;
        stack(plate);
    }
    // By now y is the bottom of the last visible part, so the scroll range ends with the column.
    setBaseSize({header.width() - 1, y});
}

// Each key passes the opposite of the stored flag, so pressing it twice restores the state. The
// engine is used without a test: onEvent calls this only when an instrument is being edited.
bool InstEdit::onEditorKey(uint32_t key)
{
    const BProgram* edited = owner_->GetEngine()->GetProgram(GetEditedProgram());
    if (edited == nullptr) return false;
    if (key == OV::UIA::keyF(5)) SetGroupEditorShown(edited->editorOpenGroup == 0);
    else if (key == OV::UIA::keyF(6)) SetMappingEditorShown(edited->editorOpenMap == 0);
    else if (key == OV::UIA::keyF(7)) SetWaveEditorShown(edited->editorOpenSample == 0);
    else if (key == OV::UIA::keyF(8)) SetScriptEditorShown(edited->editorOpenScript == 0);
    else return false;
    return true;
}

bool InstEdit::onEvent(int32_t event, void* record, intptr_t extra)
{
    // A disabled view reports every event as handled, ticks included, so neither the popups nor
    // the base form see them.
    if (!enabled_) return true;
    // Every release inside the view counts once, whichever of its panels takes it.
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr)
        UsageTimeTracker::instance().countPanelClick(kUsagePanel,
                                                     static_cast<const OV::UIA::MouseButtonRecord*>(record)->click);
    // Does not return here: the tick goes on to the base form as well.
    if (event == OV::VUX::ToolkitEvent::kTick) {
        if (mapPopup_ != nullptr) mapPopup_->Tick();
        if (samplePopup_ != nullptr) samplePopup_->Tick();
    }
    if (event == OV::UIA::WindowEvent::kKeyDown && record != nullptr && GetEditedProgram() >= 0) {
        const auto* key = static_cast<const OV::UIA::KeyRecord*>(record);
        const uint32_t modifiers = OV::UIA::kKeyShift | OV::UIA::kKeyCtrl;
        // F5 to F8 switch the group, mapping, wave and script editors.
        const bool plain = (key->key & modifiers) == 0;
        if (plain && onEditorKey(key->key)) return true;
        // The key left of the 1 goes back to where the last navigation came from.
        if ((key->position == 0 || key->position == '~') && plain &&
            !OV::UIA::isTextEntryActive()) {
            NavigateTo(kNavigateBack);
            return true;
        }
    }
    if (event == OV::UIA::WindowEvent::kMouseWheel && wheelOverScriptEditor(record)) {
        ScriptEditModule* editor = GetScriptSlotPanel()->GetEditor();
        return editor->onEvent(event, record, extra);
    }
    return OV::VUX::ScrollableForm::onEvent(event, record, extra);
}

// The view would take the wheel first; over the script editor it means the source.
bool InstEdit::wheelOverScriptEditor(const void* record)
{
    // The forms keep their own flags while their hosts hide them: the hosts say what is shown.
    ScriptModule* slots = GetScriptSlotPanel();
    // The order of the tests matters: slots being non-null implies that script_ exists, so script_
    // can be read next without its own test.
    if (record == nullptr || slots == nullptr || !script_->isVisible() || !slots->IsEditorShown()) return false;
    ScriptEditModule* editor = slots->GetEditor();
    const auto* wheel = static_cast<const OV::UIA::WheelRecord*>(record);
    OV::GP::Point at{wheel->x, wheel->y};
    // The record's point lies in the view; the editor's origin goes through the content.
    OV::VUX::Form::formPointToWindow(at);
    // Both points end up in window coordinates, so the comparison holds wherever the column is
    // scrolled.
    OV::GP::Point origin{0, 0};
    editor->formPointToWindow(origin);
    const OV::UIA::Size size = editor->getSize();
    // Left and top edges are inside, right and bottom edges outside: an editor at x 100 and 600
    // wide takes 100 to 699.
    return at.x >= origin.x && at.y >= origin.y && at.x < origin.x + size.width && at.y < origin.y + size.height;
}
