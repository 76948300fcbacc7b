/*
 * Runs each channel through a chain of peaking biquads whose settings can glide or be modulated
 * while sound passes. Block parameters and modulation values both end in SetNormalized, which
 * clamps them and rebuilds a band's coefficients. ProcessBlock cuts the block at control ticks and
 * alternates between rendering a span and updating the bands, so coefficients stay constant within
 * a span. Each band holds targets, smoothed values, coefficient inputs and filter state side by
 * side, and these may differ from one another during a glide.
 */
#include "engine/filters/BFilterBase_MEQ.h"

#include "dsp/BufferKernels.h"
#include "engine/filters/EqualizerResponse.h"
#include "engine/filters/FilterStateGuard.h"
#include "engine/filters/ProductVariant.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

// Distances in normalised units under which a glide counts as finished; what remains is not
// closed.
constexpr float kEqFrequencyMoving = 1e-4f;
constexpr float kEqGainMoving = 1e-5f;
// Share of the remaining distance covered per UpdateBands call. The distance shrinks to 0.99 of
// itself each time, so a full-range frequency move of 1.0 takes about 917 calls to fall below
// 1e-4.
constexpr float kEqSmoothing = 0.01f;
// Highest centre frequency as a fraction of the sample rate; at 32 kHz it limits a band to 15680
// Hz.
constexpr float kEqMaxRatio = 0.49f;
// Decaying state is flushed to 0 below this, long before it turns subnormal.
constexpr float kEqStateFloor = 1e-30f;
// The display assumes this rate whatever the sample rate.
constexpr double kEqDisplayRate = 44100.0;

// NaN goes to the lower bound.
float ClampEq(float value, float low, float high)
{
    // Both comparisons are false for NaN, which leads to low. std::clamp would hand the NaN back.
    return value > high ? high : (value >= low ? value : low);
}

} // namespace

float EqNormalizedToFrequency(float normalized)
{
    const float n = ClampEq(normalized, 0.0f, 1.0f);
    // The exponential gives the low frequencies most of the range: n = 0.5 lands at roughly 900
    // Hz. The approximate power can overshoot at the top, so v is clamped in the next step.
    const float v = (FastExp2(8.8826065f * n) - 1.0f) * 0.0021335112f;
    const float hz = 20.0f + 19980.0f * ClampEq(v, 0.0f, 1.0f);
    return GetProductVariant() == 1 ? hz - 0.1f * v : hz;
}

float EqFrequencyToNormalized(float hz)
{
    // The factor is 1 / 19980. The clamp keeps v between 1 and about 470, so its bit pattern is
    // that of a positive float and b is not negative.
    const float x = ClampEq((hz - 20.0f) * 5.005005e-5f, 0.0f, 1.0f);
    const float v = x * 468.71094f + 1.0f;
    // The bit pattern read as an integer is a rough log2 in 2^23 steps.
    const double b = static_cast<double>(std::bit_cast<int32_t>(v)) * 0x1p-23 - 127.0;
    // f - f^2 bends the straight line between powers of two towards the true logarithm and
    // vanishes at the powers themselves. For v = 3, b is 1.5 where log2 is 1.585; the result is
    // 0.1786 against an exact 0.1784.
    const double f = b - std::floor(b);
    return static_cast<float>((f - f * f) * 0.039020866 + b * 0.11257956);
}

BEQBand::BEQBand() = default;

void BEQBand::CopyFrom(const BEQBand& other)
{
    // Smoothed values, filter state, sample rate and modulation pointers stay this band's own.
    frequencyTarget = other.frequencyTarget;
    gainTarget = other.gainTarget;
    coefFrequency = other.coefFrequency;
    bandwidth = other.bandwidth;
    coefGain = other.coefGain;
    // Written as a negated <= so that a NaN distance also keeps the present coefficients.
    if (HasModulation() || !(std::fabs(frequencyTarget - frequencyCurrent) <= kEqFrequencyMoving) ||
        !(std::fabs(gainTarget - gainCurrent) <= kEqGainMoving))
        return;
    b1 = other.b1;
    b2 = other.b2;
    f1 = other.f1;
    f2 = other.f2;
    b0 = other.b0;
}

