#pragma once
// One session of the external wave editor on a sample file: the editor
// program started by its full path with the file as its one argument (no
// shell), then watched on the interface's ticks until it ends or the
// time-out passes. The engine plays on meanwhile; the caller reads the file
// again when the session tells it changed. UI thread.

#include "platform/FileStatus.h"
#include "platform/ProgramStart.h"

#include <cstdint>
#include <string>

class ExternalWaveEditor {
public:
    // About half an hour of the interface's ticks; the editor left open
    // longer runs on, unwatched.
    static constexpr int32_t kTimeoutTicks = 30 * 60 * 20;
    enum class State : int32_t { kIdle, kRunning, kChanged, kUnchanged };

    explicit ExternalWaveEditor(int32_t timeoutTicks = kTimeoutTicks) : timeoutTicks_(timeoutTicks) {}

    // False when the editor could not be started (or one is watched already).
    bool Start(const std::string& editor, const std::string& file);
    // One tick: kRunning while the session lasts; when it ends, once whether
    // the file changed (its identity, size or change time), then kIdle.
    State Tick();
    bool IsRunning() const { return running_; }
    const std::string& GetFile() const { return file_; }

private:
    platform::WatchedProgram program_;
    std::string file_;
    platform::FileIdentity before_;
    int32_t timeoutTicks_;
    int32_t ticks_ = 0;
    bool running_ = false;
};
