#include "gp/CrashHandler.h"

#include "gp/PathText.h"

#include "BesideProgram.h"
#include "EnvironmentScope.h"
#include "TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::EnvironmentScope;
using testing_support::TempFolder;

std::string crashFileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::vector<std::filesystem::path> crashLogs(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> logs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        logs.push_back(entry.path());
    std::sort(logs.begin(), logs.end());
    return logs;
}

// The crashing program, run with a home of the test's own; its standard
// output and error go to files there. Its pid.
class CrashChild {
public:
    explicit CrashChild(const TempFolder& home) : home_(home) {}

    pid_t start(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> words{testing_support::besideProgramText(TESSARO_CRASH_CHILD)};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment{"HOME=" + home_.path().string(),
                                             "XDG_CONFIG_HOME=" + home_.file("config"), "LC_ALL=C",
                                             // The child's leaks at its crash are not the test's.
                                             "ASAN_OPTIONS=detect_leaks=0"};
        std::vector<char*> argv, envp;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        const std::string out = home_.file("stdout"), err = home_.file("stderr");
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(outFd, STDOUT_FILENO);
            ::dup2(errFd, STDERR_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        return pid;
    }

    // The raw wait status.
    static int wait(pid_t pid)
    {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    std::filesystem::path crashFolder() const { return home_.path() / "Documents/Orvelle/Tessaro/Crashlogs"; }
    std::string standardOutput() const { return home_.read("stdout"); }
    std::string standardError() const { return home_.read("stderr"); }

private:
    const TempFolder& home_;
};

// A real crash: the process dies of its signal, and the log of each kind
// asked for lies in Documents/Orvelle/Tessaro/Crashlogs with its stack trace.
TEST(CrashHandler, ANullDereferenceLeavesTheLogsOfItsKindsAndDiesOfTheSignal)
{
    struct Case {
        const char* kinds;
        std::vector<std::string> suffixes;
        const char* named; // the log the message names
    };
    const std::vector<Case> cases{
        {"1", {" - Tessaro-mini.ovcrash"}, "-mini.ovcrash"},
        {"2", {" - Tessaro-full.ovcrash"}, "-full.ovcrash"},
        {"3", {" - Tessaro-full.ovcrash", " - Tessaro-mini.ovcrash"}, "-mini.ovcrash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kinds);
        TempFolder home;
        CrashChild child(home);
        const int status = CrashChild::wait(child.start({"null", c.kinds}));
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);

        const auto logs = crashLogs(child.crashFolder());
        ASSERT_EQ(logs.size(), c.suffixes.size());
        for (size_t i = 0; i < logs.size(); ++i) {
            const std::string name = logs[i].filename().string();
            EXPECT_THAT(name, EndsWith(c.suffixes[i]));
            // The date and time of the name keep no '/' or ':'.
            EXPECT_EQ(name.find_first_of("/:"), std::string::npos) << name;
            const std::string log = crashFileText(logs[i]);
            EXPECT_THAT(log, HasSubstr("Tessaro crash log"));
            EXPECT_THAT(log, HasSubstr("Signal: 11 (SIGSEGV)\nAddress: 0x0\n"));
            EXPECT_EQ(countOf(log, "Stack trace:\n"), 1u);
            // Frames of the program itself.
            EXPECT_THAT(log, HasSubstr("ovgp_crash_child"));
            EXPECT_EQ(log.find("Memory map:") != std::string::npos, name.ends_with("-full.ovcrash"));
        }
        // Headless: the message on standard error, naming its log.
        const std::string message = child.standardError();
        EXPECT_THAT(message, HasSubstr("Tessaro: Tessaro has encountered a major problem and has been terminated."));
        EXPECT_THAT(message, HasSubstr(child.crashFolder().string() + "/"));
        EXPECT_THAT(message, HasSubstr(std::string(c.named) + "\n\nPlease provide this crashlog"));
    }
}

// Both kinds asked for and the full log cannot be written: no small log
// either, and the message still names where the small one would be.
TEST(CrashHandler, AFullLogThatFailsLeavesNoSmallLog)
{
    TempFolder home;
    CrashChild child(home);
    const int status = CrashChild::wait(child.start({"fullfails", "3"}));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const auto logs = crashLogs(child.crashFolder());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(logs[0])) << logs[0];
    EXPECT_THAT(child.standardError(), HasSubstr("-mini.ovcrash\n\nPlease provide this crashlog"));
}

// While the first thread reports (blocked on a pipe as its log until the test
// reads it), a second thread crashes: it waits for the first report to end the
// process and writes nothing of its own.
TEST(CrashHandler, ASecondCrashWhileTheFirstIsReportedWritesNothingMore)
{
    TempFolder home;
    CrashChild child(home);
    const pid_t pid = child.start({"second", "1"});
    // Both threads say who they are before they crash.
    std::string said;
    while ((said = child.standardOutput()).find("second ") == std::string::npos || said.back() != '\n') {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << said;
        ::usleep(1000);
    }
    const int reporter = std::stoi(said.substr(said.find("reporter ") + 9));
    const int second = std::stoi(said.substr(said.find("second ") + 7));
    // The second thread is inside the handler once its signal is blocked.
    const std::string status = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(second) + "/status";
    for (;;) {
        const std::string text = crashFileText(status);
        const size_t at = text.find("SigBlk:\t");
        ASSERT_NE(at, std::string::npos) << "the second thread ended: " << text;
        if ((std::stoull(text.substr(at + 8, 16), nullptr, 16) & (1ull << (SIGSEGV - 1))) != 0)
            break;
        ::usleep(1000);
    }

    const auto logs = crashLogs(child.crashFolder());
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = crashFileText(logs[0]);
    const int wait = CrashChild::wait(pid);
    ASSERT_TRUE(WIFSIGNALED(wait));
    EXPECT_EQ(WTERMSIG(wait), SIGSEGV);
    EXPECT_EQ(countOf(log, "Stack trace:\n"), 1u) << log;
    EXPECT_THAT(log, HasSubstr("Thread: " + std::to_string(reporter) + "\n"));
    EXPECT_EQ(countOf(child.standardError(), "has encountered a major problem"), 1u);
}

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.set("HOME", home.path().string());
        env.set("XDG_CONFIG_HOME", home.file("config"));
        env.set("LC_ALL", "C");
    }
    TempFolder home;
    EnvironmentScope env;
};

