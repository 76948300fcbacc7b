/*
 * Resets a point curve and moves it to and from a stream as an active byte, a count byte and three
 * floats per point. Both readers consume the whole record, however many points it claims, so that
 * the next record starts at the right place.
 */
#include "engine/parblocks/BModCurve.h"

#include "gp/Stream.h"

#include <algorithm>

namespace {

// False when either side is NaN, and for 0 against -0.
bool Differs(float stored, float read)
{
    return read < stored || read > stored;
}

// Points beyond the 32 the curve holds are read and dropped, so that what
// follows the record is read from the right place.
void DropSurplusPoints(OV::GP::Stream& stream, int32_t storedCount)
{
    // A stored count of 35 skips three points, nine floats; a count of 32 or less, negative ones
    // included, skips nothing.
    for (int32_t i = BModCurve::kMaxPoints; i < storedCount; ++i) {
        stream.readFloat();
        stream.readFloat();
        stream.readFloat();
    }
}

} // namespace

void BModCurve::Reset()
{
    active = 1;
    for (Point& point : points)
        point = Point{};
    points[1] = {1.0f, 1.0f, 0.0f};
    pointCount = 2;
}

void BModCurve::Write(OV::GP::Stream& stream) const
{
    stream.writeUInt8(active);
    stream.writeInt8(static_cast<int8_t>(pointCount));
    for (int32_t i = 0; i < pointCount && i < kMaxPoints; ++i) {
        stream.writeFloat(points[i].x);
        stream.writeFloat(points[i].y);
        stream.writeFloat(points[i].c);
    }
}

void BModCurve::Read(OV::GP::Stream& stream)
{
    active = stream.readUInt8();
    // The byte is taken as signed: 200 becomes -56 and is clamped to no points. Points past the
    // new count keep their old values.
    const int32_t count = static_cast<int8_t>(stream.readUInt8());
    pointCount = std::clamp(count, 0, kMaxPoints);
    for (int32_t i = 0; i < pointCount; ++i) {
        points[i].x = stream.readFloat();
        points[i].y = stream.readFloat();
        points[i].c = stream.readFloat();
    }
    // Needs the count as stored, since the clamped one would hide the surplus.
    DropSurplusPoints(stream, count);
}

bool BModCurve::ReadIfChanged(OV::GP::Stream& stream)
{
    bool changed = false;
    const uint8_t newActive = stream.readUInt8();
    if (newActive != active) {
        active = newActive;
        changed = true;
    }
    const int32_t storedCount = static_cast<int8_t>(stream.readUInt8());
    const int32_t count = std::clamp(storedCount, 0, kMaxPoints);
    if (count != pointCount) {
        pointCount = count;
        changed = true;
    }
    for (int32_t i = 0; i < count; ++i) {
        Point& point = points[i];
        for (float* coordinate : {&point.x, &point.y, &point.c}) {
            const float read = stream.readFloat();
            if (Differs(*coordinate, read)) {
                *coordinate = read;
                changed = true;
            }
        }
    }
    DropSurplusPoints(stream, storedCount);
    return changed;
}
