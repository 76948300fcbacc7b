#include "tessaroui/browser/QuickLoadTree.h"
#include "tessaroui/frontend/QuickLoadViews.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "tessaroui/frontend/TessaroFormManager.h"

#include "tessaroui/frontend/InfoBar.h"
#include "tessaroui/frontend/InfoBarFileInfo.h"

#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/panels/Module.h"
#include "tessaroui/frontend/TessaroEngineDialogs.h"
#include "engine/face/BEngineOperations.h"
#include "formats/files/BAppSettings.h"
#include "gp/Translator.h"
#include "tessaroui/widgets/TranslateText.h"
#include "uia/Window.h"
#include "uia/KeyCodes.h"
#include "uia/Menu.h"
#include "uia/WindowEvents.h"

#include "vux/core/src/containers/EventPoint.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/frames/WindowingFrame.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/menus/PopupMenu.h"
#include "vux/resource/Font.h"

#include <algorithm>
#include <string>

TessaroFormManager::TessaroFormManager()
{
    // Until the first tick names it, the thread that builds the front end is its UI thread.
    uiThread_.store(std::this_thread::get_id(), std::memory_order_release);
    computerKeyNotes_.fill(-1);
    computerKeyTargets_.fill(-1);
    valueOverlay_.setId(kValueOverlayId);
    hintShowDelay = 1;
    hideHintOnClick = false;
    OV::VUX::TextEditControl::setDefaultTextDragEnabled(false);
    ReadViewSettings();
}

TessaroFormManager::~TessaroFormManager()
{
    // The overlay form must not delete the manager's own label.
    if (overlayShown_) closePopup();
    EndMainFrame();
    EndLocateRequests();
    EndComputerKeyNotes();
    if (BEngineOperations* engine = GetEngine(); engine != nullptr && engine->GetFormManager() == this)
        engine->SetFormManager(nullptr);
    // The panels leave the module host while it still exists (the base would delete them later).
    removeAllForms();
}

bool TessaroFormManager::MayClose()
{
    // Not while the engine works; a modified instrument asks first.
    return GetBusyCount() == 0 && ConfirmQuit();
}

bool TessaroFormManager::Notify(uint64_t)
{
    return false;
}

bool TessaroFormManager::handleEvent(int32_t code, void* record)
{
    namespace E = OV::UIA::WindowEvent;
    // Dialogs: nothing is dropped onto the main window behind a modal dialog
    // or while a progress job runs.
    if (code >= E::kDragFirst && code <= E::kDragLast &&
        (ModalDialogCount > 0 || TessaroEngineDialogs::RunningJobCount() > 0))
        return true;
    if (code == OV::VUX::ToolkitEvent::kTick) {
        OnTimer(record);
        return true;
    }
    if (IsQuickLoadPopupShown() && CloseQuickLoadPopupFor(code, record)) return true;
    if (code == E::kCommand && record != nullptr) {
        const int32_t command = static_cast<const OV::UIA::CommandRecord*>(record)->command;
        if ((command >= kFileMenuCommandFirst && command < kFileMenuCommandEnd) ||
            (command >= kRecentFileCommandFirst && command < kRecentFileCommandEnd))
            return RunFileMenuCommand(command);
        if (command >= kHelpCommandFirst && command <= kHelpCommandLast) {
            // A help entry without its action does nothing, and the toolkit never sees it.
            const auto action = helpActions_.find(command - kHelpCommandFirst);
            if (action != helpActions_.end() && action->second) action->second();
            return true;
        }
    }
    if (code == E::kSizeLimits && record != nullptr && IsMainFrameBuilt()) {
        FillSizeLimits(*static_cast<OV::UIA::SizeLimitsRecord*>(record));
        return true;
    }
    if (code == E::kSizeChanged) {
        const bool handled = FormManager::handleEvent(code, record);
        FitFrameToWindow();
        return handled;
    }
    if (code == E::kFocusLost || code == E::kDeactivated) EndComputerKeyNotes();
    if (code == E::kMouseMove && record != nullptr) {
        pointerPosition_ = OV::VUX::EventPoint::of(code, record).get();
    }
    if (code == E::kKeyDown || code == E::kKeyUp)
        return FormManager::handleEvent(code, record) || HandleComputerKeyEvent(code, record);
    // The application answers every event: the items are updated here, not one by one.
    if (code == E::kMenuOpening && record != nullptr) {
        OV::UIA::HMenu* menu = static_cast<OV::UIA::MenuRecord*>(record)->menu;
        if (menu == nullptr) return FormManager::handleEvent(code, record);
        if (menu->handle() == fileMenuHandle_ && fileMenuHandle_ != 0) RefreshFileMenuSection();
        for (int32_t position = 0; position < menu->itemCount(); ++position)
            if (const std::optional<OV::UIA::MenuItem> item = menu->item(position);
                item && item->kind == OV::UIA::MenuItem::Kind::kString)
                UpdateMenuItem(*menu, item->command);
        return true;
    }
    if (code == E::kUpdateMenuItem && record != nullptr) {
        auto* update = static_cast<OV::UIA::MenuRecord*>(record);
        return (update->menu != nullptr && UpdateMenuItem(*update->menu, update->command)) ||
               FormManager::handleEvent(code, record);
    }
    if (code != E::kCommand || record == nullptr) return FormManager::handleEvent(code, record);
    switch (static_cast<const OV::UIA::CommandRecord*>(record)->command) {
    case kOpenCommand:
        if (GetBusyCount() == 0 && documentModule_ != nullptr) documentModule_->ShowLoadDialog();
        return true;
    case kNewDefaultCommand:
        if (GetBusyCount() == 0 && documentModule_ != nullptr) documentModule_->NewDefaultMulti();
        return true;
    case kSaveInstrumentCommand: SaveCurrentInstrument(false); return true;
    case kSaveInstrumentAsCommand: SaveCurrentInstrument(true); return true;
    case kSaveMultiAsCommand:
        if (GetBusyCount() == 0 && documentModule_ != nullptr) documentModule_->SaveAs(-1, false, false);
        return true;
    case kAudioSettingsCommand:
        if (hooks_.showAudioSetup) hooks_.showAudioSetup();
        return true;
    case kOptionsCommand:
    case kOptionsMenuCommand: ShowOptionsDialog(); return true;
    case kUndoListCommand: ShowHistoryList(false); return true;
    case kRedoListCommand: ShowHistoryList(true); return true;
    case kComputerKeyboardCommand:
        // Kept at exit with the other settings.
        BAppSettings::Get().useKBForMIDI = !BAppSettings::Get().useKBForMIDI;
        if (!BAppSettings::Get().useKBForMIDI) EndComputerKeyNotes();
        return true;
    case kExitCommand:
        // As the close box: the close query first; the main window's end ends the program.
        if (OV::VUX::WindowingFrame* frame = getWindowingFrame())
            if (OV::UIA::WindowBase* window = frame->getWindowOf()) window->requestClose();
        return true;
    case kAboutCommand:
        if (hooks_.showAbout) hooks_.showAbout();
        return true;
    default: return FormManager::handleEvent(code, record);
    }
}

