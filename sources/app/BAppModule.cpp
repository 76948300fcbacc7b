#include "app/BAppModule.h"

#include "app/AppFeatureSwitches.h"
#include "app/BApp.h"
#include "app/ProcessGlobals.h"
#include "app/StartTrace.h"
#include "engine/core/EngineStartSteps.h"
#include "engine/effects/EffectTables.h"
#include "engine/machines/SourceModeRanges.h"
#include "memory/CodePageLock.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "formats/files/ApplicationFileTypes.h"
#include "formats/files/BMonolith.h"
#include "formats/files/ContentFolders.h"
#include "formats/files/FileStartSteps.h"
#include "formats/files/UserFolders.h"
#include "gp/CrashHandler.h"
#include "gp/FeatureSwitches.h"
#include "gp/LibraryStart.h"
#include "gp/MessageBox.h"
#include "ovxml/Library.h"
#include "platform/CrashReporter.h"
#include "tessaroui/frontend/FrontEndFormTypes.h"
#include "tessaroui/frontend/FrontEndStartSteps.h"
#include "tessaroui/panels/PresetFolders.h"
#include "uia/WindowingLayer.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "memory/SampleMemory.h"
#include "engine/parameters/ModTargetNameRegistry.h"
#include "engine/patch/BProgram.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "engine/parameters/ParameterNameRegistry.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BStagedFile.h"
#include "formats/files/DeferredDeletions.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/serialization/BOVSRepository.h"
#include "gp/FileType.h"
#include "gp/RegistryBackEnd.h"
#include "platform/ConsoleMessageBox.h"
#include "platform/DisplayMessageBox.h"
#include "platform/Process.h"
#include "platform/TerminalAnswer.h"
#include "platform/TerminationSignals.h"
#include "tessaroui/panels/DynamicPictureRegistry.h"
#include "tslibs/ovsound/init_sound.h"
#include "uia/InvokeInGuiThread.h"
#include "tessaroui/database/DatabaseStartup.h"
#include "uia/Monitors.h"
#include "uia/SystemClipboard.h"
#include "usagedata/BUsageData.h"
#include "usagedata/UsageEvents.h"
#include "vux/core/src/AppCursors.h"
#include "vux/core/src/ControlFactory.h"

#include <fmt/core.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The application code "Ov$D" and the sound library's record of the program.
constexpr uint32_t kModuleApplicationCode = 0x4F762444;
constexpr uint32_t kModuleSoundAppCode = 2;
constexpr auto kModuleUsageFlushWait = std::chrono::milliseconds(BUsageData::kExitBoundMs);

OV::GP::Version moduleSoundVersion()
{
    OV::GP::Version version;
    version.majorNumber = 6;
    version.minorNumber = 6;
    version.patchNumber = 1;
    version.buildNumber = 139;
    version.hasBuild = true;
    return version;
}

void initStep(int32_t number, const char* name) { traceStartStep(StartPhase::kInit, number, name); }
void exitStep(int32_t number, const char* name) { traceStartStep(StartPhase::kExit, number, name); }

// Set once the user was told that the locked-memory limit keeps the pages
// swappable; cleared when they are locked, so that a lowered limit is told again.
constexpr const char* kLockLimitToldSetting = "lockedMemoryLimitTold";

// A page of code read back from disk can cost the audio thread a block. The
// limit is the system's, so the user hears it once with what raises it, not at
// every start.
void TellCodePageLock(CodePageLock lock)
{
    int32_t told = 0;
    ReadSettingInt(kLockLimitToldSetting, 0, told);
    if (lock == CodePageLock::kLocked && told != 0)
        OV::GP::writeRegistryInt(kLockLimitToldSetting, 0, 0);
    if (lock != CodePageLock::kLimitTooSmall || told != 0)
        return;
    const char* user = std::getenv("USER");
    fmt::print(stderr,
               "{}: the program's pages stay swappable: the locked-memory limit (ulimit -l) is below its size. "
               "To keep them in memory, raise the limit for your user, e.g. the line \"{} - memlock unlimited\" "
               "in /etc/security/limits.conf (then log in again), or \"ulimit -l unlimited\" in the shell that "
               "starts the program where the hard limit allows it. This is said once.\n",
               BApp::kProductName, user != nullptr && *user != '\0' ? user : "USER");
    OV::GP::writeRegistryInt(kLockLimitToldSetting, 1, 0);
}


} // namespace

