// The voice render: one voice, one sub-block, in a fixed order: start delay,
// modulation, pitch, source, insert effects before the amplifier, group
// channel handling, group and voice volume, pan, fade, insert effects after
// the amplifier, output routing, meters and the clearing of destination
// channels nobody wrote.

#include "dsp/BufferKernels.h"
#include "engine/render/BVoiceRenderer.h"
#include "engine/patch/BBank.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/voices/BVoicePool.h"
#include "engine/render/BZoneEnvelopeBinding.h"
#include "engine/sync/LiveValue.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BGroupOutputRouting.h"
#include "engine/patch/BPoolVector.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/machines/BPreviewStretch.h"
#include "engine/processing/BMachineVoiceRender.h"
#include "engine/renderdata/BSamplerVoice.h"
#include "engine/renderdata/BVoice.h"
#include "engine/patch/MonotonicClock.h"
#include "engine/processing/SendLevelsStage.h"
#include "engine/renderdata/VoiceBufferOps.h"
#include "engine/processing/VoiceInsertChain.h"
#include "engine/units/BRenderThreadArea.h"
#include "engine/units/BMachineBase.h"
#include "formats/files/BAppSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kTargetVolume = 2;
constexpr int32_t kTargetPan = 3;
constexpr int32_t kTargetPitch = 6;
constexpr int32_t kTargetFormantShift = 14;
constexpr int32_t kTargetGrainSize = 15;
constexpr int32_t kTargetGrainSpeed = 17;
constexpr int32_t kTargetWavetableForm = 11;
constexpr int32_t kTargetWavetablePosition = 12;
constexpr int32_t kTargetWavetableInharmonic = 13;
constexpr int32_t kTargetLoopStart = 7;
constexpr int32_t kTargetLoopLength = 8;

// The filters a voice rings once its sample or its volume envelope has ended
// play on for at most this long, then fade out over the engine's short fade.
constexpr float kTailLimitSeconds = 2.0f;
constexpr float kTailFadeSeconds = 0.01f;

constexpr float kGroupRampCoefficient = 1.0f / 180.0f;
constexpr float kVoiceRampCoefficient = 1.0f / 1800.0f;
constexpr int32_t kMaxChannels = BRenderThreadArea::kChannels;

bool IsSampleReady(const BSample& sample) { return sample.IsDataResident(); }

bool IsSampleStreamed(const BSample& sample) { return sample.info.readAheadSize != 0; }

// Whether a control-rate slot must be interpolated or counts as one value.
// Only a value the interpolation would hold exactly counts as one: a render
// that took a nearly equal value for it would sound different from one
// whose buffer ended elsewhere.
bool NeedsInterpolation(const float* control, bool constant, const BVoiceModSmoother& smoother)
{
    return !constant || !smoother.initialised || smoother.current != smoother.previous ||
           smoother.current != control[0];
}

// Frames a voice does not sound: zeros for a first writer; for a voice
// accumulated onto earlier lanes + 0, as the lane sum would add its lane's
// zeros (a -0 there turns +0).
void FillUnsounded(float* row, int32_t frames, bool replace)
{
    if (replace) {
        std::memset(row, 0, sizeof(float) * size_t(frames));
        return;
    }
    for (int32_t i = 0; i < frames; ++i)
        row[i] += 0.0f;
}

// Writes channel `source` into destination j with the gain, copying on the
// first write of a first writer.
void Route(float* destination, const float* source, float gain, int32_t frames, bool firstWriter, bool& written)
{
    if (firstWriter && !written) {
        if (gain == 1.0f)
            std::memcpy(destination, source, sizeof(float) * size_t(frames));
        else
            MixBufferCopyScaled(destination, source, gain, nullptr, frames);
        written = true;
    } else if (gain == 1.0f) {
        MixBufferAdd(destination, source, frames);
    } else {
        MixBufferAddScaled(destination, source, gain, nullptr, frames);
    }
}

// A voice's tail past its bound fades out; true once it has.
bool FadeTail(BVoice& voice, BRenderThreadArea& area, int32_t S, int32_t N, float rate)
{
    const auto limit = int32_t(rate * kTailLimitSeconds);
    const int32_t fade = std::max(int32_t(rate * kTailFadeSeconds), 1);
    const int32_t first = voice.tailFrames;
    voice.tailFrames = std::min(first + N, limit + fade);
    if (first + N <= limit)
        return false;
    for (int32_t i = 0; i < N; ++i) {
        const int32_t past = first + i - limit;
        if (past <= 0)
            continue;
        const float gain = std::max(1.0f - float(past) / float(fade), 0.0f);
        for (int32_t c = 0; c < S; ++c)
            area.channels[c][i] *= gain;
    }
    return voice.tailFrames >= limit + fade;
}

