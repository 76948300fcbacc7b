#include "dsp/echora/EchoraTiming.h"

#include <algorithm>
#include <cmath>

namespace OV::DSP {

namespace {

struct NoteKind {
    int32_t first;
    int32_t base;
    double factor;
};

NoteKind noteKind(EchoraTiming::SyncType kind)
{
    switch (kind) {
    case EchoraTiming::Dotted: return {21, 25, 1.5};
    case EchoraTiming::Triplet: return {11, 15, 2.0 / 3.0};
    default: return {1, 5, 1.0};
    }
}

constexpr int32_t kNotesPerKind = 8;
constexpr double kBinWidth = 1.0 / kNotesPerKind;

} // namespace

EchoraTiming::SyncType EchoraTiming::syncTypeForValue(float x)
{
    const float bin = std::floor(4.0f * std::clamp(x, 0.0f, 1.0f));
    return static_cast<SyncType>(std::min(3, static_cast<int32_t>(bin)));
}

int32_t EchoraTiming::firstIndex(SyncType kind) { return noteKind(kind).first; }

int32_t EchoraTiming::lastIndex(SyncType kind) { return noteKind(kind).first + kNotesPerKind - 1; }

double EchoraTiming::unclampedMs(int32_t index, SyncType kind, double bpm)
{
    const NoteKind k = noteKind(kind);
    return 60000.0 / (std::exp2(static_cast<double>(k.base - index)) * bpm) * k.factor;
}

double EchoraTiming::noteDurationMs(int32_t index, SyncType kind, double bpm)
{
    return std::clamp(unclampedMs(index, kind, bpm), 0.0, kLongestMs);
}

int32_t EchoraTiming::noteIndexForValue(float x, SyncType kind, bool fit, double bpm)
{
    // Values outside 0..1 would index past the range.
    x = std::clamp(x, 0.0f, 1.0f);
    const int32_t first = firstIndex(kind) - 1;
    int32_t index = x == 1.0f ? lastIndex(kind)
                              : first + static_cast<int32_t>(static_cast<float>(kNotesPerKind) * x) + 1;
    if (fit) {
        while (index > first && unclampedMs(index, kind, bpm) > kLongestMs)
            --index;
        if (index == first)
            index = first + 1;
    }
    return index;
}

float EchoraTiming::valueForNoteIndex(int32_t index, SyncType kind, bool edges, float x, double bpm)
{
    const int32_t first = firstIndex(kind) - 1;
    const double start = (index - first - 1) * kBinWidth;
    const double centre = start + kBinWidth * 0.5;
    if (edges) {
        if (index == firstIndex(kind))
            return 0.0f;
        if (index == lastIndex(kind))
            return 1.0f;
        return static_cast<float>(centre);
    }
    if (index != noteIndexForValue(x, kind, false, bpm))
        return static_cast<float>(centre + kBinWidth * 0.49999);
    const bool last = index == lastIndex(kind);
    const bool inside = x >= start && (last ? x <= 1.0 : x < start + kBinWidth);
    return inside ? x : static_cast<float>(centre);
}

int32_t EchoraTiming::nearestNoteIndex(double ms, SyncType kind, double bpm)
{
    int32_t index = lastIndex(kind);
    for (int32_t i = firstIndex(kind); i <= lastIndex(kind); ++i) {
        if (unclampedMs(i, kind, bpm) >= ms) {
            index = i;
            break;
        }
    }
    if (index > firstIndex(kind)) {
        const double previous = unclampedMs(index - 1, kind, bpm);
        if (ms - previous < unclampedMs(index, kind, bpm) - ms)
            --index;
    }
    return index;
}

int32_t EchoraTiming::convertNoteIndex(int32_t index, SyncType to, SyncType from, double bpm)
{
    int32_t converted = index - firstIndex(from) + firstIndex(to);
    converted = std::clamp(converted, firstIndex(to), lastIndex(to));
    while (converted > firstIndex(to) && unclampedMs(converted, to, bpm) > kLongestMs)
        --converted;
    return converted;
}

} // namespace OV::DSP
