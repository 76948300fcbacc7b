#pragma once
// What an edit from above tells the engine and asks of it: the change flags
// read on the interface's tick, undo steps, and the edited instrument.

#include <cstdint>
#include <string>

class BAudioTaskQueue;
class BEngineDialogs;
class BPath;
class BProcessingLocks;

class BEditOperations {
public:
    // Change flags, read on the interface's tick.
    virtual bool IsParameterChanged(int32_t programIndex, int32_t id) const = 0;
    // Once per interface tick.
    virtual void RollParameterFlags() = 0;
    virtual void ClearParameterMark(int32_t programIndex, int32_t id) = 0;
    // Interface thread; a slot with bit 31 set matches any slot.
    virtual bool TakeAssignmentChange(int32_t programIndex, int32_t groupIndex, int32_t slotIndex, int32_t chain,
                                      int32_t parameterId, bool clear) = 0;
    virtual bool WasControllerReceived(int32_t controller) const = 0;
    // Forgets the controllers received so far: a MIDI learn takes the next one.
    virtual void ClearControllerFlags() = 0;
    virtual bool TakePendingUINotification() = 0;
    // A script's zone edits, which the mapping editor shows; once per change.
    virtual bool TakeMappingChanged() = 0;
    // The editing side of a host tempo move, served on the interface's tick:
    // true when it rebuilt what follows the tempo.
    virtual bool FollowTempoChange() = 0;
    virtual void SetMultiName(const std::string& name) = 0;
    virtual std::string GetMultiName() const = 0;

    // Undo steps and the on-screen controls' events.
    // Program index 8192 and above, or negative: the multi.
    virtual void RecordUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2) = 0;
    // A control let go: its gesture's step, which the next gesture does not merge into.
    virtual void RecordGestureEndUndoStep(int32_t programIndex, int32_t action, int32_t parameter1,
                                          int32_t parameter2) = 0;
    virtual void OpenUndoStep(int32_t programIndex) = 0;
    // The instrument's whole state to a file and back; 0, or -1.
    virtual int32_t SaveUndoState(int32_t programIndex, const BPath& path) = 0;
    virtual int32_t RestoreUndoState(int32_t programIndex, const BPath& path) = 0;
    virtual void InvalidatePerformanceView(int32_t programIndex) = 0;
    virtual void QueueUiMidiEvent(int32_t programIndex, int32_t code, int32_t value, bool thisInstrumentOnly,
                                  int32_t channel) = 0;
    // One channel message (status 0x80..0xEF, its low bits ignored) on
    // `channel` 0..15 of the first port, played on the next block as if it
    // came in from a MIDI port: the multi scripts see it first. False for
    // another status or channel.
    virtual bool InjectMidiEvent(int32_t status, int32_t channel, int32_t data1, int32_t data2) = 0;

    // What an edit of the model from above takes and owes: the slot guards it
    // edits under, the audio thread's hand-over, and the rebuilds after it.
    virtual BProcessingLocks& GetProcessingLocks() = 0;
    virtual BAudioTaskQueue& GetAudioTaskQueue() = 0;
    virtual BEngineDialogs* GetEngineDialogs() const = 0;
    // The scripts of a program (a whole slot with `bank`) follow its edited
    // groups and zones; `force` rebuilds them when nothing seems changed.
    virtual void UpdateScripts(int32_t index, bool bank = false, bool force = false) = 0;
    virtual void RecompileScripts(int32_t index, bool wholeSlot) = 0;
    // The multi's scripts follow the slots whose bits are set (0: every slot).
    virtual void RefreshMultiScripts(uint32_t changedSlots = 0) = 0;
    virtual void RebuildAutomationLists(int32_t slot) = 0;
    // The status bar's line.
    virtual void SetStatusText(const std::string& text) = 0;

protected:
    ~BEditOperations() = default;
};