// Eight empty insert slots, the usual case, in one test.
bool HasInsertSlot(const BVoice& voice)
{
    uintptr_t any = 0;
    for (const BEffectBase* effect : voice.insertSlots)
        any |= reinterpret_cast<uintptr_t>(effect);
    return any != 0;
}

// The matrix FindGroupRouting gives, without its look-up through the rack:
// a voice's program is its instrument's for the voice's life, and its group
// sits at its index unless an edit has moved the list since.
const BGroupOutputRoutingBase* OwnGroupRouting(const BVoice& voice, bool& found)
{
    BProgram* program = voice.program;
    BGroup* group = voice.group;
    found = false;
    if (program == nullptr || group == nullptr)
        return nullptr;
    const BPoolVector<BGroup*>& groups = program->GetGroups();
    if (size_t(voice.groupIndex) >= groups.size() || groups[size_t(voice.groupIndex)] != group)
        return nullptr;
    found = true;
    const int32_t width = program->outputChannelCount;
    return width == 2 ? &group->outRouting2 : group->GetOutputRouting(width);
}

// The gains of a two-channel matrix's four cells, m[i][j] for column i and
// row j as GetCell reads them (both columns of a row share its first byte).
// True for straight routing at 0 dB, the usual case.
bool TwoChannelGains(const BGroupOutputRouting<2>& routing, float m[2][2])
{
    constexpr uint8_t kUnity = 4;
    if (routing.rows[0][0] == kUnity && routing.rows[1][0] == kUnity << 4) {
        m[0][0] = m[1][1] = 1.0f;
        m[0][1] = m[1][0] = 0.0f;
        return true;
    }
    for (int32_t j = 0; j < 2; ++j) {
        const uint8_t cell = routing.rows[j][0];
        m[0][j] = BGroupOutputRoutingBase::CodeGain(cell & 0x0F);
        m[1][j] = BGroupOutputRoutingBase::CodeGain(cell >> 4);
    }
    return false;
}

// A script may change it on another render thread: each block reads it once
// per thread, before its voices.
int32_t MasterTuneSetting()
{
    return BAppSettings::Get().LoadMasterTune();
}

// Whether the area's master tune ratio is that of the current setting.
bool MasterTuneHeld(const BRenderThreadArea& area)
{
    return area.masterTuneKnown && area.masterTuneSetting == MasterTuneSetting();
}

// The shown group's voice onto its thread's meter rows from `offset` on:
// each of its `rows` channels as it enters the matrix, each destination
// channel as the matrix mixes the rows into it. The rows are the voice's
// `sources` working channels, a mono one feeding both rows of a pair.
void MeterShownVoice(BGroupChannelLevels& levels, const BRenderThreadArea& area,
                     const BGroupOutputRoutingBase* routing, int32_t rows, int32_t sources, int32_t destinations,
                     int32_t offset, int32_t frames)
{
    BGroupMeterRows* inputs = levels.InputRows(area.threadIndex);
    BGroupMeterRows* outputs = levels.OutputRows(area.threadIndex);
    if (inputs == nullptr || outputs == nullptr)
        return;
    rows = std::min(rows, kMaxChannels);
    for (int32_t i = 0; i < rows; ++i)
        inputs->Add(i, area.channels[i % sources], 1.0f, offset, frames);
    if (routing == nullptr)
        return;
    for (int32_t j = 0; j < std::min(destinations, kMaxChannels); ++j)
        for (int32_t i = 0; i < rows; ++i) {
            const float gain = BGroupOutputRoutingBase::CodeGain(routing->GetCode(i, j));
            if (gain != 0.0f)
                outputs->Add(j, area.channels[i % sources], gain, offset, frames);
        }
}

} // namespace

void BVoiceRenderer::OnVoiceRenderFailed(BVoice& voice)
{
    voiceRenderFailures_.fetch_add(1, std::memory_order_relaxed);
    voiceKilled_.store(true, std::memory_order_relaxed);
    voice.killNow = true;
    // The block render retires voices marked so after the voice stage
    // (RetireVoice): the render threads never touch the active list.
    voice.retire = true;
    voice.retired = 1;
}

