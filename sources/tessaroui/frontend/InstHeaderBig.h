#pragma once
// The full header of a slot that holds one instrument (form 134): the
// shared layers with the instrument's name, its tune knob and the edit switch.

#include "tessaroui/frontend/InstHeaderBigBase.h"

class InstSnapshotForm;

class InstHeaderBig : public InstHeaderBigBase {
public:
    static constexpr const char* kTypeName = "InstHeaderBig";
    static constexpr int32_t kFormId = 134;
    static constexpr int32_t kNameEditId = 6;
    static constexpr int32_t kDeleteId = 11;
    static constexpr int32_t kAuxSendsId = 36;
    static constexpr int32_t kSnapshotViewId = 13;
    static constexpr int32_t kInfoViewId = 15;
    static constexpr int32_t kSnapshotBarId = 378;
    // The instrument's icon and the frame behind it.
    static constexpr int32_t kIconId = 38;
    static constexpr int32_t kIconFrameId = 7;
    // Bound to the instrument's tune by the control-to-parameter table.
    static constexpr int32_t kTuneKnobId = 32;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void UpdateState() override;
    // The centre block (read-outs, menus, voice limit) stays centred as the width changes.
    void layoutControls(OV::UIA::Size oldSize) override;

    // In the instrument editor: the delete switch instead of close, minimise and aux.
    void SetShownInEditView(bool shown);
    void ClearEditSwitch();
    // The snapshot bar over the menus and read-outs, or those; the choice is
    // kept in the instrument, so that a rebuilt rack shows it again.
    void ShowSnapshotView(bool on);
    bool IsSnapshotViewOn() const { return !infoViewOn_; }
    // Null without the bar.
    InstSnapshotForm* GetSnapshotBar() const;
    // Over the instrument's banner the header draws no background of its own.
    void SetBannerMode(bool banner);
    bool IsBannerMode() const { return bannerMode_; }

private:
    void ApplySnapshotView(bool on);
    // The built-in picture of the instrument's icon, at the label's place;
    // shown in the editor, or while the instrument's scripts leave it shown.
    void ShowInstrumentIcon();

    bool bannerMode_ = false;
};
