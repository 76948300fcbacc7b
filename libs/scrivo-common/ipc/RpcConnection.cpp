#include "scrivo-common/ipc/RpcConnection.h"

#include "platform/CloseOnExec.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace ov::scrivo::ipc {

RpcConnection::RpcConnection(boost::asio::io_context& context) : context_(context), socket_(context) {}

void RpcConnection::start(const boost::asio::ip::tcp::endpoint& peer)
{
    boost::system::error_code error;
    socket_.open(peer.protocol(), error);
    if (!error)
        platform::setCloseOnExec(socket_.native_handle());
    socket_.async_connect(peer, [self = shared_from_this()](const boost::system::error_code& error) {
        if (error || self->state_.load() == State::disconnected) {
            self->state_ = State::disconnected;
            return;
        }
        self->state_ = State::connected;
        self->readUntilClosed();
        self->writeNext();
    });
}

void RpcConnection::send(std::string frame)
{
    boost::asio::post(context_, [self = shared_from_this(), frame = std::move(frame)]() mutable {
        self->queue_.push_back(std::move(frame));
        if (self->queue_.size() == 1 && self->state_.load() == State::connected)
            self->writeNext();
    });
}

void RpcConnection::writeNext()
{
    if (queue_.empty())
        return;
    boost::asio::async_write(socket_, boost::asio::buffer(queue_.front()),
                             [self = shared_from_this()](const boost::system::error_code& error, size_t) {
                                 if (error) {
                                     self->state_ = State::disconnected;
                                     self->queue_.clear();
                                     return;
                                 }
                                 self->queue_.pop_front();
                                 self->writeNext();
                             });
}

void RpcConnection::readUntilClosed()
{
    socket_.async_read_some(boost::asio::buffer(discard_),
                            [self = shared_from_this()](const boost::system::error_code& error, size_t) {
                                if (error) {
                                    self->state_ = State::disconnected;
                                    return;
                                }
                                self->readUntilClosed();
                            });
}

void RpcConnection::close()
{
    state_ = State::disconnected;
    boost::asio::post(context_, [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->socket_.close(ignored);
    });
}

} // namespace ov::scrivo::ipc
