#pragma once
// The program's usage-data front over the tracking client: the start as the
// last start-up step, the user's consent, and the exit flush. The start and
// exit run on the UI thread and the exit task; the rest on any thread.

#include "usagedata/TrackingEvent.h"
#include "usagedata/UsageMetrics.h"
#include "usagedata/UsageValue.h"

#include <cstdint>
#include <functional>
#include <string>

class BUsageData {
public:
    static constexpr uint64_t kOfflineCacheLimit = 1500;
    // The most the exit flush takes, the end event's wait included.
    static constexpr unsigned kExitBoundMs = 1250;

    // A property every usage event carries; a name set again takes the new value.
    static void setGlobalProperty(const std::string& name, UsageValue value);
    // Starts the client under the application's settings key once per
    // process and queues "Application start"; the flavour (0 productive, 1
    // beta, 2 test) goes out as "App flavour". Product names let the events
    // name the content products in use.
    static void startUsageData(const std::string& applicationKey, int32_t flavour = 0,
                               UsageProductName productName = {});
    // Queues a usage event; one made before the start waits for it, one made
    // after the exit is dropped.
    static void track(ov::zelk::Event event);
    // The exit flush: every running timer adds its open period, "Application
    // end" is given the end-event wait, then the client shuts down within its
    // drain. True when events were still queued.
    static bool finishUsageData();
    // The same in two halves: the end event is made, its figures read from
    // the program, on the calling thread, which must be the one that owns
    // them; the returned rest (the wait and the shutdown) may run elsewhere.
    static std::function<bool()> beginFinishUsageData();
    // The user's choice on the usage-data page, stored at once.
    static void setTransferAllowed(bool allowed);
    // True only once the user allowed it: no choice sends nothing.
    static bool isTransferAllowed();

    static bool isStarted();
    // "<local data>/Orvelle/Tessaro/UsageData/offlineCache"; empty when unknown.
    static std::string offlineCachePath();
};
