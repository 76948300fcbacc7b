#include "formats/patch/BlockClipBoardFormat.h"

#include <algorithm>

BlockClipBoardFormat::BlockClipBoardFormat(const char* name)
    : RawDataClipBoardFormat(OV::UIA::registerClipBoardFormat(name))
{
}

bool BlockClipBoardFormat::fromBytes(const uint8_t* data, size_t size)
{
    bytes.assign(data, data + size);
    return true;
}

void BlockClipBoardFormat::toBytes(uint8_t* destination) const { std::copy(bytes.begin(), bytes.end(), destination); }
