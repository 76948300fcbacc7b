#pragma once
// What the waveform displays draw of a sample: per peak of 128 frames and
// channel a (minimum, maximum) pair in 16 bits, peak k of channel c at pair
// k x channels + c. Kept in an overview file beside the sample (extension
// "qov" in the sample's side folder) or inside a file at a known offset.

#include "formats/files/BPath.h"

#include <cstdint>
#include <string>
#include <vector>

struct BSampleOverview {
    static constexpr uint32_t kMagic = 0x0040179F;
    static constexpr uint32_t kVersionPlain = 256;
    static constexpr uint32_t kVersionWithExtension = 272;
    static constexpr size_t kHeaderBytes = 28;
    static constexpr size_t kExtensionBytes = 8;

    int32_t format = 16;
    int32_t channelCount = 0;
    int32_t peakCount = 0;
    float sampleRate = 0.0f;
    int32_t framesPerPeak = 128;
    bool valid = false;
    // Upper-case extension of the sample the overview was made from.
    std::string extension;
    std::vector<int16_t> pairs;
    // Renewed whenever the pairs are filled, so a reader that keeps an answer
    // tells a refilled table (or one made where a freed one was) from the one
    // it read.
    uint64_t serial = NextSerial();

    static uint64_t NextSerial();

    // Reads the overview of the sample at `samplePath`: at `offset` in that
    // file, or (offset 0 or less) from its side file, which must not be older
    // than the sample and must have been made for a sample of the same
    // extension. False, leaving this overview as it was, for anything else.
    bool Load(const BPath& samplePath, int64_t offset);
    // Writes the side file of the sample, replacing an older one only once
    // the new one is complete; false when it cannot be written.
    bool Save(const BPath& samplePath) const;
};
