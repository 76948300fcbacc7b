/*
 * Publishes one endpoint in the shared table and rewrites it periodically with a new stamp, by
 * which readers judge its age. Construction purges old elements but writes none; start does the
 * first write and arms the timer. Table changes go through execute, which holds the lock shared
 * with other processes.
 */
#include "scrivo-common/ipc/ShmemAnnouncer.h"

#include <algorithm>

namespace ov::scrivo::ipc {

ShmemAnnouncer::ShmemAnnouncer(boost::asio::io_context& context, ServiceDiscoverySettings settings,
                               const LinkClock& clock)
    : access_(makeShmemAccess(settings)),
      endpoint_(std::move(settings.endpoint)),
      period_(static_cast<uint64_t>(settings.announceIntervalMs)),
      clock_(clock),
      timer_(context, std::chrono::milliseconds(settings.announceIntervalMs), [this] {
          // The callback arms the timer again after each refresh, which keeps the cycle going
          // until cancel.
          refresh();
          timer_.schedule();
      })
{
    // Set before the first execute, so that a lock still held at the time-out is freed and tried
    // again instead of failing the write.
    access_->setSeizeOnTimeout(true);
    access_->execute([this](ShmemEndpointTable& table) {
        table.erase(std::remove_if(table.begin(), table.end(),
                                   [this](const ShmemEndpoint& element) {
                                       // With a period of 600, an element stamped 10000 stays at
                                       // 10600 and goes at 10601. Adding to the stamp avoids the
                                       // unsigned wrap that subtracting a newer stamp would cause.
                                       return element.stamp + period_ < clock_.steadyMs();
                                   }),
                    table.end());
    });
}

ShmemAnnouncer::~ShmemAnnouncer()
{
    timer_.cancel();
    removeOwnElements();
}

void ShmemAnnouncer::start()
{
    refresh();
    timer_.schedule();
}

void ShmemAnnouncer::stop()
{
    timer_.cancel();
    removeOwnElements();
}

// Reaches the table with the next refresh, not at once.
void ShmemAnnouncer::setInstanceInfo(std::string info) { endpoint_.instanceInfo = std::move(info); }

void ShmemAnnouncer::refresh()
{
    const uint64_t stamp = clock_.steadyMs();
    // A lost refresh is made up by the next one; execute has logged it.
    access_->execute([this, stamp](ShmemEndpointTable& table) {
        // The texts are allocated inside the segment, hence under the lock. If it is full, this
        // throws before the table is touched and the previous element stays.
        ShmemEndpoint element(endpoint_, ShmemAllocator<char>(access_->segmentManager()));
        element.stamp = stamp;
        const auto same = std::find_if(table.begin(), table.end(),
                                       [&](const ShmemEndpoint& other) { return other.sameKey(element); });
        if (same != table.end())
            *same = std::move(element);
        else
            table.push_back(std::move(element));
    });
}

void ShmemAnnouncer::removeOwnElements()
{
    // Matches the same port and computer id as sameKey. The destructor repeats this after a stop,
    // when there may be nothing left to remove.
    access_->execute([this](ShmemEndpointTable& table) {
        table.erase(std::remove_if(table.begin(), table.end(),
                                   [this](const ShmemEndpoint& element) {
                                       return element.port == endpoint_.port &&
                                              element.computerId == endpoint_.computerId;
                                   }),
                    table.end());
    });
}

} // namespace ov::scrivo::ipc
