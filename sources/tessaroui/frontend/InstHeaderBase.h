#pragma once
// The part every rack-slot header shares: the engine address of the slot it
// shows, the bank and in-editor flags, solo, mute, volume, pan, the output
// meters, the CPU read-out and the minimise switch. UI thread only.

#include "tessaroui/editor/EditViewHeader.h"
#include "tessaroui/panels/Module.h"

#include <cstdint>

class BProgramContainer;
class ComboFader;
class LevelMeter2;

namespace OV::VUX {
class LabelControl;
class SwitchControl;
} // namespace OV::VUX

class InstHeaderBase : public Module, public EditViewHeader {
public:
    static constexpr int32_t kEditSwitchId = 1;
    static constexpr int32_t kSoloId = 2;
    static constexpr int32_t kMuteId = 3;
    static constexpr int32_t kCpuLabelId = 9;
    static constexpr int32_t kMinimiseId = 18;
    // Offers the quick-load list of the slot's kind, loaded into the slot.
    static constexpr int32_t kQuickLoadListId = 1000;
    static constexpr int32_t kPreviousId = 40;
    static constexpr int32_t kNextId = 41;
    static constexpr int32_t kVolumeId = 100;
    static constexpr int32_t kPanId = 101;
    // The right button's menu of an instrument header, and its commands.
    static constexpr int32_t kContextMenuId = 300;
    static constexpr int32_t kSaveAsCommand = 0;
    static constexpr int32_t kOptionsCommand = 1;
    // The output meters: groups of 2, 8 and 16, one shown at a time.
    static constexpr int32_t kMeterGroupCount = 3;
    static constexpr int32_t kMeterGroupFirstId[kMeterGroupCount] = {200, 202, 210};
    static constexpr int32_t kMeterGroupSize[kMeterGroupCount] = {2, 8, 16};
    static constexpr uint32_t kHeaderColour = 0xFFF0EFE4;

    InstHeaderBase();

    void initialize() override;
    void RefreshFromEngine() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The selection frame follows the form's size.
    void layoutControls(OV::UIA::Size oldSize) override;

    int32_t GetProgramIndex() const override { return programIndex_; }
    void SetProgramIndex(int32_t programIndex) override { programIndex_ = programIndex; }
    // Program index / 128; -1 while no slot is assigned.
    int32_t GetSlot() const { return programIndex_ < 0 ? -1 : programIndex_ / 128; }

    bool IsBankHeader() const { return bankHeader_; }
    bool IsInEditor() const { return inEditor_; }
    void SetInEditor(bool inEditor) override { inEditor_ = inEditor; }
    // The meter group shown (0 to 2), -1 while none is.
    int32_t GetShownMeterGroup() const { return shownMeterGroup_; }
    // Shows and enables the controls the rack's view asks for; called by the
    // rack after it built the slot's header.
    virtual void UpdateState();

    // Takes the slot's instrument or bank out of the rack, or in the editor
    // a bank's current instrument out of the bank. Unsaved changes are asked
    // about first; a cancel or a save that could not be made keeps everything.
    void CloseInstrument();
    // Delete on the selected header closes it.
    void DeleteModule() override { CloseInstrument(); }
    // An entry of the output menu was chosen: an output channel's id routes
    // the slot to it; the new-channel entry (-1) gives the slot a channel of
    // its own.
    void ChooseOutput(int32_t outputId, int32_t slot);
    // A channel as wide as the slot's current one, after the last regular
    // channel, at the current one's level and named after the instrument;
    // the slot plays into it. Refused with a message when the audio channels
    // would run out; nothing for an empty slot or one on an aux channel.
    void CreateOwnOutputChannel(int32_t slot);
    // The context menu at a point of the header: "save instrument as..." and
    // "instrument options..."; nothing for a bank or an empty slot.
    bool OnRightButtonUp(OV::UIA::Point point) override;
    void RunContextCommand(int32_t command);
    // A click that framed the header selects its slot; one that took the
    // frame away selects none.
    void OnSelectionChanged() override;

protected:
    // Null for an empty slot or none assigned.
    BProgramContainer* GetContainer() const;
    bool IsSlotUsed() const;
    // A hidden header waits with its refresh until it is shown.
    bool IsRefreshable() const { return programIndex_ >= 0 && GetEngine() != nullptr && isVisible(); }
    // The engine parameters of faders 100 and 101: the instrument's, or the bank's own.
    int32_t VolumeParameter() const { return bankHeader_ ? 422 : 411; }
    int32_t PanParameter() const { return bankHeader_ ? 423 : 412; }
    OV::VUX::SwitchControl* FindSwitch(int32_t id) const;
    OV::VUX::LabelControl* FindLabel(int32_t id) const;
    static void ShowControl(OV::VUX::Control* control, bool shown);
    // Every used slot's panels re-read the engine, this one at once.
    void RefreshAllSlots();
    // Whether the sub-form control that shows this header is shown; true
    // without one (a header on its own form).
    bool IsHostShown() const;
    // Keeps its size.
    void MoveControlTo(int32_t id, int32_t left, int32_t top);
    // The selection frame of the rack's headers, on or off, along the form's
    // edges; shown on the rack's selected slot.
    void ShowHeaderFrame(bool on);
    // The single instrument's name in text edit 6; nothing for an empty slot.
    void ShowInstrumentName();
    // Text edit 6 of an instrument header: a committed text renames the
    // instrument, the start and end of an edit show its name again.
    bool OnNameEditEvent(int32_t code);
    // The bank headers: the current entry's number ("%03d" of entry + 1) on
    // the label, its instrument's name, "-" for an empty entry, on text edit 6.
    void ShowBankEntry(int32_t entryLabelId);
    // Switches 40 and 41 of the bank headers: the next used entry below or
    // above the current one becomes current; none, nothing changes.
    void StepBankEntry(int32_t direction);
    // On the tick of a bank header: a current entry chosen elsewhere (a MIDI
    // program change on the audio thread) is kept and the forms refreshed.
    void FollowBankEntry();
    // Edit switch 1 of an instrument header: on opens this slot's instrument
    // for editing, off closes the editing; the switch springs back off.
    void OnEditSwitch();

    int32_t programIndex_ = -1;
    bool bankHeader_ = false;
    bool inEditor_ = false;
    int32_t bankEntry_ = -1;

private:
    void ArrangeMeters(int32_t channelCount);
    // The shown group's meters take their channels' levels.
    void UpdateMeters();

    int32_t cachedChannelCount_ = 0;
    int32_t shownMeterGroup_ = -1;
};