void BEQBand::SetNormalized(float frequency, float bandwidthValue, float gain, uint32_t mask)
{
    if ((mask & (kFrequency | kBandwidth | kGain)) == 0)
        return;
    // Arguments whose bit is clear are ignored, so UpdateBands can pass 0 for them; the stored
    // value is used again.
    if ((mask & kFrequency) != 0)
        coefFrequency = ClampEq(frequency, 0.0f, 1.0f);
    if ((mask & kBandwidth) != 0)
        bandwidth = ClampEq(bandwidthValue, 0.0f, 1.0f);
    if ((mask & kGain) != 0)
        coefGain = ClampEq(gain, -1.0f, 1.0f);
    Recompute();
}

void BEQBand::Recompute()
{
    // Values never set are -1; they count as their lower ends.
    const float n = ClampEq(coefFrequency, 0.0f, 1.0f);
    const float w = ClampEq(bandwidth, 0.0f, 1.0f);
    const float g = ClampEq(coefGain, -1.0f, 1.0f);
    // Capped below half the rate, so sine and cosine stay clear of it. A
    // rate that gives no positive ratio takes the cap too: at 0 the section
    // would be a double pole on the unit circle.
    float ratio = EqNormalizedToFrequency(n) / sampleRate;
    // The negated test also catches NaN, and a zero rate, whose infinite ratio fails the upper
    // bound.
    if (!(ratio > 0.0f && ratio < kEqMaxRatio))
        ratio = kEqMaxRatio;
    const float omega = ratio * (2.0f * std::numbers::pi_v<float>);
    // At g = 0, a is about 1, numerator and denominator agree and the band is flat. Negating g
    // swaps the roles of alpha * a and alpha / a, so a cut mirrors the boost of the same size.
    const double a = FastExp2(3.0f * g);
    const double s = std::sin(omega);
    const double c = std::cos(omega);
    // Holds the frequency ratio 2^(octaves), not the octave count. For w = 0.25 the exponent is 1,
    // the ratio 2 and alpha 0.75 * s.
    const double octaves = std::pow(2.0, static_cast<double>(w) * (8.0 / 3.0) + 1.0 / 3.0);
    const double alpha = s * 0.5 * (octaves - 1.0 / octaves);
    // Normalises by the leading denominator term, so y needs no division. f1 and f2 carry flipped
    // signs because the recursion adds them.
    const double d = 1.0 / (alpha / a + 1.0);
    b0 = static_cast<float>((1.0 + alpha * a) * d);
    b1 = static_cast<float>(-2.0 * c * d);
    b2 = static_cast<float>((1.0 - alpha * a) * d);
    f1 = static_cast<float>(2.0 * c * d);
    f2 = static_cast<float>((alpha / a - 1.0) * d);
}

void BEQBand::ClearState()
{
    for (auto& channel : state)
        std::fill(std::begin(channel), std::end(channel), 0.0f);
}

bool BEQBand::IsActive() const
{
    // Modulation keeps a band running through zero gain, so its state stays continuous. A band
    // never set has coefGain -1 and counts as active, but its initial coefficients pass the input
    // unchanged.
    return std::fabs(coefGain) >= 0x1p-20f || HasModulation();
}

bool BEQBand::IsMoving() const
{
    // Bandwidth has no smoothed value and takes no part in the test.
    return std::fabs(frequencyTarget - frequencyCurrent) > kEqFrequencyMoving ||
           std::fabs(gainTarget - gainCurrent) > kEqGainMoving;
}

template <int N>
void BFilterBase_MEQ<N>::SetValue(float sampleRate)
{
    BFilterBase::SetValue(sampleRate);
    for (BEQBand& band : bands)
        band.sampleRate = sampleRate;
}

template <int N>
void BFilterBase_MEQ<N>::SetValueDirect(float sampleRate)
{
    BFilterBase::SetValueDirect(sampleRate);
    // Coefficients made for the old rate would move every band by the ratio
    // of the rates until its next edit.
    for (BEQBand& band : bands)
    {
        band.sampleRate = sampleRate;
        // A band never set is left out: Recompute would read its -1 gain as the full cut and
        // replace the pass-through coefficients.
        if (band.coefFrequency >= 0.0f)
            band.Recompute();
    }
}

