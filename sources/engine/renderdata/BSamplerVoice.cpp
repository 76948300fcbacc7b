// The plain sampler voice: its pitch ratio, the spans between loop
// boundaries, the loops' wrapping, alternation, counts and crossfades, and the
// end of the sample. The sample readers fill each span.

#include "engine/renderdata/BSamplerVoice.h"

#include "dsp/BufferKernels.h"
#include "engine/parameters/EngineQueries.h"
#include "engine/sync/LiveValue.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/patch/BLoopWindow.h"
#include "engine/renderdata/BSampleReaders.h"
#include "engine/renderdata/BVoice.h"
#include "engine/renderdata/LoopBounds.h"
#include "engine/renderdata/ReadRatioMemo.h"
#include "engine/renderdata/VoiceBufferOps.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

bool IsStreamedSample(const BSample& sample) { return sample.info.readAheadSize != 0; }

// Output frames the read-ahead copy runs ahead: the sample's read-ahead
// blocks at the voice's ratio.
int32_t ReadAheadLeadFrames(const BSample& sample)
{
    const int64_t bytesPerFrame =
        int64_t(std::max(sample.info.channelCount, 1)) * std::max(GetSampleFormatBitDepth(sample.info.formatCode) / 8, 1);
    const int64_t blockBytes = bytesPerFrame * BSampleBlockCache::kBlockFrames;
    const int64_t blocks = std::clamp<int64_t>((std::llabs(sample.info.readAheadSize) + blockBytes - 1) / blockBytes, 1, 1024);
    return int32_t(blocks * BSampleBlockCache::kBlockFrames);
}

// The voice's play state that the silent copy moves and the voice keeps.
struct VoicePlayState {
    int32_t position;
    double fraction;
    int32_t loopIndex;
    int32_t loopsLeft;
    int32_t direction;
    bool inLoop;
    uint8_t state;
    int32_t fadeDelay;
    float fadeTimeMs;
    int32_t fadeFramesLeft;
    bool stopAfterFade;
    bool retire;
    float pitchRatio;

    explicit VoicePlayState(const BVoice& v)
        : position(v.position), fraction(v.positionFrac), loopIndex(v.loopIndex), loopsLeft(v.loopsLeft),
          direction(v.direction), inLoop(v.inLoop), state(v.state), fadeDelay(v.fadeDelay),
          fadeTimeMs(v.fadeTimeMs), fadeFramesLeft(v.fadeFramesLeft), stopAfterFade(v.stopAfterFade),
          retire(v.retire), pitchRatio(v.pitchRatio)
    {
    }
    void Restore(BVoice& v) const
    {
        v.position = position;
        v.positionFrac = fraction;
        v.loopIndex = loopIndex;
        v.loopsLeft = loopsLeft;
        v.direction = direction;
        v.inLoop = inLoop;
        v.state = state;
        v.fadeDelay = fadeDelay;
        v.fadeTimeMs = fadeTimeMs;
        v.fadeFramesLeft = fadeFramesLeft;
        v.stopAfterFade = stopAfterFade;
        v.retire = retire;
        v.pitchRatio = pitchRatio;
    }
};

// Kept inside the sample, at least 4 frames long.
void KeepLoopRegionInside(int32_t length, int32_t& s, int32_t& e)
{
    if (s < 0) {
        e = std::min(length, e - s);
        s = 0;
    }
    if (e >= length) {
        s = std::max(0, s + length - e);
        e = length;
    }
    if (e - s < 4) {
        if (s < length - 4)
            e = s + 4;
        else if (s > 3)
            s = e - 4;
    }
}

int32_t PlayEnd(const BVoice& voice, int32_t length)
{
    return voice.direction >= 0 ? length + voice.endOffset : length - voice.sampleStart;
}

// The loop a span plays through, as the readers take it.
struct SpanLoop {
    BLoopWindow window;
    int32_t start = 0;
    int32_t end = 0;
    int32_t crossfade = 0;
};

