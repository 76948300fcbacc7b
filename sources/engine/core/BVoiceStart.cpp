// Voice start: a note event that reaches a zone takes a voice from the pool,
// which the zone, its group and its sample set up, the note's values adjust
// and the voice limits check. Audio thread only.

#include "engine/core/BEngine.h"
#include "engine/sync/LiveValue.h"
#include "engine/effects/morph/MorphVoiceSetup.h"
#include "engine/machines/TM3ResourceManager.h"
#include "engine/modulation/BExtMod.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventList.h"
#include "engine/renderdata/BSamplerVoice.h"
#include "engine/renderdata/BVoice.h"
#include "engine/renderdata/NoteVoiceChain.h"
#include "engine/processing/VoiceModuleCopies.h"
#include "engine/voices/BVoiceStealer.h"
#include "formats/files/BAppSettings.h"

#include <algorithm>
#include <cmath>

namespace {

using RS = BEngineRenderState;

// The minimum playable range: the interpolators read up to 4 frames.
constexpr int32_t kMinStartFrames = 4;

bool IsResident(const BSample& sample)
{
    return sample.IsDataResident();
}

// Source modes whose voices can play a sample backwards.
bool PlaysReverse(int32_t sourceMode)
{
    return sourceMode == BParSrcMode::kSampler || sourceMode == BParSrcMode::kDFD ||
           sourceMode == BParSrcMode::kS1200Machine || sourceMode == BParSrcMode::kMP60Machine ||
           sourceMode == BParSrcMode::kDuvuDuzavudEvu;
}

int32_t TimeStretchKind(const BGroup& group)
{
    return group.sourceMode.hqMode ? TM3ResourceManager::kProKind : TM3ResourceManager::kEfficientKind;
}

// (d + 1) / (w + 1) inside a crossfade of width w at distance d from its edge.
float CrossfadeStep(int32_t distance, int32_t width)
{
    return width > 0 && distance < width ? float(std::max(distance, 0) + 1) / float(width + 1) : 1.0f;
}

// How far a voice of the group lags behind the instrument's most latent
// groups without help: after the amplifier (its events wait for that) and
// before it (its sample starts that much later).
void AlignToLatentGroups(const BProgram& program, const BGroup& group, BVoice& voice)
{
    int32_t preAmp = 0;
    int32_t postAmp = 0;
    for (int32_t g = 0; g < program.GetGroupCount(); ++g) {
        if (const BGroup* other = program.GetGroup(g)) {
            preAmp = std::max(preAmp, ReadLive(other->preAmpLatency));
            postAmp = std::max(postAmp, ReadLive(other->postAmpLatency));
        }
    }
    voice.alignmentDelay = std::max(postAmp - ReadLive(group.postAmpLatency), 0);
    voice.sourceDelay = std::max(preAmp - ReadLive(group.preAmpLatency), 0);
}

} // namespace

