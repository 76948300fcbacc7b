#include "scrivo-common/ipc/LinkTimer.h"

#include "scrivo-common/ipc/LinkLog.h"

#include <boost/asio/error.hpp>

namespace ov::scrivo::ipc {

LinkTimer::LinkTimer(boost::asio::io_context& context, std::chrono::milliseconds period,
                     std::function<void()> onExpiry)
    : timer_(context), period_(period), onExpiry_(std::move(onExpiry))
{
}

LinkTimer::~LinkTimer() { timer_.cancel(); }

void LinkTimer::schedule()
{
    timer_.expires_after(period_);
    // A re-armed timer's earlier completion may already be queued as a
    // success: only the latest wait may run the owner.
    const unsigned generation = ++generation_;
    timer_.async_wait([this, alive = std::weak_ptr<int>(alive_), generation](const boost::system::error_code& error) {
        if (alive.expired() || error == boost::asio::error::operation_aborted || generation != generation_)
            return;
        if (error) {
            SCRIVO_LINK_LOG(spdlog::level::err, "Timer failed: {}", error.message());
            schedule();
            return;
        }
        try {
            onExpiry_();
        } catch (const std::exception& failure) {
            SCRIVO_LINK_LOG(spdlog::level::err, "Timer handler failed: {}", failure.what());
            schedule();
        }
    });
}

void LinkTimer::cancel()
{
    ++generation_;
    timer_.cancel();
}

} // namespace ov::scrivo::ipc