// The span's loop from `position`, `done` frames into the block; false where
// the span plays none (then the span runs to the sample's end).
[[gnu::always_inline]] inline bool FindSpanLoop(const BRenderThreadArea& area, const BVoice& voice, const BLoop* loop,
                                                const float* loopStartMod, const float* loopLengthMod,
                                                int32_t length, int32_t position, int32_t done, int32_t frames,
                                                int32_t& spanEnd, SpanLoop& span)
{
    // Loops of no length are refused: the sample plays on past them.
    if (loop == nullptr || loop->liveLength <= 0 || length < 4)
        return false;
    int32_t s = 0;
    int32_t e = 0;
    if (loopStartMod != nullptr || loopLengthMod != nullptr) {
        sampler_voice::LoopRegionAt(area, voice, loopStartMod, loopLengthMod, length, done, frames, s, e, spanEnd);
    } else {
        // LoopRegionAt without modulation, inline: every block asks. With
        // 4 frames or more the region is already inside and 4 frames long.
        voice_playback::LoopRegionIn(*loop, length, voice.direction, s, e);
    }
    // In the first block a start beyond the loop's end plays on.
    if (!(voice.started || e + 4 >= position) || e <= s)
        return false;
    span.start = s;
    span.end = e;
    BLoopWindow& window = span.window;
    window.start = s;
    window.end = e;
    const bool again = voice.loopsLeft != 1;
    window.wrapFlags = voice.inLoop ? (again ? 3 : 1) : (again ? 2 : 0);
    window.reflect = loop->alternating != 0 ? 1 : 0;
    if (window.reflect == 0) {
        // The tail pass blends the frames before the loop start into the
        // loop end, so both ends read on into their neighbours unwrapped.
        span.crossfade = std::max(0, std::min({loop->liveXfadeLength, e - s - 1, s}));
        if (span.crossfade > 0)
            window.wrapFlags = 0;
    }
    return true;
}

} // namespace

