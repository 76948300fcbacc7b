/*
 * Draws the instrument icons from code and saves them as PNG files. writeInstrumentIcons walks the
 * icon indexes, drawInstrumentIcon builds the two frames for one index, and drawMotif paints the
 * motif they share. A shape is a test that tells whether a point lies inside it, and cover passes
 * that test on with a colour. Later shapes land over earlier ones, so the order of calls within a
 * motif is part of the drawing. Coordinates are pixels, with y growing downwards.
 */
#include "InstrumentIcons.h"

#include "PictureDrawing.h"
#include "tessaroui/frontend/InstrumentIconPictures.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using namespace picture_drawing;

// The motifs are written in plain numbers for a 32 pixel square, so changing this resizes the
// canvas but does not scale the drawings.
constexpr int kSize = 32;
// The top byte is alpha, 0xFF being opaque; drawInstrumentIcon depends on that layout when it
// shifts a pixel right by 24.
constexpr uint32_t kLight = 0xFFF0F0F0;
constexpr uint32_t kDark = 0xFF202830;
constexpr uint32_t kWood = 0xFFC8894A;
constexpr uint32_t kBrass = 0xFFE0C050;
constexpr uint32_t kBlue = 0xFF70B0E0;
constexpr uint32_t kGreen = 0xFF70B070;
constexpr uint32_t kRed = 0xFFD06060;
constexpr uint32_t kLitRim = 0xFFE0A040;
constexpr uint32_t kLitTile = 0xFF5A6470;

using Shape = std::function<bool(double, double)>;

// Works on the first 32 rows only, which suits a motif; the tile in the second frame has to call
// coverShape with its own bounds.
void cover(PngImage& icon, uint32_t colour, const Shape& inside)
{
    coverShape(icon, 0, 0, kSize, kSize, colour, inside);
}

Shape disc(double cx, double cy, double radius)
{
    return [=](double x, double y) { return std::hypot(x - cx, y - cy) <= radius; };
}

Shape ring(double cx, double cy, double inner, double outer)
{
    return [=](double x, double y) {
        const double r = std::hypot(x - cx, y - cy);
        return r >= inner && r <= outer;
    };
}

Shape ellipse(double cx, double cy, double rx, double ry)
{
    return [=](double x, double y) { return std::pow((x - cx) / rx, 2) + std::pow((y - cy) / ry, 2) <= 1.0; };
}

// Clamping the point to the box shrunk by the radius gives the nearest corner centre, so only the
// corners are cut. With a box from (0, 32) to (32, 64) and radius 3, the point (0.5, 32.5) clamps
// to (3, 35), lies 3.54 away and falls outside. The radius must not exceed half of either side, or
// std::clamp gets its bounds in the wrong order.
Shape roundedBox(double left, double top, double right, double bottom, double radius)
{
    return [=](double x, double y) {
        const double cx = std::clamp(x, left + radius, right - radius);
        const double cy = std::clamp(y, top + radius, bottom - radius);
        return x >= left && x <= right && y >= top && y <= bottom && std::hypot(x - cx, y - cy) <= radius;
    };
}

// A stroke of the given half width between two points, round at its ends.
Shape segment(double x0, double y0, double x1, double y1, double halfWidth)
{
    return [=](double x, double y) {
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        // t is how far along the stroke the nearest point lies, held to 0 to 1 so that the ends
        // come out round. From (3, 16) to (20, 16), the point (22, 16) gives 1.12, is clamped to 1
        // and measures 2 from the end. The two end points must differ, as the divisor is the
        // squared length.
        const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::hypot(x - x0 - t * dx, y - y0 - t * dy) <= halfWidth;
    };
}

