/*
 * Renders one block of a voice through its source machine. RenderMachineVoice brings the machine
 * to the engine's rate, then picks a step by type code. Each step multiplies the tune factors into
 * a ratio, hands over the block's modulation, lets the machine write into the area's channels and
 * learns from `left` how many frames were not produced. The grain and beat steps finish through
 * EndStep, while the others write back position and state in their own way or leave them alone.
 * BindMarkerTable stands apart from rendering and connects a machine to the table it plays by.
 */
#include "engine/processing/BMachineVoiceRender.h"

#include "dsp/BufferKernels.h"
#include "engine/sync/LiveValue.h"
#include "engine/machines/BGrainMachine.h"
#include "engine/machines/BSlice.h"
#include "engine/machines/BTimeMachine3.h"
#include "engine/machines/BToneMachine.h"
#include "engine/machines/BVintageMachine.h"
#include "engine/machines/BWavetableMachine.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace machine_voice {
namespace {

using Mode = BParSrcMode::Mode;

// Shortest grain period in output frames: at a 48000 Hz engine rate the tone machine's pitch tops
// out at 3000 Hz.
constexpr int32_t kMinTonePeriod = 16;
// Far beyond any audible period; keeps the rounding inside int32.
constexpr double kMaxTonePeriod = 1 << 24;
// Also the spacing of the modulation values, so a modulated loop region is looked up again at
// least once per control value.
constexpr int32_t kVintageSpan = 32;

// Narrows the frame count to int32: a negative count reads as 0, and one above 2147483647 stops
// there instead of turning negative.
int32_t SampleLength(const BSample& sample)
{
    return int32_t(std::clamp<int64_t>(sample.info.frameCount, 0, INT32_MAX));
}

// At least one channel and no more than the area holds, so the output arrays of kChannels pointers
// in the steps cannot overflow.
int32_t SampleChannels(const BSample& sample)
{
    return std::clamp(sample.info.channelCount, 1, BRenderThreadArea::kChannels);
}

// The tolerance absorbs rounding from the chain of tune multiplications. Without it a ratio one
// float step away from 1 would take the resampling path for no audible gain.
bool Unpitched(float ratio) { return std::fabs(ratio - 1.0f) <= 1e-6f; }

// Fills the first `channels` entries; the rest of the caller's array stays unset and must not be
// read.
void Outputs(BRenderThreadArea& area, int32_t channels, float** outputs)
{
    for (int32_t c = 0; c < channels; ++c)
        outputs[c] = area.channels[c];
}

// Silences the frames from `first` to the block's end. With `first` equal to `frames` it clears
// nothing, with 0 the whole block. `frames` must not be negative, or the clamp has no valid range.
void ClearFrom(BRenderThreadArea& area, int32_t channels, int32_t first, int32_t frames)
{
    first = std::clamp(first, 0, frames);
    for (int32_t c = 0; c < channels; ++c)
        std::memset(area.channels[c] + first, 0, sizeof(float) * size_t(frames - first));
}

// Master tune and the group's, program's and zone's tune factors, and the
// voice's constant pitch modulation of this block: the machines' part of the
// pitch that the note does not set.
float TuneFactor(const RenderContext& context, const BRenderThreadArea& area, const BVoice& voice)
{
    // A preview plays at the sample's own pitch: neither tuning nor pitch modulation reaches it.
    if (voice.isPreview)
        return 1.0f;
    float p = context.masterTuneRatio;
    if (voice.group != nullptr)
        p *= voice.group->tune;
    if (voice.program != nullptr)
        p *= voice.program->tune;
    if (voice.zone != nullptr)
        p *= ReadLive(voice.zone->zoneTune);
    // Pitch that stays constant over the block is given in octaves: 1 doubles the ratio, -1 halves
    // it, 0 leaves it. Pitch that moves within the block reaches the machine through PitchBuffer
    // instead.
    if (area.constantPitchReady)
        p *= FastExp2(area.constantPitch);
    return p;
}

// A loop's own tune counts only once the voice is marked as in the loop. The active-loop test
// comes before the index is used.
float LoopTune(const BVoice& voice)
{
    return voice.inLoop && voice.HasActiveLoop() ? voice.loops[voice.loopIndex].tune : 1.0f;
}

// Sample frames per output frame at the sample's own pitch.
float SampleRateFactor(const RenderContext& context, const BSample& sample)
{
    // For example, a 44100 Hz sample in a 48000 Hz engine advances 0.91875 sample frames per
    // output frame, before the sample's own tune factor.
    return sampler_voice::SampleRateRatio(sample, context.engineSampleRate) * sample.info.tuneFactor;
}

// A copy kept through an engine rate change takes the new rate as its group
// machine did, state kept; its time position then runs at the sample's rate
// again.
void FollowEngineRate(const RenderContext& context, BMachineBase& machine, const BSample& sample)
{
    // An engine rate that is not set yet leaves the machine as it is, and an equal rate makes this
    // a cheap test in ordinary blocks.
    if (context.engineSampleRate <= 0.0f || machine.rate == context.engineSampleRate)
        return;
    machine.SetValueDirect(context.engineSampleRate);
    machine.SetPitchRatio(double(SampleRateFactor(context, sample)));
}

// Non-finite or non-positive ratios read nothing sensible: the readers get
// a tiny positive one instead.
float SafeRatio(float ratio) { return ratio > 0.0f && std::isfinite(ratio) ? ratio : 1e-3f; }

// The flag alone tells whether modBuffer holds this block's pitch; null stands for no pitch
// movement within the block.
const float* PitchBuffer(const BRenderThreadArea& area) { return area.pitchBufferReady ? area.modBuffer : nullptr; }

// A step's end: a finished machine ends the voice, the play position
// follows the machine's, and what it did not produce is silent.
void EndStep(BRenderThreadArea& area, BVoice& voice, const BMachineBase& machine, double position, int32_t channels,
             int32_t frames, int32_t left)
{
    if (machine.finished != 0)
        voice.state = BVoice::kStopped;
    // Rounds to the nearest frame, so 100.6 becomes 101. The clamp comes before the cast because
    // converting an out-of-range double to int32 is undefined.
    voice.position = int32_t(std::clamp(std::trunc(position + 0.5), 0.0, double(INT32_MAX)));
    // The fraction is already rounded into the position; an old one left here would be counted on
    // top of it.
    voice.positionFrac = 0.0;
    // The missing frames are at the tail: 64 frames with 10 left clears frames 54 to 63.
    if (left > 0)
        ClearFrom(area, channels, frames - left, frames);
}

} // namespace

