#pragma once
// The process's usage-data collector. This one keeps what it is given (the
// global properties, the application key and the start event) and sends
// nothing; its worker has nothing to do. Any thread.

#include "usagedata/UsageValue.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class BUsageData {
public:
    // Registers a property that accompanies every usage event; a name
    // registered again takes the new value.
    static void setGlobalProperty(const std::string& name, UsageValue value);
    // Starts the tracking client under the application's key; the flavour (0
    // productive, 1 beta, 2 test) goes out as "App flavour".
    static void init(const std::string& applicationKey, const std::string& startEvent, int32_t flavour = 0);
    static void start();
    // The exit flush: every timer still running adds its open period to its
    // total (and keeps running), then what is pending is sent, waiting at most
    // 1000 ms; there is never anything to send, so it returns at once.
    static void finishUsageData();

    static std::map<std::string, UsageValue> globalProperties();
    static std::string applicationKey();
    static std::string startEvent();
    static bool isStarted();

private:
    struct State {
        std::mutex mutex;
        std::map<std::string, UsageValue> properties;
        std::string applicationKey;
        std::string startEvent;
        bool started = false;
    };
    static State& state();
};
