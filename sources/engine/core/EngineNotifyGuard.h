#pragma once

#include "engine/face/BEngineOperations.h"
#include "engine/core/BFormManager.h"

// The GUI's busy counter: raised now when armed, lowered at the end through
// the form manager the engine has then.
class EngineNotifyGuard {
public:
    explicit EngineNotifyGuard(BEngineOperations& engine, bool armed = true) : engine_(engine), armed_(armed)
    {
        if (armed_ && engine_.GetFormManager() != nullptr)
            engine_.GetFormManager()->SetEngineBusy(true);
        else
            armed_ = false;
    }
    ~EngineNotifyGuard()
    {
        if (armed_ && engine_.GetFormManager() != nullptr)
            engine_.GetFormManager()->SetEngineBusy(false);
    }
    EngineNotifyGuard(const EngineNotifyGuard&) = delete;
    EngineNotifyGuard& operator=(const EngineNotifyGuard&) = delete;

private:
    BEngineOperations& engine_;
    bool armed_;
};