// Keep this list in step with the switch in RenderMachineVoice: a mode accepted here but absent
// there would get no output.
bool HasRenderStep(int32_t mode)
{
    switch (mode) {
    case Mode::kToneMachine:
    case Mode::kWavetable:
    case Mode::kTimeMachine:
    case Mode::kBeatMachine:
    case Mode::kTimeMachine2:
    case Mode::kS1200Machine:
    case Mode::kMP60Machine:
    case Mode::kDuvuDuzavudEvu: return true;
    default: return false;
    }
}

// The machine keeps plain pointers into the sample or zone, so those must outlive its use of them.
// A table that is not published yet leaves the machine unchanged, and a later call can still bind
// it.
bool BindMarkerTable(BMachineBase& machine, const BVoice& voice)
{
    const BSample* sample = voice.sample;
    if (sample == nullptr)
        return false;
    switch (BMachineBase::ModeOfKindKey(machine.typeCode)) {
    case Mode::kToneMachine:
    case Mode::kTimeMachine:
        if (sample->HasMarkerTable(BSample::kFlagPeriodMarkers))
            machine.sliceTable = &sample->periodMarkers;
        break;
    case Mode::kTimeMachine2: {
        // A setting out of range falls back to 0, the same as a voice without a group, which keeps
        // both the flag shift and the array index valid.
        const int32_t setting = voice.group != nullptr ? voice.group->sourceMode.option534 : 0;
        const int32_t k = setting >= 0 && setting < BSample::kPitchMarkSettings ? setting : 0;
        // The settings' flags are consecutive bits: setting 2 tests kFlagPitchMarks shifted left
        // by 2 and binds pitchMarks[2].
        if (sample->HasMarkerTable(BSample::kFlagPitchMarks << k))
            machine.sliceTable = &sample->pitchMarks[k];
        break;
    }
    case Mode::kWavetable:
        if (sample->HasMarkerTable(BSample::kFlagWavetableData))
            machine.wavetableData = &sample->wavetableData;
        break;
    // Slices belong to the zone, not to the sample, so no sample flag is tested. The voice's loops
    // are handed over in the same call.
    case Mode::kBeatMachine:
        if (voice.zone != nullptr)
            static_cast<BSlice&>(machine).BindSlices(&voice.zone->slices, voice.loops);
        break;
    default: break;
    }
    // The wavetable machine uses a pointer of its own, hence the two tests. A table bound by an
    // earlier call counts as well.
    return machine.sliceTable != nullptr || machine.wavetableData != nullptr;
}

