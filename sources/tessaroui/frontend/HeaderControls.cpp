/*
 * Drives the two header strips: fills their menus, keeps their meters current and turns keys,
 * buttons and menu choices into commands or view changes. Input arrives through onEvent and
 * onControlEvent. View choices change flags on the TessaroFormManager, and refreshWorkspaceMenu
 * copies those flags back into the menu's checks, so the manager and not the menu holds the state.
 * The mini strip takes the same paths with its own ids, entry lists and a few handlers. initialize
 * has to come first, since it finds the controls and registers the listeners; a menu or label it
 * does not find stays null and is skipped later.
 */
#include "tessaroui/frontend/HeaderControls.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BHostTransport.h"
#include "engine/patch/BBank.h"
#include "memory/BPoolString.h"
#include "tessaroui/frontend/FileMenu.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/TranslateText.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/menus/ButtonMenuControl.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace {

// Gives null for a null strip, for one without a sub-form and for one whose sub-form is of another
// class, so the static methods need a single test. The mini form passes too, as it derives from
// HeaderControls.
HeaderControls* headerStripForm(const OV::VUX::SubFormControl* strip)
{
    return strip != nullptr ? dynamic_cast<HeaderControls*>(strip->getSubForm()) : nullptr;
}

// The menu's check states are 1 for checked and 2 for unchecked; a plain cast of the bool would
// give 0 for the second.
int32_t headerCheckState(bool flag)
{
    return flag ? 1 : 2;
}

// Sends the command as a window event, so shortcuts and the options button end up in the manager's
// own event handling. The record lives on the stack and is gone once this returns.
void headerPostCommand(TessaroFormManager* manager, int32_t command)
{
    if (manager == nullptr) return;
    OV::UIA::CommandRecord record;
    record.command = command;
    manager->handleEvent(OV::UIA::WindowEvent::kCommand, &record);
}

std::string headerDecimal(int32_t value, const char* suffix)
{
    return std::to_string(value) + suffix;
}

} // namespace

void HeaderControls::initialize()
{
    // A second run would register the listeners again and append a second set of workspace
    // entries, because fillWorkspaceMenu does not clear the menu.
    if (isInitialised()) return;
    Module::initialize();
    // Stored at this one moment, so GetResourceWidth still reports the starting width after the
    // strip has been resized.
    resourceWidth_ = getSize().width;
    const MeterIds ids = meterIds();
    getControlAs(voicesLabel_, ids.voices);
    getControlAs(memoryLabel_, ids.memory);
    getControlAs(cpuLabel_, ids.cpu);
    getControlAs(diskLabel_, ids.disk);
    // The fonts the labels have now are the ones a warning gives way to.
    if (cpuLabel_ != nullptr) cpuFont_ = cpuLabel_->getFontId();
    if (diskLabel_ != nullptr) diskFont_ = diskLabel_->getFontId();
    for (const int32_t id : {ids.options, ids.restart})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    if (auto* mini = dynamic_cast<HeaderControlsMini*>(this))
        for (const int32_t id : {HeaderControlsMini::kPreviousButtonId, HeaderControlsMini::kNextButtonId})
            if (OV::VUX::Control* control = mini->findControl(id)) control->addListener(this);
    Subscribe(4);
    // dynamic_cast keeps null as null, so a missing control and one of another class both leave
    // the pointer null.
    fileMenu_ = dynamic_cast<ButtonMenuControl2*>(findControl(fileMenuId()));
    if (fileMenu_ != nullptr) {
        fileMenu_->addListener(this);
        fileMenu_->setEnabled(true);
        fileMenu_->setVisible(true);
        BuildFileMenu();
    }
    workspaceMenu_ = dynamic_cast<OV::VUX::ButtonMenuControl*>(findControl(workspaceMenuId()));
    // Only workspace menu set-up may follow this return; anything else would be missed by a form
    // without that menu.
    if (workspaceMenu_ == nullptr) return;
    workspaceMenu_->addListener(this);
    fillWorkspaceMenu();
}

