// tessaro-draw-pictures OUTPUT-FOLDER [SET]: draws the pictures of a set as PNG
// files (PICTURE-ID.png), so that no binary picture lives in the repository.
// The sets: "program" (the default), and "controls", the frame strips of the
// window tests of the controls.
#include "InstrumentIcons.h"
#include "ModulePreviews.h"
#include "PictureDrawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace picture_drawing;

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

constexpr double kPi = 3.14159265358979323846;
constexpr int kKnobFrames = 64;
// The dial turns through 270 degrees, its stops at the bottom left and right.
constexpr double kKnobSweep = 1.5 * kPi;

// A knob of 64 frames of size × size stacked from the left stop to the right
// one; a dark dial with a light indicator and the value as an arc. Picture 3
// is the panels' knob (56), picture 9 the slot header's (20).
PngImage drawKnob(int size)
{
    PngImage picture = blankPicture(size, size * kKnobFrames);
    const double centre = size / 2.0;
    // The radii of the panels' knob, scaled.
    const double scale = size / 56.0;
    for (int frame = 0; frame < kKnobFrames; ++frame) {
        const int top = frame * size;
        // Angles from the top, clockwise.
        const double stop = -kKnobSweep / 2.0;
        const double value = stop + kKnobSweep * frame / double(kKnobFrames - 1);
        const auto polar = [&](double x, double y, double& radius, double& angle) {
            const double dx = x - centre;
            const double dy = y - top - centre;
            radius = std::sqrt(dx * dx + dy * dy);
            angle = std::atan2(dx, -dy);
        };
        const auto ring = [&](double inner, double outer, double from, double to) {
            return [=](double x, double y) {
                double radius = 0.0;
                double angle = 0.0;
                polar(x, y, radius, angle);
                return radius >= inner * scale && radius <= outer * scale && angle >= from && angle <= to;
            };
        };
        const int bottom = top + size;
        coverShape(picture, 0, top, size, bottom, 0xFF50565C, ring(24.0, 27.0, stop, -stop));
        coverShape(picture, 0, top, size, bottom, 0xFF5AA0E0, ring(24.0, 27.0, stop, value));
        coverShape(picture, 0, top, size, bottom, 0xFF1C1F22, ring(0.0, 21.5, -kPi, kPi));
        coverShape(picture, 0, top, size, bottom, 0xFF5E656C, ring(0.0, 20.0, -kPi, kPi));
        coverShape(picture, 0, top, size, bottom, 0xFF464C52, ring(0.0, 17.0, -kPi, kPi));
        // The indicator: a bar from near the centre to the dial's edge, at
        // least a pixel and a half wide so that the small dial shows it.
        const double ux = std::sin(value);
        const double uy = -std::cos(value);
        const double halfWidth = std::max(1.25 * scale, 0.75);
        coverShape(picture, 0, top, size, bottom, 0xFFF0F2F4, [&](double x, double y) {
            const double dx = x - centre;
            const double dy = y - top - centre;
            const double along = dx * ux + dy * uy;
            const double across = std::fabs(dx * uy - dy * ux);
            return along >= 6.0 * scale && along <= 19.0 * scale && across <= halfWidth;
        });
    }
    return picture;
}

// Picture 4, the fader cap: 12 × 20, light with a dark line at its middle.
PngImage drawFaderCap()
{
    PngImage picture = blankPicture(12, 20);
    const auto roundedBox = [](double left, double top, double right, double bottom, double corner) {
        return [=](double x, double y) {
            const double cx = std::clamp(x, left + corner, right - corner);
            const double cy = std::clamp(y, top + corner, bottom - corner);
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= corner * corner;
        };
    };
    coverShape(picture, 0, 0, 12, 20, 0xFF1C1F22, roundedBox(0.0, 0.0, 12.0, 20.0, 3.0));
    coverShape(picture, 0, 0, 12, 20, 0xFFC8CCD0, roundedBox(1.0, 1.0, 11.0, 19.0, 2.0));
    coverShape(picture, 0, 0, 12, 20, 0xFFE4E6E8, roundedBox(2.0, 2.0, 10.0, 9.0, 1.5));
    fill(picture, 5, 2, 7, 18, 0xFF303438);
    return picture;
}

// Picture 6, a lamp: 6 frames of 8 × 8 stacked, one per state: off, then
// the states 1 to 5 in their colours (2 all loaded, 3 none, 5 busy).
PngImage drawLamp()
{
    constexpr uint32_t kLit[6] = {0xFF505458, 0xFF80C0FF, 0xFF30C040, 0xFFD03030, 0xFFB0B0B0, 0xFFF0C020};
    PngImage picture = blankPicture(8, 48);
    for (int frame = 0; frame < 6; ++frame) {
        const int top = frame * 8;
        fill(picture, 0, top, 8, top + 8, 0xFF1C1F22);
        fill(picture, 1, top + 1, 7, top + 7, kLit[frame]);
    }
    return picture;
}

