// The program's file dialog from its form, run modally in SDL's headless
// video over real folders: the save options and what they grey, the samples
// sub-folder (never outside the patch's folder), the remembered choices,
// typed paths for the open, save and folder kinds, and the folder's list with
// the clicks, double-clicks and Enter a user gives it.

#include "formats/files/BAppSettings.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "uia/Application.h"
#include "uia/KeyCodes.h"
#include "uia/NestedLoop.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/resource/ResourceManager.h"

#include "gp/MessageBox.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace custom_file_dialog_tests {
namespace {

// Plays the user of a modal dialog without any real input: a test queues a callback in answers_,
// and the replaced nested loop runner hands it the dialog once Show starts its loop. The callback
// types, clicks and presses through the helpers and must end the dialog itself, because the runner
// then loops until the dialog is done. Message boxes are replaced as well, so their texts collect
// in messages_ and answer_ is what the dialog gets back. What the callback saw is copied into
// locals, and the test checks these with the result after Show returns. Settings, environment and
// both hooks outlive a test, so TearDown puts them back.
class CustomFileDialogRun : public testing::Test {
protected:
    // The driver variable has to be set before the application opens, since SDL reads it when its
    // video starts. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        // Copied into a string because the setenv below may invalidate the pointer from getenv. An
        // unset variable leaves savedDriver_ empty, which differs from one set to an empty text.
        if (const char* driver = std::getenv("SDL_VIDEODRIVER")) savedDriver_ = driver;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(application_.open(OV::UIA::Application::Video::kWanted));
        ASSERT_TRUE(resources_.load(1, 1));
        // The settings object is shared by the whole process, and a confirmed save writes its mode
        // there, so one test would otherwise decide the starting mode of the next.
        savedMode_ = BAppSettings::Get().saveDlgMode;
        // answer_ is read at each call, so a test can change the reply between two dialogs. Both
        // hooks capture this fixture and must not outlive it.
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            messages_.emplace_back(text);
            return answer_;
        });
        OV::UIA::setNestedLoopRunner([this](const OV::UIA::LoopCondition& done) {
            CustomFileDialog* dialog = CustomFileDialog::Showing();
            if (dialog != nullptr && !answers_.empty()) {
                // Copied and removed before the call: a reference to the front would dangle after
                // the erase, and a nested loop started by the callback would find the next answer,
                // not this one again.
                const std::function<void(CustomFileDialog&)> answer = answers_.front();
                answers_.erase(answers_.begin());
                answer(*dialog);
            }
            while (!done()) application_.runPass(std::chrono::milliseconds(0));
        });
    }
    // The hooks are cleared first because they point into the fixture, and the driver variable is
    // restored only after the application has closed.
    void TearDown() override
    {
        OV::UIA::setNestedLoopRunner({});
        OV::GP::setMessageBoxHandler(nullptr);
        BAppSettings::Get().saveDlgMode = savedMode_;
        application_.close();
        // A variable that was unset before is removed again, not left behind as an empty text.
        if (savedDriver_)
            setenv("SDL_VIDEODRIVER", savedDriver_->c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }

    // The flag true is passed for folders, while paths of files are made without it. An empty
    // `relative` makes the path's / operator append just a separator, so Folder() is the temporary
    // folder itself.
    BPath Folder(const std::filesystem::path& relative = {}) const
    {
        return BPath::FromFileSystemPath(folder_.path() / relative, true);
    }
    // Calls the dialog's handler directly, past the mouse and the control. A press on a greyed
    // button therefore still reaches the dialog, which has to refuse it by itself.
    static void Press(CustomFileDialog& dialog, int32_t id)
    {
        dialog.onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr);
    }
    static bool Enabled(CustomFileDialog& dialog, int32_t id) { return dialog.button(id)->isEnabled(); }
    // Reads the first column only, top to bottom. Folders carry a trailing slash there, as in
    // "..", "sub/", "top.qzi".
    static std::vector<std::string> Rows(CustomFileDialog& dialog)
    {
        std::vector<std::string> rows;
        OV::VUX::ListControl2* list = dialog.fileList();
        for (int32_t row = 0; row < list->getRowCount(); ++row) rows.push_back(list->getCellText(row, 0));
        return rows;
    }
    // Read from the label in the form, so the tests compare what the user would see.
    static std::string ShownFolder(CustomFileDialog& dialog)
    {
        return dynamic_cast<OV::VUX::LabelControl*>(dialog.form().findControl(CustomFileDialog::kFolderLabelId))
            ->getText();
    }
    // The middle of the row showing `text`, in the form; -1, -1 when none does.
    static OV::UIA::Point RowCentre(CustomFileDialog& dialog, const std::string& text)
    {
        const std::vector<std::string> rows = Rows(dialog);
        const auto found = std::find(rows.begin(), rows.end(), text);
        if (found == rows.end()) return {-1, -1};
        OV::VUX::ListControl2& list = *dialog.fileList();
        const OV::GP::Rect cell = list.getCellRect(int32_t(found - rows.begin()), 0);
        const OV::GP::Rect& at = list.getRect();
        // Cell rectangles count from below the header, so its height is added back, or nothing
        // when it is hidden.
        const int32_t header = list.isHeaderVisible() ? list.getHeaderHeight() : 0;
        // With the list at (10, 50), a header of 16 and a cell from (0, 20) to (200, 40), the
        // point is (10 + 100, 50 + 16 + 30) = (110, 96).
        return {at.left + (cell.left + cell.right) / 2, at.top + header + (cell.top + cell.bottom) / 2};
    }
    static void Mouse(CustomFileDialog& dialog, OV::UIA::Point at, int32_t click)
    {
        OV::UIA::MouseButtonRecord record{at.x, at.y, 0, OV::UIA::kLeftButton, click};
        dialog.form().handleEvent(OV::UIA::WindowEvent::kMouseButton, &record, 0);
    }
    // Presses and releases through the form, as a user's on the row.
    static void Click(CustomFileDialog& dialog, const std::string& text, bool twice = false)
    {
        // Looked up at each click, since opening a folder replaces the rows and with them every
        // position.
        const OV::UIA::Point at = RowCentre(dialog, text);
        // A failed ASSERT returns from this helper only; the calling callback goes on and can
        // still end the dialog.
        ASSERT_GE(at.x, 0) << text << " not in " << testing::PrintToString(Rows(dialog));
        Mouse(dialog, at, OV::UIA::kButtonDown);
        Mouse(dialog, at, OV::UIA::kButtonUp);
        if (!twice) return;
        // The second press arrives as a double click in place of a second button down, giving
        // down, up, double click, up, all at the same point.
        Mouse(dialog, at, OV::UIA::kDoubleClick);
        Mouse(dialog, at, OV::UIA::kButtonUp);
    }
    static void DoubleClick(CustomFileDialog& dialog, const std::string& text) { Click(dialog, text, true); }

    OV::UIA::Application application_;
    OV::VUX::ResourceManager resources_;
    testing_support::TempFolder folder_;
    // One entry for each modal run, taken from the front. Tests assign the list anew before each
    // Show.
    std::vector<std::function<void(CustomFileDialog&)>> answers_;
    std::vector<std::string> messages_;
    // Yes lets a replace question pass; a test that wants a refusal sets No first.
    int32_t answer_ = OV::GP::kButtonYes;
    int32_t savedMode_ = 1;
    std::optional<std::string> savedDriver_;
};

