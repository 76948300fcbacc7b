#pragma once
// The rack's output section: 128 output channels, each a block of one or more
// consecutive host channels with its level, latency and four insert effects,
// and the table that maps output channels to host channels.

#include "engine/sync/BPublishedName.h"
#include "engine/sync/BSpinCounter.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BOutputEffectBlocks.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/BOutputMeterBlock.h"
#include "engine/units/BEffectBypassFade.h"
#include "formats/serialization/BSerializable.h"

#include <atomic>
#include <cstdint>
#include <string>

class BModelServices;

// An output's level, read as a float. Every write is counted, across all
// racks: a render at rest trusts the levels it took earlier only while the
// count stands, so no write can bypass it.
class BOutputLevel {
public:
    BOutputLevel(float level = 1.0f) : level_(level) {}
    BOutputLevel(const BOutputLevel& other) : level_(other.level_) {}
    BOutputLevel& operator=(float level)
    {
        level_ = level;
        // After the level: a reader that sees the count sees the level.
        writes_.fetch_add(1, std::memory_order_release);
        return *this;
    }
    BOutputLevel& operator=(const BOutputLevel& other) { return *this = other.level_; }
    operator float() const { return level_; }

    static uint32_t Writes() { return writes_.load(std::memory_order_acquire); }

private:
    float level_;
    static inline std::atomic<uint32_t> writes_{0};
};

class BOutputConfiguration : public SER::BSerializable {
public:
    static constexpr uint16_t kChunkId = 62;
    static constexpr uint16_t kVersion = 0;
    static constexpr int32_t kOutputCount = 128;
    // A channel map entry of an output channel that plays on no host channel.
    static constexpr int32_t kNotConnected = kOutputCount;
    // The device output a channel map entry is heard on where the device has
    // `deviceOutputs` outputs: an entry past them folds back over them, so
    // that a stored routing plays on a device with fewer outputs and is
    // there again on one with more; -1 for none.
    static int32_t HeardOn(int32_t entry, int32_t deviceOutputs)
    {
        return entry < 0 || entry >= kNotConnected || deviceOutputs <= 0 ? -1 : entry % deviceOutputs;
    }
    static constexpr int32_t kEffectSlots = 4;
    static_assert(kEffectSlots == BOutputEffectBlocks::kCount);

    class OutputPartition : public SER::BSerializable {
    public:
        static constexpr uint16_t kChunkId = 2;
        static constexpr uint16_t kVersion = 112;
        static constexpr int16_t kMaxChannels = 16;

        // Ends with Reset.
        OutputPartition();
        OutputPartition(const OutputPartition&) = delete;
        OutputPartition& operator=(const OutputPartition&) = delete;
        // The effect instances go back to the engine pool with the slots.
        ~OutputPartition() override = default;

        uint16_t GetChunkId() const override { return kChunkId; }
        uint16_t GetVersion() const override { return kVersion; }
        bool IsStructured() const override { return false; }

        // The name read becomes the display name too.
        void OnAfterRead(uint16_t version, PatchStreamContext* context) override;
        // Version 112 only; the four effect blocks travel as object records.
        // A channel count above 16 reads as 16, said in the log.
        void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
        void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

        // Unity gains and the four effect blocks at their defaults.
        void Reset();
        // The unused state: no channels, no aux index, no latency, then Reset.
        void ResetToEmpty();
        // Exchanges everything the output holds with `other` (channels, aux
        // index, names, levels, effect blocks, their instances and state);
        // the lock stays. Only while no render runs.
        void SwapContents(OutputPartition& other);

        // An output exists while it has channels; an aux output also has an aux index.
        bool IsConfigured() const { return numChannels > 0; }
        bool IsAux() const { return numChannels > 0 && auxIdx >= 0; }

        // Brings the four effect pairs in line with their blocks while audio
        // may run (bodies in BOutputEffects.cpp). `carriesSignal`: audio is
        // routed into the output now, so its lock is held and a single edited
        // slot may leave its state copy to the render. `force`: every pair is
        // rebuilt. `immediate`: called by the audio thread itself, which only
        // applies values, or with no render running; copies happen at once.
        // `pendingSlot`: the edited slot, or -1. Ends with the summed latency
        // stored. Editing thread, or the audio thread as said.
        void RecreateEffects(BModelServices* engine, bool carriesSignal, bool force, bool immediate, bool useLock,
                             int32_t pendingSlot);
        // The four effect pairs at a new engine rate, running on, handed
        // their blocks' values again; ends with the summed latency stored.
        // Editing thread.
        void SetEffectsRate(BModelServices* engine, float rate);
        // Audio thread, before the output's effects run: the marked slots'
        // second instances take their main instance's state. Skipped, never
        // waited for, while a recreation holds the lock.
        void ProcessPendingCopies();

        // Effect slot 0..3; null for any other index.
        BParFX* GetEffect(int32_t slot) { return slot >= 0 && slot < kEffectSlots ? &effects[slot] : nullptr; }

