#pragma once
// The authoring tool as the process list shows it: a program of its name
// under a prefix of the test's own, so no other test's tool counts. The
// link's watch finds it by the prefix in TESSARO_AUTHORING_TOOL_PREFIX.

#include "platform/Process.h"
#include "testing/ChildProcess.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

struct AuthoringToolProcess {
    explicit AuthoringToolProcess(const std::filesystem::path& folder)
        : prefix("test" + std::to_string(getpid())), path(folder / (prefix + ".Quillo Tools"))
    {
        std::filesystem::copy_file("/bin/sleep", path);
        pid = spawn({path.string(), "600"}, environmentWith("X", "1"));
        while (pid > 0 && platform::programPathOfProcess(pid) != path.string())
            std::this_thread::yield();
    }
    ~AuthoringToolProcess()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    AuthoringToolProcess(const AuthoringToolProcess&) = delete;
    AuthoringToolProcess& operator=(const AuthoringToolProcess&) = delete;

    std::string prefixSetting() const { return "TESSARO_AUTHORING_TOOL_PREFIX=" + prefix; }

    std::string prefix;
    std::filesystem::path path;
    int pid = 0;
};

} // namespace testing_support
