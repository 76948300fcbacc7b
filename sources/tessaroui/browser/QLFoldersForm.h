#pragma once
// The quick-load folders form: one quick-load tree as side-by-side columns,
// one per folder level, the first listing the tree's root; selecting a folder
// lists it in the column to its right. A double click or Enter hands the
// chosen files to the host's load callback; the context menu loads, loads
// into a slot, deletes, renames and adds folders; files dropped on a column
// become links in its folder, and a drag resting on a folder row opens it.
// Entries dragged onto another folder move there, or with Ctrl are copied.
// Columns that do not fit scroll sideways under a scroll bar, gliding to keep
// the column chosen and its neighbours in view. While the list is still
// being read, a turning busy picture stands over the last column.
// UI thread only.

#include "formats/files/BPath.h"
#include "tessaroui/browser/ColumnScrollAnimation.h"
#include "tessaroui/browser/QuickLoadTree.h"
#include "tessaroui/widgets/EasyPopupMenuControl.h"

#include "vux/core/src/forms/ScrollableForm.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/LabelControl.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class BrowserListDropData;

namespace OV::UIA {
struct Event;
}

namespace QL {

class QLFolderListControl;

class QLFoldersForm : public OV::VUX::ScrollableForm, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "QLFoldersForm";
    static constexpr int32_t kFormId = 40;
    static constexpr int32_t kTemplateId = 1;
    static constexpr int32_t kFillerId = 2;
    static constexpr int32_t kPlaceholderId = 3;
    // The turning picture and the panel behind it over the last column while
    // the list is read.
    static constexpr int32_t kBusyId = 4;
    static constexpr int32_t kBusyPanelId = 5;
    // The lines beside an empty list of the panel, how to fill it.
    static constexpr int32_t kFirstEmptyNoteId = 7;
    static constexpr int32_t kEmptyNoteLines = 3;
    static constexpr int32_t kPopupId = 200;
    static constexpr int32_t kFirstColumnId = 1000;
    // The context menu's commands; 300 + n loads into slot n.
    static constexpr int32_t kDeleteCommand = 201;
    static constexpr int32_t kLoadCommand = 202;
    static constexpr int32_t kRenameCommand = 203;
    static constexpr int32_t kNewFolderCommand = 204;
    static constexpr int32_t kLoadingCommand = 205;
    static constexpr int32_t kFirstSlotCommand = 300;
    static constexpr int32_t kSlotCount = 64;
    // A drag resting on a row this many ticks opens its folder.
    static constexpr int32_t kHoverTicks = 3;

    QLFoldersForm();
    ~QLFoldersForm() override;

    void initialize() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void setViewSize(OV::UIA::Size size) override;

    // The settings value that keeps the current rows of the columns of a
    // tree's kind: "quickloadsel" and the kind.
    static constexpr const char* kSelectionValuePrefix = "quickloadsel";

    // Null shows the placeholder. The tree left behind keeps its columns'
    // current rows in the settings.
    void setTree(Tree* tree);
    Tree* getTree() const { return tree_; }
    int32_t getColumnCount() const { return static_cast<int32_t>(columns_.size()); }
    QLFolderListControl* getColumn(int32_t index) const;
    // A row became selected in a column: a folder opens in the next column.
    void openRow(int32_t column, int32_t row);
    // Loads the item's file into the slot (-1: the host's choice).
    void loadItem(const QL::Item& item, int32_t slot);
    // The selected links of the column, in one call.
    void loadSelection(int32_t column);
    // Fills the context menu for the column and row (-1: below the rows);
    // false when it stays empty.
    bool buildContextMenu(int32_t column, int32_t row);
    EasyPopupMenuControl& getPopup() { return popup_; }
    // Runs a context-menu command on the column and row it was built for.
    void runCommand(int32_t command);
    // Links for the files of the drag in the folder, and for a dragged folder
    // a folder of links to its tree's files; with checkOnly only whether any
    // would be made.
    bool dropFiles(Node& folder, const OV::UIA::Event& drag, bool checkOnly);
    // Drags the column's selected entries (the pressed row's when it is not
    // selected): their links in the browser lists' format, so that the rack
    // loads them where they are let go, and all of them onto another folder
    // of this form. A folder stays while the list is locked.
    bool startDrag(int32_t column, int32_t row);
    // What a drop of the drag on the folder would do: copy, move or nothing.
    uint32_t getDropEffect(const Node& target, const OV::UIA::Event& drag, bool copyRequested) const;
    // This form's own entries moved or copied into the folder, or links for
    // the files of another drag.
    bool dropOnFolder(Node& target, const OV::UIA::Event& drag);
    // After a drop of its own entries: the columns open where they were.
    void restoreSelectionMemory();
    // "1 ", the column count and each column's current row (-1: none), each
    // followed by a blank, under the tree's kind; nothing without a tree or
    // when the settings cannot be opened.
    void saveSelectionState() const;
    // Opens the columns at the rows kept under the tree's kind, as far as the
    // tree still holds them; a value of another layout is ignored.
    void restoreSelectionState();
    // The payload of the last drag; null before the first.
    const std::shared_ptr<BrowserListDropData>& getDropData() const { return dropData_; }

