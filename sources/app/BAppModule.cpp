#include "app/BAppModule.h"

#include "app/BApp.h"
#include "engine/core/BAudioTaskQueue.h"
#include "engine/memory/SampleMemory.h"
#include "engine/modulation/ModuleTypeNames.h"
#include "engine/parameters/ModTargetNameRegistry.h"
#include "engine/parameters/ParameterNameRegistry.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BStagedFile.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/serialization/BOVSRepository.h"
#include "gp/FileType.h"
#include "gp/RegistryBackEnd.h"
#include "platform/ConsoleMessageBox.h"
#include "platform/Process.h"
#include "tessaroui/widgets/WidgetTypes.h"
#include "platform/TerminalAnswer.h"
#include "platform/TerminationSignals.h"
#include "tslibs/ovsound/init_sound.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/SystemClipboard.h"
#include "vux/core/src/ControlFactory.h"

#include <fmt/core.h>

#include <cstdio>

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
    command_ = CommandLine::Parse(argc, argv);
    if (command_.action != CommandLine::Action::kPlay && command_.action != CommandLine::Action::kListDevices)
        return false;
    OpenApplicationSettingsStore();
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
        std::lock_guard lock(programMutex_);
        if (program_ != nullptr)
            program_->quit();
    });

    InitLibraries();
    if (answers_->isQuitting()) {
        setExitCode(0);
        return false;
    }
    auto app = std::make_unique<BApp>(command_, answers_.get());
    BApp* const program = app.get();
    {
        std::lock_guard lock(programMutex_);
        program_ = program;
    }
    if (!attachApplication(std::move(app))) {
        setExitCode(program->ExitCode());
        return false;
    }
    return true;
}

void BAppModule::exit(bool)
{
    {
        std::lock_guard lock(programMutex_);
        program_ = nullptr;
    }
    detachApplication();
    ExitLibraries();
    // Each of these cost the user seconds (at the latest when quitting).
    if (const uint32_t timeouts = BAudioTaskQueue::GetProcessTimeoutCount(); timeouts > 0)
        fmt::print(stderr, "{}: {} waits for the audio thread ran out\n", BApp::kProductName, timeouts);
    platform::setConsoleMessageBoxAnswer({});
}

void registerApplicationTypes()
{
    // The toolkit's list control is registered with the toolkit itself.
    RegisterWidgetTypes();
}

void BAppModule::InitLibraries(bool userSettings)
{
    if (librariesStarted_)
        return;
    // The control factory reads the forms of the program's dialogs; a host
    // that started it already keeps it.
    toolkitStarted_ = !OV::VUX::isToolkitInitialised() && OV::VUX::initToolkit();
    registerApplicationTypes();
    OV::GP::initFileTypeTable();
    RegisterSoundDocumentType();
    BOVSRepository::InstallItemFactory();
    InstallHostStateIO();
    InitSampleMemory();
    BuildParameterNameRegistry();
    BuildModTargetNameRegistry();
    userSettings_ = userSettings;
    if (userSettings)
        LoadApplicationSettings(false);
    OV::UIA::InvokeInGuiThread::create();
    InstallSamplePoolLoader();
    // Each run begins without the undo buffers and half-written files of the
    // last one. Tools leave them: the program may be running beside them.
    if (userSettings) {
        PrepareUndoBufferFolder();
        BStagedFile::RemoveStale();
    }
    librariesStarted_ = true;
}

void BAppModule::ExitLibraries()
{
    if (!librariesStarted_)
        return;
    librariesStarted_ = false;
    OV::UIA::InvokeInGuiThread::destroy();
    if (userSettings_) {
        BUndoBufferStore::Instance().Clear();
        // A merged step leaves its state file behind.
        GetUndoTempPatchPath().DeleteFile();
        SaveApplicationSettings();
        OV::GP::shutdownRegistry();
    }
    DestroyModTargetNameRegistry();
    DestroyParameterNameRegistry();
    ReleaseSampleMemory();
    OV::SOUND::shutdown();
    ReleaseSoundDocumentType();
    OV::GP::clearFileTypeTable();
    if (toolkitStarted_)
        OV::VUX::exitToolkit();
    toolkitStarted_ = false;
}