// Each row gets a fresh dialog, so a refusal or a typed sub-folder cannot carry over into the next
// row.
TEST_F(CustomFileDialogRun, TheSamplesSubFolderStaysInsideThePatchsFolder)
{
    struct Row {
        std::string typed;
        bool accepted;
        std::string expected; // below the folder; empty: no sub-folder
    };
    // "a/../../x" starts inside but resolves to "../x", one level above the patch's folder, so
    // checking only how the text begins would miss it. "<default>" and an empty field both mean no
    // sub-folder.
    const std::vector<Row> rows = {
        {"<default>", true, ""},     {"", true, ""},
        {"samples", true, "samples"}, {"a/b", true, "a/b"},
        {"../out", false, ""},       {"a/../../x", false, ""},
        {"..", false, ""},
    };
    for (const Row& row : rows) {
        // The messages are compared as a whole list, so those of an earlier refused row must be
        // gone.
        messages_.clear();
        answers_ = {[&](CustomFileDialog& dialog) {
            // Chosen explicitly because the dialog starts in the remembered mode, and Monolith
            // greys the sub-folder field.
            Press(dialog, CustomFileDialog::kPatchAndSamplesId);
            dialog.pathEdit()->setText("inst");
            dialog.subFolderEdit()->setText(row.typed);
            // For accepted rows this already ends the dialog, and the Cancel after it must not
            // turn the answer into false.
            dialog.finish(true);
            // A refused answer leaves the dialog open: this Cancel ends it.
            dialog.finish(false);
        }};
        CustomFileDialog dialog(nullptr, &resources_);
        dialog.SetKind(CustomFileDialog::kKindSaveInstrument);
        dialog.SetInitialPath(Folder());
        EXPECT_EQ(dialog.Show(BPath()), row.accepted) << row.typed;
        if (!row.accepted) {
            EXPECT_EQ(messages_, (std::vector<std::string>{
                                     "The samples sub-folder must lie inside the folder of the patch."}))
                << row.typed;
            continue;
        }
        // Only "inst" was typed; the extension comes from the instrument kind.
        EXPECT_EQ(dialog.GetResultPath(0), BPath::FromFileSystemPath(folder_.path() / "inst.qzi")) << row.typed;
        if (row.expected.empty())
            EXPECT_TRUE(dialog.HasNoSubFolder()) << row.typed;
        else
            EXPECT_EQ(dialog.GetSubFolder(), Folder(row.expected)) << row.typed;
    }
}