// The text is copied into the returned string before the pool string is destroyed.
std::string HeaderControls::FormatByteSize(double bytes)
{
    BPoolString text;
    text.FormatByteSize(bytes);
    return text.c_str();
}

// Called on each tick. The workspace checks come before the engine test, so they follow the view
// flags even without an engine.
void HeaderControls::refreshMeters()
{
    refreshWorkspaceMenu();
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return;
    BHostTransport& transport = engine->HostTransport();
    const int32_t voices = transport.GetActiveVoiceCount();
    // shownVoices_ starts at -1, so a first count of 0 still differs and gets written.
    if (voices != shownVoices_ && voicesLabel_ != nullptr) {
        voicesLabel_->setText(std::to_string(voices));
        shownVoices_ = voices;
    }
    // The countdown starts at 0, so the first tick passes at once and sets it to 3; the next three
    // ticks bring it to 2, 1 and 0 and return, and the fifth passes again.
    if (--slowCountdown_ >= 0) return;
    slowCountdown_ = kSlowPeriod - 1;
    const double memory = transport.GetRackSampleMemory();
    if (memory != shownMemory_ && memoryLabel_ != nullptr) {
        memoryLabel_->setText(FormatByteSize(memory));
        shownMemory_ = memory;
    }
    // The casts drop the fraction: a processor load of 99.9 becomes 99 and stays below the warning
    // limit, and a disk load of 0.256 shows as 25%.
    const auto cpu = static_cast<int32_t>(transport.GetProcessingLoadPercent());
    const auto disk = static_cast<int32_t>(transport.TakeDiskLoad() * 100.0f);
    if (cpuLabel_ != nullptr && (writesUnchangedLoads() || cpu != shownCpu_)) cpuLabel_->setText(headerDecimal(cpu, "%"));
    if (diskLabel_ != nullptr && (writesUnchangedLoads() || disk != shownDisk_))
        diskLabel_->setText(headerDecimal(disk, "%"));
    shownCpu_ = cpu;
    shownDisk_ = disk;
    // Both latches are read and cleared: a warning lasts a slow period at least.
    const bool diskWarning = transport.TakeDiskOverload();
    // The latch call stands left of the || so that it runs in any case; placed after cpu > 99 it
    // would be skipped at full load and the latch would stay set for a later pass.
    const bool cpuWarning = transport.TakeCpuOverload() || cpu > 99;
    if (diskWarning != diskWarningShown_ && diskLabel_ != nullptr) {
        diskLabel_->setFontId(diskWarning ? kWarningFont : diskFont_);
        diskWarningShown_ = diskWarning;
    }
    if (cpuWarning != cpuWarningShown_ && cpuLabel_ != nullptr) {
        cpuLabel_->setFontId(cpuWarning ? kWarningFont : cpuFont_);
        cpuWarningShown_ = cpuWarning;
    }
}

bool HeaderControls::onEvent(int32_t event, void* record, intptr_t extra)
{
    // A suspended strip takes no ticks and no shortcuts, so its meters and countdown stand still;
    // the base class still gets the event.
    if (suspended_) return Module::onEvent(event, record, extra);
    if (event == OV::VUX::ToolkitEvent::kTick) refreshMeters();
    if (event == OV::UIA::WindowEvent::kKeyDown && record != nullptr) {
        const uint32_t code = static_cast<const OV::UIA::KeyRecord*>(record)->key;
        // One code holds the key and its modifiers, which are split here. With Alt held nothing is
        // a shortcut.
        if ((code & OV::UIA::kKeyAlt) == 0 &&
            HandleShortcut(int32_t(code & OV::UIA::kKeyPartMask), (code & OV::UIA::kKeyShift) != 0,
                           (code & OV::UIA::kKeyCtrl) != 0))
            return true;
    }
    return Module::onEvent(event, record, extra);
}