template <int N>
void BFilterBase_MEQ<N>::CopyState(const BSoundObj& other)
{
    BFilterBase::CopyState(other);
    // The cast is unchecked, so the other object must be an equaliser with the same number of
    // bands.
    const auto& source = static_cast<const BFilterBase_MEQ<N>&>(other);
    for (int32_t b = 0; b < N; ++b)
        bands[b].CopyFrom(source.bands[b]);
}

template <int N>
void BFilterBase_MEQ<N>::Reset()
{
    BFilterBase::Reset();
    // Without the snap, a restarted filter would glide in from its earlier settings.
    SnapParameters();
    for (BEQBand& band : bands)
        band.ClearState();
}

template <int N>
void BFilterBase_MEQ<N>::SnapParameters()
{
    for (BEQBand& band : bands)
    {
        band.frequencyCurrent = band.frequencyTarget;
        band.gainCurrent = band.gainTarget;
    }
}

template <int N>
bool BFilterBase_MEQ<N>::IsSounding() const
{
    if (BFilterBase::IsSounding())
        return true;
    // The clamp keeps the index inside the 16 channel states whatever the input count says.
    const int32_t channels = std::clamp(inputChannelCount, 0, BEQBand::kChannels);
    for (const BEQBand& band : bands)
        for (int32_t ch = 0; ch < channels; ++ch)
            for (float value : band.state[ch])
                if (std::fabs(value) > kRingingThreshold)
                    return true;
    return false;
}

template <int N>
void BFilterBase_MEQ<N>::SetBand(int32_t band, float hz, float octaves, float gain)
{
    if (band < 0 || band >= N)
        return;
    const float n = EqFrequencyToNormalized(hz);
    // Maps 1/3 to 3 octaves onto 0..1, so one octave gives 0.25. The gain line maps -18..18 onto
    // -1..1, so 9 gives 0.5.
    const float w = ClampEq((octaves - 0.33333334f) * 0.375f, 0.0f, 1.0f);
    const float g = ClampEq((gain + 18.0f) * 0.055555556f - 1.0f, -1.0f, 1.0f);
    BEQBand& record = bands[band];
    record.SetNormalized(n, w, g, BEQBand::kFrequency | BEQBand::kBandwidth | BEQBand::kGain);
    // The smoothed values are left alone; a distance above the thresholds makes IsMoving true,
    // which starts the glide in ProcessBlock. The clamp is needed because the approximate
    // logarithm may end slightly above 1.
    record.frequencyTarget = ClampEq(n, 0.0f, 1.0f);
    record.gainTarget = g;
}

template <int N>
bool BFilterBase_MEQ<N>::AllBandsFlagged() const
{
    return std::all_of(std::begin(bands), std::end(bands), [](const BEQBand& band) { return band.IsFlagged(); });
}

template <int N>
bool BFilterBase_MEQ<N>::AnyBandMoving() const
{
    return std::any_of(std::begin(bands), std::end(bands), [](const BEQBand& band) { return band.IsMoving(); });
}

template <int N>
bool BFilterBase_MEQ<N>::AnyBandModulated() const
{
    return std::any_of(std::begin(bands), std::end(bands), [](const BEQBand& band) { return band.HasModulation(); });
}

