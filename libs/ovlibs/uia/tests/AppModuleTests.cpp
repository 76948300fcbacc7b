#include "uia/AppModule.h"
#include "uia/Application.h"
#include "uia/CommandLineInfo.h"
#include "uia/IApplication.h"

#include "gp/Locale.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace app_module_tests {

using Log = std::vector<std::string>;

class RecordingApplication : public OV::UIA::IApplication {
public:
    RecordingApplication(Log& log, bool startSucceeds) : log_(log), startSucceeds_(startSucceeds) {}
    ~RecordingApplication() override { log_.push_back("destroyed"); }

    void setModule(OV::UIA::AppModule* module) override
    {
        log_.push_back(module != nullptr ? "setModule" : "setModule null");
    }
    int32_t run() override
    {
        log_.push_back("run");
        return 0;
    }
    bool start() override
    {
        log_.push_back("start");
        return startSucceeds_;
    }
    void stop(bool initialised) override { log_.push_back(initialised ? "stop true" : "stop false"); }
    bool quit() override { return true; }
    void postJob(Job) override {}
    void setTimerBasePeriod(uint32_t) override {}
    uint32_t getTimerBasePeriod() const override { return 40; }
    CallId callLater(int64_t, Job) override { return 0; }
    void cancelCallLater(CallId) override {}

private:
    Log& log_;
    bool startSucceeds_;
};

class RecordingModule : public OV::UIA::AppModule {
public:
    explicit RecordingModule(bool initSucceeds, bool attach = true) : initSucceeds_(initSucceeds), attach_(attach) {}
    ~RecordingModule() override { detachApplication(); }

    bool prepare(int argc, char** argv) override
    {
        log.push_back("prepare " + std::to_string(argc) + " " + argv[argc - 1]);
        return true;
    }
    std::string getLocale(bool settingsAvailable) override
    {
        log.push_back(settingsAvailable ? "getLocale true" : "getLocale false");
        return "de_DE.UTF-8";
    }
    bool init() override
    {
        log.push_back("init, language " + OV::GP::currentLanguageCode());
        if (attach_)
            attachApplication(std::make_unique<RecordingApplication>(log, true));
        return initSucceeds_;
    }
    void exit(bool initialised) override
    {
        log.push_back(initialised ? "exit true" : "exit false");
        detachApplication();
    }

    Log log;

private:
    bool initSucceeds_;
    bool attach_;
};

int runWithArguments(const std::vector<std::string>& words)
{
    std::vector<std::string> copies = words;
    std::vector<char*> argv;
    for (std::string& word : copies)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return OV::UIA::runMain(int(copies.size()), argv.data());
}

TEST(AppModule, MainRoutineRunsTheModuleInOrderAndExitsAlsoWhenInitFails)
{
    EXPECT_EQ(OV::UIA::getAppModule(), nullptr);
    EXPECT_EQ(runWithArguments({"tessaro"}), 0); // no module: nothing runs

    struct Case {
        bool initSucceeds;
        Log expected;
        int exitCode;
    };
    const Case cases[] = {
        {true,
         {"prepare 2 song.qzi", "getLocale true", "init, language de", "setModule", "start", "run", "exit true",
          "stop true", "setModule null", "destroyed"},
         0},
        {false,
         {"prepare 2 song.qzi", "getLocale true", "init, language de", "setModule", "start", "exit false",
          "stop false", "setModule null", "destroyed"},
         1},
    };
    for (const Case& c : cases) {
        RecordingModule module(c.initSucceeds);
        ASSERT_EQ(OV::UIA::getAppModule(), &module);
        EXPECT_EQ(runWithArguments({"tessaro", "song.qzi"}), c.exitCode);
        EXPECT_EQ(module.log, c.expected) << c.initSucceeds;
        EXPECT_EQ(OV::UIA::getApplication(), nullptr);
    }
    OV::GP::selectLocale("");
}

TEST(AppModule, TheFirstModuleStaysTheProcessesAndOwnsOneApplication)
{
    Log appLog, refusedLog, failedLog; // outlive the module that destroys their applications
    RecordingModule first(true, false);
    {
        RecordingModule second(true, false);
        EXPECT_EQ(OV::UIA::getAppModule(), &first);
    }
    EXPECT_EQ(OV::UIA::getAppModule(), &first);

    EXPECT_FALSE(first.getLocale(false).empty()); // the test module's own
    EXPECT_EQ(first.AppModule::getLocale(false), "");

    EXPECT_TRUE(first.attachApplication(std::make_unique<RecordingApplication>(appLog, true)));
    EXPECT_NE(first.application(), nullptr);
    EXPECT_EQ(OV::UIA::getApplication(), nullptr); // no application object
    EXPECT_FALSE(first.attachApplication(std::make_unique<RecordingApplication>(refusedLog, true)));
    EXPECT_EQ(refusedLog, Log{"destroyed"}); // never registered nor started
    first.detachApplication();
    EXPECT_EQ(appLog, (Log{"setModule", "start", "stop false", "setModule null", "destroyed"}));

    // The application object of the attached one.
    auto object = std::make_unique<OV::UIA::Application>();
    OV::UIA::Application* const attached = object.get();
    EXPECT_TRUE(first.attachApplication(std::move(object)));
    EXPECT_EQ(OV::UIA::getApplication(), attached);
    first.detachApplication();

    // A failed start is stopped at once and stays attached until detached.
    EXPECT_FALSE(first.attachApplication(std::make_unique<RecordingApplication>(failedLog, false)));
    EXPECT_NE(first.application(), nullptr);
    EXPECT_EQ(failedLog, (Log{"setModule", "start", "stop false"}));
}

