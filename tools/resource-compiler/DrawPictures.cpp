// tessaro-draw-pictures OUTPUT-FOLDER [SET]: draws the pictures of a set as PNG
// files (PICTURE-ID.png), so that no binary picture lives in the repository.
// The sets: "program" (the default), and "controls", the frame strips of the
// window tests of the controls.
#include "PngFile.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

using testing_support::PngImage;

PngImage blankPicture(int width, int height)
{
    PngImage picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(size_t(width) * size_t(height), 0);
    return picture;
}

void fill(PngImage& picture, int left, int top, int right, int bottom, uint32_t colour)
{
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)] = colour;
}

// Picture 1, the switch: two frames of 40 × 20 stacked, off above on.
PngImage drawSwitch()
{
    PngImage picture = blankPicture(40, 40);
    for (int frame = 0; frame < 2; ++frame) {
        const int top = frame * 20;
        fill(picture, 0, top, 40, top + 20, 0xFF404040);
        fill(picture, 1, top + 1, 39, top + 19, frame == 0 ? 0xFF909090 : 0xFF30A040);
        const int knob = frame == 0 ? 3 : 23;
        fill(picture, knob, top + 3, knob + 14, top + 17, 0xFFF0F0F0);
    }
    return picture;
}

// Picture 2, a strip font of fixed 6 × 8 cells for the digits and a few signs;
// the other codes stay empty. Each glyph is 3 × 5, one bit per pixel, rows
// from the top, the high bit on the left.
PngImage drawStrip()
{
    constexpr int kCell = 6;
    constexpr int kHeight = 8;
    struct Glyph {
        char code;
        std::array<uint8_t, 5> rows;
    };
    constexpr Glyph kGlyphs[] = {
        {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
        {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}},
        {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'-', {0, 0, 7, 0, 0}}, {'.', {0, 0, 0, 0, 2}},
        {'%', {5, 1, 2, 4, 5}}, {'?', {7, 1, 3, 0, 2}},
    };
    PngImage picture = blankPicture(256 * kCell, kHeight);
    for (const Glyph& glyph : kGlyphs) {
        const int left = static_cast<unsigned char>(glyph.code) * kCell + 1;
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 3; ++column)
                if ((glyph.rows[size_t(row)] >> (2 - column)) & 1)
                    fill(picture, left + column, row + 2, left + column + 1, row + 3, 0xFF000000);
    }
    return picture;
}

// Every frame of a test strip in a colour of its own, so that a look at the
// screen tells which frame is shown.
constexpr uint32_t kStripColours[] = {
    0xFFC03030, 0xFF30C030, 0xFF3030C0, 0xFFC0C030, 0xFFC030C0, 0xFF30C0C0,
    0xFF806040, 0xFF408060, 0xFF604080, 0xFFE08020, 0xFF2080E0,
};

// Frames stacked from the top, each with a dark border.
PngImage drawFrameStrip(int frameWidth, int frameHeight, int frames)
{
    PngImage picture = blankPicture(frameWidth, frameHeight * frames);
    for (int frame = 0; frame < frames; ++frame) {
        const int top = frame * frameHeight;
        fill(picture, 0, top, frameWidth, top + frameHeight, 0xFF202020);
        fill(picture, 1, top + 1, frameWidth - 1, top + frameHeight - 1, kStripColours[frame]);
    }
    return picture;
}

// Picture 1000, the program's icon: 32 × 32, three keys of a keyboard under
// a sampled wave on a dark tile.
PngImage drawIcon()
{
    constexpr int kSize = 32;
    PngImage picture = blankPicture(kSize, kSize);
    fill(picture, 1, 1, kSize - 1, kSize - 1, 0xFF2A3540);
    fill(picture, 2, 2, kSize - 2, kSize - 2, 0xFF34495E);
    for (int key = 0; key < 3; ++key) {
        const int left = 5 + key * 8;
        fill(picture, left, 18, left + 7, 28, 0xFFF0F0F0);
    }
    // The wave: one period of a sine, a dot per column.
    constexpr int kWave[22] = {0, 2, 3, 4, 5, 5, 5, 4, 3, 2, 0, -2, -3, -4, -5, -5, -5, -4, -3, -2, 0, 1};
    for (int i = 0; i < 22; ++i)
        fill(picture, 5 + i, 10 - kWave[i], 6 + i, 12 - kWave[i], 0xFFF0A030);
    return picture;
}

bool drawProgramSet(const std::string& folder)
{
    return testing_support::writePng(folder + "/PICTURE-1.png", drawSwitch()) &&
           testing_support::writePng(folder + "/PICTURE-2.png", drawStrip()) &&
           testing_support::writePng(folder + "/PICTURE-1000.png", drawIcon());
}

// 1: a switch of 7 frames (2 states, pressed, hover, disabled); 2: a level
// strip of 10 frames; 3: a fixed-handle strip of 11 frames (the last one
// disabled); 4: a slider handle.
bool drawControlsSet(const std::string& folder)
{
    return testing_support::writePng(folder + "/PICTURE-1.png", drawFrameStrip(24, 16, 7)) &&
           testing_support::writePng(folder + "/PICTURE-2.png", drawFrameStrip(16, 8, 10)) &&
           testing_support::writePng(folder + "/PICTURE-3.png", drawFrameStrip(20, 20, 11)) &&
           testing_support::writePng(folder + "/PICTURE-4.png", drawFrameStrip(10, 20, 1));
}

} // namespace

int main(int argc, char** argv)
{
    const std::string set = argc == 3 ? argv[2] : "program";
    if ((argc != 2 && argc != 3) || (set != "program" && set != "controls")) {
        std::fprintf(stderr, "usage: tessaro-draw-pictures OUTPUT-FOLDER [program|controls]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool written = set == "program" ? drawProgramSet(folder) : drawControlsSet(folder);
    if (!written) {
        std::fprintf(stderr, "tessaro-draw-pictures: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