        std::string name;
        // The name as scripts on the audio thread read it.
        BPublishedName displayName;
        // Host channels of the output; 0 or less: the output is free.
        int16_t numChannels = 0;
        // Aux return index, or -1.
        int16_t auxIdx = -1;
        BOutputLevel volume = 1.0f;
        float currentVolume = 1.0f;
        BOutputEffectBlocks effects;
        BModuleSlot mainSlots[kEffectSlots];
        BModuleSlot secondSlots[kEffectSlots];
        // Shared with the audio thread, which only tries it.
        BSpinCounter lock;
        // Bit s: slot s's second instance must take over the main one's state.
        // A mask, so that a second deferred edit keeps the first one's copy.
        // Set under the lock; the audio thread looks at it before it tries the
        // lock, which most blocks then need not touch.
        std::atomic<uint8_t> pendingCopies{0};
        // Summed latency of the output's effects, in frames.
        int32_t latency = 0;
        // Set while the output's effects run: input arrived or one still rings.
        uint8_t chainActive = 0;
        BEffectBypassFade bypassFades[kEffectSlots];
        uint16_t storedVersion = kVersion;
    };

    BOutputConfiguration();
    BOutputConfiguration(const BOutputConfiguration&) = delete;
    BOutputConfiguration& operator=(const BOutputConfiguration&) = delete;
    ~BOutputConfiguration() override = default;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }
    bool IsStructured() const override { return false; }

    // Version 0 only: the channel table, then the configured outputs, kept
    // within the rack's channels as EmptyOutputsPastTheChannels says.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    // Every output empty and output channel i mapped to host channel i.
    void ResetBusSlots();
    // The built-in outputs of an empty multi: "st. 1" (stereo, no aux index)
    // and the stereo aux outputs "aux 1" to "aux 4".
    void ResetToDefaults();
    // The fixed layout of the drum sampler variant, in place of its file:
    // stereoCount stereo outputs "St 1/2", "St 3/4", ..., then monoCount
    // mono outputs numbered on from there, none tied to a host channel.
    void ResetToStereoAndMono();
    // The channel table of an older multi in today's form: before output
    // version 96 it held 32 entries with 32 for "not connected", up to 111
    // 64 entries with 64; both become 128 and the entries past the old
    // table are not connected. The first output's version tells.
    void UpgradeChannelMap();

    // The used outputs: those before the first without channels.
    int32_t GetUsedOutputCount() const;
    // Outputs as a file gave them: from the first used output whose channels
    // would take the used ones past the rack's 128, the used outputs are
    // emptied, each said in the log, so that none is left unheard.
    void EmptyOutputsPastTheChannels();
    // 128 less the channels of the used outputs.
    int32_t GetFreeChannelCount() const;
    // Used output `index` leaves the table: its channels leave the channel
    // map (the later entries close the gap, 128 fills the end), the used
    // outputs behind it move down one place with all they hold, and the place
    // they leave becomes unused with its effect instances freed. False, with
    // nothing changed, for an index that names no used output. Only while no
    // render runs.
    bool RemoveOutput(int32_t index);
    // A new output of `channels` host channels at place `index` (0 up to the
    // used count): the used outputs from there move up one place with all
    // they hold, and its channels enter the channel map not connected. False,
    // with nothing changed, when the table is full or too few channels are
    // free. Only while no render runs.
    bool InsertOutput(int32_t index, int32_t channels);
    // Used output `index` gets `channels` host channels; the channel map
    // keeps the first ones, added ones are not connected. False, with nothing
    // changed, for too few free channels or no such output.
    bool ResizeOutput(int32_t index, int32_t channels);
    // The channel map position of used output `index`'s first channel.
    int32_t FirstChannelOf(int32_t index) const;
    // The first output that is no regular one (free or aux).
    int32_t FindFreeOutput() const;

    // Output 0..127; null for any other index.
    OutputPartition* GetPartition(int32_t index)
    {
        return index >= 0 && index < kOutputCount ? &partitions[index] : nullptr;
    }
    const OutputPartition* GetPartition(int32_t index) const
    {
        return index >= 0 && index < kOutputCount ? &partitions[index] : nullptr;
    }

    // Every convolution block of the outputs whose effects were ever set;
    // editing threads only.
    template <class F>
    void ForEachConvolution(F&& visit)
    {
        for (OutputPartition& output : partitions) {
            if (!output.effects.IsBuilt())
                continue;
            for (int32_t s = 0; s < kEffectSlots; ++s)
                if (BParFX& effect = output.effects[s]; effect.effectType == BParFX::kIRC)
                    visit(effect.irc);
        }
    }

    OutputPartition partitions[kOutputCount];
    BOutputMeterBlock meterBlocks[kOutputCount];
    // Host channel of each output channel (kNotConnected: none), as stored:
    // HeardOn gives where it plays. The block render reads it; edits change
    // it only while no render runs.
    int32_t channelMap[kOutputCount] = {};
    int64_t value = 16;
    // Outputs of ResetToStereoAndMono; not stored.
    int32_t stereoCount = 0;
    int32_t monoCount = 0;
};