// Call this after changing a view flag. The manager lays out first, then the rack arranges its
// panels, and last the menu's checks are brought in line with the flags.
void HeaderControls::layoutAfterViewChange()
{
    TessaroFormManager* manager = GetFormManager();
    if (manager == nullptr) return;
    manager->Relayout(true);
    if (RackContainerForm* rack = manager->GetRackContainer()) rack->UpdateLayout();
    refreshWorkspaceMenu();
}

// Returning true ends the key's way in onEvent; false hands it on to the base class.
bool HeaderControls::HandleShortcut(int32_t key, bool shift, bool ctrl)
{
    TessaroFormManager* manager = GetFormManager();
    if (manager == nullptr) return false;
    // Matches both cases of a letter: for 'S' these are 83 and 83 - 65 + 97 = 115, which is 's'.
    const auto letter = [&](char c) { return key == c || key == c - 'A' + 'a'; };
    const bool plain = !shift && !ctrl;
    // F9 also counts with Shift or Ctrl held, since only the letter is tied to the modifiers.
    if ((ctrl && !shift && letter('I')) || key == int32_t(OV::UIA::keyF(9))) {
        manager->SetInfoBarShown(manager->showInfoBar == 0);
        return true;
    }
    if (ctrl && !shift && letter('N')) {
        // The command may be refused while the manager is busy, but the key counts as used all the
        // same.
        RunFileCommand(FileMenu::kNewInstrument);
        return true;
    }
    if (ctrl && !shift && letter('O')) {
        headerPostCommand(manager, TessaroFormManager::kOpenCommand);
        return true;
    }
    if (ctrl && letter('S')) {
        BEngineOperations* engine = GetEngine();
        const BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
        // An open instrument or a selected rack slot is enough to save; a negative number means
        // none in both cases.
        const bool editing = engine != nullptr && engine->GetEditedProgram() >= 0;
        // Nothing to save: the key is not used.
        if (!editing && (rack == nullptr || rack->selectedSlot < 0)) return false;
        headerPostCommand(manager, shift ? TessaroFormManager::kSaveInstrumentAsCommand
                                         : TessaroFormManager::kSaveInstrumentCommand);
        return true;
    }
    if (ctrl && !shift && letter('F')) {
        manager->quickloadVisible = manager->quickloadVisible != 0 ? 0 : 1;
        manager->UpdateAfterRackChange(true, false);
        refreshWorkspaceMenu();
        return true;
    }
    if (!plain) return false;
    if (key == int32_t(OV::UIA::keyF(1))) {
        manager->showBrowser = manager->showBrowser != 0 ? 0 : 1;
        manager->RequestRelayout(true);
        refreshWorkspaceMenu();
        return true;
    }
    // Null stands for a key that is none of these three, which is then left unused.
    uint8_t* flag = key == int32_t(OV::UIA::keyF(2))   ? &manager->outputsVisible
                    : key == int32_t(OV::UIA::keyF(3)) ? &manager->keyboardVisible
                    : key == int32_t(OV::UIA::keyF(4)) ? &manager->masterVisible
                                                       : nullptr;
    if (flag == nullptr) return false;
    *flag = *flag != 0 ? 0 : 1;
    layoutAfterViewChange();
    return true;
}

// Replaces the full strip's handling instead of extending it, so Ctrl+S, F1 and the like return
// false here. F3 flips the keyboard flag alone; unlike the menu entry it leaves quickloadVisible
// as it is.
bool HeaderControlsMini::HandleShortcut(int32_t key, bool shift, bool ctrl)
{
    TessaroFormManager* manager = GetFormManager();
    if (manager == nullptr) return false;
    if (ctrl && !shift && (key == 'F' || key == 'f')) {
        manager->quickloadVisible = manager->quickloadVisible != 0 ? 0 : 1;
        manager->UpdateAfterRackChange(true, false);
        return true;
    }
    if (!shift && !ctrl && key == int32_t(OV::UIA::keyF(3))) {
        manager->keyboardVisible = manager->keyboardVisible != 0 ? 0 : 1;
        layoutAfterViewChange();
        return true;
    }
    return false;
}

