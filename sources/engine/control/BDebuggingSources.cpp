/*
 * Answers the debugging client's questions about slots and names by asking the engine afresh on
 * each call.
 */
#include "engine/control/BDebuggingSources.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BProgram.h"

bool BDebuggingSources::IsSlotUsed(int32_t slot) const { return engine_.IsProgramSlotUsed(slot); }

std::string BDebuggingSources::InstrumentName(int32_t slot) const
{
    const BProgram* program = engine_.GetProgram(slot);
    // A slot without a program gives an empty name.
    return program != nullptr ? std::string(program->name.c_str()) : std::string();
}

std::string BDebuggingSources::MultiName() const { return engine_.GetMultiName(); }
