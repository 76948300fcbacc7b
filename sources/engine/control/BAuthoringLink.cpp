/*
 * Ties the debugging client to the engine and runs the developer services on top of it; a second
 * start while services exist changes nothing and drops the new packaging access.
 */
#include "engine/control/BAuthoringLink.h"

#include "engine/control/BDebuggingSources.h"
#include "engine/control/DeveloperServices.h"
#include "scrivointegration/ScrivoDebuggingClient.h"

BAuthoringLink::BAuthoringLink(BEngine& engine)
    : engine_(engine),
      sources_(std::make_unique<BDebuggingSources>(engine)),
      debuggingClient_(std::make_unique<ov::scrivo::ScrivoDebuggingClient>(sources_.get()))
{
}

BAuthoringLink::~BAuthoringLink()
{
    // The services are built on a reference to the client, so they go first.
    services_.reset();
    debuggingClient_.reset();
}

void BAuthoringLink::StartServices(PackagingAccessMaker packagingAccess)
{
    if (!services_)
        services_ = std::make_unique<ov::scrivo::DeveloperServices>(engine_, *debuggingClient_,
                                                                   std::move(packagingAccess));
}

void BAuthoringLink::StopServices() { services_.reset(); }
