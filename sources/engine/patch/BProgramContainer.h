#pragma once
// One rack slot: empty, one instrument, or a bank of up to 128 instruments.
// The slot owns its programs; entry n of slot s is program index s x 128 + n.

#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BEngineObj.h"
#include "engine/patch/BMultiChannelProcessBuffer.h"
#include "engine/patch/BOutputMeterBlock.h"
#include "engine/patch/BPlayingChanges.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/sync/BRestWake.h"
#include "formats/files/BPath.h"
#include "formats/serialization/BSerializableStructured.h"
#include "formats/serialization/SaveSettings.h"
#include "memory/BHeapArray.h"
#include "memory/BPoolString.h"
#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class BBank;
class BModelServices;
class BPoolMem;
class BProgram;
struct BChannelBuffer;

// Head of one of the slot's lookup lists: the assignments of one controller
// or host automation id, chained through their list hooks. Rebuilt and walked
// only under the slot's lock. Its owner zeroes it (all zero is empty), so that
// lists in fresh pages are not written until used.
struct BSlotListHead {
    BSlotListHead() = default;
    BSlotListHead(const BSlotListHead&) = delete;
    BSlotListHead& operator=(const BSlotListHead&) = delete;

    int32_t count;
    BAutomationObject* first;
    BAutomationObject* last;

    bool IsEmpty() const { return first == nullptr; }
    // An empty head is left unwritten.
    void Clear()
    {
        if (count == 0 && first == nullptr && last == nullptr)
            return;
        count = 0;
        first = last = nullptr;
    }
};

class BProgramContainer : public BEngineObj, public SER::BSerializableStructured {
public:
    static constexpr uint16_t kChunkId = 41;
    static constexpr uint16_t kVersion = 81;
    static constexpr int32_t kProgramCount = 128;
    static constexpr int32_t kControllerListCount = 128;
    static constexpr int32_t kAutomationListCount = 1024;
    static constexpr int32_t kMeterBlockCount = 16;
    static constexpr int32_t kBufferFrames = 1024;
    static constexpr int32_t kAutomationCapacity = 16;
    static constexpr int32_t kSlotVoiceLimit = 64;

    explicit BProgramContainer(BModelServices* engine);
    // Destroys the programs it holds and returns them to their pool.
    ~BProgramContainer() override;

