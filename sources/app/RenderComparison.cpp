#include "app/RenderComparison.h"

#include "formats/files/BFile.h"
#include "formats/files/BPath.h"
#include "gp/Digest.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Renders of a few minutes at most.
constexpr uint64_t kMaxRenderBytes = 1ull << 30;

double Decibels(double ratio) { return ratio > 0.0 ? 10.0 * std::log10(ratio) : -std::numeric_limits<double>::infinity(); }

} // namespace

std::string RenderHash(const std::vector<float>& samples)
{
    return OV::GP::digestHex(samples.data(), samples.size() * sizeof(float), OV::GP::kDigestSHA256);
}

RenderDifference CompareRenders(const std::vector<float>& reference, const std::vector<float>& render,
                                int32_t channels)
{
    RenderDifference difference;
    difference.sameLength = reference.size() == render.size();
    const size_t count = std::min(reference.size(), render.size());
    double signal = 0.0;
    double error = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double d = double(render[i]) - double(reference[i]);
        signal += double(reference[i]) * reference[i];
        error += d * d;
        difference.peakDifference = std::max(difference.peakDifference, std::fabs(d));
        if (d != 0.0 && difference.firstDifferentFrame < 0)
            difference.firstDifferentFrame = int64_t(i) / std::max(channels, 1);
    }
    difference.snrDb = error > 0.0 ? Decibels(signal / error) : std::numeric_limits<double>::infinity();
    difference.rmsDifferenceDb = count > 0 ? Decibels(error / double(count)) : 0.0;
    return difference;
}

std::string DescribeDifference(const RenderDifference& difference)
{
    std::string text = fmt::format("SNR {:.1f} dB, RMS difference {:.1f} dBFS, peak difference {:.3g}",
                                   difference.snrDb, difference.rmsDifferenceDb, difference.peakDifference);
    if (difference.firstDifferentFrame >= 0)
        text += fmt::format(", first at frame {}", difference.firstDifferentFrame);
    if (!difference.sameLength)
        text += ", lengths differ";
    return text;
}

bool WriteRenderFile(const std::filesystem::path& path, const std::vector<float>& samples)
{
    BFile file;
    const uint64_t bytes = samples.size() * sizeof(float);
    return file.Open(BPath::FromFileSystemPath(path), true, true, BFileBase::kAnyType, nullptr, nullptr) == 0 &&
           file.Write(samples.data(), bytes) == bytes && file.Close() == 0;
}

bool ReadRenderFile(const std::filesystem::path& path, std::vector<float>& samples)
{
    BFile file;
    uint64_t size = 0;
    if (file.Open(BPath::FromFileSystemPath(path), false, false, BFileBase::kAnyType, &size, nullptr) != 0 ||
        size > kMaxRenderBytes || size % sizeof(float) != 0)
        return false;
    samples.resize(size / sizeof(float));
    return file.Read(samples.data(), size) == size;
}
