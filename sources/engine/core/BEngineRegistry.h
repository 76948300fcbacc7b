#pragma once
// The live engines of the process and the two workers they share: the first
// engine added starts the streaming thread and the background loader, the
// last one removed stops them. Any thread.

#include <cstdint>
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
    static BStreamingThread& GetStreamingThread();
    static BBackgroundLoader& GetBackgroundLoader();
};