    // Fresh zeroed pages: the 64 slots' lookup lists, empty as zero, hold no
    // memory until a slot gets assignments.
    static void* operator new(size_t size);
    static void operator delete(void* address, size_t size);

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }

    // An empty slot with its own defaults: the programs it holds are
    // destroyed, the bank entries and automation records emptied.
    void Reset();

    // Null for an empty entry or one outside 0..127.
    BProgram* GetProgram(int32_t entry) const
    {
        return entry >= 0 && entry < kProgramCount ? programs_[entry].load(std::memory_order_acquire) : nullptr;
    }
    // What the slot plays: a bank's current entry, else the first program
    // held; null for none. Inline: every block asks for every slot.
    BProgram* GetPlayingProgram() const
    {
        if (slotKind == kKindBank)
            return GetProgram(GetPlayingEntry());
        for (const std::atomic<BProgram*>& entry : programs_)
            if (BProgram* program = entry.load(std::memory_order_acquire))
                return program;
        return nullptr;
    }
    int32_t GetProgramCount() const { return programCount_.load(std::memory_order_acquire); }
    // The slot takes over the program as the last step of building it, so
    // that the audio thread never meets half of one: an empty slot becomes
    // an instrument (a bank stays one) and the entry goes to the end of the
    // bank slot list. False, and the program stays the caller's, for a null
    // program, an entry outside 0..127 or one that holds a program.
    bool InstallProgram(int32_t entry, BProgram* program);
    // Destroys the entry's program (returned to its pool) and takes the entry
    // out of the bank slot list, keeping the order of the others; the only
    // instrument leaves an empty slot, a bank stays a bank even when empty.
    // False when the entry holds none. The caller keeps the slot locked.
    bool RemoveProgram(int32_t entry);
    // As RemoveProgram, but the program goes back to the caller instead of
    // being destroyed (null when none): a load holds it aside until it knows
    // whether the new one replaces it.
    BProgram* DetachProgram(int32_t entry);
    // Entries x and y (0..127) change places, in the bank slot list too: each
    // program keeps its place in the list under its new entry. The caller
    // keeps the slot locked and renumbers what names the programs by index.
    // False for an entry outside 0..127.
    bool SwapEntries(int32_t x, int32_t y);
    // Destroys every program (returned to the process-wide engine pool), nulls
    // the 128 entries and empties the bank entries; an instrument slot is
    // empty then, a bank stays one.
    void ReleasePrograms();
    // Holds an instrument or a bank (a slot filled without a stored kind
    // counts by its first program).
    bool IsInUse() const { return slotKind != kKindEmpty || programs_[0] != nullptr; }
    // The rack's summary of its slots in use, which this container keeps up
    // to date under `bit`, so that a block need not visit empty slots.
    void SetInUseSummary(BWakeAtomic<uint64_t>* summary, uint64_t bit);
    void UpdateInUseSummary();

    // Applies controller value x (0..1) to the slot's assignments of
    // `controller` that listen on `channel` (0..63); for a bank only those of
    // its current program and the slot's own. Audio thread; false when the
    // slot's lock is held elsewhere (nothing applied), true otherwise.
    bool DispatchController(int32_t slot, int32_t channel, int32_t controller, float x);

    // The bank slot list: entry numbers in the order their programs were installed.
    std::vector<uint16_t>& GetBankEntries() { return bankEntries_; }
    BMultiChannelProcessBuffer* GetThreadBuffer(int32_t thread);
    int32_t GetThreadBufferCount() const { return threadBuffers_.GetCount(); }
    std::recursive_mutex& GetLock() { return lock_; }
    std::atomic<int32_t>& GetBusyCounter() { return busyCounter_; }
    platform::Event& GetReadyEvent() { return readyEvent_; }
    BHeapArray<BAutomationObject>& GetAutomation() { return automation_; }
    BVoiceLimit& GetVoiceLimit() { return voiceLimit_; }
    BPoolString& GetName() { return name_; }
    const BPoolString& GetName() const { return name_; }

    BOutputMeterBlock meterBlocks[kMeterBlockCount];

    // --- Stored form (bodies in BProgramContainerChunks.cpp).
    static constexpr int32_t kKindEmpty = 0;
    static constexpr int32_t kKindInstrument = 1;
    static constexpr int32_t kKindBank = 2;

    void ReadMainSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void ReadExtraSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void ReadChildSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void WriteMainSection(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void WriteExtraSection(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;

    // The rack slot this container is, found through the engine's rack; -1
    // outside a rack.
    int32_t FindSlotIndex() const;
    // outputIndex becomes the rack output the reference names (channel count
    // in the high 16 bits, occurrence from 0 in the low 16 bits); 0 when the
    // rack has no such output or the slot has no engine rack.
    void ResolveOutputReference(uint32_t reference);
    void ResolveOutputReference(const BBank& rack, uint32_t reference);

    // Routes the slot to rack output `output` and sizes its channel storage,
    // its instruments' output channel count and their chains for that
    // output's channels. An aux output takes no instrument: output 0 is used
    // instead. The same output again does nothing without `force`; an
    // output without 1..16 channels leaves everything as it was. The caller
    // suspends the slot.
    void SetOutputChannel(int32_t output, bool force);

    // The kind picks which program the slot plays.
    BPlayingField<int32_t> slotKind{kKindEmpty};
    uint8_t loadPurged = 0;
    uint8_t tableOpen = 0;
    uint8_t smallRackUnit = 0;
    uint8_t auxSendsVisible = 0;
    // For a bank: the position of its current program. A program change
    // sets it on the audio thread while the window reads it.
    int32_t GetPlayingEntry() const
    {
        return std::atomic_ref<int16_t>(const_cast<int16_t&>(playingEntry_)).load(std::memory_order_relaxed);
    }
    void SetPlayingEntry(int32_t entry)
    {
        std::atomic_ref<int16_t>(playingEntry_).store(int16_t(entry), std::memory_order_relaxed);
        BPlayingChanges::Note();
    }
    // Output kind code in the high 16 bits, ordinal in the low 16 bits.
    uint32_t outputId = 0;
    // Nesting depth of the slot's processing lock (BProcessingLocks::LockProgram); while
    // above 0 the block render and the event stage skip the slot. Every block
    // reads it for every slot: kept on the cache line of slotKind and outputId.
    BWakeAtomic<int32_t> lockCount{0};
    // The rack output the identifier named when the slot was read (0 when
    // the rack has no such output).
    int32_t outputIndex = 0;
    SaveSettings saveSettings;
    // Slot status byte: raised when what the slot holds or plays changes
    // (the audio thread's program changes included), taken by the header.
    uint8_t statusByte = 0;
    void MarkChanged() { std::atomic_ref<uint8_t>(statusByte).store(1, std::memory_order_relaxed); }
    bool TakeChanged() { return std::atomic_ref<uint8_t>(statusByte).exchange(0, std::memory_order_relaxed) != 0; }
    // The slot's automation-id offset while it holds a bank.
    uint32_t automationIdOffset = 0;
    // Every listed program's automation-id offset becomes `offset`, at most 511.
    void SetAutomationOffset(uint32_t offset);

    uint16_t value = 0;
    float volume = 0.0f;
    float pan = 0.0f;

    // --- The slot's output stage: the running gain and pan (cleared start
    // flag: the next block starts at the targets).
    float currentVolume = 1.0f;
    float currentPan = 0.0f;
    uint8_t outputStarted = 0;
    // The block serial of the last block the slot's output sounded in.
    uint64_t renderPosition = 0;
    // Volume and pan of the slot's output on `buffer`, the output of
    // `program`, gliding an 1800th of the way per frame: a bank's own, else
    // the instrument's master volume and pan. `panRamp` holds a block of floats.
    void ApplyOutputGainPan(const BChannelBuffer& buffer, const BProgram& program, float* panRamp, int32_t frames,
                            float sampleRate);
    // A program's output on its way into the slot: in a bank its own master
    // volume (an 1800th of the way per frame unless within 0.1 %) and, on two
    // channels, its pan (20 / rate per frame, linear balance). False when the
    // program's output is empty.
    bool MixProgram(const BChannelBuffer& output, BProgram& program, float* panRamp, int32_t frames,
                    float sampleRate);
    int32_t indexes[2] = {-1, -1};
    uint8_t persistedBytes[4] = {};
    std::string text;
    int32_t flag = 1;
    // The bank file the slot was loaded from (empty for an instrument slot).
    BPath filePath;

private:
    // The audio thread reads the entries while a load installs a program on
    // another thread: each is published whole, after the program is built.
    std::atomic<BProgram*> programs_[kProgramCount] = {};
    int16_t playingEntry_ = 0;
    std::atomic<int32_t> programCount_{0};
    BWakeAtomic<uint64_t>* inUseSummary_ = nullptr;
    uint64_t inUseBit_ = 0;
    std::vector<uint16_t> bankEntries_;
    int32_t counter_ = 0;
    platform::Event readyEvent_;
    BHeapArray<BMultiChannelProcessBuffer> threadBuffers_{true};
    std::recursive_mutex lock_;
    std::atomic<int32_t> busyCounter_{0};
    BPoolString name_;
    uint8_t stateBlocks_[3][128] = {};
    uint8_t block64_[64] = {};
    BVoiceLimit voiceLimit_;
    BHeapArray<BAutomationObject> automation_{true};

public:
    // Last: but for the first, their pages hold nothing written on construction.
    BSlotListHead controllerLists[kControllerListCount];
    BSlotListHead automationLists[kAutomationListCount];
};
