/*
 * Resamples by keeping recent input of each channel in a ring and forming each output as a dot
 * product of that ring with filter weights for the output's position. setRates chooses the mode
 * and builds the filter; process and processBlocks gather the active channels into per-call arrays
 * and hand them to run, or call advance when there are none. The filtering modes share two pieces
 * of timing: pending_, the input frames owed to the histories before the next output is due, and
 * phase_, the fractional position in units of 1/divisor_. Both carry over between calls, so a
 * stream may be cut into blocks of any size.
 */
#include "ab/SampleRateConverter.h"

#include "ab/AudioBlock.h"
#include "ab/KaiserSinc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace OV::AB {

namespace {

// A symmetric interpolation kernel cut into polynomial pieces, one per unit of distance from the
// centre. Storing it over |x| halves the table; setUpArbitrary restores the sign.
struct ConverterKernel {
    uint32_t taps;
    uint32_t order;
    // taps / 2 rows of order + 1 coefficients, each a polynomial in |x|.
    const float* rows;
};

// Entry i of row r multiplies |x|^i for r <= |x| < r + 1, with |x| measured from the kernel's
// centre, not from the row's start. Neighbouring rows meet: at |x| = 1 the first gives 1 - 2.5 +
// 1.5 = 0 and the second 2 - 4 + 2.5 - 0.5 = 0.
constexpr float kCatmullRomRows[] = {1.0f, 0.0f, -2.5f, 1.5f, 2.0f, -4.0f, 2.5f, -0.5f};
constexpr float kKeysSixPointRows[] = {
    1.0f, 0.0f, -7.0f / 3.0f, 4.0f / 3.0f,
    2.5f, -59.0f / 12.0f, 3.0f, -7.0f / 12.0f,
    -1.5f, 1.75f, -2.0f / 3.0f, 1.0f / 12.0f,
};
constexpr float kQuinticRows[] = {
    1.0f, 0.0f, -1.87302399f, -0.0835108012f, 1.57484603f, -0.618311226f,
    0.451441675f, 3.10433793f, -8.84603691f, 7.73408079f, -2.81585836f, 0.372034907f,
    9.00938606f, -21.7275257f, 19.6527004f, -8.48140812f, 1.76715064f, -0.14338401f,
    -5.90981865f, 10.3496838f, -6.88088322f, 2.20463395f, -0.343589604f, 0.0209644325f,
};
// Indexed by the clamped quality, so the number of entries must match the clamp in setUpArbitrary.
constexpr ConverterKernel kConverterKernels[] = {
    {4, 3, kCatmullRomRows},
    {6, 3, kKeysSixPointRows},
    {8, 5, kQuinticRows},
};

// Taps of the integer modes' windowed sinc and its half length.
constexpr uint32_t kSincTaps = 16;
// Also the index of the centre sample in an up-sampling window, which runUp outputs unfiltered at
// phase 0.
constexpr float kSincHalf = 8.0f;
constexpr float kSincBeta = 8.0f;

// Four running sums, so the taps are added four at a time; length is a multiple of 4.
float converterDot(const float* samples, const float* weights, uint32_t length)
{
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t j = 0; j < length; j += 4)
        for (uint32_t lane = 0; lane < 4; ++lane) sum[lane] += samples[j + lane] * weights[j + lane];
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

bool isWhole(float value) { return value == std::floor(value); }

int32_t scaledMarkerValue(int32_t value, float ratio)
{
    // Rounds with the current rounding mode, by default ties to even: 5 at ratio 0.5 is 2.5 and
    // gives 2. The clamp comes before the cast because converting an out-of-range double to
    // int32_t is undefined, and its upper limit keeps a scaled value from equalling kEnd.
    const double scaled = std::nearbyint(double(value) * double(ratio));
    return int32_t(std::clamp(scaled, double(std::numeric_limits<int32_t>::min()), double(FrameMarkers::kEnd - 1)));
}

} // namespace

