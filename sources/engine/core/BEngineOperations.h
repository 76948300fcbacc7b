#pragma once
// The engine's public operations as the interface reaches them: the rack,
// its slots and programs, parameters by id, undo steps and the change flags.
// The interface holds this and sees nothing of the voices, the render or the
// pools; BEngine is its one implementation.

#include "engine/core/BScriptControlProperty.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace OV::AB {
class InterfaceBase;
}
class BBank;
class BEngineServices;
class BFormManager;
class BPath;
class BProgram;
class BSlotOperations;
class BSnapshotMetaData;
class VUXProgressDialogFrontend;
struct BParameterCell;

class BEngineOperations {
public:
    // Held for the scope of an edit that replaces a slot's objects: the
    // slot's guard and its suspension.
    class SlotEditLock {
    public:
        virtual ~SlotEditLock() = default;
    };
    virtual std::unique_ptr<SlotEditLock> LockSlotForEdit(int32_t slot) = 0;

    virtual BBank* GetRack() const = 0;
    virtual BProgram* GetProgram(int32_t programIndex) const = 0;
    virtual BEngineServices& GetServices() const = 0;
    virtual BFormManager* GetFormManager() const = 0;
    virtual void SetFormManager(BFormManager* manager) = 0;
    virtual void SuspendProgram(int32_t slot) = 0;
    virtual void ResumeProgram(int32_t slot) = 0;
    virtual bool IsProcessTimingOn(bool ignoreSelection) const = 0;
    // The calling thread renders for this engine.
    virtual bool IsOnAudioThread() const = 0;

    // Parameters by id.
    virtual BParameterCell* GetEngineParameter(BParameterCell* result, int32_t programIndex, int32_t id,
                                               int32_t valueKind, int32_t slotIndex, int32_t groupIndex,
                                               int32_t genericIndex) = 0;
    virtual int32_t SetEngineParameter(int32_t programIndex, int32_t id, int32_t valueKind,
                                       const BParameterCell* value, int32_t slotIndex, int32_t groupIndex,
                                       int32_t genericIndex, bool singleObject, bool callerExcluded,
                                       bool refreshEffects, bool streaming) = 0;
    virtual void UpdateSlotState(int32_t index, bool single, bool value) = 0;
    virtual bool AddAutomation(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                               int32_t parameterId, int32_t kind, int32_t number, bool pushValue) = 0;
    virtual bool RemoveAutomation(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                                  int32_t parameterId, int32_t kind, int32_t number) = 0;

    // Change flags, read on the interface's tick.
    virtual bool IsParameterChanged(int32_t programIndex, int32_t id) const = 0;
    virtual void RollParameterFlags() = 0;
    virtual void ClearParameterMark(int32_t programIndex, int32_t id) = 0;
    virtual bool TakeAssignmentChange(int32_t programIndex, int32_t groupIndex, int32_t slotIndex, int32_t chain,
                                      int32_t parameterId, bool clear) = 0;
    virtual bool WasControllerReceived(int32_t controller) const = 0;
    virtual bool TakePendingUINotification() = 0;
    // A script's zone edits, which the mapping editor shows; once per change.
    virtual bool TakeMappingChanged() = 0;
    // The editing side of a host tempo move, served on the interface's tick:
    // true when it rebuilt what follows the tempo.
    virtual bool FollowTempoChange() = 0;
    virtual void SetMultiName(const std::string& name) = 0;
    virtual std::string GetMultiName() const = 0;

    // Undo steps and the on-screen controls' events.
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

