// Voice limits at voice start: what a new voice leaves no room for is faded
// out, chosen by the limit's stealing mode. Audio thread only.

#include "engine/voices/BVoiceStealer.h"

#include "engine/machines/TM3ResourceManager.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/renderdata/BVoice.h"
#include "engine/sync/LiveValue.h"
#include "engine/voices/BVoicePool.h"

#include <algorithm>

namespace {

using RS = BEngineRenderState;

bool IsSounding(const BVoice& voice)
{
    return !voice.retire && (voice.state == BVoice::kPlaying || voice.state == BVoice::kFadingIn);
}

// Whether the voice's key is up by frame `at` of the block: a note-off earlier
// in the block counts though the render lets go of the voice only at its
// frame, as it would had a buffer ended between the two.
bool IsReleasedBy(const BVoice& voice, int32_t at)
{
    return !voice.keyHeld || (voice.delayedRelease && voice.releaseCountdown <= at);
}

// Whether `candidate` is a better victim than `best` under the mode. The list
// is in start order and ages count blocks, so voices started in one block are
// as old: the one met first is the oldest, the one met last the newest.
bool IsBetterVictim(const BVoice& candidate, const BVoice& best, int32_t mode, bool preferReleased, int32_t at)
{
    if (preferReleased) {
        const bool released = IsReleasedBy(candidate, at);
        if (released != IsReleasedBy(best, at))
            return released;
    }
    switch (mode) {
    case BVoiceLimit::kKillOldest:
        return candidate.age > best.age;
    case BVoiceLimit::kKillNewest:
        return candidate.age <= best.age;
    case BVoiceLimit::kKillHighest:
        return candidate.key > best.key;
    case BVoiceLimit::kKillLowest:
        return candidate.key < best.key;
    default:
        return candidate.stealValue > best.stealValue;
    }
}

} // namespace

void BVoiceStealer::FadeOutVictim(BVoice& victim, const BVoice* asking, const BVoiceLimit& limits,
                                  int32_t shownInstrument)
{
    // From the new voice's frame: a victim that starts earlier in this
    // block sounds until then.
    const int32_t delay = asking != nullptr ? std::max(asking->startDelay, 0) : 0;
    victim.StartFadeOut(victim.FramesUntil(delay), float(ReadLive(limits.msFadeTime)), true);
    const int32_t index = victim.instrumentIndex.load(std::memory_order_relaxed);
    if (victim.key >= 0 && victim.key < 128 && (shownInstrument < 0 || shownInstrument == index))
        render_.keyDisplayFlags[victim.key].fetch_or(RS::kKeyNoteOffShown, std::memory_order_relaxed);
}

BVoice* BVoiceStealer::StealVoice(BVoice* voice, const BVoiceLimit& limits, bool sameVoiceGroup,
                                  bool anyInstrument, bool sameGroup, int32_t shownInstrument)
{
    // Scopes that make sense: a group alone, or voice groups within one or
    // every instrument; without a voice only the whole engine.
    if (voice != nullptr ? sameGroup && (sameVoiceGroup || anyInstrument)
                         : !anyInstrument || sameVoiceGroup || sameGroup)
        return nullptr;
    const int32_t instrument = voice != nullptr ? voice->instrumentIndex.load(std::memory_order_relaxed) : -1;
    // The limit's settings change from the editing thread: one reading each.
    const int32_t mode = ReadLive(limits.mode);
    const bool preferReleased = ReadLive(limits.preferReleased) != 0;
    const int32_t at = voice != nullptr ? std::max(voice->startDelay, 0) : 0;
    BVoice* victim = nullptr;
    for (BVoice* other = voices_.GetFirstActiveVoice(); other != nullptr; other = other->NextActive()) {
        if (other == voice || other->isPreview || !IsSounding(*other))
            continue;
        if (!anyInstrument && other->instrumentIndex.load(std::memory_order_relaxed) != instrument)
            continue;
        if (sameVoiceGroup && other->voiceGroup != voice->voiceGroup)
            continue;
        if (sameGroup && other->group != voice->group)
            continue;
        if (victim == nullptr || IsBetterVictim(*other, *victim, mode, preferReleased, at))
            victim = other;
    }
    if (victim != nullptr)
        FadeOutVictim(*victim, voice, limits, shownInstrument);
    return victim;
}

