#pragma once
// The application's form manager: the main form of the main window, the
// busy state that keeps input off while the engine works, the close query,
// and the value overlay that knobs and faders show next to the pointer
// while they are dragged, in the manager's overlay layer. UI thread only.

#include "engine/core/BFormManager.h"
#include "formats/files/BPath.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Module;

namespace OV::UIA {
class HMenu;
class HMenuBar;
struct KeyRecord;
struct SizeLimitsRecord;
} // namespace OV::UIA

namespace OV::VUX {
class Form;
class ResourceManager;
class SubFormControl;
} // namespace OV::VUX

class BEngineOperations;
class Header;
class InfoBar;
class ModuleHost;
class QuickLoadViews;
class RackContainerForm;
class StatusBar;
class Module;

class TessaroFormManager : public OV::VUX::FormManager, public BFormManager, public PanelFormServices {
public:
    static constexpr int32_t kValueOverlayId = 1999999999;
    // The value hint's text and its sliced background.
    static constexpr uint32_t kValueHintFont = 146;
    static constexpr uint32_t kValueHintPicture = 664;
    static constexpr int32_t kNotifyEvent = 10003;
    // The menu bar's commands (event 1200).
    // kOptionsCommand and kOptionsMenuCommand come with the panels' services.
    static constexpr int32_t kExitCommand = 30002;
    static constexpr int32_t kAboutCommand = 30003;
    static constexpr int32_t kOpenCommand = 30004;
    static constexpr int32_t kAudioSettingsCommand = 30005;
    static constexpr int32_t kNewDefaultCommand = 30006;
    static constexpr int32_t kSaveInstrumentCommand = 30007;
    static constexpr int32_t kSaveInstrumentAsCommand = 30008;
    static constexpr int32_t kSaveMultiAsCommand = 30009;
    // Switches "useKBForMIDI"; checked while it is on.
    static constexpr int32_t kComputerKeyboardCommand = 30010;
    // Edit: the history lists of the current instrument.
    static constexpr int32_t kUndoListCommand = 30011;
    static constexpr int32_t kRedoListCommand = 30012;
    // The file menu's entries in the menu bar: its command ids from here on,
    // the recent files from their own base.
    static constexpr int32_t kFileMenuCommandFirst = 40000;
    static constexpr int32_t kFileMenuCommandEnd = 90100;
    static constexpr int32_t kRecentFileCommandFirst = 39000;
    static constexpr int32_t kRecentFileCommandEnd = 39020;
    // The help menu's fixed actions; the documents follow from kHelpFirstDocument.
    static constexpr int32_t kHelpCompanionApp = 0;
    static constexpr int32_t kHelpOnlineDocumentation = 1;
    static constexpr int32_t kHelpKnowledgeBase = 2;
    static constexpr int32_t kHelpAbout = 3;
    static constexpr int32_t kHelpFirstDocument = 4;
    static constexpr const char* kOnlineDocumentationUrl = "https://www.orvelle.com/tessaro/documentation";
    static constexpr const char* kKnowledgeBaseUrl = "https://www.orvelle.com/tessaro/support";

    // What the menu bar's commands need of the application, which installs them.
    struct ApplicationHooks {
        // "Audio and MIDI Settings", modal over the main window.
        std::function<void()> showAudioSetup;
        // The about box over the main window.
        std::function<void()> showAbout;
        // The audio device's sample rate given to the engine again.
        std::function<void()> applyDeviceSampleRate;
    };

    // Hints show after one tick and stay on a click; text is not dragged out of edits.
    TessaroFormManager();
    ~TessaroFormManager() override;

    // True: nothing is left unsaved that the user could lose.
    bool MayClose();
    // A notification with its value; false: nothing listened.
    bool Notify(uint64_t value);

    // Fills an empty menu bar: "File" and "Help". The number of its menus.
    // Ctrl+S and Ctrl+Shift+S save the current instrument as the header's keys do.
    int32_t BuildMenuBar(OV::UIA::HMenuBar& menuBar);
    void SetApplicationHooks(ApplicationHooks hooks) { hooks_ = std::move(hooks); }
    // The folder whose documents the help menu lists (PDF files first, then
    // sub-folders as submenus, then the other files); read by BuildMenuBar.
    // Unset: "Tessaro/Documentation" in the user's content folder.
    void SetDocumentationFolder(const BPath& folder) { documentationFolder_ = folder; }
    // The documents of the help menu, by action id less kHelpFirstDocument.
    const std::vector<BPath>& GetHelpDocuments() const { return helpDocuments_; }

