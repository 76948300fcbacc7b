// The ends of a voice: the release a note-off starts, the short fade-out
// that stops a voice early, and the retirement that gives its record, its
// streamed pages and its counts back. Audio thread, or under the processing
// lock.

#include "engine/render/BVoiceRenderer.h"

#include "engine/events/BEngineEvent.h"
#include "engine/modulation/BExtMod.h"
#include "engine/modulation/BZEnvMod.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BStreamPage.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/renderdata/BVoice.h"
#include "engine/renderdata/NoteVoiceChain.h"
#include "engine/units/BContMod.h"
#include "engine/units/BContModTarget.h"
#include "engine/units/BMachineBase.h"
#include "engine/voices/BVoicePool.h"

#include <algorithm>

namespace {

constexpr uint32_t kEnvelopeFlag = 0x02;
constexpr uint32_t kZoneEnvelopeFlag = 0x04;
constexpr int32_t kVolumeTargetId = 2;
constexpr float kReleaseFadeMs = 10.0f;

// A voice without a sample has nothing to wait for.
bool IsVoiceSampleReady(const BVoice& voice)
{
    return voice.sample == nullptr || voice.sample->IsDataResident();
}

} // namespace

void BVoiceRenderer::ForceReleaseVoice(BVoice* voice)
{
    voice->StartFadeOut(0, 10.0f, true);
}

bool BVoiceRenderer::IsVolumeEnvelope(BContMod& module)
{
    if ((module.capabilityFlags & (kEnvelopeFlag | kZoneEnvelopeFlag)) == 0)
        return false;
    BContModTargetSpan span;
    module.GetTargets(span);
    for (int32_t e = 0; e < span.count && span.entries != nullptr; ++e)
        if (span.entries[e].targetId == kVolumeTargetId)
            return true;
    return false;
}

void BVoiceRenderer::ReleaseVoice(BVoice* voice)
{
    if (voice == nullptr)
        return;
    voice->delayedRelease = false;
    // The modulators' note-offs below change what they answer.
    voice->heldRows.Forget();
    if (!IsVoiceSampleReady(*voice)) {
        voice->keyHeld = false;
        voice->released = true;
        voice->StartFadeOut(0, 0.0f, true);
        return;
    }
    if (voice->state == BVoice::kStopped)
        return;
    const int32_t tick = voice->TickAt(voice->releaseCountdown);

    const float releaseValue = float(std::clamp(voice->releaseVelocity, 0, 127)) / 127.0f;
    for (int32_t m = 0; m < voice->moduleCount && m < BVoice::kMaxModules; ++m) {
        auto* source = dynamic_cast<BExtMod*>(voice->modules[m]);
        if (source == nullptr || source->sourceKind != BParExternalMod::kReleaseVelocity)
            continue;
        source->TakeValueAt(releaseValue, tick);
    }
    voice->keyHeld = false;
    voice->released = true;
    // The beat machine's until-release slice loop ends with its pass.
    if (voice->machine != nullptr)
        voice->machine->ReleaseNote();

    // An until-release loop plays out its pass and hands over.
    if (voice->HasActiveLoop() && voice->loops[voice->loopIndex].mode == BLoop::kModeUntilRelease)
        voice->loopsLeft = 1;

    bool envelopeEnds = false;
    for (int32_t m = 0; m < voice->moduleCount && m < BVoice::kMaxModules; ++m) {
        BContMod* module = voice->modules[m];
        if (module == nullptr)
            continue;
        module->NoteOff(tick);
        // A bypassed envelope never finishes, nor a zone envelope that stays
        // above the bottom: the fade has to end the voice.
        const auto* zoneEnvelope = dynamic_cast<const BZEnvMod*>(module);
        envelopeEnds = envelopeEnds || (module->disabled == 0 && IsVolumeEnvelope(*module) &&
                                        (zoneEnvelope == nullptr || zoneEnvelope->CanFinish()));
    }
    if (envelopeEnds)
        return;

    // A one-shot plays to the sample's end; an endless loop needs the fade.
    if (voice->loops != nullptr) {
        for (int32_t i = 0; i < BLoopArray::kLoopCount; ++i) {
            const BLoop& loop = voice->loops[i];
            if (loop.mode == BLoop::kModeOneShot)
                return;
            if (loop.mode >= BLoop::kModeUntilEnd && loop.mode != BLoop::kModeUntilRelease && loop.count == 0)
                break;
        }
    }
    // The fade counts from the voice's first frame in the block, which a
    // voice started in this block has after its start delay.
    voice->StartFadeOut(voice->FramesUntil(voice->releaseCountdown), kReleaseFadeMs, true);
}

