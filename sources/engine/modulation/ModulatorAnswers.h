#pragma once
// Whether a modulator runs and whether and at what it holds, for the common
// kinds without a virtual call each: the voice render asks every modulator
// of every voice each block.

#include "engine/modulation/BEnvelopeAHDSR.h"
#include "engine/modulation/BExtMod.h"
#include "engine/units/BContMod.h"

namespace modulator_answers {

inline bool ShouldRun(const BContMod& module)
{
    switch (module.answerKind) {
    case BContMod::kExternalAnswers: return static_cast<const BExtMod&>(module).BExtMod::ShouldRun();
    case BContMod::kAhdsrAnswers: return static_cast<const BEnvelopeAHDSR&>(module).BEnvelopeAHDSR::ShouldRun();
    default: return module.ShouldRun();
    }
}

inline bool IsOutputConstant(const BContMod& module)
{
    switch (module.answerKind) {
    case BContMod::kExternalAnswers: return static_cast<const BExtMod&>(module).BExtMod::IsOutputConstant();
    case BContMod::kAhdsrAnswers:
        return static_cast<const BEnvelopeAHDSR&>(module).BEnvelopeAHDSR::IsOutputConstant();
    default: return module.IsOutputConstant();
    }
}

inline float GetConstantOutput(const BContMod& module)
{
    switch (module.answerKind) {
    case BContMod::kExternalAnswers: return static_cast<const BExtMod&>(module).BExtMod::GetConstantOutput();
    case BContMod::kAhdsrAnswers:
        return static_cast<const BEnvelopeAHDSR&>(module).BEnvelopeAHDSR::GetConstantOutput();
    default: return module.GetConstantOutput();
    }
}

} // namespace modulator_answers