bool RenderMachineVoice(const RenderContext& context, BRenderThreadArea& area, BVoice& voice, const Inputs& inputs,
                        int32_t frames)
{
    // Each step returns true, so false from here means that the area's channels were not written
    // and hold no output of this voice.
    if (voice.machine == nullptr || voice.sample == nullptr)
        return false;
    // Comes before the step, so that the period and ratios it works out from the engine rate meet
    // a machine running at that same rate.
    FollowEngineRate(context, *voice.machine, *voice.sample);
    // The steps cast the machine without a check and rely on this choice. Calling one directly
    // with a machine of another type is undefined behaviour.
    switch (BMachineBase::ModeOfKindKey(voice.machine->typeCode)) {
    case Mode::kToneMachine:
    case Mode::kTimeMachine:
    case Mode::kTimeMachine2: return RenderGrainMachineVoice(context, area, voice, inputs, frames);
    case Mode::kBeatMachine: return RenderBeatMachineVoice(context, area, voice, inputs, frames);
    case Mode::kS1200Machine:
    case Mode::kMP60Machine: return RenderVintageMachineVoice(context, area, voice, inputs, frames);
    case Mode::kDuvuDuzavudEvu: return RenderDuvuDuzavudEvuVoice(context, area, voice, inputs, frames);
    case Mode::kWavetable: return RenderWavetableVoice(context, area, voice, inputs, frames);
    default: return false;
    }
}