uint32_t BVoiceRenderer::GetVoiceRenderFailures(bool reset)
{
    return reset ? voiceRenderFailures_.exchange(0, std::memory_order_relaxed)
                 : voiceRenderFailures_.load(std::memory_order_relaxed);
}

float BVoiceRenderer::GetMasterTuneRatio() const
{
    return BAppSettings::Get().GetMasterTuneRatio();
}

BGroupOutputRoutingBase* BVoiceRenderer::FindGroupRouting(int32_t instrumentIndex, int32_t groupIndex) const
{
    const BProgram* program = rack_ != nullptr ? rack_->GetProgram(instrumentIndex) : nullptr;
    if (program == nullptr)
        return nullptr;
    BGroup* group = program->GetGroup(groupIndex);
    if (group == nullptr)
        return nullptr;
    // A count outside 1..16 has no matrix: reads give 0, writes do nothing.
    return group->GetOutputRouting(program->outputChannelCount);
}

int32_t BVoiceRenderer::GetRoutingCode(int32_t instrumentIndex, int32_t groupIndex, int32_t voiceChannel,
                                       int32_t outputChannel) const
{
    const BGroupOutputRoutingBase* routing = FindGroupRouting(instrumentIndex, groupIndex);
    return routing != nullptr ? routing->GetCode(voiceChannel, outputChannel) : 0;
}

void BVoiceRenderer::SetRoutingCode(int32_t instrumentIndex, int32_t groupIndex, int32_t voiceChannel,
                                    int32_t outputChannel, int32_t code)
{
    if (BGroupOutputRoutingBase* routing = FindGroupRouting(instrumentIndex, groupIndex))
        routing->SetCode(voiceChannel, outputChannel, code);
}

bool BVoiceRenderer::IsVoiceMetered(const BVoice& voice) const
{
    if (!AreGroupMetersShown())
        return false;
    const int32_t instrument = voice.instrumentIndex.load(std::memory_order_relaxed);
    return instrument >= 0 && voice.groupIndex >= 0 && IsCurrentGroup(instrument, voice.groupIndex);
}

void BVoiceRenderer::FollowShownVoice()
{
    const int32_t instrument = GetCurrentInstrument();
    followedVoice_ = instrument >= 0 ? FindVoiceOfGroup(instrument, GetCurrentGroup()) : nullptr;
}

BVoice* BVoiceRenderer::FindVoiceOfGroup(int32_t instrumentIndex, int32_t groupIndex)
{
    for (BVoice* voice = voices_.GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive()) {
        if (voice->instrumentIndex.load(std::memory_order_relaxed) == instrumentIndex &&
            voice->groupIndex == groupIndex)
            return voice;
    }
    return nullptr;
}

int32_t BVoiceRenderer::ProcessVoiceSendLevels(BRenderThreadArea& area, uint32_t voiceStamp, BVoice& voice, int32_t frames,
                                        int32_t sourceChannels, BEffectSends& module, int32_t moduleSlot,
                                        BFXDataCollector* meter)
{
    return send_levels::ProcessVoiceSendLevels(area, voiceStamp, voice, frames, sourceChannels, module, moduleSlot, meter);
}

int32_t BVoiceRenderer::RenderVoiceInsertChain(BRenderThreadArea& area, BVoice& voice, int32_t frames, int32_t channels,
                                        bool beforeAmplifier)
{
    // Outside a voice render no modulation slot belongs to the voice.
    bool signal = voice.sourceActive;
    const int32_t out =
        voice_insert_chain::Render({0, IsProcessTimingOn(false), blockTimeMs_}, area, voice, frames, channels, beforeAmplifier, signal);
    if (!beforeAmplifier)
        voice.tailActive = signal && voice_insert_chain::HasRunningEffect(voice);
    return out;
}

sampler_voice::RenderContext BVoiceRenderer::GetSamplerRenderContext() const
{
    return {render_.sampleRate, GetMasterTuneRatio()};
}

void BVoiceRenderer::HoldMasterTune(BRenderThreadArea& area) const
{
    // The ratio is a power of two worked out from the setting, again only
    // when the setting moved.
    if (!MasterTuneHeld(area)) {
        area.masterTuneRatio = GetMasterTuneRatio();
        area.masterTuneSetting = MasterTuneSetting();
        area.masterTuneKnown = true;
    }
}