// A curve y = f(x) across the icon, drawn as a stroke.
Shape wave(double left, double right, double halfWidth, const std::function<double(double)>& curve)
{
    // Captures by value, so the shape keeps its own copy of the curve and may outlive the function
    // passed in.
    return [=](double x, double y) {
        if (x < left || x > right) return false;
        double nearest = 1e9;
        // Looks for the closest curve point in steps of a quarter pixel, up to 3 pixels to either
        // side. That is enough only while the half width stays below 3. Samples stop at left and
        // right, so the stroke is cut straight there.
        for (double sx = std::max(left, x - 3.0); sx <= std::min(right, x + 3.0); sx += 0.25)
            nearest = std::min(nearest, std::hypot(x - sx, y - curve(sx)));
        return nearest <= halfWidth;
    };
}

void keys(PngImage& icon, int top, int bottom)
{
    // Light keys are 6 wide with a gap of 1, the last ending at 30. Dark keys are 3 wide and
    // straddle the gaps, so they must be drawn second. Their length is 7/12 of the height in whole
    // numbers, multiplied before dividing: from 4 to 28 they end at 18.
    for (int key = 0; key < 4; ++key) fill(icon, 3 + key * 7, top, 9 + key * 7, bottom, kLight);
    for (int key = 0; key < 3; ++key) fill(icon, 8 + key * 7, top, 11 + key * 7, top + (bottom - top) * 7 / 12, kDark);
}

void stringed(PngImage& icon, double neckTop, uint32_t body, int strings)
{
    cover(icon, body, disc(16, 22, 7.5));
    cover(icon, body, disc(16, 13.5, 5.5));
    cover(icon, kDark, disc(16, 18, 2.2));
    cover(icon, kWood, segment(16, neckTop, 16, 12, 1.6));
    // Strings are spread evenly about x = 16, 0.9 apart: six run from 13.75 to 18.25, four from
    // 14.65 to 17.35. They come last so that they show over the neck and the sound hole.
    for (int s = 0; s < strings; ++s) {
        const double x = 16 + (s - (strings - 1) / 2.0) * 0.9;
        cover(icon, kLight, segment(x, neckTop, x, 27, 0.25));
    }
}

