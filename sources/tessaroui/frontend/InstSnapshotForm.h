#pragma once
// The snapshot bar of a full instrument header (form 81): the menu of the
// instrument's factory and user snapshots, stepping through them with the
// previous and next switches (each step loads at once), the current
// snapshot's name, and saving and deleting user snapshots. UI thread only.

#include "formats/files/BPath.h"
#include "tessaroui/panels/Module.h"
#include "vux/core/src/containers/SubFormControl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::VUX {
class PopupMenu;
}

class BProgram;

class InstSnapshotForm : public Module {
public:
    static constexpr const char* kTypeName = "InstSnapshotForm";
    static constexpr int32_t kFormId = 81;
    static constexpr int32_t kMenuId = 2;
    static constexpr int32_t kNameId = 6;
    static constexpr int32_t kSaveId = 1;
    static constexpr int32_t kDeleteId = 3;
    static constexpr int32_t kPreviousId = 40;
    static constexpr int32_t kNextId = 41;
    static constexpr int32_t kNameBackgroundId = 5;
    static constexpr int32_t kNameEndMarkId = 4;
    // Sub-folders deeper than this are not looked into.
    static constexpr int32_t kMaxScanDepth = 3;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    int32_t GetProgramIndex() const override { return programIndex_; }
    void SetProgramIndex(int32_t programIndex) { programIndex_ = programIndex; }

    // Scans the factory folder (when the instrument offers factory snapshots)
    // and the user folder again; factory snapshots come first. The selection
    // follows the current snapshot's name, else the first entry.
    void RebuildSnapshotList();
    // Previous or next entry, round the ends, loaded at once; nothing while
    // the list is empty or nothing is selected.
    void StepSnapshot(bool backwards);
    void SelectSnapshot(int32_t index);
    // Asks first. Only a user snapshot can go; afterwards the entry now at the
    // index (or the first user one) is loaded.
    void DeleteSnapshot();
    // Saves the instrument's state as the user snapshot `name`. The name is
    // made a plain file name inside the user folder; an empty one, or one
    // naming an existing file the user does not want to replace, saves
    // nothing. True when the file was written.
    bool SaveSnapshotNamed(const std::string& name);
    // Switch 1: the "Snapshot Saving" dialog names the new snapshot (an
    // instrument never saved is saved first, when the user agrees).
    void SaveSnapshot();

    const std::vector<BPath>& GetSnapshotList() const { return list_; }
    int32_t GetFirstUserIndex() const { return firstUser_; }
    int32_t GetSelectedIndex() const { return selected_; }

private:
    BProgram* GetProgram() const;
    int32_t ScanSnapshotFolder(const BPath& folder, OV::VUX::PopupMenu& menu, int32_t depth);
    void FillSnapshotMenu();
    bool LoadSelected();
    void ApplyRackMode(bool rackMode);
    void ShowName(const std::string& text);
    // The instrument's own file, saved first when it has none and the user agrees.
    bool InstrumentFileExists();
    // A replace confirmed already is not asked again.
    bool WriteSnapshot(const BPath& target, bool replaceConfirmed);

    int32_t programIndex_ = -1;
    std::vector<BPath> list_;
    int32_t firstUser_ = 0;
    int32_t selected_ = -1;
    int32_t appliedRackMode_ = -1;
};

class InstSnapshotSubForm : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "InstSnapshotSubForm";
    static const char* getTypeName() { return kTypeName; }

    OV::VUX::Form* createForm() override;
    // Null until the bar exists.
    InstSnapshotForm* GetModule() const { return module_; }

private:
    InstSnapshotForm* module_ = nullptr;
};