// A version with '/' gives '_' in the file name; blanks, dots and the
// parentheses around the version stay, and the folder is made.
TEST_F(CrashReportTest, TheFileNameKeepsTheVersionWithoutItsSlash)
{
    const platform::CrashReport report = OV::GP::prepareCrashReport("Tessaro", "6.6.1/139 beta", OV::GP::kMiniDump);
    const std::filesystem::path mini(report.miniLogPath);
    EXPECT_EQ(mini.parent_path(), home.path() / "Documents/Orvelle/Tessaro/Crashlogs");
    EXPECT_TRUE(std::filesystem::is_directory(mini.parent_path()));
    EXPECT_THAT(mini.filename().string(), EndsWith(" - Tessaro (6.6.1_139 beta)-mini.ovcrash"));
    EXPECT_THAT(report.fullLogPath, EndsWith(" - Tessaro (6.6.1_139 beta)-full.ovcrash"));
    EXPECT_THAT(report.message, HasSubstr(report.miniLogPath));
    EXPECT_THAT(OV::GP::prepareCrashReport("Tessaro", {}, OV::GP::kFullDump).message, HasSubstr("-full.ovcrash"));
}

// A crash folder that cannot be made (a file is in the way) is refused at
// install, with nothing installed.
TEST_F(CrashReportTest, ACrashFolderThatCannotBeMadeIsRefusedAtInstall)
{
    home.write("Documents", "a file, not a folder");
    EXPECT_THROW(OV::GP::installCrashHandler("Tessaro", OV::GP::kMiniDump), std::filesystem::filesystem_error);
    EXPECT_FALSE(platform::isCrashReporterInstalled());
}

TEST_F(CrashReportTest, TheDateTimeTextIsTheShortDateAndTheTimeIn24Hours)
{
    using boost::posix_time::ptime;
    const ptime afternoon(boost::gregorian::date(2024, 3, 5), boost::posix_time::time_duration(14, 3, 27));
    EXPECT_EQ(OV::GP::formatLocalDateTime(afternoon), "03/05/24 14:03:27");
    EXPECT_EQ(OV::GP::formatLocalDateTime(ptime(boost::posix_time::not_a_date_time)), "");
    EXPECT_EQ(OV::GP::formatLocalDateTime(ptime(boost::posix_time::pos_infin)), "");
}

// Kinds 1 and 2 write the log (2 with the memory map), any other kind and a
// folder that does not exist write nothing and answer false.
TEST(CrashDump, EachKindWritesItsLogAndOthersNothing)
{
    TempFolder folder;
    struct Case {
        int32_t kind;
        std::string name;
        bool written;
        bool memoryMap;
    };
    const std::vector<Case> cases{
        {1, "small", true, false}, {2, "full", true, true}, {3, "three", false, false},
        {0, "none", false, false}, {1, "missing/small", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        EXPECT_EQ(OV::GP::writeMiniDump(OV::GP::utf8ToWidePath(path), c.kind), c.written);
        EXPECT_EQ(std::filesystem::exists(path), c.written);
        if (!c.written)
            continue;
        const std::string log = folder.read(c.name);
        EXPECT_THAT(log, HasSubstr("Stack trace:\n"));
        EXPECT_THAT(log, Not(HasSubstr("Signal:")));
        EXPECT_EQ(log.find("Memory map:") != std::string::npos, c.memoryMap);
    }
}

} // namespace
