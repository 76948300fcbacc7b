// The program's run of the application: the loop, the start from the command
// line and the stop.

#include "app/BApp.h"
#include "formats/patch/BLibraryPacker.h"

#include "abframework/InterfaceHAF.h"
#include "app/AppFeatureSwitches.h"
#include "app/AudioDeviceFallback.h"
#include "app/AutomationServer.h"
#include "app/BWindow.h"
#include "app/OutputFollower.h"
#include "app/DeviceList.h"
#include "tessaroui/dialogs/DBJobProgressDialog.h"
#include "tessaroui/frontend/Header.h"
#include "tessaroui/frontend/ProgramFileDialogs.h"
#include "app/StatusTextDisplay.h"
#include "app/TessaroAboutDialog.h"
#include "engine/core/BEngineLifecycle.h"
#include "engine/face/BEngineOperations.h"
#include "engine/face/BProgramInstrument.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/LibraryFolders.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PackagingLocalAccess.h"
#include "gp/FeatureSwitches.h"
#include "gp/MessageBox.h"
#include "platform/DisplayMessageBox.h"
#include "platform/TerminalAnswer.h"
#include "tessaroui/frontend/TessaroEngineDialogs.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "uia/AppModule.h"
#include "uia/BMessage.h"
#include "uia/Menu.h"
#include "uia/Monitors.h"
#include "vux/resource/ResourceManager.h"

#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

BApp::BApp() { OV::UIA::setHostType(OV::UIA::kHostStandalone); }

BApp::~BApp()
{
    stop(false);
    // A rack opened without start (tools, tests) closes here too.
    CloseMainWindow();
    Stop(saveOnStop_);
    CloseLoop();
}

BApp::BApp(CommandLine command, const platform::TerminalAnswer* answers)
    : command_(std::move(command)), answers_(answers)
{
    OV::UIA::setHostType(OV::UIA::kHostStandalone);
}

bool BApp::OpenLoop()
{
    // A display is where the user looks: video, and the boxes on it.
    const char* display = std::getenv("DISPLAY");
    const bool wantsVideo = display != nullptr && *display != '\0';
    if (!open(wantsVideo ? Video::kWanted : Video::kNone)) {
        fmt::print(stderr, "{}: the UI thread's event queue could not be opened\n", kProductName);
        return false;
    }
    loopOpen_ = true;
    onDisplay_ = videoDriver() == "x11";
    if (wantsVideo && !onDisplay_)
        fmt::print(stderr, "{}: the display {} cannot be reached; messages go to the terminal\n", kProductName,
                   display);
    if (onDisplay_) {
        platform::enableDisplayMessageBoxes();
        BMessage::StartService(std::this_thread::get_id(), kProductName);
    }
    // What was said before the display opened, on it (or on the terminal when it cannot be reached).
    OV::GP::showHeldMessageBoxes();
    return true;
}

void BApp::CloseLoop()
{
    if (!loopOpen_)
        return;
    if (onDisplay_) {
        BMessage::DestroyMessageService();
        platform::disableDisplayMessageBoxes();
        onDisplay_ = false;
    }
    close();
    loopOpen_ = false;
}

