#pragma once
// What the render gate says about a render: its hash, and how far it lies
// from another render of the same case. Any thread.

#include "formats/files/BFile.h"
#include "gp/Sha256.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// SHA-256 of the float samples as they lie in memory (little-endian), in hex,
// taken buffer by buffer.
class RenderHash {
public:
    void add(const float* samples, size_t count) noexcept;
    // The hex digest of everything added; spent afterwards.
    std::string finish();

private:
    OV::GP::Sha256Stream digest_;
};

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

// A raw float file, the samples as they lie in memory, written buffer by
// buffer beside its place ("<path>.part") and put there by `commit`, so that
// a render that fails, or a writer dropped uncommitted, leaves what was there.
class RenderFileWriter {
public:
    explicit RenderFileWriter(std::filesystem::path path);
    ~RenderFileWriter();
    RenderFileWriter(const RenderFileWriter&) = delete;
    RenderFileWriter& operator=(const RenderFileWriter&) = delete;

    bool isOpen() const { return open_; }
    bool add(const float* samples, size_t count);
    bool commit();

private:
    void discard();

    const std::filesystem::path path_;
    const std::filesystem::path partial_;
    BFile file_;
    bool open_ = false;
};

// False when the file cannot be read or holds no whole number of floats.
bool ReadRenderFile(const std::filesystem::path& path, std::vector<float>& samples);
