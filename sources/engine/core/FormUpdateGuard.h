#pragma once

#include "engine/core/BFormManager.h"

// The wait cursor while an update runs without a progress window; a null
// manager does nothing.
class FormUpdateGuard {
public:
    explicit FormUpdateGuard(BFormManager* manager) : manager_(manager)
    {
        if (manager_ != nullptr)
            manager_->BeginWaitCursor();
    }
    ~FormUpdateGuard()
    {
        if (manager_ != nullptr)
            manager_->EndWaitCursor();
    }
    FormUpdateGuard(const FormUpdateGuard&) = delete;
    FormUpdateGuard& operator=(const FormUpdateGuard&) = delete;

private:
    BFormManager* manager_;
};