// Takes the previous and next buttons itself and leaves other notices to the base class. Without
// an engine no slot changes and no notification is sent.
bool HeaderControlsMini::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code == OV::VUX::ControlNotice::kValueChanged &&
        (controlId == kPreviousButtonId || controlId == kNextButtonId)) {
        if (BEngineOperations* engine = GetEngine()) {
            engine->HostTransport().SelectAdjacentSlot(controlId == kNextButtonId ? 1 : -1);
            const ModuleNotification all{-1, 0};
            BroadcastChange(&all, true);
        }
        return false;
    }
    return HeaderControls::onControlEvent(controlId, code, data);
}

// An entry's position is its command id: onControlEvent finds the choice by it and
// refreshWorkspaceMenu sets the check by it. Info must stay third, because SetInfoChecked
// addresses it as kInfoItem, 2. The array is static, so the returned span stays valid.
std::span<const HeaderControls::WorkspaceEntry> HeaderControls::workspaceEntries() const
{
    static constexpr WorkspaceEntry kEntries[] = {
        {"Browser", " (F1)", ViewChoice::kBrowser},   {"Master", " (F4)", ViewChoice::kMaster},
        {"Info", " (F9)", ViewChoice::kInfo},         {"Outputs", " (F2)", ViewChoice::kOutputs},
        {"Keyboard", " (F3)", ViewChoice::kKeyboard}, {"Quickload", " (Ctrl+F)", ViewChoice::kQuickLoad}};
    return kEntries;
}

// Here Keyboard is 0 and Quickload is 1, so an id has to be looked up in the list of the strip
// that built the menu.
std::span<const HeaderControls::WorkspaceEntry> HeaderControlsMini::workspaceEntries() const
{
    static constexpr WorkspaceEntry kEntries[] = {{"Keyboard", "", ViewChoice::kKeyboard},
                                                  {"Quickload", "", ViewChoice::kQuickLoad}};
    return kEntries;
}

// Ids count up from 0 in list order, which makes Quickload 5 in the full strip.
void HeaderControls::fillWorkspaceMenu()
{
    OV::VUX::PopupMenu& menu = workspaceMenu_->menu();
    int32_t id = 0;
    for (const WorkspaceEntry& entry : workspaceEntries()) menu.addItem(TranslateText(entry.word) + entry.key, id++);
    refreshWorkspaceMenu();
}

// Recomputes the entries from the manager's flags and the existing panels and keeps nothing of its
// own, so it can be called at any time after a change.
void HeaderControls::refreshWorkspaceMenu()
{
    const TessaroFormManager* manager = GetFormManager();
    if (workspaceMenu_ == nullptr || manager == nullptr) return;
    const RackContainerForm* rack = manager->GetRackContainer();
    const auto has = [&](RackContainerForm::SidePanel panel) { return rack != nullptr && rack->HasSidePanel(panel); };
    OV::VUX::PopupMenu& menu = workspaceMenu_->menu();
    int32_t index = 0;
    for (const WorkspaceEntry& entry : workspaceEntries()) {
        // The flag the entry ticks, and whether its panel exists.
        std::pair<uint8_t, bool> state;
        switch (entry.choice) {
        case ViewChoice::kBrowser: state = {manager->showBrowser, manager->GetBrowserContainer() != nullptr}; break;
        case ViewChoice::kInfo: state = {manager->showInfoBar, manager->GetInfoBar() != nullptr}; break;
        case ViewChoice::kMaster: state = {manager->masterVisible, has(RackContainerForm::SidePanel::kMaster)}; break;
        case ViewChoice::kOutputs: state = {manager->outputsVisible, has(RackContainerForm::SidePanel::kOutputs)}; break;
        case ViewChoice::kKeyboard: state = {manager->keyboardVisible, has(RackContainerForm::SidePanel::kKeyboard)}; break;
        case ViewChoice::kQuickLoad: {
            // Greyed while an instrument is edited in the full strip.
            const BEngineOperations* engine = GetEngine();
            const bool editing = !isMiniStrip() && engine != nullptr && engine->GetEditedProgram() >= 0;
            state = {manager->quickloadVisible, has(RackContainerForm::SidePanel::kQuickLoad) && !editing};
            break;
        }
        }
        // Addresses the item by position, which works because fillWorkspaceMenu added one item per
        // entry in the same order.
        menu.setItemChecked(index, headerCheckState(state.first != 0));
        // A separator with a label is the menu's greyed entry: drawn faded, never chosen.
        menu.setSeparator(index, !state.second);
        ++index;
    }
}

