/*
 * Turns a stored impulse response into the one to convolve with, computing in double precision and
 * keeping floats. The setters only record values; RefreshResponse starts again from the untouched
 * source copy, so refreshes do not compound and a changed setting shows only after the next one.
 * Each channel is resampled, cut, split in two, filtered and stretched part by part, joined again
 * and then shaped by the envelope. Initialise has to come first, because it drops a response and a
 * processing rate set before it.
 */
#include "engine/effects/reverbs/BImpulsePreparation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Windowed-sinc resampling by `ratio` (output frames per input frame), the
// band limited to the lower of the two rates.
std::vector<double> resampledResponse(const std::vector<double>& x, double ratio)
{
    // An empty part has to leave here, or the minimum length of one below would turn it into a
    // silent frame.
    if (ratio == 1.0 || x.empty())
        return x;
    const double cutoff = std::min(1.0, ratio);
    // The kernel reaches to the 16th zero crossing on each side, which takes more input frames as
    // the cutoff falls: at ratio 0.5 it spans 32 frames each way.
    const double halfWidth = 16.0 / cutoff;
    const auto length = static_cast<int64_t>(std::llround(static_cast<double>(x.size()) * ratio));
    std::vector<double> out(static_cast<size_t>(std::max<int64_t>(length, 1)), 0.0);
    const auto last = static_cast<int64_t>(x.size()) - 1;
    for (size_t j = 0; j < out.size(); ++j) {
        const double t = static_cast<double>(j) / ratio;
        const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(t - halfWidth)));
        const int64_t end = std::min<int64_t>(last, static_cast<int64_t>(std::floor(t + halfWidth)));
        double sum = 0.0;
        for (int64_t i = first; i <= end; ++i) {
            const double d = t - static_cast<double>(i);
            const double a = std::numbers::pi * cutoff * d;
            const double sinc = d == 0.0 ? 1.0 : std::sin(a) / a;
            // A Blackman window: 1 at the centre (0.42 + 0.5 + 0.08) and 0 at halfWidth (0.42 -
            // 0.5 + 0.08), so the shortened sinc ends without a step.
            const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * d / halfWidth) +
                             0.08 * std::cos(2.0 * std::numbers::pi * d / halfWidth);
            // The factor cutoff makes up for the wider kernel, so the pass band keeps its level
            // when the rate goes down.
            sum += x[static_cast<size_t>(i)] * cutoff * sinc * w;
        }
        out[j] = sum;
    }
    return out;
}

// A second-order Butterworth low-pass or high-pass run over the part.
void filterPart(std::vector<double>& x, bool highPass, double frequency, double rate)
{
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    const double alpha = std::sin(w) / std::numbers::sqrt2;
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double b1 = (highPass ? -(1.0 + c) : 1.0 - c) / a0;
    const double b0 = (highPass ? (1.0 + c) : 1.0 - c) / (2.0 * a0);
    const double a1 = -2.0 * c / a0;
    const double a2 = (1.0 - alpha) / a0;
    // The filter starts from silence and the length stays the same, so whatever would still ring
    // after the part's end is dropped.
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (double& v : x) {
        const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        // Overwritten last, since x1 needs the unfiltered sample.
        v = y;
    }
}

} // namespace

void BImpulsePreparation::Initialise(int32_t engineRate, int32_t channels, int32_t)
{
    engineRate_ = engineRate;
    processingRate_ = static_cast<float>(engineRate);
    response_.assign(static_cast<size_t>(std::max(channels, 0)), {});
}

void BImpulsePreparation::SetResponse(const float* const* channels, int64_t frames, int32_t channelCount,
                                      float fileRate)
{
    fileRate_ = fileRate;
    response_.assign(static_cast<size_t>(std::max(channelCount, 0)), {});
    for (size_t c = 0; c < response_.size(); ++c)
        response_[c].assign(channels[c], channels[c] + std::max<int64_t>(frames, 0));
}

void BImpulsePreparation::SetParameter(int32_t id, float value)
{
    switch (id) {
    case kLengthFraction: lengthFraction_ = value; break;
    case kNormalise: normalise_ = value; break;
    case kOption105: option105_ = value; break;
    case kProcessingRate: processingRate_ = value; break;
    default: break;
    }
}

float BImpulsePreparation::GetParameter(int32_t id) const
{
    switch (id) {
    // A negative fraction means that none is set and reads as the whole length; values above 1
    // read as 1, so the cut in RefreshResponse can only shorten.
    case kLengthFraction: return lengthFraction_ < 0.0f ? 1.0f : std::min(lengthFraction_, 1.0f);
    case kNormalise: return normalise_;
    case kOption105: return option105_;
    case kProcessingRate: return processingRate_;
    default: return 0.0f;
    }
}

void BImpulsePreparation::RefreshSettings() {}

int32_t BImpulsePreparation::CreateFilter(int32_t type, int32_t part)
{
    // The new filter has frequency 0, which PreparePart passes over, so it does nothing until
    // SetFilter gives it a frequency. A part out of range goes to the nearest one: 5 becomes 1.
    filters_.push_back({type, std::clamp(part, 0, kParts - 1), 0.0f, true});
    return static_cast<int32_t>(filters_.size()) - 1;
}

