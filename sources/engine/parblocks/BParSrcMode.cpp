#include "engine/parblocks/BParSrcMode.h"

#include "engine/parameters/ParameterIds.h"

#include <cmath>

BParSrcMode::BParSrcMode() : speedSync(0.0f, 8.0f)
{
    speedSync.referenceLength = 1000.0f;
}

void BParSrcMode::SetDefaults()
{
    sourceMode = kSampler;
    unstoredValueA = -1.0f;
    sourceLoad = -1.0f;
    unstoredValueB = -1.0f;
    smooth = GetParameterDefault(ParameterId::smooth);
    speed = GetParameterDefault(ParameterId::speed);
    speedSync.Reset();
    hiQuality = true;
    dcFilter = false;
    formant = GetParameterDefault(ParameterId::formant);
    form = GetParameterDefault(ParameterId::form);
    position = GetParameterDefault(ParameterId::position);
    phase = GetParameterDefault(ParameterId::phase);
    phaseRandom = GetParameterDefault(ParameterId::phase_random);
    formType = 0;
    quality = 2;
    wavetableSwitch = false;
    inharmonic = GetParameterDefault(ParameterId::inharmonic);
    grain = GetParameterDefault(ParameterId::grain_length);
    legato = false;
    speedLock = false;
    sliceAttack = GetParameterDefault(ParameterId::slice_attack);
    sliceRelease = GetParameterDefault(ParameterId::slice_release);
    internalTrigger = true;
    transientCopy = false;
    transientSize = static_cast<int32_t>(std::lround(GetParameterDefault(ParameterId::transient_size)));
    option534 = 0;
    option536 = 1;
    hqMode = false;
    option538 = true;
    envelopeOrder = 0.25f;
    formantShift = 0.0f;
    revision = kVersion;
}

void BParSrcMode::ValidateForWrite() const
{
    CheckEnumRange(sourceMode, kSampler, kLastMode);
    CheckEnumRange(option536, 1, 5);
    if (sourceMode == kWavetable)
    {
        CheckEnumRange(formType, 0, kLastFormType);
        CheckEnumRange(quality, 0, kLastQuality);
    }
}
