// What the application module's start-up puts in place for the whole process,
// and the order in which its steps run and end.

#include "AppTestEnvironment.h"
#include "abframework/InterfaceHAF.h"
#include "app/BApp.h"
#include "tessaroui/panels/DynamicPictureRegistry.h"
#include "app/AppFeatureSwitches.h"
#include "app/StartTrace.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "formats/files/BPath.h"
#include "formats/files/DeferredDeletions.h"
#include "formats/files/MonolithIndex.h"
#include "memory/CodePageLock.h"
#include "gp/FeatureSwitches.h"
#include "gp/FileType.h"
#include "gp/RegistryBackEnd.h"
#include "platform/MemoryLock.h"
#include "platform/SimulatedAudioDriver.h"
#include "testing/JackTestServer.h"
#include "testing/TempFolder.h"
#include "tslibs/ovsound/init_sound.h"
#include "tessaroui/database/DatabaseJobs.h"
#include "tessaroui/database/DatabaseStartup.h"
#include "tslibs/soundconverter/TagTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app_module_tests {

TEST(AppModule, StartUpRegistersTheSoundDocumentType)
{
    // The tests named AppModule start nothing themselves: they look at what the test environment's
    // module has already put in place.
    const OV::GP::FileType* sound = GetSoundDocumentType();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->name(), "Sound");
    // Compares pointers, so the extension has to lead to the registered object itself and not to
    // another type of the same name.
    EXPECT_EQ(OV::GP::findFileTypeByExtension("qsd"), sound);
}

TEST(AppModule, StartUpRegistersTheApplicationsFileTypes)
{
    const OV::GP::FileType* qzi = OV::GP::findFileTypeByExtension("qzi");
    ASSERT_NE(qzi, nullptr);
    EXPECT_EQ(qzi->name(), "QZI File");
    EXPECT_TRUE(OV::GP::FileKind::contains(qzi, OV::GP::FileKind::find("LibraryInstrument")));
    // Script mouse areas filter their drops by this group.
    EXPECT_NE(OV::GP::FileKind::find("Script Array"), nullptr);
}

TEST(AppModule, TheSoundLibraryKnowsTheProgramsRecord)
{
    EXPECT_EQ(OV::SOUND::authoringApp().code, 2u);
    const OV::GP::Version& version = OV::SOUND::authoringApp().version;
    // Comparing the four parts as one vector makes a mismatch print the whole version at once.
    EXPECT_EQ((std::vector<uint32_t>{version.majorNumber, version.minorNumber, version.patchNumber,
                                     version.buildNumber}),
              (std::vector<uint32_t>{6, 6, 1, 139}));
}

using TracedStep = std::pair<StartPhase, int32_t>;

// Keeps the phase and number of each reported step and drops the name. A probe set beforehand runs
// inside init, at step 35, and so sees a state that may have changed by the time init returns.
class RecordingTrace : public StartTrace {
public:
    void step(StartPhase phase, int32_t number, const char*) override
    {
        steps.emplace_back(phase, number);
        // The result stays empty if step 35 is not reached or no probe is set, which a test can
        // tell apart from a probe that answered false.
        if (phase == StartPhase::kInit && number == 35)
            seenAtQuitStep = probe_ ? std::optional<bool>(probe_()) : std::nullopt;
    }
    void probeAtQuitStep(std::function<bool()> probe) { probe_ = std::move(probe); }

    std::vector<TracedStep> steps;
    std::optional<bool> seenAtQuitStep;

private:
    std::function<bool()> probe_;
};

// Both ends are included: Steps(kInit, 1, 3) gives (kInit, 1), (kInit, 2), (kInit, 3). Tests
// compare the whole vector with the trace, so a missing, repeated or misplaced step fails.
std::vector<TracedStep> Steps(StartPhase phase, int32_t first, int32_t last)
{
    std::vector<TracedStep> steps;
    for (int32_t number = first; number <= last; ++number)
        steps.emplace_back(phase, number);
    return steps;
}

// A module of its own runs the libraries' steps: the environment's hands
// them over for the test and takes them back afterwards. Headless, on the
// simulated devices, with no Jack server to find.
class AppModuleRun : public testing::Test {
protected:
    // DISPLAY is copied into a string before it is unset, because the pointer from getenv need not
    // outlive the change. The trace goes in after Suspend, so steps run by the environment's
    // module while it hands over are not recorded as this test's.
    void SetUp() override
    {
        if (const char* display = std::getenv("DISPLAY"))
            display_ = display;
        unsetenv("DISPLAY");
        platform::audio::resetSimulatedDevices();
        app_test::kAppModuleEnvironment->Suspend();
        setStartTrace(&trace_);
    }
    // Undoes SetUp. The trace goes first: Resume must not report into it, and the installed raw
    // pointer must not outlast the fixture that owns trace_. DISPLAY comes back only if it was set
    // before.
    void TearDown() override
    {
        setStartTrace(nullptr);
        app_test::kAppModuleEnvironment->Resume();
        if (display_)
            setenv("DISPLAY", display_->c_str(), 1);
    }
    // Puts the program name in front, as argv[0], so tests list just the options: {"--version"}
    // arrives as two arguments. The pointer array lives until this returns, while the literals it
    // points to stay valid. The result is prepare's own, false when the program is not to start.
    bool Prepare(std::vector<const char*> arguments)
    {
        arguments.insert(arguments.begin(), "tessaro");
        return module_.prepare(int(arguments.size()), const_cast<char**>(arguments.data()));
    }

