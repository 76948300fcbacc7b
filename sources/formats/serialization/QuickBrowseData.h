#pragma once
// The quick-browse record that programs and zones keep with them: one value
// for the quick-load browser.

#include "formats/serialization/BSerializable.h"

#include <cstdint>

class QuickBrowseData : public SER::BSerializable {
public:
    static constexpr uint16_t kChunkId = 78;
    static constexpr uint16_t kVersion = 1;

    QuickBrowseData() = default;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }

    // Version 1 only; the value changes only when it was read whole.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    uint32_t value = 0;
};