void BImpulsePreparation::SetFilter(int32_t filter, float frequency, float, float)
{
    if (filter >= 0 && filter < static_cast<int32_t>(filters_.size()))
        filters_[static_cast<size_t>(filter)].frequency = frequency;
}

bool BImpulsePreparation::SetSizeRatio(float ratio, float, int32_t part)
{
    // The range test is negated so that a NaN ratio is refused as well.
    if (!(ratio >= 0.5f && ratio <= 1.5f) || part < 0 || part >= kParts)
        return false;
    sizeRatios_[part] = ratio;
    return true;
}

void BImpulsePreparation::SetEnvelope(const float (&levelsDb)[kEnvelopePoints],
                                      const float (&positions)[kEnvelopePoints])
{
    envelopeOn_ = true;
    std::copy(levelsDb, levelsDb + kEnvelopePoints, envelopeLevels_);
    std::copy(positions, positions + kEnvelopePoints, envelopePositions_);
}

void BImpulsePreparation::DestroyFilter(int32_t filter)
{
    // The slot stays in the list, because erasing it would shift the indices CreateFilter has
    // handed out.
    if (filter >= 0 && filter < static_cast<int32_t>(filters_.size()))
        filters_[static_cast<size_t>(filter)].live = false;
}

void BImpulsePreparation::PreparePart(const std::vector<double>& channel, int64_t begin, int64_t end, int32_t part,
                                      std::vector<double>& out) const
{
    std::vector<double> piece(channel.begin() + begin, channel.begin() + end);
    const double rate = processingRate_;
    for (const Filter& f : filters_) {
        if (!f.live || f.part != part)
            continue;
        // The audible band's ends leave the part as it is.
        if (f.type == kLowPass && f.frequency > 0.0f && f.frequency < std::min(20000.0, 0.45 * rate))
            filterPart(piece, false, f.frequency, rate);
        else if (f.type == kHighPass && f.frequency > 20.0f && f.frequency < 0.45 * rate)
            filterPart(piece, true, f.frequency, rate);
    }
    // Stretching after filtering moves the corner frequencies too: a low-pass at 6000 Hz with a
    // size ratio of 1.5 ends up at 4000 Hz.
    piece = resampledResponse(piece, sizeRatios_[part]);
    out.insert(out.end(), piece.begin(), piece.end());
}

void BImpulsePreparation::ApplyEnvelope(std::vector<double>& channel) const
{
    const double length = static_cast<double>(channel.size());
    for (size_t i = 0; i < channel.size(); ++i) {
        const double p = static_cast<double>(i) / length;
        int32_t k = 0;
        // Stops at the last segment, so that k + 1 remains a valid point even for positions beyond
        // the last one.
        while (k < kEnvelopePoints - 2 && p > envelopePositions_[k + 1])
            ++k;
        const double p0 = envelopePositions_[k];
        const double p1 = envelopePositions_[k + 1];
        // Clamping holds the first level before the first point and the last level after the last.
        // Two points at the same position would divide by zero, so the later level is taken.
        const double t = p1 > p0 ? std::clamp((p - p0) / (p1 - p0), 0.0, 1.0) : 1.0;
        // Levels are interpolated in decibels: halfway from 0 to -20 dB gives -10 dB, a factor of
        // about 0.316.
        const double db = envelopeLevels_[k] + t * (envelopeLevels_[k + 1] - envelopeLevels_[k]);
        channel[i] *= std::pow(10.0, db / 20.0);
    }
}

void BImpulsePreparation::RefreshResponse()
{
    // Cleared before the checks, so a refresh without a response or a valid rate leaves no
    // channels rather than the previous result.
    prepared_.clear();
    if (response_.empty() || !(fileRate_ > 0.0f) || !(processingRate_ > 0.0f))
        return;
    const double ratio = static_cast<double>(processingRate_) / fileRate_;
    for (const std::vector<float>& source : response_) {
        std::vector<double> channel = resampledResponse(std::vector<double>(source.begin(), source.end()), ratio);
        // At least one frame remains: 100 frames at a fraction of 0.005 would round down to 0 and
        // are kept as 1.
        if (lengthFraction_ >= 0.0f)
            channel.resize(static_cast<size_t>(
                std::max(1.0, std::floor(static_cast<double>(channel.size()) * GetParameter(kLengthFraction)))));
        // At 44100 Hz the early part takes 3528 frames. A shorter channel is early as a whole, and
        // its empty late part adds nothing.
        const auto split = std::min<int64_t>(static_cast<int64_t>(kEarlySeconds * processingRate_),
                                             static_cast<int64_t>(channel.size()));
        std::vector<double> shaped;
        // The early part must be appended first; with a size ratio of 1.2 its 3528 frames become
        // 4234, and the late part follows directly behind them.
        PreparePart(channel, 0, split, 0, shaped);
        PreparePart(channel, split, static_cast<int64_t>(channel.size()), 1, shaped);
        if (envelopeOn_)
            ApplyEnvelope(shaped);
        prepared_.emplace_back(shaped.begin(), shaped.end());
    }
}
