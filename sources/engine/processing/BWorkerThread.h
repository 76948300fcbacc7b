#pragma once
// The process-wide worker threads that the first engine starts and the last
// one stops: the disk streamer and the background sample loader. Each sleeps
// on its wake event and ends once its stop counter is raised.

#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <thread>

class BWorkerThread {
public:
    explicit BWorkerThread(std::string name) : name_(std::move(name)) {}
    BWorkerThread(const BWorkerThread&) = delete;
    BWorkerThread& operator=(const BWorkerThread&) = delete;
    virtual ~BWorkerThread();

    // Clears the stop counter and starts the thread; returns once it runs.
    void Start();
    // Raises the stop counter, wakes the thread and joins it.
    void Stop();
    void Wake() { wake_.set(); }

    bool IsRunning() const { return thread_.joinable(); }
    std::thread& GetThread() { return thread_; }
    const std::string& GetName() const { return name_; }
    int32_t GetStopCounter() const { return stopCounter_.load(); }
    // Wake-ups served so far (each one wait on the event).
    int64_t GetPassCount() const { return passes_.load(); }

protected:
    // One pass after a wake-up; the thread's own work.
    virtual void Serve() {}

private:
    void Run(std::promise<void> started);

    std::string name_;
    std::thread thread_;
    platform::Event wake_;
    std::atomic<int32_t> stopCounter_{0};
    std::atomic<int64_t> passes_{0};
};

// The process-wide count of patch loads and state saves in progress. While it
// is above zero the background loader starts no new work, so that a load or
// save does not compete with it for the samples; the one who lowers it to zero
// wakes the loader. GlobalBusyScope (BEngineGuards.h) brackets one.
class BLoadSaveActivity {
public:
    static void Raise();
    static void Lower();
    static int32_t Count();
};

// The background sample loader ("BGLoading").
class BBackgroundLoader : public BWorkerThread {
public:
    BBackgroundLoader();
    ~BBackgroundLoader() override;
    // The process's loader once the engine made it, else null: the end of the
    // last load or save wakes it without reaching up to the engine.
    static BBackgroundLoader* Current();

protected:
    // Loads what voices asked for, then follows the residency queue.
    void Serve() override;
};
