#pragma once
// The group editor's list of the instrument's groups, four to a row: each
// group's name (a click makes it current, Ctrl toggles its mark, Shift marks
// the run from the current one, a double click renames it in place) and its
// edit-flag box; group files dropped on it join as new groups. The list
// reads the groups anew on every refresh and tick and keeps no pointer to
// them. UI thread only.

#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/ScrollableForm.h"

#include <cstdint>
#include <string>
#include <vector>

class BProgram;
class Module;

namespace OV::UIA {
struct Event;
}

namespace OV::VUX {
class LabelControl;
class SwitchControl;
class TextEditControl;
} // namespace OV::VUX

class GroupListForm : public OV::VUX::ScrollableForm, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "GroupListForm";
    static constexpr int32_t kColumns = 4;
    static constexpr int32_t kColumnWidth = 145;
    static constexpr int32_t kRowHeight = 16;
    static constexpr int32_t kFirstColumnX = 17;
    static constexpr int32_t kFirstRowY = 4;
    static constexpr int32_t kEditFlagBaseId = 100000;
    static constexpr int32_t kRenameEditId = 200000;
    static constexpr uint32_t kBackgroundColour = 0xFF3F3F3F;
    static constexpr uint32_t kCurrentColour = 0xFFF6F6F6;
    static constexpr uint32_t kSelectedColour = 0xFF6A5E5A;
    static constexpr int32_t kPlainFont = 16;
    // Dark on the light row of the current group.
    static constexpr int32_t kCurrentFont = 147;
    // A group that sounds: the current one's row turns amber, another's name.
    static constexpr uint32_t kPlayingCurrentColour = 0xFFF4AE44;
    static constexpr int32_t kPlayingFont = 25;

    void initialize() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The panel whose instrument the list shows and whose engine it edits.
    void SetOwner(Module* owner) { owner_ = owner; }
    // The rows follow the groups: their names, flags and the scroll.
    void Refresh();
    // The looks of the rows: current, marked, plain.
    void UpdateLooks();
    // Every group's mark cleared.
    void ClearGroupSelection();
    // Ends a rename: with accept the group takes the edit's text; the row's
    // name shows again either way.
    void FinishRename(bool accept);
    // The group whose name switch holds the point (view coordinates), -1.
    int32_t HitTestRow(OV::GP::Point point) const;
    // The edit placed over group `index`'s name with that name, focused.
    void StartRename(int32_t index);
    int32_t GetRenamedGroup() const { return renamedGroup_; }
    // The group clicked last (Ctrl or Shift included); -1 before any click.
    int32_t GetLastClickedGroup() const { return lastClicked_; }
    OV::VUX::TextEditControl* GetRenameEdit() const { return rename_; }
    int32_t GetRowCount() const { return static_cast<int32_t>(names_.size()); }
    OV::VUX::LabelControl* GetNameLabel(int32_t index) const;
    OV::VUX::SwitchControl* GetEditFlagBox(int32_t index) const;

private:
    BProgram* program() const;
    int32_t programIndex() const;
    // A click with the modifiers held on group `index`.
    void clickGroup(int32_t index, uint32_t modifiers);
    void toggleEditFlag(int32_t index);
    bool overEditFlag(OV::GP::Point point) const;
    bool onFileDrag(int32_t event, OV::UIA::Event& drag);
    // What every click ends with: the panels told, an undo step opened.
    void finishClick();
    void notifyPanels();
    void matchRowCount(int32_t count);
    void scrollToGroup(int32_t index);

    Module* owner_ = nullptr;
    std::vector<OV::VUX::LabelControl*> names_;
    std::vector<OV::VUX::SwitchControl*> editFlags_;
    OV::VUX::TextEditControl* rename_ = nullptr;
    int32_t renamedGroup_ = -1;
    // A double click arms the rename; the release over a group starts it.
    bool renameArmed_ = false;
    int32_t scrolledTo_ = -1;
    int32_t lastClicked_ = -1;
};

// The group editor's host of the list, which it makes at its own size.
class GroupListSubFormCtrl : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "GroupListSubFormCtrl";

    OV::VUX::Form* createForm() override;
    GroupListForm* GetList() const { return list_; }

private:
    GroupListForm* list_ = nullptr;
};
