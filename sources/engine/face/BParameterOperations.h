#pragma once
// Engine parameters by id and their host automation, for the panels and the
// patch files.

#include "engine/face/BAutomationEdits.h"

#include <cstdint>

class BEngineOperations;
struct BLastTouchedParameter;
struct BParameterCell;

// What the automation tab edits of an assignment.

class BParameterOperations {
public:
    // Parameters by id.
    // Never fails visibly: a parameter that does not apply reads as 0, "" or "applies".
    virtual BParameterCell* GetEngineParameter(BParameterCell* result, int32_t programIndex, int32_t id,
                                               int32_t valueKind, int32_t slotIndex, int32_t groupIndex,
                                               int32_t genericIndex) = 0;
    // A BParameterWriteResult. Without `refreshEffects` (a gesture's
    // intermediate writes) a convolution keeps its response and a running
    // modulation script its table until a write with it.
    virtual int32_t SetEngineParameter(int32_t programIndex, int32_t id, int32_t valueKind,
                                       const BParameterCell* value, int32_t slotIndex, int32_t groupIndex,
                                       int32_t genericIndex, bool singleObject, bool callerExcluded,
                                       bool refreshEffects, bool streaming) = 0;
    // A negative index with value false clears the modified flag everywhere.
    virtual void UpdateSlotState(int32_t index, bool single, bool value) = 0;
    virtual bool AddAutomation(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                               int32_t parameterId, int32_t kind, int32_t number, bool pushValue) = 0;
    virtual bool RemoveAutomation(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                                  int32_t parameterId, int32_t kind, int32_t number) = 0;
    virtual BAutomationEdits& AutomationEdits() = 0;
    // Whether the source (kind 1 a MIDI controller, 2 a host automation id)
    // sent a value since the last call for it. Interface thread.
    virtual bool TakeAutomationActivity(int32_t kind, int32_t number) = 0;

protected:
    ~BParameterOperations() = default;
};

// Where the engine's last write by id below 477 went; the audio thread writes
// it too.
const BLastTouchedParameter& LastTouchedParameterOf(BEngineOperations& engine);
