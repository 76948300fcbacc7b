#pragma once
// The wave editor's sample editor page: destructive edits of the selected
// zone's sample over the selection (cut, copy, paste, delete, crop,
// duplicate; fades, silence, reverse, DC removal, normalize), the
// selection's start, end and length as numbers, and the zone's edit history
// stepped back and forth, one step or to an entry of its menus. Showing the
// page puts the zone in edit mode. UI thread only.

#include "tessaroui/editor/SESubFormBase.h"

#include <cstdint>
#include <string>

class BZone;
class ButtonMenuControlWrapper;
class SampleEditorModule;

class SEWaveEdit : public SESubFormBase {
public:
    static constexpr const char* kTypeName = "SEWaveEdit";
    static constexpr int32_t kFormId = 205;
    static constexpr int32_t kCutId = 1100;
    static constexpr int32_t kCopyId = 1101;
    static constexpr int32_t kPasteId = 1102;
    static constexpr int32_t kDeleteId = 1103;
    static constexpr int32_t kCropId = 1104;
    static constexpr int32_t kFadeInId = 1105;
    static constexpr int32_t kFadeOutId = 1106;
    static constexpr int32_t kSilenceId = 1107;
    static constexpr int32_t kReverseId = 1108;
    static constexpr int32_t kDcRemovalId = 1109;
    static constexpr int32_t kNormalizeId = 1110;
    static constexpr int32_t kDuplicateId = 1111;
    static constexpr int32_t kUndoId = 8;
    static constexpr int32_t kRedoId = 16;
    static constexpr int32_t kUndoListId = 12;
    static constexpr int32_t kRedoListId = 11;
    static constexpr int32_t kSelectionStartId = 7;
    static constexpr int32_t kSelectionEndId = 6;
    static constexpr int32_t kSelectionLengthId = 5;
    // The selection numbers in milliseconds (one decimal) instead of frames.
    static constexpr int32_t kMillisecondsId = 26;
    static constexpr int32_t kMessageId = 10;
    // The history menus' entry when there is nothing to step to.
    static constexpr int32_t kNothingEntry = 0;

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The history menus and the selection edits from the selected zone.
    void RefreshFromEngine() override;
    // The selection from one of its edits (start, end or length) and the
    // edit's raw value; nothing without a selection.
    void SetSelectionFromEdit(int32_t editId, double value);
    // The page's message line, shown with `text`, or hidden.
    void ShowMessage(bool shown, const std::string& text = {});

private:
    BZone* zone() const;
    void buildHistoryMenus();
    void showSelection();
    // The zone's selection numbers in frames or in milliseconds.
    void setTimeUnit(bool milliseconds);
    // The history menu's chosen entry: negative steps back, positive forward.
    void stepToChosen(int32_t menuId);

    ButtonMenuControlWrapper* undoList_ = nullptr;
    ButtonMenuControlWrapper* redoList_ = nullptr;
    bool ready_ = false;
    // While a history menu's choice is taken.
    bool choosing_ = false;
};
