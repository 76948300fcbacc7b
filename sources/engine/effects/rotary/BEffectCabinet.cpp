/*
 * Colours a signal as a speaker box would: each frame passes a cascade of filter sections, enters
 * a delay line per channel, gains early reflections from its own and its partner's line, and ends
 * in a bass and treble tilt. Knob changes go through Take, which either lets the ramp glide or
 * starts a fade. ProcessBlock runs ControlStep, RenderChunk and ApplyFade in chunks cut at
 * control-period borders. They share the fade state, pendingKnobs and switchPending, so that
 * during rendering a new type or size reaches the sections only once the output is muted.
 */
#include "engine/effects/rotary/BEffectCabinet.h"

#include "dsp/Exp2Table.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>

using OV::DSP::Pow2Lookup;

namespace {

// The early reflections: taps 0, 2, 4, 6 of a channel's own line, taps
// 1, 3, 5, 7 of its partner's, the later ones softer.
constexpr std::array<float, 4> kCabinetOwnWeights{0.42f, 0.31f, 0.23f, 0.17f};
// Each weight is below the own weight of the same index, so the partner's side stays the quieter
// one.
constexpr std::array<float, 4> kCabinetPartnerWeights{0.36f, 0.27f, 0.2f, 0.15f};

// Below this the tail is over.
constexpr float kCabinetTailLevel = 1.0f / 4096.0f;
constexpr float kCabinetFadeSeconds = 0.01f;
constexpr float kCabinetMuteSeconds = 0.075f;

// Both infinities give 0.5 like NaN; only finite values clamp to the ends. Take compares knobs
// with ==, which a stored NaN would defeat for good.
float CabinetKnob(float value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.5f;
}

// Size 0.5 gives the argument 30.874 + 1169.126 = 1200, the same point the bass and treble lookups
// start from at knob 0.
float CabinetSizeFactor(float size)
{
    return Pow2Lookup(61.74878f * size + 1169.1256f);
}

// Below hearing is zero, so a quiet tail never runs into denormals.
float CabinetFlushed(float x)
{
    // Written as >= so that NaN, which fails the comparison, also becomes zero.
    return std::fabs(x) >= 1.0e-20f ? x : 0.0f;
}

} // namespace

bool BEffectCabinet::UseRate(float sampleRate)
{
    // Worked out on a copy, so a refused rate leaves the coefficients, lines and design in use
    // untouched.
    CabinetRateCoefficients next = rateCoefficients;
    // The negated <= turns away NaN along with rates that are too high.
    if (!(sampleRate <= kHighestRate) || !ComputeCabinetRateCoefficients(sampleRate, next))
        return false;
    rateCoefficients = next;
    // Memory is taken only when the length changes or there are no lines yet; otherwise the old
    // lines are reused and just cleared.
    if (lines.LineLength() != next.lineLength || !lines.HasLines())
        lines.Allocate(kLineChannels, next.lineLength);
    lines.Clear();
    rate = sampleRate;
    design = DesignCabinet(knobs.type, sizeFactor, sampleRate);
    WriteRampTargets();
    return true;
}

void BEffectCabinet::SetValue(float sampleRate)
{
    if (!UseRate(sampleRate)) {
        // A prepared cabinet keeps its state; a new one takes 44.1 kHz.
        if (prepared)
            return;
        sampleRate = 44100.0f;
        UseRate(sampleRate);
    }
    prepared = true;
    ClearSignal();
    BEffectBase::SetValue(sampleRate);
}

// Leaves the prepared flag, the filter states and the base class alone; a refused rate changes
// nothing.
void BEffectCabinet::SetValueDirect(float sampleRate)
{
    UseRate(sampleRate);
}

void BEffectCabinet::ClearSignal()
{
    for (Channel& channel : channels)
        channel = Channel{};
    writeIndex = 0;
    peak = 0.0f;
}

void BEffectCabinet::Reset()
{
    BEffectBase::Reset();
    // A switch still waiting is carried out now, since the fade that would have led to it is
    // dropped below. Without it the last type or size asked for would be lost.
    if (fade == Fade::FadingOut || switchPending)
        Switch(pendingKnobs);
    ClearSignal();
    lines.Clear();
    ramp.Snap();
    rampRequested = true;
    fade = Fade::Idle;
    fadeGain = 1.0f;
    switchPending = false;
    // Until the next ProcessBlock, Take may switch sections at once, because nothing has been
    // rendered from the cleared state.
    freshFromReset = true;
    tail = false;
}

