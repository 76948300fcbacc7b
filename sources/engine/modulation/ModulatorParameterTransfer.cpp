#include "engine/modulation/ModulatorParameterTransfer.h"

#include "engine/modulation/BArp32Step.h"
#include "engine/modulation/BEnvFollowerCreation.h"
#include "engine/modulation/BEnvelopeCreation.h"
#include "engine/modulation/BLfoBase.h"
#include "engine/modulation/BLfoCreation.h"
#include "engine/modulation/BStepModCreation.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/units/BContMod.h"

void ApplyModulatorParameters(const BParInternalMod& block, BContMod& module, float sampleRate, float tempo)
{
    module.disabled = block.bypassed;
    switch (block.modulatorKind) {
    case BParInternalMod::kLFO: ApplyLfoParameters(block, module, tempo); break;
    case BParInternalMod::kEnvelope: ApplyEnvelopeParameters(block, module, tempo); break;
    case BParInternalMod::kStepModulator: ApplyStepModParameters(block, module, tempo); break;
    case BParInternalMod::kEnvelopeFollower: ApplyEnvFollowerParameters(block, module, sampleRate); break;
    case BParInternalMod::kGlide: ApplyGlideParameters(block, module, tempo); break;
    default: break;
    }
}

void ApplyModulatorTempo(BContMod& module, float tempo)
{
    // Both kinds with a tempo rate take a frequency input.
    if ((module.capabilityFlags & BContMod::kFrequencyInput) == 0)
        return;
    if (auto* lfo = dynamic_cast<BLfoBase*>(&module)) {
        if (lfo->tempoRate.present)
            lfo->SetFrequency(lfo->tempoRate.HertzAt(tempo));
    } else if (auto* step = dynamic_cast<BArp32Step*>(&module)) {
        if (step->tempoRate.present)
            step->SetFrequency(step->tempoRate.HertzAt(tempo));
    }
}
