#pragma once
// The tracking client's public operations: start, properties, events, the
// user's consent and the shut-down. Any thread, unless noted.

#include "usagedata/TrackingEvent.h"
#include "usagedata/TrackingIdentity.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ov::zelk {

// What the exit may take at most: the end event's wait, the worker's drain
// and the cancelled requests' ends.
inline constexpr unsigned kEndEventWaitMs = 1000;
inline constexpr unsigned kDrainMs = 50;
inline constexpr unsigned kExitBoundMs = kEndEventWaitMs + kDrainMs + 200;

// Before `start` only.
void setOfflineCache(std::string path, uint64_t limit);
void setSendApplicationStartEvent(bool on);
void setSendApplicationEndEvent(bool on);

// Takes the application's settings key, reloads the offline cache, collects
// the system properties and, once the user allowed transfer, starts the
// configuration download and the worker.
void start(const std::string& applicationKey, const AppVersion& version, unsigned flavour,
           bool collectSystemProperties);
void setProperty(std::string name, Value value);
void registerComputedProperty(std::string name, std::function<Value(uint64_t)> provider);

void track(Event event, uint64_t context);
// True when the event was delivered within the time.
bool trackAndWait(Event event, uint64_t context, unsigned timeoutMs);
// The same in two halves: the event is queued, its computed properties read,
// on the calling thread; the wait that is returned may run on another.
std::function<bool(unsigned timeoutMs)> trackForWait(Event event, uint64_t context);

// Refusing queues "Opt out" and stops the worker; allowing starts it.
void setTransferAllowed(bool allowed);
bool isTransferAllowed();

Event applicationStartEvent();
Event applicationEndEvent();

// Stops the worker, keeps what is left in the offline cache and destroys the
// client; true when events were still queued when it began.
bool shutdown();

} // namespace ov::zelk
