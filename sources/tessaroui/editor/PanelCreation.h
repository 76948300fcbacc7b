#pragma once
// The host's creation bracket around making editor panels, so that each
// panel made inside adopts the host. UI thread only.

#include "tessaroui/panels/ModuleHost.h"

class PanelCreation {
public:
    explicit PanelCreation(ModuleHost* host) : host_(host)
    {
        if (host_ != nullptr) host_->BeginModuleCreation();
    }
    ~PanelCreation()
    {
        if (host_ != nullptr) host_->EndModuleCreation();
    }
    PanelCreation(const PanelCreation&) = delete;
    PanelCreation& operator=(const PanelCreation&) = delete;

private:
    ModuleHost* host_;
};
