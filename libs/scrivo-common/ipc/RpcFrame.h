#pragma once
// The remote-call frames: requests [0, id, method, params], replies
// [1, id, error, result] and notifications [2, method, params], each one
// MessagePack array. Peers are other programs, so decoding is bounded.

#include <msgpack.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ov::scrivo::ipc {

enum class RpcKind : uint8_t { request = 0, reply = 1, notification = 2 };

// A method's failure whose error object the method chose (packed bytes).
class RpcError : public std::runtime_error {
public:
    RpcError(std::string what, std::string packedError) : std::runtime_error(what), packedError_(std::move(packedError))
    {
    }
    const std::string& packedError() const { return packedError_; }

private:
    std::string packedError_;
};

// Limits on what one frame may hold: deep nesting and huge counts are refused
// before anything is allocated for them.
msgpack::unpack_limit rpcUnpackLimit();

template <class T>
std::string packed(const T& value)
{
    msgpack::sbuffer buffer;
    msgpack::pack(buffer, value);
    return std::string(buffer.data(), buffer.size());
}

// The frames with their parameters, error and result as packed bytes.
std::string requestFrame(uint32_t id, const std::string& method, const std::string& packedParams);
std::string replyFrame(uint32_t id, const std::string& packedError, const std::string& packedResult);
std::string notificationFrame(const std::string& method, const std::string& packedParams);

// A decoded frame; throws std::runtime_error for anything that is not one.
struct RpcFrameView {
    RpcKind kind = RpcKind::request;
    uint32_t id = 0;
    std::string method;
    msgpack::object params;  // requests and notifications: an array
    msgpack::object error;   // replies
    msgpack::object result;  // replies
};
RpcFrameView viewFrame(const msgpack::object& frame);

} // namespace ov::scrivo::ipc
