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
#include <vector>

namespace OV::UIA {
class HMenuBar;
}

namespace OV::VUX {
class Form;
class ResourceManager;
} // namespace OV::VUX

class BEngine;
class Header;
class InfoBar;
class ModuleHost;
class RackContainerForm;
class StatusBar;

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

protected:
    void RefreshForms() override;

    // ---- Main frame layout and view settings (TessaroFormManagerLayout.cpp) ----
public:
    static constexpr const char* kViewSettingsKey = "Software\\Orvelle\\Tessaro Application";
    static constexpr int32_t kHeaderFormId = 52;
    static constexpr int32_t kBrowserFormId = 128;
    static constexpr int32_t kRackFormId = 142;
    static constexpr int32_t kInfoBarFormId = 200;
    static constexpr int32_t kStatusBarFormId = 49;
    static constexpr int32_t kSlotWidth = 633;
    static constexpr int32_t kMinBrowserWidth = 326;
    static constexpr int32_t kMaxBrowserWidth = 549;
    static constexpr int32_t kDefaultGuiHeight = 640;

    // The view flags; the header's menus and keys switch them, the rack places by them.
    uint8_t outputsVisible = 0;
    uint8_t insertsVisible = 1;
    uint8_t masterVisible = 0;
    uint8_t keyboardVisible = 0;
    uint8_t quickloadVisible = 0;
    uint8_t showBrowser = 1;
    uint8_t showInfoBar = 1;

    // The host through which the frame's panels reach the engine and the
    // resources of their forms; neither owned.
    void SetFrameHost(ModuleHost* host, OV::VUX::ResourceManager* resources)
    {
        frameHost_ = host;
        frameResources_ = resources;
    }
    BEngine* GetFrameEngine() const;

    // Defaults, then what the registry holds, then the browser width clamp.
    void ReadViewSettings();
    // Nothing when the key cannot be opened.
    void WriteViewSettings();
    void ResetViewSizes();
    // Width in the low 32 bits, height in the high 32 bits; answers the height.
    int32_t SetSizesFromWindow(uint64_t packedSize);
    int32_t GetRackAreaWidth() const;
    int32_t GetSlotWidth(int32_t slot) const;
    int32_t GetPageWidth() const;
    void ComputeWindowSize();
    void Relayout(bool force);
    // Sets the main window's client size once it exists.
    void ApplyWindowSize(OV::UIA::Size size);
    // Null lays out all five forms.
    void layoutForms(OV::VUX::Form* form);
    void updateLayout(OV::VUX::Form* form);
    void SetInfoBarShown(bool shown);
    void ShowBrowser();
    // False when the flag is unchanged.
    bool SetMiniView(bool mini);
    void UpdateAfterRackChange(bool a, bool b);
    void SetWideSlots(bool wide);
    bool SetViewMode(int32_t mode);
    int32_t GetViewMode() const { return viewMode_; }
    bool IsSpecialViewMode() const { return viewMode_ != 1; }
    bool IsSpecialViewWithSeveralInstruments() const { return viewMode_ != 1 && severalInstruments_ != 0; }
    void SelectFirstOccupiedPage();
    // The five forms in the container, laid out from the view settings. False
    // when a form resource is missing (the forms made so far stay).
    bool BuildMainFrame();
    // Without now the next tick serves the request.
    void RequestRelayout(bool now);
    // Destruction's share: the view settings and the mini view stored, the fonts given back.
    void EndMainFrame();
    // The tick's share of the layout: a request, a browser width or a height
    // that changed since the last relayout.
    void ServeRelayoutRequest();

    bool IsMiniView() const { return miniView_ != 0; }
    bool IsMainFrameBuilt() const { return mainFrameBuilt_ != 0; }
    bool IsWideSlots() const { return wideSlots_ != 0; }
    int32_t GetBrowserWidth() const { return browserWidth_; }
    void SetBrowserWidth(int32_t width) { browserWidth_ = width; }
    int32_t GetTotalGuiHeight() const { return totalGuiHeight_; }
    void SetTotalGuiHeight(int32_t height) { totalGuiHeight_ = height; }
    OV::UIA::Size GetComputedWindowSize() const { return {windowWidth_, windowHeight_}; }
    Header* GetHeader() const { return header_; }
    OV::VUX::Form* GetBrowserContainer() const { return browser_; }
    RackContainerForm* GetRackContainer() const { return rack_; }
    InfoBar* GetInfoBar() const { return infoBar_; }
    StatusBar* GetStatusBar() const { return statusBar_; }

    void arrangeForms(OV::VUX::Form* from) override;
    void layoutChanged(OV::VUX::Form* form) override;

private:
    bool isFormShown(const OV::VUX::Form* form) const;
    void showForm(OV::VUX::Form* form, bool shown);
    // Size and position in the container, the size only when it changed unless always.
    void placeForm(OV::VUX::Form* form, OV::UIA::Size size, OV::UIA::Point position, bool alwaysSize);
    void redrawFrameForms();
    void applyMiniViewToForms();
    void setUpFrameFonts();
    void releaseFrameFonts();

    ModuleHost* frameHost_ = nullptr;
    OV::VUX::ResourceManager* frameResources_ = nullptr;
    int32_t browserWidth_ = kMinBrowserWidth;
    int32_t totalGuiHeight_ = kDefaultGuiHeight;
    int32_t windowWidth_ = 0;
    int32_t windowHeight_ = 0;
    int32_t appliedBrowserWidth_ = 0;
    uint8_t miniView_ = 0;
    uint8_t relayoutRunning_ = 0;
    uint8_t relayoutRequested_ = 0;
    uint8_t wideSlots_ = 0;
    int32_t viewMode_ = 1;
    uint8_t severalInstruments_ = 0;
    uint8_t mainFrameBuilt_ = 0;
    bool layoutRunning_ = false;
    Header* header_ = nullptr;
    OV::VUX::Form* browser_ = nullptr;
    RackContainerForm* rack_ = nullptr;
    InfoBar* infoBar_ = nullptr;
    StatusBar* statusBar_ = nullptr;
    std::vector<uint32_t> frameFonts_;
    // ---- end of main frame layout ----

private:
    OV::VUX::LabelControl valueOverlay_;
    OV::VUX::Form* mainForm_ = nullptr;
    ApplicationHooks hooks_;
    bool overlayShown_ = false;
};
