#pragma once
// The time-stretch kit instances a program keeps for its voices, as the
// program sees them: it sizes and rebuilds them and never plays them. The
// machines' pool implements it and is made through the unit creation table.

#include <cstdint>
#include <functional>

class BTimeStretchPool {
public:
    static constexpr int32_t kEfficientKind = 0;
    static constexpr int32_t kProKind = 1;

    virtual ~BTimeStretchPool() = default;

    // Probes the kits' frame count, sizes the scratch for `channels` (1..16)
    // and lays out 256 empty entries. False, with the pool not ready, when a
    // kit cannot be made or the scratch cannot be had.
    virtual bool Initialise(int32_t channels) = 0;
    // Destroys every entry (claimed ones are first taken from their voices)
    // and the scratch; the pool is not ready afterwards. False when nothing
    // was held.
    virtual bool ReleaseAll() = 0;
    // Brings the instances of `kind` to `voices` plus two spare (none for 0
    // voices); claimed instances are never taken. The instances of the kind
    // afterwards; 0 when not ready.
    virtual int32_t SetInstanceCount(int32_t kind, int32_t voices) = 0;
    // A change above 0.01 Hz rebuilds every instance for the rate with the same counts.
    // Whoever calls it keeps the voices off the pool: the voices that held an
    // instance lose it.
    virtual void SetSampleRate(float rate) = 0;
    // Runs `work` on the audio thread between two blocks (or at once while no
    // block runs) and returns once it ran.
    using BetweenBlocks = std::function<void(const std::function<void()>& work)>;
    // As SetSampleRate while voices play: every instance for the new rate is
    // made beside the one in use (editing thread), all of them are exchanged
    // between two blocks, and each voice that held one starts its new one
    // where it had got to, so that the note plays on. False, with nothing
    // changed, when an instance cannot be made (SetSampleRate is left).
    virtual bool ExchangeInstancesForRate(float rate, const BetweenBlocks& runBetweenBlocks) = 0;
    // Selector 0 the efficient voices, 1 the pro voices; others read 0.
    virtual int32_t GetVoiceCount(int32_t selector) const = 0;
    // The voices of a kind the next SetInstanceCount by the program provides for.
    virtual void SetVoiceCount(int32_t selector, int32_t value) = 0;
    virtual bool IsReady() const = 0;
    virtual float GetSampleRate() const = 0;
};
