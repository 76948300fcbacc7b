/*
 * Moves a fractional write position round a ring of cells and derives from it both the cells to
 * fill and the point to read. Each sample needs write(), read() and advance() in turn: write()
 * fills the cells the previous advance() crossed, and read() uses that same advance to tell how
 * far its own point has moved. Because read() also filters cells in place, it must run once per
 * advance. reset() caches the ring's mask, so it must follow a change of buffer or size.
 */
#include "dsp/echora/VarispeedHead.h"

#include "dsp/echora/ColourStageHelpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::DSP {

namespace {

constexpr float kHeadDamping = 1.4f;
constexpr int32_t kMostCellsFiltered = 15;

} // namespace

float cubicRingRead(const float* ring, int32_t mask, double position)
{
    const double whole = std::floor(position);
    // The mask also wraps positions below zero: with a mask of 7, position -0.25 gives cell 7 and
    // f = 0.75.
    const int32_t n = static_cast<int32_t>(static_cast<int64_t>(whole) & mask);
    const float f = static_cast<float>(position - whole);
    const float p0 = ring[n];
    if (f == 0.0f)
        return p0;
    const float pm = ring[(n - 1) & mask];
    const float p1 = ring[(n + 1) & mask];
    const float p2 = ring[(n + 2) & mask];
    return p0 + 0.5f * f * (p1 - pm) + f * f * (pm - 2.5f * p0 + 2.0f * p1 - 0.5f * p2) +
           f * f * f * (1.5f * p0 - 0.5f * pm - 1.5f * p1 + 0.5f * p2);
}

void VarispeedHead::reset(ReadKind kind)
{
    kind_ = kind;
    mask_ = cells_ != nullptr && cells_->size() > 0 ? cells_->size() - 1 : 0;
    writePos_ = 0.0;
    cellsToWrite_ = 0;
    lastAdvance_ = 0.0;
    x1_ = x2_ = 0.0f;
    previousDistance_ = 0.0;
    previousRead_ = 0.0;
    lowPass_.clear();
    lowPass_.setGainAndDamping(tanSeries(std::numbers::pi_v<float> * 0.5f), kHeadDamping);
}

void VarispeedHead::write(float x)
{
    if (mask_ == 0)
        return;
    float* ring = cells_->data();
    const int32_t base = static_cast<int32_t>(writePos_);
    const float frac = static_cast<float>(writePos_ - static_cast<double>(base));
    // The quadratic through the new sample and the two before it, at the
    // time each crossed cell lies behind the write position. Faster than a
    // cell per sample the cells share the last sample's span: counted in
    // cells, the far ones lay many samples back on the curve, where it runs
    // far beyond its three points and a feedback loop beyond any bound.
    const float cellsPerSample = static_cast<float>(std::max(lastAdvance_, 1.0));
    for (int32_t i = 0; i < cellsToWrite_; ++i) {
        // t is 0 at the new sample, -1 at x1_ and -2 at x2_. After an advance of 4 to position
        // 10.5, cells 10, 9, 8 and 7 take t = -0.125, -0.375, -0.625 and -0.875.
        const float t = -(static_cast<float>(i) + frac) / cellsPerSample;
        const float value = x * (t + 1.0f) * (t + 2.0f) * 0.5f - x1_ * t * (t + 2.0f) + x2_ * t * (t + 1.0f) * 0.5f;
        ring[(base - i) & mask_] = value;
    }
    x2_ = x1_;
    x1_ = x;
}

float VarispeedHead::read(double distance)
{
    if (mask_ == 0)
        return 0.0f;
    float* ring = cells_->data();
    const double size = static_cast<double>(mask_) + 1.0;
    double a = writePos_ - std::clamp(distance, 0.0, size - 4.0);
    if (a < 0.0)
        a += size;

    const double moved = previousDistance_ - distance + lastAdvance_;
    const double crossed = std::floor(previousRead_ + moved) - std::floor(previousRead_);
    if (crossed >= 1.0) {
        const int32_t c = static_cast<int32_t>(std::min(crossed, static_cast<double>(kMostCellsFiltered)));
        const float r = static_cast<float>(std::clamp(1.0 / std::fabs(moved), 0.2, 1.0));
        lowPass_.setGainAndDamping(tanSeries(std::numbers::pi_v<float> * r * 0.5f), kHeadDamping);
        const int32_t top = static_cast<int32_t>(a);
        // The cubic read reaches two cells past its own, so the filter runs that far ahead: with
        // top = 10 and c = 2 the new cells are 11 and 12.
        for (int32_t m = top - c + 3; m <= top + 2; ++m) {
            float& cell = ring[m & mask_];
            lowPass_.process(cell);
            cell = lowPass_.low;
        }
    }
    previousDistance_ = distance;
    previousRead_ = a;

    const int32_t n = static_cast<int32_t>(a);
    switch (kind_) {
    case nearest:
        return ring[static_cast<int32_t>(a + 0.5) & mask_];
    case linear: {
        const float f = static_cast<float>(a - static_cast<double>(n));
        return ring[n & mask_] + f * (ring[(n + 1) & mask_] - ring[n & mask_]);
    }
    case cubic:
        break;
    }
    return cubicRingRead(ring, mask_, a);
}

void VarispeedHead::advance(double speed)
{
    if (mask_ == 0)
        return;
    const double next = writePos_ + speed;
    // Counted before the wrap, so it stays positive: in a ring of 8, 7.5 + 2 crosses 9 - 7 = 2
    // cells and lands on 1.5. The single subtraction below needs a speed no larger than the ring.
    cellsToWrite_ = static_cast<int32_t>(next) - static_cast<int32_t>(writePos_);
    lastAdvance_ = speed;
    const double size = static_cast<double>(mask_) + 1.0;
    writePos_ = next >= size ? next - size : next;
}

} // namespace OV::DSP