// Clears before filling, because it runs in initialize and again on each opening notice; otherwise
// the entries would pile up.
void HeaderControls::BuildFileMenu()
{
    if (fileMenu_ == nullptr) return;
    EasyPopupMenuControl& menu = fileMenu_->getMenu();
    menu.clearMenu();
    FileMenu::FillMenu(menu, FileMenu(*this).Build());
}

// A negative id stands for no entry. Without a manager the busy test is skipped and the command
// still goes to FileMenu.
bool HeaderControls::RunFileCommand(int32_t id)
{
    TessaroFormManager* manager = GetFormManager();
    // Nothing is opened or saved while the engine works.
    if (id < 0 || (manager != nullptr && manager->GetBusyCount() > 0)) return false;
    return FileMenu(*this).Run(id);
}

void HeaderControlsMini::BuildFileMenu()
{
    if (fileMenu_ == nullptr) return;
    EasyPopupMenuControl& menu = fileMenu_->getMenu();
    menu.clearMenu();
    FileMenu::FillMenu(menu, FileMenu(*this).BuildMini());
}

bool HeaderControlsMini::RunFileCommand(int32_t id)
{
    // kSaveDefaultProgramEnd is one past the last accepted id; other ids give false.
    const bool known = id == FileMenu::kLoad || id == FileMenu::kSaveMultiAs ||
                       (id >= FileMenu::kSaveProgramFirst && id < FileMenu::kSaveDefaultProgramEnd);
    // The qualified call reaches the base version with its busy test; an unqualified one would
    // recurse. The notification below goes out whether the command ran or not.
    const bool ran = known && HeaderControls::RunFileCommand(id);
    const ModuleNotification all{-1, 0};
    BroadcastChange(&all, true);
    return ran;
}

// The result is false on every path, even after a command has run, so it does not tell whether the
// notice was used.
bool HeaderControls::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    const MeterIds ids = meterIds();
    if (fileMenu_ != nullptr && controlId == fileMenuId()) {
        if (code == ButtonMenuControl2::kOpeningNotice) {
            BuildFileMenu();
            return false;
        }
        if (code != ButtonMenuControl2::kChoiceNotice || data == nullptr) return false;
        // Two records are nested: the choice record points to the menu notice behind it, and the
        // entry id is worked out from that notice.
        const auto* choice = static_cast<const ButtonMenuChoiceRecord*>(data);
        if (choice->trigger.event == nullptr) return false;
        const int32_t id = getEventEntryId(
            fileMenu_->getMenu(), *static_cast<const OV::VUX::MenuPathNoticeRecord*>(choice->trigger.event));
        RunFileCommand(id);
        return false;
    }
    if (code == OV::VUX::ControlNotice::kValueChanged && controlId == ids.options) {
        headerPostCommand(GetFormManager(), TessaroFormManager::kOptionsCommand);
        return false;
    }
    if (code == OV::VUX::ControlNotice::kValueChanged && controlId == ids.restart) {
        if (BEngineOperations* engine = GetEngine()) engine->HostTransport().RestartEngine();
        return false;
    }
    if (workspaceMenu_ == nullptr || controlId != workspaceMenuId()) return false;
    if (code == OV::VUX::ButtonMenuNotice::kOpening) {
        refreshWorkspaceMenu();
        return false;
    }
    if (code != OV::VUX::ButtonMenuNotice::kChosen || data == nullptr) return false;
    const int32_t index = static_cast<const OV::VUX::ButtonMenuChoiceRecord*>(data)->selectedIndex;
    const std::span<const WorkspaceEntry> entries = workspaceEntries();
    const OV::VUX::PopupMenu::Item* item = workspaceMenu_->menu().getItem(index);
    // The index names the menu item and the item's id names the entry, so the id is checked
    // against the list before it is used as an index.
    if (item == nullptr || item->id < 0 || size_t(item->id) >= entries.size()) return false;
    // The menu has toggled the entry's check before telling.
    applyViewChoice(entries[size_t(item->id)].choice, item->checkState == 1);
    return false;
}

