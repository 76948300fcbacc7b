#pragma once
// The Search DB page of the "Options" dialog: whether loaded and saved files
// join the sound database and whether samples are indexed, the folders and
// volumes the database searches, and the update or the reset and full scan
// of the database, which end the dialog and run in the database tab. UI
// thread.

#include "tessaroui/dialogs/OptSubForm.h"

namespace OV::VUX {
class ListControl2;
}

class OptSearchDBForm : public OptSubForm {
public:
    static constexpr const char* kTypeName = "OptSearchDBForm";
    static constexpr int32_t kFormId = 57;
    static constexpr int32_t kSamplesId = 36;
    static constexpr int32_t kListId = 37;
    static constexpr int32_t kAddId = 38;
    static constexpr int32_t kRemoveId = 39;
    static constexpr int32_t kAddFilesId = 40;
    static constexpr int32_t kUpdateId = 41;
    static constexpr int32_t kResetId = 42;
    // The two lines over the list while it holds no folder.
    static constexpr int32_t kFirstEmptyNoteId = 43;
    static constexpr int32_t kEmptyNoteLines = 2;
    static constexpr uint32_t kListColour = 0xFF1A1A1A;
    static constexpr int32_t kScrollBarWidth = 15;
    static constexpr const char* kCoveredText = "this folder is covered already by another folder / volume";
    static constexpr const char* kResetQuestion = "Reset and full scan\n\nNote that samples will lose their attributes.";
    static constexpr const char* kOtherInstancesText =
        "Please close all other instances of Tessaro before using this feature";

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // One row per configured folder, its index in the list as the row's data;
    // the empty-list note shows while there is none.
    void FillFolderList();
    OV::VUX::ListControl2* GetList() const;

private:
    void addFolder();
    void removeSelectedFolders();
    // The database tab is shown and runs the request once the dialog ended.
    void requestUpdate(bool reset);
};
