/*
 * Turns system endpoint notifications into queued tasks that update, list, withdraw or build the
 * devices of the shared and the exclusive driver. Callbacks copy their arguments into submit, and
 * the tasks run under mutex_ once refreshInterfaceLists has set started_. Records of new endpoints
 * collect in a pending list per driver; the timer tick in onEvent counts down and queues rescan,
 * which builds devices from them. State changes go to existing devices first and to the pending
 * records if no device takes them. A default change with no matching render device is kept and
 * tried again by rescan.
 */
#include "abframework/WASAPINotificationCatcher.h"

#include "abframework/WASAPIDevice.h"
#include "abframework/WASAPIEndpoint.h"

#include <algorithm>

namespace OV::HAF {

using platform::audio::EndpointFlow;
using platform::audio::kEndpointActive;
using platform::audio::kEndpointNotPresent;
using platform::audio::kEndpointUnplugged;

namespace {

bool listsId(const std::vector<std::string>& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

WASAPIDriver::IMMNotificationCatcher& WASAPIDriver::IMMNotificationCatcher::instance()
{
    static IMMNotificationCatcher catcher;
    return catcher;
}

WASAPIDriver::IMMNotificationCatcher::IMMNotificationCatcher() = default;

// After driverReleasing has run, timer_ is null and nothing is left to kill. The lock ends with
// this body, before the members go, so a task waiting for mutex_ can still get it while taskPool_
// is destroyed.
WASAPIDriver::IMMNotificationCatcher::~IMMNotificationCatcher()
{
    std::lock_guard lock(mutex_);
    if (timer_ != nullptr)
        killTimer(timer_);
}

void WASAPIDriver::IMMNotificationCatcher::submit(std::function<void()> task)
{
    // started_ is tested when the task runs, not when it is queued, and under the same lock as the
    // task. A shut-down therefore falls either before a task or after it, never in its middle.
    taskPool_.submit([this, task = std::move(task)] {
        std::lock_guard lock(mutex_);
        // Nothing queued reaches a device after the shut-down.
        if (started_)
            task();
    });
}

bool WASAPIDriver::IMMNotificationCatcher::isRegistered()
{
    std::lock_guard lock(mutex_);
    return registeredWith_ != nullptr;
}

// The id is captured by value because the task runs after the caller's string may be gone. No lock
// is taken here, so a callback does not wait for a running task.
void WASAPIDriver::IMMNotificationCatcher::onDeviceStateChanged(const std::string& id, uint32_t state)
{
    if (!id.empty())
        submit([this, id, state] { processStateChange(id, state); });
}

void WASAPIDriver::IMMNotificationCatcher::onDeviceAdded(const std::string& id)
{
    if (!id.empty())
        submit([this, id] { processDeviceAdded(id); });
}

// Removals reach the devices as state changes.
void WASAPIDriver::IMMNotificationCatcher::onDeviceRemoved(const std::string&) {}

void WASAPIDriver::IMMNotificationCatcher::onDefaultDeviceChanged(EndpointFlow flow, const std::string& id)
{
    if (!id.empty())
        submit([this, flow, id] { processDefaultChange(flow, id); });
}

// Each call puts the countdown back to its start, so a burst of changes ends in one rescan after
// the last of them.
void WASAPIDriver::IMMNotificationCatcher::onDeviceChange(bool) { rescanCountdown_.store(kRescanTicks); }

bool WASAPIDriver::IMMNotificationCatcher::onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/)
{
    if (event != kTimerEvent)
        return false;
    // A notification may set the countdown again between the read and the
    // write; then it wins and the rescan waits for its ticks.
    int32_t countdown = rescanCountdown_.load();
    // With kRescanTicks at 3, successive ticks read 3, 2, 1 and 0 and leave 2, 1, 0 and -1. The
    // fourth tick read 0 and queues the rescan; later ticks read -1, skip the loop and queue
    // nothing. A failed exchange reloads `countdown`, so the test below sees the value that was
    // really replaced.
    while (countdown >= 0 && !rescanCountdown_.compare_exchange_weak(countdown, countdown - 1)) {
    }
    if (countdown == 0)
        submit([this] { rescan(); });
    return false;
}

void WASAPIDriver::IMMNotificationCatcher::refreshInterfaceLists(platform::audio::EndpointSystem& system)
{
    std::lock_guard lock(mutex_);
    // The first scan, or the first after a shut-down, starts the timer and the listener. Later
    // scans just refresh the lists.
    if (!started_) {
        started_ = true;
        cleanedUp_ = false;
        timer_ = startTimer(kTimerIntervalMs);
        GP::addDeviceNotificationListener(this);
    }
    refreshInterfaceListsLocked(system);
}

void WASAPIDriver::IMMNotificationCatcher::refreshInterfaceListsLocked(platform::audio::EndpointSystem& system)
{
    renderInterfaceIds_ = system.registeredEndpoints(EndpointFlow::Render);
    captureInterfaceIds_ = system.registeredEndpoints(EndpointFlow::Capture);
    // Siblings are asked for once per id. The entry stays as first answered, even when the id
    // leaves the lists or the catcher shuts down.
    for (const std::vector<std::string>* ids : {&renderInterfaceIds_, &captureInterfaceIds_})
        for (const std::string& id : *ids)
            if (siblings_.count(id) == 0)
                siblings_.emplace(id, system.siblingEndpoints(id));
}

bool WASAPIDriver::IMMNotificationCatcher::isKnownInterface(EndpointFlow flow, const std::string& id)
{
    std::lock_guard lock(mutex_);
    return listsId(flow == EndpointFlow::Capture ? captureInterfaceIds_ : renderInterfaceIds_, id);
}

// One registration serves both drivers: a second driver finds registeredWith_ set and just stores
// its pointer. The shared pointer keeps the enumerator alive until driverReleasing has
// unregistered from it.
void WASAPIDriver::IMMNotificationCatcher::listenFor(WASAPIDriver* driver)
{
    std::lock_guard lock(mutex_);
    if (registeredWith_ == nullptr && driver->getEnumerator() != nullptr &&
        driver->getEnumerator()->registerNotificationClient(this))
        registeredWith_ = driver->getEnumerator();
    (driver->isExclusive() ? exclusiveDriver_ : sharedDriver_) = driver;
}

void WASAPIDriver::IMMNotificationCatcher::deviceCreated(WASAPIDriver* driver, WASAPIDevice* device)
{
    std::lock_guard lock(mutex_);
    // Locks mutex_ a second time on this thread, which is why the mutex has to be recursive.
    listenFor(driver);
    (driver->isExclusive() ? exclusiveDevices_ : sharedDevices_).push_back(device);
}

void WASAPIDriver::IMMNotificationCatcher::driverReleasing(WASAPIDriver*)
{
    std::lock_guard lock(mutex_);
    // Comes before the cleanedUp_ test, so a registration made by listenFor after the shut-down is
    // also undone by a later release.
    if (registeredWith_ != nullptr) {
        registeredWith_->unregisterNotificationClient(this);
        registeredWith_.reset();
    }
    if (cleanedUp_)
        return;
    // A device that is not complete is in no driver's list: it is the catcher's.
    for (std::vector<WASAPIDevice*>* devices : {&exclusiveDevices_, &sharedDevices_}) {
        for (WASAPIDevice* device : *devices)
            if (!device->isComplete())
                delete device;
        devices->clear();
    }
    exclusiveDriver_ = nullptr;
    sharedDriver_ = nullptr;
    pendingExclusive_.clear();
    pendingShared_.clear();
    pendingDefaultId_.clear();
    GP::removeDeviceNotificationListener(this);
    if (timer_ != nullptr) {
        killTimer(timer_);
        timer_ = nullptr;
    }
    // A count left over would otherwise go on at the next start and queue a rescan that no change
    // asked for.
    rescanCountdown_.store(-1);
    started_ = false;
    cleanedUp_ = true;
}

void WASAPIDriver::IMMNotificationCatcher::rescan()
{
    // Either driver's enumerator will do. The lists are refreshed first because the steps below
    // decide by siblings_ and the interface ids.
    WASAPIDriver* driver = sharedDriver_ != nullptr ? sharedDriver_ : exclusiveDriver_;
    if (driver != nullptr && driver->getEnumerator() != nullptr)
        refreshInterfaceListsLocked(*driver->getEnumerator());
    if (sharedDriver_ != nullptr)
        buildPendingDevices(sharedDriver_, pendingShared_);
    if (exclusiveDriver_ != nullptr)
        buildPendingDevices(exclusiveDriver_, pendingExclusive_);
    if (!pendingDefaultId_.empty()) {
        // Queued behind this task, so it looks for the device after the builds above. The task has
        // its own copy of the id, which allows the clear; if no device matches again,
        // processDefaultChange stores the id anew.
        onDefaultDeviceChanged(pendingDefaultFlow_, pendingDefaultId_);
        pendingDefaultId_.clear();
    }
}

// Builds nothing until every sibling of the pending endpoints is pending too. If A is pending and
// its siblings name B, the whole list waits for a rescan that finds B there. Endpoints without an
// entry in siblings_ hold nothing back, but if none has one, the list waits as well.
void WASAPIDriver::IMMNotificationCatcher::buildPendingDevices(WASAPIDriver* driver, Endpoints& pending)
{
    if (pending.empty())
        return;
    const auto pendingHas = [&](const std::string& id) {
        return std::any_of(pending.begin(), pending.end(), [&](const auto& endpoint) { return endpoint->id == id; });
    };
    bool known = false;
    for (const auto& endpoint : pending) {
        const auto found = siblings_.find(endpoint->id);
        if (found == siblings_.end())
            continue;
        known = true;
        // An endpoint of the same adapter that has not arrived yet.
        if (std::any_of(found->second.begin(), found->second.end(), [&](const std::string& id) { return !pendingHas(id); }))
            return;
    }
    if (!known)
        return;
    Endpoints others;
    // Splits off the endpoints that are not active, so devices are made from the active ones
    // first.
    for (auto it = pending.begin(); it != pending.end();) {
        if ((*it)->state.load() == kEndpointActive) {
            ++it;
            continue;
        }
        others.push_back(std::move(*it));
        it = pending.erase(it);
    }
    createPresentDevices(driver, pending);
    createPresentDevices(driver, others);
}

void WASAPIDriver::IMMNotificationCatcher::createPresentDevices(WASAPIDriver* driver, Endpoints& endpoints)
{
    if (endpoints.empty())
        return;
    // Drops endpoints that the last refresh no longer listed for their direction, such as one
    // unplugged again while it waited.
    endpoints.erase(std::remove_if(endpoints.begin(), endpoints.end(),
                                   [&](const auto& endpoint) {
                                       return !listsId(endpoint->isCapture ? captureInterfaceIds_ : renderInterfaceIds_,
                                                       endpoint->id);
                                   }),
                    endpoints.end());
    driver->createDevices(endpoints);
}

void WASAPIDriver::IMMNotificationCatcher::processStateChange(const std::string& id, uint32_t state)
{
    // Set before the state filter, so a change to a state that is ignored below also postpones the
    // rescan.
    rescanCountdown_.store(kRescanTicks);
    if (state != kEndpointActive && state != kEndpointNotPresent && state != kEndpointUnplugged)
        return;
    bool handled = false;
    if (sharedDriver_ != nullptr)
        handled = handleStateChange(sharedDriver_, sharedDevices_, id, state, false);
    // The call stands left of `|| handled` so that the exclusive devices hear of the change even
    // when a shared one took it.
    if (exclusiveDriver_ != nullptr)
        handled = handleStateChange(exclusiveDriver_, exclusiveDevices_, id, state, true) || handled;
    if (handled)
        return;
    // Not part of any device yet.
    for (Endpoints* pending : {&pendingShared_, &pendingExclusive_})
        for (const auto& endpoint : *pending)
            if (endpoint->id == id)
                endpoint->state.store(state);
}

// Two cases: the driver lists a device with this endpoint, or the catcher alone holds matching
// ones. `devices` is a copy, so the loops are not disturbed if a driver call changes the member
// list.
bool WASAPIDriver::IMMNotificationCatcher::handleStateChange(WASAPIDriver* driver, std::vector<WASAPIDevice*> devices,
                                                             const std::string& id, uint32_t state, bool exclusive)
{
    if (driver != nullptr && driver->hasDeviceWithEndpoint(id)) {
        for (WASAPIDevice* device : devices) {
            if (!device->matchesId(id))
                continue;
            // Read before the change is passed on, since withdrawal depends on the step from
            // complete to incomplete. The exchange below clears the mark, so a waiting default is
            // announced once.
            const bool wasComplete = device->isComplete();
            device->endpointStateChanged(id, state);
            if (device->isComplete()) {
                if (!exclusive && device->pendingDefault.exchange(false))
                    driver->announceDefaultDevice(id);
            } else if (wasComplete) {
                // Held here until its endpoint comes back.
                driver->withdrawDevice(device);
            }
        }
        return true;
    }
    bool matched = false;
    for (WASAPIDevice* device : devices) {
        if (!device->matchesId(id))
            continue;
        matched = true;
        device->endpointStateChanged(id, state);
        // The driver is asked again for each match, so a device is not added once the driver lists
        // one with this endpoint.
        if (device->isComplete() && driver != nullptr && !driver->hasDeviceWithEndpoint(id))
            driver->addDevice(device);
    }
    return matched;
}

// Records the endpoint for each driver present, to be built later. No countdown is set here;
// processStateChange and onDeviceChange do that.
void WASAPIDriver::IMMNotificationCatcher::processDeviceAdded(const std::string& id)
{
    WASAPIDriver* driver = sharedDriver_ != nullptr ? sharedDriver_ : exclusiveDriver_;
    if (driver == nullptr || driver->getEnumerator() == nullptr)
        return;
    platform::audio::EndpointInfo info;
    if (!driver->getEnumerator()->findEndpoint(id, &info))
        return;
    if (info.state != kEndpointActive && info.state != kEndpointNotPresent && info.state != kEndpointUnplugged)
        return;
    // The records wait for the rescan.
    if (sharedDriver_ != nullptr)
        sharedDriver_->createEndpoint(info, info.state, pendingShared_, pendingShared_, false);
    if (exclusiveDriver_ != nullptr)
        exclusiveDriver_->createEndpoint(info, info.state, pendingExclusive_, pendingExclusive_, false);
}

// Looks at shared devices alone, so an exclusive device is never announced as the default from
// here.
void WASAPIDriver::IMMNotificationCatcher::processDefaultChange(EndpointFlow flow, const std::string& id)
{
    const auto found = std::find_if(sharedDevices_.begin(), sharedDevices_.end(),
                                    [&](WASAPIDevice* device) { return device->matchesId(id); });
    if (found == sharedDevices_.end()) {
        // Tried again after the next rescan; an input is dropped.
        if (flow == EndpointFlow::Render) {
            pendingDefaultId_ = id;
            pendingDefaultFlow_ = flow;
        }
        return;
    }
    if (!(*found)->isComplete()) {
        (*found)->pendingDefault.store(true);
        return;
    }
    if (sharedDriver_ != nullptr)
        sharedDriver_->announceDefaultDevice(id);
}

} // namespace OV::HAF
