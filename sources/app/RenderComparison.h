#pragma once
// What the render gate says about a render: its hash, and how far it lies
// from another render of the same case. Any thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// SHA-256 of the float samples as they lie in memory (little-endian), in hex.
std::string RenderHash(const std::vector<float>& samples);

struct RenderDifference {
    double snrDb = 0.0;          // reference power over difference power; infinite when equal
    double rmsDifferenceDb = 0.0; // dB full scale
    double peakDifference = 0.0;
    int64_t firstDifferentFrame = -1; // -1 when every compared frame is equal
    bool sameLength = true;          // the shorter length is compared
};

// `channels` interleaved channels in both.
RenderDifference CompareRenders(const std::vector<float>& reference, const std::vector<float>& render,
                                int32_t channels);
// "SNR 96.3 dB, RMS difference -112.0 dBFS, peak difference 1.2e-05, first at frame 4410".
std::string DescribeDifference(const RenderDifference& difference);

// Raw float files, the samples as they lie in memory; false when the file
// cannot be written or read.
bool WriteRenderFile(const std::filesystem::path& path, const std::vector<float>& samples);
bool ReadRenderFile(const std::filesystem::path& path, std::vector<float>& samples);
