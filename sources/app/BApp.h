#pragma once
// The application object as far as it is built: the audio and MIDI interface
// with the rack as its instrument, audio started on the device the command
// line chose, else the saved device (else a running Jack server, else the
// first device that starts, the WAV-file device rather than the null
// device), the file named on the command line, and at exit the settings
// saved and everything closed in reverse order. On a display, a saved device
// that does not start opens the audio settings dialog first, and the main
// window shows the main form at its saved position. The rack gets the
// engine's dialogs (the progress window on a display) and the question
// about edited samples. Key events that reach it play notes once
// "PLAYTYPING" was typed; it describes the host and screens to usage data.
// Attached to the application module it is the program: started with the
// command line, run as the UI thread's loop, stopped at exit.

#include "app/CommandLine.h"
#include "app/ComputerKeyboardMode.h"
#include "usagedata/UsageValue.h"
#include "vux/core/src/App.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class BProgramInstrument;

namespace OV::AB {
class InterfaceHAF;
}

namespace OV::UIA {
struct CloseQueryRecord;
class IApplication;
class MonitorList;
struct KeyRecord;
}

namespace platform {
class TerminalAnswer;
}

class AudioDeviceFallback;
class BWindow;
class OutputFollower;
class TessaroEngineDialogs;
class StatusTextDisplay;
class TessaroFormManager;

class BApp : public OV::VUX::App {
public:
    // The rack's first output; the host has an output for each of the rack's
    // 128 output channels, and the device plays those the rack uses.
    static constexpr int32_t kOutputChannels = 2;
    static constexpr int32_t kHostOutputChannels = 128;
    static constexpr int32_t kVoiceCapacity = 256;
    static constexpr const char* kNoDeviceQuestion =
        "You have to set at least a valid audio interface.\nTry again? (choosing no will quit %s)";
    static constexpr const char* kProductName = "Tessaro";
    static constexpr const char* kUsageApplicationKey = "Tessaro Application";
    // Follows the product name.
    static constexpr const char* kSampleRateNotice =
        " was not able to change to the new\nsamplerate configuration. Please close and re-open\nthe application for "
        "the new samplerate to become effective!";
    static constexpr const char* kStoreEditedSamplesQuestion =
        "Do you want to store your edited samples?\n\nChoosing 'No' will discard all edited samples upon saving "
        "your session.\n\nNavigate to Preferences > Engine to change this at any time.";

    // Named properties of the host and the screens, in name order.
    using StartupProperties = std::map<std::string, UsageValue>;

    BApp();
    // The program: what the command line asks, quitting when the terminal does.
    BApp(CommandLine command, const platform::TerminalAnswer* answers);
    BApp(const BApp&) = delete;
    BApp& operator=(const BApp&) = delete;
    ~BApp() override;

    // Open, then StartAudio: false when either fails (nothing is left running then).
    bool Start(const std::string& deviceChoice = {});
    // Creates and opens the interface with the rack, without starting audio.
    bool Open();
    // Starts audio: on the device `deviceChoice` names (see FindAudioDevices; it
    // is saved as the device to open at the next start) when it starts, else
    // on the saved device, a running Jack server or the first that starts,
    // asking again while none starts. False when the user chose to quit.
    bool StartAudio(const std::string& deviceChoice);
    // The tempo and song position follow incoming MIDI clock (a saved
    // setting), or the program's own tempo again.
    void FollowMidiClock(bool on);
    // Whether --follow midi asks for what the device's clock cannot do: a
    // Jack transport device ties the song to the Jack transport.
    bool RefusesToFollowMidiClock() const;
    // Says why the MIDI clock is not followed on the device: the refusal of
    // --follow midi, or that a saved wish to follow is idle there.
    void TellMidiClockNotFollowed();
    // --midi-out: the outputs the name stands for opened and started; the
    // interface saves them with the running devices.
    void OpenMidiOutputs(const std::string& name);
    // MIDI clock out as saved, or as the command line turns it on or off.
    void StartMidiClockOut();
    // Joins the Ableton Link session and makes its clock the host's: the
    // tempo and beat follow the session's peers (this run only).
    void JoinLinkSession();
    // Loads an instrument, multi, or snapshot with its instrument into the
    // rack; a failure is printed and changes nothing. True when it loaded.
    bool OpenFile(const std::string& path);
    // Settings saved (unless told not to), interface closed and destroyed
    // (the rack with it).
    void Stop(bool saveSettings = true);