    RecordingTrace trace_;
    BAppModule module_;
    std::optional<std::string> display_;
    // As a member it takes effect before SetUp and lasts until after TearDown, so it also covers
    // the environment's Suspend and Resume.
    testing_support::JackServerScope noJack_{"tessaro-no-such-server"};
};

TEST_F(AppModuleRun, AGoodStartRunsEveryStepOfInitThenOfExitInOrder)
{
    ASSERT_TRUE(Prepare({"--device", platform::audio::kWavFileDeviceName}));
    ASSERT_TRUE(module_.init());
    EXPECT_TRUE(module_.isRunning());
    auto* app = dynamic_cast<BApp*>(module_.application());
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->GetInterface()->isDeviceRunning());
    // A good start reaches step 36, one past the last step that a failed start reports.
    EXPECT_EQ(trace_.steps, Steps(StartPhase::kInit, 1, 36));
    EXPECT_TRUE(OV::SND::isSoundConverterInitialised());
    const DynamicPictureRegistry* pictures = DynamicPictureRegistry::installed();
    ASSERT_NE(pictures, nullptr);
    EXPECT_EQ(pictures->nextId(), 50000);
    EXPECT_EQ(pictures->highestId(), 50000);
    // A container a loaded patch referred to is forgotten at exit.
    const BPath container("/tmp/library.qzx", false);
    RegisterContainerPath(container, 5);
    // Clearing leaves just the exit steps for the next comparison.
    trace_.steps.clear();
    // exit destroys the application, so app must not be used below; the module is asked again
    // instead.
    module_.exit(true);
    EXPECT_EQ(trace_.steps, Steps(StartPhase::kExit, 1, 25));
    EXPECT_FALSE(OV::SND::isSoundConverterInitialised());
    uint64_t time = 0;
    EXPECT_FALSE(FindKnownContainerFileTime(container, time));
    EXPECT_EQ(DynamicPictureRegistry::installed(), nullptr);
    EXPECT_EQ(module_.application(), nullptr);
    EXPECT_FALSE(module_.isRunning());
}

