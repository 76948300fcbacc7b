/*
 * Copies the state shared by the source machines and tells whether there is material to play. A
 * clone takes over the fields listed in the copy constructor, while CopyState hands on only the
 * speed.
 */
#include "engine/units/BMachineBase.h"

#include "dsp/WavetableData.h"
#include "engine/patch/SliceTable.h"

BMachineBase::BMachineBase(const BMachineBase& other)
    : BSoundObj(),
      prototype(other.prototype),
      sliceTable(other.sliceTable),
      wavetableData(other.wavetableData),
      pitchRatio(other.pitchRatio),
      speed(other.speed),
      speedExponent(other.speedExponent),
      speedModulation(other.speedModulation),
      cachedExponent(other.cachedExponent),
      cachedSpeedFactor(other.cachedSpeedFactor),
      loopStart(other.loopStart),
      loopEnd(other.loopEnd),
      sampleEnd(other.sampleEnd),
      loopWrapped(other.loopWrapped),
      finished(other.finished)
{
    // BSoundObj is default-built above, so a base field not assigned here keeps its default in the
    // copy.
    typeCode = other.typeCode;
    disabled = other.disabled;
    serial = other.serial;
    rate = other.rate;
}

void BMachineBase::SetValue(float value)
{
    rate = value;
    pitchRatio = 1.0;
}

void BMachineBase::CopyState(const BSoundObj& other)
{
    SetSpeed(static_cast<const BMachineBase&>(other).speed);
}

bool BMachineBase::IsReady() const
{
    // Two entries bound one slice, so a table with fewer has nothing to play.
    if (sliceTable != nullptr && sliceTable->GetCount() >= 2)
        return true;
    return wavetableData != nullptr && wavetableData->FrameCount() >= 1;
}
