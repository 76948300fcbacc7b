#pragma once
// The engine's rack (the multi): 64 instrument slots of up to 128 programs
// each, the rack's own scripts, the output configuration with its 128 output
// channels and the per-thread output buffers.

#include "engine/parblocks/BParScript.h"
#include "engine/patch/BEngineObj.h"
#include "engine/patch/BMultiChannelProcessBuffer.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/sync/BRestWake.h"
#include "formats/serialization/BSerializableStructured.h"
#include "formats/serialization/SaveSettings.h"
#include "formats/serialization/SaveSettings.h"
#include "tslibs/ovsound/SoundInfo.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BFXDataCollector;
class BModelServices;
class BProgram;
class BRenderThreadArea;
class BProgramContainer;
class BScriptParser;
struct BMidiObject;

class BBank : public BEngineObj, public SER::BSerializableStructured {
public:
    static constexpr uint16_t kChunkId = 3;
    static constexpr uint16_t kVersion = 115;
    static constexpr int32_t kSlotCount = 64;
    static constexpr int32_t kProgramsPerSlot = 128;
    static constexpr int32_t kProgramIndexCount = kSlotCount * kProgramsPerSlot;
    // The rack slot of a program index (slot x 128 + entry).
    static constexpr int32_t SlotOfProgram(int32_t programIndex) { return programIndex / kProgramsPerSlot; }
    static constexpr int32_t kScriptEngineCount = 8;
    static constexpr int32_t kOutputChannelCount = 128;
    static constexpr int32_t kMaxProcessingThreads = 16;
    static constexpr int32_t kMidiPortCount = 4;
    static constexpr int32_t kMidiChannelCount = 16;
    static constexpr int32_t kAuxSendCount = 4;
    static constexpr int32_t kBufferFrames = 1024;
    static constexpr int32_t kRackVoiceLimit = 1000000;

