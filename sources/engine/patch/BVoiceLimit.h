#pragma once
// A voice-limit record: how many voices an engine, a slot, an instrument or a
// voice group may play, and which voice gives way when a new one exceeds it.

#include "formats/serialization/BSerializable.h"

#include <cstdint>
#include <string>

class BVoiceLimit : public SER::BSerializable {
public:
    static constexpr uint16_t kChunkId = 43;
    static constexpr uint16_t kVersion = 96;

    // Stealing modes.
    static constexpr uint16_t kKillAny = 0;
    static constexpr uint16_t kKillOldest = 1;
    static constexpr uint16_t kKillNewest = 2;
    static constexpr uint16_t kKillHighest = 3;
    static constexpr uint16_t kKillLowest = 4;

    // The most voices a limit holds, as the instrument's voice field offers
    // them. A file asking for more reads as this many: every voice a limit
    // allows takes pool memory when the instrument loads.
    static constexpr int32_t kMaxVoices = 50000;

    // The owner's reset gives the values (SetDefaults); until then they are 0.
    BVoiceLimit() = default;
    ~BVoiceLimit() override = default;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }
    bool IsStructured() const override { return false; }

    // Only version 96 and the five stealing modes; nothing changes unless the
    // whole record was read. A voice count above kMaxVoices is held to it and
    // the load log says so.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    // A mode outside the five is refused before anything is written.
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    // The values every owner's reset starts from: kill oldest, prefer released
    // voices, 10 ms fade, no exclusion group, stored version 96. The voice count
    // and the name are the owner's.
    void SetDefaults(int32_t maxVoices, const std::string& recordName = std::string());

    std::string name;
    int32_t maxNumVoices = 0;
    uint16_t mode = 0;
    uint16_t currentVoices = 0; // run time, not stored
    uint8_t preferReleased = 0;
    int32_t msFadeTime = 0;
    int32_t exclusionGroup = 0;
    uint16_t storedVersion = 0;
};