    // Slots: loading, saving, and what their headers show and set.
    virtual bool IsProgramSlotUsed(int32_t programIndex) const = 0;
    // quietOption: BEngineTypes::kLoadAsking, kLoadQuiet or kLoadAskingWithProgress.
    virtual int32_t LoadInstrument(int32_t programIndex, int32_t loadFlags, BPath path, int32_t quietOption) = 0;
    virtual int32_t ClearSlot(int32_t slot) = 0;
    virtual int32_t RemoveProgram(int32_t programIndex) = 0;
    virtual int32_t SaveProgram(int32_t slot, BPath file, BPath sampleFolder, int32_t o1, int32_t o2, int32_t o3,
                                int32_t o4, int32_t o5) = 0;
    virtual bool IsProgramModified(int32_t programIndex) const = 0;
    virtual bool HasVolatileSamples(int32_t programIndex) const = 0;
    // A group with the edit flag (any of them for -1) holds a purged zone.
    virtual bool HasPurgedZonesInEditedGroups(int32_t programIndex, int32_t groupIndex) const = 0;
    virtual BPath GetProgramFilePath(int32_t programIndex) const = 0;
    // The file of the same kind before or after this one in its folder, past
    // either end the other end's; empty when it is the only one.
    virtual BPath FindAdjacentFile(const BPath& path, bool next) const = 0;
    virtual int32_t CreateInstrumentFromSamples(int32_t programIndex, const std::vector<BPath>& files) = 0;
    virtual int32_t EraseMulti() = 0;
    virtual void LoadDefaultMulti() = 0;
    virtual void UpdateSamplePool(int32_t index, bool bank, int32_t mode, int32_t total,
                                  VUXProgressDialogFrontend* progress) = 0;
    virtual void SetSlotMidiChannel(int32_t slot, int32_t channel) = 0;
    virtual int32_t GetSlotMidiChannel(int32_t slot) const = 0;
    // The audio host the engine plays in, whose MIDI inputs the port choices
    // name; null without one.
    virtual OV::AB::InterfaceBase* GetHostInterface() const = 0;
    virtual void SetSlotMute(int32_t slot, bool mute) = 0;
    virtual void SetSlotSolo(int32_t slot, bool solo) = 0;
    virtual void SetEditedProgram(int32_t programIndex) = 0;
    virtual int32_t GetEditedProgram() const = 0;
    // The live monitor and the group meters follow the edited instrument's
    // current group; called wherever either changes.
    virtual void FollowEditedGroup() = 0;
    // The same after a load or an undo put new instruments at `programIndex`
    // (-1 every slot): what the monitor showed of the old one is forgotten.
    virtual void FollowLoadedInstrument(int32_t programIndex) = 0;
    virtual void SetEngineBusy(bool busy) = 0;
    virtual BSlotOperations& SlotOperations() = 0;
    virtual bool GetSlotSoloMute(int32_t slot, bool& solo, bool& mute) const = 0;
    virtual int32_t GetSlotOutput(int32_t slot) const = 0;
    virtual int32_t GetSlotOutputChannelCount(int32_t slot) const = 0;
    virtual bool SetProgramOutputChannel(int32_t slot, int32_t output) = 0;
    // The outputs of the audio device that the output section's channels
    // map to, at most 128; 0 without a device.
    virtual int32_t GetDeviceOutputCount() const = 0;
    virtual int32_t GetSampleLoadState(int32_t programIndex, bool wholeSlot) const = 0;
    virtual int64_t GetSampleMemoryUsage(int32_t programIndex, bool wholeSlot) const = 0;
    virtual int32_t GetPlayingVoiceCount(int32_t programIndex, bool wholeSlot) const = 0;
    virtual int32_t GetMaxVoices(int32_t programIndex, bool wholeSlot) const = 0;
    virtual void SetMaxVoices(int32_t programIndex, bool wholeSlot, int32_t voices) = 0;
    virtual void ResetSampleMarkers(int32_t index, bool bank) = 0;
    virtual bool TakePurgeActivity(int32_t slot) = 0;
    // Once per change of what the slot holds or plays, then false.
    virtual bool TakeSlotChangedFlag(int32_t slot) = 0;
    // The scripts' newest message or warning line, once for the status bar;
    // false while none came since the last take. UI thread.
    virtual bool TakeStatusMessage(std::string& text) = 0;
    // Where a save of the instrument or of the slot's bank goes by default:
    // beside the file it came from, under its name; empty when unknown.
    virtual BPath GetInstrumentSavePath(int32_t programIndex, bool withExtension) const = 0;
    virtual BPath GetBankSavePath(int32_t slot, bool withExtension) const = 0;
    virtual int32_t UpdateSlotLevels(int32_t slot, float* levels, int32_t count) const = 0;
    virtual int32_t GetBankEntry(int32_t slot) const = 0;
    virtual void SetBankEntry(int32_t slot, int32_t entry) = 0;
    virtual bool TakeMidiActivity(int32_t slot) = 0;

