#pragma once
// The base of the panels that edit one engine object of an instrument: the
// object is never held, only its location (instrument, group, chain, slot),
// asked again on every read or write. The location comes from the hosting
// control before the panel's first refresh. UI thread only.

#include "tessaroui/panels/Module.h"

#include <cstdint>
#include <string>

class InstEditSubFormCtrl;

class InstEditModule : public Module {
public:
    // Location kinds: which chain the panel edits.
    static constexpr int32_t kSendChain = 0;
    static constexpr int32_t kInsertChain = 1;
    static constexpr int32_t kOutputChain = 2;
    static constexpr int32_t kFirstBusChain = 3;
    static constexpr int32_t kBusCount = 16;
    static constexpr int32_t kMainChain = 20;
    static constexpr int32_t kTitleLabelId = 6;
    // The pass the panels hear their instrument's notices in, after the edit
    // view has rebuilt them in pass 0.
    static constexpr int32_t kNotificationPass = 2;

    // The edited instrument, -1 when none. An output-section panel answers
    // 8192 | channel of the rack's selected output slot, -1 without one.
    int32_t GetProgramIndex() const override;
    // The instrument's selected group; 0 without engine, instrument or rack slot.
    int32_t GetGroupIndex() const override;
    // An output-section panel reads the selected slot itself, -1 without one.
    int32_t GetSlotIndex() const override;
    // The rack's selected output slot, (channel << 8) | slot, or -1.
    int32_t GetOutputSelection() const;
    // With the follow flag the instrument's selected bus, asked at every call.
    int32_t GetLocationKind() const override;
    // A notice for the panel's own instrument refreshes it; -1 never does.
    void OnNotification(const ModuleNotification& entry, int32_t pass) override;
    virtual void UpdateAppearance() {}

    void SetSlotIndex(int32_t slot) { slotIndex_ = slot; }
    void SetLocationKind(int32_t kind) { locationKind_ = kind; }
    void SetFollowsSelectedBus(bool follows) { followsSelectedBus_ = follows; }
    bool FollowsSelectedBus() const { return followsSelectedBus_; }
    // Written and compared by the panel factories only.
    int32_t GetPanelKindKey() const { return panelKindKey_; }
    void SetPanelKindKey(int32_t key) { panelKindKey_ = key; }
    InstEditSubFormCtrl* GetHostControl() const { return hostControl_; }
    void SetHostControl(InstEditSubFormCtrl* host) { hostControl_ = host; }

    // Styles: 0 group, 1 bus and others, 2 insert, 3 send, 4 main, 5 output.
    static int32_t StyleOfLocation(int32_t groupIndex, int32_t locationKind);
    static uint32_t StyleBackground(int32_t style);
    // Colours the form, its title, knobs and buttons by style; a second
    // call with the same style leaves the looks as they are.
    void ApplyLocationStyle(int32_t style);
    // The knob form a knob of form `formId` takes in `style`; other forms stay.
    static int32_t StyledKnobForm(int32_t formId, int32_t style);
    // The picture of the other set (group / instrument) for a button or
    // menu picture, toGroup choosing the direction; others stay.
    static uint32_t StyledPicture(uint32_t picture, bool isMenu, bool toGroup);
    void ApplyDefaultLocationStyle();

    // The caption highlight colours the selection frame.
    void SetCaptionHighlight(bool on);

    // A label's text, repainted only when it changes; no such label: nothing.
    void SetLabelText(int32_t labelId, const std::string& text);
    // Shown and enabled together, or hidden and disabled.
    static void ShowControl(OV::VUX::Control& control, bool shown);
    void ShowControl(int32_t controlId, bool shown);

private:
    int32_t slotIndex_ = -1;
    int32_t panelKindKey_ = 0;
    InstEditSubFormCtrl* hostControl_ = nullptr;
    int32_t locationKind_ = kSendChain;
    bool followsSelectedBus_ = false;
};