// Expects a blank 32 pixel picture. The case numbers are the icon indexes that also select the
// picture id in writeInstrumentIcons, so the two must stay in step.
void drawMotif(PngImage& icon, int index)
{
    switch (index) {
    case 0: keys(icon, 4, 28); break; // keys: the plain instrument
    case 1:                          // a grand piano from above
        // The right side is hollowed by a circle of radius 10 about (26, 12). The circle ends at y
        // = 22, where the full width returns for the keyboard: (20, 10) is outside the case, (20,
        // 25) inside.
        cover(icon, 0xFF8A9098, [](double x, double y) { return x >= 6 && x <= 26 && y >= 4 && y <= 28 && (x <= 16 || std::hypot(x - 26, y - 12) >= 10 || y >= 22); });
    cover(icon, kDark, segment(9, 7, 20, 18, 0.8));
        fill(icon, 6, 22, 26, 28, kLight);
        for (int k = 0; k < 5; ++k) fill(icon, 8 + k * 4, 22, 9 + k * 4, 28, kDark);
        break;
    case 2: stringed(icon, 3, kWood, 6); break;           // guitar
    case 3: stringed(icon, 1, 0xFF9A6A3A, 4);             // bass: a darker body, four strings
        break;
    case 4: // a drum: the head over the shell
        fill(icon, 5, 12, 27, 25, kRed);
        cover(icon, kLight, ellipse(16, 12, 11, 4));
        // An ellipse in the shell's own colour rounds off the straight bottom edge of the box.
        cover(icon, kRed, ellipse(16, 25, 11, 4));
        cover(icon, kLight, segment(9, 3, 14, 10, 1.0));
        cover(icon, kLight, segment(23, 3, 18, 10, 1.0));
        break;
    case 5: // a synthesizer: knobs over keys
        fill(icon, 2, 5, 30, 14, 0xFF505860);
        for (int k = 0; k < 4; ++k) cover(icon, kBlue, disc(6 + k * 6.5, 9.5, 2.3));
        keys(icon, 16, 28);
        break;
    case 6: // strings: a violin body and its bow
        cover(icon, kWood, ellipse(14, 12, 6, 6));
        cover(icon, kWood, ellipse(14, 22, 7.5, 6.5));
        cover(icon, kDark, segment(14, 2, 14, 28, 1.0));
        cover(icon, kLight, segment(4, 28, 28, 4, 0.8));
        break;
    case 7: // brass: a trumpet
        cover(icon, kBrass, segment(3, 16, 20, 16, 1.5));
        // The bell's half height grows from 1.5 at x = 18, matching the tube, to 11.4 at x = 29.
        cover(icon, kBrass, [](double x, double y) { return x >= 18 && x <= 29 && std::fabs(y - 16) <= 1.5 + (x - 18) * 0.9; });
        for (int v = 0; v < 3; ++v) fill(icon, 8 + v * 3, 10, 10 + v * 3, 16, kBrass);
        break;
    case 8: // organ pipes
        for (int p = 0; p < 6; ++p) {
            // Gives heights of 20, 16, 12, 14, 18 and 22, lowest in the middle. The p / 3 below is
            // whole number division and moves the last three pipes one pixel right.
            const int height = 10 + std::abs(p - 2) * 4 + (p > 2 ? 0 : 2);
            fill(icon, 3 + p * 4 + p / 3, 28 - height, 6 + p * 4 + p / 3, 28, 0xFFB8BCC4);
            fill(icon, 3 + p * 4 + p / 3, 24 - height / 3, 6 + p * 4 + p / 3, 25 - height / 3, kDark);
        }
        break;
    case 9: // vocal: a microphone
        cover(icon, 0xFFB8BCC4, ellipse(16, 10, 6, 7));
        cover(icon, kLight, segment(16, 17, 16, 27, 1.3));
        cover(icon, kLight, segment(10, 28, 22, 28, 1.2));
        cover(icon, kLight, ring(16, 12, 8, 9.5));
        // Clears the upper part of the ring to leave a cradle under the head. The box also spans
        // much of the head, which is why the same ellipse is drawn again after it.
        fill(icon, 5, 3, 27, 12, 0x00000000);
        cover(icon, 0xFFB8BCC4, ellipse(16, 10, 6, 7));
        break;
    case 10: // mallets: bars of falling length and a beater
        for (int b = 0; b < 6; ++b) fill(icon, 3 + b * 5, 6 + b * 2, 7 + b * 5, 26 - b * 2, b % 2 == 0 ? kWood : 0xFFA06A36);
        cover(icon, kLight, segment(6, 30, 22, 14, 0.9));
        cover(icon, kRed, disc(22, 14, 2.6));
        break;
    case 11: // atmosphere: a cloud
        for (const auto& [x, y, r] : {std::array<double, 3>{10, 19, 6}, {17, 14, 7}, {23, 19, 6}})
            cover(icon, 0xFFB8C8D8, disc(x, y, r));
        // Fills the hollows between the three discs and gives the cloud a flat base at y = 25,
        // where the outer discs end.
        fill(icon, 6, 19, 26, 25, 0xFFB8C8D8);
        break;
    case 12: // loop or beat: a circling arrow
        // A ring with the eighth between due right and the upper right diagonal left out, to make
        // room for the arrow head: (25, 10) is dropped since 9 > 6, (18, 7) stays.
        cover(icon, kGreen, [](double x, double y) { const double r = std::hypot(x - 16, y - 16); return r >= 8 && r <= 11 && !(x > 16 && y < 16 && x - 16 > 16 - y); });
        cover(icon, kGreen, [](double x, double y) { return y >= 2 && y <= 12 && x >= 22 && x <= 30 && (x - 22) + std::fabs(y - 7) * 1.2 <= 8 && x >= 22; });
        break;
    case 13: // pad: three soft waves
        for (int w = 0; w < 3; ++w)
            cover(icon, w == 1 ? kBlue : 0xFF8AA8C8, wave(3, 29, 1.4, [w](double x) { return 9 + w * 7 + 2.5 * std::sin(x / 4.0 + w); }));
        break;
    case 14: // lead: a sawtooth
        // The curve goes from y = 24 up the picture to 8.4 over 13 pixels, then jumps back. The
        // wave shape only measures distance to sampled points and leaves that jump open, so the
        // two upright segments at x = 16 and 29 close it.
        cover(icon, kBrass, wave(3, 29, 1.3, [](double x) { return 24 - std::fmod(x - 3, 13.0) * 1.2; }));
        cover(icon, kBrass, segment(16, 8.4, 16, 24, 1.3));
        cover(icon, kBrass, segment(29, 8.4, 29, 24, 1.3));
        break;
    case 15: // sound effect: a burst
        for (int ray = 0; ray < 8; ++ray) {
            const double a = ray * 3.14159265358979 / 4.0;
            cover(icon, kBrass, segment(16, 16, 16 + 13 * std::cos(a), 16 + 13 * std::sin(a), 1.4));
        }
        cover(icon, kRed, disc(16, 16, 5));
        break;
    case 16: // woodwinds: a clarinet with its holes
        cover(icon, 0xFF50565C, segment(6, 27, 25, 5, 2.4));
        cover(icon, 0xFFB8BCC4, [](double x, double y) { return std::hypot(x - 6, y - 27) <= 4.5; });
        // The steps of 3.3 across and 3.8 up follow the slope of the body, 22 up over 19 across,
        // keeping the holes on its centre line.
        for (int h = 0; h < 4; ++h) cover(icon, kLight, disc(11 + h * 3.3, 21.2 - h * 3.8, 1.1));
        break;
    case 17: // percussion: a tambourine
        cover(icon, kWood, ring(16, 16, 9, 12));
        for (int j = 0; j < 6; ++j) {
            const double a = j * 3.14159265358979 / 3.0;
            // A radius of 10.5 is the middle of the ring's 9 to 12, so the jingles sit centred on
            // the frame.
            cover(icon, kBrass, disc(16 + 10.5 * std::cos(a), 16 + 10.5 * std::sin(a), 2.2));
        }
        break;
    case 18: // a bell
        // The half width grows from 4 at the top to 10.3 at y = 20, then the extra term flares the
        // lip to about 16 at y = 24.
        cover(icon, kBrass, [](double x, double y) { return y >= 6 && y <= 24 && std::fabs(x - 16) <= 4 + (y - 6) * 0.45 + (y > 20 ? (y - 20) : 0); });
        cover(icon, kBrass, disc(16, 6.5, 3.5));
        cover(icon, kBrass, disc(16, 27, 2.5));
        break;
    case 19: cover(icon, kBlue, wave(2, 30, 1.4, [](double x) { return 16 - 9 * std::sin((x - 2) * 3.14159265358979 / 14); })); break;
    case 20: // a square wave
        for (const auto& [x0, y0, x1, y1] : {std::array<double, 4>{3, 8, 10, 8}, {10, 8, 10, 24}, {10, 24, 17, 24},
                                             {17, 24, 17, 8}, {17, 8, 24, 8}, {24, 8, 24, 24}, {24, 24, 29, 24}})
            cover(icon, kGreen, segment(x0, y0, x1, y1, 1.3));
        break;
    case 21: // noise
        for (int x = 3; x < 29; ++x) {
            // Remainders stand in for random numbers, so the picture is the same on every run.
            // Column 3 gives h = 4 and reaches from y = 12 to 20.
            const int h = 2 + (x * 37 + 11) % 12;
            fill(icon, x, 16 - h, x + 1, 16 + (x * 13 % 9) + 1, 0xFFB8BCC4);
        }
        break;
    case 22: // a choir: three heads
        for (int p = 0; p < 3; ++p) {
            const double x = 8 + p * 8;
            const double y = p == 1 ? 9 : 12;
            cover(icon, kLight, disc(x, y, 3.5));
            cover(icon, kLight, ellipse(x, y + 12, 4.2, 6));
        }
        break;
    case 23: // a harp
        cover(icon, kWood, segment(6, 28, 6, 4, 1.5));
        cover(icon, kWood, segment(6, 4, 26, 12, 1.5));
        cover(icon, kWood, segment(26, 12, 10, 28, 1.5));
        // String tops drop 1.2 for every 3 pixels across, the slope of the top bar, while the
        // lower ends rise to stay within the slanting side.
        for (int s = 0; s < 5; ++s) cover(icon, kLight, segment(9 + s * 3, 5 + s * 1.2, 9 + s * 3, 26 - s * 3.2, 0.35));
        break;
    case 24: // world: a globe
        cover(icon, kBlue, disc(16, 16, 12));
        cover(icon, kGreen, ellipse(12, 12, 5, 4));
        cover(icon, kGreen, ellipse(20, 21, 5, 4));
        cover(icon, kDark, ring(16, 16, 11.5, 13));
        break;
    case 25: // a kit: two drums and a cymbal
        cover(icon, kBrass, ellipse(16, 6, 10, 2));
        cover(icon, kLight, segment(16, 6, 16, 14, 0.8));
        for (int d = 0; d < 2; ++d) {
            fill(icon, 3 + d * 15, 17, 14 + d * 15, 26, kRed);
            cover(icon, kLight, ellipse(8.5 + d * 15, 17, 5.5, 2.5));
        }
        break;
    case 26: // a note
        cover(icon, kLight, ellipse(11, 24, 5, 3.8));
        cover(icon, kLight, segment(15.5, 24, 15.5, 4, 1.2));
        cover(icon, kLight, segment(15.5, 4, 24, 11, 1.4));
        break;
    case 27: // a speaker
        fill(icon, 5, 11, 12, 21, kLight);
        cover(icon, kLight, [](double x, double y) { return x >= 11 && x <= 19 && std::fabs(y - 16) <= 5 + (x - 11) * 1.2; });
        cover(icon, kLight, [](double x, double y) { const double r = std::hypot(x - 16, y - 16); return x > 21 && r >= 8 && r <= 9.5; });
        cover(icon, kLight, [](double x, double y) { const double r = std::hypot(x - 16, y - 16); return x > 24 && r >= 12 && r <= 13.5; });
        break;
    // Also takes any index without a case of its own, so an added icon shows this motif until it
    // gets one.
    default: // 28, a new instrument: a waveform over keys
        cover(icon, kBrass, wave(3, 29, 1.2, [](double x) { return 9 - 5 * std::sin((x - 3) * 3.14159265358979 / 6.5); }));
        keys(icon, 17, 28);
        break;
    }
}

