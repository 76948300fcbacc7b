#pragma once
// The engine's requests to the background loader: a sample loaded at once, a
// sample queued for its pass, and the residency a program's purge flags want.

#include <cstdint>

class BBackgroundLoadCounters;
class BProgram;
class BSample;

class BBackgroundSampleLoads {
public:
    explicit BBackgroundSampleLoads(BBackgroundLoadCounters& counters) : counters_(counters) {}
    BBackgroundSampleLoads(const BBackgroundSampleLoads&) = delete;
    BBackgroundSampleLoads& operator=(const BBackgroundSampleLoads&) = delete;

    // Lock-free; true when the sample was queued.
    bool RequestBackgroundLoad(BSample& sample);
    // Offline voice start: loads on the calling thread; blocks on the disk.
    static void LoadSampleNow(BSample& sample);
    // The samples whose residency the zones' purge flags change, queued; their number.
    static int32_t QueueBackgroundResidency(BProgram* program);

private:
    BBackgroundLoadCounters& counters_;
};