    // The menu bar's commands and their update before a menu opens.
    bool handleEvent(int32_t code, void* record) override;

    // The help tag of the control under the pointer gives the info bar's help
    // line: its text in the "HELP_TAGS" catalogue, the tag itself where the
    // catalogue has none. Only while the info bar is shown.
    void showHelpTag(const std::string& tag, OV::UIA::Point position, bool first) override;
    void clearHelpTag() override;
    bool showPopup(OV::VUX::Control* control) override;
    // The panels' services (PanelFormServices).
    void ShowValueOverlay(OV::UIA::Point point, OV::UIA::Size minimum, const char* text) override;
    void HideValueOverlay() override;
    OV::VUX::FormManager& Forms() override { return *this; }
    TessaroFormManager* OwnerFormManager() override { return this; }

    const OV::VUX::LabelControl& valueOverlay() const { return valueOverlay_; }
    bool isValueOverlayShown() const { return overlayShown_; }

    // --- Form manager: engine side, notifications, tick, computer keyboard.
    // The help menu's commands are 31100 + the action's id.
    static constexpr int32_t kHelpCommandFirst = 31100;
    static constexpr int32_t kHelpCommandLast = 31199;
    // Notes of the computer keyboard: one per key of the map.
    static constexpr int32_t kComputerKeyCount = 32;

    // The five forms of the main frame (the frame's layout creates and places
    // them); the header and the rack are hidden while the engine is busy
    // outside view mode 1, and the rack refreshes with RefreshAll.
    struct MainForms {
        OV::VUX::Form* statusBar = nullptr;
        OV::VUX::Form* infoBar = nullptr;
        OV::VUX::Form* header = nullptr;
        OV::VUX::Form* browser = nullptr;
        Module* rack = nullptr;
    };
    // Runs a locate dialog on the UI thread: a folder (true) or a sample
    // (false), where it starts and the name it proposes; the chosen path or
    // an empty one.
    using LocateDialog = std::function<BPath(bool folder, const BPath& startFolder, const BPath& proposedName)>;

    ModuleHost& GetModuleHost() { return host_; }
    MainForms& GetMainForms() { return mainForms_; }
    BEngineOperations* GetEngine() const { return host_.GetEngine(); }

    // Any thread. Only counts, queues and flags off the UI thread; the form
    // work (hiding, showing, refreshing) is the next tick's there.
    void SetEngine(BEngineOperations* engine) override;
    void SetEngineBusy(bool busy) override;
    int32_t GetBusyCount() const override { return host_.GetBusyCount(); }
    void RefreshAll() override;
    // Blocks a thread other than the UI thread until a tick has served it
    // (each caller gets its own answer); direct on the UI thread.
    void LocateSample(BPath& result, const BPath& start) override;
    void LocateFolder(BPath& result, const BPath& start) override;
    void SetLocateDialog(LocateDialog dialog) { locateDialog_ = std::move(dialog); }

    // The front end's 40 ms heartbeat (the toolkit's tick, event 2), UI thread.
    void OnTimer(void* record);
    // True on the thread of the ticks (until the first, the thread that built the manager).
    bool IsUiThread() const;

    // Where the pointer last moved in the window, for the rack's drops.
    OV::UIA::Point GetPointerPosition() const { return pointerPosition_; }

    // The help menu's actions by id (the help menu fills them).
    std::map<int32_t, std::function<void()>>& HelpActions() { return helpActions_; }

    // A key of the note map played on the current instrument (CurrentInstrument)
    // with "useKBForMIDI"'s bases 36, Shift 60, Ctrl+Shift 12 and
    // velocity "kbForMIDIVelo". True: handled (played or taken); false with
    // Ctrl alone, without an engine or without an instrument.
    bool PlayComputerKey(const OV::UIA::KeyRecord& key, bool down);
    // The notes still held end (focus lost, engine gone).
    void EndComputerKeyNotes();
    // --- Documents: files handed to the program, the previous and next
    // instrument of a folder, the quit question (TessaroFormManagerDocuments.cpp).
    // The commands run on the document module (the header bar once the
    // frame has one); without it nothing is opened.
    void SetDocumentModule(Module* module) { documentModule_ = module; }
    void FileWritten(const BPath& file) override;
    Module* GetDocumentModule() const { return documentModule_; }
    int32_t GetRackPage() const override { return rackPage_; }
    void SetRackPage(int32_t page) { rackPage_ = page < 0 || page > 3 ? 0 : page; }
    // A multi replaces the rack without asking; an instrument, a bank or a
    // snapshot goes to the multi's first free slot. False when nothing was
    // opened (engine busy, file missing, another kind, no free slot).
    bool OpenDocument(const BPath& path);
    // 0 loaded, -1 not (the failure told).
    int32_t LoadFileIntoSlot(const BPath& path, int32_t address, bool replaceWithoutAsking);
    // Stored by the instrument header's arrows, taken by LoadAdjacentInstrument.
    void SetAdjacentInstrumentRequest(int32_t address, bool next);
    void LoadAdjacentInstrument();
    bool ConfirmQuit() override;

protected:
    void RefreshForms() override;
    // The main window's wait cursor (the layer's cursor 11), and its own cursor again.
    void ShowWaitCursor(bool on) override;

