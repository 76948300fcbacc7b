/*
 * Serves one peer's socket as a chain of asynchronous reads. Each completed read feeds its bytes
 * to a streaming unpacker, the frames that are now complete are answered, and after that the next
 * read starts. A frame split over several reads stays in the unpacker until its rest arrives. The
 * chain ends on a read error or when answerFrames returns false.
 */
#include "scrivo-common/ipc/RpcSession.h"

#include "scrivo-common/ipc/LinkLog.h"
#include "scrivo-common/ipc/RpcServer.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace ov::scrivo::ipc {

namespace {

// Objects own copies of their bytes: a handle may outlive the read buffer.
bool copyAll(msgpack::type::object_type, std::size_t, void*) { return false; }

} // namespace

RpcSession::RpcSession(boost::asio::ip::tcp::socket socket, const RpcServer& server)
    : socket_(std::move(socket)),
      server_(server),
      unpacker_(&copyAll, nullptr, MSGPACK_UNPACKER_INIT_BUFFER_SIZE,
                rpcUnpackLimit())
{
}

void RpcSession::start() { read(); }

void RpcSession::close()
{
    // Posted to the socket's executor rather than run in the caller. Closing makes a pending read
    // complete with an error, so its handler returns without reading again.
    boost::asio::post(socket_.get_executor(), [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        self->socket_.close(ignored);
    });
}

void RpcSession::read()
{
    // The handler's shared pointer keeps the session alive between reads, so start needs a session
    // that a shared_ptr already owns.
    socket_.async_read_some(boost::asio::buffer(chunk_),
                            [self = shared_from_this()](const boost::system::error_code& error, size_t length) {
                                if (error)
                                    return;
                                // Room must be reserved before buffer() is asked for, since
                                // reserving may move the buffer.
                                self->unpacker_.reserve_buffer(length);
                                std::memcpy(self->unpacker_.buffer(), self->chunk_.data(), length);
                                self->unpacker_.buffer_consumed(length);
                                if (self->answerFrames())
                                    self->read();
                            });
}

bool RpcSession::answerFrames()
{
    try {
        msgpack::object_handle handle;
        while (unpacker_.next(handle)) {
            const std::string answer = server_.answer(viewFrame(handle.get()));
            // An empty answer sends nothing. The write blocks until the whole answer is out, and a
            // failed write throws into the catch below.
            if (!answer.empty())
                boost::asio::write(socket_, boost::asio::buffer(answer));
        }
        return true;
    } catch (const std::exception& error) {
        // Not a frame, or beyond the limits: nothing more of this peer is read.
        SCRIVO_LINK_LOG(spdlog::level::warn, "Closed a connection that sent no valid call: {}", error.what());
        boost::system::error_code ignored;
        socket_.close(ignored);
        return false;
    }
}

} // namespace ov::scrivo::ipc
