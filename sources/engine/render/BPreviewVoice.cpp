// The sample editor's preview: a voice of its own, started and stopped by
// the request the editor leaves in the render state.

#include "engine/render/BPreviewVoice.h"

#include "engine/patch/BLoop.h"
#include "engine/patch/BSample.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/renderdata/BSamplerVoice.h"
#include "engine/renderdata/BVoice.h"
#include "engine/render/BVoiceRenderer.h"
#include "engine/voices/BVoicePool.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Most blocks neither start nor stop the preview: they find out before the
// work of either is set up.
void BPreviewVoice::Run()
{
    using Request = BEngineRenderState::PreviewRequest;
    const int32_t state = render_.preview.state.load(std::memory_order_acquire);
    if (state == Request::kStop)
        Stop();
    else if (state == Request::kStart || state == Request::kStartWithMachine)
        Start(state);
    PublishPosition(render_.preview.state.load(std::memory_order_acquire));
}

void BPreviewVoice::PublishPosition(int32_t state)
{
    using Request = BEngineRenderState::PreviewRequest;
    int32_t position = -1;
    if (state == Request::kPlaying || state == Request::kStop) {
        for (BVoice* voice = pool_.GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive())
            if (voice->isPreview) {
                position = voice->position;
                break;
            }
    }
    if (render_.preview.position.load(std::memory_order_relaxed) != position)
        render_.preview.position.store(position, std::memory_order_relaxed);
}

void BPreviewVoice::Stop()
{
    if (render_.preview.sample == nullptr)
        return;
    for (BVoice* voice = pool_.GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive()) {
        if (!voice->isPreview)
            continue;
        if (voice->state != BVoice::kFadingOut && voice->state != BVoice::kStopped) {
            voice->fadeDelay = 0;
            voice->state = BVoice::kFadingOut;
            voice->fadeTimeMs = 10.0f;
            voice->fadeFramesLeft = -1;
            voice->stopAfterFade = true;
        }
        break;
    }
}

int32_t BPreviewVoice::FramesToNextBeat() const
{
    const float tempo = render_.lastTempo;
    if (!render_.transportPlaying.load(std::memory_order_relaxed) || !(tempo > 0.0f) || render_.sampleRate <= 0.0f)
        return 0;
    const double quarters = std::max(render_.songPositionStart.load(std::memory_order_relaxed), 0.0);
    // The position within the beat on a grid of 240000 a quarter; on the
    // beat itself the start waits for the next one.
    const double withinBeat = std::floor((quarters - std::floor(quarters)) * 240000.0);
    const double frames = std::trunc((60.0 - withinBeat * 0.00025) * double(render_.sampleRate) / double(tempo));
    return int32_t(std::clamp(frames, 0.0, double(INT32_MAX)));
}

void BPreviewVoice::Start(int32_t state)
{
    using Request = BEngineRenderState::PreviewRequest;
    Request& request = render_.preview;
    BSample* sample = request.sample;
    BVoice* voice = sample != nullptr && sample->IsDataResident() ? voices_.AcquireVoice()
                                                                                                : nullptr;
    // A stop that arrived meanwhile is kept.
    int32_t expected = state;
    if (voice == nullptr) {
        request.state.compare_exchange_strong(expected, Request::kIdle, std::memory_order_acq_rel);
        return;
    }
    voice->isPreview = true;
    // The preview is none of the engine's counted voices; retiring it lowers nothing.
    BEngineRenderState::LowerCount(render_.activeVoiceCount);
    voice->sample = sample;
    voice->blockCache.engine = &streaming_;
    voice->blockCache.voice = voice;
    // Reads go through cache buffers of its own, as any voice's; none free
    // means no preview rather than one sharing another voice's buffers.
    if (pool_.GetBlockCacheBuffer(0) != nullptr &&
        !pool_.AssignBlockCacheBuffers(voice, sample->info.channelCount)) {
        voices_.RetireVoice(voice);
        request.state.compare_exchange_strong(expected, Request::kIdle, std::memory_order_acq_rel);
        return;
    }
    voice->volume = voice->volumeRamp = voices_.GetPreviewVolume();
    voice->position = voice->sampleStart = std::max(request.startFrame, 0);
    voice->endOffset = std::min(request.endOffset, 0);
    voice->positionFrac = 0.0;
    // The sample plays at its own rate, untuned.
    voice->pitchFactor = sampler_voice::SampleRateRatio(*sample, render_.sampleRate);
    // A tempo-synced start plays through the request's stretch kit, and
    // while the transport runs it waits for the next beat.
    voice->previewUsesMachine = state == Request::kStartWithMachine;
    if (voice->previewUsesMachine)
        voice->startDelay = FramesToNextBeat();
    if (request.loops != nullptr && request.loopIndex >= 0 && request.loopIndex < 8) {
        voice->loops = request.loops;
        voice->loopIndex = request.loopIndex;
        const BLoop& loop = request.loops[request.loopIndex];
        if (loop.mode != BLoop::kModeNone) {
            voice->position = loop.liveStart;
            voice->inLoop = true;
        }
    } else {
        voice->loops = nullptr;
        voice->loopIndex = 8;
    }
    voice->destination = request.destination;
    request.state.compare_exchange_strong(expected, Request::kPlaying, std::memory_order_acq_rel);
}
