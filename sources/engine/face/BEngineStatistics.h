#pragma once
// What the expert tab's engine page reads of the engine: its pools, loads,
// voices and streaming, and the switches beside them. Reading never blocks
// the audio thread: the figures are its atomic counters or what the
// editing thread itself keeps. UI thread.

#include <cstdint>
#include <vector>

class BEngineOperations;

struct BEngineFigures {
    // A figure the engine keeps no count of.
    static constexpr int64_t kMissing = -1;

    int64_t objectMemoryTotal = kMissing;
    int64_t objectMemoryUsed = kMissing;
    int64_t sampleMemoryTotal = kMissing;
    int64_t sampleMemoryUsed = kMissing;
    int64_t voiceMemoryTotal = kMissing;
    int64_t voiceMemoryUsed = kMissing;
    // The direct-from-disk pages in memory, and the most since the last reset.
    int64_t streamingMemory = kMissing;
    int64_t streamingPeakMemory = kMissing;
    int64_t timeMachineMemory = kMissing;
    int64_t noteEventsUsed = kMissing;
    int32_t noteEventCapacity = 0;
    int64_t controllerEventsUsed = kMissing;
    int32_t controllerEventCapacity = 0;
    double additionalLatencyMs = 0.0;
    float cpuLoadPercent = 0.0f;
    // The highest load read since the last reset.
    float cpuPeakPercent = 0.0f;
    // The streaming thread's busy share since the last read, 0..1.
    float diskLoad = 0.0f;
    int32_t processBufferFrames = 0;
    int32_t coresUsed = 1;
    int32_t voices = 0;
    // Counted from the last reset.
    int64_t voicesKilledByCpu = 0;
    int64_t voicesKilledByDisk = kMissing;
    int64_t streamRequests = 0;
};

// What the link to the authoring tool tells the page: nothing while it does
// not run, connected, or which side is too old for the other.
enum class AuthoringToolLinkState { kNone, kConnected, kSamplerOutdated, kToolOutdated };

class BEngineStatistics {
public:
    // `reset` starts the peak and the counters again from this reading.
    virtual BEngineFigures ReadFigures(bool reset) = 0;
    // Every engine of the process in the order they were made; empty while
    // one is being made or ended.
    virtual std::vector<BEngineFigures> ReadEveryInstance(bool reset) = 0;
    // Offline (as the host asks for a bounce) the render waits for the disk.
    virtual bool IsOffline() const = 0;
    // The render times the effects, and their icons show it.
    virtual bool IsCpuProfilingOn() const = 0;
    virtual void SetCpuProfiling(bool on) = 0;
    virtual AuthoringToolLinkState ReadAuthoringToolLink() const = 0;

protected:
    ~BEngineStatistics() = default;
};

BEngineStatistics& StatisticsOf(BEngineOperations& engine);
