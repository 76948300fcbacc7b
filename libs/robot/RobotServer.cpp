#include "robot/RobotServer.h"

#include <stdexcept>

RobotServer::RobotServer(BInstrument* instrument, const std::string& productLabel, uint16_t port)
    : library_(std::make_unique<ov::robot::detail::remote_library>()),
      server_(std::make_unique<ov::robot::HttpRpcServer>(
          [library = library_.get()](const std::string& body) { return library->handle(body); })),
      instrument_(instrument)
{
    library_->set_intro("This is the documentation for the keywords for ``" + productLabel + "``");
    // A test tool on this machine drives the program: nothing else may reach it.
    if (!server_->bindAndListen(port))
        throw std::runtime_error("can't bind to port for robotframework");
    timer_ = startTimer(kPollIntervalMs, 0);
    ov::robot::detail::keyword_builder(*library_)
        .create("Is Active")
        .doc("Answers true while the remote server runs")
        .bind({}, [](ov::robot::RpcArray&) { return ov::robot::RpcValue(true); });
}

RobotServer::~RobotServer()
{
    killTimer(timer_);
    timer_ = nullptr;
    server_.reset();
}

bool RobotServer::onEvent(int32_t /*event*/, void* /*record*/, intptr_t /*extra*/)
{
    server_->work(kWorkMilliseconds);
    return true;
}
