// The snapshot save dialog on the program's own form over a real instrument
// whose user snapshot folder lies in the test's home: the proposed name is
// checked against the files there, the buttons follow what is typed, and
// each way out gives its result. The dialog writes nothing itself.

#include "engine/patch/BProgram.h"
#include "engine/patch/BSnapshot.h"
#include "tessaroui/dialogs/SnapshotSaveDialog.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include "formats/files/tests/FolderTestEnvironment.h"
#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace snapshot_save_dialog_tests {

using Form = SnapshotSaveDialogForm;

// Joins the engine and patch files of PatchFileTest with the window world a dialog needs. A test
// prepares files and the snapshot's name, calls Open, drives the form with Type, EndEditing or
// Press, and then reads the dialog's buttons or result.
class SnapshotSaveDialogTest : public PatchFileTest, protected dialog_test_support::DialogTestWorld {
protected:
    void SetUp() override
    {
        // The engine has to exist before AddOneZoneInstrument uses it. TearDown releases the two
        // halves in the opposite order.
        PatchFileTest::SetUp();
        SetUpWorld();
        // The tone is a ramp that restarts every 100 frames and peaks at 99 * 200 = 19800, which
        // fits 16 bits.
        folder_.write("tone.wav", Pcm16WavBytes(4410, 1, 44100, [](int i, int) { return (i % 100) * 200; }));
        program_ = AddOneZoneInstrument(*engine_, 0, "tone.wav");
        ASSERT_NE(program_, nullptr);
        program_->name = "Grand";
        // This only asks for the path. The folder itself may not exist yet, which one test relies
        // on.
        user_ = program_->GetSnapshot().GetUserFolder().ToFileSystemPath();
    }
    void TearDown() override
    {
        // The dialog was given a pointer to resources_, so it goes before the world is torn down.
        dialog_.reset();
        TearDownWorld();
        PatchFileTest::TearDown();
    }
    SnapshotSaveDialog& Open(BSnapshot* snapshot)
    {
        // Without this reset the new dialog would be built while the old one still lived, since
        // the assignment below destroys the old one last.
        dialog_.reset();
        dialog_ = std::make_unique<SnapshotSaveDialog>(&resources_, snapshot);
        EXPECT_TRUE(dialog_->IsReady());
        return *dialog_;
    }
    void WriteUserSnapshot(const std::string& name)
    {
        std::filesystem::create_directories(user_);
        // The content is plain text, not a real snapshot. The tests using it look at names,
        // buttons and results.
        std::ofstream(user_ / (name + ".qzsn")) << "snapshot";
    }
    // Gives null for an unknown id or a control of another type. The helpers below use the result
    // unchecked, so an id must match its type.
    template <class T> T* Control(int32_t id) { return dynamic_cast<T*>(dialog_->form().findControl(id)); }
    // The user types the whole name: the field tells the form of each change.
    void Type(const std::string& name)
    {
        Control<OV::VUX::TextEditControl>(Form::kNameId)->setText(name);
        // This notice goes to the form, while EndEditing and Press send theirs to the dialog.
        dialog_->form().onControlEvent(Form::kNameId, OV::VUX::TextEditControl::kTextChanged, nullptr);
    }
    // The field's editing ends, by Enter (a key) or by a click elsewhere (no key).
    void EndEditing(bool byKey)
    {
        const std::string text = dialog_->GetName();
        // The record holds a bare pointer into text, so the string must stay alive until the event
        // has been handled.
        OV::VUX::TextEditCommitRecord record{{byKey ? OV::UIA::WindowEvent::kKeyDown : 0, nullptr}, text.c_str()};
        dialog_->onControlEvent(Form::kNameId, OV::VUX::ControlNotice::kValueChanged, &record);
    }
    void Press(int32_t id) { dialog_->onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr); }
    struct Buttons {
        bool overwriteShown;
        bool overwriteEnabled;
        bool saveEnabled;
        std::string saveCaption;
        std::string message;
    };
    // The fields are given by position. The first two booleans concern the overwrite button, the
    // third the save button.
    void ExpectButtons(const Buttons& expected)
    {
        auto* overwrite = Control<OV::VUX::SwitchControl>(Form::kOverwriteId);
        auto* save = Control<OV::VUX::SwitchControl>(Form::kSaveId);
        EXPECT_EQ(overwrite->isVisible(), expected.overwriteShown);
        EXPECT_EQ(overwrite->isEnabled(), expected.overwriteEnabled);
        EXPECT_EQ(save->isEnabled(), expected.saveEnabled);
        EXPECT_EQ(save->getText(), expected.saveCaption);
        EXPECT_EQ(Control<OV::VUX::LabelControl>(Form::kMessageId)->getText(), expected.message);
    }

    FolderTestEnvironment home_;
    BProgram* program_ = nullptr;
    std::filesystem::path user_;
    std::unique_ptr<SnapshotSaveDialog> dialog_;
};