bool BApp::start()
{
    if (started_)
        return false;
    started_ = true;
    setName(kProductName);
    const auto quitting = [this] { return answers_ != nullptr && answers_->isQuitting(); };
    exitCode_ = 1;
    if (!OpenLoop())
        return false;
    // The screens, for the windows and for usage data.
    OV::UIA::Application::start();
    if (!Open())
        return false;
    saveOnStop_ = false;
    if (command_.action == CommandLine::Action::kListDevices) {
        fmt::print("{}", ListDevices(*GetInterface()));
        exitCode_ = 0;
        return false;
    }
    // Before any audio: the packer's workspace is the rack's empty slot 0.
    if (command_.action == CommandLine::Action::kPackLibrary) {
        exitCode_ = PackLibraryOfCommandLine() ? 0 : 1;
        return false;
    }
    // Nothing is started or saved for a name that means no device.
    if (!command_.device.empty() && FindAudioDevices(*GetInterface(), command_.device).empty()) {
        fmt::print(stderr, "{}: no audio device or driver is called \"{}\". The audio devices are:\n{}", kProductName,
                   command_.device, DescribeAudioDevices(*GetInterface()));
        exitCode_ = 2;
        return false;
    }
    if (!command_.midiOut.empty() && FindMidiOutputs(*GetInterface(), command_.midiOut).empty()) {
        fmt::print(stderr, "{}: no MIDI output is called \"{}\". The MIDI outputs are:\n{}", kProductName,
                   command_.midiOut, DescribeMidiOutputs(*GetInterface()));
        exitCode_ = 2;
        return false;
    }
    saveOnStop_ = true;
    engineDialogs_ = std::make_unique<TessaroEngineDialogs>(onDisplay_);
    engineDialogs_->SetResourceManager(getResources());
    rack_->SetEngineDialogs(engineDialogs_.get());
    // Files an instrument names that are not there are asked about in the missing-samples dialog.
    SetLoadMissingFileResolver(engineDialogs_.get());
    // The first sample edit of the run asks whether edited samples are kept.
    SetSampleEditHook(&BApp::AskStoreEditedSamples);
    // The user's default multi, which a file of the command line joins.
    rack_->InitProgramDefaults();
    if (quitting() || !StartAudio(command_.device)) {
        exitCode_ = quitting() ? 0 : 1;
        return false;
    }
    // Refused before anything is loaded, played or saved.
    TellMidiClockNotFollowed();
    if (RefusesToFollowMidiClock()) {
        saveOnStop_ = false;
        exitCode_ = 2;
        return false;
    }
    if (!command_.midiOut.empty())
        OpenMidiOutputs(command_.midiOut);
    StartMidiClockOut();
    // The file's boxes come before the window: on a display without a window
    // manager a box over the main window misses its first keys.
    if (command_.addLibrary != 0 && !quitting())
        AddLibraryOfCommandLine(command_.addLibrary);
    if (!command_.file.empty() && !quitting())
        OpenFile(command_.file);
    if (onDisplay_ && !quitting() && !OpenMainWindow())
        return false;
    if (command_.follow == CommandLine::Follow::kMidiClock || command_.follow == CommandLine::Follow::kNone)
        FollowMidiClock(command_.follow == CommandLine::Follow::kMidiClock);
    else if (command_.follow == CommandLine::Follow::kLink)
        JoinLinkSession();
    if (OV::GP::isFeatureSwitchOn(kTestAutomationSwitch))
        StartAutomationServer(*rack_);
    StartDeveloperServices(*rack_->Engine().GetOwnerEngine(), MakePackagingLocalAccess);
    fmt::print("{}: playing on {}; Ctrl-C quits\n", kProductName, DescribeDevice());
    std::fflush(stdout);
    exitCode_ = 0;
    return true;
}

bool BApp::PackLibraryOfCommandLine()
{
    packaging::BLibraryPacker packer(*rack_->Engine().GetOwnerEngine());
    packer.SetSourceFolder(BPath::FromFileSystemPath(command_.packSource, true));
    packer.SetDestinationFolder(BPath::FromFileSystemPath(command_.packDestination, true));
    packer.SetLibraryName(command_.packLibraryName);
    packer.SetMonolithName(command_.packMonolithName);
    packer.Pack();
    const packaging::PackagingStatus& status = packer.GetStatus();
    const bool packed = status.code == packaging::PackagingStatus::kSucceeded;
    fmt::print(packed ? stdout : stderr, "{}\n", status.text);
    for (const std::string& failure : packer.GetFailures())
        fmt::print(stderr, "{}\n", failure);
    return packed;
}

void BApp::AddLibraryOfCommandLine(uint32_t number)
{
    const uint32_t id = ToLibraryBcd(number);
    bool found = false;
    if (AddLibraryById(id, found))
        fmt::print("{}: library {} is in the libraries tab\n", kProductName, number);
    else if (BLibraryInfo::Find(id, 0) != nullptr && !found)
        fmt::print("{}: library {} is in the libraries tab already\n", kProductName, number);
    else if (!found)
        fmt::print(stderr, "{}: no installed library has the number {}\n", kProductName, number);
}

int32_t BApp::run()
{
    if (answers_ != nullptr && answers_->isQuitting())
        quit();
    OV::UIA::Application::run();
    fmt::print("{}: quitting\n", kProductName);
    return exitCode_;
}

