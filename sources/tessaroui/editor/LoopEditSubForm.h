#pragma once
// The wave editor's tab area: the four tabs, the chosen tab's form under
// them, every loop of the zone on or off, the slice grid on or off, fixed or
// cut where the notes start, and on the sync and slice tab the grid's row
// (SliceGridControls). It shows the selected zone's tab and keeps the
// zone's choice. UI thread only.

#include "tessaroui/editor/SESubFormBase.h"

#include <cstdint>

class SESubFormBaseCtrl;

class LoopEditSubForm : public SESubFormBase {
public:
    static constexpr const char* kTypeName = "LoopEditSubForm";
    static constexpr int32_t kFormId = 208;
    static constexpr int32_t kSampleLoopTabId = 3;
    static constexpr int32_t kSyncSliceTabId = 7;
    static constexpr int32_t kZoneEnvelopesTabId = 5;
    static constexpr int32_t kSampleEditTabId = 6;
    // Every loop of the zone on or off at once; on while any loop plays.
    static constexpr int32_t kAllLoopsId = 17;
    // The sync tab's lamp: lit while the zone's group plays in time with
    // the tempo; a click opens the sync tab.
    static constexpr int32_t kSyncedId = 18;
    static constexpr int32_t kGridId = 19;
    static constexpr int32_t kGridFixedId = 9;
    static constexpr int32_t kGridAutoId = 10;
    static constexpr int32_t kTabFormId = 15;
    // The tabs' font, and the grid mode's tab that is on.
    static constexpr uint32_t kTabFont = 83;
    static constexpr uint32_t kActiveGridModeFont = 84;
    static constexpr const char* kBeatMachineRefusal = "Cannot Edit the wave while in beat machine mode.";

    void initialize() override;
    void RefreshFromEngine() override;
    // Hands the owner on to the tab form, now and to those made later.
    virtual void SetOwnerModule(SampleEditorModule* owner);
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The tab (one of the wave editor's tabs) chosen: its form shows and
    // the zone keeps it; nothing without a zone. A beat-machine group keeps
    // its zone out of edit mode, with a message.
    void SelectTab(int32_t tab);
    // -1 before the first refresh.
    int32_t GetCurrentTab() const { return currentTab_; }
    SESubFormBaseCtrl* GetTabFormControl() const;

private:
    // The tab's form in the tab form control; false when it showed already.
    bool showTab(int32_t tab);
    void showTabSwitches();
    void refreshGrid();
    void onGridSwitch();

    int32_t currentTab_ = -1;
};