    // ---- Main frame layout and view settings (TessaroFormManagerLayout.cpp) ----
public:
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

    // The resources of the frame's forms; not owned.
    void SetFrameResources(OV::VUX::ResourceManager* resources) { frameResources_ = resources; }
    OV::VUX::ResourceManager* GetFrameResources() const { return frameResources_; }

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
    // Sets the main window's client size once it exists, moving the window
    // first where the new size would take it past its screen's edge.
    void ApplyWindowSize(OV::UIA::Size size);
    // Moves the main window up and left as far as its screen's work area
    // needs (a stored position or a grown frame may reach past an edge).
    void KeepWindowOnScreen();
    // The main window's size limits, menu bar included: in the rack view from
    // the smallest to the largest frame the view settings give, in the other
    // views the one computed size.
    void FillSizeLimits(OV::UIA::SizeLimitsRecord& limits);
    // The window was resized from outside (a window manager, the X server):
    // the frame takes that size as the grip would give it, the nearest the
    // layout has, and the forms are laid out to it.
    void FitFrameToWindow();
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
    bool IsMainFrameBuilt() const override { return mainFrameBuilt_ != 0; }
    bool IsWideSlots() const { return wideSlots_ != 0; }
    int32_t GetBrowserWidth() const { return browserWidth_; }
    void SetBrowserWidth(int32_t width) { browserWidth_ = width; }
    int32_t GetTotalGuiHeight() const { return totalGuiHeight_; }
    void SetTotalGuiHeight(int32_t height) { totalGuiHeight_ = height; }
    void ResetMainWindowSize() override { ResetViewSizes(); }
    OV::UIA::Size GetComputedWindowSize() const { return {windowWidth_, windowHeight_}; }
    Header* GetHeader() const;
    OV::VUX::Form* GetBrowserContainer() const { return mainForms_.browser; }
    RackContainerForm* GetRackContainer() const;
    // The quick-load popups; null until the main frame is built.
    QuickLoadViews* GetQuickLoadViews() const { return quickLoadViews_.get(); }
    OV::VUX::SubFormControl* GetQuickLoadPopup() override;
    bool ShowQuickLoadPopup(OV::GP::Point at) override;
    void CloseQuickLoadPopup() override;
    void HideQuickLoadPanel() override;
    bool IsQuickLoadPopupShown() const;
    // A press outside the popup closes it and goes on to what lies below;
    // Escape closes it and is used up (true).
    bool CloseQuickLoadPopupFor(int32_t code, const void* record);
    // The side panel's attachment to the trees after they were (re)read.
    void RefreshQuickLoadPanel();
    // The "Instrument Options" dialog for the instrument, run modally; not
    // while the engine works.
    void ShowInstrumentOptions(int32_t programIndex);
    // The "Options" dialog on the page "idxCurOptionPane" names, over the
    // main window; then what its result flags ask (ActOnOptionsFlags).
    void ShowOptionsDialog();
    // Flag 2 activates every browser view anew, 4 refreshes every
    // instrument's panels, 8 gives the engine the device's sample rate; in that order.
    void ActOnOptionsFlags(int32_t flags);
    InfoBar* GetInfoBar() const;
    void ShowFileInfo(FileInfoRecord& record) override;
    void ShowInfoLines(const std::string& title, const std::array<std::string, 6>& lines, int32_t icon) override;
    StatusBar* GetStatusBar() const;