bool BEngine::PrepareVoiceFromZone(BVoice* voice, BZone& zone, BProgram& program)
{
    BSample* sample = zone.GetSample();
    BGroup* group = program.GetGroup(zone.groupIndex);
    if (voice == nullptr || sample == nullptr || group == nullptr)
        return false;

    if (zone.purged != 0) {
        if (group->groupPurged != 0 || !BAppSettings::Get().loadSamplesInBackground)
            return false;
        // The background loader reads the flag under its own lock.
        WriteLive(zone.purged, 0);
    }
    const int32_t sourceMode = group->sourceMode.sourceMode;
    const bool offline = streamingControl_.synchronousStreaming.load(std::memory_order_relaxed) != 0;
    // Offline the render waits for the sample, so the note sounds from its first frame.
    if (offline && !IsResident(*sample))
        BBackgroundSampleLoads::LoadSampleNow(*sample);
    if (!IsResident(*sample)) {
        backgroundLoads_.RequestBackgroundLoad(*sample);
        // A time-stretch voice cannot wait for its sample; the others start
        // and sound once it is there, unless the instrument loads nothing by
        // itself.
        if (ReadLive(program.autoLoadMode) == 0 || sourceMode == BParSrcMode::kDuvuDuzavudEvu)
            return false;
    }

    // Offline the settings may ask for another quality than the group's; 3 keeps the group's.
    const int32_t offlineQuality = BAppSettings::Get().interpQualityOffline;
    voice->quality = int8_t(std::clamp(offline && offlineQuality != 3 ? offlineQuality : group->interpQuality, 0, 2));
    voice->sample = sample;
    voice->poolItem = zone.GetSample();
    voice->voiceGroup = group->voiceGroup;
    const BVoiceLimit* voiceGroupLimit = group->voiceGroup >= 0 ? program.FindVoiceLimit(group->voiceGroup) : nullptr;
    voice->exclusiveGroup = voiceGroupLimit != nullptr && voiceGroupLimit->exclusionGroup >= 0
                                ? voiceGroupLimit->exclusionGroup
                                : -1;

    const int32_t key = voice->key;
    const int32_t velocity = voice->velocity;
    // The map editor may change the zone's map and levels meanwhile.
    voice->keyTrackingRatio =
        group->keyTracking != 0 ? float(std::exp2((key - ReadLive(zone.rootKey)) / 12.0)) : 1.0f;

    float gain = CrossfadeStep(key - ReadLive(zone.lowKey), ReadLive(zone.fadeLowKey));
    gain *= CrossfadeStep(ReadLive(zone.highKey) - key, ReadLive(zone.fadeHighKey));
    gain *= CrossfadeStep(velocity - ReadLive(zone.lowVelocity), ReadLive(zone.fadeLowVelo));
    gain *= CrossfadeStep(ReadLive(zone.highVelocity) - velocity, ReadLive(zone.fadeHighVelo));
    voice->crossfadeGain = gain;
    voice->velocityGain = voice->volume * gain;
    voice->volume = gain * ReadLive(zone.zoneVolume) * voice->volume;
    voice->pan = std::clamp(ReadLive(zone.zonePan) + voice->pan, -1.0f, 1.0f);

    voice->direction = group->reverse != 0 && PlaysReverse(sourceMode) ? -1 : 1;
    // Below 4 frames the clamps would invert: such a sample plays from 0.
    const int64_t frames = sample->info.frameCount;
    if (frames >= kMinStartFrames) {
        const int32_t longest = int32_t(std::min<int64_t>(frames - kMinStartFrames, INT32_MAX));
        voice->endOffset = std::clamp(ReadLive(zone.sampleEnd), -longest, 0);
        voice->sampleStart = std::clamp(ReadLive(zone.sampleStart), 0, longest);
    } else {
        voice->endOffset = 0;
        voice->sampleStart = 0;
    }
    voice->position = voice->direction < 0 ? -voice->endOffset : voice->sampleStart;
    voice->positionFrac = 0.0;
    return true;
}

bool BEngine::ActivateVoice(BVoice* voice)
{
    if (voice == nullptr)
        return false;
    // With a block-cache area prepared, the voice reads through buffers of its
    // own; a full area means no voice rather than one sharing another's.
    if (voice->sample != nullptr && voicePool_.GetBlockCacheBuffer(0) != nullptr &&
        !voicePool_.AssignBlockCacheBuffers(voice, voice->sample->info.channelCount))
        return false;

    if (!voice->isPreview && voice->program != nullptr && voice->voiceGroup >= 0) {
        if (BVoiceLimit* limit = voice->program->FindVoiceLimit(voice->voiceGroup)) {
            ++limit->currentVoices;
            voice->counted = true;
        }
    }
    // While a rebuild holds the modulation lock the group's modules are being
    // written: the copies then wait for the first block that gets the lock.
    if (voice->group != nullptr) {
        BSpinCounterAttempt attempt(render_.modulationLock);
        if (!attempt.owned)
            voice->moduleSyncPending = true;
        else if (!SyncVoiceModules(*voice->group, *voice))
            return false;
        // A copy kept from the voice's last note still holds that note's
        // filter and effect states: the new note starts from silence.
        for (BEffectBase* insert : voice->insertSlots)
            if (insert != nullptr)
                insert->Reset();
        SetupMorphEffects(*voice, &morphDisplay_.Get());
    }
    voice->state = BVoice::kPlaying;
    voice->active = true;
    return true;
}

