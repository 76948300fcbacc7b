#pragma once
// What the sample asks of the streaming side, which sits above the model: the
// streaming side installs both calls as the engine library loads, before any
// sample exists, so the sample reaches it without knowing it.

class BSample;

struct BStreamingHooks {
    // Drops every loaded page of the sample.
    void (*unloadStreamPages)(BSample& sample) = nullptr;
    // Serves the waiting requests of the sample on the calling thread.
    void (*serveStreamRequestsNow)(BSample* sample) = nullptr;
};

BStreamingHooks& GetStreamingHooks();

// The calls as the sample makes them; nothing happens while none is installed.
inline void UnloadSampleStreamPages(BSample& sample)
{
    if (auto* unload = GetStreamingHooks().unloadStreamPages) unload(sample);
}
inline void ServeSampleStreamRequestsNow(BSample* sample)
{
    if (auto* serve = GetStreamingHooks().serveStreamRequestsNow) serve(sample);
}
