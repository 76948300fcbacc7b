#pragma once
// The program itself run as a test's child: its settings and data folders
// below a home of the test's, its output in files there, and standard input
// either empty or, like a musician's, a terminal (standard error goes there
// too then).
//
// A test waits on what the program says, never on the clock. The program
// answers the question whether it has settled (Settle: everything the test
// did before is taken in, drawn and done, platform/SettleRequests.h), so that
// after an action
//     EXPECT_TRUE(WaitFor([&] { return ...what the window shows...; }));
// holds as soon as the condition does and fails once the program has settled
// without it, however busy the machine. What comes with the passing of audio
// time (frames recorded, clocks sent) waits with Eventually instead, and a
// picture to compare is taken with the program settled (SettledShot).

#include "app/tests/AppTestEnvironment.h"
#include "platform/SettingsStore.h"
#include "testing/BesideProgram.h"
#include "testing/HangGuard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace app_test {

// The strings as the argument and environment lists of a process to start.
inline std::vector<char*> NullTerminated(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Only against a hang: every wait below ends on what the program says or
// does.
constexpr std::chrono::minutes kLastGuard = testing_support::kHangGuard;

class ProgramRun {
public:
    enum class Input { kNone, kTerminal };

    // `name` keeps the output files of runs in one home apart. The program
    // finds no Jack server unless `jackServer` names one, and no display
    // unless `display` names one (the test's own X server). It speaks the
    // source language unless `environment` names another (e.g. "LANG=de_DE.UTF-8").
    // `command` runs in the program's place (a script that starts it).
    ProgramRun(const std::filesystem::path& home, const std::vector<std::string>& arguments,
               Input input = Input::kNone, const std::string& name = "run", const std::string& jackServer = {},
               const std::string& display = {}, const std::vector<std::string>& environment = {},
               const std::filesystem::path& command = {})
        : home_(home), name_(name)
    {
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (home / "config").string(),
                                        "XDG_DATA_HOME=" + (home / "data").string(),
                                        "XDG_DOCUMENTS_DIR=" + (home / "Documents").string(),
                                        "JACK_NO_START_SERVER=1",
                                        "JACK_DEFAULT_SERVER=" + (jackServer.empty() ? "tessaro-no-such-server" : jackServer)};
        if (!display.empty())
            env.push_back("DISPLAY=" + display);
        int settle[2] = {-1, -1};
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, settle) == 0) {
            settle_ = settle[0];
            env.push_back("TESSARO_SETTLE_SOCKET=" + std::to_string(kSettleFd));
        }
        env.insert(env.end(), environment.begin(), environment.end());
        // Without a Jack server other tests of this process may have started,
        // never on the developer's display, nor in the developer's language;
        // a variable the caller names (HOME) only as the caller gives it.
        const auto namedByCaller = [&environment](std::string_view entry) {
            for (const std::string& given : environment) {
                const size_t name = given.find('=') + 1;
                if (name != 0 && entry.substr(0, name) == std::string_view(given).substr(0, name))
                    return true;
            }
            return false;
        };
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            if (!namedByCaller(entry) && entry.rfind("XDG_", 0) != 0 && entry.rfind("JACK_", 0) != 0 && entry.rfind("TESSARO_CONFIG_HOME=", 0) != 0 &&
                entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("SDL_VIDEODRIVER=", 0) != 0 &&
                entry.rfind("LANG", 0) != 0 && entry.rfind("LC_", 0) != 0)
                env.emplace_back(*e);
        }
        std::vector<std::string> args = {command.empty() ? testing_support::besideProgramText(TESSARO_PROGRAM)
                                                         : command.string()};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv = NullTerminated(args);
        std::vector<char*> envp = NullTerminated(env);

        // Opened here: between fork and exec the child only moves them into place.
        const int out = ::open(File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int in = -1;
        int err = -1;
        if (input == Input::kTerminal && OpenTerminal()) {
            in = ::open(terminalName_.c_str(), O_RDWR | O_CLOEXEC);
            err = in >= 0 ? ::fcntl(in, F_DUPFD_CLOEXEC, 3) : -1;
        } else {
            in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            err = ::open(File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
        // The test's own blocked signals must not reach the child blocked.
        sigset_t none;
        sigemptyset(&none);
        const pid_t parent = getpid();
        if (out >= 0 && in >= 0 && err >= 0)
            pid_ = fork();
        if (pid_ == 0) {
            // The program goes with the test process however that ends, so
            // that no run outlives a killed test.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            // Past the numbers it goes to first, so that no move covers it.
            const int settleEnd = settle[1] >= 0 ? fcntl(settle[1], F_DUPFD_CLOEXEC, kSettleFd + 1) : -1;
            const int targets[4][2] = {{in, 0}, {out, 1}, {err, 2}, {settleEnd, kSettleFd}};
            for (const auto& [from, to] : targets) {
                if (from < 0)
                    continue;
                if (from == to)
                    fcntl(to, F_SETFD, 0); // already in place: only keep it open
                else
                    dup2(from, to);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        for (const int fd : {out, in, err, settle[1]})
            if (fd >= 0)
                ::close(fd);
        if (pid_ > 0)
            Runs().push_back(this);
    }
    ~ProgramRun()
    {
        std::erase(Runs(), this);
        if (settle_ >= 0)
            ::close(settle_);
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        stopReading_.store(true);
        if (reader_.joinable())
            reader_.join();
        if (terminal_ >= 0)
            ::close(terminal_);
    }

    bool started() const { return pid_ > 0; }
    int pid() const { return pid_; }
    // Still running (not ended by itself or a signal).
    bool running()
    {
        if (pid_ <= 0)
            return false;
        if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) {
            exited_ = true;
            if (terminal_ >= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the terminal's last bytes
        }
        return !exited_;
    }
    std::string out() const { return Read("out"); }
    std::string err() const
    {
        if (terminal_ < 0)
            return Read("err");
        std::lock_guard lock(terminalMutex_);
        return terminalText_;
    }

    // The text in the output: true once it is there, false once the program
    // settled or ended without it.
    bool WaitForOutput(const std::string& text)
    {
        return Until([&] { return out().find(text) != std::string::npos; });
    }
    bool WaitForError(const std::string& text)
    {
        return Until([&] { return err().find(text) != std::string::npos; });
    }

    // Asks the program whether it has settled: true once it answered that it
    // has taken in and done everything the test did before the question;
    // false when it ended first.
    bool Settle()
    {
        waitingSince_ = std::chrono::steady_clock::now();
        const uint64_t question = Ask(kShownTicks);
        while (!Answered(question, std::chrono::milliseconds(100)))
            if (!running() || question == 0 || Guarded())
                return false;
        return true;
    }
    // Until the condition holds: true then; false once the program settled or
    // ended without it.
    bool Until(const std::function<bool()>& condition)
    {
        if (condition())
            return true;
        waitingSince_ = std::chrono::steady_clock::now();
        const uint64_t question = Ask(kVerdictTicks);
        // Looked at meanwhile too: most conditions hold before the program
        // settles.
        while (!Answered(question, std::chrono::milliseconds(100)))
            if (condition() || !running() || question == 0 || Guarded())
                break;
        return condition();
    }
    // For what comes with time rather than as the answer to an action (frames
    // recorded, clocks sent): until the condition holds; false only once the
    // program ended without it.
    bool Eventually(const std::function<bool()>& condition)
    {
        waitingSince_ = std::chrono::steady_clock::now();
        while (!condition()) {
            if (!running() || Guarded())
                return condition();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The exit code once it ended by itself; -1 when a signal ended it.
    int Wait()
    {
        Eventually([this] { return !running(); });
        return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    // The signal that ended it; -1 when it ended by itself.
    int WaitForEndingSignal()
    {
        Wait();
        return exited_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : -1;
    }
    int Signal(int signal)
    {
        if (!exited_)
            kill(pid_, signal);
        return Wait();
    }

    // The runs alive in this process, latest last: what WaitFor asks.
    static std::vector<ProgramRun*>& Runs()
    {
        static std::vector<ProgramRun*> runs;
        return runs;
    }
    // Every thread's stack of the running program (by gdb, when there is
    // one), for a failure that finds it stuck.
    std::string Stacks() const
    {
        if (pid_ <= 0 || exited_)
            return {};
        std::vector<std::string> args = {"gdb", "-p", std::to_string(pid_), "-batch", "-ex", "thread apply all bt 40"};
        std::vector<char*> argv = NullTerminated(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, File("stacks").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t gdb = -1;
        if (posix_spawnp(&gdb, "gdb", &actions, nullptr, argv.data(), environ) == 0)
            waitpid(gdb, nullptr, 0);
        posix_spawn_file_actions_destroy(&actions);
        return "\n--- the program's threads ---\n" + Read("stacks");
    }
    // The innermost functions of the main thread in gdb's stacks, innermost first.
    static std::string MainThreadTop(const std::string& stacks, size_t frames = 12)
    {
        const size_t thread = stacks.find("\nThread 1 ");
        if (thread == std::string::npos)
            return "(no stack)";
        std::istringstream lines(stacks.substr(thread + 1));
        std::string line;
        std::getline(lines, line);
        std::string top;
        for (size_t taken = 0; taken < frames && std::getline(lines, line) && !line.empty() && line[0] == '#';) {
            const size_t in = line.find(" in ");
            size_t from = in != std::string::npos ? in + 4 : line.find_first_not_of(' ', line.find(' '));
            if (from == std::string::npos)
                continue;
            const size_t to = line.find(" (", from);
            top += (top.empty() ? "" : " < ") + line.substr(from, to == std::string::npos ? std::string::npos : to - from);
            ++taken;
        }
        return top.empty() ? "(no frames)" : top;
    }
    // Killed on the spot, as a crash or the system would.
    void Kill()
    {
        if (exited_)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        exited_ = true;
    }

private:
    std::string File(const char* kind) const { return (home_ / (name_ + "." + kind + ".txt")).string(); }
    std::string Read(const char* kind) const
    {
        std::ifstream in(File(kind));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static constexpr int kSettleFd = 3;
    // The timer passes a settle takes at least. For a picture of what the
    // test did, three: one may have begun before the question. For the
    // verdict that a condition does not come, more than the longest delay the
    // program counts itself (a sub-menu opening, a meter falling back, a
    // caret's blink), in its own time however slow the machine.
    static constexpr uint32_t kShownTicks = 3;
    static constexpr uint32_t kVerdictTicks = 75;

    // A new question's number; 0 when it could not be sent.
    uint64_t Ask(uint32_t ticks)
    {
        const uint64_t question = ++asked_;
        const std::string line = std::to_string(question) + " " + std::to_string(ticks) + "\n";
        if (settle_ < 0 || ::send(settle_, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
            return 0;
        return question;
    }
    // Whether the answer to `question` (or a later one) came within `wait`.
    bool Answered(uint64_t question, std::chrono::milliseconds wait)
    {
        if (answered_ >= question)
            return true;
        pollfd fd{settle_, POLLIN, 0};
        if (settle_ < 0 || ::poll(&fd, 1, int(wait.count())) <= 0)
            return false;
        char buffer[256];
        const ssize_t got = ::recv(settle_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            // The program closed its end: it ended, or is ending.
            std::this_thread::sleep_for(wait);
            return false;
        }
        answers_.append(buffer, size_t(got));
        for (size_t end = answers_.find('\n'); end != std::string::npos; end = answers_.find('\n')) {
            uint64_t number = 0;
            if (std::sscanf(answers_.c_str(), "settled %" SCNu64, &number) == 1)
                answered_ = std::max(answered_, number);
            answers_.erase(0, end + 1);
        }
        return answered_ >= question;
    }
    // True, with a failure, once the program kept a wait going past the last guard.
    bool Guarded()
    {
        if (std::chrono::steady_clock::now() < waitingSince_ + kLastGuard)
            return false;
        const std::string stacks = Stacks();
        // On the failure's first line too, where a short excerpt of the log still shows it.
        ADD_FAILURE() << "the program neither settled nor ended in " << kLastGuard.count()
                      << " minutes; its main thread: " << MainThreadTop(stacks) << stacks;
        waitingSince_ = std::chrono::steady_clock::now();
        return true;
    }

    bool OpenTerminal()
    {
        terminal_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0)
            return false;
        terminalName_ = ptsname(terminal_);
        // Drained all along, so that the child never waits for room.
        reader_ = std::thread([this] {
            char buffer[512];
            while (!stopReading_.load()) {
                pollfd fd{terminal_, POLLIN, 0};
                if (poll(&fd, 1, 20) <= 0 || (fd.revents & POLLIN) == 0)
                    continue;
                const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
                if (got <= 0)
                    continue;
                std::lock_guard lock(terminalMutex_);
                terminalText_.append(buffer, size_t(got));
            }
        });
        return true;
    }

    std::filesystem::path home_;
    std::string name_;
    pid_t pid_ = -1;
    int settle_ = -1;
    uint64_t asked_ = 0;
    uint64_t answered_ = 0;
    std::string answers_;
    // Where the current wait began, for the last guard.
    std::chrono::steady_clock::time_point waitingSince_;
    int status_ = 0;
    bool exited_ = false;
    int terminal_ = -1;
    std::string terminalName_;
    std::thread reader_;
    std::atomic<bool> stopReading_{false};
    mutable std::mutex terminalMutex_;
    std::string terminalText_;
};

// The run WaitFor asks: the latest still running; null without one.
inline ProgramRun* ProgramUnderTest()
{
    const std::vector<ProgramRun*>& runs = ProgramRun::Runs();
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        if ((*run)->running())
            return *run;
    return nullptr;
}

// Until the condition holds: true then; false once the program under test
// settled or ended without it (ProgramRun::Until). Without a running program
// (what a crash note shows once the program is gone) the condition is polled
// until the last guard.
template <typename Condition>
bool WaitFor(Condition condition)
{
    if (ProgramRun* run = ProgramUnderTest())
        return run->Until(condition);
    const auto end = std::chrono::steady_clock::now() + kLastGuard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Until what comes with time holds (ProgramRun::Eventually).
template <typename Condition>
bool Eventually(Condition condition)
{
    if (ProgramRun* run = ProgramUnderTest())
        return run->Eventually(condition);
    return WaitFor(condition);
}

// Values stored in a test's home under the program's key, beside what is there.
inline bool StoreProgramSettings(const std::filesystem::path& home,
                                 const std::function<void(platform::SettingsStore&, const std::string& key)>& fill)
{
    platform::SettingsStore store((home / "config" / "Orvelle" / "registry" / "user.settings").string());
    store.load();
    fill(store, "Software\\Orvelle\\Tessaro Application");
    return store.save();
}

// A number the program stored under its key in a test's home; nothing when
// there is none.
inline std::optional<uint64_t> StoredProgramNumber(const std::filesystem::path& home, const std::string& name)
{
    platform::SettingsStore store((home / "config" / "Orvelle" / "registry" / "user.settings").string());
    if (store.load() != platform::SettingsStore::LoadState::kLoaded)
        return std::nullopt;
    const platform::SettingsValue* value = store.find("Software\\Orvelle\\Tessaro Application", name);
    if (value == nullptr || value->type == platform::SettingsValueType::kString)
        return std::nullopt;
    return value->number;
}

// Settings of an earlier run in a test's home, with `texts` stored beside
// them under the program's key.
inline bool SaveEarlierRunSettings(const std::filesystem::path& home,
                                   const std::vector<std::pair<std::string, std::string>>& texts = {})
{
    return StoreProgramSettings(home, [&](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "Locale", platform::SettingsValue::text("en"));
        for (const auto& [name, text] : texts)
            store.set(key, name, platform::SettingsValue::text(text));
    });
}

// A settings file in a test's home that no run wrote (cut short, say): the
// start sets it aside and tells the user so in a box with only an OK.
inline std::filesystem::path WriteDamagedSettings(const std::filesystem::path& home)
{
    const std::filesystem::path file = home / "config" / "Orvelle" / "registry" / "user.settings";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "not a settings file\n";
    return file;
}

inline std::string PianoPath() { return (ExamplesFolder() / "piano" / "Piano.qzi").string(); }

// Where a run in `home` records with the WAV-file device.
inline std::filesystem::path WavOf(const std::filesystem::path& home, const std::string& name = "output.wav")
{
    return home / "data" / "tessaro" / name;
}

// How often `text` occurs in `in`.
inline size_t Occurrences(const std::string& in, const std::string& text)
{
    size_t count = 0;
    for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size()))
        ++count;
    return count;
}

} // namespace app_test
