#include "tessaroui/widgets/SimpleWaveFormDisplay.h"

#include "uia/Picture.h"

#include <algorithm>

void SimpleWaveFormDisplay::draw(OV::UIA::Picture& picture)
{
    const int32_t yc = int32_t(float(rect_.top) + float(rect_.height()) * 0.5f);
    const float g = float(rect_.height()) * 0.5f;
    picture.drawHLine(rect_.left, yc, rect_.width(), 0xff59959e);
    int32_t previousUpper = 0;
    int32_t previousLower = 0;
    const auto columns = int32_t(std::min<size_t>(columnValues.size() / 2, size_t(std::max(rect_.width(), 0))));
    for (int32_t c = 0; c < columns; ++c) {
        const int32_t x = rect_.left + c;
        const auto a = int32_t(g * columnValues[size_t(c) * 2]);
        const auto b = int32_t(g * columnValues[size_t(c) * 2 + 1]);
        const int32_t upper = yc - std::max(a, b);
        int32_t lower = yc - std::min(a, b);
        if (upper == lower) ++lower;
        picture.drawVLine(x, upper, lower - upper, waveColour);
        // Steep runs stay joined across columns.
        if (c > 0 && previousLower < upper) picture.drawLine(x - 1, previousLower, x, upper, waveColour);
        if (c > 0 && previousUpper > lower) picture.drawLine(x - 1, previousUpper, x, lower, waveColour);
        previousUpper = upper;
        previousLower = lower;
    }
}