// Picture 7, the header's toggles (edit, solo, mute; stretched by its 1-pixel
// rim for the wider view switches): 2 frames of 16 × 16 stacked, off above on,
// the caption drawn over them by the switch.
PngImage drawHeaderToggle()
{
    PngImage picture = blankPicture(16, 32);
    for (int frame = 0; frame < 2; ++frame) {
        const int top = frame * 16;
        fill(picture, 0, top, 16, top + 16, 0xFF707478);
        fill(picture, 1, top + 1, 15, top + 15, frame == 0 ? 0xFFC8C8C8 : 0xFFF0A030);
    }
    return picture;
}

// Picture 8, the editor panels' captioned toggles: 2 frames of 24 × 18
// stacked, off above on, a 3-pixel rim kept as the caption widens them.
PngImage drawCaptionToggle()
{
    PngImage picture = blankPicture(24, 36);
    for (int frame = 0; frame < 2; ++frame) {
        const int top = frame * 18;
        fill(picture, 0, top, 24, top + 18, 0xFF5A504C);
        fill(picture, 1, top + 1, 23, top + 17, frame == 0 ? 0xFFC8C2BC : 0xFFF0A030);
        fill(picture, 1, top + 1, 23, top + 2, frame == 0 ? 0xFFE8E4E0 : 0xFFF8C880);
    }
    return picture;
}

