/*
 * Brings the rack's audio and MIDI up, keeps it running through device changes and takes it down
 * again. Open builds the interface with the rack inside it, and StartAudio then tries devices
 * until one runs or the user gives up. From then on onEvent handles keys, close queries and
 * devices that come and go. Stop undoes it all and is also the way out when a start fails. The
 * interface pointer is the shared state: it is null before Open and after Stop, and most methods
 * test it first.
 */
#include "app/BApp.h"

#include "uia/KeyCodes.h"

#include "abframework/AudioDevice.h"
#include "abframework/AudioDriverLabel.h"
#include "abframework/BaseDriver.h"
#include "ab/MasterClockLink.h"
#include "abframework/InterfaceHAF.h"
#include "abframework/JackAudioDevice.h"
#include "abframework/MidiDevice.h"
#include "abframework/ui/EmbeddedSubFormControl.h"
#include "abframework/ui/ImpHAFSetupDialog.h"
#include "app/AudioDeviceFallback.h"
#include "app/DeviceList.h"
#include "app/OutputFollower.h"
#include "app/StatusTextDisplay.h"
#include "engine/face/BEngineOperations.h"
#include "engine/face/BProgramInstrument.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/RecentFiles.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSnapshotMetaData.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/SnapshotFiles.h"
#include "gp/MessageBox.h"
#include "platform/SimulatedAudioDriver.h"
#include "platform/WavFileAudioDriver.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "uia/WindowEvents.h"

#include <fmt/core.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <list>

namespace {

// The text is taken by value, so lowering it leaves the caller's name alone. The lambda takes
// unsigned char because tolower is undefined for negative values, which bytes of a UTF-8 device
// name can be.
bool mentionsJack(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text.find("jack") != std::string::npos;
}

// Both callers ask only after comparing with kLoadOk, so success has no text here. Codes without a
// case get the general one.
const char* loadFailureText(int32_t result)
{
    switch (result) {
    case kLoadCancelled: return "loading was cancelled";
    case kLoadNoFreeSlot: return "the rack has no free slot";
    case kLoadNotLoadable:
    case kLoadWrongType: return "not an instrument or multi this program reads";
    case kLoadCorrupt: return "the file is damaged";
    case kLoadTooOld: return "the file's version is too old";
    case kLoadAlphaVersion:
    case kLoadIncompatible: return "the file was written by an incompatible version";
    default: return "the file could not be read";
    }
}

// A snapshot brings its instrument along, as a snapshot the window opens
// does: the instrument it belongs to is loaded into the first free slot unless
// the rack holds it already, then the snapshot is put on it. Empty when it
// was; else why not.
std::string openSnapshot(BEngineOperations& engine, const BPath& path)
{
    BSnapshotMetaData meta;
    if (!ReadSnapshotMetaData(engine, path, meta)) return "it is no snapshot";
    // -1 stands for "no program found yet"; both searches below stop as soon as it is replaced, so
    // the first match or the first free slot wins.
    int32_t address = -1;
    for (int32_t index = 0; index < BBank::kProgramIndexCount && address < 0; ++index)
        if (const BProgram* program = engine.GetProgram(index);
            program != nullptr && !meta.instrumentPath.IsEmpty() && program->filePath.IsEqual(meta.instrumentPath, false))
            address = index;
    if (address < 0) {
        if (meta.instrumentPath.IsEmpty() || !meta.instrumentPath.Exists())
            return "its instrument " + meta.instrumentPath.ToString() + " is not there";
        // Program indexes run slot by slot, so a slot's first program is its number times
        // kProgramsPerSlot: slot 2 gives 2 * kProgramsPerSlot. The snapshot below is then put on
        // that program.
        for (int32_t slot = 0; slot < BBank::kSlotCount && address < 0; ++slot)
            if (!engine.GetRack()->GetSlot(slot)->IsInUse()) address = slot * BBank::kProgramsPerSlot;
        if (address < 0) return "no instrument slot is free for its instrument";
        const int32_t result =
            LoadPatch(engine.GetOwnerEngine(), address, -1, meta.instrumentPath, true, false, false, false, false, nullptr);
        if (result != kLoadOk) return "its instrument " + meta.instrumentPath.ToString() + ": " + loadFailureText(result);
    }
    // LoadSnapshot reports success as 0. The address is valid by now, either from the program
    // found in the rack or from the slot just loaded.
    if (LoadSnapshot(engine, path, address) != 0) return "its values could not be read";
    return {};
}

} // namespace

// The && matters: when Open fails it has already called Stop, and StartAudio is not tried.
bool BApp::Start(const std::string& deviceChoice) { return Open() && StartAudio(deviceChoice); }

