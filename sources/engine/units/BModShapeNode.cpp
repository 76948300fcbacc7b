/*
 * Runs a compiled shape script as one step of a modulation chain. The constructor runs the script
 * once on the program's own state; LoadStartRegisters copies the resulting registers into a chain,
 * and StartNote and Process then run the note and modulate blocks through RunOn. RunOn builds a
 * temporary state from the chain's registers and writes them back afterwards, so between calls a
 * voice's values live in its chain while the tables stay with the shared program.
 */
#include "engine/units/BModShapeNode.h"

#include "script/ModShapeScriptGenerator.h"

#include <cstring>
#include <utility>

namespace {

constexpr int32_t kRegisters = BModShapeProgram::kRegisterCount;
static_assert(kRegisters == BContModTargetChain::kStorageWords);
// The chain's registers are the script's: $in, $out, $signal, $intensity.
static_assert(BContModTargetChain::kInput == 4 && BContModTargetChain::kOutput == 5 &&
              BContModTargetChain::kModulator == BModShapeProgram::kSignalRegister &&
              BContModTargetChain::kAmount == BModShapeProgram::kIntensityRegister);

// Copies the bits without conversion, so a register's word survives unchanged whatever type it
// holds.
uint32_t WordOf(const BContModTargetChain& chain, int32_t r)
{
    uint32_t word = 0;
    std::memcpy(&word, &chain.storage[r], sizeof word);
    return word;
}

void SetWord(BContModTargetChain& chain, int32_t r, uint32_t word)
{
    std::memcpy(&chain.storage[r], &word, sizeof word);
}

} // namespace

BModShapeNode::BModShapeNode(std::string text, bool fromEntryTable)
    : text_(std::move(text)), fromEntryTable_(fromEntryTable)
{
    program_.Compile(text_.c_str());
    program_.ResetRegisters();
    if (program_.HasBlock(BModShapeProgram::kInit))
        program_.Run(BModShapeProgram::kInit);
    if (program_.HasBlock(BModShapeProgram::kModulate)) {
        ModProgramState& state = program_.GetState();
        state.SetRegister(BModShapeProgram::kSignalRegister, 0.0f);
        state.SetRegister(BModShapeProgram::kIntensityRegister, 1.0f);
        program_.Run(BModShapeProgram::kModulate);
        // Set only after this first pass; RunOn copies it into the flags of each later voice run.
        state.flags |= BModShapeProgram::kFlagModulateRan;
    }
}

void BModShapeNode::LoadStartRegisters(BContModTargetChain& chain) const
{
    const ModProgramState& state = program_.GetState();
    for (int32_t r = 0; r < kRegisters; ++r)
        SetWord(chain, r, state.GetRegisterWord(r));
}

void BModShapeNode::TakeEntryTable(const float* values)
{
    if (fromEntryTable_)
        StoreModShapeCurve(values, program_.GetState());
}

void BModShapeNode::StartNote(BContModTargetChain& chain) { RunOn(BModShapeProgram::kNote, chain); }

void BModShapeNode::Process(BContModTargetChain& chain) { RunOn(BModShapeProgram::kModulate, chain); }

void BModShapeNode::RunOn(BModShapeProgram::Block block, BContModTargetChain& chain) const
{
    if (!program_.HasBlock(block))
        return;
    // In place, so nothing is allocated: the voice's registers, the
    // program's tables and the target's invert switch.
    ModProgramState state(kRegisters);
    state.ShareTablesOf(program_.GetState());
    // The tail bit is cleared first, so the test after the run sees only what this run raised;
    // polarity comes from the chain's working flags, not from the program.
    state.flags = program_.GetState().flags & ~(ModProgramState::kFlagInvertedPolarity | BModShapeProgram::kFlagHasTail);
    if ((chain.workingFlags & BContModTarget::kInvertedOption) != 0)
        state.flags |= ModProgramState::kFlagInvertedPolarity;
    for (int32_t r = 0; r < kRegisters; ++r)
        state.SetRegisterWord(r, WordOf(chain, r));
    program_.Run(block, state);
    // A register in table mode is skipped, so the chain keeps the word it had before the run.
    for (int32_t r = 0; r < kRegisters; ++r)
        if (!state.IsTableMode(r))
            SetWord(chain, r, state.GetRegisterWord(r));
    // A script still on its way (a glide) makes its destination vary in the
    // next pass, so that it runs at every tick.
    if ((state.flags & BModShapeProgram::kFlagHasTail) != 0)
        chain.workingFlags |= BContModTargetChain::kForceVarying;
}
