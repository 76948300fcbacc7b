#pragma once
// Whether the authoring tool runs, and a signal at each change. The process
// list is scanned on the process monitor's own thread; the signal is emitted
// only from update, which its owner calls on the UI thread.

#include "scrivo-common/ipc/Signal.h"
#include "scrivo-common/process/ProcessMonitor.h"

#include <atomic>
#include <string>
#include <vector>

namespace ov::scrivo {

// The tool's executable names under the application prefix: the setting
// TESSARO_AUTHORING_TOOL_PREFIX of the environment, else the maker's own.
std::vector<std::string> authoringToolNames();

class ScrivoToolsMonitor {
public:
    static constexpr int64_t kIntervalMs = 2500;

    explicit ScrivoToolsMonitor(std::vector<std::string> names = authoringToolNames(), int64_t intervalMs = kIntervalMs);

    // UI thread: takes the monitor's latest answer and emits when it changed.
    void update();
    // Any thread: the answer last taken by update, without emitting.
    bool isRunning() const { return running_.load(); }
    uint64_t scans() const { return monitor_.scans(); }

    ipc::Signal<bool> runningChanged;

private:
    process::ProcessMonitor monitor_;
    std::atomic<bool> running_{false};
};

} // namespace ov::scrivo