bool SampleRateConverter::setRates(float sourceRate, float targetRate, uint32_t channels, int quality)
{
    if (mode_ != kNotSetUp && sourceRate == sourceRate_ && targetRate == targetRate_ && channels == channels_)
        return true;
    release();
    // Written as a negated "in range" test so that a NaN rate, for which every comparison is
    // false, is refused too. release has already run, so a refusal leaves the converter not set
    // up.
    if (!(sourceRate >= kMinRate && sourceRate <= kMaxRate && targetRate >= kMinRate && targetRate <= kMaxRate) ||
        channels == 0 || channels > kMaxChannels)
        return false;

    sourceRate_ = sourceRate;
    targetRate_ = targetRate;
    ratio_ = targetRate / sourceRate;
    // Splits the input advance per output into whole frames and a rest: sourceRate = step_ *
    // targetRate + remainder_. 48000 to 44100 gives step_ 1 and remainder_ 3900; 44100 to 48000
    // gives 0 and 44100. The rate limits bound the loop to 1536 rounds.
    step_ = 0;
    float rest = sourceRate;
    while (rest >= targetRate) {
        rest -= targetRate;
        ++step_;
    }
    remainder_ = rest;
    divisor_ = targetRate;
    try {
        if (ratio_ == 1.0f) {
            mode_ = kCopy;
            latency_ = 0;
        } else {
            inputs_.assign(channels, nullptr);
            outputs_.assign(channels, nullptr);
            histories_.assign(channels, 0);
            // Set before the set-up methods run, since they size the histories by channels_.
            channels_ = channels;
            if (isWhole(ratio_)) {
                mode_ = ratio_ == 2.0f ? kUpByTwo : kUpInteger;
                factor_ = uint32_t(ratio_);
                // Replaces the split above so that phase_ becomes a plain counter from 0 to
                // factor_ - 1, which runUp uses to pick a row. advance works from the same three
                // fields and needs no case of its own.
                step_ = 0;
                remainder_ = 1.0f;
                divisor_ = float(factor_);
                setUpInteger();
            } else if (isWhole(sourceRate / targetRate)) {
                mode_ = ratio_ == 0.5f ? kDownByTwo : kDownInteger;
                factor_ = uint32_t(sourceRate / targetRate);
                setUpInteger();
            } else {
                mode_ = kArbitrary;
                setUpArbitrary(quality);
            }
        }
    } catch (...) {
        // An allocation may have failed halfway, with mode_ already set; releasing first keeps
        // later calls from running on incomplete buffers.
        release();
        throw;
    }
    channels_ = channels;
    // The first output is due once one input frame has entered the histories.
    pending_ = 1;
    phase_ = 0.0f;
    return true;
}