void BEffectCabinet::SetInputActive(bool active)
{
    BEffectBase::SetInputActive(active);
    // Only raised here. ProcessBlock lowers it once the input has stopped and a block's peak is
    // low enough, and Reset lowers it outright.
    if (active)
        tail = true;
}

bool BEffectCabinet::IsSounding() const
{
    // A running fade counts as sounding, so that it can reach its switch and fade back in.
    return BEffectBase::IsSounding() || tail || fade != Fade::Idle;
}

int32_t BEffectCabinet::VoiceMemoryBytes() const
{
    // Must use the same channel count and line length as UseVoiceMemory, which borrows exactly
    // that layout.
    return static_cast<int32_t>(CabinetDelayLines::BytesFor(inputChannelCount, rateCoefficients.lineLength));
}

void BEffectCabinet::UseVoiceMemory(void* memory, int32_t bytes, const BEffectBase* previous)
{
    if (!lines.Borrow(static_cast<float*>(memory), bytes, inputChannelCount, rateCoefficients.lineLength))
        return;
    // A kept copy is made from the voice's previous copy of this same cabinet.
    const auto* before = static_cast<const BEffectCabinet*>(previous);
    // Borrowed memory holds arbitrary contents, so it is cleared whenever there is no earlier copy
    // to take over.
    if (before == nullptr || !lines.CopyContents(before->lines))
        lines.Clear();
}

void BEffectCabinet::SetParameters(const Knobs& next)
{
    Knobs k;
    k.size = CabinetKnob(next.size);
    k.air = CabinetKnob(next.air);
    k.treble = CabinetKnob(next.treble);
    k.bass = CabinetKnob(next.bass);
    k.type = ClampCabinetIndex(next.type);
    // Set even when Take finds nothing new and returns early.
    parametersChanged = 1;
    Take(k);
}

void BEffectCabinet::ApplyTransfer(const effect_transfer::PlainValues<BParFXCabinet>& values)
{
    using P = BParFXCabinet;
    const float* v = values.values;
    SetParameters({v[P::Size], v[P::Air], v[P::Treble], v[P::Bass], values.block != nullptr ? values.block->cabinetType : 0});
}

void BEffectCabinet::CopyState(const BSoundObj& other)
{
    const auto& source = static_cast<const BEffectCabinet&>(other);
    BEffectBase::CopyState(other);
    // Takes the source's waiting knobs if it is in the middle of a switch, so the copy heads for
    // the final setting. Going through Take gives the copy its own glide or fade.
    Take(source.LatestKnobs());
}

void BEffectCabinet::Switch(const Knobs& next)
{
    knobs = next;
    sizeFactor = CabinetSizeFactor(next.size);
    // Knobs can arrive before any rate is set, so 44.1 kHz stands in; UseRate designs the sections
    // again for the real rate.
    design = DesignCabinet(next.type, sizeFactor, rate > 0.0f ? rate : 44100.0f);
    WriteRampTargets();
}

// Only sets the targets. The caller must then snap the ramp or set rampRequested for them to take
// effect. Both reflection levels scale with the design's level: with air at 0.5 they are 0.35 and
// 0.15 of it.
void BEffectCabinet::WriteRampTargets()
{
    const float k = design.level;
    ramp.SetTarget(kLevel, k);
    ramp.SetTarget(kEarlyOwn, 0.7f * knobs.air * k);
    ramp.SetTarget(kEarlyPartner, 0.3f * knobs.air * k);
    // Stored less one because RenderChunk adds the boosted part on top of the signal; a lane at 0
    // leaves it as it is.
    ramp.SetTarget(kBassBoost, Pow2Lookup(149.48676f * knobs.bass + 1200.0f) - 1.0f);
    ramp.SetTarget(kTrebleBoost, Pow2Lookup(149.48676f * knobs.treble + 1200.0f) - 1.0f);
}

