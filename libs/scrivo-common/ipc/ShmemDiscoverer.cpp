/*
 * Polls the shared table and turns its fresh elements into ordinary records for the discovery
 * handler. The table's buffer and each fresh element's texts are checked against the segment
 * before they are read. An endpoint is reported again at each read while it stays fresh; its
 * disappearance is not reported, it merely stops being seen.
 */
#include "scrivo-common/ipc/ShmemDiscoverer.h"

namespace ov::scrivo::ipc {

ShmemDiscoverer::ShmemDiscoverer(boost::asio::io_context& context, ServiceDiscoverySettings settings,
                                 const LinkClock& clock)
    : access_(makeShmemAccess(settings)),
      maxAge_(static_cast<uint64_t>(settings.maxAgeMs)),
      clock_(clock),
      timer_(context, std::chrono::milliseconds(settings.announceIntervalMs), [this] {
          readServiceEndpoints();
          timer_.schedule();
      })
{
    readServiceEndpoints();
    timer_.schedule();
}

void ShmemDiscoverer::readServiceEndpoints()
{
    // Collected first, so that handlers do not run while the lock keeps announcers waiting.
    std::vector<DiscoveredServiceEndpoint> fresh;
    bool malformed = false;
    const bool read = access_->execute(
        [&](const ShmemEndpointTable& table) { malformed = !copyFresh(table, fresh); });
    if (!read) {
        SCRIVO_LINK_LOG(spdlog::level::warn, "Failed updating endpoints from within shared memory.");
        return;
    }
    // Once per spell of bad elements, not at every read.
    if (malformed && !reportedMalformed_)
        SCRIVO_LINK_LOG(spdlog::level::warn, "Skipped shared memory endpoints that point outside the segment");
    // A read without bad elements clears the flag, so a later spell is logged again. A failed read
    // returns earlier and leaves it unchanged.
    reportedMalformed_ = malformed;
    for (DiscoveredServiceEndpoint& endpoint : fresh)
        notifyDiscovered(std::move(endpoint));
}

// Returns false if anything was skipped: the whole table when its buffer lies outside the segment,
// or single elements. The count is limited before multiplying, as a wrapped product could look
// small enough to pass contains.
bool ShmemDiscoverer::copyFresh(const ShmemEndpointTable& table, std::vector<DiscoveredServiceEndpoint>& fresh)
{
    // Another process wrote these offsets and lengths: nothing is followed
    // before it is known to lie inside the segment.
    if (table.size() > SIZE_MAX / sizeof(ShmemEndpoint) ||
        !access_->contains(table.data(), table.size() * sizeof(ShmemEndpoint)))
        return false;
    const auto inSegment = [this](const ShmemString& text) { return access_->contains(text.data(), text.size()); };
    bool wellFormed = true;
    for (const ShmemEndpoint& element : table) {
        // With a maximum age of 2500, a stamp of 10000 is accepted up to 12500 and skipped from
        // 12501. Stale elements are passed over before the text check, so they never count as
        // malformed.
        if (element.stamp + maxAge_ < clock_.steadyMs())
            continue;
        if (!inSegment(element.name) || !inSegment(element.extraInfo) || !inSegment(element.instanceInfo)) {
            wellFormed = false;
            continue;
        }
        DiscoveredServiceEndpoint found;
        found.endpoint.version = element.version;
        // Copied by length, since the text may contain zero bytes.
        found.endpoint.name.assign(element.name.data(), element.name.size());
        found.endpoint.computerId = element.computerId;
        found.endpoint.port = element.port;
        found.endpoint.extraInfo.assign(element.extraInfo.data(), element.extraInfo.size());
        found.endpoint.instanceInfo.assign(element.instanceInfo.data(), element.instanceInfo.size());
        // The table is shared within one computer, so the peer is reached over loopback. The
        // timestamp is the time of this read, not the element's stamp.
        found.address = "127.0.0.1";
        found.timestamp = clock_.systemTicks();
        fresh.push_back(std::move(found));
    }
    return wellFormed;
}

} // namespace ov::scrivo::ipc
