#pragma once
// A modulator block made a multi-stage envelope of a reference shape on the
// volume, as a loaded instrument has it.

#include "engine/modulation/tests/MultiStageReference.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParInternalMod.h"

namespace multi_stage_reference {

inline void MakeVolumeEnvelope(BParInternalMod& block, const Shape& shape)
{
    block.modulatorKind = BParInternalMod::kEnvelope;
    block.env.envelopeType = BParEnv::kZQ3;
    BParEnv_ZQ3& p = block.env.zq3;
    p.lastStage = int32_t(shape.stages.size()) - 1;
    for (size_t i = 0; i < shape.stages.size(); ++i) {
        p.levels[i] = float(shape.stages[i].level);
        p.times[i] = float(shape.stages[i].timeMs);
        p.curves[i] = float(shape.stages[i].curve);
    }
    // The block keeps the held stage in stageIndex and the loop's start in value.
    p.stageIndex = shape.sustain;
    p.value = shape.loopStart;
    block.assignments[0].targetKind = 2; // volume
    block.assignments[0].intensity = 1.0f;
    block.assignmentCount = 1;
}

} // namespace multi_stage_reference