// Picture 5, the fader track: 130 × 20 on the panel's colour, a groove for
// the value bar and scale marks above and below it.
PngImage drawFaderTrack()
{
    PngImage picture = blankPicture(130, 20);
    fill(picture, 0, 0, 130, 20, 0xFF303438);
    fill(picture, 4, 8, 126, 9, 0xFF1C1F22);
    fill(picture, 4, 11, 126, 12, 0xFF60666C);
    fill(picture, 3, 8, 4, 12, 0xFF1C1F22);
    fill(picture, 126, 8, 127, 12, 0xFF60666C);
    for (int mark = 0; mark <= 10; ++mark) {
        const int x = 6 + mark * 118 / 10;
        const int length = mark % 5 == 0 ? 4 : 2;
        fill(picture, x, 6 - length, x + 1, 6, 0xFF70787F);
        fill(picture, x, 14, x + 1, 14 + length, 0xFF70787F);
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

// The settings dialog's tabs and buttons, 80 x 21 a frame, stacked from the
// top: a tab normal, selected and disabled; a button normal and pressed.
PngImage drawSettingsFrames(const std::vector<uint32_t>& faces)
{
    constexpr int kWidth = 80;
    constexpr int kHeight = 21;
    PngImage picture = blankPicture(kWidth, kHeight * int(faces.size()));
    for (size_t frame = 0; frame < faces.size(); ++frame) {
        const int top = int(frame) * kHeight;
        fill(picture, 0, top, kWidth, top + kHeight, 0xFF909090);
        fill(picture, 1, top + 1, kWidth - 1, top + kHeight - 1, faces[frame]);
        // A lighter upper edge, so that the face reads as raised.
        fill(picture, 1, top + 1, kWidth - 1, top + 2, 0xFFF4F4F4);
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

// Pictures 304 and 669, the header's product logo, full and compact: the
// icon's keys on the header's colour under an accent line.
PngImage drawLogo(int width)
{
    constexpr int kHeight = 24;
    PngImage picture = blankPicture(width, kHeight);
    fill(picture, 0, 0, width, kHeight, 0xFF2A2D31);
    fill(picture, 2, 3, width - 2, 5, 0xFFF0A030);
    for (int left = 2; left + 7 <= width - 2; left += 9)
        fill(picture, left, 9, left + 7, 22, 0xFFF0F0F0);
    return picture;
}

// A face with a border of one pixel, for the sliced backgrounds.
PngImage drawFramedFace(int width, int height, uint32_t border, uint32_t face)
{
    PngImage picture = blankPicture(width, height);
    fill(picture, 0, 0, width, height, border);
    fill(picture, 1, 1, width - 1, height - 1, face);
    return picture;
}

// Picture 1128, a menu page: a light face in a dark border, sliced 4 pixels
// in from each edge so that the page stretches to any size.
PngImage drawMenuPage()
{
    PngImage picture = drawFramedFace(16, 16, 0xFF5A6066, 0xFFF4F5F6);
    fill(picture, 1, 1, 15, 2, 0xFFFFFFFF);
    return picture;
}

// Picture 977, a menu's separator row: a grey line across, stretched sideways.
PngImage drawMenuSeparator()
{
    PngImage picture = blankPicture(16, 5);
    fill(picture, 0, 2, 16, 3, 0xFFB4B8BC);
    return picture;
}

// Picture 976, the tick of a checked menu entry: 9 × 9, drawn as two strokes.
PngImage drawMenuCheck()
{
    PngImage picture = blankPicture(9, 9);
    const auto stroke = [](double x0, double y0, double x1, double y1) {
        return [=](double x, double y) {
            const double dx = x1 - x0;
            const double dy = y1 - y0;
            const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            const double ex = x - (x0 + t * dx);
            const double ey = y - (y0 + t * dy);
            return ex * ex + ey * ey <= 1.0;
        };
    };
    coverShape(picture, 0, 0, 9, 9, 0xFF202428, stroke(1.5, 4.5, 3.5, 7.0));
    coverShape(picture, 0, 0, 9, 9, 0xFF202428, stroke(3.5, 7.0, 7.5, 1.5));
    return picture;
}

// Picture 261, the arrow of an entry that opens a sub-menu: 5 × 9, pointing right.
PngImage drawMenuArrow()
{
    PngImage picture = blankPicture(5, 9);
    coverShape(picture, 0, 0, 5, 9, 0xFF202428,
               [](double x, double y) { return x >= 0.5 && std::fabs(y - 4.5) <= 4.0 * (1.0 - (x - 0.5) / 4.5); });
    return picture;
}

// Pictures 978 and 979, a menu page's scroll thumbs, upright and lying: 7
// across, their ends kept and their middle stretched.
PngImage drawMenuThumb(bool upright)
{
    const int width = upright ? 7 : 20;
    const int height = upright ? 20 : 7;
    PngImage picture = blankPicture(width, height);
    coverShape(picture, 0, 0, width, height, 0xFF8A9096, [=](double x, double y) {
        const double cx = std::clamp(x, 3.5, width - 3.5);
        const double cy = std::clamp(y, 3.5, height - 3.5);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 3.0 * 3.0;
    });
    return picture;
}

// Picture 664, the fader's value hint beside the pointer: a pale face in a
// dark border, sliced 3 pixels in.
PngImage drawValueHint()
{
    return drawFramedFace(12, 12, 0xFF3A3F44, 0xFFFFF7D6);
}

// Picture 120, the grip of the separator above the quick-load panel: three
// short lines across its middle.
PngImage drawSeparatorGrip()
{
    PngImage picture = blankPicture(40, 5);
    for (int line = 0; line < 3; ++line)
        fill(picture, 4 + line * 12, 2, 12 + line * 12, 3, 0xFF8A9096);
    return picture;
}

// Pictures 787 and 963, a meter's well when its channel is connected and when
// it is not, sliced 1 pixel in.
PngImage drawMeterWell(bool connected)
{
    return drawFramedFace(6, 6, 0xFF101214, connected ? 0xFF2A2E32 : 0xFF3A3D40);
}

// Picture 1210, the well a dynamics panel's gain-reduction meter sits in:
// a group panel's plain frame above an instrument panel's lit one, each
// 12 × 12 sliced 3 pixels in.
PngImage drawReductionMeterWell()
{
    PngImage picture = blankPicture(12, 24);
    for (int frame = 0; frame < 2; ++frame) {
        const int top = frame * 12;
        fill(picture, 0, top, 12, top + 12, frame == 0 ? 0xFF5E524E : 0xFFF0A030);
        fill(picture, 2, top + 2, 10, top + 10, 0xFF2A2624);
    }
    return picture;
}

// Pictures 662, 748 and 749, the surround panner's editor: a loudspeaker's
// 18 × 14 plate its label is written on, a source's 14 × 14 disc and the
// ring of a source's modulated place.
PngImage drawSurroundSpeaker()
{
    PngImage picture = blankPicture(18, 14);
    fill(picture, 0, 0, 18, 14, 0xFF2C4F55);
    fill(picture, 1, 1, 17, 13, 0xFF9CC4CC);
    return picture;
}

PngImage drawSurroundSource(bool filled)
{
    PngImage picture = blankPicture(14, 14);
    const auto disc = [](double radius) {
        return [=](double x, double y) { return (x - 7.0) * (x - 7.0) + (y - 7.0) * (y - 7.0) <= radius * radius; };
    };
    coverShape(picture, 0, 0, 14, 14, 0xFF3A2A10, disc(6.8));
    coverShape(picture, 0, 0, 14, 14, filled ? 0xFFF0A030 : 0xFF5E524E, disc(5.6));
    return picture;
}

// Picture 1211, the Torquon's input indicator: three lamps of 12 × 10,
// green, amber and red, none lit in frame 0 and one more lit in each next.
PngImage drawInputLevelLamps()
{
    constexpr uint32_t kLit[3] = {0xFF40D040, 0xFFF0B020, 0xFFF03020};
    PngImage picture = blankPicture(40, 40);
    for (int frame = 0; frame < 4; ++frame) {
        const int top = frame * 10;
        for (int lamp = 0; lamp < 3; ++lamp) {
            const int left = 1 + lamp * 13;
            fill(picture, left, top + 1, left + 12, top + 9, 0xFF303030);
            if (lamp < frame) fill(picture, left + 1, top + 2, left + 11, top + 8, kLit[lamp]);
        }
    }
    return picture;
}

// Picture 1212, the cabinet panel's cabinets: seven frames of 60 × 44
// stacked, each a box with its speaker cones: two twelves, a second two
// twelves, a closed two twelves, four tens, four twelves, the bass four tens
// and the rotating cabinet's drum and horn.
PngImage drawCabinets()
{
    constexpr uint32_t kBox = 0xFF3A3430, kCloth = 0xFF6C645C, kCone = 0xFF1E1A18;
    PngImage picture = blankPicture(60, 44 * 7);
    auto cone = [&](int top, double cx, double cy, double r) {
        coverShape(picture, 0, top, 60, top + 44, kCone, [=](double x, double y) {
            return (x - cx) * (x - cx) + (y - top - cy) * (y - top - cy) <= r * r;
        });
    };
    for (int frame = 0; frame < 7; ++frame) {
        const int top = frame * 44;
        fill(picture, 0, top, 60, top + 44, kBox);
        fill(picture, 3, top + 3, 57, top + 41, frame == 2 ? 0xFF4A4640 : kCloth);
        if (frame <= 2) {
            cone(top, 17.0, 22.0, 11.0);
            cone(top, 43.0, 22.0, 11.0);
        } else if (frame == 6) {
            fill(picture, 12, top + 8, 48, top + 14, kCone);
            cone(top, 30.0, 29.0, 10.0);
        } else {
            const double r = frame == 4 ? 9.0 : 8.0;
            for (int c = 0; c < 4; ++c) cone(top, c % 2 == 0 ? 18.0 : 42.0, c < 2 ? 12.0 : 32.0, r);
        }
    }
    return picture;
}

// Pictures 983, 986 and 1040, the value bars of the rotator's and the
// cabinet's faders (acceleration; bass; treble), and 984, 987 and 1041 their
// darker output-section sisters: 16 × 2, a lit upper row over the colour.
PngImage drawFaderBar(uint32_t colour)
{
    PngImage picture = blankPicture(16, 2);
    const auto lighter = [](uint32_t c) {
        uint32_t out = c & 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) out |= std::min(((c >> shift) & 0xFFu) + 0x30u, 0xFFu) << shift;
        return out;
    };
    fill(picture, 0, 0, 16, 1, lighter(colour));
    fill(picture, 0, 1, 16, 2, colour);
    return picture;
}

// Picture 184, the script editor's change indicator: 4 frames of 12 × 12
// stacked, one per state: applied (dark), edited but not applied (amber), a
// linked file chosen (blue), the linked file missing (red).
PngImage drawScriptChangeIndicator()
{
    constexpr uint32_t kLit[4] = {0xFF4A5054, 0xFFF0B020, 0xFF50A0F0, 0xFFE03028};
    PngImage picture = blankPicture(12, 48);
    for (int frame = 0; frame < 4; ++frame) {
        const int top = frame * 12;
        fill(picture, 0, top, 12, top + 12, 0xFF1C1F22);
        fill(picture, 2, top + 2, 10, top + 10, kLit[frame]);
    }
    return picture;
}

// Picture 1086, a script's menu button: normal, hover and pressed frames of
// 20 × 18 stacked, sliced 3 pixels in. Dark as the script's buttons, so the
// light text of a script's controls reads on it.
PngImage drawScriptMenuButton()
{
    constexpr uint32_t kFaces[3] = {0xFF50565C, 0xFF5E656C, 0xFF42474C};
    PngImage picture = blankPicture(20, 54);
    for (int frame = 0; frame < 3; ++frame) {
        const int top = frame * 18;
        fill(picture, 0, top, 20, top + 18, 0xFF707478);
        fill(picture, 1, top + 1, 19, top + 17, kFaces[frame]);
        fill(picture, 1, top + 1, 19, top + 2, 0xFF6E757C);
    }
    return picture;
}

// Picture 1078, the bar of a zone envelope's loop along the bottom of the
// envelope editor: 12 × 6, an orange face lit along its top in a rim of the
// loop lines' colour, its rim columns kept as the loop widens it.
PngImage drawEnvelopeLoopBar()
{
    PngImage picture = drawFramedFace(12, 6, 0xFFFF6613, 0xFFB8480E);
    fill(picture, 1, 1, 11, 2, 0xFFE0621C);
    return picture;
}

// Picture 349, the plate of a script's label: a face a little darker than
// the panel in a darker rim, lit along its top, sliced 3 pixels in.
PngImage drawScriptLabelPlate()
{
    PngImage picture = drawFramedFace(12, 12, 0xFF2A2E32, 0xFF33373B);
    fill(picture, 1, 1, 11, 2, 0xFF3E4347);
    return picture;
}

// Picture 72, the well behind a script's value edit, table or waveform: a
// dark face in a rim 3 pixels wide, the widget's inset, sliced at the rim.
PngImage drawScriptControlWell()
{
    PngImage picture = drawFramedFace(12, 12, 0xFF1E2124, 0xFF4A5056);
    fill(picture, 2, 2, 10, 10, 0xFF25282C);
    fill(picture, 3, 3, 9, 9, 0xFF2A2E32);
    return picture;
}

// Pictures 1037 and 1039, the browser lists' scroll thumbs, upright and
// lying: 15 across, their rounded ends kept and their middle stretched.
PngImage drawListThumb(bool upright)
{
    const int width = upright ? 15 : 30;
    const int height = upright ? 30 : 15;
    PngImage picture = blankPicture(width, height);
    coverShape(picture, 0, 0, width, height, 0xFF6A7078, [=](double x, double y) {
        const double cx = std::clamp(x, 7.5, width - 7.5);
        const double cy = std::clamp(y, 7.5, height - 7.5);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 4.5 * 4.5;
    });
    return picture;
}

// Pictures 185 and 187, the script editor's scroll thumbs, lying and
// upright: 11 across, their rounded ends kept and their middle stretched.
PngImage drawEditorThumb(bool upright)
{
    const int width = upright ? 11 : 22;
    const int height = upright ? 22 : 11;
    PngImage picture = blankPicture(width, height);
    coverShape(picture, 0, 0, width, height, 0xFF7A8088, [=](double x, double y) {
        const double cx = std::clamp(x, 5.5, width - 5.5);
        const double cy = std::clamp(y, 5.5, height - 5.5);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 4.0 * 4.0;
    });
    return picture;
}

// Pictures 181 and 182, its scroll tracks, lying and upright, and 183 the
// corner between them: a dark groove in a darker rim, sliced 1 pixel in.
PngImage drawEditorTrack()
{
    return drawFramedFace(11, 11, 0xFF24272A, 0xFF34383C);
}

// The zone map's keyboard strip, 42 pixels high: `keys` keys from a C at
// `keyWidth` pixels a key, white keys below, black keys in the upper part.
PngImage drawKeyboardStrip(int keyWidth, int keys)
{
    const int width = keyWidth * keys;
    const int octave = keyWidth * 12;
    PngImage picture = blankPicture(width, 42);
    fill(picture, 0, 0, width, 42, 0xFFF2F0EA);
    fill(picture, 0, 0, width, 2, 0xFF303030);
    // Seven white keys an octave, with a line at each one's left edge.
    for (int white = 0; white * octave / 7 < width; ++white) {
        const int x = white * octave / 7;
        fill(picture, x, 2, x + 1, 42, 0xFF707070);
    }
    // The black keys' places in 72 parts of an octave.
    static const int kBlackStarts[] = {6, 18, 36, 48, 60};
    static const int kBlackKeys[] = {1, 3, 6, 8, 10};
    for (int i = 0; i < 5; ++i) {
        if (kBlackKeys[i] >= keys) continue;
        const int left = kBlackStarts[i] * octave / 72;
        const int right = std::min((kBlackStarts[i] + 7) * octave / 72, width);
        fill(picture, left, 2, right, 25, 0xFF202020);
    }
    fill(picture, width - 1, 2, width, 42, 0xFF707070);
    return picture;
}

// Pictures 468 and 469, the zone list's group icons, 9 pixels square on the
// group row's face: a triangle pointing down (open) or right (closed).
PngImage drawGroupIcon(bool open)
{
    constexpr int kSize = 9;
    PngImage picture = blankPicture(kSize, kSize);
    fill(picture, 0, 0, kSize, kSize, 0xFF252525);
    for (int step = 0; step < 4; ++step) {
        if (open) fill(picture, 1 + step, 2 + step, 8 - step, 3 + step, 0xFFD8DCE0);
        else fill(picture, 2 + step, 1 + step, 3 + step, 8 - step, 0xFFD8DCE0);
    }
    return picture;
}

// Picture 815, the slice grid's anchor flag: a pennant of 7 by 5 pixels
// right of the marker line, solid where the other markers' flags are outlines.
PngImage drawSliceAnchorFlag()
{
    PngImage picture = blankPicture(7, 5);
    for (int row = 0; row < 5; ++row) fill(picture, 0, row, 7 - (row > 2 ? row - 2 : 2 - row) * 2, row + 1, 0xFFFFB030);
    return picture;
}

// Picture 95, the icon a script's waveform drags its slices out by as a MIDI
// file: 13 × 13, a framed face with three notes of a piano roll.
PngImage drawMidiDragIcon()
{
    PngImage picture = drawFramedFace(13, 13, 0xFFD8DCE0, 0xFF303438);
    fill(picture, 3, 3, 7, 5, 0xFFFFB030);
    fill(picture, 6, 6, 10, 8, 0xFFFFB030);
    fill(picture, 3, 9, 9, 11, 0xFFFFB030);
    return picture;
}

// Picture 1026, what follows the pointer while a rack slot is carried by its
// header: 48 × 20, a header's dark face with an orange edge and a light
// three-line grip.
PngImage drawCarriedSlot()
{
    PngImage picture = drawFramedFace(48, 20, 0xFFFF8000, 0xFF2A2E33);
    for (int line = 0; line < 3; ++line)
        fill(picture, 12, 5 + line * 4, 36, 7 + line * 4, 0xFFD8DCE0);
    return picture;
}

// Picture 22, a library box without a picture of its own: a dark face with
// a lighter top edge, its edges kept and its middle stretched.
PngImage drawLibraryBox()
{
    constexpr int kSize = 24;
    PngImage picture = blankPicture(kSize, kSize);
    fill(picture, 0, 0, kSize, kSize, 0xFF101214);
    fill(picture, 1, 1, kSize - 1, kSize - 1, 0xFF33383E);
    fill(picture, 1, 1, kSize - 1, 2, 0xFF4C535B);
    return picture;
}

// Picture 40, the library lists' icons, 14 pixels square, stacked: a folder,
// a selected folder, a selected up row, an instrument, a multi, an up row.
PngImage drawLibraryIcons()
{
    constexpr int kSize = 14;
    PngImage picture = blankPicture(kSize, kSize * 6);
    const auto folder = [&](int top, uint32_t colour) {
        fill(picture, 1, top + 3, 6, top + 5, colour);
        fill(picture, 1, top + 4, 13, top + 12, colour);
    };
    const auto up = [&](int top, uint32_t colour) {
        // An arrow pointing up and back.
        fill(picture, 6, top + 2, 8, top + 12, colour);
        fill(picture, 4, top + 4, 10, top + 6, colour);
        fill(picture, 3, top + 10, 8, top + 12, colour);
    };
    folder(0, 0xFFC8A040);
    folder(kSize, 0xFFF0D070);
    up(2 * kSize, 0xFFF0F0F0);
    // An instrument: a key on a keyboard; a multi: three of them.
    fill(picture, 2, 3 * kSize + 2, 12, 3 * kSize + 12, 0xFF6A9AC8);
    fill(picture, 6, 3 * kSize + 2, 8, 3 * kSize + 8, 0xFF202830);
    for (int key = 0; key < 3; ++key)
        fill(picture, 1 + key * 4, 4 * kSize + 2, 4 + key * 4, 4 * kSize + 12, 0xFF70B070);
    up(5 * kSize, 0xFFA0A0A0);
    return picture;
}

// Picture 219, the quick-load lists' icons, 14 pixels square, stacked by the
// frame the lists ask for: 1 an instrument (a key), 2 a multi (three keys),
// 3 a MIDI file (a note), 4 a script array (a table), 5 a bank (a key over
// a shelf), 6 a folder; 0, for audio files, stays empty.
PngImage drawQuickLoadIcons()
{
    constexpr int kSize = 14;
    PngImage picture = blankPicture(kSize, kSize * 7);
    fill(picture, 4, kSize + 2, 10, kSize + 12, 0xFF6A9AC8);
    fill(picture, 6, kSize + 2, 8, kSize + 8, 0xFF202830);
    for (int key = 0; key < 3; ++key)
        fill(picture, 1 + key * 4, 2 * kSize + 2, 4 + key * 4, 2 * kSize + 12, 0xFF70B070);
    fill(picture, 8, 3 * kSize + 2, 10, 3 * kSize + 10, 0xFFB090D8);
    fill(picture, 9, 3 * kSize + 2, 12, 3 * kSize + 4, 0xFFB090D8);
    fill(picture, 4, 3 * kSize + 8, 10, 3 * kSize + 12, 0xFFB090D8);
    fill(picture, 2, 4 * kSize + 2, 12, 4 * kSize + 12, 0xFF8AB8A0);
    for (int line = 0; line < 2; ++line) {
        fill(picture, 2, 4 * kSize + 5 + line * 3, 12, 4 * kSize + 6 + line * 3, 0xFF202830);
        fill(picture, 5 + line * 3, 4 * kSize + 2, 6 + line * 3, 4 * kSize + 12, 0xFF202830);
    }
    fill(picture, 4, 5 * kSize + 1, 10, 5 * kSize + 9, 0xFFC87A6A);
    fill(picture, 1, 5 * kSize + 10, 13, 5 * kSize + 13, 0xFFA0A0A0);
    fill(picture, 1, 6 * kSize + 3, 6, 6 * kSize + 5, 0xFFC8A040);
    fill(picture, 1, 6 * kSize + 4, 13, 6 * kSize + 12, 0xFFC8A040);
    return picture;
}

// Picture 220, the quick-load lists' busy picture: 8 frames of 24 × 24
// stacked, each a ring of eight dots whose bright one stands a step further
// clockwise than in the frame before. The busy label plays the frames
// backwards, so the tail fades away clockwise of the bright dot.
PngImage drawQuickLoadBusy()
{
    constexpr int kSize = 24;
    constexpr int kFrames = 8;
    constexpr uint32_t kShades[kFrames] = {0xFFE0E6EE, 0xFFA8B4C4, 0xFF7A8696, 0xFF5A6472,
                                           0xFF4A525E, 0xFF4A525E, 0xFF4A525E, 0xFF4A525E};
    PngImage picture = blankPicture(kSize, kSize * kFrames);
    for (int frame = 0; frame < kFrames; ++frame)
        for (int dot = 0; dot < kFrames; ++dot) {
            const double angle = 2.0 * 3.14159265358979323846 * dot / kFrames;
            const int cx = 12 + int(std::lround(8.0 * std::sin(angle)));
            const int cy = frame * kSize + 12 - int(std::lround(8.0 * std::cos(angle)));
            const uint32_t shade = kShades[(dot - frame + kFrames) % kFrames];
            fill(picture, cx - 2, cy - 1, cx + 2, cy + 1, shade);
            fill(picture, cx - 1, cy - 2, cx + 1, cy + 2, shade);
        }
    return picture;
}

// Pictures 127, 146 and 147, the info bar's icons, 32 pixels square: a group
// (three stacked bars), a sample (a waveform) and nothing selected (an empty
// frame). Its instrument icon is one of the instrument icons.
PngImage drawInfoIcon(int picture)
{
    constexpr int kSize = 32;
    PngImage icon = blankPicture(kSize, kSize);
    switch (picture) {
    case 127:
        for (int bar = 0; bar < 3; ++bar) fill(icon, 4, 5 + bar * 9, 28, 11 + bar * 9, 0xFFC8A040);
        break;
    case 146:
        for (int x = 3; x < 29; ++x) {
            const int height = 2 + ((x * 7) % 11);
            fill(icon, x, 16 - height, x + 1, 16 + height, 0xFF70B0E0);
        }
        break;
    default:
        fill(icon, 4, 4, 28, 28, 0xFF5A5F66);
        fill(icon, 6, 6, 26, 26, 0x00000000);
        break;
    }
    return icon;
}

bool drawProgramSet(const std::string& folder)
{
    const PngImage tab = drawSettingsFrames({0xFFC8C8C8, 0xFFF0F0F0, 0xFFD8D8D8});
    const PngImage button = drawSettingsFrames({0xFFC8C8C8, 0xFFA8A8A8});
    return testing_support::writePng(folder + "/PICTURE-1.png", drawSwitch()) &&
           testing_support::writePng(folder + "/PICTURE-2.png", drawStrip()) &&
           testing_support::writePng(folder + "/PICTURE-3.png", drawKnob(56)) &&
           testing_support::writePng(folder + "/PICTURE-9.png", drawKnob(20)) &&
           testing_support::writePng(folder + "/PICTURE-4.png", drawFaderCap()) &&
           testing_support::writePng(folder + "/PICTURE-5.png", drawFaderTrack()) &&
           testing_support::writePng(folder + "/PICTURE-6.png", drawLamp()) &&
           testing_support::writePng(folder + "/PICTURE-7.png", drawHeaderToggle()) &&
           testing_support::writePng(folder + "/PICTURE-8.png", drawCaptionToggle()) &&
           testing_support::writePng(folder + "/PICTURE-5010.png", tab) &&
           testing_support::writePng(folder + "/PICTURE-5011.png", tab) &&
           testing_support::writePng(folder + "/PICTURE-5019.png", tab) &&
           testing_support::writePng(folder + "/PICTURE-5012.png", button) &&
           testing_support::writePng(folder + "/PICTURE-5015.png", button) &&
           testing_support::writePng(folder + "/PICTURE-1000.png", drawIcon()) &&
           testing_support::writePng(folder + "/PICTURE-304.png", drawLogo(76)) &&
           testing_support::writePng(folder + "/PICTURE-669.png", drawLogo(29)) &&
           testing_support::writePng(folder + "/PICTURE-120.png", drawSeparatorGrip()) &&
           testing_support::writePng(folder + "/PICTURE-261.png", drawMenuArrow()) &&
           testing_support::writePng(folder + "/PICTURE-664.png", drawValueHint()) &&
           testing_support::writePng(folder + "/PICTURE-787.png", drawMeterWell(true)) &&
           testing_support::writePng(folder + "/PICTURE-963.png", drawMeterWell(false)) &&
           testing_support::writePng(folder + "/PICTURE-976.png", drawMenuCheck()) &&
           testing_support::writePng(folder + "/PICTURE-977.png", drawMenuSeparator()) &&
           testing_support::writePng(folder + "/PICTURE-978.png", drawMenuThumb(true)) &&
           testing_support::writePng(folder + "/PICTURE-979.png", drawMenuThumb(false)) &&
           testing_support::writePng(folder + "/PICTURE-1086.png", drawScriptMenuButton()) &&
           testing_support::writePng(folder + "/PICTURE-1078.png", drawEnvelopeLoopBar()) &&
           testing_support::writePng(folder + "/PICTURE-184.png", drawScriptChangeIndicator()) &&
           testing_support::writePng(folder + "/PICTURE-349.png", drawScriptLabelPlate()) &&
           testing_support::writePng(folder + "/PICTURE-72.png", drawScriptControlWell()) &&
           testing_support::writePng(folder + "/PICTURE-1210.png", drawReductionMeterWell()) &&
           testing_support::writePng(folder + "/PICTURE-1211.png", drawInputLevelLamps()) &&
           testing_support::writePng(folder + "/PICTURE-1212.png", drawCabinets()) &&
           testing_support::writePng(folder + "/PICTURE-983.png", drawFaderBar(0xFF50A850)) &&
           testing_support::writePng(folder + "/PICTURE-984.png", drawFaderBar(0xFF387838)) &&
           testing_support::writePng(folder + "/PICTURE-986.png", drawFaderBar(0xFF4A88C8)) &&
           testing_support::writePng(folder + "/PICTURE-987.png", drawFaderBar(0xFF30608C)) &&
           testing_support::writePng(folder + "/PICTURE-1040.png", drawFaderBar(0xFFD89830)) &&
           testing_support::writePng(folder + "/PICTURE-1041.png", drawFaderBar(0xFF9C6C20)) &&
           testing_support::writePng(folder + "/PICTURE-662.png", drawSurroundSpeaker()) &&
           testing_support::writePng(folder + "/PICTURE-748.png", drawSurroundSource(true)) &&
           testing_support::writePng(folder + "/PICTURE-749.png", drawSurroundSource(false)) &&
           testing_support::writePng(folder + "/PICTURE-1128.png", drawMenuPage()) &&
           testing_support::writePng(folder + "/PICTURE-1037.png", drawListThumb(true)) &&
           testing_support::writePng(folder + "/PICTURE-1039.png", drawListThumb(false)) &&
           testing_support::writePng(folder + "/PICTURE-185.png", drawEditorThumb(false)) &&
           testing_support::writePng(folder + "/PICTURE-187.png", drawEditorThumb(true)) &&
           testing_support::writePng(folder + "/PICTURE-181.png", drawEditorTrack()) &&
           testing_support::writePng(folder + "/PICTURE-182.png", drawEditorTrack()) &&
           testing_support::writePng(folder + "/PICTURE-183.png", drawEditorTrack()) &&
           testing_support::writePng(folder + "/PICTURE-378.png", drawKeyboardStrip(4, 12)) &&
           testing_support::writePng(folder + "/PICTURE-379.png", drawKeyboardStrip(6, 12)) &&
           testing_support::writePng(folder + "/PICTURE-380.png", drawKeyboardStrip(10, 12)) &&
           testing_support::writePng(folder + "/PICTURE-381.png", drawKeyboardStrip(16, 12)) &&
           testing_support::writePng(folder + "/PICTURE-467.png", drawKeyboardStrip(4, 8)) &&
           testing_support::writePng(folder + "/PICTURE-466.png", drawKeyboardStrip(6, 8)) &&
           testing_support::writePng(folder + "/PICTURE-465.png", drawKeyboardStrip(10, 8)) &&
           testing_support::writePng(folder + "/PICTURE-464.png", drawKeyboardStrip(16, 8)) &&
           testing_support::writePng(folder + "/PICTURE-468.png", drawGroupIcon(true)) &&
           testing_support::writePng(folder + "/PICTURE-469.png", drawGroupIcon(false)) &&
           testing_support::writePng(folder + "/PICTURE-815.png", drawSliceAnchorFlag()) &&
           testing_support::writePng(folder + "/PICTURE-95.png", drawMidiDragIcon()) &&
           testing_support::writePng(folder + "/PICTURE-1026.png", drawCarriedSlot()) &&
           testing_support::writePng(folder + "/PICTURE-22.png", drawLibraryBox()) &&
           testing_support::writePng(folder + "/PICTURE-40.png", drawLibraryIcons()) &&
           testing_support::writePng(folder + "/PICTURE-127.png", drawInfoIcon(127)) &&
           testing_support::writePng(folder + "/PICTURE-146.png", drawInfoIcon(146)) &&
           testing_support::writePng(folder + "/PICTURE-147.png", drawInfoIcon(147)) &&
           writeInstrumentIcons(folder) && writeModulePreviews(folder) &&
           testing_support::writePng(folder + "/PICTURE-219.png", drawQuickLoadIcons()) &&
           testing_support::writePng(folder + "/PICTURE-220.png", drawQuickLoadBusy());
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
