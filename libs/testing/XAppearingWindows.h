#pragma once
// The top-level windows a program makes on a test X server, seen the moment
// the server tells of each: whether it could be clicked and typed into then,
// as by a user who acts as soon as a window appears. A thread of its own
// listens from construction on (no Xlib types here: its macros stay in one
// file).

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace testing_support {

class AppearingWindows {
public:
    struct Appeared {
        std::string id; // as xwininfo prints it ("0x...")
        bool viewable = false;
        bool focused = false;
    };

    // Watches the display's root from now on; open() is false when the
    // display cannot be opened.
    explicit AppearingWindows(const std::string& display);
    ~AppearingWindows();
    AppearingWindows(const AppearingWindows&) = delete;
    AppearingWindows& operator=(const AppearingWindows&) = delete;

    bool open() const;
    // The next top-level window made, as the server had it just after making
    // it known; nothing within the limit.
    std::optional<Appeared> next(std::chrono::milliseconds limit);

private:
    struct Watcher;
    std::unique_ptr<Watcher> watcher_;
};

} // namespace testing_support