bool RenderGrainMachineVoice(const RenderContext& context, BRenderThreadArea& area, BVoice& voice,
                             const Inputs& inputs, int32_t frames)
{
    auto& machine = static_cast<BGrainMachine&>(*voice.machine);
    const BSample& sample = *voice.sample;
    const int32_t mode = BMachineBase::ModeOfKindKey(machine.typeCode);
    const int32_t length = SampleLength(sample);
    const int32_t channels = SampleChannels(sample);
    float* outputs[BRenderThreadArea::kChannels];
    Outputs(area, channels, outputs);

    // 1. Loop, end and modulation inputs.
    if (voice.HasActiveLoop() && length >= 4) {
        machine.loopStart = voice.GetLoopStart();
        machine.loopEnd = voice.GetLoopEnd();
    } else {
        // -1 in both fields stands for no loop. A sample shorter than 4 frames plays without its
        // loop even if the voice has one.
        machine.loopStart = machine.loopEnd = -1;
    }
    // The offset shifts the end: 1000 frames with an offset of -200 end at 800. An offset that
    // reaches below the first frame gives 0.
    machine.sampleEnd = std::max(length + voice.endOffset, 0);
    machine.speedModulation = inputs.speed;
    if (mode == Mode::kTimeMachine)
        static_cast<BTimeMachine&>(machine).grainSizeModulation = inputs.grainSize;

    // 2. Pitch: the tone machine's from its grain period and the read ratio
    // its formant; the time machines' from the read ratio.
    const float p = TuneFactor(context, area, voice) * voice.eventTune;
    // Stored without key tracking and the sample's rate, which enter only the read ratio below.
    voice.pitchRatio = p;
    BToneMachine* tone = mode == Mode::kToneMachine ? &static_cast<BToneMachine&>(machine) : nullptr;
    // Octaves to factors in a copy: the slot's buffer may be another voice's
    // too. The machine reads it during this call only.
    float factors[BRenderThreadArea::kControlValues];
    // This value serves the time machines; the tone machine replaces it below with its own speed,
    // so key tracking does not shift its formant.
    float speed = p * voice.keyTrackingRatio;
    if (tone != nullptr) {
        // The wanted frequency in Hz. At 48000 Hz and 440 Hz the period is 109.09, plus 0.5 and
        // cut to 109 frames. A zero or negative frequency takes the longest period, which also
        // avoids the division.
        const double t = double(p) * double(voice.referenceFrequency);
        const double period =
            t > 0.0 ? std::min(double(context.engineSampleRate) / t + 0.5, kMaxTonePeriod) : kMaxTonePeriod;
        tone->period = std::max(kMinTonePeriod, int32_t(period));
        tone->pitchModulation = nullptr;
        if (inputs.pitchOctaves != nullptr) {
            // One value per started 32 frames and one more: 100 frames need 5. The input must hold
            // that many, and the cap keeps the copy inside `factors`.
            const int32_t n = std::min((frames + 31) / 32 + 1, BRenderThreadArea::kControlValues);
            for (int32_t k = 0; k < n; ++k)
                factors[k] = FastExp2(inputs.pitchOctaves[k]);
            tone->pitchModulation = factors;
        }
        speed = machine.speed;
    }

    // 3. Read ratio.
    const float G = SafeRatio(speed * SampleRateFactor(context, sample));
    // The machine raises this during rendering; clearing it first makes the loop count below see
    // this block's wraps alone.
    machine.loopWrapped = 0;

    // 4. Render.
    int32_t left = frames;
    // A finished machine is not called: `left` stays at the full block, so EndStep stops the voice
    // and silences everything.
    if (machine.finished == 0) {
        // Moving pitch needs the per-frame path even at a base ratio of 1. Otherwise the ratio
        // decides between resampling and a direct read.
        if (area.pitchBufferReady)
            machine.RenderModulated(area, voice, outputs, PitchBuffer(area), G, left);
        else if (!Unpitched(G))
            machine.RenderResampled(area, voice, outputs, G, left);
        else
            machine.RenderDirect(area, voice, outputs, left);
        // The count becomes a buffer offset and length below, so it must stay within the block
        // whatever the machine left in it.
        left = std::clamp(left, 0, frames);
        // 5. The tone machine's DC filter over what it rendered.
        if (tone != nullptr)
            tone->RunDcFilter(area, frames - left, channels, outputs);
    }
    // `factors` lives on this call's stack; a pointer kept in the machine would dangle after the
    // return.
    if (tone != nullptr)
        tone->pitchModulation = nullptr;
    // A count of 0 is left alone and the loop goes on. With 2 passes left, the first block that
    // wraps leaves 1 and the second moves on to the next loop.
    if (machine.loopWrapped != 0 && voice.loopsLeft > 0 && --voice.loopsLeft == 0)
        voice.NextLoop();
    // 6. Position and the frames not produced.
    EndStep(area, voice, machine, machine.GetPosition(), channels, frames, left);
    return true;
}

bool RenderBeatMachineVoice(const RenderContext& context, BRenderThreadArea& area, BVoice& voice,
                            const Inputs& inputs, int32_t frames)
{
    auto& machine = static_cast<BSlice&>(*voice.machine);
    const BSample& sample = *voice.sample;
    const int32_t channels = SampleChannels(sample);
    float* outputs[BRenderThreadArea::kChannels];
    Outputs(area, channels, outputs);

    // No loop bounds are set in this step: the machine received the voice's loops together with
    // its slices in BindMarkerTable.
    machine.speedModulation = inputs.speed;
    const float f =
        SafeRatio(TuneFactor(context, area, voice) * SampleRateFactor(context, sample) * voice.keyTrackingRatio);
    // Unlike in the other steps, the stored ratio already holds the sample's rate and key
    // tracking.
    voice.pitchRatio = f;
    int32_t left = frames;
    if (machine.finished == 0) {
        if (area.pitchBufferReady)
            machine.RenderModulated(area, voice, outputs, PitchBuffer(area), f, left);
        else if (!Unpitched(f))
            machine.RenderResampled(area, voice, outputs, f, left);
        else
            machine.RenderDirect(area, voice, outputs, left);
        left = std::clamp(left, 0, frames);
    }
    EndStep(area, voice, machine, machine.play.read.Value(), channels, frames, left);
    return true;
}