BAppModule::BAppModule() = default;

BAppModule::~BAppModule()
{
    // What the program put on the clipboard outlives it in a clipboard manager.
    OV::UIA::flushClipboard();
    detachApplication();
    ExitLibraries();
}

bool BAppModule::prepare(int argc, char** argv)
{
    if (argc > 0 && argv[0] != nullptr)
        programName_ = argv[0];
    const char* fileWhenNoneNamed = std::getenv(CommandLine::kFileWhenNoneNamedVariable);
    command_ = CommandLine::Parse(argc, argv, fileWhenNoneNamed != nullptr ? fileWhenNoneNamed : "");
    if (command_.action != CommandLine::Action::kPlay && command_.action != CommandLine::Action::kListDevices &&
        command_.action != CommandLine::Action::kPackLibrary)
        return false;
    OpenApplicationSettingsStore();
    SetApplicationNameBuffers(BApp::kUsageApplicationKey, "");
    return true;
}

bool BAppModule::init()
{
    switch (command_.action) {
    case CommandLine::Action::kHelp:
        fmt::print("{}", CommandLine::Usage(programName_));
        setExitCode(0);
        return false;
    case CommandLine::Action::kVersion:
        fmt::print("{}\n", CommandLine::VersionText());
        setExitCode(0);
        return false;
    case CommandLine::Action::kWrong:
        fmt::print(stderr, "{}: {}\n{}", BApp::kProductName, command_.error, CommandLine::Usage(programName_));
        setExitCode(2);
        return false;
    default: break;
    }

    // Boxes with a choice are asked on the terminal; a quit answers them.
    answers_ = std::make_unique<platform::TerminalAnswer>(platform::hasAnsweringTerminal() ? stdin : nullptr);
    // With a display the boxes of the start-up (a damaged settings file's
    // note) wait for it rather than go to the terminal.
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0')
        OV::GP::holdMessageBoxes();
    platform::setConsoleMessageBoxAnswer(
        [answers = answers_.get()](const platform::ConsoleMessageBoxRequest& request) { return (*answers)(request); });
    // Before any other thread starts, so that all of them leave the signals to it.
    signals_ = std::make_unique<platform::TerminationSignals>([this](int signal) {
        // A second one, while the first still quits (a device that hangs, say).
        if (quitSignals_.fetch_add(1) > 0) {
            std::fprintf(stderr, "%s: quitting at once, without saving\n", BApp::kProductName);
            platform::closeStreamsAndExit(128 + signal);
        }
        answers_->quit();
        // A box on screen has no one to answer it either.
        platform::declineDisplayMessageBoxes();
        std::lock_guard lock(programMutex_);
        if (program_ != nullptr)
            program_->quit();
    });

    if (!InitLibraries()) {
        setExitCode(1);
        return false;
    }
    if (answers_->isQuitting()) {
        setExitCode(0);
        return false;
    }
    initStep(34, "application attached");
    // The instrument the command line names loads before usage data starts:
    // its read parks its facts from here on, and its event waits for the start.
    BProgram::SetLoadedReporter(&BusinessAnalytics::event::parkInstrumentRead);
    auto app = std::make_unique<BApp>(command_, answers_.get());
    BApp* const program = app.get();
    {
        std::lock_guard lock(programMutex_);
        program_ = program;
    }
    const bool started = attachApplication(std::move(app));
    initStep(35, "quit on failure");
    if (!started) {
        // The application said why and set the exit code (0 after a device list).
        program->quit();
        setExitCode(program->ExitCode());
        return false;
    }
    initStep(36, "deferred deletions, settings file, code pages, usage data");
    // What the last run made for others to read and nothing kept since goes
    // now that the application object exists; a tool leaves it.
    if (userSettings_)
        ProcessDeferredDeletions(true);
    LoadAutoSettingsFile();
    TellCodePageLock(LockCodePages());
    RegisterDatabaseQueryCallbacks();
    StartDatabaseLibrarySync();
    BApp::StartUsageData(program, OV::UIA::monitorList());
    running_ = true;
    return true;
}

