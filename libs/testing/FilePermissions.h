#pragma once
// Runs a test's work on a thread that obeys file permissions even when the
// tests run as root: the thread alone gives up the capabilities that override
// them, so a folder without write permission refuses it as it would a user.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace testing_support {

// False when the thread could not give up the overrides; `work` then did not run.
inline bool RunObeyingFilePermissions(const std::function<void()>& work)
{
    bool ran = false;
    std::thread thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (syscall(SYS_capget, &header, data) != 0)
            return;
        const unsigned overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        data[0].effective &= ~overrides;
        // The raw call changes this thread only (the library's wrappers would
        // change every thread of the process).
        if (syscall(SYS_capset, &header, data) != 0)
            return;
        ran = true;
        work();
    });
    thread.join();
    return ran;
}

} // namespace testing_support
