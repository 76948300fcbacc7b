#pragma once
// The resources folder of an instrument whose script names pictures: a plate
// of two frames, a dial of eight, a picture font whose "a" and "b" are solid
// blocks, each with its property text, and a picture beside the pictures
// folder that no script name may reach.

#include "testing/PngFile.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

// Labels with the plate (frame 1, the blocks font, "ab"), a plain text and a
// picture name that climbs out; the dial, whose callback turns the plate to
// frame 1 - value mod 2 and writes the value into the plain label; a button
// "ab" in the blocks font under its other name.
inline constexpr const char* kPictureScript =
    "on init\n"
    "declare ui_label $plate (2, 2)\n"
    "declare ui_label $plain (1, 1)\n"
    "declare ui_label $outside (1, 1)\n"
    "declare ui_slider $dial (0, 7)\n"
    "declare $blocks\n"
    "declare $again\n"
    "declare $missing\n"
    "$blocks := get_font_id(\"Blocks\")\n"
    "$again := get_font_id(\"blocks\")\n"
    "$missing := get_font_id(\"Nowhere\")\n"
    "set_control_par_str(get_ui_id($plate), $CONTROL_PAR_PICTURE, \"plate\")\n"
    "set_control_par(get_ui_id($plate), $CONTROL_PAR_PICTURE_STATE, 1)\n"
    "set_control_par(get_ui_id($plate), $CONTROL_PAR_FONT_TYPE, $blocks)\n"
    "set_text($plate, \"ab\")\n"
    "set_text($plain, \"plain\")\n"
    "set_control_par_str(get_ui_id($outside), $CONTROL_PAR_PICTURE, \"../Escape\")\n"
    "set_text($outside, \"outside\")\n"
    "set_control_par_str(get_ui_id($dial), $CONTROL_PAR_PICTURE, \"Dial\")\n"
    "declare ui_button $go\n"
    "set_control_par(get_ui_id($go), $CONTROL_PAR_FONT_TYPE, $again)\n"
    "set_text($go, \"ab\")\n"
    "end on\n"
    "on ui_control ($dial)\n"
    "set_control_par(get_ui_id($plate), $CONTROL_PAR_PICTURE_STATE, 1 - ($dial mod 2))\n"
    "set_text($plain, \"dial \" & $dial)\n"
    "end on\n";

inline constexpr uint32_t kPlateFrames[2] = {0xFF802020, 0xFF203080};
inline constexpr uint32_t kGlyphColour = 0xFFFFE000;
inline constexpr uint32_t kEscapeColour = 0xFF00FF00;
inline constexpr int32_t kPlateWidth = 120;
inline constexpr int32_t kPlateHeight = 30;
inline constexpr int32_t kDialSize = 36;
inline constexpr int32_t kDialFrames = 8;
inline constexpr int32_t kGlyphWidth = 5;
inline constexpr int32_t kGlyphHeight = 9;

// Frame k of the dial is green 32 k + 16.
constexpr uint32_t DialColour(int32_t frame) { return 0xFF000000u | uint32_t(32 * frame + 16) << 8; }

inline std::string PicturePropertiesText(bool alpha, int32_t frames)
{
    return std::string("Has Alpha Channel: ") + (alpha ? "yes" : "no") + "\nNumber of Animations: " +
           std::to_string(frames) +
           "\nHorizontal Animation: no\nVertical Resizable: no\nHorizontal Resizable: no\n"
           "Fixed Top: 0\nFixed Bottom: 0\nFixed Left: 0\nFixed Right: 0\n";
}

// Frames one above the other, each of one colour.
inline PngImage FrameStrip(int32_t width, int32_t height, const std::vector<uint32_t>& colours)
{
    PngImage image;
    image.width = width;
    image.height = height * int32_t(colours.size());
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = colours[i / size_t(width) / size_t(height)];
    return image;
}

// "Plate", "Dial" and "Blocks" in `resources`/pictures, "Escape" in `resources`.
inline bool WriteScriptPictures(const std::filesystem::path& resources)
{
    const std::filesystem::path pictures = resources / "pictures";
    std::filesystem::create_directories(pictures);
    std::vector<uint32_t> dial;
    for (int32_t k = 0; k < kDialFrames; ++k)
        dial.push_back(DialColour(k));
    // 256 cells of 6 x 9, all clear but the blocks of "a" and "b".
    PngImage font = FrameStrip(256 * 6, kGlyphHeight, {0x00000000});
    for (const int32_t glyph : {'a', 'b'})
        for (int32_t y = 0; y < kGlyphHeight; ++y)
            for (int32_t x = 0; x < kGlyphWidth; ++x)
                font.pixels[size_t(y * font.width + glyph * 6 + x)] = kGlyphColour;
    std::ofstream(pictures / "Plate.txt") << PicturePropertiesText(false, 2);
    std::ofstream(pictures / "Dial.txt") << PicturePropertiesText(false, kDialFrames);
    std::ofstream(pictures / "Blocks.txt") << PicturePropertiesText(true, 0);
    return writePng((pictures / "Plate.png").string(),
                    FrameStrip(kPlateWidth, kPlateHeight, {kPlateFrames[0], kPlateFrames[1]})) &&
           writePng((pictures / "Dial.png").string(), FrameStrip(kDialSize, kDialSize, dial)) &&
           writePng((pictures / "Blocks.png").string(), font) &&
           writePng((resources / "Escape.png").string(), FrameStrip(20, 20, {kEscapeColour}));
}

} // namespace testing_support
