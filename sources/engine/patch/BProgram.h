#pragma once
// One instrument of the rack. It lives in the process-wide engine pool and is
// owned by its rack slot; its groups and zones hang from pointer vectors on
// the engine's own pool.

#include "engine/memory/BHeapArray.h"
#include "engine/parblocks/BParScript.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BEngineObj.h"
#include "engine/patch/BLevelMeter.h"
#include "engine/patch/BPoolVector.h"
#include "engine/patch/BVoiceLimit.h"
#include "formats/serialization/BSerializableStructured.h"
#include "tslibs/ovsound/SoundInfo.h"

#include <atomic>
#include <cstdint>

class BGroup;
class BPoolMem;
class BScriptParser;
class BZone;
struct BMidiSequenceBuffer;
struct BUIHandOver;

class BProgram : public BEngineObj, public SER::BSerializableStructured {
public:
    static constexpr uint16_t kChunkId = 40;
    static constexpr uint16_t kVersion = 174;
    static constexpr int32_t kMeterRows = 16;
    static constexpr int32_t kMetersPerRow = 16;
    static constexpr int32_t kScriptSlots = 8;
    static constexpr int32_t kVoiceLimitCount = 129;

    // The zone and group vectors use the engine's own pool (the heap without an
    // engine); the MIDI sequence buffer comes from the process-wide engine pool.
    BProgram(BEngine* engine, BUIHandOver* handOver);
    ~BProgram() override;

    // A program as the rack makes one: from `pool`, zero-filled, then
    // constructed. Null when the pool cannot serve it.
    static BProgram* CreateInPool(BPoolMem* pool, BEngine* engine, BUIHandOver* handOver);
    // Destroys the program in place and returns its memory to `pool`.
    static void DestroyInPool(BPoolMem* pool, BProgram* program);

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }

    // The instrument's defaults: no groups, zones or scripts.
    void Reset();

    // Slot x 128 + entry while the program sits in the rack, else -1.
    int32_t GetProgramIndex() const { return programIndex_; }
    void SetProgramIndex(int32_t index) { programIndex_ = index; }

    BPoolVector<BZone*>& GetZones() { return zones_; }
    BPoolVector<BGroup*>& GetGroups() { return groups_; }
    BMidiSequenceBuffer* GetMidiSequenceBuffer() const { return midiSequenceBuffer_; }
    BUIHandOver* GetHandOver() const { return handOver_; }
    BScriptParser* GetScriptEngine(int32_t slot) const { return scriptEngines_[slot]; }
    BParScriptSlots& GetScriptSlots() { return scriptSlots_; }
    BHeapArray<BAutomationObject>& GetAutomation() { return automation_; }
    BVoiceLimit& GetVoiceLimit(int32_t index) { return voiceLimits_[index]; }
    OV::SOUND::SoundInfo& GetSoundInfo() { return soundInfo_; }

    BLevelMeter levelMeters[kMeterRows][kMetersPerRow];
    float displayedLevels[kMeterRows][kMetersPerRow] = {};
    BLevelMeter busMeters[kMetersPerRow];
    float displayedBusLevels[kMetersPerRow] = {};
    // Bit j set: row j of the level meters is live.
    uint16_t rowMask = 0;

private:
    BPoolVector<BZone*> zones_;
    BPoolVector<BGroup*> groups_;
    BMidiSequenceBuffer* midiSequenceBuffer_ = nullptr;
    BUIHandOver* handOver_;
    int32_t programIndex_ = -1;
    BScriptParser* scriptEngines_[kScriptSlots] = {};
    BParScriptSlots scriptSlots_;
    BHeapArray<BAutomationObject> automation_{true};
    std::atomic<int32_t> atomicCounter_{0};
    BVoiceLimit voiceLimits_[kVoiceLimitCount];
    OV::SOUND::SoundInfo soundInfo_;
};