bool BEngine::StartVoice(BProgram& program, BZone& zone, BEngineEvent& note, int32_t noteOrMinus1,
                         int32_t velocityOrMinus1)
{
    BGroup* group = program.GetGroup(zone.groupIndex);
    if (group == nullptr)
        return false;
    const int32_t sourceMode = group->sourceMode.sourceMode;
    if (sourceMode == BParSrcMode::kDuvuDuzavudEvu) {
        const TM3ResourceManager* stretch = TimeStretchResources(program.GetTimeStretchResources());
        if (stretch == nullptr || stretch->CountFreeInstances(TimeStretchKind(*group), true) <= 0)
            return false;
    }

    // The note's values for the group's note sources; the voice copies take
    // them over.
    const int32_t key = note.data1 >= 0 ? note.data1 : ReadLive(zone.rootKey);
    const int32_t velocity = note.data2 >= 0 ? note.data2 : ReadLive(zone.highVelocity);
    const int32_t sourceKey = noteOrMinus1 >= 0 ? noteOrMinus1 : key;
    const int32_t sourceVelocity = velocityOrMinus1 >= 0 ? velocityOrMinus1 : velocity;
    for (int32_t slot = BGroup::kInternalModulators; slot < BGroup::kModulatorSlots; ++slot) {
        BModuleSlot* instance = group->GetModulatorInstance(slot);
        auto* source = instance != nullptr ? dynamic_cast<BExtMod*>(instance->object) : nullptr;
        if (source == nullptr)
            continue;
        float value = 0.0f;
        switch (source->sourceKind) {
        case BParExternalMod::kKeyPosition:
            value = float(sourceKey - 60) / 12.0f;
            break;
        case BParExternalMod::kVelocity:
            value = float(sourceVelocity) / 127.0f;
            break;
        case BParExternalMod::kReleaseTriggerCounter: {
            value = 1.0f;
            const float counter = float(group->rlsTrigCounter) * 0.001f * GetSampleRate();
            if (group->releaseTrigger != 0 && counter > 0.0f && sourceKey >= 0 && sourceKey < 128) {
                const float held = float(std::max(render_.KeySinceNoteOnFrames(sourceKey), 0));
                value = std::max(counter - held, 0.0f) / counter;
            }
            break;
        }
        case BParExternalMod::kConstant:
            value = 1.0f;
            break;
        case BParExternalMod::kRandomUnipolar:
            value = voiceRandom_.Next() - 2.0f;
            break;
        case BParExternalMod::kRandomBipolar:
            value = voiceRandom_.Next() - 3.0f;
            break;
        default:
            continue;
        }
        source->current = source->pending = value;
        source->countdown = -1;
    }

    BVoice* voice = voiceRender_.AcquireVoice();
    if (voice == nullptr)
        return false;
    // Played since the markers were reset: the sample pool update keeps its data.
    WriteLive(zone.used, uint8_t(1));
    voice->program = &program;
    voice->zone = &zone;
    voice->group = group;
    voice->groupIndex = zone.groupIndex;
    RS::RaiseCount(group->playingVoices);
    voice->instrumentIndex.store(note.instrumentIndex, std::memory_order_relaxed);
    // The slot's and the instrument's counts go with the instrument index:
    // retiring lowers them.
    if (note.instrumentIndex >= 0 && note.instrumentIndex < RS::kInstrumentIndexes) {
        RS::RaiseCount(render_.slotVoiceCount[voice->GetSlot()]);
        RS::RaiseCount(render_.instrumentVoiceCount[note.instrumentIndex]);
    }
    voice->loops = zone.loops.GetLoop(0);
    voice->key = key;
    voice->velocity = velocity;
    voice->releaseVelocity = note.releaseVelocity;
    AlignToLatentGroups(program, *group, *voice);
    voice->startDelay = std::max(note.time, 0) / BEngineEvent::kTimeScale + voice->alignmentDelay;
    voice->stealValue = note.stealValue;
    voice->eventTune = std::min(note.tune, 65536.0f);
    voice->keyHeld = true;
    note_voices::Link(*voice, note);
    voice->blockCache.engine = &streamingControl_;
    voice->blockCache.voice = voice;
    // -1 is the instrument's own output stage; a code between the outputs and
    // the buses names nothing and plays on the first output.
    int32_t output = note.outputOverride != -2 ? note.outputOverride : group->output;
    if (output >= BVoice::kDestinationOutputStage && output < BVoice::kDestinationBusBase)
        output = 0;
    voice->destination = output < 0 ? BVoice::kDestinationOutputStage : output;

    if (!PrepareVoiceFromZone(voice, zone, program)) {
        voiceRender_.RetireVoice(voice);
        return false;
    }
    // An event's start offset moves the playback range of this voice, unless
    // it would run past the other end. It is time into the sample, as the
    // scripts' zone and slice times are: frames at the sample's own rate.
    if (note.startOffsetUs > 0 && voice->sample != nullptr) {
        const double shift = double(note.startOffsetUs) * 1e-6 * double(voice->sample->GetFileRate());
        const int64_t t = int64_t(std::min(shift, double(INT32_MAX)));
        const int64_t frames = voice->sample->info.frameCount;
        if (voice->direction >= 0) {
            if (voice->sampleStart + t < frames + voice->endOffset) {
                voice->sampleStart += int32_t(t);
                voice->position = voice->sampleStart;
            }
        } else if (frames + voice->endOffset - t > voice->sampleStart) {
            voice->endOffset -= int32_t(t);
            voice->position = -voice->endOffset;
        }
    }
    const BParSrcMode& source = group->sourceMode;
    if (source.TriggersSlicesInternally() &&
        note.systemPar[0] == BParSrcMode::kSliceNoteTagBase + zone.groupIndex &&
        note.systemPar[1] >= BParSrcMode::kSliceNoteTagBase)
        voice->onlySlice = note.systemPar[1] - BParSrcMode::kSliceNoteTagBase;
    voice->SelectLoop(0, false);
    if (!ActivateVoice(voice)) {
        voiceRender_.RetireVoice(voice);
        return false;
    }

    voice->volume *= note.volumeFactor;
    voice->secondGain *= note.secondFactor;
    voice->pan = std::clamp(voice->pan + note.panOffset, -1.0f, 1.0f);
    if (note.fadeValue > 0.0f)
        voice->StartFadeOut(0, note.fadeValue, (note.eventFlags & BEngineEvent::kEventKillAfterFade) != 0);
    else if (note.fadeValue < 0.0f)
        voice->StartFadeIn(-note.fadeValue);
    // The voice starts at its gain, not ramping towards it.
    voice->volumeRamp = voice->volume;

    if (!voice->isPreview && voice->sample != nullptr) {
        const float ratio = voice->eventTune * sampler_voice::SampleRateRatio(*voice->sample, render_.sampleRate) *
                            voice->sample->info.tuneFactor * voiceRender_.GetMasterTuneRatio() * group->tune *
                            program.tune * ReadLive(zone.zoneTune);
        voice->pitchRatio = ratio * voice->keyTrackingRatio;
        voice->pitchFactor = 1.0f;
    }
    voiceStealer_->CheckVoiceLimit(voice, rack_.get(), voiceRender_.GetCurrentInstrument());
    return true;
}
