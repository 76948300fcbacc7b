/*
 * Starts programs through one shared spawn helper and sees to it that each child is waited for.
 * startProgram leaves the wait to a detached thread, runProgram waits itself, and WatchedProgram
 * polls until the child ends or is released. In WatchedProgram, pid_ is -1 whenever there is no
 * child left to collect.
 */
#include "platform/ProgramStart.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace platform {

namespace {

// The child's pid, or -1 when it could not be started.
// `searchPath`: a bare name is looked for along PATH.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const posix_spawn_file_actions_t* actions = nullptr, bool searchPath = true)
{
    if (program.empty())
        return -1;
    // Owns the text argv points into. It is filled completely before the pointers are taken,
    // because growing it later could move the strings.
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The program ignores SIGPIPE (see the display's connection); the
    // programs it starts get the usual default back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // Both calls return an error number instead of setting errno; 0 means started.
    const int failed = searchPath ? posix_spawnp(&pid, program.c_str(), actions, &attributes, argv.data(), environ)
                                  : posix_spawn(&pid, program.c_str(), actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        return -1;
    return pid;
}

void collectWhenEnded(pid_t pid)
{
    // Blocks in a thread of its own, so the caller goes on at once while the child is still
    // collected.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

} // namespace

bool startProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    const pid_t pid = spawn(program, arguments);
    if (pid < 0)
        return false;
    collectWhenEnded(pid);
    return true;
}

int runProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    // What it prints is not ours to show.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const pid_t pid = spawn(program, arguments, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (pid < 0)
        return -1;
    int status = 0;
    // A signal handler can interrupt the wait, which then has to be taken up again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child killed by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

WatchedProgram::~WatchedProgram() { Release(); }

bool WatchedProgram::Start(const std::string& path, const std::vector<std::string>& arguments)
{
    // Lets go of an earlier child first; overwriting its pid would leave it uncollected.
    Release();
    if (path.empty() || path.front() != '/')
        return false;
    pid_ = spawn(path, arguments, nullptr, false);
    return pid_ >= 0;
}

bool WatchedProgram::IsRunning()
{
    if (pid_ < 0)
        return false;
    pid_t ended = 0;
    do {
        // Gives 0 while the child runs; once it has ended, this same call collects it.
        ended = waitpid(pid_, nullptr, WNOHANG);
    } while (ended < 0 && errno == EINTR);
    if (ended == 0)
        return true;
    // The system may reuse a collected id, so it must not be asked about again.
    pid_ = -1;
    return false;
}

void WatchedProgram::Release()
{
    // IsRunning already collects an ended child, so only a running one needs the thread.
    if (IsRunning())
        collectWhenEnded(pid_);
    pid_ = -1;
}

} // namespace platform
