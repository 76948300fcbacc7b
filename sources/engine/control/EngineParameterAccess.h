#pragma once
// Shared by the reader and the writer by id: the objects an address reaches
// and the field each id names there. Both directions resolve through these
// functions, so that a value read and written back lands in the same field.

#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterField.h"
#include "engine/patch/BOutputConfiguration.h"

#include <cstdint>

class BEngine;
class BGroup;
class BInsertBus;
class BParExternalMod;
class BParFX;
class BParInternalMod;
class BProgram;
class BProgramContainer;

enum class BParameterLevel : int32_t {
    kNone,        // the address names nothing
    kSlot,        // a rack slot without a program (ids 422 to 428 only)
    kInstrument,
    kGroup,
    kOutput,
};

// What one address reaches. The writer re-points the group-level objects at
// the matching objects of every group it writes.
struct BParameterTarget {
    BEngine* engine = nullptr;
    int32_t programIndex = -1;
    int32_t groupIndex = -1;
    int32_t slotIndex = -1;
    int32_t genericIndex = -1;
    BParameterLevel level = BParameterLevel::kNone;

    BProgramContainer* container = nullptr;
    BProgram* program = nullptr;
    BGroup* group = nullptr;
    BOutputConfiguration::OutputPartition* output = nullptr;
    int32_t outputIndex = -1;
    BChainSelection chain;

    // Effect slots that hold an effect (type code not 0), else null:
    // insertSlot is the group's insert slot, the instrument's chain slot or
    // the output's insert slot; sendSlot the instrument's send slot (or the
    // chain slot for send-type ids, as the selector says) or the output's
    // insert slot.
    BParFX* insertSlot = nullptr;
    BParFX* sendSlot = nullptr;
    BParFX* chainSlotForSendIds = nullptr;
    // The bus that ids 418, 419 and 484 reach at instrument level.
    BInsertBus* bus = nullptr;
    // Group-level modulators: internal slot 0..15 and external slot 0..31
    // that are filled and have a target entry.
    BParInternalMod* internalMod = nullptr;
    BParExternalMod* externalMod = nullptr;
};

// Resolves the objects of an address. `writing` selects the external slot
// rule of ids 691 to 694 (a write takes slot index - 16 from 16 on).
BParameterTarget ResolveParameterTarget(BEngine& engine, int32_t id, int32_t programIndex, int32_t groupIndex,
                                        int32_t slotIndex, int32_t genericIndex, bool writing);
// Points the target's group-level objects at `group` with its own slots.
void SelectTargetGroup(BParameterTarget& target, BGroup* group, int32_t groupIndex, int32_t id, bool writing);

// Group-level slots that count: filled, and for modulators with a target.
BParFX* GetFilledEffect(BParFX* block);
BParInternalMod* GetGroupInternalMod(BGroup& group, int32_t slot);
BParExternalMod* GetGroupExternalMod(BGroup& group, int32_t slot);

enum class BLocateResult {
    kFound,      // the field exists for the object in its present state
    kMissing,    // the object is missing or the family's condition is not met
    kUnhandled,  // the id has no field at the addressed level
};

// Locates the plain field of an id. Ids with their own rules (meters,
// composites, unit codes, script controls, write-only ids) are left to the
// callers and answer kUnhandled here.
BLocateResult LocateParameterField(BParameterTarget& target, int32_t id, bool writing, BParameterField& field);

// The modulator that ids 469 and 697 to 706 reach: the internal one for a
// slot index below 16, else the external one.
class BParModBase;
BParModBase* GetTargetModulator(const BParameterTarget& target);
// The target entry of ids 469 and 697 to 706 (with the table element of
// ids 702 and 703), or null when the address names none.
class BModAssignment;
BModAssignment* LocateModAssignment(const BParameterTarget& target, int32_t id, bool writing, int32_t* element);

// Whether a source mode has the source id (2 to 15).
bool SourceModeHasId(int32_t mode, int32_t id);