void BEffectCabinet::Take(const Knobs& next)
{
    // Compared with the waiting knobs when there are some, so repeating a request in mid-fade
    // doesn't restart anything.
    if (next == LatestKnobs())
        return;
    const bool pending = fade == Fade::FadingOut || switchPending;
    // The size factors are compared, not the knobs, because only the factor shapes the sections.
    const bool reshapes = next.type != knobs.type || CabinetSizeFactor(next.size) != sizeFactor;
    // While a switch waits, even a plain tilt change has to go the long way into pendingKnobs;
    // written to knobs, it would be overwritten by the switch.
    if (!reshapes && !pending) {
        knobs = next;
        WriteRampTargets();
        rampRequested = true;
        return;
    }
    if (freshFromReset || !IsSounding()) {
        // Nothing to hear: no fade.
        Switch(next);
        ramp.Snap();
        fade = Fade::Idle;
        fadeGain = 1.0f;
        switchPending = false;
        return;
    }
    pendingKnobs = next;
    // Already silent: the switch is booked again and the mute starts over, at 44.1 kHz 3307
    // frames. From any other state the fade-out starts at the present fadeGain, so turning back
    // during a fade-in makes no jump.
    if (fade == Fade::Muted) {
        switchPending = true;
        muteCountdown = static_cast<int32_t>(kCabinetMuteSeconds * rate);
    } else {
        fade = Fade::FadingOut;
    }
}

void BEffectCabinet::ControlStep()
{
    // Done once per control period rather than per sample, which is enough to keep decaying states
    // out of the denormal range.
    for (Channel& channel : channels) {
        for (size_t s = 0; s < channel.s1.size(); ++s) {
            channel.s1[s] = CabinetFlushed(channel.s1[s]);
            channel.s2[s] = CabinetFlushed(channel.s2[s]);
        }
        channel.low = CabinetFlushed(channel.low);
        channel.high = CabinetFlushed(channel.high);
    }
    if (switchPending) {
        // Muted since the fade-out ended: the old sections' ringing goes too.
        Switch(pendingKnobs);
        // The output is muted here, so the levels may jump to their new targets instead of
        // gliding.
        ramp.Snap();
        for (Channel& channel : channels)
            channel = Channel{};
        switchPending = false;
    }
    if (rampRequested) {
        ramp.Start(rateCoefficients);
        rampRequested = false;
    } else {
        ramp.ControlTick();
    }
}

void BEffectCabinet::RenderChunk(BRenderThreadArea& context, int32_t offset, int32_t count)
{
    const int32_t n = std::clamp(inputChannelCount, 0, kMaxChannels);
    // A voice's copy may have fewer lines than channels, or none.
    const bool reflections = lines.ChannelCount() >= n && lines.LineLength() == rateCoefficients.lineLength;
    const int32_t mask = rateCoefficients.lineMask;
    const float lowCoefficient = rateCoefficients.lowCoefficient[0];
    const float highCoefficient = rateCoefficients.highCoefficient[0];
    float shaped[kMaxChannels];
    for (int32_t i = 0; i < count; ++i) {
        // All channels are filtered and stored before any is mixed, so both lines of a pair hold
        // the current frame when the taps are read.
        for (int32_t ch = 0; ch < n; ++ch) {
            const float* in = inputs[ch];
            const float raw = in != nullptr ? in[offset + i] : 0.0f;
            // A non-finite sample is taken as silence, so one bad block never sticks.
            float x = std::fabs(raw) <= 1.0e30f ? raw : 0.0f;
            Channel& c = channels[ch];
            for (size_t s = 0; s < design.sections.size(); ++s) {
                const CabinetSection& q = design.sections[s];
                // Transposed direct form II: two states per section, and each section's output
                // feeds the next.
                const float y = q.b0 * x + c.s1[s];
                c.s1[s] = q.b1 * x - q.a1 * y + c.s2[s];
                c.s2[s] = q.b2 * x - q.a2 * y;
                x = y;
            }
            shaped[ch] = x;
            if (reflections)
                lines.Line(ch)[writeIndex] = x;
        }
        const float level = ramp.Current(kLevel);
        const float earlyOwn = ramp.Current(kEarlyOwn);
        const float earlyPartner = ramp.Current(kEarlyPartner);
        const float bassBoost = ramp.Current(kBassBoost);
        const float trebleBoost = ramp.Current(kTrebleBoost);
        for (int32_t ch = 0; ch < n; ++ch) {
            float y = level * shaped[ch];
            if (reflections) {
                // Flipping the lowest bit pairs 0 with 1 and 2 with 3. With three channels,
                // channel 2 has no partner and uses its own line for both sums.
                const int32_t partner = (ch ^ 1) < n ? (ch ^ 1) : ch;
                const float* own = lines.Line(ch);
                const float* other = lines.Line(partner);
                float ownSum = 0.0f, partnerSum = 0.0f;
                for (size_t k = 0; k < 4; ++k) {
                    // The mask wraps negative positions, which needs a power-of-two length: with
                    // mask 1023, index 2 less tap 5 is -3 and reads slot 1021.
                    ownSum += kCabinetOwnWeights[k] * own[(writeIndex - rateCoefficients.evenTaps[k]) & mask];
                    partnerSum += kCabinetPartnerWeights[k] * other[(writeIndex - rateCoefficients.oddTaps[k]) & mask];
                }
                y += earlyOwn * ownSum + earlyPartner * partnerSum;
            }
            Channel& c = channels[ch];
            c.low += lowCoefficient * (y - c.low);
            // Also a low-pass; the treble part is what remains after subtracting it from the
            // signal.
            c.high += highCoefficient * (y - c.high);
            y += bassBoost * c.low + trebleBoost * (y - c.high);
            context.scratch[ch][offset + i] = y;
            // Measured before ApplyFade, so a muted output doesn't make the tail look finished.
            peak = std::max(peak, std::fabs(y));
        }
        writeIndex = (writeIndex + 1) & mask;
        ramp.Step();
    }
}