template <int N>
void BFilterBase_MEQ<N>::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    ringing = 0;
    const bool anyModulated = AnyBandModulated();
    // Read before resetFlag is cleared below; it makes the first pass step even when every band is
    // held.
    bool forceStep = resetFlag != 0 && anyModulated;
    if (resetFlag != 0)
    {
        for (int32_t b = 0; b < N; ++b)
        {
            BEQBand& band = bands[b];
            // Converts the stored values back to SetBand's units, which it inverts: bandwidth 0.25
            // becomes one octave and returns as 0.25. An unset bandwidth of -1 becomes a negative
            // width and clamps to 0. The qualified name calls this class's SetBand even if a
            // subclass overrides it.
            BFilterBase_MEQ<N>::SetBand(b, EqNormalizedToFrequency(band.frequencyTarget),
                                        1.0f / 3.0f + 8.0f / 3.0f * band.bandwidth, 18.0f * band.gainTarget);
            // Must follow SetBand, which rewrites the targets after the round trip through Hz.
            band.frequencyCurrent = band.frequencyTarget;
            band.gainCurrent = band.gainTarget;
        }
    }
    resetFlag = 0;

    int32_t remaining = std::clamp(blockLength, 0, kProcessFrames);
    int32_t offset = 0;
    int32_t tick = this->FirstFreshTick();
    while (remaining > 0)
    {
        // Held modulation needs no ticks, but the hold has to cover all three flags of every band.
        // A glide asks for updates separately.
        const bool stepping = (anyModulated && !AllBandsFlagged()) || forceStep;
        forceStep = false;
        const bool moving = AnyBandMoving();
        if (moving)
            ringing = 1;
        const bool updating = stepping || moving;
        // With nothing to update, the rest of the block goes out as one span. Otherwise n may be
        // 0, when the countdown has already run out: the tick is then applied before the next
        // sample, and the restarted countdown lets the loop advance.
        const int32_t n = updating ? std::max(0, std::min(controlCountdown, remaining)) : remaining;
        if (n > 0)
        {
            ProcessSpan(context, offset, n, overwrite);
            offset += n;
        }
        remaining -= n;
        if (!updating)
            continue;
        controlCountdown -= n;
        // A tick falling on the block's end waits for the next block. With 48 samples, a countdown
        // of 0 and 32-sample ticks, the passes render 0, 32 and 16 samples; the first two tick,
        // and the countdown is left at 16.
        const bool onTick = controlCountdown <= 0 && remaining > 0;
        if (onTick)
            controlCountdown = kControlBlock;
        // Also called off a tick, at the end of a block, where it advances the smoothing without
        // reading modulation.
        UpdateBands(tick, onTick);
        if (onTick)
            ++tick;
    }
}

template <int N>
void BFilterBase_MEQ<N>::UpdateBands(int32_t tick, bool onTick)
{
    // Modulation arrays hold one value per tick of the longest block.
    tick = std::min(tick, BRenderThreadArea::kControlValues - 1);
    for (BEQBand& band : bands)
    {
        uint32_t mask = 0;
        float frequency = 0.0f;
        float width = 0.0f;
        float gain = 0.0f;
        if (onTick)
        {
            if (band.frequencyModulation != nullptr)
            {
                frequency = ClampEq(band.frequencyModulation[tick], 0.0f, 1.0f);
                // Moves the smoothed value along, so modulated frequency does not glide and leaves
                // no jump behind when the modulation is unbound.
                band.frequencyTarget = band.frequencyCurrent = frequency;
                mask |= BEQBand::kFrequency;
            }
            if (band.bandwidthModulation != nullptr)
            {
                width = band.bandwidthModulation[tick];
                mask |= BEQBand::kBandwidth;
            }
            if (band.gainModulation != nullptr)
            {
                gain = ClampEq(band.gainModulation[tick], -1.0f, 1.0f);
                // Here just the target moves; gainCurrent trails it through the smoothing below,
                // while the coefficients take the tick's gain directly.
                band.gainTarget = gain;
                mask |= BEQBand::kGain;
            }
        }
        // Tested after the modulation values are in, so a new gain target begins its smoothing in
        // this same call.
        if (band.IsMoving())
        {
            band.frequencyCurrent += kEqSmoothing * (band.frequencyTarget - band.frequencyCurrent);
            band.gainCurrent += kEqSmoothing * (band.gainTarget - band.gainCurrent);
            // A smoothed value must not replace the modulated one gathered above.
            if (band.frequencyModulation == nullptr)
            {
                frequency = band.frequencyCurrent;
                mask |= BEQBand::kFrequency;
            }
            if (band.gainModulation == nullptr)
            {
                gain = band.gainCurrent;
                mask |= BEQBand::kGain;
            }
        }
        // An empty mask returns at once, so a settled band without modulation costs no
        // recomputation.
        band.SetNormalized(frequency, width, gain, mask);
    }
}