bool RenderWavetableVoice(const RenderContext& context, BRenderThreadArea& area, BVoice& voice,
                          const Inputs& inputs, int32_t frames)
{
    auto& machine = static_cast<BWavetableMachine&>(*voice.machine);
    const int32_t channels = SampleChannels(*voice.sample);
    float* outputs[BRenderThreadArea::kChannels];
    Outputs(area, channels, outputs);
    // The voice keeps its state and position here, so it can begin to sound in a later block once
    // a table set is there.
    if (machine.tableSet == nullptr) {
        ClearFrom(area, channels, 0, frames);
        return true;
    }
    const float p = TuneFactor(context, area, voice) * voice.eventTune;
    voice.pitchRatio = p;
    // The oscillator is tuned by frequency, not by a read ratio: a factor of 1.5 on a 440 Hz
    // reference gives 660 Hz. The sample's rate therefore plays no part.
    machine.SetFrequency(p * voice.referenceFrequency);
    machine.SetPositionModBuffer(inputs.wavetablePosition);
    machine.SetFormModBuffer(inputs.wavetableForm);
    machine.SetInharmonicModBuffer(inputs.wavetableInharmonic);
    machine.SetControlPhase(area.controlPhase);
    int32_t left = frames;
    machine.Render(voice, outputs, left, PitchBuffer(area));
    // The buffers belong to this block only.
    machine.SetPositionModBuffer(nullptr);
    machine.SetFormModBuffer(nullptr);
    machine.SetInharmonicModBuffer(nullptr);
    return true;
}

bool RenderDuvuDuzavudEvuVoice(const RenderContext& context, BRenderThreadArea& area, BVoice& voice,
                               const Inputs& inputs, int32_t frames)
{
    auto& machine = static_cast<BTimeMachine3&>(*voice.machine);
    const BSample& sample = *voice.sample;
    const int32_t channels = SampleChannels(sample);
    float* outputs[BRenderThreadArea::kChannels];
    Outputs(area, channels, outputs);

    // 1. Pitch and render.
    const float e = TuneFactor(context, area, voice) * voice.eventTune * LoopTune(voice);
    voice.pitchRatio = e;
    machine.speedModulation = inputs.speed;
    machine.SetInputPointers(area.threadIndex);
    int32_t left = frames;
    // A machine that has run out of input is skipped just like a finished one; the whole block
    // then counts as not produced.
    if (machine.finished == 0 && !machine.IsAtEnd()) {
        machine.Render(area, voice, outputs, PitchBuffer(area), SafeRatio(e * voice.keyTrackingRatio), left, 0);
        left = std::clamp(left, 0, frames);
    }
    const int32_t produced = frames - left;

    // 2. The speed the kit ran at.
    double s = 1.0;
    const double w = double(machine.GetKitSampleRate());
    if (w > 0.0) {
        // The power is worked out again only when the exponent changes. The factor is 4 to the
        // exponent: 0.5 gives 2, 0 gives 1 and -0.5 gives 0.5.
        if (machine.speedExponent != machine.cachedExponent) {
            machine.cachedSpeedFactor = float(std::pow(4.0, double(machine.speedExponent)));
            machine.cachedExponent = machine.speedExponent;
        }
        s = double(float(double(machine.speed) * w * double(machine.cachedSpeedFactor)) / float(w));
    }

    // 3. The play position follows in sample frames.
    if (w > 0.0) {
        // The rate in the sample's info comes first; the sample's own field stands in when the
        // info has none.
        const double rate = sample.info.sampleRate > 0 ? double(sample.info.sampleRate) : double(sample.sampleRate);
        // For example, 480 frames produced at a kit rate of 48000 from a 44100 Hz sample, with
        // tune factor 1 and speed 1, move the position by 441 frames; at speed 2 by 882.
        const double moved =
            std::trunc(rate / w * double(sample.info.tuneFactor) * (double(produced) * s) + 0.5);
        const double at = double(voice.position) + std::clamp(moved, -1e9, 1e9);
        voice.position = int32_t(std::clamp(at, 0.0, double(INT32_MAX)));
    }

    // 4. Inside a playing loop the position folds back by whole loop lengths.
    if (voice.HasActiveLoop()) {
        int32_t s0 = 0;
        int32_t e0 = 0;
        voice.GetLoopRegionBounds(s0, e0);
        // 64-bit arithmetic keeps the difference and the folding below from overflowing near the
        // int32 limits.
        const int64_t span = int64_t(e0) - s0;
        int64_t F = int64_t(voice.position) + int64_t(std::lround(voice.positionFrac));
        // With a loop from 100 to 500, position 1350 is 850 past the end: 850 / 400 + 1 = 3
        // lengths come off, giving 150. Position 500 itself folds to 100. An empty region is
        // skipped, which also avoids a division by zero.
        if (span > 0 && F >= e0)
            F -= ((F - e0) / span + 1) * span;
        voice.position = int32_t(std::clamp<int64_t>(F, 0, INT32_MAX));
        voice.positionFrac = 0.0;
    }

    // 5. End and the frames not produced.
    if (machine.finished != 0 || machine.IsAtEnd())
        voice.state = BVoice::kStopped;
    if (left > 0)
        ClearFrom(area, channels, produced, frames);
    return true;
}

