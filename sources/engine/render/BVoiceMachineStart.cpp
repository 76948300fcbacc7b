// The machine's side of a voice start: which marker table the voice's machine
// copy plays by, its pitch ratio and where its note starts. Runs on the thread
// that owns the voice (the audio thread, or an editing thread while
// processing is stopped).

#include "engine/render/BVoiceRenderer.h"
#include "engine/voices/BVoicePool.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/machines/BSlice.h"
#include "engine/processing/BMachineVoiceRender.h"
#include "engine/renderdata/BSamplerVoice.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BMachineBase.h"

#include <algorithm>
#include <cmath>

namespace {

// The other voice a new one takes its position from: started, key held, the
// same instrument and a machine of the same kind.
const BVoice* FindSyncVoice(BVoicePool& voices, const BVoice& voice)
{
    const int32_t instrument = voice.instrumentIndex.load(std::memory_order_relaxed);
    for (BVoice* other = voices.GetFirstActiveVoice(); other != nullptr; other = other->NextActive()) {
        if (other == &voice || !other->started || !other->keyHeld || other->machine == nullptr ||
            !other->machineBound)
            continue;
        if (other->instrumentIndex.load(std::memory_order_relaxed) == instrument &&
            other->machine->typeCode == voice.machine->typeCode)
            return other;
    }
    return nullptr;
}

} // namespace

void BVoiceRenderer::SetupVoiceMachine(BGroup& group, BVoice& voice)
{
    BMachineBase* machine = voice.machine;
    BSample* sample = voice.sample;
    if (machine == nullptr || sample == nullptr || !sample->IsDataResident())
        return;
    const int32_t mode = BMachineBase::ModeOfKindKey(machine->typeCode);
    machine_voice::BindMarkerTable(*machine, voice);

    if (mode == BParSrcMode::kToneMachine || mode == BParSrcMode::kWavetable)
        voice.referenceFrequency =
            group.keyTracking != 0 ? 440.0f * float(std::exp2((voice.key - 69) / 12.0)) : 440.0f;

    const float engineRate = GetSamplerRenderContext().engineSampleRate;
    double start = double(voice.position) + voice.positionFrac;
    if (group.sourceMode.legato && mode != BParSrcMode::kBeatMachine)
        if (const BVoice* other = FindSyncVoice(voices_, voice))
            start = other->machine->GetPosition() + double(voice.startDelay) - double(other->startDelay);
    start = std::max(start, 0.0);
    // Both positions are sample frames already: the time stretch starts
    // there unscaled, and its voice follows from there.
    if (mode == BParSrcMode::kDuvuDuzavudEvu) {
        voice.position = int32_t(std::min(std::floor(start), double(INT32_MAX)));
        voice.positionFrac = start - std::floor(start);
    }
    // The time position runs at the sample's own rate; the speed setting
    // stays the group's (or the tempo's).
    machine->SetPitchRatio(double(sampler_voice::SampleRateRatio(*sample, engineRate)) * sample->info.tuneFactor);
    machine->StartNote(start);
    if (mode == BParSrcMode::kBeatMachine && voice.onlySlice >= 0)
        static_cast<BSlice&>(*machine).PlayOnlySlice(voice.onlySlice);
    voice.machineBound = true;
}
