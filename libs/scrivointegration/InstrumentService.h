#pragma once
// The instrument service the authoring tool calls: list the rack's
// instruments, read one, push one back, ask for its change count. The calls
// run on the server's three workers; all but the change count exclude each
// other by a lock that is only tried, never waited for: a second caller gets
// the busy error (error object 0) at once.

#include "scrivo-common/ipc/ServiceServer.h"

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ov::scrivo::tessaro_instrument {

struct InstrumentInfo {
    uint64_t handle = 0;  // opaque; the tool only hands it back
    std::string name;
    int32_t slot = -1;
    bool editable = false;
};

struct InstrumentPacked {
    std::string data;  // the instrument's JSON form as MessagePack; empty: none
};

// What the service asks of the sampler; may throw standard exceptions, which
// the tool gets as error replies.
class AccessInterface {
public:
    virtual ~AccessInterface() = default;
    virtual std::vector<InstrumentInfo> listInstruments() = 0;
    virtual InstrumentPacked instrument(const InstrumentInfo& info) = 0;
    virtual void setInstrument(const InstrumentInfo& info, const InstrumentPacked& packed) = 0;
    virtual uint64_t lastInstrumentChange(const InstrumentInfo& info) = 0;
};

// The wire forms; decoding throws msgpack::type_error for anything else.
InstrumentInfo decodeInstrumentInfo(const msgpack::object& object);
InstrumentPacked decodeInstrumentPacked(const msgpack::object& object);
void packInstrumentInfo(msgpack::packer<msgpack::sbuffer>& packer, const InstrumentInfo& info);

ipc::ServiceDiscoverySettings instrumentServiceSettings();

class Server {
public:
    // Serves and announces; throws when the server cannot listen or the table cannot be opened.
    Server(boost::asio::io_context& context, std::unique_ptr<AccessInterface> access,
           ipc::ServiceDiscoverySettings settings = instrumentServiceSettings());
    ~Server();

    // The sampler instance's name, announced with the service. Polling thread.
    void updateInstanceInfo(const std::string& name);
    ipc::ServiceServer& service() { return *server_; }

private:
    void bindMethods();

    std::unique_ptr<AccessInterface> access_;
    std::mutex serviceLock_;
    std::mutex rememberedMutex_;
    std::vector<InstrumentInfo> remembered_;
    std::unique_ptr<ipc::ServiceServer> server_;
};

} // namespace ov::scrivo::tessaro_instrument