// The start deletes what the last run made for others to read and nothing
// kept, once the application exists; the exit deletes what this run made.
TEST_F(AppModuleRun, TheStartAndTheExitDeleteWhatTheProgramMadeForOthers)
{
    testing_support::TempFolder cache;
    const char* savedCache = std::getenv("XDG_CACHE_HOME");
    // Copied before setenv replaces the variable, since the pointer from getenv may not survive
    // that. An empty optional means the variable was unset and is to be unset again.
    const std::optional<std::string> restore = savedCache ? std::optional<std::string>(savedCache) : std::nullopt;
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    // Writes a small file and enters it in the list of files to delete, then returns its path so
    // the test can look for it later.
    const auto made = [](const char* name) {
        const std::filesystem::path file = GetProgramTemporaryFolder() / "MIDI" / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "MThd";
        EXPECT_TRUE(BPath::FromFileSystemPath(file).RememberInAutoList(0));
        return file;
    };
    // Made before this module starts, so it stands for a file left by an earlier run.
    const std::filesystem::path lastRun = made("last run.mid");

    ASSERT_TRUE(Prepare({"--device", platform::audio::kWavFileDeviceName}));
    ASSERT_TRUE(module_.init());
    EXPECT_FALSE(std::filesystem::exists(lastRun));
    // Made after init, so the deletion at the start cannot have taken it and its absence below is
    // due to exit.
    const std::filesystem::path thisRun = made("this run.mid");
    module_.exit(true);
    EXPECT_FALSE(std::filesystem::exists(thisRun));
    EXPECT_FALSE(std::filesystem::exists(BPath::GetAutoListPath().ToFileSystemPath()));

    if (restore)
        setenv("XDG_CACHE_HOME", restore->c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

TEST_F(AppModuleRun, AFailedStartIsStoppedInsideTheAttachQuitsAndExitStillDetaches)
{
    // An unknown device name still passes prepare; the failure comes in init.
    ASSERT_TRUE(Prepare({"--device", "no-such-device"}));
    // At the quit step the application is attached and stopped already.
    trace_.probeAtQuitStep([this] {
        // Three things hold together at this moment: the application exists, its interface is
        // already gone, and no quit has been requested. Since quitRequested is true once init has
        // returned, the step is reported before the quit is asked for.
        auto* app = dynamic_cast<BApp*>(module_.application());
        return app != nullptr && app->GetInterface() == nullptr && !app->quitRequested();
    });
    EXPECT_FALSE(module_.init());
    // Comparing with a filled optional fails both when the probe saw another state and when step
    // 35 never came.
    EXPECT_EQ(trace_.seenAtQuitStep, std::optional<bool>(true));
    EXPECT_EQ(trace_.steps, Steps(StartPhase::kInit, 1, 35));
    auto* app = dynamic_cast<BApp*>(module_.application());
    // A failed init leaves the application in place, so exit still has to be called to remove it.
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->quitRequested());
    // Why, in the exit code: a device that does not exist.
    EXPECT_EQ(module_.exitCode(), std::optional<int>(2));
    EXPECT_FALSE(module_.isRunning());
    trace_.steps.clear();
    module_.exit(false);
    EXPECT_EQ(trace_.steps, Steps(StartPhase::kExit, 1, 25));
    EXPECT_EQ(module_.application(), nullptr);
}

TEST_F(AppModuleRun, ExitAfterAnInitThatNeverStartedTheLibrariesStillRunsEveryStep)
{
    // With --version prepare returns false, and init then refuses without reporting a single step.
    // The exit steps run all the same, so each of them has to cope with nothing having been set
    // up.
    EXPECT_FALSE(Prepare({"--version"}));
    EXPECT_FALSE(module_.init());
    EXPECT_TRUE(trace_.steps.empty());
    module_.exit(false);
    EXPECT_EQ(trace_.steps, Steps(StartPhase::kExit, 1, 25));
}

TEST_F(AppModuleRun, TheHiddenSwitchesAreReadFromTheApplicationsKeyForTheRun)
{
    constexpr const char* kTestAutomation = "a03e7b5c91d24f68e0b3c7a59d14e82f6c0a3b7d";
    constexpr const char* kCoreCell = "b5e0c7a3f29d148e6a0b5c3d7f1e92a48c06d3b1";
    ASSERT_TRUE(Prepare({"--device", platform::audio::kWavFileDeviceName}));
    // The values are written before init, which reads them: 1 turns its switch on, while a stored
    // 0 reads the same as no value.
    ASSERT_TRUE(OV::GP::writeRegistryUInt(kTestAutomation, 1, 0));
    ASSERT_TRUE(OV::GP::writeRegistryUInt(kCoreCell, 0, 0));
    ASSERT_TRUE(module_.init());
    EXPECT_TRUE(OV::GP::isFeatureSwitchOn(kTestAutomationSwitch));
    EXPECT_FALSE(OV::GP::isFeatureSwitchOn(3)); // present, but 0
    EXPECT_FALSE(OV::GP::isFeatureSwitchOn(0)); // absent
    EXPECT_FALSE(OV::GP::isFeatureSwitchOn(4)); // no such switch
    // Removed so that a later start in this process does not find the values.
    OV::GP::deleteRegistryValue(kTestAutomation, false);
    OV::GP::deleteRegistryValue(kCoreCell, false);
    module_.exit(true);
    // The switch state lasts for one run and is cleared by exit.
    EXPECT_FALSE(OV::GP::isFeatureSwitchOn(kTestAutomationSwitch));
}

// Step 36 locks the program's pages only when the limit covers all of them.
TEST(AppModule, CodePagesAreLockedOnlyWithinTheLockedMemoryLimit)
{
    constexpr uint64_t kMiB = 1024 * 1024;
    EXPECT_TRUE(CodePagesFitLockLimit(platform::kUnlimitedMemoryLock, 300 * kMiB));
    // The limit is inclusive: 300 MiB of pages fit a limit of exactly 300 MiB, while the 8 MiB
    // limit below is too small for them.
    EXPECT_TRUE(CodePagesFitLockLimit(300 * kMiB, 300 * kMiB));
    EXPECT_FALSE(CodePagesFitLockLimit(8 * kMiB, 300 * kMiB));
    // Zero would pass a plain size comparison with any limit, so an unknown size has to be refused
    // separately, even when locking is unlimited.
    EXPECT_FALSE(CodePagesFitLockLimit(platform::kUnlimitedMemoryLock, 0)); // size unknown
}

} // namespace app_module_tests

namespace app_module_tests {

TEST(AppModule, StartUpOpensTheSoundDatabaseOnItsSerialThread)
{
    ASSERT_NE(DatabaseThread(), nullptr);
    // Behind the start-up's own jobs on the same thread.
    std::promise<void> reached;
    // Jobs on this thread run one after another, so once this one runs, those posted earlier are
    // done and the database state can be checked. The promise is captured by reference, and the
    // wait keeps it in scope until the job has set it.
    PostDatabaseJob([&] { reached.set_value(); });
    reached.get_future().wait();
    EXPECT_TRUE(IsDatabaseReady());
    EXPECT_FALSE(IsDatabaseReadOnly());
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(GetDatabaseFolder(), std::string(data) + "/Tessaro/Db");
    EXPECT_TRUE(std::filesystem::exists(GetDatabaseFilePath()));
}

} // namespace app_module_tests