// Each failure goes through Stop, which drops the half-built interface and clears the rack
// pointer, so a later Open begins from nothing.
bool BApp::Open()
{
    interface_ = std::make_unique<OV::AB::InterfaceHAF>(0, kHostOutputChannels);
    // The rack belongs to the interface; this pointer only borrows it and is valid until the
    // interface is reset.
    rack_ = &AttachNewInstrument(*interface_);
    // The rack gets its voices and outputs before the interface is opened, so lack of memory is
    // found before any device work.
    if (!rack_->PrepareToPlay(kVoiceCapacity, kOutputChannels)) {
        fmt::print(stderr, "{}: not enough memory for the engine\n", kProductName);
        Stop();
        return false;
    }
    if (!interface_->open()) {
        fmt::print(stderr, "{}: the audio and MIDI interface could not be opened\n", kProductName);
        Stop();
        return false;
    }
    interface_->setDefaultMidiPort(0);
    interface_->setMidiClockOut(BAppSettings::Get().midiClockOut);
    // From here device events reach onEvent; Stop takes the listener off again before it closes
    // the interface.
    interface_->addListener(this);
    OV::AB::setEmbeddedPagesInterface(interface_.get());
    // The fallback keeps the interface and two callbacks into this object, so it must go before
    // the interface does. The callbacks let it start a replacement device and name the one in use.
    fallback_ = std::make_unique<AudioDeviceFallback>(
        *interface_, [this] { return StartAnyDevice(); }, [this] { return DescribeDevice(); });
    return true;
}

bool BApp::StartAudio(const std::string& deviceChoice)
{
    // Needs a successful Open before it; it does not open the interface itself.
    if (!interface_)
        return false;
    if (!deviceChoice.empty() && !StartChosenDevice(deviceChoice))
        fmt::print(stderr, "{}: {} did not start; the saved device or another one plays instead\n", kProductName,
                   deviceChoice);
    // When the chosen device already runs, the loop is skipped and nothing else is tried.
    // Otherwise each pass is one full attempt, and a Yes to the question starts another, so a
    // device plugged in meanwhile can still be picked up.
    while (!interface_->isDeviceRunning() && !StartAudioOnce()) {
        const std::string question = fmt::sprintf(kNoDeviceQuestion, kProductName);
        if (OV::GP::showMessageBox(question.c_str(), question.size(), OV::GP::kButtonsYesNo,
                                   OV::GP::kButtonNo, OV::GP::kIconQuestion, nullptr) != OV::GP::kButtonYes) {
            // Any answer but Yes ends here, with the interface gone; the caller must not go on
            // using it.
            Stop();
            return false;
        }
    }
    OpenMidiInputs(*interface_);
    if (!HasMidiSystem(*interface_))
        fmt::print(stderr, "{}: {}\n", kProductName, kNoMidiSystemNote);
    if (JackRefusedTheProgram(*interface_))
        fmt::print(stderr, "{}: {}\n", kProductName, kJackRefusedNote);
    // The display is tied to the rack's script status text, so Stop drops it while the rack still
    // exists.
    statusText_ = std::make_unique<StatusTextDisplay>(rack_->GetScriptStatusText(), stdout);
    outputFollower_ = std::make_unique<OutputFollower>(*interface_);
    return true;
}

bool BApp::StartChosenDevice(const std::string& deviceChoice)
{
    // One name can stand for several devices. They are tried in the order found, and the first
    // that runs wins.
    for (OV::HAF::AudioDevice* device : FindAudioDevices(*interface_, deviceChoice)) {
        interface_->chooseAudioDevice(device);
        // The choice itself returns nothing used here; whether the device runs is the only sign
        // that it worked.
        if (!interface_->isDeviceRunning())
            continue;
        // What loadAudioSettings would have brought besides the device.
        interface_->loadMidiSettings();
        interface_->loadMasterDelayCompensation();
        // A refused start keeps the device saved before.
        if (!RefusesToFollowMidiClock())
            interface_->saveDeviceSettings();
        return true;
    }
    return false;
}

