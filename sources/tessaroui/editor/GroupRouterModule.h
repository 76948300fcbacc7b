#pragma once
// One modulation assignment of the edited group, as a row under the panel of
// what it modulates (form 36): the source's name (an internal modulator) or
// menu (an external source, with its controller and start value), the
// target menu, intensity, inversion and smoothing. The slot index is the
// modulator slot (0..15 internal, 16..47 the external entries), the location
// kind the assignment's index in that modulator's list. Selected with a
// click, Delete removes the assignment. Switch 6 opens the rescaler area
// under the row: the assignment's 128-value table (or its curve), "Active",
// "Table", the preset menu (the shapes saved in "presets/Tables" of the
// user's and the factory folders, "Save Preset...", the table's export and
// import), and
// while a rescaler is on a marker at the source's live value. Switch 32 goes
// to the source's panel; "learn MIDI CC#" in an external source's menu
// takes the next controller received; a right click offers Delete and, for
// an internal modulator, Rename. UI thread only.

#include "tessaroui/editor/InstEditModule.h"
#include "tessaroui/widgets/EasyPopupMenuControl.h"

#include <cstdint>

class BInsertBus;
class BModAssignment;
class BParModBase;
class ButtonMenuControlWrapper;

namespace OV::VUX {
class PopupMenu;
}

class GroupRouterModule : public InstEditModule {
public:
    static constexpr const char* kTypeName = "GroupRouterModule";
    static constexpr int32_t kFormId = 36;
    static constexpr int32_t kCollapsedEndId = 3;
    static constexpr int32_t kRescalerAreaId = 4;
    static constexpr int32_t kRescalerSwitchId = 6;
    static constexpr int32_t kSmoothingEditId = 7;
    static constexpr int32_t kControllerEditId = 8;
    static constexpr int32_t kSourceCaptionId = 9;
    static constexpr int32_t kExpandedEndId = 11;
    static constexpr int32_t kTableEditorId = 12;
    static constexpr int32_t kStartValueEditId = 13;
    static constexpr int32_t kRescalerActiveId = 14;
    static constexpr int32_t kIntensityFaderId = 15;
    static constexpr int32_t kCurveEditorId = 16;
    static constexpr int32_t kTableModeSwitchId = 17;
    static constexpr int32_t kRescalerPresetMenuId = 19;
    static constexpr int32_t kTargetMenuId = 23;
    static constexpr int32_t kSourceFrameId = 25;
    static constexpr int32_t kSourceMenuId = 26;
    static constexpr int32_t kInvertSwitchId = 29;
    static constexpr int32_t kQuickJumpSwitchId = 32;
    static constexpr int32_t kInputGaugeId = 33;
    static constexpr int32_t kSecondControllerEditId = 38;
    static constexpr int32_t kFirstExternalSlot = 16;
    // The preset menu's table entries: bit 28 exports, bits 28 and 29 import.
    static constexpr int32_t kExportTableId = 1 << 28;
    static constexpr int32_t kImportTableId = (1 << 28) | (1 << 29);

    GroupRouterModule();
    ~GroupRouterModule() override;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void DeleteModule() override;
    bool OnRightButtonDown() override { return true; }
    bool OnRightButtonUp(OV::UIA::Point point) override;
    // The row's context menu at the point (form coordinates); false without
    // a form manager or an assignment.
    bool OpenContextMenu(OV::UIA::Point point);
    EasyPopupMenuControl& GetContextMenu() { return contextMenu_; }
    // Switch 32: the view scrolls to the source's panel (a zone envelope's
    // in the sample editor).
    void GoToSource();
    // Armed by "learn MIDI CC#" until a controller arrives or another
    // source is chosen.
    bool IsLearningController() const { return learningController_; }
    int32_t GetPresetType() override { return 3; }
    bool UsesSourceModeUnits() const override { return true; }

    // The row's assignment; null without instrument, for an empty or
    // inactive modulator slot, or an index beyond its entries.
    const BModAssignment* GetAssignment() const;
    // The targets the row's assignment may take, by the class of its
    // current target; empty without an assignment.
    void FillTargetMenu(OV::VUX::PopupMenu& menu);
    // The target the menu shows for the assignment: 224 for an intensity
    // that adds.
    static int32_t ShownTarget(const BModAssignment& assignment);

    // Whether the chain's first effect that takes a side chain (feedback
    // and bus compressors, transparent limiter, Torquon) has it switched on.
    static bool TakesSideChain(const BInsertBus& chain);

    // The factories' key of a modulator slot's rows: class 1 internal, 2
    // external in bits 16 to 23, with the kind and subtype; 0 for none.
    static int32_t RoutingKey(const BParModBase* block, bool external);

private:
    // An external source's kind and controller number.
    static constexpr int32_t kSourceParameter = 691;
    static constexpr int32_t kControllerParameter = 692;

    bool isExternal() const { return GetSlotIndex() >= kFirstExternalSlot; }
    // The modulator or external source the row's slot holds, or null.
    const BParModBase* routedBlock() const;
    // Shown and enabled together.
    void showControl(int32_t id, bool shown);
    // The external source's class (1 a source of a kind, 2 another); 0 internal.
    int32_t externalClass() const;
    // 691 to 694 read with the entry as the engine takes them.
    int32_t readSourceParameter(int32_t parameterId) const;
    void arrangeSourceControls();
    void refreshSourceControls();
    void refreshCaption();
    void onTargetChosen();
    void refreshRescaler(const BModAssignment& assignment);
    // The row as tall as its area asks, the editor told to lay the rows anew.
    void fitRescalerArea(bool expanded);
    void onRescalerPresetChosen();
    // The table's export and import under the preset trees, unless there.
    void addTableEntries(OV::VUX::PopupMenu& menu);
    void exportTable();
    void importTable();
    void notifyProgram();
    void onSourceChosen();
    // The next controller the MIDI input received, once per tick.
    void takeLearnedController();
    void refreshInputGauge();
    void renameSource();

    ButtonMenuControlWrapper* targetMenu_ = nullptr;
    ButtonMenuControlWrapper* sourceMenu_ = nullptr;
    ButtonMenuControlWrapper* presetMenu_ = nullptr;
    EasyPopupMenuControl contextMenu_;
    bool learningController_ = false;
    // The table step an edit wrote last, until the edit is done; -1 for none.
    int32_t lastTableStep_ = -1;
};
