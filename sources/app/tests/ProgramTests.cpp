// The program itself, as scripts/run starts it: it plays the file named on
// its command line on a device that starts (here, without a card, the
// WAV-file device), says so in one line, and on
// SIGTERM or Ctrl-C quits cleanly with its settings saved. Without a terminal
// the start-up question takes its default answer.

#include "app/tests/AppTestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// The program run with `arguments`, its output in files of `home`, its
// settings and data folders below `home`, no terminal on standard input.
class ProgramRun {
public:
    ProgramRun(const std::filesystem::path& home, const std::vector<std::string>& arguments) : home_(home)
    {
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (home / "config").string(),
                                        "XDG_DATA_HOME=" + (home / "data").string(),
                                        "JACK_NO_START_SERVER=1"};
        // Without a Jack server other tests of this process may have started.
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            if (entry.rfind("XDG_", 0) != 0 && entry.rfind("JACK_", 0) != 0 &&
                entry.rfind("TESSARO_AUDIO_API=", 0) != 0 && entry.rfind("TESSARO_MIDI_API=", 0) != 0)
                env.emplace_back(*e);
        }
        std::vector<std::string> args = {TESSARO_PROGRAM};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (home / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (home / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The test's own blocked signals must not reach the child blocked.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~ProgramRun()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }
    std::string out() const { return read("out.txt"); }
    std::string err() const { return read("err.txt"); }

    bool WaitForOutput(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (out().find(text) != std::string::npos)
                return true;
            if (exited_ || waitpid(pid_, &status_, WNOHANG) == pid_) {
                exited_ = true;
                return out().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The exit code, or -1 when it did not end by itself within the limit
    // (or ended through a signal).
    int Signal(int signal, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        if (!exited_)
            kill(pid_, signal);
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!exited_ && std::chrono::steady_clock::now() < end) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_)
                exited_ = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    std::string read(const char* name) const
    {
        std::ifstream in(home_ / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path home_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool exited_ = false;
};

bool HasFileBelow(const std::filesystem::path& folder)
{
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); ++it)
        if (it->is_regular_file())
            return true;
    return false;
}

TEST(Program, PlaysTheNamedFileAndQuitsCleanlyOnEitherSignal)
{
    const std::string piano = (app_test::ExamplesFolder() / "piano" / "Piano.qzi").string();
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        testing_support::TempFolder home;
        ProgramRun run(home.path(), {piano});
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
        EXPECT_NE(run.out().find("loaded " + piano), std::string::npos) << run.out();
        EXPECT_NE(run.out().find(" Hz, "), std::string::npos) << run.out();
        EXPECT_EQ(run.Signal(signal), 0) << run.out() << run.err();
        EXPECT_NE(run.out().find("quitting"), std::string::npos) << run.out();
        EXPECT_TRUE(HasFileBelow(home.path() / "config")) << "no settings saved";
        // No card here: the render went to the WAV file, and the line said where.
        const std::filesystem::path wav = home.path() / "data" / "tessaro" / "output.wav";
        EXPECT_NE(run.out().find("writing " + wav.string()), std::string::npos) << run.out();
        EXPECT_GT(std::filesystem::file_size(wav), 44u);
    }
}

TEST(Program, KeepsRunningWhenTheFileDoesNotLoad)
{
    testing_support::TempFolder home;
    home.write("broken.qzi", "not an instrument");
    ProgramRun run(home.path(), {(home.path() / "broken.qzi").string()});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
    EXPECT_NE(run.err().find("cannot load"), std::string::npos) << run.err();
    EXPECT_EQ(run.Signal(SIGTERM), 0) << run.out() << run.err();
}

} // namespace