void SampleRateConverter::setUpArbitrary(int quality)
{
    const ConverterKernel& kernel = kConverterKernels[std::clamp(quality, 0, 2)];
    order_ = kernel.order;
    const uint32_t stride = kernel.order + 1;
    const double half = double(kernel.taps / 2);
    const double sigma = std::min(1.0, double(ratio_));
    // Down-sampling stretches the kernel by 1/sigma to keep its cut-off below the new Nyquist.
    taps_ = ratio_ >= 1.0f ? kernel.taps : uint32_t(std::ceil(double(kernel.taps) * sourceRate_ / targetRate_));
    latency_ = int32_t(std::lround(double(kernel.taps) / (2.0 * sigma)));
    // Rounded up to a multiple of 4 for converterDot. The padding taps keep all-zero polynomials
    // and add nothing. Example: 48000 to 44100 at quality 0 needs ceil(4.35) = 5 taps, so the
    // history holds 8.
    historyLength_ = (taps_ + 3) / 4 * 4;
    history_.assign(size_t(channels_) * historyLength_ * 2, 0.0f);
    historyPos_.assign(channels_, 0);
    weights_.assign(historyLength_, 0.0f);
    tapPolynomials_.assign(size_t(2) * stride * historyLength_, 0.0f);
    // mu stays below 1, so a threshold of 2 means the first polynomial is used throughout.
    thresholds_.assign(historyLength_, 2.0f);

    // Tap j weighs sigma K(x) at x = x0 + sigma mu. Within a segment of mu
    // where x keeps its row and sign, |x| = a + b mu; the row's polynomial in
    // |x| is re-expanded in mu.
    const auto expand = [&](uint32_t set, uint32_t j, double x0, double mid) {
        // The segment's midpoint decides sign and row, because an end point may lie exactly on a
        // row boundary.
        const double xm = x0 + sigma * mid;
        const double a = xm < 0.0 ? -x0 : x0;
        const double b = xm < 0.0 ? -sigma : sigma;
        const auto row = uint32_t(std::fabs(xm));
        // Beyond the kernel's support the weight is zero, which the buffer already holds.
        if (row >= kernel.taps / 2) return;
        const float* c = &kernel.rows[row * stride];
        // Coefficient k of mu is b^k times the sum over i >= k of C(i, k) c[i] a^(i-k). The
        // binomial is updated in place: for k = 1 it runs 1, 2, 3. The factor sigma offsets the
        // stretched kernel's larger sum.
        for (uint32_t k = 0; k < stride; ++k) {
            double sum = 0.0;
            double binomial = 1.0;
            for (uint32_t i = k; i < stride; ++i) {
                sum += binomial * double(c[i]) * std::pow(a, double(i - k));
                binomial = binomial * double(i + 1) / double(i + 1 - k);
            }
            tapPolynomials_[(size_t(set) * stride + k) * historyLength_ + j] = float(sigma * std::pow(b, double(k)) * sum);
        }
    };
    for (uint32_t j = 0; j < taps_; ++j) {
        const double x0 = sigma * double(j) - half;
        // The next whole coordinate above x0 changes the row or the sign.
        const double threshold = (std::floor(x0) + 1.0 - x0) / sigma;
        // Since sigma is at most 1, x crosses at most one whole number while mu goes from 0 to 1,
        // so two polynomials suffice. Up-sampling has whole x0 and a threshold of 1, hence one
        // polynomial. For 48000 to 44100 at quality 0, tap 1 has x0 = -1.08125 and switches from
        // row 1 to row 0 at mu = 0.088.
        if (threshold >= 1.0) {
            expand(0, j, x0, 0.5);
            continue;
        }
        thresholds_[j] = float(threshold);
        expand(0, j, x0, threshold / 2.0);
        expand(1, j, x0, (threshold + 1.0) / 2.0);
    }
}

void SampleRateConverter::setUpInteger()
{
    const uint32_t factor = factor_;
    const bool up = mode_ == kUpInteger || mode_ == kUpByTwo;
    if (up) {
        // Phase 0 has no row because its output is an input sample itself, so the row for phase p
        // sits at p - 1.
        rows_.resize(size_t(factor - 1) * kSincTaps);
        for (uint32_t p = 1; p < factor; ++p)
            for (uint32_t i = 0; i < kSincTaps; ++i)
                rows_[(p - 1) * kSincTaps + i] = kaiserSinc(float(i) - kSincHalf + float(p) / float(factor), 16.0f, kSincBeta);
        historyLength_ = kSincTaps;
        latency_ = int32_t(kSincHalf);
    } else {
        // Newest sample first; the gain 1/M is folded into the taps.
        rows_.resize(size_t(factor) * kSincTaps);
        for (uint32_t j = 0; j < factor * kSincTaps; ++j)
            rows_[j] = ratio_ * kaiserSinc(float(j) / float(factor) - kSincHalf, 16.0f, kSincBeta);
        historyLength_ = factor * kSincTaps;
        // Counted in input frames, like the other modes' latency: a factor of 2 gives 32 taps
        // centred on tap 16, hence 16.
        latency_ = int32_t(kSincHalf) * int32_t(factor);
    }
    history_.assign(size_t(channels_) * historyLength_ * 2, 0.0f);
    historyPos_.assign(channels_, 0);
}

void SampleRateConverter::release()
{
    inputs_ = {};
    outputs_ = {};
    histories_ = {};
    history_ = {};
    historyPos_ = {};
    tapPolynomials_ = {};
    thresholds_ = {};
    weights_ = {};
    rows_ = {};
    historyLength_ = 0;
    taps_ = order_ = factor_ = 0;
    active_ = 0;
    latency_ = 0;
    mode_ = kNotSetUp;
    channels_ = 0;
    sourceRate_ = targetRate_ = ratio_ = 0.0f;
}