    // Every MIDI input that is present is opened and started, on port 0
    // when it has none: with no window to choose them, all of them play (the
    // program's own port among them). A saved input that is absent waits:
    // its slot opens it when it comes.
    static void OpenMidiInputs(OV::AB::InterfaceHAF& host);
    // The interface's events, on the UI thread: MIDI inputs that come later
    // are opened too; a device that goes is stood in for until it is back.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // The computer-keyboard note map (UI thread): a key of the two rows as a
    // note-on (direction +1, a first press) or its note-off (0, a release)
    // into the interface's MIDI input; a repeat (-1) sends nothing. False for
    // a key outside the map, Ctrl without Shift, or no interface.
    static bool PlayComputerKey(OV::AB::InterfaceHAF* audio, const OV::UIA::KeyRecord& key, int32_t direction);
    // "PlugIn Type", "Screen count" and "Screen resolutions (x, y)" for the
    // windowing layer's application; nothing for another kind.
    static StartupProperties BuildStartupProperties(const OV::UIA::IApplication* application,
                                                    const OV::UIA::MonitorList& monitors);
    // The properties registered with the usage-data collector, then the
    // collection started under the application key.
    static void StartUsageData(const OV::UIA::IApplication* application, const OV::UIA::MonitorList& monitors);

    // The user's folders made and given the installation's default content
    // (DefaultFiles.h), with the program's folders.
    static void PrepareDefaultFiles();

    // The audio setup: on a display the "Audio and MIDI Settings" dialog
    // (over the main window when it is open), then SyncSampleRate. A close
    // query meanwhile is refused and becomes a quit after it. Null: the rate
    // part alone with nothing to apply it to.
    static void ShowAudioSetup(BApp* application);
    // The device's rate given to the rack (44100 without an interface); a
    // rate the rack cannot take while running is announced. A stopped
    // device's rate (0) is never applied.
    static void SyncSampleRate(BApp* application);
    bool IsAudioSetupActive() const { return audioSetupActive_; }
    // Whether edited samples are stored: asked once per run, the engine's
    // question before edited samples are discarded.
    static void AskStoreEditedSamples();
    static bool StoresEditedSamples();

    // "<device> (<driver>), <rate> Hz, <frames> frames", or "no audio device".
    std::string DescribeDevice();

    OV::AB::InterfaceHAF* GetInterface() const { return interface_.get(); }
    BProgramInstrument* GetRack() const { return rack_; }
    BWindow* GetMainWindow() const { return window_.get(); }

    // The application as the module drives it. start opens the UI thread's
    // loop (with video and boxes on the display when there is one), the
    // interface and the audio device, and the file; false, with ExitCode set,
    // when there is nothing to play (a device list, a wrong device, no device).
    int32_t run() override;
    bool start() override;
    void stop(bool initialised) override;
    int ExitCode() const { return exitCode_; }

private:
    // The loop with video when a display is there; then boxes show on it.
    bool OpenLoop();
    void CloseLoop();
    // The main form in the main window, at the saved position; false when
    // the form or the window cannot be made.
    bool OpenMainWindow();
    // --add-library: the installed library joins the libraries list; told on the terminal.
    void AddLibraryOfCommandLine(uint32_t number);
    // --pack-library: the status printed, failures on the error output; true
    // when everything was packed.
    bool PackLibraryOfCommandLine();
    void CloseMainWindow();
    // The least main panel, hosted by the rack, takes its parameters.
    // The close box: may the program close, and where the window was.
    void AnswerCloseQuery(OV::UIA::CloseQueryRecord& query);

    // One attempt: the saved device, else (the first time, on a display, when
    // a device is saved) the device the user chooses in the settings dialog,
    // else StartAnyDevice.
    bool StartAudioOnce();
    // True when the user chose a device there and it started (it is saved then).
    bool RunSettingsDialog();
    // A running Jack server, else the first device that starts (the WAV-file
    // device rather than the null device).
    bool StartAnyDevice();
    // The first of the named devices that starts; saved when one does.
    bool StartChosenDevice(const std::string& deviceChoice);

    std::unique_ptr<OV::AB::InterfaceHAF> interface_;
    BProgramInstrument* rack_ = nullptr; // owned by the interface
    std::unique_ptr<StatusTextDisplay> statusText_;
    std::unique_ptr<OutputFollower> outputFollower_;
    std::unique_ptr<TessaroFormManager> formManager_;
    std::unique_ptr<TessaroEngineDialogs> engineDialogs_;
    std::unique_ptr<BWindow> window_;
    std::unique_ptr<AudioDeviceFallback> fallback_;
    ComputerKeyboardMode computerKeyboard_;

    CommandLine command_;
    const platform::TerminalAnswer* answers_ = nullptr;
    bool loopOpen_ = false;
    bool onDisplay_ = false;
    bool settingsDialogShown_ = false;
    bool audioSetupAccepted_ = false;
    bool audioSetupActive_ = false;
    bool quitAfterAudioSetup_ = false;
    bool started_ = false;
    bool saveOnStop_ = true;
    int exitCode_ = 0;
};