// Called once audio has started and again for each MIDI device added, so it has to be repeatable:
// inputs already running are left as they are, and one that fails does not stop the rest.
void BApp::OpenMidiInputs(OV::AB::InterfaceHAF& host)
{
    std::list<OV::AB::LockedMidiDevice*> slots;
    host.getMidiDevices(slots);
    for (OV::AB::LockedMidiDevice* slot : slots) {
        // A saved sender that is not there waits: the slot opens it when it comes.
        if (slot->getType() != OV::HAF::MidiDevice::kInput || slot->getDevice() == nullptr)
            continue;
        // The saved settings give no port to an input they do not name: it
        // would play nowhere.
        if (slot->getPort() < 0)
            slot->setPort(0);
        if (slot->isRunning())
            continue;
        // An input can be open without running; it then needs only the start below.
        if (!slot->isOpen() && !slot->open()) {
            fmt::print(stderr, "{}: cannot open the MIDI input {}\n", kProductName, slot->getName());
            continue;
        }
        if (!slot->start())
            fmt::print(stderr, "{}: cannot start the MIDI input {}\n", kProductName, slot->getName());
    }
}

void BApp::OpenMidiOutputs(const std::string& name)
{
    for (OV::AB::LockedMidiDevice* slot : FindMidiOutputs(*interface_, name)) {
        if (slot->isRunning())
            continue;
        // A slot already open goes straight to start. Whichever step fails, the slot is closed
        // again, so it is not left open without running.
        if ((!slot->isOpen() && !slot->open()) || !slot->start()) {
            fmt::print(stderr, "{}: cannot open the MIDI output {}\n", kProductName, slot->getName());
            slot->close();
            continue;
        }
        fmt::print("{}: sending MIDI to {}\n", kProductName, slot->getName());
    }
}

void BApp::StartMidiClockOut()
{
    // A reference into the settings: a choice from the command line overwrites the saved value,
    // not just this run's copy. With kSaved the setting stands as it is.
    bool& clockOut = BAppSettings::Get().midiClockOut;
    if (command_.clockOut != CommandLine::ClockOut::kSaved)
        clockOut = command_.clockOut == CommandLine::ClockOut::kOn;
    // Set again although Open has done it, since the command line may have changed the value.
    interface_->setMidiClockOut(clockOut);
    if (clockOut)
        fmt::print("{}: sending MIDI clock to the MIDI outputs\n", kProductName);
}

// The order of the tests decides who gets an event: the note keys first, then focus and close
// queries, the front end's notification, the application base class, and last the device events.
// True means handled; false leaves the event to others.
bool BApp::onEvent(int32_t event, void* record, intptr_t extra)
{
    if ((event == OV::UIA::WindowEvent::kKeyDown || event == OV::UIA::WindowEvent::kKeyUp) && record != nullptr) {
        // A key that plays no note and has no Ctrl is not finished here: it falls through to the
        // tests below.
        const auto& key = *static_cast<const OV::UIA::KeyRecord*>(record);
        // What is typed into a modal dialog is the dialog's: it plays no notes.
        if (ModalDialogCount == 0 && computerKeyboard_.HandleKeyEvent(event, key, interface_.get()))
            return true;
        // Ctrl chords stay unhandled: the menu bar's shortcuts (Ctrl+O) take them.
        if ((key.key & OV::UIA::kKeyCtrl) != 0)
            return false;
    }
    // Once the focus is elsewhere the releases of held keys may not arrive here, and their notes
    // would hang.
    if (event == OV::UIA::WindowEvent::kFocusLost) {
        computerKeyboard_.EndHeldNotes(interface_.get());
        return true;
    }
    if (event == OV::UIA::kCloseQueryEvent) {
        // The answer is written into the caller's record; a query without one counts as handled
        // all the same.
        if (record != nullptr)
            AnswerCloseQuery(*static_cast<OV::UIA::CloseQueryRecord*>(record));
        return true;
    }
    // The front end's notification carries one 64-bit value.
    if (event == TessaroFormManager::kNotifyEvent && record != nullptr)
        return formManager_ && formManager_->Notify(*static_cast<const uint64_t*>(record));
    // The quit command is the application object's.
    if (OV::UIA::Application::onEvent(event, record, extra))
        return true;
    // Device events outside the time the interface is started are swallowed. The cases below may
    // use the fallback without a test, as Open makes it and Stop resets it only after closing the
    // interface.
    if (!interface_ || !interface_->isStarted())
        return true;
    switch (event) {
    // Every input is gone through again, not just the new one; those already running are skipped.
    case OV::AB::MidiDeviceAdded: OpenMidiInputs(*interface_); break;
    case OV::AB::AudioDeviceRemoved: fallback_->deviceRemoved(); break;
    case OV::AB::AudioDeviceAdded: fallback_->deviceAdded(); break;
    default: break;
    }
    return true;
}

