#pragma once
// What a panel reaches through its form manager: the engine, the notification
// queue with its listeners, the busy count, the lists of panels and the lock
// under which panels are created. Panels adopt the host that is creating
// modules while they are initialised.
//
// Threads: QueueNotification, HoldNotifications and the busy count may be
// used from any thread: the count is atomic and the queue's lock is held only
// to add or take an entry, never while a panel is called, so that an engine
// thread never waits for a tick. Everything else is the UI thread's.

#include "tessaroui/widgets/ModuleNotification.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class BEngineOperations;
class Module;
class PanelFormServices;

class ModuleHost {
public:
    static constexpr int32_t kPassCount = 8;

    struct QueuedNotification {
        ModuleNotification entry;
        Module* sender = nullptr;
    };
    // A module's wish to hear notifications in one pass; the module is null
    // once it is gone (dispatch may be walking the list then).
    struct Registration {
        Module* module = nullptr;
        int32_t pass = 0;
    };

    explicit ModuleHost(BEngineOperations* engine = nullptr, PanelFormServices* forms = nullptr);
    ~ModuleHost();
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    BEngineOperations* GetEngine() const { return engine_; }
    void SetEngine(BEngineOperations* engine) { engine_ = engine; }
    PanelFormServices* GetFormServices() const { return forms_; }

    int32_t GetBusyCount() const { return busyCount_.load(std::memory_order_acquire); }
    // +1 or -1, never below 0; the count before. No refresh, no hiding.
    int32_t AdjustBusyCount(bool busy);
    void HoldNotifications(bool hold) { AdjustBusyCount(hold); }
    // Holds the host's notifications (and so the timer's panel work) for its
    // life; nothing without a host.
    class BusyScope {
    public:
        explicit BusyScope(ModuleHost* host) : host_(host)
        {
            if (host_ != nullptr) host_->HoldNotifications(true);
        }
        ~BusyScope()
        {
            if (host_ != nullptr) host_->HoldNotifications(false);
        }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        ModuleHost* host_;
    };

    // Without a sender an entry already queued (with any sender) is not
    // queued again. Any thread.
    void QueueNotification(const ModuleNotification& entry, Module* sender);
    // Whether an entry of that address and sub-id waits, whatever its sender.
    bool IsQueued(const ModuleNotification& entry);
    std::vector<QueuedNotification> QueuedNotifications();
    std::vector<QueuedNotification> TakeNotifications();

    // Passes 0 to 7, each walking the listeners from the last registered;
    // the current sender is skipped. A listener registered during a pass
    // hears the entry in that pass when it asked for it.
    void DispatchNotification(const ModuleNotification& entry);
    // The entries queued before the call, each dispatched with its sender as
    // the current sender; entries queued meanwhile wait for the next call.
    // Dead registrations are dropped afterwards. Nothing when it runs already.
    void ProcessQueue();
    Module* GetCurrentSender() const { return currentSender_; }
    void SetCurrentSender(Module* sender) { currentSender_ = sender; }

    // No check for duplicates: each call is one more registration.
    void AddListener(Module* module, int32_t pass);
    size_t ListenerCount() const { return listeners_.size(); }
    void AddTextEntryModule(Module* module);
    void AddSelectionModule(Module* module);
    std::vector<Module*>& TextEntryModules() { return textEntry_; }
    std::vector<Module*>& SelectionModules() { return selection_; }
    // Every panel of the selection list hides its frame; a panel that leaves
    // the list meanwhile starts no second walk.
    void ClearSelection();
    // The first occurrence out of the list; the module, or null when absent.
    static Module* RemoveModule(std::vector<Module*>& list, Module* module);
    // What a dying module leaves: its registrations nulled, its list entries
    // and panel entry gone, and no entry of the queue naming it as sender.
    void ForgetModule(Module* module);

    // The panels the manager shows and refreshes.
    void AddPanel(Module* module);
    void RemovePanel(Module* module);
    bool HoldsPanel(const Module* module) const;
    void RefreshShownPanels();

    // Nested; modules created in between adopt this host.
    void BeginModuleCreation();
    void EndModuleCreation();
    static ModuleHost* CreatingModuleHost();

private:
    bool QueuedLocked(const ModuleNotification& entry) const;

    BEngineOperations* engine_;
    PanelFormServices* forms_;
    std::mutex queueMutex_;
    std::atomic<int32_t> busyCount_{0};
    Module* currentSender_ = nullptr;
    std::vector<Registration> listeners_;
    std::vector<Module*> selection_;
    std::vector<Module*> textEntry_;
    std::vector<QueuedNotification> queue_;
    bool processingQueue_ = false;
    bool clearingSelection_ = false;
    std::vector<Module*> panels_;
    int32_t creationNesting_ = 0;
};

// Holds the host's creation bracket for a scope, so that the panels made in
// it adopt the host; a null host brackets nothing.
class ModuleCreationScope {
public:
    explicit ModuleCreationScope(ModuleHost* host) : host_(host)
    {
        if (host_ != nullptr) host_->BeginModuleCreation();
    }
    ~ModuleCreationScope()
    {
        if (host_ != nullptr) host_->EndModuleCreation();
    }
    ModuleCreationScope(const ModuleCreationScope&) = delete;
    ModuleCreationScope& operator=(const ModuleCreationScope&) = delete;

private:
    ModuleHost* host_;
};