// Browser, master and quick-load follow the checked value; info, outputs and keyboard work from
// the manager's flags and ignore it.
void HeaderControls::applyViewChoice(ViewChoice choice, bool checked)
{
    TessaroFormManager* manager = GetFormManager();
    if (manager == nullptr) return;
    switch (choice) {
    case ViewChoice::kBrowser:
        manager->showBrowser = checked ? 1 : 0;
        if (RackContainerForm* rack = manager->GetRackContainer()) rack->invalidateAll();
        manager->RequestRelayout(true);
        break;
    case ViewChoice::kInfo: manager->SetInfoBarShown(manager->showInfoBar == 0); break;
    case ViewChoice::kMaster:
        manager->masterVisible = checked ? 1 : 0;
        layoutAfterViewChange();
        break;
    case ViewChoice::kOutputs:
    case ViewChoice::kKeyboard: {
        uint8_t& flag = choice == ViewChoice::kOutputs ? manager->outputsVisible : manager->keyboardVisible;
        // The panel takes the quick-load panel's place at the bottom.
        if (manager->quickloadVisible != 0) {
            // With keyboardVisible at 1 and quick-load showing, a flip would turn the keyboard
            // off; setting 0 and 1 here makes the chosen panel replace quick-load.
            manager->quickloadVisible = 0;
            flag = 1;
        } else {
            flag = flag != 0 ? 0 : 1;
        }
        if (isMiniStrip()) break;
        layoutAfterViewChange();
        break;
    }
    case ViewChoice::kQuickLoad:
        manager->quickloadVisible = checked ? 1 : 0;
        if (isMiniStrip()) break;
        layoutAfterViewChange();
        break;
    }
    if (isMiniStrip()) {
        // The mini strip changes the flags only and tells every panel.
        const ModuleNotification all{-1, 0};
        BroadcastChange(&all, true);
    }
    // The menu's own toggle can disagree with the flag: choosing Keyboard while quick-load shows
    // unchecks an entry whose flag stays 1. This restores the check.
    refreshWorkspaceMenu();
}

// Changes the check alone and not showInfoBar, so the next refreshWorkspaceMenu overwrites it from
// the flag.
void HeaderControls::SetInfoChecked(OV::VUX::SubFormControl* strip, bool visible)
{
    HeaderControls* form = headerStripForm(strip);
    if (form == nullptr || form->workspaceMenu_ == nullptr) return;
    form->workspaceMenu_->menu().setItemChecked(kInfoItem, visible ? 1 : 2);
}

void HeaderControls::SetSuspended(OV::VUX::SubFormControl* strip, bool suspended)
{
    if (HeaderControls* form = headerStripForm(strip)) form->suspended_ = suspended;
}

// A form that has not been initialized yet also gives 0.
int32_t HeaderControls::GetResourceWidth(const OV::VUX::SubFormControl* strip)
{
    const HeaderControls* form = headerStripForm(strip);
    return form != nullptr ? form->resourceWidth_ : 0;
}
