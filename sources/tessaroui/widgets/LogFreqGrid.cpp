/*
 * Both grids fill their rectangle and then draw dotted lines over it, mapping each frequency to a
 * pixel column through ColumnOf. Lines that fall outside the rectangle are skipped one by one, so
 * the frequency tables need not match the axis range.
 */
#include "tessaroui/widgets/LogFreqGrid.h"

#include "uia/Picture.h"

#include <cmath>

namespace {

// 1 / ln(1024): the width spans ten octaves.
constexpr double kPerNaturalLog = 0.14426950408889636;
// The scaled logarithm of the left edge's frequency: ln(21.5) * 0.14427 is about 0.4428.
constexpr double kAxisStart = 0.44285;
constexpr double kPlainLines[] = {20, 30, 40, 50, 100, 200, 300, 400, 500, 1000, 2000, 3000, 4000, 5000, 10000, 20000};

} // namespace

int32_t LogFreqGrid::ColumnOf(double frequency, int32_t left, int32_t width)
{
    // For 1000 Hz, left 0 and width 500: (0.99658 - 0.44285) * 500 + 0.5 = 277.36, cut to 277,
    // plus 1 gives column 278. At that width 20 Hz lands on -3 and is not drawn.
    return left + int32_t(std::trunc((std::log(frequency) * kPerNaturalLog - kAxisStart) * width + 0.5)) + 1;
}

void LogFreqGrid::drawDottedVLine(OV::UIA::Picture& picture, double frequency, uint32_t colour) const
{
    const int32_t x = ColumnOf(frequency, rect_.left, rect_.width());
    if (x < rect_.left || x >= rect_.right) return;
    for (int32_t y = rect_.top; y < rect_.bottom; y += 2) picture.drawHLine(x, y, 1, colour);
}

void LogFreqGrid::draw(OV::UIA::Picture& picture)
{
    if (rect_.width() <= 0 || rect_.height() <= 0) return;
    picture.fillRect(rect_.left, rect_.top, rect_.width(), rect_.height(), backgroundColour);
    const int32_t h = rect_.height();
    // The line colour with its alpha replaced by half: 0xFF494949 becomes 0x80494949.
    const uint32_t faint = (lineColour & 0x00FFFFFFu) | 0x80000000u;
    const struct {
        int32_t y;
        uint32_t colour;
    } rows[] = {{rect_.top + h / 2, lineColour}, {rect_.top + h / 4, faint}, {rect_.bottom - h / 4, faint}};
    for (const auto& row : rows) {
        if (row.y < rect_.top || row.y >= rect_.bottom) continue;
        for (int32_t x = rect_.left; x < rect_.right; x += 2) picture.drawHLine(x, row.y, 1, row.colour);
    }
    for (const double frequency : kPlainLines) drawDottedVLine(picture, frequency, lineColour);
}

void LogFreqGridNoHorz::draw(OV::UIA::Picture& picture)
{
    if (rect_.width() <= 0 || rect_.height() <= 0) return;
    picture.fillRect(rect_.left, rect_.top, rect_.width(), rect_.height(), backgroundColour);
    // 20 .. 90, 100 .. 900, 1000 .. 9000, then 10000 and 20000 Hz.
    for (const double frequency : {20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 80.0, 90.0})
        drawDottedVLine(picture, frequency, lineColour);
    // Step 1 is the decade itself. The loop stops after 9000 because 30000 Hz and up lie beyond
    // the axis.
    for (double decade = 100; decade <= 1000; decade *= 10)
        for (int32_t step = 1; step <= 9; ++step)
            drawDottedVLine(picture, decade * step, step == 1 ? decadeColour : lineColour);
    drawDottedVLine(picture, 10000, decadeColour);
    drawDottedVLine(picture, 20000, lineColour);
}