    // Glides sideways so that the columns from first to last show: the
    // first's left edge at the view's left when it lies left of it, else the
    // last's right edge (and the gap after it) at the view's right.
    void revealColumns(int32_t first, int32_t last);
    static constexpr uint32_t kGlideMs = BRWS::ColumnScrollAnimation::kDurationMs;
    bool isScrolling() const { return scroll_.IsRunning(); }
    // The busy picture's frame while it shows.
    int32_t busyFrame() const { return busyFrames_.frameIndex(); }

    // Every column's width from now on.
    void setColumnWidth(int32_t width);
    // Selects the row after (direction > 0) or before the selected one of the
    // active column, wrapping at its ends; false without rows.
    bool stepSelection(int32_t direction);
    // Opens the folders of the path below the tree's root and selects its
    // last element; false when the tree does not hold it.
    bool reveal(const std::filesystem::path& relative);

    std::function<void(const std::vector<BPath>& files, int32_t slot)> loadCallback;
    // A file row the user (or a step) selected.
    std::function<void(const Leaf& file)> pickCallback;
    std::function<bool(int32_t slot, std::string& name)> slotNameCallback;
    // While false a right click opens no menu.
    bool contextMenuEnabled = true;

private:
    void addColumn(Node* folder);
    void showFolderInColumn(int32_t column, Node* folder);
    void layoutColumns();
    // Shown while the panel's loaded list holds nothing (not in a popup or
    // a script's file selector, which cannot add to it).
    void updateEmptyNote();
    // Over the last column showing a folder while the list is not read yet.
    void placeBusy(int32_t lastShown);
    // A tick: once the list is read the last column is filled again, which
    // hides the picture; while it shows it turns.
    void stepBusy();
    void removeColumns();
    void clearColumnsFrom(int32_t column);
    Node* dropTarget(int32_t column, int32_t row);
    int32_t focusedColumn() const;
    bool handleKey(int32_t key);
    // A drag over a new row starts the count to opening it.
    void noteHover(int32_t column, int32_t row);
    void openHoveredFolder();
    // Selects and opens the row without handing its file to the pick callback.
    void selectShown(int32_t column, int32_t row);
    bool isOwnDrag(const OV::UIA::Event& drag) const;
    void finishDrag(uint32_t effect);

    std::vector<QLFolderListControl*> columns_;
    Tree* tree_ = nullptr;
    std::vector<uint8_t> columnTemplate_;
    int32_t columnOrigin_ = 0;
    int32_t columnWidth_ = 150;
    int32_t columnTop_ = 0;
    OV::VUX::Control* filler_ = nullptr;
    OV::VUX::Control* placeholder_ = nullptr;
    std::array<OV::VUX::Control*, kEmptyNoteLines> emptyNote_{};
    OV::VUX::LabelControl* busy_ = nullptr;
    OV::VUX::Control* busyPanel_ = nullptr;
    OV::VUX::LabelFrameAnimator busyFrames_{nullptr};
    BRWS::ColumnScrollAnimation scroll_;
    EasyPopupMenuControl popup_;
    std::shared_ptr<BrowserListDropData> dropData_;
    int32_t activeColumn_ = -1;
    int32_t menuColumn_ = -1;
    int32_t menuRow_ = -1;
    int32_t hoverCountdown_ = -1;
    int32_t hoverColumn_ = -1;
    int32_t hoverRow_ = -1;
    // The drag under way: the folder it came from, the pressed entry and
    // all the column's selected ones.
    Node* dragFolder_ = nullptr;
    QL::Item* dragItem_ = nullptr;
    std::vector<QL::Item*> dragSelection_;
    // Each shown folder's selected entry, as the drag found them and as the
    // drop leaves them.
    std::map<const Node*, const QL::Item*> selectionMemory_;
    std::map<const Node*, const QL::Item*> savedSelectionMemory_;
    bool dropped_ = false;
    bool revealing_ = false;
};

// Hosts the folders form and keeps it reachable for its host panel.
class QLFoldersSubFormControl : public OV::VUX::SubFormControl {
public:
    static const char* TypeName() { return "QLFoldersSubFormControl"; }
    OV::VUX::Form* createForm() override;
    void setRect(const OV::GP::Rect& rect) override;
    QLFoldersForm* getFoldersForm() const { return form_; }

private:
    QLFoldersForm* form_ = nullptr;
};

} // namespace QL
