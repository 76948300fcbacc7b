#pragma once
// "Snapshot Saving": asks for the name of a new user snapshot of one
// instrument, proposing the current snapshot's name, and tells while the
// user types whether the instrument's user folder holds a snapshot of that
// name already: Save for a new name, Overwrite for an existing one, Save as
// once a name has matched. It writes nothing: the caller saves to the path
// it gives. UI thread.

#include "formats/files/BPath.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <cstdint>
#include <string>

class BSnapshot;

namespace OV::VUX {
class ResourceManager;
}

// The snapshot file a typed name gives in the folder: the name as one plain
// file name (separators and dots made "_", so that nothing leads out of the
// folder) with the extension "qzsn"; empty for a name left with nothing but
// "_", or for an empty folder.
BPath SnapshotFileFor(const BPath& folder, const std::string& typed);

class SnapshotSaveDialog;

class SnapshotSaveDialogForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 100;
    static constexpr int32_t kNameId = 16;
    static constexpr int32_t kMessageId = 26;
    static constexpr int32_t kSaveId = 29;
    static constexpr int32_t kOverwriteId = 30;
    static constexpr int32_t kCancelId = 31;
    static constexpr const char* kAskText = "Please enter a name for your snapshot.";

    explicit SnapshotSaveDialogForm(SnapshotSaveDialog& dialog) : dialog_(dialog) {}

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The buttons and the message line for the name.
    void CheckName(const std::string& name);

private:
    SnapshotSaveDialog& dialog_;
};

class SnapshotSaveDialog : public OV::VUX::Dialog, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTitle = "Snapshot Saving";
    static constexpr int32_t kOverwrite = 1;
    static constexpr int32_t kSaveAs = 2;
    static constexpr int32_t kCancel = 3;

    SnapshotSaveDialog(OV::VUX::ResourceManager* resources, BSnapshot* snapshot);
    ~SnapshotSaveDialog() override;

    bool IsReady() const { return formLoaded_; }
    SnapshotSaveDialogForm& form() { return form_; }
    // 0 while open; then kOverwrite, kSaveAs or kCancel.
    int32_t GetResult() const { return result_; }
    // Empty without a user folder.
    const BPath& GetFolder() const { return folder_; }
    std::string GetName() const;
    // The file to write for the name typed; empty when there is none.
    BPath GetFile() const { return SnapshotFileFor(folder_, GetName()); }
    // Enter in the name field confirms a name that is not empty; the buttons
    // end the dialog with their results.
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    friend class SnapshotSaveDialogForm;
    void End(int32_t result);

    BSnapshot* snapshot_;
    BPath folder_;
    int32_t result_ = 0;
    bool nameCollisionSeen_ = false;
    SnapshotSaveDialogForm form_;
    bool formLoaded_ = false;
};

struct SnapshotSaveChoice {
    // kOverwrite or kSaveAs confirm; anything else is a cancel.
    int32_t result = SnapshotSaveDialog::kCancel;
    BPath file;
};

// Runs the dialog modally for the snapshot of an instrument.
SnapshotSaveChoice ShowSnapshotSaveDialog(OV::VUX::ResourceManager* resources, BSnapshot& snapshot);