void BEffectCabinet::ApplyFade(BRenderThreadArea& context, int32_t offset, int32_t count)
{
    if (fade == Fade::Idle)
        return;
    const int32_t n = std::clamp(outputChannelCount, 0, kMaxChannels);
    // At 44.1 kHz the fade takes 441 frames each way. The lower limit of 1 keeps a zero rate from
    // dividing by zero.
    const float step = 1.0f / std::max(1.0f, std::trunc(kCabinetFadeSeconds * rate));
    for (int32_t i = 0; i < count; ++i) {
        // Looked up every frame, since the state may change in the middle of a chunk.
        switch (fade) {
        case Fade::Idle: break;
        case Fade::FadingOut:
            fadeGain -= step;
            if (fadeGain <= 0.0f) {
                fadeGain = 0.0f;
                fade = Fade::Muted;
                // The switch itself is left to the next ControlStep.
                switchPending = true;
                muteCountdown = static_cast<int32_t>(kCabinetMuteSeconds * rate);
            }
            break;
        case Fade::Muted:
            fadeGain = 0.0f;
            if (--muteCountdown <= 0)
                fade = Fade::FadingIn;
            break;
        case Fade::FadingIn:
            fadeGain += step;
            if (fadeGain >= 1.0f) {
                fadeGain = 1.0f;
                fade = Fade::Idle;
            }
            break;
        }
        for (int32_t ch = 0; ch < n; ++ch)
            context.scratch[ch][offset + i] *= fadeGain;
    }
}

void BEffectCabinet::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    const int32_t inputCount = std::clamp(inputChannelCount, 0, kMaxChannels);
    const int32_t outputCount = std::clamp(outputChannelCount, 0, kMaxChannels);
    freshFromReset = false;
    peak = 0.0f;
    int32_t offset = 0;
    while (offset < frames) {
        if (controlCountdown <= 0) {
            // On the control grid, so the output is the same at any block length.
            ControlStep();
            controlCountdown = kControlBlock;
        }
        // controlCountdown lives on between calls, so a period cut short by the end of one block
        // is finished in the next.
        const int32_t chunk = std::min(controlCountdown, frames - offset);
        RenderChunk(context, offset, chunk);
        // RenderChunk writes only as many channels as there are inputs; the other outputs would
        // keep old scratch contents.
        for (int32_t ch = inputCount; ch < outputCount; ++ch)
            std::fill_n(context.scratch[ch] + offset, chunk, 0.0f);
        ApplyFade(context, offset, chunk);
        controlCountdown -= chunk;
        offset += chunk;
    }
    // Judged only without input, so a quiet passage in a running signal never ends the tail.
    if (inputActive == 0)
        tail = peak >= kCabinetTailLevel;
    OutputStage(context, frames, overwrite, false);
}
