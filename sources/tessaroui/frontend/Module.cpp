/*
 * Ties a panel to the host that is creating modules: the host is adopted during initialisation,
 * and engine, form manager, notification and hint calls go through it, answering null or doing
 * nothing while there is none.
 */
#include "tessaroui/frontend/Module.h"
#include "tessaroui/frontend/TessaroFormManager.h"

Module::Module() = default;

Module::~Module()
{
    // The host lists its panels by raw pointer, so the panel must leave the list before it is
    // gone; a later refresh would otherwise call into it.
    if (host_ != nullptr) host_->RemovePanel(this);
}

void Module::initialize()
{
    OV::VUX::Form::initialize();
    if (ModuleHost* creating = ModuleHost::CreatingModuleHost()) host_ = creating;
}

BEngine* Module::GetEngine() const
{
    return host_ != nullptr ? host_->GetEngine() : nullptr;
}

TessaroFormManager* Module::GetFormManager() const
{
    return host_ != nullptr ? host_->GetFormManager() : nullptr;
}

void Module::NotifyFormManager(const ModuleNotification* entry, bool includeSender)
{
    if (host_ == nullptr) return;
    const ModuleNotification own{GetProgramIndex(), 0};
    host_->QueueNotification(entry != nullptr ? *entry : own, includeSender ? nullptr : this);
}

void Module::SetActive(bool active)
{
    if (active == panelActive_) return;
    // Stored before the refresh, because the host asks IsActivePanel and would skip this panel.
    panelActive_ = active;
    if (active && host_ != nullptr && host_->HoldsPanel(this)) host_->RefreshShownPanels();
}

void Module::ShowValueHint(OV::UIA::Point point, OV::UIA::Size minimum, const char* text)
{
    if (TessaroFormManager* manager = GetFormManager()) manager->ShowValueOverlay(point, minimum, text);
}

void Module::HideValueHint()
{
    if (TessaroFormManager* manager = GetFormManager()) manager->HideValueOverlay();
}
