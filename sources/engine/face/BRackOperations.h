#pragma once
// The rack and its slots as the layers above reach them: what the slots hold,
// loading, clearing and saving them, and what their headers show and set.

#include <cstdint>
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
class BEngineOperations;
class BSlotOperations;
class BSlotStatus;
class VUXProgressDialogFrontend;

class BRackOperations {
public:
    // Held for the scope of an edit that replaces a slot's objects: the
    // slot's guard and its suspension.
    class SlotEditLock {
    public:
        virtual ~SlotEditLock() = default;
    };
    virtual std::unique_ptr<SlotEditLock> LockSlotForEdit(int32_t slot) = 0;

    virtual BBank* GetRack() const = 0;
    // Slot x 128 + entry (0 to 8191); null for another index or an empty entry.
    virtual BProgram* GetProgram(int32_t programIndex) const = 0;
    virtual BEngineServices& GetServices() const = 0;
    virtual BFormManager* GetFormManager() const = 0;
    virtual void SetFormManager(BFormManager* manager) = 0;
    virtual void SuspendProgram(int32_t slot) = 0;
    virtual void ResumeProgram(int32_t slot) = 0;
    virtual bool IsProcessTimingOn(bool ignoreSelection) const = 0;
    // The rate the engine renders at, in hertz.
    virtual float GetSampleRate() const = 0;
    // The calling thread renders for this engine.
    virtual bool IsOnAudioThread() const = 0;


    // Slots: loading, saving, and what their headers show and set.
    virtual bool IsProgramSlotUsed(int32_t programIndex) const = 0;
    // quietOption: BEngineTypes::kLoadAsking, kLoadQuiet or kLoadAskingWithProgress.
    // A load or save asked for while another instrument file is loaded or
    // saved (from a window's loop the first one waits in) is refused: -1.
    virtual int32_t LoadInstrument(int32_t programIndex, int32_t loadFlags, BPath path, int32_t quietOption) = 0;
    virtual int32_t ClearSlot(int32_t slot) = 0;
    virtual int32_t RemoveProgram(int32_t programIndex) = 0;
    virtual int32_t SaveProgram(int32_t slot, BPath file, BPath sampleFolder, int32_t o1, int32_t o2, int32_t o3,
                                int32_t o4, int32_t o5) = 0;
    // Group `groupIndex` of the instrument as a group file (sample mode,
    // absolute paths and compression as SaveProgram's); 0 when written.
    virtual int32_t SaveGroup(int32_t programIndex, int32_t groupIndex, BPath file, BPath sampleFolder,
                              int32_t sampleMode, int32_t absolutePaths, int32_t compress) = 0;
    virtual bool IsProgramModified(int32_t programIndex) const = 0;
    virtual bool HasVolatileSamples(int32_t programIndex) const = 0;
    // A group with the edit flag (any of them for -1) holds a purged zone.
    virtual bool HasPurgedZonesInEditedGroups(int32_t programIndex, int32_t groupIndex) const = 0;
    virtual BPath GetProgramFilePath(int32_t programIndex) const = 0;
    // The patch file (instrument, multi, bank, group or drum kit) of the same
    // kind before or after this one in its folder, past either end the other
    // end's; empty when the file is not there, is no patch or is the only one.
    virtual BPath FindAdjacentFile(const BPath& path, bool next) const = 0;
    virtual int32_t CreateInstrumentFromSamples(int32_t programIndex, const std::vector<BPath>& files) = 0;
    virtual int32_t EraseMulti() = 0;
    virtual void LoadDefaultMulti() = 0;
    // Not on the audio thread.
    virtual void UpdateSamplePool(int32_t index, bool bank, int32_t mode, int32_t total,
                                  VUXProgressDialogFrontend* progress) = 0;
    virtual void SetSlotMidiChannel(int32_t slot, int32_t channel) = 0;
    virtual int32_t GetSlotMidiChannel(int32_t slot) const = 0;
    // The audio host the engine plays in, whose MIDI inputs the port choices
    // name; null without one.
    virtual OV::AB::InterfaceBase* GetHostInterface() const = 0;
    virtual void SetSlotMute(int32_t slot, bool mute) = 0;
    virtual void SetSlotSolo(int32_t slot, bool solo) = 0;
    // The slot neither solo nor muted, and no other slot soloed unless
    // several may solo at once: a closed slot silences nothing. 0.
    virtual int32_t ResetSlotSoloMute(int32_t slot) = 0;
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
    // What the slot operations leave for the front end: the status text and
    // the multi-modified, busy and keep-settings marks.
    virtual BSlotStatus& SlotStatus() = 0;
    virtual bool GetSlotSoloMute(int32_t slot, bool& solo, bool& mute) const = 0;
    virtual int32_t GetSlotOutput(int32_t slot) const = 0;
    virtual int32_t GetSlotOutputChannelCount(int32_t slot) const = 0;
    virtual bool SetProgramOutputChannel(int32_t slot, int32_t output) = 0;
    // The outputs of the audio device that the output section's channels
    // map to, at most 128; 0 without a device.
    virtual int32_t GetDeviceOutputCount() const = 0;
    // 1 every sample loaded (also without samples), 2 some, 3 none.
    virtual int32_t GetSampleLoadState(int32_t programIndex, bool wholeSlot) const = 0;
    virtual int64_t GetSampleMemoryUsage(int32_t programIndex, bool wholeSlot) const = 0;
    virtual int32_t GetPlayingVoiceCount(int32_t programIndex, bool wholeSlot) const = 0;
    virtual int32_t GetMaxVoices(int32_t programIndex, bool wholeSlot) const = 0;
    virtual void SetMaxVoices(int32_t programIndex, bool wholeSlot, int32_t voices) = 0;
    virtual void ResetSampleMarkers(int32_t index, bool bank) = 0;
    virtual bool TakePurgeActivity(int32_t slot) = 0;
    // Once per change of what the slot holds or plays, then false; the
    // slot's bank header takes it on its tick. UI thread.
    virtual bool TakeSlotChangedFlag(int32_t slot) = 0;
    // The scripts' newest message or warning line, once for the status bar;
    // false while none came since the last take. UI thread.
    virtual bool TakeStatusMessage(std::string& text) = 0;
    // Where a save of the instrument or of the slot's bank goes by default:
    // beside the file it came from, under its name; empty when unknown.
    virtual BPath GetInstrumentSavePath(int32_t programIndex, bool withExtension) const = 0;
    virtual BPath GetBankSavePath(int32_t slot, bool withExtension) const = 0;
    virtual int32_t UpdateSlotLevels(int32_t slot, float* levels, int32_t count) const = 0;
    // The bank headers' name for the master section's GetBankCurrentEntry.
    virtual int32_t GetBankEntry(int32_t slot) const = 0;
    virtual void SetBankEntry(int32_t slot, int32_t entry) = 0;
    virtual bool TakeMidiActivity(int32_t slot) = 0;

protected:
    ~BRackOperations() = default;
};

// The bank table's drag (mode 1): entries `from` and `to` of the bank in
// `slot` change places with their assignments and undo histories; an empty
// entry takes the other's instrument.
void MoveBankEntry(BEngineOperations& engine, int32_t slot, int32_t mode, int32_t from, int32_t to);

// A rack page's header drag: slot `slot` (0..15) of `page` goes before
// display position `position` (0..16, 16 after the last); the slots between
// close up behind it and the multi counts as changed. False, with nothing
// changed, for indexes outside. UI thread.
bool MoveSlotDisplayPosition(BEngineOperations& engine, int32_t page, int32_t slot, int32_t position);