bool BApp::StartAudioOnce()
{
    // Settings that load are not enough: the saved device may be unplugged or refuse to start, so
    // the device itself is asked too.
    if (interface_->loadAudioSettings() && interface_->isDeviceRunning())
        return true;
    // The user chooses once, on the display, before the fallbacks choose for
    // them; with no device saved yet the program chooses, as it always did.
    if (onDisplay_ && !settingsDialogShown_ && !interface_->getSavedDeviceKey().empty()) {
        // Set before the dialog opens, so later passes of StartAudio's loop go straight to
        // StartAnyDevice and the dialog does not return after each "Try again".
        settingsDialogShown_ = true;
        // The call returns nothing; its outcome is read from audioSetupAccepted_.
        ShowAudioSetup(this);
        if (audioSetupAccepted_)
            return true;
    }
    return StartAnyDevice();
}

bool BApp::RunSettingsDialog()
{
    OV::AB::ImpHAFSetupDialog dialog(*interface_);
    // 0 is Cancel. The clock setting then goes from the program back to the interface, undoing a
    // change made in the dialog; any other result copies it the other way. That happens even if no
    // device runs afterwards, when the method still returns false.
    const int32_t result = dialog.run();
    // The MIDI page's clock out is the program's setting, not the interface's.
    if (result == 0)
        interface_->setMidiClockOut(BAppSettings::Get().midiClockOut);
    else
        BAppSettings::Get().midiClockOut = interface_->getMidiClockOut();
    // Only Cancel drops the choice; the close box keeps it as OK does.
    if (result == 0 || !interface_->isDeviceRunning())
        return false;
    interface_->saveDeviceSettings();
    return true;
}

// Three stages, each tried only when the one before has not settled it: devices that mention Jack,
// the interface's own startup choice, and the WAV file in place of the null device.
bool BApp::StartAnyDevice()
{
    // A running Jack server is where a user of a Linux studio wants to hear us.
    for (OV::HAF::AudioDevice* device : interface_->getAudioDevices()) {
        // A device may have no driver, and then only its own name is searched. Either name is
        // enough: a driver called "JACK" matches whatever the device is called.
        const std::string driver = device->getDriver() != nullptr ? device->getDriver()->getName() : std::string();
        if (!mentionsJack(device->getName()) && !mentionsJack(driver))
            continue;
        interface_->chooseAudioDevice(device);
        if (interface_->isDeviceRunning())
            return true;
    }
    interface_->openStartupDevice("");
    // The null device plays to nowhere: without a card the render goes to the
    // WAV file instead, where it can be heard afterwards.
    if (interface_->getCurrentDevice().getDeviceName() == platform::audio::kNullDeviceName) {
        // Only the first device with the WAV file's name is tried.
        for (OV::HAF::AudioDevice* device : interface_->getAudioDevices())
            if (device->getName() == platform::audio::kWavFileDeviceName) {
                interface_->chooseAudioDevice(device);
                break;
            }
        // The WAV file did not start, so the startup choice is made again, even if that is the
        // null device once more.
        if (!interface_->isDeviceRunning())
            interface_->openStartupDevice("");
    }
    return interface_->isDeviceRunning();
}

void BApp::FollowMidiClock(bool on)
{
    // The rack hands the setting to the host with every block.
    BAppSettings::Get().syncToExtTempo = on;
    fmt::print("{}: {}\n", kProductName,
               on ? "following the MIDI clock that comes in" : "running on the program's own tempo");
}

// False without an interface, since what the clock can do depends on the device in use. Ask again
// after the device changes.
bool BApp::RefusesToFollowMidiClock() const
{
    return command_.follow == CommandLine::Follow::kMidiClock && interface_ && !interface_->canFollowMidiClock();
}

// An explicit --follow midi that the device cannot honour is an error on stderr; a saved wish is
// only a note on stdout. If the command line asks for something else, or nothing is saved, no word
// is said.
void BApp::TellMidiClockNotFollowed()
{
    if (!interface_ || interface_->canFollowMidiClock())
        return;
    const std::string device = interface_->getCurrentDevice().getDeviceName();
    if (RefusesToFollowMidiClock())
        fmt::print(stderr,
                   "{}: --follow midi cannot be used with the Jack device \"{}\": it ties the song to the Jack "
                   "transport. Choose \"{}\" with --device to follow the MIDI clock.\n",
                   kProductName, device, OV::HAF::JackAudioDevice::kPlainName);
    else if (command_.follow == CommandLine::Follow::kSaved && BAppSettings::Get().syncToExtTempo)
        fmt::print("{}: the MIDI clock that comes in is not followed: the Jack device \"{}\" ties the song to the "
                   "Jack transport\n",
                   kProductName, device);
}

