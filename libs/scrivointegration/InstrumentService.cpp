/*
 * Binds four remote calls to the instrument access object and converts between MessagePack and the
 * structs they use. The calls that take an argument decode it first, then read or push the
 * instrument under serviceLock_ if that is free, and the result goes back as packed bytes. A
 * listing is also remembered under a second mutex, so that a listing asked for while the service
 * lock is taken can still be answered. The change count takes neither lock.
 */
#include "scrivointegration/InstrumentService.h"

namespace ov::scrivo::tessaro_instrument {

namespace {

// A shorter array passes, so callers test the size before they read an item. A longer one is
// refused, not cut.
const msgpack::object_array& arrayOf(const msgpack::object& object, uint32_t most)
{
    if (object.type != msgpack::type::ARRAY || object.via.array.size > most)
        throw msgpack::type_error();
    return object.via.array;
}

std::string textOf(const msgpack::object& object)
{
    if (object.type != msgpack::type::STR && object.type != msgpack::type::BIN)
        throw msgpack::type_error();
    // A bin is read through the str member too: both union members hold a size and a pointer in
    // the same layout.
    return std::string(object.via.str.ptr, object.via.str.size);
}

int32_t slotOf(const msgpack::object& object)
{
    // Non-negative and negative integers arrive under separate types, so each is range-checked in
    // its own union member: 2147483647 passes, 2147483648 throws instead of wrapping, and -1 comes
    // through the second branch.
    if (object.type == msgpack::type::POSITIVE_INTEGER && object.via.u64 <= INT32_MAX)
        return static_cast<int32_t>(object.via.u64);
    if (object.type == msgpack::type::NEGATIVE_INTEGER && object.via.i64 >= INT32_MIN)
        return static_cast<int32_t>(object.via.i64);
    throw msgpack::type_error();
}

std::string busy() { return ipc::packed(0u); }

// Runs `call` with the service lock, or answers busy without waiting.
template <class Call>
std::string locked(std::mutex& lock, Call call)
{
    std::unique_lock held(lock, std::try_to_lock);
    if (!held.owns_lock())
        throw ipc::RpcError("busy", busy());
    // The lock stays held until the call has returned its packed answer, or has thrown.
    return call();
}

std::string packedList(const std::vector<InstrumentInfo>& list)
{
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack_array(static_cast<uint32_t>(list.size()));
    for (const InstrumentInfo& info : list)
        packInstrumentInfo(packer, info);
    return std::string(buffer.data(), buffer.size());
}

} // namespace

InstrumentInfo decodeInstrumentInfo(const msgpack::object& object)
{
    const msgpack::object_array& items = arrayOf(object, 4);
    InstrumentInfo info;
    // Fields go by position and the array may stop early: [7, "Piano"] sets the handle and the
    // name and leaves slot at -1 and editable at false.
    if (items.size > 0) {
        if (items.ptr[0].type != msgpack::type::POSITIVE_INTEGER)
            throw msgpack::type_error();
        info.handle = items.ptr[0].via.u64;
    }
    if (items.size > 1)
        info.name = textOf(items.ptr[1]);
    if (items.size > 2)
        info.slot = slotOf(items.ptr[2]);
    if (items.size > 3) {
        if (items.ptr[3].type != msgpack::type::BOOLEAN)
            throw msgpack::type_error();
        info.editable = items.ptr[3].via.boolean;
    }
    return info;
}

InstrumentPacked decodeInstrumentPacked(const msgpack::object& object)
{
    const msgpack::object_array& items = arrayOf(object, 1);
    InstrumentPacked packed;
    if (items.size == 1)
        packed.data = textOf(items.ptr[0]);
    return packed;
}

void packInstrumentInfo(msgpack::packer<msgpack::sbuffer>& packer, const InstrumentInfo& info)
{
    // The order must match decodeInstrumentInfo, since the tool hands these entries back as
    // arguments of the other calls.
    packer.pack_array(4);
    packer.pack(info.handle);
    packer.pack(info.name);
    packer.pack(info.slot);
    packer.pack(info.editable);
}

ipc::ServiceDiscoverySettings instrumentServiceSettings()
{
    return ipc::developerServiceSettings("Quillo Tessaro Instrument Service", {11, 0});
}

Server::Server(boost::asio::io_context& context, std::unique_ptr<AccessInterface> access,
               ipc::ServiceDiscoverySettings settings)
    : access_(std::move(access)), server_(std::make_unique<ipc::ServiceServer>(context, std::move(settings), 3))
{
    // Methods are bound before the service is announced, so that a tool that finds it can call
    // them at once.
    bindMethods();
    server_->startAnnouncing();
}

// The server first: its workers end before the access they call goes.
Server::~Server() { server_.reset(); }

void Server::bindMethods()
{
    ipc::RpcServer& rpc = server_->rpc();
    rpc.bind("listInstruments", 0, [this](const msgpack::object_array&) {
        std::unique_lock held(serviceLock_, std::try_to_lock);
        if (held.owns_lock()) {
            std::vector<InstrumentInfo> list = access_->listInstruments();
            // Taken inside the service lock here and alone in the path below, so the two mutexes
            // cannot deadlock.
            std::lock_guard remember(rememberedMutex_);
            remembered_ = list;
            return packedList(list);
        }
        // Another locked call runs: the last listing stands in for a new one.
        std::lock_guard remember(rememberedMutex_);
        // Empty means that no listing has succeeded yet or that the last one found no instruments;
        // both answer busy.
        if (remembered_.empty())
            throw ipc::RpcError("busy", busy());
        return packedList(remembered_);
    });
    rpc.bind("instrument", 1, [this](const msgpack::object_array& params) {
        // Decoding comes before the lock, so a malformed argument is reported as such even while
        // another call runs.
        const InstrumentInfo info = decodeInstrumentInfo(params.ptr[0]);
        return locked(serviceLock_, [&] {
            const InstrumentPacked packed = access_->instrument(info);
            msgpack::sbuffer buffer;
            msgpack::packer<msgpack::sbuffer> packer(buffer);
            packer.pack_array(1);
            // The header with the length must be followed by exactly that many bytes. A bin is
            // used because the data is MessagePack, not text.
            packer.pack_bin(static_cast<uint32_t>(packed.data.size()));
            packer.pack_bin_body(packed.data.data(), static_cast<uint32_t>(packed.data.size()));
            return std::string(buffer.data(), buffer.size());
        });
    });
    rpc.bind("setInstrument", 2, [this](const msgpack::object_array& params) {
        const InstrumentInfo info = decodeInstrumentInfo(params.ptr[0]);
        const InstrumentPacked packed = decodeInstrumentPacked(params.ptr[1]);
        return locked(serviceLock_, [&] {
            access_->setInstrument(info, packed);
            return ipc::packed(msgpack::type::nil_t());
        });
    });
    rpc.bind("lastInstrumentChange", 1, [this](const msgpack::object_array& params) {
        // Runs without serviceLock_, so the access object must bear this call on one worker while
        // another lists, reads or pushes.
        return ipc::packed(access_->lastInstrumentChange(decodeInstrumentInfo(params.ptr[0])));
    });
}

void Server::updateInstanceInfo(const std::string& name)
{
    // The tuple makes the name an array of one item, not a bare string.
    server_->setInstanceInfo(ipc::packed(std::make_tuple(name)));
}

} // namespace ov::scrivo::tessaro_instrument
