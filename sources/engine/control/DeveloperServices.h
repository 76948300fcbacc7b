#pragma once
// The sampler's end of the link with the authoring tool: while the tool runs
// it keeps the link's services and polls them on the UI thread's 33 ms tick;
// when the tool is not running none of them exists. Everything here runs on
// the UI thread.

#include "engine/core/BEngineLifecycle.h"
#include "scrivointegration/ScrivoToolsMonitor.h"

#include "scrivo-common/ipc/Signal.h"

#include <memory>

class BEngine;
class Timer;

namespace ov::scrivo {

class ScrivoDebuggingClient;
class InstrumentServer;
class PackagingServerHost;

class DeveloperServices {
public:
    static constexpr uint32_t kTickMs = 33;

    DeveloperServices(BEngine& engine, ScrivoDebuggingClient& debuggingClient, PackagingAccessMaker packagingAccess = {},
                      std::unique_ptr<ScrivoToolsMonitor> monitor = std::make_unique<ScrivoToolsMonitor>());
    ~DeveloperServices();

    void startServers();
    void stopServers();
    bool servicesRun() const
    {
        return debuggingLinked_ || instrumentServer_ != nullptr || packagingServer_ != nullptr;
    }
    // One tick: the tool's presence, then each service's ready work.
    void onTick();
    // Stops the services; true when they ran.
    bool suspend();
    // Starts them again if the tool still runs.
    void resume();

    ScrivoToolsMonitor& monitor() { return *monitor_; }

private:
    void onScrivoToolsRunning(bool running);

    BEngine& engine_;
    ScrivoDebuggingClient& debuggingClient_;
    std::unique_ptr<ScrivoToolsMonitor> monitor_;
    ipc::Connection presence_;
    bool debuggingLinked_ = false;
    std::unique_ptr<InstrumentServer> instrumentServer_;
    PackagingAccessMaker packagingAccess_;
    std::unique_ptr<PackagingServerHost> packagingServer_;
    std::unique_ptr<Timer> timer_;
};

} // namespace ov::scrivo