// Only where a block's render did not hold the tune first: out of line, so
// that the block's context stays inline in the voice render.
[[gnu::noinline]] sampler_voice::RenderContext BVoiceRenderer::GetSamplerRenderContext(BRenderThreadArea& area) const
{
    HoldMasterTune(area);
    return {render_.sampleRate, area.masterTuneRatio};
}

[[gnu::always_inline]] inline sampler_voice::RenderContext
BVoiceRenderer::GetBlockRenderContext(BRenderThreadArea& area) const
{
    // The block's ratio, held when its render began (HoldMasterTune).
    return area.masterTuneKnown ? sampler_voice::RenderContext{render_.sampleRate, area.masterTuneRatio}
                                : GetSamplerRenderContext(area);
}

bool BVoiceRenderer::RenderSamplerVoice(BRenderThreadArea& area, BVoice& voice, const float* loopStart,
                                 const float* loopLength, int32_t frames, int32_t* framesAdvanced)
{
    return sampler_voice::Render(GetBlockRenderContext(area), area, voice, loopStart, loopLength, frames,
                                 framesAdvanced);
}

void BVoiceRenderer::RenderVoice(BRenderThreadArea& area, uint32_t blockStamp, uint32_t voiceStamp, float* const* destination,
                          BVoice& voice, int32_t frames, BVoiceWrite write)
{
    // Branches marked unlikely are the rarer shapes (a start inside the
    // block, machines, pre-listens, insert effects, CPU timing, meters,
    // routings other than straight pairs): laid out off the straight path a
    // steady plain voice takes every block, which the front end then fetches
    // in fewer lines.
    const bool firstWriter = write == BVoiceWrite::kReplace;
    const bool accumulate = write == BVoiceWrite::kAccumulate;
    BSample* sample = voice.sample;
    if (frames <= 0)
        return;
    frames = std::min(frames, BRenderThreadArea::kFrames);
    const int32_t C = std::clamp(voice.destinationChannels, 1, kMaxChannels);
    const int32_t D = voice.startDelay;

    // 1. Not yet sounding. A voice without a sample is silent too: the block
    // render has already counted its destination as written this block.
    if (sample == nullptr || D >= frames || !IsSampleReady(*sample)) {
        for (int32_t j = 0; j < C && (firstWriter || accumulate); ++j)
            FillUnsounded(destination[j], frames, firstWriter);
        voice.startDelay = D >= frames ? D - frames : 0;
        return;
    }

    // 2. Start inside the block.
    float* shifted[kMaxChannels];
    float* const* dest = destination;
    const int32_t offset = std::max(D, 0);
    if (offset > 0) [[unlikely]] {
        for (int32_t j = 0; j < C; ++j) {
            if (firstWriter || accumulate)
                FillUnsounded(destination[j], offset, firstWriter);
            shifted[j] = destination[j] + offset;
        }
        dest = shifted;
    }
    const int32_t N = frames - offset;
    int32_t S = std::clamp(sample->info.channelCount, 1, kMaxChannels);

    // 3. Plain path or machine. A machine copy made before its sample was
    // resident is bound now; one still waiting for its marker table leaves
    // the voice to the sampler, and takes over from where that got once the
    // table is published. A wavetable voice has nothing the sampler could
    // play in its place: it stays silent until its table set is there.
    BMachineBase* machine = voice.machine;
    if (machine != nullptr && !voice.machineBound && voice.group != nullptr) [[unlikely]]
        SetupVoiceMachine(*voice.group, voice);
    const int32_t mode = machine != nullptr ? BMachineBase::ModeOfKindKey(machine->typeCode) : -1;
    bool plain = voice.forcePlainPath || machine == nullptr || !voice.machineBound ||
                 !machine_voice::HasRenderStep(mode) || (voice.isPreview && !voice.previewUsesMachine);
    if (!plain && !machine->IsReady()) [[unlikely]] {
        if (machine->sliceTable == nullptr && machine_voice::BindMarkerTable(*machine, voice) && machine->IsReady())
            machine->StartNote(double(voice.position) + voice.positionFrac);
        plain = !machine->IsReady() && mode != BParSrcMode::kWavetable;
    }
    voice.onMachinePath = !plain;
    area.zoneEnvelopeSpeedReady[0] = area.zoneEnvelopeSpeedReady[1] = false;

    // 4. Modulators.
    RenderVoiceModulators(area, blockStamp, voiceStamp, voice, N, offset);

    // 5. Control phase.
    const int32_t oldPhase = voice.controlPhase;
    voice.controlPhase = (oldPhase + N) & 31;

    // 6. Pitch. The tone machine takes its note from the voice and the
    // formant shift as its per-frame read ratio.
    area.pitchBufferReady = false;
    area.constantPitchReady = false;
    bool pitchConstant = false;
    const bool formant = !plain && mode == BParSrcMode::kToneMachine;
    if (const float* pitch = formant ? area.modSlots.Find(kTargetFormantShift, 0, voiceStamp, &pitchConstant)
                                     : area.modSlots.Find(kTargetPitch, 0, voiceStamp, &pitchConstant)) {
        if (!plain || NeedsInterpolation(pitch, pitchConstant, voice.pitchModSmoother)) {
            // The sampler converts octaves to factors per frame itself; the
            // machines read factors.
            UpsampleControlBuffer(area.modBuffer, pitch, N, true, voice.pitchModSmoother, oldPhase);
            // The oscillator plays the factor as its frequency: a fast
            // power of two would put a bend cents off.
            if (!plain && mode == BParSrcMode::kWavetable) {
                for (int32_t i = 0; i < N; ++i)
                    area.modBuffer[i] = std::exp2(area.modBuffer[i]);
            } else if (!plain) {
                zone_envelope_binding::FastExp2Buffer(area.modBuffer, N);
            }
            area.pitchBufferReady = true;
        } else {
            voice.pitchModSmoother.current = voice.pitchModSmoother.previous = pitch[0];
            area.constantPitch = pitch[0];
            area.constantPitchReady = true;
        }
    }

    // 8. Sample start: only a voice's first render moves it.
    if (!voice.started)
        ApplySampleStartModulation(area, voice, voiceStamp);

    // 7. Clear-mode bookkeeping.
    bool written[kMaxChannels] = {};

    // 9. CPU time.
    BGroup* group = voice.group;
    const bool timing = group != nullptr && IsProcessTimingOn(false);
    double before = 0.0;
    if (timing) [[unlikely]]
        before = MonotonicMs();

    // 10. Source. A sample that runs out stops the voice; its fade goes on
    // shaping the frames before the end (applyFade).
    const uint8_t blockState = voice.state;
    voice.tailActive = false;
    if (voice.state == BVoice::kStopped) {
        voice.sourceActive = false;
        for (int32_t c = 0; c < S; ++c)
            std::memset(area.channels[c], 0, sizeof area.channels[c]);
    } else {
        voice.sourceActive = true;
        // A voice held back for more latent groups reads its first frames
        // later and gives silence before them.
        const int32_t silent = std::min(voice.sourceDelay, N);
        const int32_t read = N - silent;
        voice.sourceDelay -= silent;
        const bool streamed = IsSampleStreamed(*sample);
        const float* loopStart = streamed ? nullptr : area.modSlots.Find(kTargetLoopStart, 0, voiceStamp);
        const float* loopLength = streamed ? nullptr : area.modSlots.Find(kTargetLoopLength, 0, voiceStamp);
        bool ok = true;
        if (read == 0) {
            // Nothing of the sample yet.
        } else if (voice.isPreview && voice.previewUsesMachine && render_.preview.stretcher != nullptr) [[unlikely]] {
            // A tempo-synced pre-listen: the kit plays the sample at its own pitch.
            float* outputs[kMaxChannels];
            for (int32_t c = 0; c < S; ++c)
                outputs[c] = area.channels[c];
            render_.preview.stretcher->Render(area, voice, outputs, read);
        } else if (plain) {
            ok = RenderSamplerVoice(area, voice, loopStart, loopLength, read);
        } else [[unlikely]] {
            const sampler_voice::RenderContext context = GetBlockRenderContext(area);
            machine_voice::Inputs inputs;
            inputs.speed = area.modSlots.Find(kTargetGrainSpeed, 0, voiceStamp);
            inputs.grainSize = area.modSlots.Find(kTargetGrainSize, 0, voiceStamp);
            inputs.pitchOctaves = mode == BParSrcMode::kToneMachine ? area.modSlots.Find(kTargetPitch, 0, voiceStamp)
                                                                    : nullptr;
            inputs.loopStart = loopStart;
            inputs.loopLength = loopLength;
            if (mode == BParSrcMode::kWavetable) {
                inputs.wavetablePosition = area.modSlots.Find(kTargetWavetablePosition, 0, voiceStamp);
                inputs.wavetableForm = area.modSlots.Find(kTargetWavetableForm, 0, voiceStamp);
                inputs.wavetableInharmonic = area.modSlots.Find(kTargetWavetableInharmonic, 0, voiceStamp);
            }
            ok = machine_voice::RenderMachineVoice(context, area, voice, inputs, read);
        }
        if (!ok) [[unlikely]]
            OnVoiceRenderFailed(voice);
        if (silent > 0) [[unlikely]] {
            for (int32_t c = 0; c < S; ++c) {
                std::memmove(area.channels[c] + silent, area.channels[c], sizeof(float) * size_t(read));
                std::memset(area.channels[c], 0, sizeof(float) * size_t(silent));
            }
        }
    }
    voice.started = true;

    // 11. CPU time.
    if (timing) [[unlikely]] {
        const double budget = blockTimeMs_ > 0.0 ? blockTimeMs_ : 1.0;
        const double dt = (MonotonicMs() - before) / budget;
        group->cpuTime = group->cpuTime == -1.0 ? dt : group->cpuTime + dt;
        area.timedGroups.Add(group);
    }

    // 12. Modulators fed by the voice's audio.
    if (!voice.plainChain)
        RenderAudioFedModulators(area, voiceStamp, voice, N, oldPhase);

    // 13. Insert effects before the amplifier. The signal flag runs on
    // through the part after the amplifier. A voice without a running insert
    // effect skips the chain: it would hand the channels on as they are.
    const bool inserts =
        !voice.plainChain && !voice.isPreview && HasInsertSlot(voice) && voice_insert_chain::HasRunningEffect(voice);
    bool chainSignal = voice.sourceActive;
    // The chain's context is built only where the chain runs.
    const auto renderInserts = [&](bool beforeAmplifier) {
        const voice_insert_chain::Context chain{voiceStamp, timing, blockTimeMs_};
        S = std::clamp(voice_insert_chain::Render(chain, area, voice, N, S, beforeAmplifier, chainSignal), 1,
                       kMaxChannels);
    };
    if (inserts) [[unlikely]]
        renderInserts(true);
    // The part after the amplifier; a voice stopped before this block, or
    // whose volume envelope has finished, only plays its filters' tail.
    bool tailFaded = false;
    const auto renderAfterAmplifier = [&] {
        // Behind a finished volume envelope the part before the amplifier
        // rings into silence: only the part after it keeps the voice.
        if (voice.envelopeFinished)
            chainSignal = false;
        renderInserts(false);
        if (blockState == BVoice::kStopped || voice.envelopeFinished)
            tailFaded = FadeTail(voice, area, S, N, sampleRate_);
    };

    // Constant gains of the stages below wait here and go out in one pass,
    // before the first stage that is not a constant gain.
    PendingGains gains(area.channels[0], BRenderThreadArea::kFrames, N);
    const auto multiply = [&](const float* factors) {
        gains.Apply(S);
        for (int32_t c = 0; c < S; ++c)
            MultiplyBuffer(area.channels[c], factors, N);
    };

    // 14. Volume modulation.
    bool volumeConstant = false;
    if (const float* volumeMod = area.modSlots.Find(kTargetVolume, 0, voiceStamp, &volumeConstant)) {
        BVoiceModSmoother& smoother = voice.volumeModSmoother;
        // A held finite row is one gain, exactly as the interpolation below
        // would give it.
        if (NeedsInterpolation(volumeMod, volumeConstant, smoother) || !std::isfinite(volumeMod[0])) {
            const int32_t n = ControlValueCount(oldPhase, N);
            alignas(16) float control[BRenderThreadArea::kControlValues];
            bool steady = smoother.initialised && smoother.current == smoother.previous &&
                          std::isfinite(smoother.current);
            // Below 0 is silence, and so is a value that is no number.
            std::copy(volumeMod, volumeMod + n, control);
            ClampNegativeToZero(control, n);
            for (int32_t k = 0; k < n; ++k)
                steady = steady && control[k] == smoother.current;
            if (steady) {
                // A row that holds the value the interpolation rests at (a
                // held envelope) interpolates to that value in every frame:
                // one gain, multiplied even beside 1 as the row would be.
                gains.Add(S, smoother.current, true);
            } else {
                UpsampleControlBuffer(area.modBuffer, control, N, true, smoother, oldPhase);
                multiply(area.modBuffer);
            }
        } else {
            const float v = std::max(volumeMod[0], 0.0f);
            smoother.current = smoother.previous = v;
            gains.Add(S, v, true);
        }
    }

    // 15. Group channel handling.
    if (group != nullptr) {
        if (group->swapChannels != 0 && S == 2) {
            gains.Apply(S);
            std::swap_ranges(area.channels[0], area.channels[0] + N, area.channels[1]);
        }
        if (group->invertPhase != 0)
            gains.Add(S, -1.0f);
    }

    // 16. Group volume. Voices of one group in several lanes store the same
    // end values at once.
    if (group != nullptr) {
        const float target = group->effectiveMute != 0 ? 0.0f : group->volume;
        const float start = group->rampsPrimed != 0 ? group->volumeAtBlockStart : target;
        if (GainNeedsRamp(target, start)) {
            WriteLive(group->volumeAtBlockEnd,
                      WriteOnePoleRamp(area.modBuffer, start, target, kGroupRampCoefficient, N));
            multiply(area.modBuffer);
            area.volumeGroups.Add(group);
        } else {
            WriteLive(group->volumeAtBlockEnd, start);
            gains.Add(S, target);
        }
        if (group->rampsPrimed == 0) {
            // First block of the group: its ramps start from where it stands.
            WriteLive(group->panAtBlockEnd, group->pan);
            area.volumeGroups.Add(group);
            area.panGroups.Add(group);
        }
    }

    // 17. Voice volume.
    if (voice.isPreview)
        voice.volume = previewVolume_;
    if (GainNeedsRamp(voice.volume, voice.volumeRamp)) {
        voice.volumeRamp =
            WriteOnePoleRamp(area.modBuffer, voice.volumeRamp, voice.volume, kVoiceRampCoefficient, N);
        multiply(area.modBuffer);
    } else {
        gains.Add(S, voice.volume);
    }

    const int32_t instrument = voice.instrumentIndex.load(std::memory_order_relaxed);
    const bool routed = instrument >= 0 && voice.groupIndex >= 0;
    // The matrix is looked up once for the block's cells.
    const BGroupOutputRoutingBase* routing = nullptr;
    if (routed) {
        bool own = false;
        routing = OwnGroupRouting(voice, own);
        if (!own) [[unlikely]]
            routing = FindGroupRouting(instrument, voice.groupIndex);
    }
    const auto routingCode = [&](int32_t i, int32_t j) { return routing != nullptr ? routing->GetCode(i, j) : 0; };
    int32_t routedChannels = S;
    const float* channel[kMaxChannels];

    // Every destination row took the voice's frames (the pair mix: C is 2).
    bool allWritten = false;
    // Where the routing may write a row more than once, an accumulated voice
    // sums its rows aside (the lane it would have had) and adds them after.
    float* ownRows[kMaxChannels];
    float* const* out = dest;
    bool outReplace = firstWriter;
    const auto ownLane = [&] {
        if (!accumulate)
            return;
        for (int32_t j = 0; j < C; ++j)
            ownRows[j] = area.scratch[j];
        out = ownRows;
        outReplace = true;
    };

    const auto applyFade = [&] {
        if (BVoice::IsFadingState(blockState) && voice.RenderFadeGain(sampleRate_, N, area.modBuffer, blockState))
            multiply(area.modBuffer);
        else
            gains.Add(S, voice.fadeGain);
    };
    // The meters read the channels after the routing: they need the gains in.
    const bool metered = IsVoiceMetered(voice);

    if (C == 2 && S <= 2) {
        // 19. Stereo case.
        bool panConstant = false;
        const float* panMod = area.modSlots.Find(kTargetPan, 0, voiceStamp, &panConstant);
        if (panMod != nullptr)
            UpsampleControlBuffer(area.modBuffer, panMod, N, true, voice.panModSmoother, oldPhase);

        float m[2][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
        bool unity = false;
        if (S == 1) {
            // The copy takes the gains still owed to the original.
            gains.CopyChannel(0, 1);
            S = 2;
        }
        if (routed) {
            // The voice's own group's two-channel matrix (the usual case)
            // is read through its final type: no call per cell.
            if (group != nullptr && routing == &group->outRouting2) {
                unity = TwoChannelGains(group->outRouting2, m);
            } else [[unlikely]] {
                for (int32_t i = 0; i < 2; ++i)
                    for (int32_t j = 0; j < 2; ++j)
                        m[i][j] = BGroupOutputRoutingBase::CodeGain(routingCode(i, j));
            }
        }

        const float panTarget = group != nullptr ? group->pan : 0.0f;
        const float panStart = group != nullptr && group->rampsPrimed != 0 ? group->panAtBlockStart : panTarget;
        const bool panMoved = group != nullptr && std::fabs(panTarget - panStart) > 1e-6f;
        if (panMoved || panMod != nullptr) {
            float w = panTarget;
            if (panMoved) {
                float g = panStart;
                for (int32_t i = 0; i < N; ++i) {
                    area.modBuffer[i] = panMod != nullptr ? area.modBuffer[i] + g : g;
                    g += (panTarget - g) * kVoiceRampCoefficient;
                }
                WriteLive(group->panAtBlockEnd, g);
                area.panGroups.Add(group);
                w = 0.0f;
            }
            gains.Apply(S);
            ApplyBalanceGain(area.channels[0], area.modBuffer, w + voice.pan, 0, N);
            ApplyBalanceGain(area.channels[1], area.modBuffer, w + voice.pan, 1, N);
        } else {
            // Centred, both sides stay whole.
            const float p = voice.pan + panTarget;
            if (group != nullptr && p != 0.0f) {
                // ApplyBalanceGain's constant law, per side.
                gains.AddTo(0, 1.0f - std::clamp(p, 0.0f, 1.0f));
                gains.AddTo(1, std::clamp(p + 1.0f, 0.0f, 1.0f));
            }
        }

        applyFade();
        if (inserts || metered)
            gains.Apply(S);
        if (inserts) [[unlikely]]
            renderAfterAmplifier();

        // Channels past the two matrix rows have no routing: silent. Gains
        // still held go out in the routing's own pass; straight routing
        // writes both sides in one.
        if (S >= 2 && (unity || (m[0][1] == 0.0f && m[1][0] == 0.0f && m[0][0] != 0.0f && m[1][1] != 0.0f))) {
            // Each side written once: accumulated, it adds as its lane would.
            gains.MixPairInto(dest[0], m[0][0], dest[1], m[1][1], firstWriter);
            allWritten = true;
        } else [[unlikely]] {
            ownLane();
            for (int32_t i = 0; i < std::min(S, 2); ++i) {
                for (int32_t j = 0; j < 2; ++j) {
                    if (m[i][j] == 0.0f)
                        continue;
                    const bool copy = outReplace && !written[j];
                    gains.MixInto(i, out[j], m[i][j], copy);
                    written[j] = written[j] || copy;
                }
            }
        }
    } else [[unlikely]] {
        // 20. Other cases.
        applyFade();
        gains.Apply(S);
        if (inserts)
            renderAfterAmplifier();
        routedChannels = S;
        ownLane();
        if (!routed) {
            for (int32_t c = 0; c < S; ++c)
                channel[c] = area.channels[c];
            MixChannelSet(out, channel, C, S, N, 1.0f, outReplace);
            if (outReplace)
                std::fill(written, written + C, true);
        } else {
            routedChannels = S == 1 ? 2 : S;
            for (int32_t i = 0; i < routedChannels; ++i) {
                for (int32_t j = 0; j < C; ++j) {
                    const int32_t code = routingCode(i, j);
                    if (code == 0)
                        continue;
                    const float gain = BGroupOutputRoutingBase::CodeGain(code);
                    if (gain != 0.0f)
                        Route(out[j], area.channels[i % S], gain, N, outReplace, written[j]);
                }
            }
        }
    }

    // A ringing filter keeps the voice alive past its envelope.
    if (!voice.isPreview)
        voice.tailActive = inserts && chainSignal && !tailFaded && voice_insert_chain::HasRunningEffect(voice);

    // 21. Meters.
    if (metered) [[unlikely]]
        MeterShownVoice(groupLevels_, area, routing, std::max(routedChannels, S), S, C, offset, N);

    // 22. Untouched destination channels; a lane of its own goes onto the sum.
    voice.startDelay = 0;
    if (!allWritten && (outReplace || accumulate)) {
        for (int32_t j = 0; j < C; ++j)
            if (!written[j])
                FillUnsounded(out[j], N, outReplace);
        if (out != dest)
            for (int32_t j = 0; j < C; ++j)
                MixBufferAdd(dest[j], out[j], N);
    }
}