    explicit BBank(BModelServices* engine);
    // Deletes the 64 slots (and with them their programs), the script engines
    // and the MIDI sequence buffer.
    ~BBank() override;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }

    // The state of an empty multi ("Empty Multi", the built-in outputs, slot i
    // on MIDI channel i + 1): every slot emptied, its programs freed. A rack
    // in use by its engine changes under the engine's processing lock, so
    // that no block renders a program being freed.
    void ResetToEmpty();
    // ResetToEmpty without the lock.
    void ClearState();
    // An empty slot 0..63 becomes a bank, routed to its output; any other
    // slot stays as it is.
    void MakeBankSlot(int32_t slot);

    // Null outside 0..63. Inline: the audio thread asks for its slots in every block.
    BProgramContainer* GetSlot(int32_t slot) const { return slot >= 0 && slot < kSlotCount ? slots_[slot] : nullptr; }
    // Bit s set while slot s holds an instrument or a bank.
    uint64_t GetSlotsInUse() const { return slotsInUse_.load(std::memory_order_acquire); }
    // Program index = slot x 128 + entry (0 to 8191); null for another index
    // or an empty entry.
    BProgram* GetProgram(int32_t programIndex) const;
    // --- Programs of the slots (bodies in BBankPrograms.cpp); editing or
    // loading thread. An empty program at the index (0..8191), linked to
    // the engine and installed in its slot only once it is complete; a
    // program already there is reset in place under its slot's lock (same
    // pointer, undo history dropped). Null, and the rack untouched, for
    // another index or when the engine pool cannot serve a new program.
    BProgram* CreateProgram(int32_t programIndex);
    // Destroys the program at the index under its slot's lock, its undo
    // history dropped; false, and nothing changed, when there is none.
    bool RemoveProgram(int32_t programIndex);
    // Every program of slot 0..63 destroyed, last installed first, and the
    // slot empty; another slot or an empty one is left alone.
    void ClearSlot(int32_t slot);
    // Set by every operation that adds or removes a program.
    uint8_t programsChanged = 0;
    // Slots holding at least one program.
    int32_t GetOccupiedSlotCount() const;
    // The rack view the front end shows (UI thread): the page of 16 slots
    // (0 to 3) and the slot of the minimised and single-instrument views.
    int32_t rackPage = 0;
    int32_t singleViewSlot = 0;

    // --- Stored form (bodies in BBankChunks.cpp). A read that fails leaves
    // the rack as it was: slots it filled are emptied again and the rack's
    // own values put back.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void ReadMainSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void ReadExtraSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void ReadChildSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void WriteMainSection(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void WriteExtraSection(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void OnBeforeWrite(PatchStreamContext* context) override;
    void OnAfterWrite(PatchStreamContext* context) override;
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;

    // The rack's own values (its slots and their programs excluded), kept
    // aside while it is erased and read again, so that a failed read can put
    // them back.
    struct HeldValues {
        uint8_t loadPurged = 0;
        uint8_t showMultiScript = 0;
        uint8_t persistedFlag = 0;
        uint8_t rackFlag = 0;
        uint8_t flag = 0;
        uint8_t statusByte = 0;
        uint8_t flags[2] = {};
        int32_t indexes[2] = {};
        int32_t counters[2] = {};
        int32_t selectedSlot = -1;
        int32_t counter = 0;
        int32_t masterTempo = 0;
        float masterTune = 1.0f;
        float masterVolume[2] = {};
        uint16_t counter2 = 0;
        uint16_t storedVersion = 0;
        uint16_t slotNumbers[kSlotCount] = {};
        uint8_t slotFlags[kSlotCount][3] = {};
        float slotSendLevels[kSlotCount][kAuxSendCount] = {};
        int32_t midiChannelMap[kMidiPortCount][kMidiChannelCount] = {};
        uint16_t portChannelMasks[kMidiPortCount] = {};
        uint8_t outputFlags[kOutputChannelCount] = {};
        SaveSettings saveSettings;
        SaveSettings multiSaveSettings;
        SaveSettings slotSaveSettings[kSlotCount];
        OV::SOUND::SoundInfo soundInfo;
        BVoiceLimit voiceLimit;
        BParScriptSlots scripts;
        // The output configuration in its stored form.
        std::vector<uint8_t> outputs;
    };
    void HoldValues(HeldValues& held);
    void RestoreValues(const HeldValues& held);

    // Recomputes the effective mute of every slot in use: not soloed, and
    // muted or some slot in use soloed. Empty slots keep theirs.
    void UpdateSlotSoloState();
    // Which MIDI channels each port table sends anywhere.
    void RebuildPortChannelMasks();
    // The program index of the only instrument in the rack when it sits alone
    // in its slot and its default save path names an existing file; else -1.
    int32_t FindSingleInstrument() const;

    uint8_t loadPurged = 0;
    uint8_t showMultiScript = 0;
    // The multi script slot (0..4) its panel shows; not stored. UI thread.
    int32_t shownMultiScriptSlot = 0;
    // Columns of slotFlags.
    static constexpr int32_t kSlotMute = 0;
    static constexpr int32_t kSlotSolo = 1;
    static constexpr int32_t kSlotEffectiveMute = 2;
    // Bit c set when the port's table routes MIDI channel c to a slot.
    uint16_t portChannelMasks[kMidiPortCount] = {};
    SaveSettings saveSettings;
    // Rack status byte, cleared after each write.
    uint8_t statusByte = 0;

    BScriptParser* GetScriptEngine(int32_t index) const;
    BParScriptSlots& GetScriptSlots() { return scriptSlots_; }
    BMidiObject* GetMidiObject() const { return midiObject_; }
    BOutputConfiguration& GetOutputConfiguration() { return outputConfiguration_; }
    const BOutputConfiguration& GetOutputConfiguration() const { return outputConfiguration_; }
    // The four insert effects of engine output `output` in place on its
    // `channels` rows (its channel count, at most 16) while its chain is
    // active; `received`: something was mixed into the output this block.
    // First the output's collectors publish, then each effect feeds its own.
    // `tempo`: the host tempo the synced effects follow.
    void ProcessOutputEffects(BRenderThreadArea& area, int32_t output, int32_t frames, float* const* channels,
                              int32_t channelCount, bool received, BFXDataCollector* collectors, float tempo);
    // --- Output-channel effects and the output latency compensation (bodies
    // in BOutputEffects.cpp). Brings output `output`'s effects in line with
    // its blocks (when `force` is off and both `output` and `slot` name one;
    // `slot` may leave its state copy to the render), then with `all` every
    // output that has channels; the largest of their latencies sizes the 128
    // delay rings, resized between the raise and the lower of the
    // latency-update flag. On the audio thread only values move. Editing
    // thread, or the audio thread when it takes up a tempo change.
    void UpdateOutputEffects(bool force, bool immediate, bool useLock, int32_t output, int32_t slot, bool all);
    // Every output's effects at a new engine rate, the delay rings sized for
    // their latencies. Editing thread.
    void SetOutputEffectsRate(float rate);
    // A new effect type for slot 0..3 of an output with channels, with the
    // block at its defaults, under the processing lock. Refuses (-1) types 5,
    // 6, 12, 46 and those outside 0..46; 0 when done. Editing thread.
    int32_t SetOutputEffectType(int32_t output, int32_t slot, int32_t type, int32_t filterType);
    // Frames by which the render delays an output: the largest output latency
    // less the output's own (0 for an output later than that).
    int32_t OutputCompensationDelay(int32_t output) const;
    BVoiceLimit& GetVoiceLimit() { return voiceLimit_; }
    // Buffer [thread][output channel]; null outside the ranges.
    BMultiChannelProcessBuffer* GetOutputBuffer(int32_t thread, int32_t output);
    // Inline: the audio thread asks for every output each block.
    BMultiChannelDelayBuffer* GetDelayBuffer(int32_t output)
    {
        return output >= 0 && output < kOutputChannelCount ? &delayBuffers_[output] : nullptr;
    }
    const std::string& GetName() const { return soundInfo_.soundName; }
    OV::SOUND::SoundInfo& GetSoundInfo() { return soundInfo_; }

    uint8_t slotFlags[kSlotCount][3] = {};
    uint8_t outputFlags[kOutputChannelCount] = {};
    uint8_t rackFlag = 0;
    int32_t indexes[2] = {-1, -1};
    int32_t counters[2] = {};
    // Slot channel per [port][channel].
    int32_t midiChannelMap[kMidiPortCount][kMidiChannelCount] = {};
    uint8_t flags[2] = {};
    uint8_t flag = 0;
    int32_t counter = 0;
    float masterTune = 1.0f;
    float masterVolume[2] = {1.0f, 1.0f};
    uint8_t persistedFlag = 1;
    // Beats per minute x 1000.
    int32_t masterTempo = 120000;
    uint16_t slotNumbers[kSlotCount] = {};
    float slotSendLevels[kSlotCount][kAuxSendCount] = {};
    uint16_t counter2 = 0;
    uint16_t storedVersion = kVersion;
    // The largest latency of the outputs' effects, in frames: the delay of
    // the output rings.
    int32_t maxOutputLatency = 0;
    // The output-channel effect slot a preset addresses: (channel << 8) | slot,
    // negative while unset.
    int32_t outputEffectTarget = -1;
    // Set on the audio thread while the output rings are resized: the render
    // then passes the outputs undelayed.
    uint8_t latencyUpdate = 0;
    // --- The rack's view besides the page and the single-view slot: each
    // page's display order (the position 0..15 of each of its slots) and the
    // slot a header or the navigator selected, with its request to scroll
    // there. UI thread.
    static constexpr int32_t kRackPageCount = 4;
    static constexpr int32_t kSlotsPerRackPage = 16;
    int32_t displayOrder[kRackPageCount][kSlotsPerRackPage] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
    // Drops slot `item` of `page` before display position `position` (0..16,
    // 16 = after the last): the slots between close up behind it. The page
    // then holds each position once again. False for indexes outside.
    bool MoveInRackPageOrder(int32_t page, int32_t item, int32_t position);
    // Each page holds every position 0..15 once again: a position outside or
    // already taken by an earlier slot of the page gives way to the free ones,
    // handed out in ascending order (an order read from a file may be damaged).
    void NormaliseReorderTables();
    // -1 none: the computer keyboard and the save keys play and save it while
    // no instrument is edited.
    int32_t selectedSlot = -1;
    uint8_t scrollToSelected = 0;
    // How the multi and each slot were last saved, offered again by the next save.
    SaveSettings multiSaveSettings;
    SaveSettings slotSaveSettings[kSlotCount];

