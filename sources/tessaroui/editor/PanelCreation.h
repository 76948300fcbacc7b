#pragma once
// The bracket the edit view makes its panels in, so that they adopt the
// rack's host when they initialise. UI thread only.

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