// Keeps rates, mode and filter tables, so no new setRates call is needed.
void SampleRateConverter::reset()
{
    std::fill(history_.begin(), history_.end(), 0.0f);
    std::fill(historyPos_.begin(), historyPos_.end(), 0u);
    pending_ = 1;
    phase_ = 0.0f;
}

void SampleRateConverter::clearHistory(uint32_t channel)
{
    // Also covers the copy mode and a released converter, which have no histories.
    if (channel >= historyPos_.size()) return;
    std::fill_n(history_.begin() + ptrdiff_t(size_t(channel) * historyLength_ * 2), historyLength_ * 2, 0.0f);
    historyPos_[channel] = 0;
}

int32_t SampleRateConverter::outputFramesFor(int32_t inputFrames) const
{
    // An output is due when pending_ reaches 0, so the count includes the output waiting at that
    // point. A fresh 48000 to 44100 stream given 480 frames has 480 available and yields
    // ceil(44100 * 480 / 48000) = 441. The result is negative when more input is owed than
    // offered, and ends as 0 below.
    const double available = double(inputFrames) - pending_ + 1;
    double frames = 0.0;
    switch (mode_) {
    case kCopy:
        return std::max(inputFrames, 0);
    case kArbitrary:
        frames = std::ceil((double(divisor_) * available - phase_) / double(sourceRate_));
        break;
    case kUpInteger:
    case kUpByTwo:
        frames = double(factor_) * available - phase_;
        break;
    case kDownInteger:
    case kDownByTwo:
        frames = std::ceil(available / double(factor_));
        break;
    default:
        return 0;
    }
    return frames > 0.0 ? int32_t(std::min(frames, double(std::numeric_limits<int32_t>::max()))) : 0;
}

void SampleRateConverter::take(int32_t from, int32_t count)
{
    if (count <= 0) return;
    const uint32_t length = historyLength_;
    for (uint32_t a = 0; a < active_; ++a) {
        const uint32_t h = histories_[a];
        const float* in = inputs_[a];
        float* ring = &history_[size_t(h) * length * 2];
        uint32_t pos = historyPos_[h];
        for (int32_t i = 0; i < count; ++i) {
            // Walks downwards so that the window starting at pos reads newest first. With length
            // 16, position 0 wraps to 15; the sample goes to 15 and 31, and the window spans 15 to
            // 30.
            pos = (pos == 0 ? length : pos) - 1;
            const float x = in != nullptr ? in[from + i] : 0.0f;
            ring[pos] = x;
            ring[pos + length] = x;
        }
        historyPos_[h] = pos;
    }
}

// Takes as many of the input frames owed to the histories as this call has left.
void SampleRateConverter::takeOwed(int32_t& position, int32_t inputFrames)
{
    // What this call cannot supply stays in pending_ for the next one: with 3 owed and 2 left, 2
    // are taken and 1 remains owed. Outputs still requested are then computed from the histories
    // as they stand.
    const int32_t n = std::max(std::min(pending_, inputFrames - position), 0);
    take(position, n);
    position += n;
    pending_ -= n;
}

void SampleRateConverter::runArbitrary(int32_t inputFrames, int32_t outputFrames)
{
    int32_t position = 0;
    takeOwed(position, inputFrames);
    const uint32_t length = historyLength_;
    const float* below = tapPolynomials_.data();
    const float* above = below + size_t(order_ + 1) * length;
    for (int32_t k = 0; k < outputFrames; ++k) {
        const float mu = phase_ / divisor_;
        for (uint32_t j = 0; j < length; ++j) {
            float wBelow = below[order_ * length + j];
            float wAbove = above[order_ * length + j];
            // Horner's scheme for both polynomials at once. Choosing between the results
            // afterwards keeps the loop over taps uniform, and the weights serve every active
            // channel because all share one phase.
            for (uint32_t i = order_; i-- > 0;) {
                wBelow = wBelow * mu + below[i * length + j];
                wAbove = wAbove * mu + above[i * length + j];
            }
            weights_[j] = mu < thresholds_[j] ? wBelow : wAbove;
        }
        for (uint32_t a = 0; a < active_; ++a)
            outputs_[a][k] = converterDot(window(histories_[a]), weights_.data(), length);
        // At exactly D the next input is due now, as the frame count and
        // advance() count it.
        phase_ += remainder_;
        // For 48000 to 44100, phase_ grows by 3900 per output; the twelfth step reaches 46800,
        // wraps to 2700 and asks for 2 input frames instead of 1.
        int32_t need = int32_t(step_);
        if (phase_ >= divisor_) {
            phase_ -= divisor_;
            ++need;
        }
        pending_ += need;
        takeOwed(position, inputFrames);
    }
}

