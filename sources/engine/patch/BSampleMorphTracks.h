#pragma once
// A sample's morph analysis: per channel the spectrum of the inverse filter
// (track A) and of the forward filter (track B), 1602 complex values each,
// the last one spare. Never changed once published: a new analysis makes a
// new object, and a morph map built from the old one keeps it alive.

#include <complex>
#include <cstdint>
#include <vector>

struct BSampleMorphTracks {
    static constexpr int32_t kEntries = 1602;
    static constexpr int32_t kUsedEntries = 1601;
    // Bytes of one track of one channel.
    static constexpr int32_t kTrackBytes = kEntries * 8;

    explicit BSampleMorphTracks(int32_t channelCount)
        : channels(channelCount), inverse(size_t(channelCount) * kEntries), forward(size_t(channelCount) * kEntries)
    {
    }

    std::complex<float>* Inverse(int32_t channel) { return inverse.data() + size_t(channel) * kEntries; }
    std::complex<float>* Forward(int32_t channel) { return forward.data() + size_t(channel) * kEntries; }
    const std::complex<float>* Inverse(int32_t channel) const { return inverse.data() + size_t(channel) * kEntries; }
    const std::complex<float>* Forward(int32_t channel) const { return forward.data() + size_t(channel) * kEntries; }

    int32_t channels;
    std::vector<std::complex<float>> inverse;
    std::vector<std::complex<float>> forward;
};
