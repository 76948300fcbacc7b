/*
 * Binds two remote calls: one decodes a package request and hands it to the access object, the
 * other asks that object for its state. Both answer with the same packed pair of state number and
 * message. As there is one worker, a state query that comes in during createPackage waits until
 * that call returns.
 */
#include "scrivointegration/PackagingService.h"

namespace ov::scrivo::packaging {

namespace {

std::string textOf(const msgpack::object& object)
{
    if (object.type != msgpack::type::STR && object.type != msgpack::type::BIN)
        throw msgpack::type_error();
    return std::string(object.via.str.ptr, object.via.str.size);
}

} // namespace

PackageRequest decodePackageRequest(const msgpack::object& object)
{
    if (object.type != msgpack::type::ARRAY || object.via.array.size > 5)
        throw msgpack::type_error();
    const msgpack::object_array& items = object.via.array;
    PackageRequest request;
    // The table follows the wire order of the texts: an array of two sets both names and leaves
    // the folders empty.
    std::string* texts[] = {&request.defaultName, &request.name, &request.sourceFolder, &request.targetFolder};
    for (uint32_t i = 0; i < items.size && i < 4; ++i)
        *texts[i] = textOf(items.ptr[i]);
    // The size was limited to five above, so a shorter request leaves the flag false.
    if (items.size == 5) {
        if (items.ptr[4].type != msgpack::type::BOOLEAN)
            throw msgpack::type_error();
        request.flag = items.ptr[4].via.boolean;
    }
    return request;
}

std::string packedState(const PackagingState& state) { return ipc::packed(std::make_tuple(state.state, state.message)); }

ipc::ServiceDiscoverySettings packagingServiceSettings()
{
    return ipc::developerServiceSettings("Quillo Tessaro Packaging Service", {1, 0});
}

PackagingServer::PackagingServer(boost::asio::io_context& context, std::unique_ptr<TessaroRemoteInterface> access,
                                 ipc::ServiceDiscoverySettings settings)
    : access_(std::move(access)), server_(std::make_unique<ipc::ServiceServer>(context, std::move(settings), 1))
{
    server_->rpc().bind("createPackage", 1, [this](const msgpack::object_array& params) {
        return packedState(access_->createPackage(decodePackageRequest(params.ptr[0])));
    });
    server_->rpc().bind("getPackagingState", 0,
                        [this](const msgpack::object_array&) { return packedState(access_->getPackagingState()); });
    server_->startAnnouncing();
}

} // namespace ov::scrivo::packaging