// The two dialogs share the stored mode: the first changes it from 1 to 2 by a confirmed save, the
// second starts from that 2 under a restriction and must leave it alone.
TEST_F(CustomFileDialogRun, ModesGreyWhatTheyCannotUseAndAreRememberedUnlessRestricted)
{
    // Mode 1 is Patch + Samples, as the marked button in the first check shows.
    BAppSettings::Get().saveDlgMode = 1;
    {
        answers_ = {[&](CustomFileDialog& dialog) {
            EXPECT_EQ(dialog.button(CustomFileDialog::kPatchAndSamplesId)->getText(), "(*) Patch + Samples");
            Press(dialog, CustomFileDialog::kMonolithId);
            EXPECT_FALSE(Enabled(dialog, CustomFileDialog::kAbsolutePathId));
            EXPECT_FALSE(Enabled(dialog, CustomFileDialog::kChooseId));
            EXPECT_FALSE(dialog.subFolderEdit()->isEnabled());
            EXPECT_TRUE(Enabled(dialog, CustomFileDialog::kCompressId));
            EXPECT_EQ(dialog.button(CustomFileDialog::kMonolithId)->getText(), "(*) Monolith");
            EXPECT_EQ(dialog.button(CustomFileDialog::kPatchOnlyId)->getText(), "( ) Patch Only");
            Press(dialog, CustomFileDialog::kPatchOnlyId);
            EXPECT_TRUE(Enabled(dialog, CustomFileDialog::kAbsolutePathId));
            EXPECT_FALSE(Enabled(dialog, CustomFileDialog::kCompressId));
            // Pressed while Patch Only keeps it enabled. Monolith then greys it again, yet
            // IsAbsolutePathChosen still reports the choice after the dialog has ended.
            Press(dialog, CustomFileDialog::kAbsolutePathId);
            Press(dialog, CustomFileDialog::kMonolithId);
            dialog.pathEdit()->setText("m");
            dialog.finish(true);
        }};
        CustomFileDialog dialog(nullptr, &resources_);
        dialog.SetKind(CustomFileDialog::kKindSaveMulti);
        dialog.SetInitialPath(Folder());
        ASSERT_TRUE(dialog.Show(BPath()));
        EXPECT_EQ(dialog.GetResultPath(0), BPath::FromFileSystemPath(folder_.path() / "m.qzm"));
        EXPECT_EQ(dialog.GetSaveMode(), CustomFileDialog::kMonolith);
        EXPECT_TRUE(dialog.IsAbsolutePathChosen());
    }
    EXPECT_EQ(BAppSettings::Get().saveDlgMode, 2);
    {
        answers_ = {[&](CustomFileDialog& dialog) {
            EXPECT_TRUE(Enabled(dialog, CustomFileDialog::kPatchOnlyId));
            EXPECT_FALSE(Enabled(dialog, CustomFileDialog::kPatchAndSamplesId));
            EXPECT_FALSE(Enabled(dialog, CustomFileDialog::kMonolithId));
            // A greyed mode cannot be chosen.
            Press(dialog, CustomFileDialog::kMonolithId);
            // The stored mode is Monolith at this point, so the result shows that the restriction
            // overrides it and that the press changed nothing.
            EXPECT_EQ(dialog.GetSaveMode(), CustomFileDialog::kPatchOnly);
            dialog.finish(false);
        }};
        CustomFileDialog dialog(nullptr, &resources_);
        dialog.SetKind(CustomFileDialog::kKindSaveInstrument);
        dialog.ForcePatchOnly(true);
        EXPECT_FALSE(dialog.Show(BPath()));
    }
    // Still 2: neither the forced Patch Only nor the press reached the settings from the cancelled
    // dialog.
    EXPECT_EQ(BAppSettings::Get().saveDlgMode, 2);
}

