#pragma once
// Where direct-from-disk playback of a sample starts and how many bytes of it
// must stay resident (the read-ahead), rounded up to whole 6144-byte units so
// that every channel layout of 16, 24 and 32 bits ends on a frame boundary.

#include <cstdint>

class BSampleInfo;

struct DFDStream {
    static constexpr int64_t kGranule = 6144;
    static constexpr int64_t kDefaultPreloadSize = 61440;

    // What the zone and its group say.
    bool fromDisk = false;     // the group plays its samples from disk
    bool reverse = false;      // the group plays backwards
    int64_t preloadSize = kDefaultPreloadSize; // bytes per channel
    int64_t sampleStart = 0;   // frames
    int64_t sampleEndOffset = 0; // frames before the sample's end
    int64_t startModRange = 0; // frames the start may be modulated by; negative: take the sample's length
    // Frames of the zone's sample when it is held wholly in memory and the zone
    // is not purged, else 0: the start modulation range when none is given.
    int64_t heldSampleFrames = 0;

    // The result.
    int32_t formatCode = -1;
    int32_t channelCount = 0;
    int64_t startPosition = 0;
    int64_t preloadLength = 0; // bytes; negative for reverse playback
    uint8_t valid = 0;

    // Fills the result for a sample of `bits` per sample, `channels` and
    // `frames`; returns the preload length.
    static int64_t ComputeStartPosition(DFDStream& stream, int32_t bits, int32_t channels, int64_t frames);

    // The read-ahead of a sample's information record: 0 stays 0 (the whole
    // sample is resident); any other size is rounded up to whole units, its
    // sign (the direction) kept, and streaming starts at frame 0.
    static int64_t ComputeStartPosition(BSampleInfo& info, int32_t bits, int32_t channels, int64_t frames);

    static int64_t RoundUp(int64_t bytes) { return (bytes + kGranule - 1) / kGranule * kGranule; }
};