void BAppModule::exit(bool)
{
    {
        std::lock_guard lock(programMutex_);
        program_ = nullptr;
    }
    RunExitSteps();
    // Each of these cost the user seconds (at the latest when quitting).
    if (const uint32_t timeouts = BAudioTaskQueue::GetProcessTimeoutCount(); timeouts > 0)
        fmt::print(stderr, "{}: {} waits for the audio thread ran out\n", BApp::kProductName, timeouts);
    // A start that ended before its display opened still says what it held.
    OV::GP::showHeldMessageBoxes();
    platform::setConsoleMessageBoxAnswer({});
}

bool BAppModule::InitLibraries(bool userSettings)
{
    if (librariesStarted_)
        return true;
    userSettings_ = userSettings;
    BuildProcessGlobals();
    initStep(1, "pure virtual call handler");
    platform::installPureCallHandler();
    initStep(2, "engine thread-local slot");
    AllocateEngineTlsSlot();
    initStep(3, "general-purpose library");
    if (!OV::GP::initLibrary(kModuleApplicationCode, BApp::kProductName)) {
        fmt::print(stderr, "{}: the general-purpose library could not start\n", BApp::kProductName);
        return false;
    }
    initStep(4, "feature switches");
    InitFeatureSwitches();
    initStep(5, "windowing layer");
    OV::UIA::initWindowingLayer();
    initStep(6, "toolkit");
    // The control factory reads the forms of the program's dialogs; a host
    // that started it already keeps it.
    toolkitStarted_ = !OV::VUX::isToolkitInitialised() && OV::VUX::initToolkit();
    CreateAppCursors();
    RegisterFrontEndFormTypes();
    initStep(7, "XML");
    ovxml::initialize();
    initStep(8, "file types");
    OV::GP::initFileTypeTable();
    RegisterApplicationFileTypes();
    initStep(9, "sound library");
    // A tool's reader may have started it with its own record already. No
    // factory: until step 10 installs the program's the library uses its
    // base one, and a second start in the process keeps the program's.
    if (!OV::SOUND::isInitialised())
        OV::SOUND::init(kModuleSoundAppCode, moduleSoundVersion(), nullptr);
    initStep(10, "item factory");
    BOVSRepository::InstallItemFactory();
    InstallHostStateIO();
    initStep(11, "sound-information converter");
    InitSoundInfoConverter();
    initStep(12, "memory pools");
    InitSampleMemory();
    initStep(13, "user settings");
    if (userSettings)
        LoadApplicationSettings(true);
    initStep(14, "crash reporter marked");
    crashReporterInstalled_ = true;
    initStep(15, "crash reporter");
    OV::GP::setCrashMessageProgram(
        (std::filesystem::path(platform::runningProgramPath()).parent_path() / "tessaro-crash-note").string());
    try {
        OV::GP::installCrashHandler(BApp::kProductName, OV::GP::kMiniDump);
    } catch (const std::exception& error) {
        // A run without crash logs is still a run.
        fmt::print(stderr, "{}: no crash logs this run: {}\n", BApp::kProductName, error.what());
    }
    initStep(16, "default files and folders");
    if (userSettings)
        BApp::PrepareDefaultFiles();
    initStep(17, "default volume");
    SetParameterDefault(411, GetDefaultVolumeGain());
    initStep(18, "front-end flag set");
    BuildFrontEndFlagSet();
    initStep(19, "engine count");
    ResetEngineInstanceCount();
    initStep(20, "source-mode ranges");
    SetSourceModeRanges();
    initStep(21, "engine work buffers");
    CreateEngineGlobals();
    initStep(22, "effect tables");
    FillEffectTables();
    initStep(23, "monolith factory");
    InstallMonolithFactory();
    InstallSamplePoolLoader();
    initStep(24, "name registries");
    BuildParameterNameRegistry();
    BuildModTargetNameRegistry();
    initStep(25, "undo store");
    // Each run begins without the undo buffers and half-written files of the
    // last one. Tools leave them: the program may be running beside them.
    if (userSettings) {
        PrepareUndoBufferFolder();
        BStagedFile::RemoveStale();
    }
    initStep(26, "form-control class names");
    RegisterFormControlClassNames();
    initStep(27, "UI job queue");
    OV::UIA::InvokeInGuiThread::create();
    initStep(28, "sound file type");
    RegisterSoundDocumentType();
    initStep(29, "option flags");
    DeriveOptionFlags();
    // The file dialog's form comes with the program's resources: nothing to prepare.
    initStep(30, "file-dialog resources");
    // The application opens the box service with its loop, on a display.
    initStep(31, "message-box service");
    initStep(32, "picture cache");
    DynamicPictureRegistry::install(std::make_unique<DynamicPictureRegistry>());
    initStep(33, "databases");
    InitDatabase(true);
    RegisterDatabaseFileTypes();
    librariesStarted_ = true;
    return true;
}

