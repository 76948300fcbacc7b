#pragma once
// What one processing thread renders voices with: its working channels, the
// modulation buffers, the table of modulation slots and the lists of groups
// whose ramps moved in this block. One area per thread lives in the engine's
// render memory (BRenderPipeline::GetRenderArea); nothing here is shared between
// threads, so the voice render needs no lock.

#include <cstdint>

class BGroup;

// One modulation slot: a control-rate buffer written for a target by the
// voice's modulators. It counts only while its stamp equals the thread's
// current voice stamp, so advancing the stamp empties the whole table.
struct BModSlot {
    float* buffer;
    uint32_t stamp;
    uint8_t constant;
};

class BModSlotTable {
public:
    static constexpr int32_t kTargets = 225;
    static constexpr int32_t kSubSlots = 16;

    // The slot's buffer when it was written for this voice, else null.
    const float* Find(int32_t target, int32_t subSlot, uint32_t stamp, bool* constant = nullptr) const
    {
        if (target < 0 || target >= kTargets || subSlot < 0 || subSlot >= kSubSlots)
            return nullptr;
        const BModSlot& slot = slots[target * kSubSlots + subSlot];
        if (slot.stamp != stamp || slot.buffer == nullptr)
            return nullptr;
        if (constant != nullptr)
            *constant = slot.constant != 0;
        return slot.buffer;
    }

    void Set(int32_t target, int32_t subSlot, uint32_t stamp, float* buffer, bool constant)
    {
        if (target < 0 || target >= kTargets || subSlot < 0 || subSlot >= kSubSlots)
            return;
        slots[target * kSubSlots + subSlot] = BModSlot{buffer, stamp, static_cast<uint8_t>(constant ? 1 : 0)};
    }

    // No slot counts for any later stamp: for when the stamps wrap.
    void Forget()
    {
        for (BModSlot& slot : slots)
            slot.stamp = 0;
    }

    BModSlot slots[kTargets * kSubSlots];
};

// Groups touched by the voices of one thread in one block; the block render
// reads them after the voice stage.
struct BTouchedGroups {
    static constexpr int32_t kCapacity = 512;

    // Enters the group once; a full list drops it (its ramp then restarts
    // from the old start value next block, which is audible but safe).
    void Add(BGroup* group)
    {
        for (int32_t i = 0; i < count; ++i)
            if (groups[i] == group)
                return;
        if (count < kCapacity)
            groups[count++] = group;
    }

    BGroup* groups[kCapacity];
    int32_t count;
};

class BRenderThreadArea {
public:
    static constexpr int32_t kChannels = 16;
    static constexpr int32_t kFrames = 1024;
    static constexpr int32_t kModBufferPoolSize = 64;
    // Control values of one sub-block: one per 32 frames, and the tick in
    // progress when the sub-block starts inside a control period.
    static constexpr int32_t kControlValues = kFrames / 32 + 1;
    static constexpr int32_t kModules = 48;

    // The area laid into a thread's render memory. The engine zeroes that
    // memory and writes the thread index first, which is this class's first
    // field; the area holds only plain data, so no construction is needed.
    static BRenderThreadArea* FromMemory(void* memory) { return static_cast<BRenderThreadArea*>(memory); }

    // Starts a block: the touched-group lists empty.
    void BeginBlock()
    {
        volumeGroups.count = 0;
        panGroups.count = 0;
        timedGroups.count = 0;
    }

    // After the voice stage of a block: the block-end volume and pan of every
    // touched group become its block-start values for the next block.
    void CommitGroupRamps();

    // A 1024-float buffer of the per-voice pool (reset per voice); null when
    // the pool is used up.
    float* TakeModBuffer() { return nextModBuffer < kModBufferPoolSize ? modBufferPool[nextModBuffer++] : nullptr; }

    int32_t threadIndex;
    int32_t reserved[15];

    alignas(16) float channels[kChannels][kFrames];
    alignas(16) float modBuffer[kFrames];
    alignas(16) float panBuffer[kFrames];
    alignas(16) float zoneEnvelopeSpeed[kFrames];
    alignas(16) float modBufferPool[kModBufferPoolSize][kFrames];
    int32_t nextModBuffer;
    // What each of the voice's modulators rendered in this voice render.
    alignas(16) float moduleOutputs[kModules][kControlValues];
    alignas(16) float spareControlValues[kControlValues];

    BModSlotTable modSlots;

    // Frames into its control period the current voice render started at:
    // control value k covers the render's frames from k x 32 - this on.
    int32_t controlPhase;
    bool pitchBufferReady;
    bool constantPitchReady;
    float constantPitch;
    bool zoneEnvelopeSpeedReady[2];
    // The start modulation moved the voice in this voice render.
    bool sampleStartApplied;
    // The voice render met a modulator fed by the voice's audio.
    bool audioFedModulators;
    // The voice render replayed its modulators' held rows and asked none of
    // them: their states are the ones the last block left.
    bool modulatorsHeld;

    BTouchedGroups volumeGroups;
    BTouchedGroups panGroups;
    BTouchedGroups timedGroups;

    // The master tune setting this thread's voices last played at and its
    // ratio: the ratio is worked out again only when the setting moves.
    int32_t masterTuneSetting;
    float masterTuneRatio;
    bool masterTuneKnown;

    // Effects and filters write their wet signal here; the level stage takes it
    // to the chain's buffers.
    alignas(16) float scratch[kChannels][kFrames];
    // Senders put here what they add to a send effect's bus input; a bus or
    // output chain's slot keeps its input here while its effect fades in or
    // out of bypass (no sender runs inside an effect's block).
    alignas(16) float sendChannels[kChannels][kFrames];

    // A source machine's pitch factors resampled to its own clock.
    alignas(16) float machinePitch[kFrames];

    // --- The sample readers' scratch.
    static constexpr int32_t kSincScratchFrames = 8192;
    // The voice's per-frame pitch factors of this block, null when constant.
    const float* pitchFactors;
    // Lagrange across a loop seam: 4 frames x 4 channels in, 4 channels per frame out.
    alignas(16) float seamWindow[16];
    alignas(16) float seamOutput[4 * kFrames];
    // Sinc windows gathered frame by frame, and their coefficients (4 zeros
    // of room beyond each end).
    alignas(16) float sincWindow[kChannels][kSincScratchFrames];
    alignas(16) float sincCoefficients[kSincScratchFrames + 8];
};
