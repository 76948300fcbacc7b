#include "engine/core/BEngine.h"

#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BPath.h"

void BEngine::ReplaceImpulsePath(int32_t programIndex, const BPath& from, const BPath& to)
{
    if (from.IsEmpty())
        return;
    const auto replace = [&](BParFXIRC& irc) {
        if (irc.impulseResponse.IsEqual(from, false))
            irc.impulseResponse = to;
    };
    // The outputs belong to the multi: an instrument file does not carry them.
    if (programIndex == BBank::kProgramIndexCount) {
        if (rack_ == nullptr)
            return;
        EditLock lock(*this, -1);
        rack_->GetOutputConfiguration().ForEachConvolution(replace);
        return;
    }
    BProgram* program = GetProgram(programIndex);
    if (program == nullptr)
        return;
    EditLock lock(*this, BBank::SlotOfProgram(programIndex));
    program->ForEachConvolution(replace);
}