BVoice* BVoiceStealer::FreeTimeStretchResource(BVoice* voice, const BVoiceLimit& limits, int32_t kind,
                                               int32_t shownInstrument)
{
    const TM3ResourceManager* stretch =
        voice != nullptr && voice->program != nullptr ? TimeStretchResources(voice->program->GetTimeStretchResources()) : nullptr;
    BVoice* victim = stretch != nullptr ? stretch->FindVoiceToSteal(voice, kind, ReadLive(limits.mode)) : nullptr;
    if (victim != nullptr)
        FadeOutVictim(*victim, voice, limits, shownInstrument);
    return victim;
}

void BVoiceStealer::CheckVoiceLimit(BVoice* voice, BBank* rack, int32_t shownInstrument)
{
    if (voice == nullptr || voice->isPreview || voice->program == nullptr)
        return;
    BProgram& program = *voice->program;
    const int32_t slot = voice->GetSlot();
    BProgramContainer* container = rack != nullptr && slot >= 0 ? rack->GetSlot(slot) : nullptr;
    // An instrument bank is limited as a whole.
    const BVoiceLimit& instrumentLimit = container != nullptr && container->slotKind == BProgramContainer::kKindBank
                                            ? container->GetVoiceLimit()
                                            : program.GetVoiceLimit(0);

    // A time-stretch voice keeps the spare resources free.
    if (voice->group != nullptr && voice->group->sourceMode.sourceMode == BParSrcMode::kDuvuDuzavudEvu) {
        const int32_t kind =
            voice->group->sourceMode.hqMode ? TM3ResourceManager::kProKind : TM3ResourceManager::kEfficientKind;
        const TM3ResourceManager* stretch = TimeStretchResources(program.GetTimeStretchResources());
        if (stretch != nullptr && stretch->CountFreeInstances(kind, false) < 0)
            FreeTimeStretchResource(voice, instrumentLimit, kind, shownInstrument);
    }

    // Voices stolen for this start, counted negative: a voice still fading
    // counts until it is gone, and must not make the wider limits steal again.
    int32_t stolen = 0;
    if (voice->voiceGroup >= 0) {
        if (BVoiceLimit* groupLimit = program.FindVoiceLimit(voice->voiceGroup)) {
            if (voice->exclusiveGroup >= 0) {
                for (BVoice* other = voices_.GetFirstActiveVoice(); other != nullptr; other = other->NextActive()) {
                    if (other != voice && !other->isPreview && IsSounding(*other) && other->GetSlot() == slot &&
                        other->exclusiveGroup == voice->exclusiveGroup && other->voiceGroup != voice->voiceGroup)
                        FadeOutVictim(*other, voice, *groupLimit, shownInstrument);
                }
            }
            if (int32_t(groupLimit->currentVoices) + stolen > ReadLive(groupLimit->maxNumVoices)) {
                StealVoice(voice, *groupLimit, true, false, false, shownInstrument);
                --stolen;
            }
        }
    }
    if (slot >= 0 && slot < RS::kSlots && render_.slotVoiceCount[slot].load(std::memory_order_relaxed) + stolen > ReadLive(instrumentLimit.maxNumVoices))
        StealVoice(voice, instrumentLimit, false, false, false, shownInstrument);
    if (rack != nullptr && render_.activeVoiceCount.load(std::memory_order_relaxed) > ReadLive(rack->GetVoiceLimit().maxNumVoices))
        StealVoice(voice, rack->GetVoiceLimit(), false, true, false, shownInstrument);
}