void BAppModule::ExitLibraries()
{
    if (librariesStarted_)
        RunExitSteps();
}

void BAppModule::RunExitSteps()
{
    const bool started = librariesStarted_;
    librariesStarted_ = false;
    exitStep(1, "databases");
    if (started)
        ReleaseDatabase();
    exitStep(2, "sound file type");
    if (started)
        ReleaseSoundDocumentType();
    exitStep(3, "application detached");
    detachApplication();
    exitStep(4, "usage-data flush");
    if (started) {
        std::promise<void> flushed;
        usageFlush_ = flushed.get_future();
        // The end event reads the libraries and the rack here, before the
        // steps below free them; only the sending waits on the thread.
        std::function<bool()> finish = BUsageData::beginFinishUsageData();
        // Detached: a flush that never ends must not hold the exit.
        std::thread([flushed = std::move(flushed), finish = std::move(finish)]() mutable {
            finish();
            flushed.set_value();
        }).detach();
    }
    exitStep(5, "picture cache");
    DynamicPictureRegistry::install(nullptr);
    exitStep(6, "UI job queue");
    if (started)
        OV::UIA::InvokeInGuiThread::destroy();
    exitStep(7, "undo store and deferred deletions");
    if (started && userSettings_) {
        BUndoBufferStore::Instance().Clear();
        // A merged step leaves its state file behind.
        GetUndoTempPatchPath().DeleteFile();
        // The list stays for the next start when something could not go.
        ProcessDeferredDeletions(false);
    }
    exitStep(8, "name registries");
    if (started) {
        DestroyModTargetNameRegistry();
        DestroyParameterNameRegistry();
    }
    exitStep(9, "container registry and class names");
    ClearContainerRegistry();
    ClearFormControlClassNames();
    ClearPresetFolders();
    exitStep(10, "engine work buffers");
    ReleaseEngineGlobals();
    exitStep(11, "settings file");
    if (started)
        SaveAutoSettingsFile();
    exitStep(12, "file-dialog resources");
    // The service ended with the application's loop (step 3): boxes from
    // other threads need the loop to reach the display.
    exitStep(13, "message-box service");
    exitStep(14, "user settings");
    // Lost settings are never silent: the box goes to the display while one
    // can show it, else (as after the window closed) to the terminal.
    if (started && userSettings_ && !WriteApplicationSettings(true))
        ReportSettingsNotSaved();
    exitStep(15, "cached paths");
    ForgetUserFolders();
    ForgetContentFolders();
    exitStep(16, "settings store");
    if (userSettings_)
        OV::GP::shutdownRegistry();
    exitStep(17, "sound-information converter");
    ExitSoundInfoConverter();
    exitStep(18, "usage-data flush waited for");
    if (usageFlush_.valid() && usageFlush_.wait_for(kModuleUsageFlushWait) == std::future_status::ready)
        usageFlush_.get();
    usageFlush_ = {};
    exitStep(19, "sound library and file types");
    if (started) {
        OV::SOUND::shutdown();
        UnregisterDatabaseFileTypes();
        UnregisterApplicationFileTypes();
        OV::GP::clearFileTypeTable();
    }
    exitStep(20, "XML, toolkit, windowing layer");
    ovxml::terminate();
    ReleaseAppCursors();
    if (toolkitStarted_)
        OV::VUX::exitToolkit();
    toolkitStarted_ = false;
    OV::UIA::exitWindowingLayer();
    exitStep(21, "crash reporter removed");
    if (crashReporterInstalled_)
        OV::GP::uninstallCrashHandler();
    crashReporterInstalled_ = false;
    exitStep(22, "memory pools");
    if (started)
        ReleaseSampleMemory();
    exitStep(23, "feature switches");
    OV::GP::FeatureSwitches::reset();
    exitStep(24, "general-purpose library");
    OV::GP::exitLibrary();
    exitStep(25, "not running");
    running_ = false;
}
