#pragma once
// The live engines of the process and the two workers they share: the first
// engine added starts the streaming thread and the background loader, the
// last one removed stops them. Any thread.

#include <cstdint>
#include <functional>
#include <vector>

class BBackgroundLoader;
class BEngine;
class BStreamingThread;

class BEngineRegistry {
public:
    static void Add(BEngine& engine);
    // Nothing for an engine not added; with the last one the workers end.
    static void Remove(BEngine& engine);
    static int32_t GetEngineCount();
    static std::vector<BEngine*> GetEngines();
    // Calls `visit` for every engine in the order they were added, holding
    // the list so that none of them goes meanwhile. False, having called
    // nothing, while an engine is being added or removed: a removal stops the
    // workers and waits for them, so a worker must not wait for the list.
    static bool TryForEachEngine(const std::function<void(BEngine&)>& visit);
    // The background loader's answer to memory running short: in program and
    // zone order, the zones of every engine that no note played since the
    // markers were reset give their samples' data back until `budget` bytes
    // are counted free; played zones keep theirs. Not on the audio thread.
    static constexpr int64_t kLowMemoryPurgeBytes = 100000000;
    static void PurgeForLowMemory(int64_t budget = kLowMemoryPurgeBytes);
    static BStreamingThread& GetStreamingThread();
    static BBackgroundLoader& GetBackgroundLoader();
};