TEST_F(SnapshotSaveDialogTest, AProposedNameThatExistsOffersOverwriteAndANewNameAfterItSaveAs)
{
    // File and name are both in place before Open, because the first check reads the buttons
    // before anything is typed.
    WriteUserSnapshot("Warm");
    program_->GetSnapshot().SetName("Warm");
    Open(&program_->GetSnapshot());
    EXPECT_EQ(dialog_->GetName(), "Warm");
    ExpectButtons({true, true, false, "Save", "A file with the name 'Warm' already exists."});

    Type("Warmer");
    // Once shown, the overwrite button stays visible and is merely disabled for a free name. The
    // caption also stays "Save as" when "Warm" is typed again below.
    ExpectButtons({true, false, true, "Save as", Form::kAskText});
    Type("");
    ExpectButtons({true, false, false, "Save as", Form::kAskText});
    Type("Warm");
    ExpectButtons({true, true, false, "Save as", "A file with the name 'Warm' already exists."});
    Press(Form::kOverwriteId);
    EXPECT_EQ(dialog_->GetResult(), SnapshotSaveDialog::kOverwrite);
    EXPECT_EQ(dialog_->GetFile().ToFileSystemPath(), user_ / "Warm.qzsn");
}

TEST_F(SnapshotSaveDialogTest, ANewNameOffersSaveAndTheUserFolderIsMadeForIt)
{
    program_->GetSnapshot().SetName("");
    // Proves that the folder found after Open was made by opening the dialog.
    ASSERT_FALSE(std::filesystem::exists(user_));
    Open(&program_->GetSnapshot());
    EXPECT_TRUE(std::filesystem::is_directory(user_));
    ExpectButtons({false, false, false, "Save", Form::kAskText});
    Type("Bright");
    ExpectButtons({false, false, true, "Save", Form::kAskText});
    EXPECT_TRUE(std::filesystem::is_empty(user_)) << "the dialog writes nothing";
}

TEST_F(SnapshotSaveDialogTest, EachWayOutGivesItsResultAndOnlyEnterOnANameEndsTheTyping)
{
    struct Case {
        const char* name;
        // Zero can mark Enter only as long as no button tried here has the id 0.
        int32_t press; // 0: Enter in the name field
        int32_t result;
    };
    WriteUserSnapshot("Taken");
    // "Fresh" can be used three times because no way out writes a file. Enter on "Taken" gives
    // kOverwrite since Taken.qzsn exists, whereas on "Fresh" it gives kSaveAs.
    for (const Case& c : {Case{"Fresh", Form::kSaveId, SnapshotSaveDialog::kSaveAs},
                          Case{"Fresh", Form::kCancelId, SnapshotSaveDialog::kCancel},
                          Case{"Fresh", 0, SnapshotSaveDialog::kSaveAs},
                          Case{"Taken", 0, SnapshotSaveDialog::kOverwrite}}) {
        SCOPED_TRACE(c.name);
        Open(&program_->GetSnapshot());
        Type(c.name);
        if (c.press == 0)
            EndEditing(true);
        else
            Press(c.press);
        EXPECT_EQ(dialog_->GetResult(), c.result);
    }
    // A click elsewhere ends the typing but chooses nothing; Enter on no name neither.
    Open(&program_->GetSnapshot());
    Type("Fresh");
    EndEditing(false);
    // A result of 0 means that nothing has been chosen yet.
    EXPECT_EQ(dialog_->GetResult(), 0);
    Type("");
    EndEditing(true);
    EXPECT_EQ(dialog_->GetResult(), 0);
}

TEST_F(SnapshotSaveDialogTest, WithoutAUserFolderTheFieldKeepsItsTextAndNothingIsChecked)
{
    BSnapshot alone(nullptr);
    Open(&alone);
    EXPECT_EQ(dialog_->GetName(), "Snapshot Name");
    EXPECT_TRUE(dialog_->GetFolder().IsEmpty());
    // The name is not empty here, yet without a folder there is no file to give.
    EXPECT_TRUE(dialog_->GetFile().IsEmpty());
}

TEST(SnapshotFileFor, ATypedNameIsOnePlainFileInTheFolder)
{
    // Only paths are computed, so this folder need not exist.
    const BPath folder = BPath::FromFileSystemPath(std::filesystem::path("/tmp/snapshots"), true);
    struct Case {
        const char* typed;
        const char* file; // null: no file
    };
    // Each dot and slash becomes an underscore: "../up" has three of them and gives "___up.qzsn".
    // The dot of "x.qzi" is replaced as well, so a typed extension never survives. Names made of
    // nothing but such characters give no file.
    for (const Case& c : {Case{"Warm", "Warm.qzsn"}, Case{"a/b", "a_b.qzsn"}, Case{"../up", "___up.qzsn"},
                          Case{"x.qzi", "x_qzi.qzsn"}, Case{"", nullptr}, Case{"..", nullptr}, Case{"/", nullptr}}) {
        const BPath file = SnapshotFileFor(folder, c.typed);
        if (c.file == nullptr) {
            EXPECT_TRUE(file.IsEmpty()) << c.typed;
            // Building a path from the null pointer would be undefined, so these cases end here.
            continue;
        }
        EXPECT_EQ(file.ToFileSystemPath(), std::filesystem::path("/tmp/snapshots") / c.file) << c.typed;
    }
    EXPECT_TRUE(SnapshotFileFor(BPath(), "Warm").IsEmpty());
}

} // namespace snapshot_save_dialog_tests