void SampleRateConverter::runUp(int32_t inputFrames, int32_t outputFrames)
{
    int32_t position = 0;
    takeOwed(position, inputFrames);
    for (int32_t k = 0; k < outputFrames; ++k) {
        const auto p = uint32_t(phase_);
        for (uint32_t a = 0; a < active_; ++a) {
            const float* h = window(histories_[a]);
            float y = h[uint32_t(kSincHalf)];
            if (p != 0) y = converterDot(h, &rows_[(p - 1) * kSincTaps], kSincTaps);
            outputs_[a][k] = y;
        }
        // Stays a whole number, so the conversion to a row index is exact. Input is taken only
        // after the last phase, since all factor_ outputs of a cycle read the same window.
        phase_ += 1.0f;
        if (phase_ >= divisor_) {
            phase_ = 0.0f;
            ++pending_;
            takeOwed(position, inputFrames);
        }
    }
}

void SampleRateConverter::runDown(int32_t inputFrames, int32_t outputFrames)
{
    int32_t position = 0;
    takeOwed(position, inputFrames);
    const uint32_t taps = historyLength_;
    for (int32_t k = 0; k < outputFrames; ++k) {
        for (uint32_t a = 0; a < active_; ++a) outputs_[a][k] = converterDot(window(histories_[a]), rows_.data(), taps);
        // The next output's input is taken now if available, otherwise at the start of a later
        // call.
        pending_ += int32_t(factor_);
        takeOwed(position, inputFrames);
    }
}

void SampleRateConverter::run(int32_t inputFrames, int32_t outputFrames)
{
    inputFrames = std::max(inputFrames, 0);
    outputFrames = std::max(outputFrames, 0);
    switch (mode_) {
    case kArbitrary:
        runArbitrary(inputFrames, outputFrames);
        break;
    case kUpInteger:
    case kUpByTwo:
        runUp(inputFrames, outputFrames);
        break;
    case kDownInteger:
    case kDownByTwo:
        runDown(inputFrames, outputFrames);
        break;
    default:
        break;
    }
}

void SampleRateConverter::process(const float* const* input, int32_t inputFrames, float* const* output,
                                  int32_t outputFrames, uint32_t channels)
{
    // An empty call changes nothing, not even the history of a channel whose output is null.
    if (inputFrames == 0 && outputFrames == 0) return;
    if (mode_ == kCopy) {
        for (uint32_t c = 0; c < channels; ++c) {
            if (output[c] == nullptr || inputFrames <= 0) continue;
            if (input[c] != nullptr)
                std::memcpy(output[c], input[c], size_t(inputFrames) * sizeof(float));
            else
                std::fill_n(output[c], inputFrames, 0.0f);
        }
        return;
    }
    if (mode_ == kNotSetUp) return;
    active_ = 0;
    for (uint32_t c = 0; c < std::min(channels, channels_); ++c) {
        // A channel without output loses its history and starts from silence when it returns. The
        // others are packed to the front of the per-call arrays, with histories_ remembering their
        // real channel number.
        if (output[c] == nullptr) {
            clearHistory(c);
            continue;
        }
        inputs_[active_] = input[c];
        outputs_[active_] = output[c];
        histories_[active_] = c;
        ++active_;
    }
    // Time must move on even with nothing to compute, or channels enabled later would resume at
    // the wrong phase.
    if (active_ == 0)
        advance(inputFrames, outputFrames);
    else
        run(inputFrames, outputFrames);
}

