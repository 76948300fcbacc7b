#include "engine/core/BEngine.h"

#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BPath.h"

void BEngine::ReplaceImpulsePath(int32_t programIndex, const BPath& from, const BPath& to)
{
    BProgram* program = GetProgram(programIndex);
    if (program == nullptr || from.IsEmpty())
        return;
    EditLock lock(*this, BBank::SlotOfProgram(programIndex));
    program->ForEachConvolution([&](BParFXIRC& irc) {
        if (irc.impulseResponse.IsEqual(from, false))
            irc.impulseResponse = to;
    });
}
