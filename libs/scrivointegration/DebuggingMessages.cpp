#include "scrivointegration/DebuggingMessages.h"

#include "scrivo-common/ipc/ServiceClient.h"

#include <stdexcept>

namespace ov::scrivo::tessaro_debugging {

Message::Message(std::string source, uint64_t scriptSlot, uint64_t line, int32_t type, int64_t wallTime,
                 int64_t engineTime, std::string text, std::optional<uint32_t> variableId,
                 std::optional<uint32_t> elementIndex)
    : source(std::move(source)),
      scriptSlot(scriptSlot),
      line(line),
      type(variableId ? 0 : (type == 0 ? 1 : type)),
      text(std::move(text)),
      wallTime(wallTime),
      engineTime(engineTime),
      variableId(variableId),
      elementIndex(elementIndex)
{
}

namespace {

using Packer = msgpack::packer<msgpack::sbuffer>;

// The times go as bin 8, least significant byte first.
void packTime(Packer& packer, int64_t value)
{
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>(static_cast<uint64_t>(value) >> (8 * i));
    packer.pack_bin(8);
    packer.pack_bin_body(bytes, 8);
}

void packOptional(Packer& packer, const std::optional<uint32_t>& value)
{
    if (value)
        packer.pack(*value);
    else
        packer.pack_nil();
}

std::string bytesOf(const msgpack::sbuffer& buffer) { return std::string(buffer.data(), buffer.size()); }

} // namespace

std::string packedParams(const Message& message)
{
    msgpack::sbuffer buffer(8192);
    Packer packer(buffer);
    packer.pack_array(1);
    packer.pack_array(9);
    packer.pack(message.source);
    packer.pack(message.scriptSlot);
    packer.pack(message.line);
    packer.pack(message.type);
    packTime(packer, message.wallTime);
    packTime(packer, message.engineTime);
    packer.pack(message.text);
    packOptional(packer, message.variableId);
    packOptional(packer, message.elementIndex);
    return bytesOf(buffer);
}

std::string packedParams(const Notification& notification)
{
    msgpack::sbuffer buffer;
    Packer packer(buffer);
    packer.pack_array(1);
    packer.pack_array(2);
    packer.pack(notification.kind);
    packer.pack(notification.text);
    return bytesOf(buffer);
}

RemoteAccess::RemoteAccess(std::shared_ptr<ipc::ServiceClient> client) : client_(std::move(client))
{
    if (!client_)
        throw std::invalid_argument("client");
}

void RemoteAccess::logMessage(const Message& message)
{
    try {
        client_->postPacked("logMessage", packedParams(message));
    } catch (const std::exception&) {
        ipc::ServiceClient::defaultExceptionHandler(std::current_exception());
    }
}

void RemoteAccess::notify(const Notification& notification)
{
    try {
        client_->postPacked("notify", packedParams(notification));
    } catch (const std::exception&) {
        ipc::ServiceClient::defaultExceptionHandler(std::current_exception());
    }
}

} // namespace ov::scrivo::tessaro_debugging
