#include "engine/render/BGroupChannelLevels.h"

#include "dsp/BufferKernels.h"
#include "engine/processing/BEngineRenderState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

static_assert(BGroupChannelLevels::kThreads == BEngineRenderState::kMaxThreads, "rows for every render thread");
static_assert(BGroupChannelLevels::kThreads % 8 == 0, "the marks are read eight at a time");
static_assert(std::is_trivial_v<BGroupMeterRows>, "rows made by calloc");

namespace {

// The panel only lowers a peak to 0, the audio thread only raises it; a
// reading between the load and the exchange makes the exchange fail and the
// peak is raised from 0.
void Raise(std::atomic<float>& published, float peak)
{
    float seen = published.load(std::memory_order_relaxed);
    while (peak > seen && !published.compare_exchange_weak(seen, peak, std::memory_order_relaxed))
        ;
}

} // namespace

void BGroupMeterRows::Add(int32_t row, const float* data, float gain, int32_t offset, int32_t frames)
{
    if (row < 0 || row >= kRows || offset < 0 || frames <= 0 || offset + frames > kFrames)
        return;
    float* to = rows[row];
    if (!IsUsed(row)) {
        std::fill(to, to + offset + frames, 0.0f);
        used |= 1u << row;
    }
    for (int32_t k = 0; k < frames; ++k)
        to[offset + k] += gain * data[k];
}

// Zeroed by the allocator, not by a write: the 2 MB stay off the resident
// size until a thread meters into them.
BGroupChannelLevels::BGroupChannelLevels()
    : rows_(static_cast<BGroupMeterRows*>(std::calloc(size_t(kThreads) * 2, sizeof(BGroupMeterRows))))
{
    if (rows_ == nullptr)
        throw std::bad_alloc();
}

void BGroupChannelLevels::Release()
{
    // A release without its subscription never takes the count below 0.
    int32_t users = users_.load(std::memory_order_relaxed);
    while (users > 0 && !users_.compare_exchange_weak(users, users - 1, std::memory_order_relaxed))
        ;
}

float BGroupChannelLevels::SummedPeak(int32_t side, int32_t row, int32_t frames) const
{
    const float* first = nullptr;
    int32_t more = 0;
    const float* others[kThreads];
    for (int32_t t = 0; t < kThreads; ++t) {
        const BGroupMeterRows& rows = rows_[size_t(t) * 2 + size_t(side)];
        if (!rows.IsUsed(row))
            continue;
        if (first == nullptr)
            first = rows.rows[row];
        else
            others[more++] = rows.rows[row];
    }
    if (first == nullptr)
        return 0.0f;
    if (more == 0)
        return PeakMagnitude(first, frames);
    float peak = 0.0f;
    for (int32_t k = 0; k < frames; ++k) {
        float sum = first[k];
        for (int32_t o = 0; o < more; ++o)
            sum += others[o][k];
        peak = std::max(peak, std::fabs(sum));
    }
    return peak;
}

void BGroupChannelLevels::Publish(int32_t frames)
{
    frames = std::clamp(frames, 0, BGroupMeterRows::kFrames);
    for (int32_t c = 0; c < kChannels && IsShown(); ++c) {
        Raise(inputs_[c], SummedPeak(0, c, frames));
        Raise(outputs_[c], SummedPeak(1, c, frames));
    }
    // Only rows a voice used are written: the others stay untouched pages.
    uint64_t marks[kThreads / 8];
    std::memcpy(marks, handedOut_, sizeof marks);
    uint64_t any = 0;
    for (uint64_t word : marks)
        any |= word;
    if (any == 0)
        return;
    for (int32_t t = 0; t < kThreads; ++t) {
        if (handedOut_[t] == 0)
            continue;
        handedOut_[t] = 0;
        for (int32_t side = 0; side < 2; ++side)
            if (rows_[size_t(t) * 2 + size_t(side)].used != 0)
                rows_[size_t(t) * 2 + size_t(side)].used = 0;
    }
}

BGroupChannelLevels::Peaks BGroupChannelLevels::Take()
{
    Peaks peaks;
    for (int32_t c = 0; c < kChannels; ++c) {
        peaks.inputs[c] = inputs_[c].exchange(0.0f, std::memory_order_relaxed);
        peaks.outputs[c] = outputs_[c].exchange(0.0f, std::memory_order_relaxed);
    }
    return peaks;
}