namespace sampler_voice {

float SampleRateRatio(const BSample& sample, float engineSampleRate)
{
    // The file's own rate where it was read, else the rate the sample was made at.
    const float rate = sample.info.sampleRate > 0 ? float(sample.info.sampleRate) : sample.sampleRate;
    // A sample at the engine's rate, the usual case, is 1 as the division
    // would give it, without the division's wait.
    if (rate == engineSampleRate)
        return 1.0f;
    return rate > 0.0f && engineSampleRate > 0.0f ? rate / engineSampleRate : 1.0f;
}

void LoopRegionAt(const BRenderThreadArea& area, const BVoice& voice, const float* loopStartMod,
                  const float* loopLengthMod, int32_t length, int32_t done, int32_t frames, int32_t& s, int32_t& e,
                  int32_t& spanEnd)
{
    voice.GetLoopRegionBounds(s, e);
    if (loopStartMod != nullptr || loopLengthMod != nullptr) {
        // The spans follow the voice's control periods.
        const int32_t into = (area.controlPhase & 31) + done;
        const int32_t control = std::min(into / 32, BRenderThreadArea::kControlValues - 1);
        const int32_t sign = voice.direction >= 0 ? 1 : -1;
        if (loopStartMod != nullptr) {
            const auto b = int32_t(std::clamp(double(length) * loopStartMod[control], -1e9, 1e9));
            s += sign * b;
            e += sign * b;
        }
        if (loopLengthMod != nullptr)
            e += sign * int32_t(std::clamp(double(length) * loopLengthMod[control], -1e9, 1e9));
        spanEnd = std::min(frames, done + 32 - (into & 31));
    }
    KeepLoopRegionInside(length, s, e);
}

void ReadAhead(const RenderContext& context, BRenderThreadArea& area, BVoice& voice, bool first, int32_t frames,
               int32_t& framesDone)
{
    framesDone = 0;
    if (voice.sample == nullptr || voice.silent || !IsStreamedSample(*voice.sample))
        return;
    const VoicePlayState saved(voice);
    const BSampleBlockCache savedStream = voice.blockCache;
    const bool fresh = first || !voice.readAheadStarted;
    if (fresh) {
        // The copy starts where the voice is, with a cache of its own that
        // only requests pages.
        voice.readAheadCache = voice.blockCache;
        voice.readAheadCache.trackingOnly = 1;
        voice.readAheadCache.fadeIn = 1;
        voice.readAheadStarted = true;
        voice.readAheadReleased = voice.released;
        voice.readAheadAdvanced = 0;
        voice.playAdvanced = 0;
        const float ratio = std::max(voice.pitchRatio, 1e-3f);
        frames += int32_t(std::min(float(ReadAheadLeadFrames(*voice.sample)) / ratio, 1e6f));
    } else {
        voice.position = voice.readAheadPosition;
        voice.positionFrac = voice.readAheadFraction;
        voice.loopIndex = voice.readAheadLoopIndex;
        voice.loopsLeft = voice.readAheadLoopsLeft;
        voice.direction = voice.readAheadDirection;
        voice.inLoop = voice.readAheadInLoop;
        if (voice.released && !voice.readAheadReleased) {
            // The copy leaves an until-release loop as the voice will.
            voice.readAheadReleased = true;
            if (voice.HasActiveLoop() && voice.loops[voice.loopIndex].mode == BLoop::kModeUntilRelease) {
                voice.loopsLeft = 1;
                frames += ReadAheadLeadFrames(*voice.sample);
            }
        }
    }
    voice.blockCache = voice.readAheadCache;
    voice.silent = true;
    int32_t advanced = 0;
    Render(context, area, voice, nullptr, nullptr, frames, &advanced);
    framesDone = advanced;
    voice.readAheadAdvanced += advanced;
    voice.readAheadCache = voice.blockCache;
    voice.readAheadPosition = voice.position;
    voice.readAheadFraction = voice.positionFrac;
    voice.readAheadLoopIndex = voice.loopIndex;
    voice.readAheadLoopsLeft = voice.loopsLeft;
    voice.readAheadDirection = voice.direction;
    voice.readAheadInLoop = voice.inLoop;
    voice.silent = false;
    voice.blockCache = savedStream;
    saved.Restore(voice);
}

int32_t RenderLoopCrossfadeTail(BRenderThreadArea& area, BVoice& voice, bool pitched,
                                         BResamplePosition before, BResamplePosition after, int32_t spanEndPosition,
                                         int32_t loopStart, int32_t loopEnd, int32_t crossfadeFrames, float ratio,
                                         int32_t endIndex, int32_t startIndex)
{
    const int32_t length = loopEnd - loopStart;
    const int32_t x = std::max(0, std::min({crossfadeFrames, length - 1, loopStart}));
    if (x == 0 || after.Value() < double(std::max(loopEnd - x, loopStart + 1)))
        return -1;
    // The same positions one loop length back: what plays after the wrap.
    BResamplePosition p = before;
    p.index -= length;
    const int32_t regionStart = loopStart - x;
    const float* factors = !voice.silent ? area.pitchFactors : nullptr;
    const auto stepAt = [&](int32_t frame) {
        return ResampleStep(factors != nullptr ? ratio * factors[frame] : ratio);
    };
    int32_t k = 0;
    while (p.Value() < double(regionStart) && startIndex + k < endIndex) {
        p.Advance(stepAt(startIndex + k));
        ++k;
    }
    if (startIndex + k >= endIndex || voice.silent)
        return endIndex - startIndex;
    BSample& sample = *voice.sample;
    const int32_t channels = std::clamp(sample.info.channelCount, 1, BSampleBlockCache::kMaxChannels);
    float* tail[BSampleBlockCache::kMaxChannels];
    for (int32_t c = 0; c < channels; ++c)
        tail[c] = area.scratch[c];
    BResamplePosition q = p;
    const int32_t n = ReadVoiceSamples(area, voice, pitched, q, spanEndPosition - length, BLoopWindow{}, ratio, tail,
                                       endIndex, startIndex + k);
    if (n < 0)
        return -1;
    // Over the region the loop end fades out as the frames before the loop
    // start fade in; the raised-cosine shape starts and ends without a kink.
    const double scale = 3.14159265358979323846 / double(x);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t frame = startIndex + k + i;
        const double t = std::clamp((p.Value() - double(regionStart)) * scale, 0.0, 3.14159265358979323846);
        const auto g = float(0.5 - 0.5 * std::cos(t));
        for (int32_t c = 0; c < channels; ++c)
            area.channels[c][frame] += g * (tail[c][frame] - area.channels[c][frame]);
        p.Advance(stepAt(frame));
    }
    return k + n;
}