bool RenderVintageMachineVoice(const RenderContext& context, BRenderThreadArea& area, BVoice& voice,
                               const Inputs& inputs, int32_t frames)
{
    auto& machine = static_cast<BVintageMachine&>(*voice.machine);
    const BSample& sample = *voice.sample;
    const int32_t length = SampleLength(sample);
    const int32_t channels = SampleChannels(sample);
    float* outputs[BRenderThreadArea::kChannels];
    Outputs(area, channels, outputs);

    // 1. End of play and the loop's tuning.
    machine.SetEndPosition(voice.direction < 0 ? length - voice.sampleStart : length + voice.endOffset);
    // Must come before the ratio, since LoopTune reads this flag: with an active loop its tune
    // applies even before the play position reaches the loop.
    if (voice.HasActiveLoop())
        voice.inLoop = true;

    // 2. Ratio; these converters always resample.
    const float ratio = TuneFactor(context, area, voice) * voice.eventTune * LoopTune(voice);
    voice.pitchRatio = ratio;
    const float v = SafeRatio(SampleRateFactor(context, sample) * (ratio * voice.keyTrackingRatio));
    const float* pitch = PitchBuffer(area);

    // 3. Spans of at most 32 frames, each ending at the loop's end at the
    // latest. A loop of no room stops the voice rather than spin.
    int32_t done = 0;
    bool stop = false;
    // Each pass either advances by at least one frame or leaves the loop, so the pass limit is a
    // backstop: for 512 frames it stands at 1088.
    for (int32_t spans = 0; done < frames && !machine.IsAtEnd() && !stop; ++spans) {
        if (spans > 2 * frames + 64) {
            stop = true;
            break;
        }
        int32_t span = kVintageSpan;
        if (voice.HasActiveLoop() && length >= 4) {
            int32_t s = 0;
            int32_t e = 0;
            int32_t spanEnd = frames;
            sampler_voice::LoopRegionAt(area, voice, inputs.loopStart, inputs.loopLength, length, done, frames, s,
                                        e, spanEnd);
            // Rounded to a whole frame so that it can be compared with the integer loop bounds.
            auto at = int64_t(std::llround(machine.GetPosition()));
            if (at >= e && e > s) {
                // The last pass plays on past the loop end, as the sampler's.
                if (voice.loopsLeft > 0 && --voice.loopsLeft == 0) {
                    voice.NextLoop();
                } else {
                    // The jump lands exactly on the loop start, and `at` must follow it, or the
                    // room left in the loop would be measured from the old position.
                    machine.SetPosition(double(s));
                    at = s;
                }
            }
            // Asked again because NextLoop may have left the voice without a loop. Otherwise the
            // span is cut to the room left: at 490 with the end at 500 it is 10 frames.
            if (voice.HasActiveLoop())
                span = int32_t(std::min<int64_t>(span, int64_t(e) - at));
        }
        span = std::min(span, frames - done);
        if (span < 1) {
            stop = true;
            break;
        }
        int32_t left = span;
        machine.Render(area, voice, outputs, pitch, v, left, done);
        // `done` is also the write offset of the next span, so it advances by what was really
        // produced.
        done += span - std::clamp(left, 0, span);
        // A short span means the machine has no more to give now; the rest of the block becomes
        // silent below.
        if (left > 0)
            break;
    }

    // 4. The voice ends with the machine; the position is written back.
    voice.position = machine.position;
    // The fraction is kept here, unlike in EndStep, so the voice holds the machine's exact
    // position.
    voice.positionFrac = double(machine.positionFraction);
    if (machine.IsAtEnd() || stop)
        voice.state = BVoice::kStopped;
    // A full block makes this a clear of zero frames, so no test is needed.
    ClearFrom(area, channels, done, frames);
    return true;
}

} // namespace machine_voice
