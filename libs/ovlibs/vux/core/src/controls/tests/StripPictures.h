#pragma once
// Frame strips for control tests: frame i of a strip is filled with
// frameColour(i), so a drawn pixel tells which frame was copied.

#include "uia/Picture.h"
#include "vux/resource/PictureManager.h"

#include <cstdint>
#include <memory>

namespace control_test {

constexpr uint32_t frameColour(int32_t frame)
{
    return 0xFF000000u | (uint32_t(frame + 1) * 0x00101010u);
}

// -1 for a pixel of no frame.
inline int32_t frameOfColour(uint32_t colour)
{
    for (int32_t frame = 0; frame < 15; ++frame)
        if (frameColour(frame) == colour) return frame;
    return -1;
}

// Frames stacked vertically, each width x height.
inline std::unique_ptr<OV::UIA::Picture> makeStrip(int32_t frames, int32_t width, int32_t height)
{
    auto strip = std::make_unique<OV::UIA::Picture>();
    strip->setSize(width, height * frames, true);
    strip->setFrameCount(frames);
    for (int32_t frame = 0; frame < frames; ++frame) strip->fillRect(0, frame * height, width, height, frameColour(frame));
    return strip;
}

inline uint32_t pixelAt(const OV::UIA::Picture& picture, int32_t x, int32_t y)
{
    return picture.pixels()[y * picture.width() + x];
}

} // namespace control_test
