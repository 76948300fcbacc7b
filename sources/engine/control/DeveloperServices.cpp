#include "engine/control/DeveloperServices.h"

#include "engine/core/BEngine.h"
#include "engine/core/BEngineLifecycle.h"
#include "engine/core/Timer.h"
#include "scrivo-common/ipc/LinkLog.h"
#include "scrivointegration/ScrivoDebuggingClient.h"

#include <boost/interprocess/exceptions.hpp>
#include <boost/system/system_error.hpp>

void StartDeveloperServices(BEngine& engine) { engine.StartDeveloperServices(); }

namespace ov::scrivo {

namespace {

// A service that cannot be made is logged and left out; the others still start.
template <class Start>
bool makeService(Start start)
{
    try {
        start();
        return true;
    } catch (const boost::system::system_error& error) {
        SCRIVO_LINK_LOG(spdlog::level::warn, "system_error while creating developer service: {}", error.what());
    } catch (const boost::interprocess::interprocess_exception& error) {
        SCRIVO_LINK_LOG(spdlog::level::warn, "interprocess_exception while creating developer service: {}",
                        error.what());
    } catch (const std::exception& error) {
        SCRIVO_LINK_LOG(spdlog::level::warn, "std::exception while creating developer service: {}", error.what());
    }
    return false;
}

} // namespace

DeveloperServices::DeveloperServices(ScrivoDebuggingClient& debuggingClient, std::unique_ptr<ScrivoToolsMonitor> monitor)
    : debuggingClient_(debuggingClient), monitor_(std::move(monitor))
{
    timer_ = std::make_unique<Timer>(kTickMs, [this] { onTick(); });
    monitor_->update();
    if (monitor_->isRunning())
        startServers();
    presence_ = monitor_->runningChanged.connect([this](bool running) { onScrivoToolsRunning(running); });
}

DeveloperServices::~DeveloperServices()
{
    stopServers();
    timer_.reset();
    presence_.disconnect();
}

void DeveloperServices::startServers()
{
    debuggingLinked_ = makeService([this] { debuggingClient_.startLink(); });
    if (!debuggingLinked_)
        SCRIVO_LINK_LOG(spdlog::level::err, "Scrivo debugging client can not be started.");
}

void DeveloperServices::stopServers()
{
    if (debuggingLinked_)
        debuggingClient_.stopLink();
    debuggingLinked_ = false;
}

void DeveloperServices::onTick()
{
    // A failure of one tick is logged; the next tick goes on.
    try {
        monitor_->update();
        if (debuggingLinked_)
            debuggingClient_.process();
    } catch (const std::exception& error) {
        SCRIVO_LINK_LOG(spdlog::level::err, "Developer services tick failed: {}", error.what());
    }
}

void DeveloperServices::onScrivoToolsRunning(bool running)
{
    if (running == servicesRun())
        return;
    if (running)
        startServers();
    else
        stopServers();
}

} // namespace ov::scrivo
