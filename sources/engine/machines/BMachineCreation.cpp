/*
 * Puts the machine for a source mode into a slot and later hands that machine its parameters.
 * Creation goes by the mode number passed in, while the parameters go by the kind of the machine
 * that is there.
 */
#include "engine/machines/BMachineCreation.h"

#include "engine/machines/BToneMachine.h"
#include "engine/machines/BSlice.h"
#include "engine/machines/BTimeMachine3.h"
#include "engine/machines/BVintageMachine.h"
#include "engine/machines/BWavetableMachine.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BModuleSlot.h"

void CreateSourceMachine(BModuleSlot& slot, int32_t mode)
{
    switch (mode) {
    case BParSrcMode::kToneMachine: slot.Create<BToneMachine>(); break;
    case BParSrcMode::kWavetable: slot.Create<BWavetableMachine>(); break;
    case BParSrcMode::kTimeMachine: slot.Create<BTimeMachine>(); break;
    case BParSrcMode::kBeatMachine: slot.Create<BSlice>(); break;
    case BParSrcMode::kTimeMachine2: slot.Create<BTimeMachine2>(); break;
    case BParSrcMode::kS1200Machine: slot.Create<BSP1200>(); break;
    case BParSrcMode::kMP60Machine: slot.Create<BMPC60>(); break;
    case BParSrcMode::kDuvuDuzavudEvu: slot.Create<BTimeMachine3>(); break;
    default: break;
    }
}

void ApplySourceParameters(BMachineBase& machine, const BParSrcMode& block, float engineRate, float tempo)
{
    // The mode is derived from the machine's own type code, not read from the block, so the speed
    // choice fits the class in hand.
    switch (BMachineBase::ModeOfKindKey(machine.typeCode)) {
    case BParSrcMode::kToneMachine:
    case BParSrcMode::kTimeMachine:
    case BParSrcMode::kBeatMachine:
    case BParSrcMode::kTimeMachine2:
    case BParSrcMode::kDuvuDuzavudEvu:
        machine.SetSpeed(block.speedSync.ToValue(block.speed, tempo));
        break;
    // Wavetable, S1200 and MP60 machines land here: no speed is set, but their own settings still
    // follow.
    default:
        break;
    }
    machine.ApplySourceParameters(block, engineRate);
}