private:
    // Rack clear: every output's pairs out of service in one task, then freed.
    void ClearOutputEffects();
    void ResizeOutputRings(int32_t maxLatency);
    // Chunk 55: stored slot i goes to remap[i] (-1 when not loaded).
    void ReadRackSlots(OV::GP::Stream& stream, PatchStreamContext* context, int32_t* remap);

    // Set while Read runs: what to put back when it fails.
    struct BBankReadState* readState_ = nullptr;
    BProgramContainer* slots_[kSlotCount] = {};
    BWakeAtomic<uint64_t> slotsInUse_{0};
    BScriptParser* scriptEngines_[kScriptEngineCount] = {};
    BParScriptSlots scriptSlots_;
    BMidiObject* midiObject_ = nullptr;
    OV::SOUND::SoundInfo soundInfo_;
    BVoiceLimit voiceLimit_;
    BOutputConfiguration outputConfiguration_;
    BMultiChannelProcessBuffer outputBuffers_[kMaxProcessingThreads][kOutputChannelCount];
    // The output buffers' samples, one run of fresh pages for all threads: a
    // thread's share holds memory only once that thread writes it.
    float* outputSamples_ = nullptr;
    size_t outputSamplesBytes_ = 0;
    BMultiChannelDelayBuffer delayBuffers_[kOutputChannelCount];
};
