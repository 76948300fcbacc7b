#pragma once
// The application object as the application module drives it: attached,
// started, run until a quit, stopped. Jobs and delayed calls reach the UI
// thread through it from any thread.

#include <cstdint>
#include <functional>

namespace OV::UIA {

class AppModule;

class IApplication {
public:
    using Job = std::function<void()>;
    using CallId = uint64_t;

    virtual ~IApplication() = default;
    virtual void setModule(AppModule* module) = 0;
    // The message loop; 0 when it ends.
    virtual int32_t run() = 0;
    virtual bool start() = 0;
    virtual void stop(bool initialised) = 0;
    virtual bool quit() = 0;
    // Any thread: the job runs on the UI thread, in posting order.
    virtual void postJob(Job job) = 0;
    virtual void setTimerBasePeriod(uint32_t milliseconds) = 0;
    virtual uint32_t getTimerBasePeriod() const = 0;
    // Any thread: the job runs once on the UI thread after the delay.
    virtual CallId callLater(int64_t delayMicroseconds, Job job) = 0;
    virtual void cancelCallLater(CallId id) = 0;
};

} // namespace OV::UIA
