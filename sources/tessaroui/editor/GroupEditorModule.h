#pragma once
// The group editor of the edit view (form 55, F5): the group list, the
// switches that edit all groups, solo the current one, follow played notes
// and add an empty group, the group commands under "Edit" (the edit view's
// group menu runs the same ones), the current group's voice group with its
// limits, and under "Group Start Options" the rows of the group's start
// criteria. UI thread only.

#include "tessaroui/editor/InstEditModule.h"

#include <cstdint>

class BProgram;
class ButtonMenuControl2;
class ButtonMenuControlWrapper;
class GroupListForm;

namespace OV::VUX {
class SwitchControl;
}

class GroupEditorModule : public InstEditModule {
public:
    static constexpr const char* kTypeName = "GroupEditorModule";
    static constexpr int32_t kFormId = 55;
    static constexpr int32_t kEditAllGroupsId = 1;
    static constexpr int32_t kGroupSoloId = 4;
    static constexpr int32_t kSelectByMidiId = 7;
    static constexpr int32_t kCreateEmptyGroupId = 9;
    static constexpr int32_t kEditMenuId = 22;
    static constexpr int32_t kCurrentGroupMenuId = 26;
    static constexpr int32_t kVoiceGroupMenuId = 29;
    static constexpr int32_t kStartOptionsId = 30;
    static constexpr int32_t kGroupListId = 36;
    static constexpr int32_t kStealingModeMenuId = 38;
    static constexpr int32_t kPreferReleasedMenuId = 40;
    static constexpr int32_t kExclusionGroupMenuId = 44;
    static constexpr int32_t kMaxVoicesEditId = 95;
    static constexpr int32_t kFadeTimeEditId = 96;
    // The control that ends the panel above the start-criteria rows.
    static constexpr int32_t kRowsTopId = 2;
    // The rows of criteria 0 to 3 and the divider under each.
    static constexpr int32_t kCriteriaRowIds[4] = {34, 32, 10, 16};
    static constexpr int32_t kCriteriaDividerIds[4] = {35, 33, 13, 14};
    // The group commands' ids in the Edit menu start here.
    static constexpr int32_t kGroupCommandIdBase = 1000;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // Ctrl+D, C, X, V run the group commands; the arrows move the current
    // group four to a row. Only while no text field holds the keyboard;
    // true when the key was used.
    bool HandleKey(uint32_t key, bool shift, bool control);
    // Shows the rows of the criteria in use and one more (at most four)
    // while "Group Start Options" is on, none otherwise; the panel's height
    // follows the last row shown.
    void ArrangeStartCriteriaRows();
    // The panel's height as arranged last.
    int32_t GetPanelHeight() const { return panelHeight_; }
    GroupListForm* GetGroupList() const { return list_; }

private:
    BProgram* program() const;
    void notifyPanels();
    void fillVoiceMenus();
    void refreshVoiceGroup(BProgram& shown);
    void refreshCurrentGroupMenu(BProgram& shown);
    void writeVoiceLimit(int32_t controlId);
    void setCurrentGroup(int32_t group);
    void followPlayedNote();
    void setSelectByMidi(bool on);

    GroupListForm* list_ = nullptr;
    ButtonMenuControl2* editMenu_ = nullptr;
    OV::VUX::SwitchControl* startOptions_ = nullptr;
    int32_t panelHeight_ = 0;
    // "Select by MIDI": the key presses seen at the last look.
    bool selectByMidi_ = false;
    uint32_t keyPresses_[128] = {};
};

// The group editor, its list and the start-criteria forms by their names.
void RegisterGroupPanelTypes();
