#include "scrivo-common/ipc/RpcServer.h"

#include "scrivo-common/ipc/LinkLog.h"
#include "scrivo-common/ipc/RpcSession.h"

#include "platform/CloseOnExec.h"

#include <fmt/format.h>

namespace ov::scrivo::ipc {

namespace tcp = boost::asio::ip;

RpcServer::RpcServer(unsigned workers)
    : acceptor_(context_, tcp::tcp::endpoint(tcp::address_v4::loopback(), 0)), workerCount_(workers)
{
    port_ = acceptor_.local_endpoint().port();
    platform::setCloseOnExec(acceptor_.native_handle());
}

RpcServer::~RpcServer()
{
    boost::asio::post(context_, [this] {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
    });
    {
        std::lock_guard lock(sessionsMutex_);
        for (const auto& session : sessions_) {
            if (auto open = session.lock())
                open->close();
        }
    }
    context_.stop();
    for (std::thread& worker : workers_)
        worker.join();
}

void RpcServer::bind(const std::string& name, size_t parameterCount, Method method)
{
    methods_[name] = Binding{parameterCount, std::move(method)};
}

void RpcServer::start()
{
    accept();
    for (unsigned i = 0; i < workerCount_; ++i)
        workers_.emplace_back([this] { context_.run(); });
}

void RpcServer::accept()
{
    acceptor_.async_accept([this](const boost::system::error_code& error, tcp::tcp::socket socket) {
        if (error == boost::asio::error::operation_aborted || !acceptor_.is_open())
            return;
        boost::system::error_code peerError;
        const auto peer = socket.remote_endpoint(peerError);
        if (!error && !peerError && peer.address().is_loopback()) {
            platform::setCloseOnExec(socket.native_handle());
            auto session = std::make_shared<RpcSession>(std::move(socket), *this);
            {
                std::lock_guard lock(sessionsMutex_);
                std::erase_if(sessions_, [](const auto& s) { return s.expired(); });
                sessions_.push_back(session);
            }
            session->start();
        }
        accept();
    });
}

std::string RpcServer::answer(const RpcFrameView& frame) const
{
    const bool reply = frame.kind == RpcKind::request;
    if (frame.kind == RpcKind::reply)
        return {};
    const auto fail = [&](const std::string& packedError) {
        return reply ? replyFrame(frame.id, packedError, packed(msgpack::type::nil_t())) : std::string();
    };
    const auto found = methods_.find(frame.method);
    if (found == methods_.end())
        return fail(packed(fmt::format("rpc::error: server could not find function '{}'", frame.method)));
    const msgpack::object_array& params = frame.params.via.array;
    if (params.size != found->second.parameterCount)
        return fail(packed(fmt::format("rpc::error: function '{}' was called with {} arguments, it takes {}",
                                       frame.method, params.size, found->second.parameterCount)));
    try {
        std::string result = found->second.method(params);
        return reply ? replyFrame(frame.id, packed(msgpack::type::nil_t()), result) : std::string();
    } catch (const RpcError& error) {
        return fail(error.packedError());
    } catch (const std::exception& error) {
        return fail(packed(std::string(error.what())));
    }
}

} // namespace ov::scrivo::ipc