template <int N>
void BFilterBase_MEQ<N>::ProcessSpan(BRenderThreadArea&, int32_t offset, int32_t count, bool overwrite)
{
    // Subtracting count, instead of adding it to offset, avoids integer overflow for large
    // arguments.
    if (offset < 0 || count <= 0 || offset > kProcessFrames - count)
        return;
    // Filled in band order, which keeps the series order; idle bands drop out of the inner loop.
    BEQBand* active[N];
    int32_t activeCount = 0;
    for (BEQBand& band : bands)
        if (band.IsActive())
            active[activeCount++] = &band;
    const int32_t channels = std::clamp(std::min(inputChannelCount, outputChannelCount), 0, BEQBand::kChannels);
    for (int32_t ch = 0; ch < channels; ++ch)
    {
        const float* in = inputs[ch];
        float* out = outputs[ch];
        // An unconnected channel is skipped with its band states untouched.
        if (in == nullptr || out == nullptr)
            continue;
        in += offset;
        out += offset;
        // A skipped band no longer sounds; a state kept from before would
        // ring on in the tail test and click when the band comes back.
        for (BEQBand& band : bands)
            if (!band.IsActive())
                std::fill(std::begin(band.state[ch]), std::end(band.state[ch]), 0.0f);
        if (activeCount == 0)
        {
            // With no band active the input is the result: added in mix mode, copied otherwise,
            // and left alone when both buffers are the same.
            if (!overwrite)
                for (int32_t i = 0; i < count; ++i)
                    out[i] += in[i];
            else if (in != out)
                std::copy_n(in, count, out);
            continue;
        }
        // Indexed by position in active, not by band number. Rows past activeCount stay
        // uninitialised, so the code below must not go beyond that count.
        float s[N][4];
        for (int32_t k = 0; k < activeCount; ++k)
            std::copy(std::begin(active[k]->state[ch]), std::end(active[k]->state[ch]), s[k]);
        for (int32_t i = 0; i < count; ++i)
        {
            // Read before out[i] is written, which lets input and output share a buffer.
            float x = in[i];
            for (int32_t k = 0; k < activeCount; ++k)
            {
                const BEQBand& q = *active[k];
                const float y = q.b0 * x + q.b1 * s[k][0] + q.b2 * s[k][1] + q.f1 * s[k][2] + q.f2 * s[k][3];
                s[k][1] = s[k][0];
                s[k][0] = x;
                s[k][3] = s[k][2];
                s[k][2] = y;
                // This band's output becomes the next band's input.
                x = y;
            }
            out[i] = overwrite ? x : out[i] + x;
        }
        // Non-finite input must not stay in the recursion, and a decayed tail
        // must not go on in subnormal numbers.
        filter_state::Sanitize(&s[0][0], 4 * activeCount, kEqStateFloor);
        for (int32_t k = 0; k < activeCount; ++k)
            std::copy(std::begin(s[k]), std::end(s[k]), active[k]->state[ch]);
    }
}

template <int N>
void BFilterBase_MEQ<N>::GetMagnitudeResponse(double* values, int32_t count)
{
    // Uses the coefficients of the moment, so the curve follows glides and modulation. Idle bands
    // are included.
    BiquadSection sections[N];
    for (int32_t b = 0; b < N; ++b)
    {
        const BEQBand& band = bands[b];
        // The recursion adds its feedback terms; the section form subtracts them.
        sections[b] = BiquadSection{band.b0, band.b1, band.b2, -static_cast<double>(band.f1),
                                    -static_cast<double>(band.f2)};
    }
    SectionMagnitudeResponse(sections, N, kEqDisplayRate, values, count);
}

// The member templates are defined in this file, so another band count needs a line here, an
// extern declaration in the header and a wider static_assert.
template class BFilterBase_MEQ<1>;
template class BFilterBase_MEQ<2>;
template class BFilterBase_MEQ<3>;