namespace voice_ends {

// Playing or asked to stop, the audition has ended once its voice goes; a new
// request made meanwhile is kept.
void MarkPreviewEnded(BWakeAtomic<int32_t>& state)
{
    using Request = BEngineRenderState::PreviewRequest;
    for (int32_t from : {Request::kPlaying, Request::kStop}) {
        int32_t expected = from;
        if (state.compare_exchange_strong(expected, Request::kEnded, std::memory_order_acq_rel))
            return;
    }
}

} // namespace voice_ends

void BVoiceRenderer::RetireVoice(BVoice* voice)
{
    if (voice == nullptr || !voice->active)
        return;
    // Streamed pages the voice still holds go back to the streaming side; a
    // page whose last reference goes is queued with the engine's own mode.
    ReleaseAllVoicePageRefs(streaming_, *voice);
    if (!voice->isPreview)
        BEngineRenderState::LowerCount(render_.activeVoiceCount);
    else
        voice_ends::MarkPreviewEnded(render_.preview.state);
    UncountVoice(*voice);
    // The note record's count; the event stage frees the record once it is done.
    DetachVoiceFromNote(*voice);
    if (voices_.Retire(*voice)) {
        try {
            render_.voicesIdleEvent.set();
        } catch (...) {
            render_.eventSignalFailures.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

void BVoiceRenderer::UncountVoice(BVoice& voice)
{
    if (voice.isPreview)
        return;
    // An edit stops the slot's voices before a group can go: the pointer holds.
    if (voice.group != nullptr)
        BEngineRenderState::LowerCount(voice.group->playingVoices);
    const int32_t index = voice.instrumentIndex.load(std::memory_order_relaxed);
    if (index >= 0 && index < BEngineRenderState::kInstrumentIndexes) {
        BEngineRenderState::LowerCount(render_.slotVoiceCount[voice.GetSlot()]);
        BEngineRenderState::LowerCount(render_.instrumentVoiceCount[index]);
    }
    if (!voice.counted)
        return;
    voice.counted = false;
    if (voice.program != nullptr && voice.voiceGroup >= 0)
        if (BVoiceLimit* limit = voice.program->FindVoiceLimit(voice.voiceGroup); limit != nullptr &&
                                                                                  limit->currentVoices > 0)
            --limit->currentVoices;
}

void BVoiceRenderer::DetachVoiceFromNote(BVoice& voice)
{
    BEngineEvent* record = voice.noteRecord;
    note_voices::Unlink(voice);
    // A freed record may carry another note by now: only the id tells.
    if (record != nullptr && record->id == voice.noteId && record->voiceCount > 0)
        --record->voiceCount;
}

BVoice* BVoiceRenderer::AcquireVoice()
{
    // The starts are counted from the last time no voice was left, so that
    // the same notes after a silence share their lanes, and round their sums,
    // as they did before.
    if (voices_.GetFirstActiveVoice() == nullptr)
        voiceStarts_ = 0;
    BVoice* voice = voices_.Acquire();
    if (voice != nullptr) {
        BEngineRenderState::RaiseCount(render_.activeVoiceCount);
        voice->homeLane = uint8_t(voiceStarts_++ % uint32_t(BEngineRenderState::kLanes));
    }
    return voice;
}

BVoice* BVoiceRenderer::FirstActiveVoice() { return voices_.GetFirstActiveVoice(); }
