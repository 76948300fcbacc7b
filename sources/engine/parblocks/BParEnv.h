#pragma once
// The envelope modulator's parameter block: the envelope type and the three
// envelope kinds side by side; only the kind of the current type is stored.

#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/parblocks/BParBlock.h"
#include "formats/serialization/BSerializableStructured.h"

class BParEnv_AHDSR : public BParBlock<63, 17, 16>
{
public:
    enum Value { Sustain, Attack, Hold, Decay, Release, Curve, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::sustain, ParameterId::attack,
        ParameterId::hold, ParameterId::decay, ParameterId::release, ParameterId::atk_curve};

    BParEnv_AHDSR()
        : attackSync(0.0f, 15000.0f), holdSync(0.0f, 15000.0f), decaySync(0.0f, 25000.0f),
          releaseSync(0.0f, 25000.0f)
    {
    }
    void SetDefaults();
    // Reads into a copy, taken over only when the whole body was read.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    BNoteValueTime attackSync;
    BNoteValueTime holdSync;
    BNoteValueTime decaySync;
    BNoteValueTime releaseSync;
    int32_t option681 = 0;  // stored as a byte

private:
    void ReadBody(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context);
};

// The flexible multi-stage envelope.
class BParEnv_ZQ3 : public BParBlock<64, 17, 16>
{
public:
    static constexpr int32_t kMaxStages = 32;

    BParEnv_ZQ3() : gridSync(0.0f, 40000.0f) {}
    void SetDefaults();
    // Reads into a copy, taken over only when the whole body was read.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    // The stages 0..lastStage are stored, so lastStage must lie in 0..31; a
    // file with a higher index throws SER::BWrongValue.
    void ValidateForWrite() const override;

    float levels[kMaxStages] = {};
    float times[kMaxStages] = {};  // milliseconds
    float curves[kMaxStages] = {};
    int32_t stageIndex = 0;
    int32_t value = 0;
    int32_t lastStage = 0;
    BNoteValueTime gridSync;

private:
    void ReadBody(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context);
};

// Decay, break, decay.
class BParEnv_DBD : public BParBlock<65, 18, 16, 17>
{
public:
    enum Value { Break, Decay1, Decay2, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {
        ParameterId::dbd_break, ParameterId::decay1, ParameterId::decay2};

    BParEnv_DBD() : decay1Sync(0.0f, 25000.0f), decay2Sync(0.0f, 25000.0f) {}
    void SetDefaults();
    // Reads into a copy, taken over only when the whole body was read.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    bool option680 = false;
    BNoteValueTime decay1Sync;
    BNoteValueTime decay2Sync;

private:
    void ReadBody(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context);
};

class BParEnv : public SER::BSerializableStructured
{
public:
    static constexpr uint16_t kChunkId = 7;
    static constexpr uint16_t kVersion = 144;
    enum Type : int32_t { kAHDSR = 0, kZQ3 = 1, kDBD = 2 };

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }

    void SetDefaults();
    // The block of a type; null for a type outside 0..2.
    SER::BSerializable* GetKindBlock(int32_t type);

    // Reads into a copy, taken over only when the type and its block were
    // both read.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;

    // Extra section: the type; child section: the block of that type.
    void ReadExtraSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void WriteExtraSection(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void ReadChildSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context) override;

    int32_t envelopeType = kAHDSR;
    BParEnv_AHDSR ahdsr;
    BParEnv_ZQ3 zq3;
    BParEnv_DBD dbd;
    uint16_t revision = kVersion;
};
