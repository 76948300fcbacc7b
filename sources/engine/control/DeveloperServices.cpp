#include "engine/control/DeveloperServices.h"

#include "engine/control/BAuthoringLink.h"
#include "engine/control/BInstrumentAccess.h"
#include "engine/control/UiThreadCalls.h"
#include "engine/core/BEngine.h"
#include "engine/core/BEngineLifecycle.h"
#include "engine/core/Timer.h"
#include "scrivo-common/ipc/LinkLog.h"
#include "scrivointegration/PackagingService.h"
#include "scrivointegration/ScrivoDebuggingClient.h"

#include <boost/asio/io_context.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/system/system_error.hpp>

#include <optional>

void StartDeveloperServices(BEngine& engine, PackagingAccessMaker packagingAccess)
{
    engine.AuthoringLink().StartServices(std::move(packagingAccess));
}

DeveloperServicesSuspender::DeveloperServicesSuspender(BEngine& engine) : engine_(engine)
{
    if (ov::scrivo::DeveloperServices* services = engine_.AuthoringLink().Services())
        suspended_ = services->suspend();
}

DeveloperServicesSuspender::~DeveloperServicesSuspender()
{
    if (ov::scrivo::DeveloperServices* services = engine_.AuthoringLink().Services(); services && suspended_)
        services->resume();
}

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

// The instrument service with its own I/O context and the UI-thread calls of its workers.
class InstrumentServer {
public:
    explicit InstrumentServer(BEngine& engine)
        : server_(context_, std::make_unique<BInstrumentAccess>(engine, calls_))
    {
    }
    ~InstrumentServer() { calls_.cancelAll(); }
    void poll(const std::string& instanceName)
    {
        if (instanceName != announcedName_) {
            server_.updateInstanceInfo(instanceName);
            announcedName_ = instanceName;
        }
        context_.poll();
    }

private:
    boost::asio::io_context context_;
    UiThreadCalls calls_;
    tessaro_instrument::Server server_;
    std::optional<std::string> announcedName_;
};

// The packaging service with its own I/O context.
class PackagingServerHost {
public:
    explicit PackagingServerHost(std::unique_ptr<packaging::TessaroRemoteInterface> access)
        : server_(context_, std::move(access))
    {
    }
    void poll() { context_.poll(); }

private:
    boost::asio::io_context context_;
    packaging::PackagingServer server_;
};

DeveloperServices::DeveloperServices(BEngine& engine, ScrivoDebuggingClient& debuggingClient,
                                     PackagingAccessMaker packagingAccess, std::unique_ptr<ScrivoToolsMonitor> monitor)
    : engine_(engine),
      debuggingClient_(debuggingClient),
      monitor_(std::move(monitor)),
      packagingAccess_(std::move(packagingAccess))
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
    if (!makeService([this] { instrumentServer_ = std::make_unique<InstrumentServer>(engine_); })) {
        instrumentServer_.reset();
        SCRIVO_LINK_LOG(spdlog::level::err, "Scrivo instrument server can not be started.");
    }
    if (packagingAccess_ &&
        !makeService([this] { packagingServer_ = std::make_unique<PackagingServerHost>(packagingAccess_()); })) {
        packagingServer_.reset();
        SCRIVO_LINK_LOG(spdlog::level::err, "Scrivo packaging server can not be started.");
    }
}

void DeveloperServices::stopServers()
{
    if (debuggingLinked_)
        debuggingClient_.stopLink();
    debuggingLinked_ = false;
    instrumentServer_.reset();
    packagingServer_.reset();
}

void DeveloperServices::onTick()
{
    // A failure of one tick is logged; the next tick goes on.
    try {
        monitor_->update();
        if (debuggingLinked_)
            debuggingClient_.process();
        if (instrumentServer_)
            instrumentServer_->poll(engine_.GetMultiName());
        if (packagingServer_)
            packagingServer_->poll();
    } catch (const std::exception& error) {
        SCRIVO_LINK_LOG(spdlog::level::err, "Developer services tick failed: {}", error.what());
    }
}

bool DeveloperServices::suspend()
{
    const bool ran = servicesRun();
    if (ran)
        stopServers();
    return ran;
}

void DeveloperServices::resume()
{
    monitor_->update();
    if (monitor_->isRunning())
        startServers();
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
