#pragma once
// Starting another program beside this one: by name (the PATH search), the
// arguments passed as they are, never through a shell. The program runs on
// on its own, or is waited for; its end is collected so that it leaves no
// zombie.

#include <string>
#include <vector>

namespace platform {

// False when the program could not be started.
bool startProgram(const std::string& program, const std::vector<std::string>& arguments);
// Runs the program to its end: its exit status, -1 when it could not be
// started or did not exit by itself; what it prints is dropped. Blocks the caller meanwhile, so only
// for programs that bound their own time.
int runProgram(const std::string& program, const std::vector<std::string>& arguments);

// A program started by its full path (no PATH search, no shell) and watched
// without blocking: the caller asks now and then whether it still runs.
class WatchedProgram {
public:
    WatchedProgram() = default;
    WatchedProgram(const WatchedProgram&) = delete;
    WatchedProgram& operator=(const WatchedProgram&) = delete;
    // Stops watching (Release).
    ~WatchedProgram();

    // False when `path` is not absolute or the program could not be started.
    bool Start(const std::string& path, const std::vector<std::string>& arguments);
    // True until the program has ended; false when none was started.
    bool IsRunning();
    // Watches no more: a program still running runs on and is collected
    // when it ends.
    void Release();

private:
    int pid_ = -1;
};

} // namespace platform
