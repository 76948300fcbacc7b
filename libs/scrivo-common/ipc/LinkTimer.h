#pragma once
// A periodic timer on a service's I/O context whose completions do nothing
// once its owner is gone, even a completion already queued. Errors other
// than cancellation are logged where the owner polls and the chain goes on.

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace ov::scrivo::ipc {

class LinkTimer {
public:
    LinkTimer(boost::asio::io_context& context, std::chrono::milliseconds period, std::function<void()> onExpiry);
    ~LinkTimer();
    LinkTimer(const LinkTimer&) = delete;
    LinkTimer& operator=(const LinkTimer&) = delete;

    // The next expiry one period from now; replaces a pending wait.
    void schedule();
    void cancel();
    std::chrono::milliseconds period() const { return period_; }

private:
    boost::asio::steady_timer timer_;
    std::chrono::milliseconds period_;
    std::function<void()> onExpiry_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    unsigned generation_ = 0;
};

} // namespace ov::scrivo::ipc
