/*
 * Removes one output from the rack's table and moves the instruments that sat on it or behind it.
 * The refusals come before the guard and the lock are taken, so this function holds neither while
 * its message box is open.
 */
#include "engine/editing/OutputDeletion.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgramContainer.h"
#include "gp/MessageBox.h"
#include "uia/BMessage.h"

#include <algorithm>

bool DeleteOutput(BEngine& engine, int32_t output, bool report)
{
    BBank* rack = engine.GetRack();
    if (rack == nullptr)
        return false;
    BOutputConfiguration& outputs = rack->GetOutputConfiguration();
    if (output < 0 || output >= outputs.GetUsedOutputCount())
        return false;
    // The section keeps a regular output besides the first.
    const BOutputConfiguration::OutputPartition& second = outputs.partitions[1];
    // Looking at place 1 is enough because regular outputs stand before the aux ones. The test
    // ignores which output was asked for, so an aux output is refused too while just one regular
    // output is left.
    if (!second.IsConfigured() || second.IsAux()) {
        if (report)
            BMessage::ShowMessageBox("", kCannotDeleteLastOutput, OV::GP::kIconError, OV::GP::kButtonsOK,
                                 OV::GP::kButtonOK);
        return false;
    }

    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), -1);
    BEngine::EditLock lock(engine, -1);
    outputs.RemoveOutput(output);
    // Those on the removed output go to the one before it (the first stays
    // first), those behind it follow their outputs down.
    for (int32_t s = 0; s < BBank::kSlotCount; ++s)
        if (BProgramContainer* container = rack->GetSlot(s); container != nullptr && container->outputIndex >= output)
            container->SetOutputChannel(std::max(container->outputIndex - 1, 0), true);
    rack->UpdateOutputEffects(true, false, true, -1, -1, true);
    return true;
}

// Without a rack nothing is taken, and the full table size is returned.
int32_t GetFreeOutputChannelCount(BEngine& engine)
{
    const BBank* rack = engine.GetRack();
    return rack != nullptr ? rack->GetOutputConfiguration().GetFreeChannelCount() : BOutputConfiguration::kOutputCount;
}
