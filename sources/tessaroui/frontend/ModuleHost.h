#pragma once
// What a panel reaches through its form manager: the engine, the notification
// queue and the list of panels. Panels adopt the host that is creating
// modules while they are initialised. UI thread, except QueueNotification
// (see there).

#include "tessaroui/widgets/ModuleNotification.h"

#include <cstdint>
#include <mutex>
#include <vector>

class BEngine;
class Module;
class TessaroFormManager;


class ModuleHost {
public:
    struct QueuedNotification {
        ModuleNotification entry;
        Module* sender = nullptr;
    };

    explicit ModuleHost(BEngine* engine = nullptr, TessaroFormManager* formManager = nullptr);
    ~ModuleHost();
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    BEngine* GetEngine() const { return engine_; }
    void SetEngine(BEngine* engine) { engine_ = engine; }
    TessaroFormManager* GetFormManager() const { return formManager_; }

    // Without a sender an entry already queued is not queued again. Other
    // threads than the UI thread call it only with the busy lock held.
    void QueueNotification(const ModuleNotification& entry, Module* sender);
    const std::vector<QueuedNotification>& QueuedNotifications() const { return queue_; }
    std::vector<QueuedNotification> TakeNotifications();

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
    BEngine* engine_;
    TessaroFormManager* formManager_;
    std::vector<QueuedNotification> queue_;
    std::vector<Module*> panels_;
    int32_t creationNesting_ = 0;
};
