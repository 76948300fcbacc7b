/*
 * Measures how two renders differ and moves raw float samples to and from files. CompareRenders
 * gathers signal and error power in one pass, and DescribeDifference turns its result into a line
 * of text. RenderFileWriter collects buffers in a partial file beside the target, which commit
 * renames into place and the destructor removes if commit was never called.
 */
#include "app/RenderComparison.h"

#include "formats/files/BFile.h"
#include "formats/files/BPath.h"
#include "gp/HexText.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

namespace {

// Renders of a few minutes at most.
constexpr uint64_t kMaxRenderBytes = 1ull << 30;

// For ratios of power, hence the factor 10: a ratio of 100 is 20 dB. A ratio of 0 gives minus
// infinity.
double Decibels(double ratio) { return ratio > 0.0 ? 10.0 * std::log10(ratio) : -std::numeric_limits<double>::infinity(); }

} // namespace

void RenderHash::add(const float* samples, size_t count) noexcept { digest_.add(samples, count * sizeof(float)); }

std::string RenderHash::finish()
{
    const auto digest = digest_.finish();
    return OV::GP::toHex(digest.data(), digest.size());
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
        // The index counts samples, not frames: in stereo, sample 8821 lies in frame 4410. A
        // channel count below 1 is taken as 1, which avoids dividing by 0.
        if (d != 0.0 && difference.firstDifferentFrame < 0)
            difference.firstDifferentFrame = int64_t(i) / std::max(channels, 1);
    }
    // No error at all gives infinity, also when nothing was compared; a silent reference with any
    // error gives minus infinity.
    difference.snrDb = error > 0.0 ? Decibels(signal / error) : std::numeric_limits<double>::infinity();
    // The mean square over all samples, so a constant difference of 0.001 gives -60 dB. With
    // nothing to compare it stays at 0.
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

// partial_ is built from the member path_, because the argument has been moved from by then; path_
// must stay declared before it.
RenderFileWriter::RenderFileWriter(std::filesystem::path path)
    : path_(std::move(path)), partial_(path_.string() + ".part")
{
    open_ = file_.Open(BPath::FromFileSystemPath(partial_), true, true, BFileBase::kAnyType, nullptr, nullptr) == 0;
}

RenderFileWriter::~RenderFileWriter()
{
    if (open_)
        discard();
}

bool RenderFileWriter::add(const float* samples, size_t count)
{
    const uint64_t bytes = count * sizeof(float);
    // A short write answers false but leaves the file open; dropping the writer then removes the
    // partial file.
    return open_ && file_.Write(samples, bytes) == bytes;
}

bool RenderFileWriter::commit()
{
    if (!open_)
        return false;
    // Cleared before anything else, so the destructor does not discard a file that commit has
    // dealt with.
    open_ = false;
    std::error_code failure;
    // Closed before the rename, so that data still held back is written and a failing close keeps
    // the file from taking the target's place.
    if (file_.Close() == 0)
        std::filesystem::rename(partial_, path_, failure);
    else
        failure = std::make_error_code(std::errc::io_error);
    if (failure)
        std::filesystem::remove(partial_, failure);
    return !failure;
}

void RenderFileWriter::discard()
{
    open_ = false;
    file_.Close();
    std::error_code ignored;
    std::filesystem::remove(partial_, ignored);
}

bool ReadRenderFile(const std::filesystem::path& path, std::vector<float>& samples)
{
    BFile file;
    uint64_t size = 0;
    // Refused before the vector is touched: more than the limit, or a size such as 10 bytes that
    // is no whole number of floats.
    if (file.Open(BPath::FromFileSystemPath(path), false, false, BFileBase::kAnyType, &size, nullptr) != 0 ||
        size > kMaxRenderBytes || size % sizeof(float) != 0)
        return false;
    samples.resize(size / sizeof(float));
    return file.Read(samples.data(), size) == size;
}