bool TessaroFormManager::UpdateMenuItem(OV::UIA::HMenu& menu, int32_t command)
{
    switch (command) {
    // Nothing is opened or saved while the engine works.
    case kOpenCommand:
    case kNewDefaultCommand:
    case kSaveMultiAsCommand: menu.enableItem(command, GetBusyCount() == 0); return true;
    case kSaveInstrumentCommand:
    case kSaveInstrumentAsCommand: menu.enableItem(command, IsSaveOffered()); return true;
    case kComputerKeyboardCommand:
        menu.checkItem(command, BAppSettings::Get().useKBForMIDI);
        menu.enableItem(command, true);
        return true;
    case kUndoListCommand:
    case kRedoListCommand: menu.enableItem(command, GetBusyCount() == 0 && CurrentInstrument() >= 0); return true;
    case kExitCommand:
    case kAboutCommand:
    case kOptionsMenuCommand:
    case kAudioSettingsCommand: menu.enableItem(command, true); return true;
    default: return false;
    }
}

namespace {

// Made on first use, in the language of that moment, and kept: it keeps every tag it was asked.
OV::GP::Translator& HelpTagsCatalogue()
{
    static OV::GP::Translator* catalogue = new OV::GP::Translator(OV::GP::openCatalogue("HELP_TAGS"));
    return *catalogue;
}

} // namespace

void TessaroFormManager::showHelpTag(const std::string& tag, OV::UIA::Point, bool)
{
    // An open menu has the pointer: the control under it is not what it points at.
    if (isPopupShown() || !helpTagsEnabled()) return;
    InfoBar* bar = GetInfoBar();
    if (bar == nullptr || !isFormShown(bar)) return;
    bar->SetHelpText(HelpTagsCatalogue().translateText(tag));
}

void TessaroFormManager::clearHelpTag()
{
    InfoBar* bar = GetInfoBar();
    if (bar != nullptr && isFormShown(bar)) bar->SetHelpText({});
}

void TessaroFormManager::ShowFileInfo(FileInfoRecord& record)
{
    if (InfoBar* bar = GetInfoBar()) bar->ShowFileInfo(record);
}

void TessaroFormManager::ShowInfoLines(const std::string& title, const std::array<std::string, 6>& lines, int32_t icon)
{
    InfoBar* bar = GetInfoBar();
    InfoBarFileInfo* info = bar != nullptr ? bar->GetFileInfo() : nullptr;
    if (info == nullptr) return;
    info->SetLines(title, lines);
    bar->SetIcon(icon);
}

// What opens over the frame takes the pointer: the hint of what it covers goes.
bool TessaroFormManager::showPopup(OV::VUX::Control* control)
{
    hideHint();
    return FormManager::showPopup(control);
}

void TessaroFormManager::ShowValueOverlay(OV::UIA::Point point, OV::UIA::Size minimum, const char* text)
{
    if (text == nullptr || OV::VUX::PopupMenu::openRootMenu() != nullptr) return;
    // Shown first: the label resolves its font once it is in the popup layer.
    if (!overlayShown_) overlayShown_ = showPopup(&valueOverlay_);
    const std::string shown(text);
    const OV::VUX::Font* font = valueOverlay_.getFont();
    const int32_t width = std::max((font != nullptr ? font->getTextWidth(shown) : 0) + 12, minimum.width);
    const int32_t height = std::max((font != nullptr ? font->getLineHeight() : 0) + 2, minimum.height);
    const int32_t left = std::max(point.x, 0);
    valueOverlay_.setRect({left, point.y, left + width, point.y + height});
    valueOverlay_.setText(shown);
}

void TessaroFormManager::HideValueOverlay()
{
    if (!overlayShown_ || OV::VUX::PopupMenu::openRootMenu() != nullptr) return;
    closePopup();
    overlayShown_ = false;
}
