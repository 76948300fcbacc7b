#pragma once
// Keeps this process's element of a service's shared-memory table fresh:
// written at start and every period, removed at stop. On its owner's
// polling thread only.

#include "scrivo-common/ipc/DiscoveryRoles.h"
#include "scrivo-common/ipc/LinkClock.h"
#include "scrivo-common/ipc/LinkTimer.h"
#include "scrivo-common/ipc/ShmemAccess.h"

#include <boost/asio/io_context.hpp>

#include <memory>

namespace ov::scrivo::ipc {

class ShmemAnnouncer final : public AnnouncerBase {
public:
    // Purges every element older than one period, whoever wrote it. Throws
    // interprocess_exception when the table cannot be opened.
    ShmemAnnouncer(boost::asio::io_context& context, ServiceDiscoverySettings settings,
                   const LinkClock& clock = systemLinkClock());
    ~ShmemAnnouncer() override;

    void start() override;
    void stop() override;
    void setInstanceInfo(std::string info) override;

    // One write of the element; the timer calls it every period.
    void refresh();

private:
    void removeOwnElements();

    std::unique_ptr<ShmemTableAccess> access_;
    ServiceEndpoint endpoint_;
    uint64_t period_;
    const LinkClock& clock_;
    LinkTimer timer_;
};

} // namespace ov::scrivo::ipc
