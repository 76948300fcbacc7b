#include "scrivo-common/ipc/RpcFrame.h"

namespace ov::scrivo::ipc {

msgpack::unpack_limit rpcUnpackLimit()
{
    // An instrument travels as one bin; nothing the link sends nests deeper than a few levels.
    constexpr size_t elements = 1u << 20;
    constexpr size_t bytes = 256u << 20;
    return msgpack::unpack_limit(elements, elements, bytes, bytes, bytes, 32);
}

namespace {

std::string frame(uint32_t size, auto&& packHead, const std::string& tail)
{
    msgpack::sbuffer buffer(8192);
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack_array(size);
    packHead(packer);
    buffer.write(tail.data(), tail.size());
    return std::string(buffer.data(), buffer.size());
}

} // namespace

std::string requestFrame(uint32_t id, const std::string& method, const std::string& packedParams)
{
    return frame(4, [&](auto& p) { p.pack(0), p.pack(id), p.pack(method); }, packedParams);
}

std::string replyFrame(uint32_t id, const std::string& packedError, const std::string& packedResult)
{
    return frame(4, [&](auto& p) { p.pack(1), p.pack(id); }, packedError + packedResult);
}

std::string notificationFrame(const std::string& method, const std::string& packedParams)
{
    return frame(3, [&](auto& p) { p.pack(2), p.pack(method); }, packedParams);
}

namespace {

std::string textOf(const msgpack::object& object)
{
    if (object.type == msgpack::type::STR || object.type == msgpack::type::BIN)
        return std::string(object.via.str.ptr, object.via.str.size);
    throw std::runtime_error("a method name must be a string");
}

uint32_t idOf(const msgpack::object& object)
{
    if (object.type != msgpack::type::POSITIVE_INTEGER || object.via.u64 > UINT32_MAX)
        throw std::runtime_error("a call id must be an unsigned 32-bit number");
    return static_cast<uint32_t>(object.via.u64);
}

} // namespace

RpcFrameView viewFrame(const msgpack::object& frame)
{
    if (frame.type != msgpack::type::ARRAY || frame.via.array.size < 3 ||
        frame.via.array.ptr[0].type != msgpack::type::POSITIVE_INTEGER)
        throw std::runtime_error("a frame must be an array led by its kind");
    const msgpack::object* item = frame.via.array.ptr;
    const uint32_t size = frame.via.array.size;
    RpcFrameView view;
    switch (item[0].via.u64) {
    case 0:
        if (size != 4 || item[3].type != msgpack::type::ARRAY)
            throw std::runtime_error("a request is [0, id, method, [params]]");
        view.kind = RpcKind::request;
        view.id = idOf(item[1]);
        view.method = textOf(item[2]);
        view.params = item[3];
        return view;
    case 1:
        if (size != 4)
            throw std::runtime_error("a reply is [1, id, error, result]");
        view.kind = RpcKind::reply;
        view.id = idOf(item[1]);
        view.error = item[2];
        view.result = item[3];
        return view;
    case 2:
        if (size != 3 || item[2].type != msgpack::type::ARRAY)
            throw std::runtime_error("a notification is [2, method, [params]]");
        view.kind = RpcKind::notification;
        view.method = textOf(item[1]);
        view.params = item[2];
        return view;
    }
    throw std::runtime_error("unknown frame kind");
}

} // namespace ov::scrivo::ipc
