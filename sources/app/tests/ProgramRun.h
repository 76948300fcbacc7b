#pragma once
// The program itself run as a test's child: its settings and data folders
// below a home of the test's, its output in files there, and standard input
// either empty or, like a musician's, a terminal (standard error goes there
// too then).

#include "app/tests/AppTestEnvironment.h"
#include "platform/SettingsStore.h"
#include "testing/BesideProgram.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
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

// Polls until the condition holds; false when the limit passed first.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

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
            const int targets[3][2] = {{in, 0}, {out, 1}, {err, 2}};
            for (const auto& [from, to] : targets) {
                if (from == to)
                    fcntl(to, F_SETFD, 0); // already in place: only keep it open
                else
                    dup2(from, to);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        for (const int fd : {out, in, err})
            if (fd >= 0)
                ::close(fd);
    }
    ~ProgramRun()
    {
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
        if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_)
            exited_ = true;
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

    bool WaitForOutput(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        return WaitFor([&] { return out().find(text) != std::string::npos; }, limit);
    }
    bool WaitForError(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        return WaitFor([&] { return err().find(text) != std::string::npos; }, limit);
    }

    // The exit code once it ended by itself within the limit; -1 otherwise
    // (or when a signal ended it).
    int Wait(std::chrono::seconds limit = std::chrono::seconds(30))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!exited_ && std::chrono::steady_clock::now() < end) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_)
                exited_ = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    // The signal that ended it within the limit; -1 otherwise.
    int WaitForEndingSignal(std::chrono::seconds limit = std::chrono::seconds(30))
    {
        Wait(limit);
        return exited_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : -1;
    }
    int Signal(int signal, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        if (!exited_)
            kill(pid_, signal);
        return Wait(limit);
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

    template <typename Done>
    bool WaitFor(Done done, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            if (exited_ || waitpid(pid_, &status_, WNOHANG) == pid_) {
                exited_ = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the terminal's last bytes
                return done();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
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
    int status_ = 0;
    bool exited_ = false;
    int terminal_ = -1;
    std::string terminalName_;
    std::thread reader_;
    std::atomic<bool> stopReading_{false};
    mutable std::mutex terminalMutex_;
    std::string terminalText_;
};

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

// Settings of an earlier run in a test's home, so that no first-start note
// comes, with `texts` stored beside them under the program's key.
inline bool SaveEarlierRunSettings(const std::filesystem::path& home,
                                   const std::vector<std::pair<std::string, std::string>>& texts = {})
{
    return StoreProgramSettings(home, [&](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "Locale", platform::SettingsValue::text("en"));
        for (const auto& [name, text] : texts)
            store.set(key, name, platform::SettingsValue::text(text));
    });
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
