#pragma once
// The script editor of an instrument's script slots (program -1: the
// multi's): one source edit per slot, only the shown slot's in sight, its
// title, the status of its last check, "Apply" and the "Apply from..." menu
// that takes the source from the editor, the clipboard or a linked text
// file, and "Lock with Password". A source is checked on a parser of its
// own before the engine gets it, so an error leaves the running script as
// it was. UI thread only.

#include "tessaroui/panels/Module.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class ButtonMenuControlWrapper;
class MultiLineTextEdit;
class BParScript;

namespace OV::VUX {
class LabelControl;
class LevelMonitorControl;
class TextEditControl;
}

class ScriptEditModule : public Module {
public:
    static constexpr const char* kTypeName = "ScriptEditModule";
    static constexpr int32_t kFormId = 156;
    static constexpr int32_t kFirstEditorId = 1;
    static constexpr int32_t kChangeIndicatorId = 6;
    static constexpr int32_t kSourceMenuId = 8;
    static constexpr int32_t kSourceLabelId = 9;
    static constexpr int32_t kTitleId = 16;
    static constexpr int32_t kLockId = 21;
    static constexpr int32_t kStatusId = 23;
    static constexpr int32_t kApplyId = 26;
    static constexpr uint32_t kTextFont = 29;
    static constexpr uint32_t kBraceFont = 30;
    static constexpr int32_t kApplyUndoAction = 21;
    static constexpr const char* kNoErrors = "script updated (no errors)";
    static constexpr const char* kFromEditor = "... Editor / Patch";
    static constexpr const char* kFromClipboard = "... Clipboard";
    static constexpr const char* kFromResources = "... Resources folder";
    static constexpr const char* kFromUser = "... User";
    static constexpr const char* kFromFactory = "... Factory";
    // The change indicator's states.
    static constexpr int32_t kApplied = 0;
    static constexpr int32_t kEdited = 1;
    static constexpr int32_t kLinkChosen = 2;
    static constexpr int32_t kLinkMissing = 3;
    // Menu entry ids; linked files from kFirstFileEntry on.
    static constexpr int32_t kEditorEntry = 1;
    static constexpr int32_t kClipboardEntry = 2;
    static constexpr int32_t kFirstFileEntry = 100;

    void SetScript(int32_t programIndex, int32_t scriptSlot);
    int32_t GetProgramIndex() const override { return programIndex_; }
    int32_t GetScriptSlot() const { return scriptSlot_; }
    // Whether the shown slot's source may be seen and edited now.
    void SetEditable(bool editable) { editable_ = editable; }

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The tick shows the change state; Ctrl+Return in the focused source
    // applies it; the wheel anywhere over the panel scrolls the source.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void RefreshFromEngine() override;

    // Checks the shown slot's source and, when it has no error, hands it to
    // the engine; true when it was applied.
    bool Apply();
    // The menu's entries again: the editor, the clipboard and the text files
    // of the scripts folders.
    void RebuildSourceMenu();
    // Carries out a menu entry.
    void ChooseSource(int32_t entry);
    // Asks for a new password of the shown slot and locks it with it.
    void LockWithPassword();

    // The text files of a folder (not its sub-folders) by their names,
    // sorted; their extension in upper case is "TXT".
    static std::vector<std::filesystem::path> ListScriptFiles(const std::filesystem::path& folder);
    static std::string WithLineFeed(std::string text);

    MultiLineTextEdit* GetSourceEdit(int32_t scriptSlot) const;
    ButtonMenuControlWrapper* GetSourceMenu() const { return sourceMenu_; }
    const std::string& GetStatusText(int32_t scriptSlot) const { return statusTexts_[static_cast<size_t>(scriptSlot)]; }
    std::string GetSourceLabel() const;
    // The state the change indicator shows for the shown slot.
    int32_t GetChangeState() const;

private:
    BParScript* shownSlot() const;
    void setStatus(const std::string& text);
    void notifyInstrument();
    void addFolderMenu(const char* caption, const std::filesystem::path& folder);

    int32_t programIndex_ = -1;
    int32_t scriptSlot_ = 0;
    bool editable_ = false;
    // Editor or clipboard, a linked file just chosen, or one that cannot be read.
    int32_t sourceState_ = kApplied;
    std::array<MultiLineTextEdit*, 5> editors_{};
    std::array<std::string, 5> statusTexts_;
    std::vector<std::filesystem::path> menuFiles_;
    ButtonMenuControlWrapper* sourceMenu_ = nullptr;
    OV::VUX::LabelControl* sourceLabel_ = nullptr;
    OV::VUX::LabelControl* status_ = nullptr;
    OV::VUX::LevelMonitorControl* changeIndicator_ = nullptr;
    OV::VUX::TextEditControl* title_ = nullptr;
};
