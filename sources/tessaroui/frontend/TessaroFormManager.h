#pragma once
// The application's form manager: the main form of the main window, the
// busy state that keeps input off while the engine works, the close query,
// and the value overlay that knobs and faders show next to the pointer
// while they are dragged, in the manager's overlay layer. UI thread only.

#include "engine/core/BFormManager.h"
#include "formats/files/BPath.h"
#include "tessaroui/frontend/ModuleHost.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class Module;

namespace OV::UIA {
class HMenuBar;
struct KeyRecord;
} // namespace OV::UIA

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
    BEngine* GetEngine() const { return host_.GetEngine(); }

    // Any thread. Only counts, queues and flags off the UI thread; the form
    // work (hiding, showing, refreshing) is the next tick's there.
    void SetEngine(BEngine* engine) override;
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

    // A key of the note map played on the edited instrument (else the first
    // one loaded) with "useKBForMIDI"'s bases 36, Shift 60, Ctrl+Shift 12 and
    // velocity "kbForMIDIVelo". True: handled (played or taken); false with
    // Ctrl alone, without an engine or without an instrument.
    bool PlayComputerKey(const OV::UIA::KeyRecord& key, bool down);
    // The notes still held end (focus lost, engine gone).
    void EndComputerKeyNotes();

protected:
    void RefreshForms() override;
    // The main window's wait cursor (the layer's cursor 11), and its own cursor again.
    void ShowWaitCursor(bool on) override;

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
    // The program index the computer keyboard plays, -1 for none.
    int32_t ComputerKeyTarget() const;
    bool HandleComputerKeyEvent(int32_t code, void* record);

    ModuleHost host_{nullptr, this};
    MainForms mainForms_;
    // Set by the frame's layout; 1 keeps the forms shown through busy phases.
    int32_t viewMode_ = 1;
    std::atomic<bool> timerHasRun_{false};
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
    OV::VUX::Form* mainForm_ = nullptr;
    ApplicationHooks hooks_;
    bool overlayShown_ = false;
};
