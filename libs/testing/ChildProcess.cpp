/*
 * Starts programs in two ways. spawn forks, ties the child's life to its parent and hands back a
 * pid, which runToEnd waits for at once and stopChild ends later. runClientToEnd goes through
 * posix_spawnp instead and can collect the child's output through a pipe before it waits. Both
 * take the child's whole environment from the caller, who can build it with environmentWith or
 * peerEnvironmentWith.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

extern char** environ;

namespace testing_support {

namespace {

// The strings as an argument or environment list of a process to start.
std::vector<char*> nullTerminated(const std::vector<std::string>& strings)
{
    // The pointers borrow the strings' own storage, so the vector passed in must outlive the
    // result and stay unchanged.
    std::vector<char*> pointers;
    for (const std::string& text : strings)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

bool onPath(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Everything the child uses is made before the fork.
int spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
          const std::string& output)
{
    std::vector<char*> argv = nullTerminated(arguments);
    std::vector<char*> envp = nullTerminated(environment);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // The kernel sends this signal when the parent dies. A parent that died between the fork
        // and this call would never trigger it, hence the comparison with the pid taken before the
        // fork.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        const int target = output.empty() ? ::open("/dev/null", O_WRONLY)
                                          : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(target, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // Returns only on failure. The caller already holds a valid pid by then, and runToEnd
        // reports the 127. _exit runs no exit handlers and flushes no streams copied from the
        // parent.
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

std::vector<std::string> environmentWith(const std::string& name, const std::string& value)
{
    std::vector<std::string> result;
    // With the equals sign in the prefix, setting X drops X=0 but keeps XY=2.
    const std::string prefix = name + "=";
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0)
            result.emplace_back(*entry);
    result.push_back(prefix + value);
    return result;
}

std::vector<std::string> peerEnvironmentWith(const std::string& name, const std::string& value)
{
    std::vector<std::string> result;
    for (std::string& entry : environmentWith(name, value))
        if (entry.rfind("GTEST_TOTAL_SHARDS=", 0) != 0 && entry.rfind("GTEST_SHARD_INDEX=", 0) != 0)
            result.push_back(std::move(entry));
    return result;
}

int runToEnd(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
             const std::string& output)
{
    const int pid = spawn(arguments, environment, output);
    if (pid <= 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int runClientToEnd(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   std::string* output)
{
    std::vector<char*> argv = nullTerminated(arguments);
    std::vector<char*> envp = nullTerminated(environment);
    int fds[2] = {-1, -1};
    if (output != nullptr && pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr)
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go first, or read would never see the end of the
    // output. Reading comes before waitpid because a child that fills the pipe blocks until
    // someone reads.
    if (output != nullptr) {
        close(fds[1]);
        output->clear();
        char buffer[65536];
        for (ssize_t got; started && (got = read(fds[0], buffer, sizeof buffer)) != 0;) {
            if (got > 0)
                output->append(buffer, size_t(got));
            else if (errno != EINTR)
                break;
        }
        close(fds[0]);
    }
    int status = 0;
    if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void stopChild(int& pid)
{
    // kill takes 0 and -1 as groups of processes, so the pid of a failed or already stopped child
    // must not reach it.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

} // namespace testing_support
