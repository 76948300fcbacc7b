// Binding a voice's zone envelope to its zone before each render: the zone's
// envelope data, the reverse offset, the start position and the speed at
// which the voice moves through its sample. Runs on the thread that renders
// the voice; allocates nothing.

#include "engine/render/BZoneEnvelopeBinding.h"

#include "dsp/BufferKernels.h"
#include "engine/render/BVoiceRenderer.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/renderdata/BSamplerVoice.h"
#include "engine/sync/LiveValue.h"
#include "engine/modulation/BZEnvMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/renderdata/BVoice.h"
#include "engine/renderdata/VoiceBufferOps.h"
#include "engine/units/BRenderThreadArea.h"
#include "engine/units/BMachineBase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zone_envelope_binding {

constexpr int32_t kPitchTarget = 6;
constexpr int32_t kGrainSpeedTarget = 17;
// The time machines move through the sample at a speed of their own.
constexpr int32_t kFirstOwnSpeedMode = 7;
constexpr int32_t kLastOwnSpeedMode = 9;
// Keeps a broken tuning from running the envelope wild.
constexpr float kMaxSpeed = 1.0e4f;

void FastExp2Buffer(float* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        values[i] = FastExp2(values[i]);
}

BZoneLevelEnv* FindZoneEnvelope(BZone* zone, int32_t index)
{
    if (zone == nullptr || index < 0)
        return nullptr;
    for (BZoneLevelEnv& entry : zone->levelEnvelopes)
        if (entry.target == index && entry.points != nullptr && entry.pointCount > 0)
            return &entry;
    return nullptr;
}

// Copies the row of `target` (n values, or one held value) into the thread's
// speed buffer, each value v as 2^(scale x v). False when nothing wrote it in
// this voice render.
bool ConvertSpeedRow(BRenderThreadArea& area, uint32_t voiceStamp, int32_t target, float scale, int32_t n)
{
    bool constant = false;
    const float* row = area.modSlots.Find(target, 0, voiceStamp, &constant);
    if (row == nullptr)
        return false;
    for (int32_t j = 0; j < n; ++j)
        area.zoneEnvelopeSpeed[j] = scale * (constant ? row[0] : row[j]);
    FastExp2Buffer(area.zoneEnvelopeSpeed, n);
    return true;
}

float SafeSpeed(float speed)
{
    return speed > 0.0f ? std::min(speed, kMaxSpeed) : 0.0f;
}

} // namespace zone_envelope_binding

bool BVoiceRenderer::BindZoneEnvelope(BRenderThreadArea& area, BVoice& voice, bool plainPath, uint32_t voiceStamp,
                               int32_t position, int32_t frames)
{
    using namespace zone_envelope_binding;
    const int32_t id = voice.moduleIds[position];
    auto* module = dynamic_cast<BZEnvMod*>(voice.modules[position]);
    if (module == nullptr || id < BGroup::kInternalModulators)
        return false;
    // The module advances over the periods whose values this render asks of
    // it; the tick in progress was rendered by the render before.
    const int32_t phase = area.controlPhase & 31;
    const int32_t carried = phase != 0 ? 1 : 0;
    const int32_t n = ControlValueCount(phase, std::clamp(frames, 0, BRenderThreadArea::kFrames));
    module->renderLength = (n - carried) * BZEnvMod::kSamplesPerValue;
    BZoneLevelEnv* data = FindZoneEnvelope(voice.zone, id - BGroup::kInternalModulators);
    if (data == nullptr)
        return false;

    const bool first = !voice.started && !voice.isPreview;
    ApplySampleStartModulation(area, voice, voiceStamp);
    const int64_t length = voice.sample != nullptr ? voice.sample->info.frameCount : 0;
    module->SetReverseOffset(voice.direction < 0 ? static_cast<int32_t>(std::clamp<int64_t>(length, 0, INT32_MAX)) : 0);
    module->envelope = data;
    if (first) {
        module->SetPosition(voice.position);
        // Released in the buffer it started in: the release reached the
        // module before it had its envelope, so the jump to the release
        // point is made now.
        if (voice.released)
            module->NoteOff(voice.TickAt(voice.releaseCountdown));
    }

    module->rateBuffer = nullptr;
    module->playRate = 1.0f;
    if (!module->FollowsSpeed())
        return true;

    const float* factors = nullptr;
    const BMachineBase* machine = plainPath ? nullptr : voice.machine;
    const int32_t mode = machine != nullptr ? BMachineBase::ModeOfKindKey(machine->typeCode) : -1;
    if (machine != nullptr && (mode < kFirstOwnSpeedMode || mode > kLastOwnSpeedMode)) {
        module->playRate = SafeSpeed(machine->speed);
        if (!area.zoneEnvelopeSpeedReady[1])
            area.zoneEnvelopeSpeedReady[1] = ConvertSpeedRow(area, voiceStamp, kGrainSpeedTarget, 2.0f, n);
        factors = area.zoneEnvelopeSpeedReady[1] ? area.zoneEnvelopeSpeed : nullptr;
    } else {
        // The voice's own playback ratio, as the sampler computes it, without
        // the pitch modulation that the factors below carry.
        float speed = voice.sample != nullptr ? sampler_voice::SampleRateRatio(*voice.sample, render_.sampleRate) * voice.sample->info.tuneFactor : 1.0f;
        speed *= voice.eventTune * voice.keyTrackingRatio * GetMasterTuneRatio();
        if (voice.group != nullptr)
            speed *= voice.group->tune;
        if (voice.program != nullptr)
            speed *= voice.program->tune;
        if (voice.zone != nullptr)
            speed *= ReadLive(voice.zone->zoneTune);
        if (voice.inLoop && voice.HasActiveLoop())
            speed *= voice.loops[voice.loopIndex].tune;
        module->playRate = SafeSpeed(speed);
        if (!area.zoneEnvelopeSpeedReady[0])
            area.zoneEnvelopeSpeedReady[0] = ConvertSpeedRow(area, voiceStamp, kPitchTarget, 1.0f, n);
        factors = area.zoneEnvelopeSpeedReady[0] ? area.zoneEnvelopeSpeed : nullptr;
    }
    // The module's first value is the first period that starts in this render.
    module->rateBuffer = factors != nullptr ? factors + carried : nullptr;
    return true;
}
