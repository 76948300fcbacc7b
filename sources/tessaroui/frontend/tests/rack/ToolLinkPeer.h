#pragma once
// The authoring tool's debugging service for the rack's tests: a peer
// program serving it, the engine's client linked to it as the UI thread's
// tick links it, and what the peer received.

#include "scrivo-common/ipc/tests/LinkTestSupport.h"
#include "scrivointegration/ScrivoDebuggingClient.h"
#include "UiThreadPump.h"

#include <msgpack.hpp>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace rack_test {

// Source, type and text of a "logMessage" the tool got.
using LoggedMessage = std::tuple<std::string, int64_t, std::string>;

class ToolLinkPeer {
public:
    // The client linked to a peer serving the service in `major`; true once
    // the client found it (connected, or one of its version flags set).
    bool Link(ov::scrivo::ScrivoDebuggingClient& client, int major)
    {
        peer_.serve(service_.settings.endpoint.name, major);
        client.startLink(service_.settings);
        return testing_support::pumpUiUntil([&] {
            client.process();
            return client.isConnected() || client.isToolOutdated() || client.isSamplerOutdated();
        });
    }
    std::vector<LoggedMessage> LogMessages() const
    {
        std::vector<LoggedMessage> messages;
        for (const std::string& line : peer_.received()) {
            if (line.rfind("logMessage ", 0) != 0)
                continue;
            const std::string bytes = link_test::unhex(line.substr(11));
            const msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
            const msgpack::object* fields = handle.get().via.array.ptr;
            messages.emplace_back(fields[0].as<std::string>(), fields[3].as<int64_t>(), fields[6].as<std::string>());
        }
        return messages;
    }

private:
    link_test::OwnService service_{"rack", {5, 0}};
    link_test::PeerProcess peer_{TESSARO_LINK_PEER};
};

} // namespace rack_test