PngImage drawInstrumentIcon(int index)
{
    PngImage motif = blankPicture(kSize, kSize);
    drawMotif(motif, index);
    PngImage icon = blankPicture(kSize, kSize * 2);
    // A tile with rounded corners, its rim lit.
    coverShape(icon, 0, kSize, kSize, kSize * 2, kLitRim, roundedBox(0, kSize, kSize, kSize * 2, 3.0));
    // Drawn 2 pixels in from the rim on every side, so what stays visible of the first box is the
    // lit edge. Both must come before the motif is blended on top.
    coverShape(icon, 0, kSize, kSize, kSize * 2, kLitTile, roundedBox(2, kSize + 2, kSize - 2, kSize * 2 - 2, 2.0));
    for (int frame = 0; frame < 2; ++frame)
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const uint32_t pixel = motif.pixels[size_t(y) * kSize + size_t(x)];
                // The colour is made opaque and its alpha passed separately as coverage from 0 to
                // 1, so an edge pixel with alpha 128 is mixed in at about one half. Frame 0 fills
                // rows 0 to 31 and frame 1 rows 32 to 63.
                blend(icon, x, frame * kSize + y, pixel | 0xFF000000u, double(pixel >> 24) / 255.0);
            }
    return icon;
}

} // namespace

bool writeInstrumentIcons(const std::string& folder)
{
    for (int32_t index = 0; index < kInstrumentIconCount; ++index) {
        const std::string file = folder + "/PICTURE-" + std::to_string(kInstrumentIconPictures[index]) + ".png";
        // Stops at the first failure; icons written before it stay in the folder.
        if (!testing_support::writePng(file, drawInstrumentIcon(index))) return false;
    }
    return true;
}
