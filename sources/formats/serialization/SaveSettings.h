#pragma once
// How the multi or a rack slot was last saved, so that the next save offers the
// same folders and sample options.

#include "formats/files/BPath.h"
#include "formats/serialization/BSerializable.h"

#include <cstdint>

class SaveSettings : public SER::BSerializable {
public:
    static constexpr uint16_t kChunkId = 71;
    static constexpr uint16_t kVersion = 16;

    SaveSettings() { Reset(); }

    void Reset();

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }

    // Version 16 only. Both folders go through the context's path table: the
    // patch folder in the writer's path mode, the samples folder unchanged.
    // Nothing changes unless the whole record was read.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    BPath patchFolder;
    BPath samplesFolder;
    uint32_t sampleMode;
    uint8_t absoluteSamplePaths;
    uint8_t compressSamples;
    uint8_t valid;
};
