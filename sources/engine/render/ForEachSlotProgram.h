#pragma once

#include "engine/patch/BProgramContainer.h"

// The programs a slot renders: every one of a bank, else its instrument
// (the first program of a slot filled without a stored kind).
template <class Visit>
void ForEachSlotProgram(const BProgramContainer* container, Visit&& visit)
{
    if (container == nullptr)
        return;
    const bool bank = container->slotKind == BProgramContainer::kKindBank;
    for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry) {
        if (BProgram* program = container->GetProgram(entry)) {
            visit(*program);
            if (!bank)
                return;
        }
    }
}
