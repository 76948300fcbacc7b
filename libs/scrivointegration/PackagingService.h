#pragma once
// The packaging service the authoring tool calls to have a content library
// packed and to ask how it went. Both calls run on the server's one worker.

#include "scrivo-common/ipc/ServiceServer.h"

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace ov::scrivo::packaging {

struct PackageRequest {
    std::string defaultName;
    std::string name;
    std::string sourceFolder;
    std::string targetFolder;
    bool flag = false;  // carried, not used
};

struct PackagingState {
    int32_t state = 0;
    std::string message;
};

class TessaroRemoteInterface {
public:
    virtual ~TessaroRemoteInterface() = default;
    virtual PackagingState createPackage(const PackageRequest& request) = 0;
    virtual PackagingState getPackagingState() = 0;
};

// Throws msgpack::type_error for anything but an array of up to five of the
// request's fields, texts as strings or bins and the flag a boolean.
PackageRequest decodePackageRequest(const msgpack::object& object);
std::string packedState(const PackagingState& state);

ipc::ServiceDiscoverySettings packagingServiceSettings();

class PackagingServer {
public:
    PackagingServer(boost::asio::io_context& context, std::unique_ptr<TessaroRemoteInterface> access,
                    ipc::ServiceDiscoverySettings settings = packagingServiceSettings());
    // The server first: its worker ends before the access it calls goes.
    ~PackagingServer() { server_.reset(); }

private:
    std::unique_ptr<TessaroRemoteInterface> access_;
    std::unique_ptr<ipc::ServiceServer> server_;
};

} // namespace ov::scrivo::packaging