TEST_F(CustomFileDialogRun, TypedPathsForOpenSaveAndFolderKinds)
{
    std::filesystem::create_directories(folder_.path() / "sub");
    folder_.write("sub/a.qzi", "x");
    folder_.write("b.qzi", "x");

    // Open: a missing file is refused, a folder is opened, a name in it is taken.
    std::string shownFolder;
    // Starts as true so that a callback which never ran would fail the check below.
    bool optionsShown = true;
    answers_ = {[&](CustomFileDialog& dialog) {
        optionsShown = dialog.button(CustomFileDialog::kPatchOnlyId)->isVisible();
        dialog.pathEdit()->setText("nothing.qzi");
        // Refused with a message, and the dialog stays open for the next text.
        dialog.finish(true);
        dialog.pathEdit()->setText("sub");
        // OK on a folder's name moves the dialog into it, so the "a.qzi" typed next resolves to
        // "sub/a.qzi".
        dialog.finish(true);
        shownFolder = dynamic_cast<OV::VUX::LabelControl*>(dialog.form().findControl(CustomFileDialog::kFolderLabelId))
                          ->getText();
        dialog.pathEdit()->setText("a.qzi");
        dialog.finish(true);
    }};
    {
        CustomFileDialog dialog(nullptr, &resources_);
        dialog.SetKind(CustomFileDialog::kKindLoadPatch);
        dialog.SetInitialPath(Folder());
        ASSERT_TRUE(dialog.Show(BPath()));
        EXPECT_EQ(dialog.GetResultPath(0), BPath::FromFileSystemPath(folder_.path() / "sub/a.qzi"));
    }
    EXPECT_FALSE(optionsShown);
    // Exactly one message: neither entering the folder nor taking the file in it raised another.
    EXPECT_EQ(messages_, (std::vector<std::string>{"\"nothing.qzi\" was not found."}));
    EXPECT_EQ(shownFolder, Folder("sub").ToString());

    // Save: the kind's extension is added; an existing file is replaced only for Yes.
    messages_.clear();
    // With No, the first OK on "b.qzi" leaves the dialog open. "c" then becomes "c.qzi", which
    // does not exist, so no second question follows.
    answer_ = OV::GP::kButtonNo;
    answers_ = {[&](CustomFileDialog& dialog) {
        // Show got the full path of the file, but the field holds its name alone.
        EXPECT_EQ(dialog.pathEdit()->getText(), "b.qzi");
        dialog.finish(true);
        dialog.pathEdit()->setText("c");
        dialog.finish(true);
    }};
    {
        CustomFileDialog dialog(nullptr, &resources_);
        dialog.SetKind(CustomFileDialog::kKindSaveInstrument);
        dialog.SetNoSaveOptions(true);
        dialog.SetInitialPath(Folder());
        ASSERT_TRUE(dialog.Show(BPath::FromFileSystemPath(folder_.path() / "b.qzi")));
        EXPECT_EQ(dialog.GetResultPath(0), BPath::FromFileSystemPath(folder_.path() / "c.qzi"));
    }
    EXPECT_EQ(messages_, (std::vector<std::string>{"\"b.qzi\" already exists.\nDo you want to replace it?"}));

    // The folder kind answers an existing folder only.
    messages_.clear();
    answers_ = {[&](CustomFileDialog& dialog) {
        // Unlike the save kind, the folder kind starts with the full path in the field.
        EXPECT_EQ(dialog.pathEdit()->getText(), Folder().ToString());
        dialog.pathEdit()->setText("missing");
        dialog.finish(true);
        dialog.pathEdit()->setText("sub");
        dialog.finish(true);
    }};
    // The dialog is created inside this call; the callback reaches it only through
    // CustomFileDialog::Showing() in the loop runner.
    EXPECT_EQ(BrowseForFolder(nullptr, &resources_, Folder(), "select sample sub-directory"), Folder("sub"));
    EXPECT_EQ(messages_, (std::vector<std::string>{"The folder \"missing\" does not exist."}));
    // A cancelled folder choice is told by an empty path.
    answers_ = {[](CustomFileDialog& dialog) { dialog.finish(false); }};
    EXPECT_TRUE(BrowseForFolder(nullptr, &resources_, Folder(), "x").IsEmpty());
}

