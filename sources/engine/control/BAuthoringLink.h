#pragma once
// The engine's end of the link with the authoring tool: the debugging client,
// made with the engine and kept to its end (a script still running may push
// into it), and the services the program starts once the UI thread's timers
// run, which stop first at shutdown.

#include "engine/core/BEngineLifecycle.h"

#include <memory>

class BEngine;
class BDebuggingSources;

namespace ov::scrivo {
class DeveloperServices;
class ScrivoDebuggingClient;
} // namespace ov::scrivo

class BAuthoringLink {
public:
    explicit BAuthoringLink(BEngine& engine);
    ~BAuthoringLink();
    BAuthoringLink(const BAuthoringLink&) = delete;
    BAuthoringLink& operator=(const BAuthoringLink&) = delete;

    ov::scrivo::ScrivoDebuggingClient* DebuggingClient() const { return debuggingClient_.get(); }
    // The link's services while the tool runs; null until started. UI thread.
    ov::scrivo::DeveloperServices* Services() const { return services_.get(); }
    void StartServices(PackagingAccessMaker packagingAccess = {});
    void StopServices();

private:
    BEngine& engine_;
    std::unique_ptr<BDebuggingSources> sources_;
    std::unique_ptr<ov::scrivo::ScrivoDebuggingClient> debuggingClient_;
    std::unique_ptr<ov::scrivo::DeveloperServices> services_;
};
