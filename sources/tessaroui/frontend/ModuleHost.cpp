/*
 * Keeps pending notifications and a list of panels it does not own, and publishes itself as the
 * creating host. Notifications gather in the queue until TakeNotifications hands them over as one
 * batch. Between BeginModuleCreation and EndModuleCreation the calling thread holds a lock shared
 * by all hosts, and panels initialised meanwhile find the host through CreatingModuleHost.
 */
#include "tessaroui/frontend/ModuleHost.h"

#include "tessaroui/frontend/Module.h"

#include <algorithm>

namespace {

std::recursive_mutex& moduleCreationMutex()
{
    // Recursive, because nested creations on one thread lock it once per level.
    static std::recursive_mutex mutex;
    return mutex;
}

ModuleHost* creatingModuleHost = nullptr;

} // namespace

ModuleHost::ModuleHost(BEngine* engine, TessaroFormManager* formManager)
    : engine_(engine), formManager_(formManager)
{
}

ModuleHost::~ModuleHost()
{
    // A host that dies inside its creation lock must not leave itself behind.
    while (creationNesting_ > 0) EndModuleCreation();
}

void ModuleHost::QueueNotification(const ModuleNotification& entry, Module* sender)
{
    if (sender == nullptr) {
        const bool queued = std::any_of(queue_.begin(), queue_.end(), [&](const QueuedNotification& q) {
            return q.entry.id == entry.id && q.entry.subId == entry.subId;
        });
        if (queued) return;
    }
    queue_.push_back({entry, sender});
}

std::vector<ModuleHost::QueuedNotification> ModuleHost::TakeNotifications()
{
    std::vector<QueuedNotification> taken;
    // The swap leaves the queue empty, so entries queued while the batch is being handled wait for
    // the next call.
    taken.swap(queue_);
    return taken;
}

void ModuleHost::AddSelectionModule(Module* module)
{
    selection_.push_back(module);
}

Module* ModuleHost::RemoveModule(std::vector<Module*>& list, Module* module)
{
    const auto found = std::find(list.begin(), list.end(), module);
    if (found == list.end()) return nullptr;
    list.erase(found);
    return module;
}

void ModuleHost::AddPanel(Module* module)
{
    if (!HoldsPanel(module)) panels_.push_back(module);
}

void ModuleHost::RemovePanel(Module* module)
{
    panels_.erase(std::remove(panels_.begin(), panels_.end(), module), panels_.end());
}

bool ModuleHost::HoldsPanel(const Module* module) const
{
    return std::find(panels_.begin(), panels_.end(), module) != panels_.end();
}

void ModuleHost::RefreshShownPanels()
{
    // A refresh may add or remove panels: walk a copy.
    const std::vector<Module*> panels = panels_;
    for (Module* panel : panels) {
        // An earlier refresh may have removed this panel, so the live list is asked before the
        // copied pointer is used.
        if (HoldsPanel(panel) && panel->IsActivePanel()) panel->RefreshFromEngine();
    }
}

void ModuleHost::BeginModuleCreation()
{
    moduleCreationMutex().lock();
    if (creationNesting_++ == 0) creatingModuleHost = this;
}

void ModuleHost::EndModuleCreation()
{
    // An unmatched call stops here, before it unlocks a mutex this host does not hold.
    if (creationNesting_ <= 0) return;
    if (--creationNesting_ == 0) creatingModuleHost = nullptr;
    moduleCreationMutex().unlock();
}

ModuleHost* ModuleHost::CreatingModuleHost()
{
    return creatingModuleHost;
}