bool BApp::OpenMainWindow()
{
    // The program's own pictures and fonts; the form is past mending without them.
    if (!getResources()->isLoaded() && !getResources()->load(1, 1)) {
        fmt::print(stderr, "{}: the main window's pictures and fonts are missing\n", kProductName);
        return false;
    }
    formManager_ = std::make_unique<TessaroFormManager>();
    OV::UIA::HMenuBar menuBar;
    menuBar.createMenuBar();
    formManager_->BuildMenuBar(menuBar);
    setMenuBar(menuBar);
    formManager_->SetApplicationHooks({[this] { ShowAudioSetup(this); },
                                       [this] { TessaroAboutDialog::Show(window_.get()); },
                                       [this] { SyncSampleRate(this); }});
    formManager_->SetEngineBusy(true);
    formManager_->SetEngine(&rack_->Engine());
    formManager_->SetFrameResources(getResources());
    rack_->Engine().SetFormManager(formManager_.get());
    if (!formManager_->BuildMainFrame()) {
        fmt::print(stderr, "{}: the main window's forms are missing\n", kProductName);
        CloseMainWindow();
        return false;
    }
    // "Load..." and the files the system hands over load through the header bar.
    formManager_->SetDocumentModule(formManager_->GetHeader());
    InstallProgramFileDialogs(*formManager_, getResources());
    window_ = std::make_unique<BWindow>(getResources(), formManager_.get());
    OV::UIA::WindowProperties properties;
    properties.setTitle(kProductName);
    // The frame's size from the view settings, so that the window maps at it.
    const OV::UIA::Size size = formManager_->GetComputedWindowSize();
    properties.right = properties.left + size.width;
    properties.bottom = properties.top + size.height;
    properties.flags |= OV::UIA::WindowProperties::kSizeGiven | OV::UIA::WindowProperties::kClientSize;
    window_->Create(properties);
    if (window_->impl() == nullptr) {
        fmt::print(stderr, "{}: the main window could not be opened\n", kProductName);
        CloseMainWindow();
        return false;
    }
    setMainWindow(window_.get());
    window_->show(true);
    if (engineDialogs_)
        engineDialogs_->SetParentWindow(window_.get());
    DBJobProgressDialog::ShowDatabaseJobsOn(window_.get());
    const BAppSettings& settings = BAppSettings::Get();
    // A position below -99999 was never stored.
    if (settings.windowPos_X >= -99999 && settings.windowPos_Y >= -99999)
        window_->setPosition({settings.windowPos_X, settings.windowPos_Y}, false);
    // A position stored beside a smaller frame, or on a larger screen.
    formManager_->KeepWindowOnScreen();
    formManager_->SetEngineBusy(false);
    return true;
}

void BApp::CloseMainWindow()
{
    if (getMainWindow() == window_.get())
        setMainWindow(nullptr);
    if (engineDialogs_)
        engineDialogs_->SetParentWindow(nullptr);
    DBJobProgressDialog::ShowDatabaseJobsOn(nullptr);
    window_.reset();
    if (formManager_)
        RemoveProgramFileDialogs(*formManager_);
    if (rack_ != nullptr && rack_->Engine().GetFormManager() == formManager_.get())
        rack_->Engine().SetFormManager(nullptr);
    formManager_.reset();
    if (getResources()->isLoaded())
        getResources()->unload();
}

void BApp::AnswerCloseQuery(OV::UIA::CloseQueryRecord& query)
{
    // The dialog's loop runs inside the setup: the quit waits for its end.
    if (audioSetupActive_) {
        query.mayClose = false;
        quitAfterAudioSetup_ = true;
        return;
    }
    // A quit by signal (a logout, a service stop) has no one to answer a
    // question: it ends without asking, and the settings are saved as always.
    const bool bySignal = answers_ != nullptr && answers_->isQuitting();
    query.mayClose = !formManager_ || bySignal || formManager_->MayClose();
    if (!query.mayClose || !window_ || window_->impl() == nullptr)
        return;
    const OV::UIA::Point position = window_->getPosition(false);
    BAppSettings::Get().windowPos_X = position.x;
    BAppSettings::Get().windowPos_Y = position.y;
}

void BApp::stop(bool)
{
    if (!started_)
        return;
    StopAutomationServer();
    // No buffer reaches the rack from here on, and its engine lets go of the
    // front end before that goes.
    if (interface_ && rack_ != nullptr) {
        interface_->suspend(true);
        rack_->ShutdownProcessing(true);
    }
    CloseMainWindow();
    Stop(saveOnStop_);
    SetLoadMissingFileResolver(nullptr);
    engineDialogs_.reset();
    OV::UIA::Application::stop(false);
    CloseLoop();
    started_ = false;
}
