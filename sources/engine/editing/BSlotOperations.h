#pragma once
// Operations on whole rack slots: loading an instrument into a slot, the
// default instrument, clearing a slot, removing one program, saving, the
// slot's MIDI channel, mute and solo, and the reload of a slot's samples.
// They run on the interface, remote and script threads; every change of a
// program's objects runs inside an edit lock of its slot, and the GUI's busy
// counter brackets each operation.

#include "engine/core/BEngineTypes.h"
#include "engine/editing/BEditContext.h"
#include "engine/editing/BSlotStatus.h"
#include "engine/parameters/ParameterAddress.h"

#include <cstdint>

class BPath;
class VUXProgressDialogFrontend;

class BSlotOperations {
public:
    // The rack, locks, undo histories and loads the operations use.
    explicit BSlotOperations(const BEditContext& context) : context_(context) {}
    BSlotOperations(const BSlotOperations&) = delete;
    BSlotOperations& operator=(const BSlotOperations&) = delete;

    BSlotStatus& Status() { return status_; }
    // The parameter write records it; the operations forget it when its program goes.
    BLastTouchedParameter& LastTouched() { return lastTouched_; }
    const BLastTouchedParameter& LastTouched() const { return lastTouched_; }
    const BSlotStatus& Status() const { return status_; }

    bool IsProgramSlotUsed(int32_t programIndex) const;
    int32_t LoadInstrument(int32_t programIndex, int32_t loadFlags, const BPath& path, int32_t quietOption);
    void NewDefaultInstrument(int32_t programIndex);
    int32_t ClearSlot(int32_t slot);
    int32_t RemoveProgram(int32_t programIndex);
    int32_t SaveProgram(int32_t slot, BPath file, BPath sampleFolder, int32_t o1, int32_t o2, int32_t o3, int32_t o4,
                        int32_t o5);
    int32_t SaveBankProgram(int32_t programIndex, int32_t kind, BPath file, BPath sampleFolder, int32_t o1, int32_t o2,
                            int32_t o3);
    int32_t UpdateSlotWithProgress(int32_t programIndex, int32_t groupIndex, bool selectedGroups, bool direct);
    int32_t ReloadSamples(int32_t programIndex, int32_t groupIndex, bool selectedGroups,
                          VUXProgressDialogFrontend* progress);
    void SetSlotMidiChannel(int32_t slot, int32_t channel);
    int32_t GetSlotMidiChannel(int32_t slot) const;
    void SetSlotMute(int32_t slot, bool mute);
    void SetSlotSolo(int32_t slot, bool solo);
    int32_t ResetSlotSoloMute(int32_t slot);
    void RemoveEmptyGroups(int32_t programIndex);
    // Recomputes whether any loaded instrument holds an effect whose
    // type-specific flag is on.
    void UpdateUsageFlag();
    bool GetEffectFlagSummary() const { return effectFlagSummary_; }
    // The whole engine (or one slot) was suspended and resumed this many
    // times by the slot operations: a check that none is left held.
    int32_t GetProcessingLockDepth() const;
    int32_t GetSlotLockDepth(int32_t slot) const;

private:
    // Empties one slot: its programs, their undo histories and the slot's settings.
    void EmptySlot(int32_t slot);
    // Silenced flags from mute and solo, and the render told to follow.
    void ApplySoloMute();
    void ForgetLastTouched(bool withId);

    BEditContext context_;
    BLastTouchedParameter lastTouched_;
    BSlotStatus status_;
    bool effectFlagSummary_ = false;
};