bool Render(const RenderContext& context, BRenderThreadArea& area, BVoice& voice, const float* loopStartMod,
            const float* loopLengthMod, int32_t frames, int32_t* framesAdvanced)
{
    if (framesAdvanced != nullptr)
        *framesAdvanced = 0;
    BSample* sample = voice.sample;
    if (sample == nullptr)
        return false;
    const bool silent = voice.silent;
    frames = silent ? std::max(frames, 0) : std::clamp(frames, 0, BRenderThreadArea::kFrames);
    if (voice.blockCache.voice == nullptr)
        voice.blockCache.voice = &voice;
    const auto length = int32_t(std::clamp<int64_t>(sample->info.frameCount, 0, INT32_MAX));
    const int32_t channels = std::clamp(sample->info.channelCount, 1, BSampleBlockCache::kMaxChannels);

    // Pitch ratio of this block.
    if (!silent) {
        area.pitchFactors = nullptr;
        if (area.pitchBufferReady) {
            // Modulation writes octaves; the readers step by factors.
            AccurateExp2InPlace(area.modBuffer, frames);
            area.pitchFactors = area.modBuffer;
        }
    }
    // The factors are read first: a missing group, program, zone or loop
    // gives x 1, and a factor of exactly 1 keeps every bit. Where every tune
    // is 1 (the usual case) the ratio is one product of the rate and the
    // key's factors, with the bits the whole chain of products would give:
    // the read waits on that chain only where a tune is set.
    const float tuneFactor = sample->info.tuneFactor;
    const float rateRatio = SampleRateRatio(*sample, context.engineSampleRate);
    // The loop the first span plays; later spans look again.
    const BLoop* activeLoop = voice.HasActiveLoop() ? &voice.loops[voice.loopIndex] : nullptr;
    const float loopTune = voice.inLoop && activeLoop != nullptr ? activeLoop->tune : 1.0f;
    float product = 0.0f;
    if (!voice.isPreview) {
        const float groupTune = voice.group != nullptr ? voice.group->tune : 1.0f;
        const float programTune = voice.program != nullptr ? voice.program->tune : 1.0f;
        const float zoneTune = voice.zone != nullptr ? ReadLive(voice.zone->zoneTune) : 1.0f;
        // A float is 1 exactly when its bits are those of 1: the tunes are
        // told by their bits, with no float compare's flags.
        const auto off = [](float tune) { return std::bit_cast<uint32_t>(tune) ^ std::bit_cast<uint32_t>(1.0f); };
        const bool unity = (off(tuneFactor) | off(context.masterTuneRatio) | off(groupTune) | off(programTune) |
                            off(zoneTune) | off(loopTune)) == 0;
        if (unity) [[likely]] {
            product = rateRatio * (voice.eventTune * voice.keyTrackingRatio);
        } else {
            product = rateRatio * tuneFactor;
            product *= voice.eventTune * voice.keyTrackingRatio;
            product *= context.masterTuneRatio;
            product *= groupTune;
            product *= programTune;
            product *= zoneTune;
            product *= loopTune;
        }
    } else {
        product = rateRatio * tuneFactor * loopTune;
    }
    // A broken factor (NaN, negative, absurd) must not run the position wild.
    const auto bounded = [](float ratio) { return ratio > 0.0f ? std::min(ratio, kMaxReadRatio) : 0.0f; };
    ReadRatioMemo& memo = voice.readRatio;
    if (const uint32_t bits = std::bit_cast<uint32_t>(product); memo.product != bits) [[unlikely]] {
        memo.product = bits;
        memo.ratio = bounded(product);
    }
    float r = memo.ratio;
    bool pitched = std::fabs(r - 1.0f) > 1e-4f;
    // A held pitch row steps as its per-frame factors would: the same
    // product, and never the unresampled read, which drops the fraction.
    if (!silent && area.constantPitchReady) {
        // A centred pitch is a factor of exactly 1: the bounded ratio stays.
        if (area.constantPitch != 0.0f)
            r = bounded(r * AccurateExp2(area.constantPitch));
        pitched = true;
    }
    voice.pitchRatio = r;

    // Only a streamed sample has a read-ahead copy to run.
    if (!silent && IsStreamedSample(*sample)) {
        int32_t ahead = 0;
        ReadAhead(context, area, voice, !voice.started, frames, ahead);
    }

    // How far the position moved matters only to the read-ahead copy and the caller.
    const bool countAdvance = framesAdvanced != nullptr || (!silent && IsStreamedSample(*sample));
    float* outputs[BSampleBlockCache::kMaxChannels];
    for (int32_t c = 0; c < channels; ++c)
        outputs[c] = area.channels[c];
    // The start stays in registers: the readers move `position` in memory,
    // field by field, and a whole copy read back from there would wait for
    // those stores.
    const BResamplePosition start = BResamplePosition::At(voice.position, voice.positionFrac);
    BResamplePosition position = start;
    int64_t advanced = 0;
    int32_t done = 0;
    int32_t spanEnd = frames;
    // The common block straight through: no loop modulation, one held run
    // from one cached block to the block's end.
    if (!countAdvance && loopStartMod == nullptr && loopLengthMod == nullptr) {
        SpanLoop span;
        const bool looped = FindSpanLoop(area, voice, activeLoop, nullptr, nullptr, length, start.index, 0,
                                         frames, spanEnd, span);
        const int32_t held =
            !looped || start.index < span.end
                ? ReadHeldSpan(area, voice, pitched, position, looped ? span.end : PlayEnd(voice, length),
                               span.window, r, outputs, frames)
                : 0;
        if (held == frames && frames > 0) {
            voice.framesPlayed += frames;
            if (looped && span.crossfade > 0)
                RenderLoopCrossfadeTail(area, voice, pitched, start, position, span.end, span.start, span.end,
                                        span.crossfade, r, frames, 0);
            voice.position = position.index;
            voice.positionFrac = position.ExactFraction();
            return true;
        }
        if (held < 0) {
            // A block that cannot be read ends the render as the span loop
            // below ends it.
            voice.position = position.index;
            voice.positionFrac = position.ExactFraction();
            return false;
        }
    }
    bool ok = true;
    // Every span produces frames or moves through a loop; the bound only
    // stops degenerate loops from spinning.
    for (int32_t spans = 0; done < frames; ++spans) {
        if (spans > 2 * frames + 64) {
            voice.state = BVoice::kStopped;
            if (!silent)
                ClearVoiceTail(area, channels, done, frames);
            break;
        }
        const BLoop* loop = spans == 0 ? activeLoop : voice.HasActiveLoop() ? &voice.loops[voice.loopIndex] : nullptr;
        SpanLoop span;
        const bool inSpanLoop =
            FindSpanLoop(area, voice, loop, loopStartMod, loopLengthMod, length, position.index, done, frames,
                         spanEnd, span);
        const BLoopWindow& window = span.window;
        const int32_t s = span.start;
        const int32_t e = span.end;
        const int32_t crossfade = span.crossfade;

        const BResamplePosition before = position;
        // A position already at the loop end (a block ended there) goes
        // through the loop end below, so the pass is counted.
        const int32_t spanEndPosition = inSpanLoop ? e : PlayEnd(voice, length);
        int32_t n = 0;
        if (!inSpanLoop || position.index < e) {
            n = ReadVoiceSamples(area, voice, pitched, position, spanEndPosition, window, r, outputs, spanEnd, done);
        }
        if (countAdvance)
            advanced += int64_t(position.Value() - before.Value() + 0.5);
        if (n < 0) {
            ok = false;
            break;
        }
        if (!silent)
            voice.framesPlayed += n;
        if (inSpanLoop && crossfade > 0)
            RenderLoopCrossfadeTail(area, voice, pitched, before, position, e, s, e, crossfade, r, done + n, done);
        done += n;
        if (done >= frames)
            break;
        if (done >= spanEnd) {
            spanEnd = frames;
            continue;
        }
        if (!inSpanLoop) {
            // The sample has ended.
            if (silent)
                break;
            voice.state = BVoice::kStopped;
            ClearVoiceTail(area, channels, done, frames);
            break;
        }
        voice.inLoop = true;
        if (voice.loopsLeft > 0 && --voice.loopsLeft == 0) {
            voice.LeaveLoop();
            continue;
        }
        const double overshoot = std::max(0.0, position.Value() - double(e));
        const double loopLength = double(e - s);
        if (loop->alternating != 0) {
            // Turn at the loop end: mirrored, the loop end becomes the loop
            // start of the other direction and the overshoot carries on.
            voice.direction = voice.direction >= 0 ? -1 : 1;
            position.Set(double(length - e) + std::fmod(overshoot, loopLength));
        } else {
            position.Set(double(s) + std::fmod(overshoot, loopLength));
        }
        spanEnd = frames;
    }
    voice.position = position.index;
    voice.positionFrac = position.ExactFraction();
    if (framesAdvanced != nullptr)
        *framesAdvanced = int32_t(std::clamp<int64_t>(advanced, INT32_MIN, INT32_MAX));
    if (!ok)
        return false;

    // Keep the read-ahead copy its lead ahead of the voice.
    if (!silent && IsStreamedSample(*sample) && voice.readAheadStarted) {
        voice.playAdvanced += advanced;
        const int64_t lead = ReadAheadLeadFrames(*sample);
        for (int32_t pass = 0; pass < 64 && voice.readAheadAdvanced < voice.playAdvanced + lead; ++pass) {
            int32_t moved = 0;
            ReadAhead(context, area, voice, false, 256, moved);
            if (moved <= 0)
                break;
        }
    }
    return true;
}

} // namespace sampler_voice
