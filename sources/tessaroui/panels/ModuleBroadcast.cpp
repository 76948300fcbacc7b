#include "tessaroui/panels/Module.h"

void Module::Subscribe(int32_t pass)
{
    if (host_ != nullptr) host_->AddListener(this, pass);
}

void Module::BroadcastChange(const ModuleNotification* entry, bool includeSender)
{
    if (host_ == nullptr) return;
    const ModuleNotification own{GetProgramIndex(), 0};
    // A broadcast from inside another keeps that one's sender for its remaining passes.
    Module* const outer = host_->GetCurrentSender();
    host_->SetCurrentSender(includeSender ? nullptr : this);
    host_->DispatchNotification(entry != nullptr ? *entry : own);
    host_->SetCurrentSender(outer);
}
