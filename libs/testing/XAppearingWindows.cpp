/*
 * Reports new top-level windows of an X display as they are created, with their state at that
 * moment. A background thread with its own display connection listens to the root window, examines
 * each new window and queues the result; next() takes results from that queue on the test's
 * thread. The mutex guards the queue alone, since the connection belongs to the listening thread
 * from its start until it is joined.
 */
#include "testing/XAppearingWindows.h"

#include <X11/Xlib.h>

#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace testing_support {

struct AppearingWindows::Watcher {
    Display* display = nullptr;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Appeared> appeared;
    std::thread thread;

    // What a click or a key sent now would find at the window just made.
    Appeared look(Window window)
    {
        Appeared seen;
        XWindowAttributes attributes{};
        seen.viewable = XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        seen.focused = focus == window;
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(window));
        seen.id = id;
        return seen;
    }
    void listen()
    {
        while (!stop.load()) {
            // XPending also finds events Xlib has already read into its own queue, for which
            // polling the socket would not wake. The poll ends after 20 ms at most, so a stop
            // request is noticed soon even on a quiet display.
            if (XPending(display) == 0) {
                pollfd fd{ConnectionNumber(display), POLLIN, 0};
                ::poll(&fd, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            // Override-redirect windows, such as menus and tooltips, bypass the window manager and
            // are not reported.
            if (event.type != CreateNotify || event.xcreatewindow.override_redirect)
                continue;
            // Asked before the lock is taken, so a waiting test is not held up by round trips to
            // the X server.
            const Appeared seen = look(event.xcreatewindow.window);
            std::lock_guard lock(mutex);
            appeared.push_back(seen);
            arrived.notify_all();
        }
    }
};

AppearingWindows::AppearingWindows(const std::string& display) : watcher_(std::make_unique<Watcher>())
{
    watcher_->display = XOpenDisplay(display.c_str());
    if (watcher_->display == nullptr)
        return;
    XSelectInput(watcher_->display, DefaultRootWindow(watcher_->display), SubstructureNotifyMask);
    // Waits until the server has processed the selection, so windows created after the constructor
    // returns are not missed.
    XSync(watcher_->display, False);
    watcher_->thread = std::thread([watcher = watcher_.get()] { watcher->listen(); });
}

AppearingWindows::~AppearingWindows()
{
    // Stop, join, then close: the thread uses the connection until it ends. If the display did not
    // open, there is no thread to join.
    watcher_->stop.store(true);
    if (watcher_->thread.joinable())
        watcher_->thread.join();
    if (watcher_->display != nullptr)
        XCloseDisplay(watcher_->display);
}

bool AppearingWindows::open() const { return watcher_->display != nullptr; }

std::optional<AppearingWindows::Appeared> AppearingWindows::next(std::chrono::milliseconds limit)
{
    std::unique_lock lock(watcher_->mutex);
    // A window queued before the call is returned at once, oldest first, and each is handed out
    // once. With no open display nothing arrives and the full limit passes.
    if (!watcher_->arrived.wait_for(lock, limit, [&] { return !watcher_->appeared.empty(); }))
        return std::nullopt;
    Appeared seen = watcher_->appeared.front();
    watcher_->appeared.pop_front();
    return seen;
}

} // namespace testing_support
