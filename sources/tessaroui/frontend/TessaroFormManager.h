#pragma once
// The application's form manager: the main form of the main window, the
// busy state that keeps input off while the engine works, the close query,
// and the value overlay that knobs and faders show next to the pointer
// while they are dragged, in the manager's overlay layer. UI thread only.

#include "engine/core/BFormManager.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"

#include <cstdint>
#include <functional>
#include <string>

namespace OV::UIA {
class HMenuBar;
}

namespace OV::VUX {
class Form;
class ResourceManager;
} // namespace OV::VUX

class TessaroFormManager : public OV::VUX::FormManager, public BFormManager {
public:
    static constexpr int32_t kValueOverlayId = 1999999999;
    static constexpr int32_t kMainFormId = 104;
    static constexpr int32_t kNotifyEvent = 10003;
    // The menu bar's commands (event 1200).
    static constexpr int32_t kExitCommand = 30002;
    static constexpr int32_t kAboutCommand = 30003;
    static constexpr int32_t kOpenCommand = 30004;
    static constexpr int32_t kAudioSettingsCommand = 30005;

    // What the menu bar's commands need of the application, which installs them.
    struct ApplicationHooks {
        // Loads the file into the rack; false when it could not.
        std::function<bool(const std::string&)> openFile;
        // "Audio and MIDI Settings", modal over the main window.
        std::function<void()> showAudioSetup;
        // The about box over the main window.
        std::function<void()> showAbout;
    };

    // Hints show after one tick and stay on a click; text is not dragged out of edits.
    TessaroFormManager();
    ~TessaroFormManager() override;

    // The main form loaded into `form` from the resources and placed as the
    // manager's active form, which owns it; null (the form deleted) when the
    // resources lack it. Later calls answer the form placed first.
    OV::VUX::Form* GetMainForm(OV::VUX::ResourceManager* resources, OV::VUX::Form* form);
    OV::VUX::Form* mainForm() const { return mainForm_; }

    // True: nothing is left unsaved that the user could lose.
    bool MayClose();
    // A notification with its value; false: nothing listened.
    bool Notify(uint64_t value);

    // Fills an empty menu bar: "File" and "Help". The number of its menus.
    int32_t BuildMenuBar(OV::UIA::HMenuBar& menuBar);
    void SetApplicationHooks(ApplicationHooks hooks) { hooks_ = std::move(hooks); }
    // Loads a file into the rack as the command line's file is; false when it could not.
    bool OpenDocument(const std::string& path);
    // "Open...": asks for a path, then opens it. False when nothing was opened.
    bool AskOpenDocument();

    // The menu bar's commands and their update before a menu opens.
    bool handleEvent(int32_t code, void* record) override;

    // Nothing while a popup menu is open or for a null text.
    void ShowValueOverlay(OV::UIA::Point point, OV::UIA::Size minimum, const char* text);
    void HideValueOverlay();

    const OV::VUX::LabelControl& valueOverlay() const { return valueOverlay_; }
    bool isValueOverlayShown() const { return overlayShown_; }

    // --- Rack: the main frame's view state the rack reads (the frame's
    // layout keeps and stores it; until it does, these are the defaults).
    uint8_t outputsVisible = 0;
    uint8_t masterVisible = 0;
    uint8_t keyboardVisible = 0;
    uint8_t quickloadVisible = 0;
    int32_t GetViewMode() const { return viewMode; }
    bool IsSpecialViewMode() const { return viewMode != 1; }
    bool IsSpecialViewWithSeveralInstruments() const { return viewMode != 1 && severalInstruments != 0; }
    bool IsMiniView() const { return miniView != 0; }
    bool IsMainFrameBuilt() const { return mainFrameBuilt != 0; }
    // An instrument's width in the rack: 633 until wide performance views exist.
    int32_t GetSlotWidth(int32_t) const { return 633; }
    int32_t GetPageWidth() const { return 633; }
    bool SetMiniView(bool on)
    {
        if ((miniView != 0) == on) return false;
        miniView = on ? 1 : 0;
        return true;
    }
    void RequestRelayout(bool) {}
    int32_t viewMode = 1;
    uint8_t severalInstruments = 0;
    uint8_t miniView = 0;
    uint8_t mainFrameBuilt = 0;
    // --- End of the rack's block.

protected:
    void RefreshForms() override;

private:
    OV::VUX::LabelControl valueOverlay_;
    OV::VUX::Form* mainForm_ = nullptr;
    ApplicationHooks hooks_;
    bool overlayShown_ = false;
};
