#pragma once
// A drop target of another program: a window of its own connection, served
// on a thread of its own, that takes file drops (text/uri-list) over XDND and
// writes down what it was offered and given (no Xlib types here).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class ForeignDropTarget {
public:
    // A 200 x 200 window at (x, y) of the screen; not ready when the display
    // cannot be opened.
    ForeignDropTarget(const std::string& display, int x, int y);
    ~ForeignDropTarget();
    ForeignDropTarget(const ForeignDropTarget&) = delete;
    ForeignDropTarget& operator=(const ForeignDropTarget&) = delete;

    bool ready() const { return ready_.load(); }
    // The types of the last drag that entered; empty before one did.
    std::vector<std::string> offeredTypes() const;
    // The text/uri-list of the drop, once one was taken.
    bool dropped() const { return dropped_.load(); }
    std::string droppedUriList() const;

private:
    struct Connection;
    void serve();

    std::unique_ptr<Connection> connection_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> dropped_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> types_;
    std::string uriList_;
    std::thread thread_;
};

} // namespace testing_support
