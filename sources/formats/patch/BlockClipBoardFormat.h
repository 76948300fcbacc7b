#pragma once
// One of the engine's own clipboard formats ("tessaro.groups",
// "tessaro.zones"): a block of bytes under the format's name, read back only
// by this program.

#include "uia/ClipBoardFormat.h"

#include <cstdint>
#include <vector>

class BlockClipBoardFormat : public OV::UIA::RawDataClipBoardFormat {
public:
    explicit BlockClipBoardFormat(const char* name);

    bool fromBytes(const uint8_t* data, size_t size) override;
    void toBytes(uint8_t* destination) const override;
    size_t byteSize() const override { return bytes.size(); }

    std::vector<uint8_t> bytes;
};