    void arrangeForms(OV::VUX::Form* from) override;
    void layoutChanged(OV::VUX::Form* form) override;

private:
    bool isFormShown(const OV::VUX::Form* form) const;
    void showForm(OV::VUX::Form* form, bool shown);
    // Size and position in the container, the size only when it changed unless always.
    void placeForm(OV::VUX::Form* form, OV::UIA::Size size, OV::UIA::Point position, bool alwaysSize);
    void redrawFrameForms();
    void applyMiniViewToForms();
    // The rack view's panels and bars, before the frame's own limits.
    int32_t panelsHeight() const;
    // The tallest frame the window's screen holds below the menu bar, at most
    // the frame's own largest; the rack gives up its height first.
    int32_t maxFrameHeight();
    // Where the window keeps on its screen with a frame of that size.
    void keepOnScreen(OV::UIA::Size client);
    // Hands changed limits to the main window once it exists.
    void updateWindowSizeLimits();
    void setUpFrameFonts();
    void releaseFrameFonts();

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
    uint8_t severalInstruments_ = 0;
    uint8_t mainFrameBuilt_ = 0;
    bool layoutRunning_ = false;
    // Minimum and maximum width and height last handed to the window.
    std::array<int32_t, 4> appliedSizeLimits_{};
    std::vector<uint32_t> frameFonts_;
    // ---- end of main frame layout ----

private:
    struct LocateRequest {
        bool folder = false;
        BPath start;
        BPath result;
        bool served = false;
    };
    void Locate(bool folder, BPath& result, const BPath& start);
    BPath RunLocateDialog(bool folder, const BPath& start) const;
    void ServeLocateRequests();
    // Answers every waiting request empty and waits for the askers to leave.
    void EndLocateRequests();
    // The form work of a busy phase's start or end, on the UI thread.
    void ShowBusyState(bool busy);
    void RefreshAllForms();
    // The edited instrument, else the rack's selected slot when it holds one,
    // else the first one loaded (the rack selects none yet): the program index
    // the computer keyboard plays and the save commands save; -1 for none.
    int32_t CurrentInstrument() const;
    // Ctrl+S (QuickSaveInstrument) or Ctrl+Shift+S (SaveAs) on the current
    // instrument, through the document module; nothing while the engine works.
    void SaveCurrentInstrument(bool asNew);
    bool IsSaveOffered() const;
    // Greys or checks the menu bar's item of the command; false for a command not its own.
    bool UpdateMenuItem(OV::UIA::HMenu& menu, int32_t command);
    bool HandleComputerKeyEvent(int32_t code, void* record);
    // The help menu's actions and the documents' entries (TessaroFormManagerMenus.cpp).
    void DefineHelpMenu(OV::UIA::HMenu& help);
    void AddDocumentEntries(OV::UIA::HMenu& menu, const BPath& folder, int32_t depth);
    // The file menu's entries in the menu bar's File menu, rebuilt before it opens.
    void RefreshFileMenuSection();
    bool RunFileMenuCommand(int32_t command);
    void ShowHistoryList(bool redo);

    ModuleHost host_{nullptr, this};
    MainForms mainForms_;
    // Set by the frame's layout; 1 keeps the forms shown through busy phases.
    int32_t viewMode_ = 1;
    std::atomic<bool> timerHasRun_{false};
    // The low-memory box is open (its own loop may tick the timer).
    bool lowMemoryBoxOpen_ = false;
    std::atomic<std::thread::id> uiThread_{};
    // Off the UI thread RefreshAll and busy phases leave their form work here.
    std::atomic<bool> refreshPending_{false};
    bool busyShown_ = false;
    std::mutex locateMutex_;
    std::condition_variable locateServed_;
    std::deque<LocateRequest*> locateRequests_;
    LocateDialog locateDialog_;
    std::map<int32_t, std::function<void()>> helpActions_;
    OV::UIA::Point pointerPosition_;
    bool computerKeyShift_ = false;
    bool computerKeyCtrl_ = false;
    std::array<int32_t, kComputerKeyCount> computerKeyNotes_;
    // Where each held note was played, so that its end goes there too.
    std::array<int32_t, kComputerKeyCount> computerKeyTargets_;
    int32_t locateWaiters_ = 0;
    bool locateClosed_ = false;
    friend struct TessaroFormManagerTestAccess;
    // --- End of the form manager's block.

private:
    OV::VUX::LabelControl valueOverlay_;
    ApplicationHooks hooks_;
    bool overlayShown_ = false;
    // Documents.
    Module* documentModule_ = nullptr;
    int32_t rackPage_ = 0;
    int32_t adjacentAddress_ = -1;
    bool adjacentNext_ = false;
    // Menus.
    BPath documentationFolder_;
    std::vector<BPath> helpDocuments_;
    uint64_t fileMenuHandle_ = 0;
    int32_t fileSectionStart_ = 0;
    int32_t fileSectionCount_ = 0;
    std::unique_ptr<QuickLoadViews> quickLoadViews_;
    std::unique_ptr<OV::VUX::SubFormControl> quickLoadPopup_;
};
