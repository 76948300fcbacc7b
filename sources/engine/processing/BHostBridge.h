#pragma once
// What the engine keeps of its audio host: the block state between host
// blocks, the host's parameter values and the sink for the engine's own
// parameter notifications, and the host's tempo and mode. The block state is
// the audio thread's; parameter values, tempo and event requests arrive from
// any thread through atomics.

#include "engine/processing/BHostBlockState.h"
#include "engine/processing/HostParameterHook.h"

#include <atomic>
#include <cstdint>

class BAudioTaskQueue;
class BMidiEventQueue;
class BProcessingLocks;

class BHostBridge {
public:
    BHostBlockState& GetBlockState() { return block_; }
    const BHostBlockState& GetBlockState() const { return block_; }

    // The tempo of the host's clock at the latest block (0: no host).
    void SetTempo(float tempo) { tempo_.store(tempo, std::memory_order_relaxed); }
    float GetTempo() const { return tempo_.load(std::memory_order_relaxed); }
    void SetMode(int32_t mode) { mode_ = mode; }

    // The host's value of parameter 0..511 as last sent, 0 before any;
    // other indexes are ignored.
    void SetParameterValue(int32_t index, float value)
    {
        if (index >= 0 && index < BHostBlockState::kHostParameters)
            block_.hostParameters[index].store(value, std::memory_order_relaxed);
    }
    float GetParameterValue(int32_t index) const;
    // Tells the host about a change of automation parameter 0..511 (others
    // are ignored): kinds 1 and 4 open an edit gesture first, kinds 3 and 4
    // close it after the value.
    void NotifyParameter(int32_t parameter, float value, int32_t kind, int32_t token);
    // Installed before processing starts; none: the notifications go nowhere.
    void SetParameterHook(HostParameterHook hook) { hook_ = std::move(hook); }

    // Audio thread, at each block: keeps the largest figure.
    void TrackLoadPeak(float load)
    {
        float peak = block_.hostLoadPeak.load(std::memory_order_relaxed);
        while (load > peak && !block_.hostLoadPeak.compare_exchange_weak(peak, load, std::memory_order_relaxed)) {
        }
    }
    float GetLoadPeak(bool reset);

    // Leaves an event of kind 1 carrying `data` for the next block to post,
    // under one of the 16 requests (0..15) or the global one (-1). Any thread.
    void RequestEvent(int32_t request, const int32_t (&data)[4]);
    // Audio thread, at the end of a block: posts the pending requests, each
    // with the next id of `ids`. Inline: most blocks find no request posted
    // since the last walk that took them all.
    void ServeEventRequests(BMidiEventQueue& ids)
    {
        if (block_.requestsPosted.load(std::memory_order_acquire) != block_.requestsSeen)
            ServePostedRequests(ids);
    }

    // Audio thread: the timer and transport events of the script listeners
    // for a block at `rate` and `tempo`; a locked slot's listeners wait.
    // Inline: most blocks have no listener, but every block follows the
    // transport's start and stop. `tempo` is asked only when a listener
    // waits.
    template <typename Tempo>
    void GenerateListenerEvents(int32_t frames, double rate, const Tempo& tempo, const BProcessingLocks& locks)
    {
        const bool changed = block_.transport.playing != block_.lastPlaying;
        block_.lastPlaying = block_.transport.playing;
        if (block_.listeners.GetCount() > 0)
            ServeListeners(frames, rate, tempo(), locks, changed);
    }
    // Registrations are edited on the audio thread through the task queue;
    // false when the list refuses the registration.
    bool AddListener(BAudioTaskQueue& tasks, int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t rate);
    void RemoveListeners(BAudioTaskQueue& tasks, int32_t instrumentSlot, int32_t scriptSlot);
    // A script's listener: the frame timer's rate in microseconds.
    bool SetListener(BAudioTaskQueue& tasks, int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t rate);
    // Only a registration that exists changes.
    bool SetListenerRate(BAudioTaskQueue& tasks, int32_t instrumentSlot, int32_t scriptSlot, int32_t kind,
                         int32_t rate);

    // A transport position in quarters; a whole quarter (every position while
    // the transport stands) takes no division. Inline: every sub-block asks.
    static double QuartersOf(const OV::AB::MusicalPosition& p)
    {
        if (p.tick == 0)
            return double(p.beat);
        return double(p.beat) + double(p.tick) / OV::AB::MusicalPosition::kTicksPerQuarter;
    }
    // The event time stamp of a frame offset; 0 for offsets a stamp does not hold.
    static int32_t StampOf(int64_t frame);

private:
    void ServePostedRequests(BMidiEventQueue& ids);
    void ServeListeners(int32_t frames, double rate, double tempo, const BProcessingLocks& locks, bool changed);

    BHostBlockState block_;
    std::atomic<float> tempo_{0.0f};
    int32_t mode_ = 0;
    HostParameterHook hook_;
};