    // Script controls of an instrument (0..8191) or the multi (-1), script
    // slots 0..4, kinds 1..16 as the panels number them.
    virtual int32_t GetScriptControlCount(int32_t programIndex, int32_t scriptSlot, int32_t kind) = 0;
    // The help text a script gave the control (set_control_help); false when none.
    virtual bool FindScriptControlHelp(int32_t programIndex, int32_t scriptSlot, int32_t index, int32_t kind,
                                       std::string& text) const = 0;
    // The panels make the help of the control under the pointer the shown
    // one; a control without help leaves it as it is.
    virtual void ShowScriptControlHelp(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index) = 0;
    // The shown help's text and a number that changes whenever another help
    // is shown or its text changes; false while none is shown.
    virtual bool GetScriptControlHelpText(std::string& text, uint64_t& serial) const = 0;
    // By the panels' property code (element: a menu item, table column or XY
    // entry, -1 none); kind none for a missing control or a code naming nothing.
    virtual BScriptControlProperty GetScriptControlProperty(int32_t programIndex, int32_t scriptSlot, int32_t kind,
                                                            int32_t index, int32_t code, int32_t element = -1) = 0;
    // What the user set; a table takes the column in `element`.
    virtual void SetScriptControlValue(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                       int32_t value, int32_t element = -1) = 0;
    // A file selector's text `field`: 0 the path, 1 the name, 2 the name
    // without its extension.
    virtual void SetScriptControlText(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                      const char* text, int32_t field = 0) = 0;
    // A file selector's moves the script asked for, taken: above 0 the next
    // entry, below 0 the previous one, 0 none.
    virtual int32_t TakeFileSelectorRequest(int32_t programIndex, int32_t scriptSlot, int32_t selector) = 0;
    // Whether the selector was declared or its folder written since the
    // last call (the same folder again included); cleared.
    virtual bool TakeFileSelectorChanged(int32_t programIndex, int32_t scriptSlot, int32_t selector) = 0;
    // The folder a file selector of the instrument's scripts may list, with
    // its links and ".." resolved; empty, with the reason on the status line,
    // when it is no folder of the instrument's own.
    virtual std::filesystem::path ResolveScriptSelectorFolder(int32_t programIndex, const std::string& folder) = 0;
    // An XY pad's coordinate `cursor` (0..1); with `notify` the panel hears of it too.
    virtual void SetScriptControlRealValue(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                           int32_t cursor, double value, bool notify) = 0;
    // The control's panel state word (the pointer's modifier keys).
    virtual void SetScriptControlState(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                       uint32_t state) = 0;
    // A table's (6) or XY pad's (13) active index; `both`: also the one the pointer is on.
    virtual void SetScriptControlCursor(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                        int32_t cursor, bool both) = 0;
    // An XY pad's event value (first), or a mouse area's drop point.
    virtual void SetScriptControlPosition(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                          int32_t first, int32_t second) = 0;
    // Entry 0..511 of a mouse area's (15) drop list 2 MIDI, 3 arrays, 4 audio; null clears it.
    virtual void SetMouseAreaDropItem(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                      int32_t list, int32_t item, const char* path) = 0;
    // The panel builds that script's controls again (and the performance view).
    virtual void InvalidateScriptPanel(int32_t programIndex, int32_t scriptSlot) = 0;
    // Rows (-1 none set) or pixels (0 none) the script asked for.
    virtual int32_t GetScriptUIHeight(int32_t programIndex, int32_t scriptSlot, bool rows) = 0;
    // The script slot (0..4) whose panel the instrument's editor shows.
    virtual int32_t GetShownScriptSlot(int32_t programIndex) = 0;
    // The skin offset the script set (0 none, or no script).
    virtual int32_t GetScriptSkinOffset(int32_t programIndex, int32_t scriptSlot) = 0;
    // The colour an instrument's scripts gave its panels (0xFFRRGGBB); 0 none.
    virtual uint32_t GetInstrumentPanelColour(int32_t programIndex) = 0;
    // The folder of the instrument's own resources (its pictures and their
    // property texts among them); empty when it has none.
    virtual std::filesystem::path GetInstrumentResourcesFolder(int32_t programIndex) = 0;
    // The fonts a script registers (get_font_id), each named by the picture
    // it is drawn from; font n is the script's font type 6789 + n.
    virtual int32_t GetScriptFontCount(int32_t programIndex, int32_t scriptSlot) = 0;
    virtual std::string GetScriptFontPictureName(int32_t programIndex, int32_t scriptSlot, int32_t index) = 0;
    // The name of the instrument's script MIDI export area; empty for none.
    virtual std::string GetScriptMidiExportAreaName(int32_t programIndex, int32_t area) = 0;
    // That area of the instrument's script MIDI data written as a standard
    // MIDI file at `path`; false when there is none or it cannot be written.
    virtual bool WriteScriptMidiExport(int32_t programIndex, const BPath& path, int32_t area) = 0;
    // The control's ui_control callback runs at the start of the block after
    // the next block end. False for labels, level meters, panels, a missing
    // control, or when all 16 pending requests wait. `merge`: a drag's move,
    // which joins a request of the control that still waits.
    virtual bool QueueScriptControlCallback(int32_t programIndex, int32_t scriptSlot, int32_t kind,
                                            int32_t index, int32_t mouseEventType = 0, int32_t mouseOver = 0,
                                            bool merge = false) = 0;
    // The values-changed flag, taken; the layout flag, read and cleared once
    // the panel is rebuilt.
    virtual bool TakeScriptPropertiesChanged(int32_t programIndex, int32_t scriptSlot) = 0;
    virtual void ClearScriptUIChanged(int32_t programIndex, int32_t scriptSlot) = 0;
    virtual bool IsScriptUIRebuildNeeded(int32_t programIndex, int32_t scriptSlot) = 0;
    virtual void ClearScriptUIRebuildPending(int32_t programIndex, int32_t scriptSlot) = 0;

    // Snapshot files: the engine's own operations, which the patch-file
    // layer above the engine implements (formats/patch/SnapshotFiles.cpp).
    int32_t LoadSnapshot(const BPath& path, int32_t programIndex);
    bool ReadSnapshotMetaData(const BPath& path, BSnapshotMetaData& record);
    int32_t SaveSnapshot(const BPath& path, int32_t programIndex);
    // Removes the file and clears the instrument's current snapshot; 0, or -1
    // when the file could not be removed (the name is kept then).
    int32_t DeleteSnapshot(const BPath& path, int32_t programIndex);

protected:
    ~BEngineOperations() = default;
};