TEST_F(CustomFileDialogRun, AFolderNotMadeYetOpensAtItsNearestExistingParent)
{
    std::string shown;
    answers_ = {[&](CustomFileDialog& dialog) {
        shown = dynamic_cast<OV::VUX::LabelControl*>(dialog.form().findControl(CustomFileDialog::kFolderLabelId))
                    ->getText();
        dialog.finish(false);
    }};
    CustomFileDialog dialog(nullptr, &resources_);
    dialog.SetKind(CustomFileDialog::kKindLoadInstrument);
    // None of the three levels exists, so the dialog has to climb past all of them to the
    // temporary folder.
    dialog.SetInitialPath(Folder("not/made/yet"));
    EXPECT_FALSE(dialog.Show(BPath()));
    EXPECT_EQ(shown, Folder().ToString());
    EXPECT_EQ(dialog.GetResultCount(), 0u);
}

TEST_F(CustomFileDialogRun, TheListShowsTheSubFoldersFirstThenTheFilesOfTheKindsTypes)
{
    // Made in reverse order, so the expected alphabetical rows cannot come from the order of
    // creation.
    for (const char* name : {"beta", "alpha"}) std::filesystem::create_directories(folder_.path() / name);
    // "k.QZI" must match in spite of its case, while "qzi" is a name without an extension and must
    // not be listed.
    for (const char* name : {"z.qzi", "k.QZI", "x.qzb", "readme.txt", "qzi"}) folder_.write(name, "x");
    struct Row {
        int32_t kind;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {CustomFileDialog::kKindLoadInstrument, {"..", "alpha/", "beta/", "k.QZI", "z.qzi"}},
        {CustomFileDialog::kKindLoadPatch, {"..", "alpha/", "beta/", "k.QZI", "x.qzb", "z.qzi"}},
        {CustomFileDialog::kKindSaveBank, {"..", "alpha/", "beta/", "x.qzb"}},
        {CustomFileDialog::kKindLocateFolder, {"..", "alpha/", "beta/"}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> listed;
        std::string clicked;
        answers_ = {[&](CustomFileDialog& dialog) {
            listed = Rows(dialog);
            // A single click only fills the field, with the folder's name without its slash; it
            // does not open the folder.
            Click(dialog, "beta/");
            clicked = dialog.pathEdit()->getText();
            dialog.finish(false);
        }};
        CustomFileDialog dialog(nullptr, &resources_);
        dialog.SetKind(row.kind);
        dialog.SetInitialPath(Folder());
        EXPECT_FALSE(dialog.Show(BPath()));
        EXPECT_EQ(listed, row.expected) << row.kind;
        EXPECT_EQ(clicked, "beta") << row.kind;
    }

    // The top of the tree has no way up.
    std::vector<std::string> listed;
    answers_ = {[&](CustomFileDialog& dialog) {
        listed = Rows(dialog);
        dialog.finish(false);
    }};
    CustomFileDialog dialog(nullptr, &resources_);
    dialog.SetKind(CustomFileDialog::kKindLocateFolder);
    dialog.SetInitialPath(BPath::FromFileSystemPath("/", true));
    EXPECT_FALSE(dialog.Show(BPath()));
    // Must be fatal, since front() on an empty list is undefined.
    ASSERT_FALSE(listed.empty());
    EXPECT_NE(listed.front(), "..");
}

TEST_F(CustomFileDialogRun, DoubleClicksOpenAFolderAndAnswerAFile)
{
    std::filesystem::create_directories(folder_.path() / "sub/deeper");
    folder_.write("sub/a.qzi", "x");
    folder_.write("top.qzi", "x");
    std::vector<std::string> inSub, backUp;
    std::string shown;
    // No finish call here: the double click on "a.qzi" must end the dialog by itself, or the loop
    // runner would go on.
    answers_ = {[&](CustomFileDialog& dialog) {
        DoubleClick(dialog, "sub/");
        shown = ShownFolder(dialog);
        inSub = Rows(dialog);
        DoubleClick(dialog, "..");
        backUp = Rows(dialog);
        DoubleClick(dialog, "sub/");
        DoubleClick(dialog, "a.qzi");
    }};
    CustomFileDialog dialog(nullptr, &resources_);
    dialog.SetKind(CustomFileDialog::kKindLoadInstrument);
    dialog.SetInitialPath(Folder());
    ASSERT_TRUE(dialog.Show(BPath()));
    EXPECT_EQ(dialog.GetResultPath(0), BPath::FromFileSystemPath(folder_.path() / "sub/a.qzi"));
    EXPECT_EQ(shown, Folder("sub").ToString());
    // "deeper/" stands before "a.qzi" although it sorts after it, because folders come first.
    EXPECT_EQ(inSub, (std::vector<std::string>{"..", "deeper/", "a.qzi"}));
    EXPECT_EQ(backUp, (std::vector<std::string>{"..", "sub/", "top.qzi"}));
}

TEST_F(CustomFileDialogRun, EnterOnAFolderRowOpensItInTheFolderKind)
{
    std::filesystem::create_directories(folder_.path() / "sub/deeper");
    std::vector<std::string> inSub;
    std::string typed;
    answers_ = {[&](CustomFileDialog& dialog) {
        Click(dialog, "sub/");
        OV::UIA::KeyRecord enter{OV::UIA::kKeyEnter};
        // Sent to the form like a real key, with the row selected by the click before it.
        dialog.form().handleEvent(OV::UIA::WindowEvent::kKeyDown, &enter, 0);
        inSub = Rows(dialog);
        typed = dialog.pathEdit()->getText();
        // OK answers the folder shown.
        Press(dialog, CustomFileDialog::kOkId);
    }};
    EXPECT_EQ(BrowseForFolder(nullptr, &resources_, Folder(), "x"), Folder("sub"));
    EXPECT_EQ(inSub, (std::vector<std::string>{"..", "deeper/"}));
    // Entering the folder replaced the clicked name "sub" by the full path of the folder now
    // shown, so OK answers that folder and does not look for another "sub" inside it.
    EXPECT_EQ(typed, Folder("sub").ToString());
}

} // namespace
} // namespace custom_file_dialog_tests