TEST(AppModule, ModuleExitCodeAndHostTypeNames)
{
    {
        RecordingModule module(false, false);
        module.setExitCode(2);
        EXPECT_EQ(runWithArguments({"tessaro", "x"}), 2);
    }
    const std::pair<int32_t, const char*> names[] = {{0, "undefined"}, {1, "Standalone"}, {2, "VST"}, {3, "VST3"},
                                                     {4, "undefined"}, {5, "AU"},        {8, "AAX"}, {-1, "undefined"}};
    for (const auto& [type, name] : names)
        EXPECT_EQ(OV::UIA::getHostTypeName(type), name) << type;
    EXPECT_EQ(OV::UIA::getHostType(), 0);

    std::string version = "v";
    EXPECT_TRUE(OV::UIA::getFileVersion(version));
    EXPECT_EQ(version.rfind("v", 0), 0u);
    EXPECT_GT(version.size(), 1u);
    EXPECT_NE(version, "v?.??.???");
}

TEST(AppModule, MissingResourceGivesNullAndSaysSo)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(OV::UIA::openResourceStream(101, "PNG", 1), nullptr);
    EXPECT_EQ(OV::UIA::openResourceStream(0x10000, "PNG", 1), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot resolve resource: PNG 101\n"), std::string::npos) << err;
}

TEST(CommandLineInfo, SwitchesAndFilesAsTheShellAsksForThem)
{
    const std::string cwd = std::filesystem::current_path().lexically_normal().string();
    struct Case {
        std::vector<std::string> words; // after the program's name
        int32_t shellCommand;
        std::vector<bool> accepted;
        std::string fileName;
        std::vector<std::string> printer; // printer, driver, port
    };
    const Case cases[] = {
        {{"f", "-pt", "a", "b", "c", "d"}, 0x24, {true, true, true, true, true, false}, cwd + "/f",
         {cwd + "/a", cwd + "/b", cwd + "/c"}},
        {{"/register", "f"}, 5, {true, false}, "", {"", "", ""}},
        {{"-unregserver"}, 6, {true}, "", {"", "", ""}},
        {{"/tmp/song.qzi"}, 8, {true}, "/tmp/song.qzi", {"", "", ""}},
        {{"-p", "x/../doc"}, 0x14, {true, true}, cwd + "/doc", {"", "", ""}},
        {{"-unknown"}, 0, {true}, "", {"", "", ""}},
        {{"-Register", "f"}, 8, {true, true}, cwd + "/f", {"", "", ""}}, // case counts
        {{}, 4, {}, "", {"", "", ""}},
    };
    for (const Case& c : cases) {
        OV::UIA::CLI::CommandLineInfo info;
        std::vector<bool> accepted;
        for (size_t i = 0; i < c.words.size(); ++i) {
            std::string_view text = c.words[i];
            const bool isSwitch = text.front() == '-' || (text.front() == '/' && text.find('/', 1) == text.npos);
            if (isSwitch)
                text.remove_prefix(1);
            accepted.push_back(info.parseParam(text, isSwitch, i + 1 == c.words.size()));
        }
        const std::string line = c.words.empty() ? "(none)" : c.words.front();
        EXPECT_EQ(info.shellCommand, c.shellCommand) << line;
        EXPECT_EQ(accepted, c.accepted) << line;
        EXPECT_EQ(info.fileName, c.fileName) << line;
        EXPECT_EQ((std::vector<std::string>{info.printerName, info.driverName, info.portName}), c.printer) << line;

        // The process's own arguments give the same.
        std::vector<const char*> argv = {"tessaro"};
        for (const std::string& word : c.words)
            argv.push_back(word.c_str());
        OV::UIA::CLI::CommandLineInfo fromArgv;
        OV::UIA::CLI::parseCommandLine(fromArgv, int(argv.size()), argv.data());
        EXPECT_EQ(fromArgv.shellCommand, c.shellCommand) << line;
        EXPECT_EQ(fromArgv.fileName, c.fileName) << line;
    }
}

} // namespace app_module_tests