int32_t SampleRateConverter::advance(int32_t inputFrames, int32_t outputFrames)
{
    if (mode_ == kNotSetUp || mode_ == kCopy) return pending_;
    // Does in one step what the run loops do per output. 441 outputs at 48000 to 44100 add 3900 *
    // 441 = 39 * 44100, so phase_ is unchanged; input due is 39 + 441 + 1 owed = 481, and after
    // 480 input frames 1 is still owed.
    const double produced = double(remainder_) * double(outputFrames);
    double whole = std::floor(produced / double(divisor_));
    phase_ += float(produced - whole * double(divisor_));
    // Both parts are fractions of one divisor_, so a single subtraction brings the sum back in
    // range.
    if (phase_ >= divisor_) {
        phase_ -= divisor_;
        whole += 1.0;
    }
    whole += double(outputFrames) * double(step_) + double(pending_);
    // More input than the outputs need is dropped, as in processing.
    pending_ = int32_t(std::max(whole - double(inputFrames), 0.0));
    return pending_;
}

bool SampleRateConverter::processBlocks(const AudioBlockList& input, AudioBlockList& output, int32_t inputFrames)
{
    if (input.size() != output.size()) return false;
    if (inputFrames < 0) inputFrames = int32_t(input.frames);
    const auto outputFrames = int32_t(output.frames);
    // Frame counts past a block's buffers would read or write outside them.
    const auto holds = [](const AudioBlock& block, int32_t frames) {
        return !block.isUsable() || block.getChannelCount() == 0 || block.getCapacity() >= uint32_t(frames);
    };
    // Every block is checked before anything is written, so a mismatch leaves output and stream
    // state untouched.
    for (size_t b = 0; b < input.size(); ++b)
        if (input.at(b)->getChannelCount() != output.at(b)->getChannelCount() || !holds(*input.at(b), inputFrames) ||
            !holds(*output.at(b), outputFrames))
            return false;
    if (inputFrames == 0 && outputFrames == 0) return true;
    if (mode_ == kNotSetUp) return false;
    if (mode_ == kCopy) {
        for (size_t b = 0; b < input.size(); ++b)
            output.at(b)->copyFrom(*input.at(b), 0, 0, input.at(b)->getFrames());
        return true;
    }

    active_ = 0;
    // Numbers channels across all blocks and selects the history, so the block layout must stay
    // the same from call to call for a channel to keep its own past. Channels beyond channels_ are
    // skipped.
    uint32_t index = 0;
    for (size_t b = 0; b < input.size(); ++b) {
        const AudioBlock& in = *input.at(b);
        AudioBlock& out = *output.at(b);
        for (uint32_t c = 0; c < in.getChannelCount() && index < channels_; ++c, ++index) {
            // Disabled channels are neither read nor written.
            const bool active = in.isUsable() && in.isChannelEnabled(c) && out.isUsable() &&
                                out.isChannelEnabled(c) && out.getChannel(c) != nullptr;
            if (!active) {
                // A channel that comes back starts from silence.
                clearHistory(index);
                continue;
            }
            inputs_[active_] = in.getChannel(c);
            outputs_[active_] = out.getChannel(c);
            histories_[active_] = index;
            // The samples are about to be overwritten, so the hint for the old contents no longer
            // holds.
            out.hint(c).valid = false;
            ++active_;
        }
    }
    if (active_ == 0) {
        advance(inputFrames, outputFrames);
        return true;
    }
    run(inputFrames, outputFrames);

    for (size_t b = 0; b < input.size(); ++b) {
        const AudioBlock& in = *input.at(b);
        const FrameMarkers& from = in.getMarkers();
        FrameMarkers& to = output.at(b)->getMarkers();
        to.clear();
        // Markers are kept from the block's offset up to and including its end: offset 0 with 480
        // frames keeps positions 0 to 480. Positions are copied unchanged; the values and the
        // frame time are scaled by the ratio.
        const int64_t first = in.getOffset();
        const int64_t last = first + in.getFrames();
        size_t count = 0;
        for (const FrameMarker& marker : from.entries) {
            if (marker.position == FrameMarkers::kEnd) break;
            if (marker.position < first || marker.position > last) continue;
            to.entries[count++] = {marker.position, scaledMarkerValue(marker.value, ratio_)};
        }
        to.frameTime = from.frameTime * double(ratio_);
    }
    return true;
}

} // namespace OV::AB