void BApp::JoinLinkSession()
{
    if (!interface_)
        return;
    // The session is enabled first, then its clock becomes the master. The peer count is read
    // straight afterwards, so it can still be 0 while others are being discovered.
    const std::shared_ptr<OV::AB::MasterClockLink> link = interface_->getLinkClock();
    link->getSession().enable(true);
    interface_->handOverMasterClock(link);
    fmt::print("{}: following the Ableton Link session ({} peers so far)\n", kProductName,
               link->getSession().numPeers());
}

bool BApp::OpenFile(const std::string& path)
{
    if (rack_ == nullptr)
        return false;
    // With an error code the filesystem calls report trouble here instead of throwing, so an
    // unreadable path ends in a printed message.
    std::error_code error;
    // Made absolute before use, so the entry in the recent files still leads to the file when the
    // program later runs from another folder.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (!error && std::filesystem::is_directory(absolute, error)) {
        fmt::print(stderr, "{}: {} is a folder\n", kProductName, path);
        return false;
    }
    if (error || !std::filesystem::is_regular_file(absolute, error)) {
        fmt::print(stderr, "{}: cannot load {}: no such file\n", kProductName, path);
        return false;
    }
    const BPath file = BPath::FromFileSystemPath(absolute);
    // The upper-case extension is compared, so "qzsn" and "QZSN" both count as snapshots.
    // Everything else goes to LoadPatch, which decides by its result whether the file is an
    // instrument or multi.
    if (file.GetExtensionUpper() == "QZSN") {
        if (const std::string failure = openSnapshot(rack_->Engine(), file); !failure.empty()) {
            fmt::print(stderr, "{}: cannot load {}: {}\n", kProductName, path, failure);
            return false;
        }
    } else if (const int32_t result =
                   LoadPatch(rack_->Engine().GetOwnerEngine(), -1, -1, file, true, false, false, false, false, nullptr);
               result != kLoadOk) {
        fmt::print(stderr, "{}: cannot load {}: {}\n", kProductName, path, loadFailureText(result));
        return false;
    }
    fmt::print("{}: loaded {}\n", kProductName, path);
    // Opened like any other file: the file menu offers it again.
    AddToRecentFiles(BPath::FromFileSystemPath(absolute));
    // Their zones stay silent until the files are back.
    for (const BPath& missing : GetSamplesNotFound())
        fmt::print(stderr, "{}: sample not found: {}\n", kProductName, missing.ToString());
    return true;
}

// May be called at any stage and more than once: without an interface it drops the two helpers and
// returns.
void BApp::Stop(bool saveSettings)
{
    // These two use the rack and the interface, so they go before either is touched.
    statusText_.reset();
    outputFollower_.reset();
    if (!interface_)
        return;
    // Taken off before closing, so events raised by the close do not reach onEvent and set the
    // fallback looking for another device.
    interface_->removeListener(this);
    OV::AB::setEmbeddedPagesInterface(nullptr);
    // Settings are written only from a started interface and before it closes; after a failed Open
    // there is no running state worth keeping.
    if (interface_->isStarted()) {
        if (saveSettings) {
            interface_->saveSettings();
            BAppSettings::Get().midiClockOut = interface_->getMidiClockOut();
            fallback_->keepLostDeviceSaved();
        }
        interface_->close();
    }
    // The fallback refers to the interface and goes first; the rack dies with the interface, so
    // its pointer is cleared last.
    fallback_.reset();
    interface_.reset();
    rack_ = nullptr;
}

std::string BApp::DescribeDevice()
{
    if (!interface_ || interface_->hasNoDevice())
        return "no audio device";
    // Gives, for example, "Speakers (ALSA), 48000 Hz, 256 frames", with the driver shown by its
    // label.
    OV::AB::LockedAudioDevice& device = interface_->getCurrentDevice();
    std::string text = fmt::format("{} ({}), {} Hz, {} frames", device.getDeviceName(),
                                   OV::HAF::audioDriverLabel(device.getDriverName(), device.getDeviceName()),
                                   interface_->getSampleRate(), interface_->getBlockSize());
    // Without a sound card this is where the sound goes.
    if (device.getDeviceName() == platform::audio::kWavFileDeviceName) {
        const std::string wanted = platform::audio::getWavFilePath();
        // Empty while no file is in use, and then the wanted path is shown. If a.wav is wanted but
        // a-2.wav is used, the text ends ", writing a-2.wav (a.wav is in use by another
        // recording)".
        const std::string used = platform::audio::getWavFileInUse();
        text += fmt::format(", writing {}", used.empty() ? wanted : used);
        if (!used.empty() && used != wanted)
            text += fmt::format(" ({} is in use by another recording)", wanted);
    }
    return text;
}
