/*
 * Keeps the panels' registrations and carries notifications to them. Entries are queued under a
 * mutex, and ProcessQueue later takes them out one by one and dispatches each to the listeners in
 * numbered passes, leaving out the sender. The listener, selection and panel lists have no lock,
 * so they belong to one thread. A separate creation lock publishes the host that new panels adopt
 * while they initialise.
 */
#include "tessaroui/panels/ModuleHost.h"

#include "tessaroui/panels/Module.h"

#include <algorithm>

namespace {

// Recursive, because a host may begin a creation inside its own.
std::recursive_mutex& moduleCreationMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

ModuleHost* creatingModuleHost = nullptr;

} // namespace

ModuleHost::ModuleHost(BEngineOperations* engine, PanelFormServices* forms)
    : engine_(engine), forms_(forms)
{
}

ModuleHost::~ModuleHost()
{
    // A host that dies inside its creation lock must not leave itself behind.
    while (creationNesting_ > 0) EndModuleCreation();
}

int32_t ModuleHost::AdjustBusyCount(bool busy)
{
    // Returns the count before the change, so 0 from a start means it was idle. A failed exchange
    // reloads the value and the sum is done again; an end at 0 stays at 0.
    int32_t before = busyCount_.load(std::memory_order_acquire);
    // An end without a start is a caller's slip; it must not leave the front end busy later.
    while (!busyCount_.compare_exchange_weak(before, busy ? before + 1 : std::max(before - 1, 0),
                                             std::memory_order_acq_rel)) {
    }
    return before;
}

// The caller holds queueMutex_. Only id and subId are compared, not the sender.
bool ModuleHost::QueuedLocked(const ModuleNotification& entry) const
{
    return std::any_of(queue_.begin(), queue_.end(), [&](const QueuedNotification& q) {
        return q.entry.id == entry.id && q.entry.subId == entry.subId;
    });
}

void ModuleHost::QueueNotification(const ModuleNotification& entry, Module* sender)
{
    std::lock_guard lock(queueMutex_);
    if (sender == nullptr && QueuedLocked(entry)) return;
    queue_.push_back({entry, sender});
}

bool ModuleHost::IsQueued(const ModuleNotification& entry)
{
    std::lock_guard lock(queueMutex_);
    return QueuedLocked(entry);
}

std::vector<ModuleHost::QueuedNotification> ModuleHost::QueuedNotifications()
{
    std::lock_guard lock(queueMutex_);
    return queue_;
}

std::vector<ModuleHost::QueuedNotification> ModuleHost::TakeNotifications()
{
    std::lock_guard lock(queueMutex_);
    std::vector<QueuedNotification> taken;
    taken.swap(queue_);
    return taken;
}

void ModuleHost::DispatchNotification(const ModuleNotification& entry)
{
    for (int32_t pass = 0; pass < kPassCount; ++pass) {
        // Indexes, not iterators: a listener may register (and grow the list) meanwhile.
        size_t walked = listeners_.size();
        size_t end = 0;
        // Each round walks newest first, and the next takes only what was added meanwhile: with 3
        // listeners it visits 2, 1, 0, then 3 if one registered.
        while (walked > end) {
            for (size_t i = walked; i-- > end;) {
                // A copy, since a registration made during the call may move the vector's storage.
                const Registration registration = listeners_[i];
                if (registration.module != nullptr && registration.pass == pass &&
                    registration.module != currentSender_)
                    registration.module->OnNotification(entry, pass);
            }
            end = walked;
            walked = listeners_.size();
        }
    }
}

void ModuleHost::ProcessQueue()
{
    // A listener that calls this again returns here; the outer loop goes on with the queue.
    if (processingQueue_) return;
    processingQueue_ = true;
    size_t count = 0;
    {
        std::lock_guard lock(queueMutex_);
        // The count is fixed at the start, so entries that listeners queue wait for the next call
        // instead of keeping this loop alive.
        count = queue_.size();
    }
    for (; count > 0; --count) {
        QueuedNotification taken;
        {
            std::lock_guard lock(queueMutex_);
            // TakeNotifications may have emptied the queue since the count was read.
            if (queue_.empty()) break;
            taken = queue_.front();
            queue_.erase(queue_.begin());
        }
        // The mutex is free again here, so listeners can queue entries of their own.
        currentSender_ = taken.sender;
        DispatchNotification(taken.entry);
    }
    currentSender_ = nullptr;
    processingQueue_ = false;
    // Registrations of forgotten modules are swept out only now, after the walks by index.
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [](const Registration& r) { return r.module == nullptr; }),
                     listeners_.end());
}

void ModuleHost::AddListener(Module* module, int32_t pass)
{
    // Not checked for duplicates: a module registered twice for a pass is told twice.
    if (module != nullptr) listeners_.push_back({module, pass});
}

void ModuleHost::AddTextEntryModule(Module* module)
{
    if (module != nullptr) textEntry_.push_back(module);
}

void ModuleHost::AddSelectionModule(Module* module)
{
    if (module != nullptr) selection_.push_back(module);
}

void ModuleHost::ClearSelection()
{
    if (clearingSelection_) return;
    clearingSelection_ = true;
    const std::vector<Module*> modules = selection_;
    for (Module* module : modules)
        if (std::find(selection_.begin(), selection_.end(), module) != selection_.end())
            module->SetSelectionFrame(false);
    clearingSelection_ = false;
}

// Removes the first occurrence only; ForgetModule repeats it until null comes back.
Module* ModuleHost::RemoveModule(std::vector<Module*>& list, Module* module)
{
    const auto found = std::find(list.begin(), list.end(), module);
    if (found == list.end()) return nullptr;
    list.erase(found);
    return module;
}

void ModuleHost::ForgetModule(Module* module)
{
    for (Registration& registration : listeners_)
        if (registration.module == module) registration.module = nullptr;
    while (RemoveModule(selection_, module) != nullptr) {
    }
    while (RemoveModule(textEntry_, module) != nullptr) {
    }
    RemovePanel(module);
    if (currentSender_ == module) currentSender_ = nullptr;
    // A queued entry from it is still news for the others; only the sender goes.
    std::lock_guard lock(queueMutex_);
    for (QueuedNotification& queued : queue_)
        if (queued.sender == module) queued.sender = nullptr;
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
        // The lookup comes first, because a panel removed by an earlier refresh may no longer
        // exist.
        if (HoldsPanel(panel) && panel->IsActivePanel()) panel->RefreshFromEngine();
    }
}

void ModuleHost::BeginModuleCreation()
{
    moduleCreationMutex().lock();
    // Only the outermost begin publishes the host, and only its matching end withdraws it.
    if (creationNesting_++ == 0) creatingModuleHost = this;
}

void ModuleHost::EndModuleCreation()
{
    if (creationNesting_ <= 0) return;
    // Withdrawn before the unlock, or it could wipe out the host another thread has just
    // published. The unlock must come from the thread that locked.
    if (--creationNesting_ == 0) creatingModuleHost = nullptr;
    moduleCreationMutex().unlock();
}

ModuleHost* ModuleHost::CreatingModuleHost()
{
    return creatingModuleHost;
}
