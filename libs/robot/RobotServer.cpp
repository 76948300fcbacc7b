#include "robot/RobotServer.h"

#include "uia/AppModule.h"
#include "uia/IApplication.h"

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
    using ov::robot::RpcArray;
    using ov::robot::RpcValue;
    const ov::robot::detail::keyword_builder add(*library_);
    add.create("Is Active").doc("Check if Tessaro is active").bind({}, [](RpcArray&) { return RpcValue(true); });
    add.create("Get Version").doc("Returns the application name and version").bind({}, [productLabel](RpcArray&) {
        return RpcValue(productLabel);
    });
    // The answer goes out before the loop takes the quit: the application
    // ends through its Exit handling, which ends this server too.
    add.create("Stop Remote Server").doc("Shutdown application").bind({}, [](RpcArray&) {
        OV::UIA::AppModule* module = OV::UIA::getAppModule();
        OV::UIA::IApplication* application = module != nullptr ? module->application() : nullptr;
        if (application == nullptr)
            throw std::runtime_error("No Application");
        application->quit();
        return RpcValue();
    });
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
