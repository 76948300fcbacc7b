// The missing-samples dialog over a real folder tree: a folder search finds a
// file and places its relatives, two files found in the same two folders are
// one choice, a map resolved from the start ends at the first tick, Ignore
// this time ends with 3 and Cancel with 2, and Escape and the close box are
// refused.

#include "tessaroui/dialogs/MissingSamplesDialog.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"

#include "formats/files/BAppSettings.h"
#include "gp/MessageBox.h"
#include "testing/BesideProgram.h"
#include "testing/EnvironmentScope.h"
#include "testing/GoldenPicture.h"
#include "uia/BMessage.h"
#include "testing/TempFolder.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/lists/ListEvents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace missing_samples_dialog_test {

// Fixture that runs the real dialog over a temporary folder tree. Tests write files with writeFile
// and list lost ones with addMissing. run() then hands map_ to the dialog by pointer, so whatever
// the search finds is written into map_ and foundFor reads it from there once the dialog is gone.
class MissingSamplesDialogRun : public dialog_test_support::DialogTestEnvironment {
protected:
    void SetUp() override
    {
        DialogTestEnvironment::SetUp();
        // Remembered() is state of the form class, not of one dialog, so it outlives each dialog.
        // It is emptied before and after every test, or the choices of one test would carry over
        // into the next.
        MissingSamplesDialogForm::Remembered() = {};
    }
    void TearDown() override
    {
        // The handlers installed by the tests capture locals of the test body by reference, so
        // they must not stay installed after it. Doing this here also covers a test that left
        // early through an ASSERT.
        SetMissingSamplesFileDialogs({});
        MissingSamplesDialogForm::Remembered() = {};
        DialogTestEnvironment::TearDown();
    }

    BPath pathOf(const std::string& relative, bool folder = false) const
    {
        return BPath::FromFileSystemPath(folder_.path() / relative, folder);
    }
    // Creates the parent folders first, so a test can name a deep path in one go. The content is
    // just four bytes, no playable sample: these tests rest on names and places, not on audio.
    void writeFile(const std::string& relative)
    {
        std::filesystem::create_directories((folder_.path() / relative).parent_path());
        folder_.write(relative, "RIFF");
    }
    // The missing path is both the key and the entry's own path. The entry's resolvedPath stays
    // empty until a search or the test fills it.
    void addMissing(const std::string& relative) { map_.emplace(pathOf(relative), PathMapEntry(pathOf(relative))); }
    // Gives an empty path while the file is still missing; at() throws for a name that was never
    // passed to addMissing.
    BPath foundFor(const std::string& relative) const { return map_.at(pathOf(relative)).resolvedPath; }

    // Runs the dialog; `act` runs once in its loop's first pass, as a user would.
    int32_t run(const std::function<void(MissingSamplesDialog&)>& act)
    {
        // Passed to the dialog by pointer, so it is declared before the dialog and outlives it.
        const BPath start = pathOf("A", true);
        MissingSamplesDialog dialog(&resources_, &start, &map_);
        int32_t passes = 0;
        // Stands in for the modal loop that runModal would enter. `act` is called before the first
        // pass, when the dialog is already up, and the passes then go on until the dialog reports
        // itself done. The limit makes a dialog that never ends fail its test instead of hanging
        // it: 100000 passes of 10 ms are 1000 seconds on the test's clock.
        OV::UIA::setNestedLoopRunner([&](const OV::UIA::LoopCondition& done) {
            if (act)
                act(dialog);
            // The search runs on its thread; the form's ticks take its results.
            while (!done() && passes < 100000) {
                application_.runPass(std::chrono::milliseconds(1));
                clock_.advanceMs(10);
                ++passes;
                if (dialog.form().IsSearchRunning())
                    std::this_thread::yield();
            }
        });
        dialog.runModal(OV::UIA::WindowProperties{});
        // Read now because the label goes with the dialog when this method returns; tests compare
        // header_ afterwards.
        header_ = dialog.form().headerLabel() != nullptr ? dialog.form().headerLabel()->getText() : "";
        return dialog.GetResult();
    }
    // Delivers one click to both receivers, the form first and then the dialog around it, so a
    // test need not know which of the two acts on an id.
    static void press(MissingSamplesDialog& dialog, int32_t id)
    {
        dialog.form().onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr);
        dialog.onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr);
    }

    testing_support::TempFolder folder_;
    MissingFileTable map_;
    std::string header_;
};

TEST_F(MissingSamplesDialogRun, AFolderSearchFindsTheFileAndPlacesItsRelatives)
{
    // The tree under D mirrors the lost one under A: only the top folder differs, so A/B/E/s3.wav
    // belongs at D/B/E/s3.wav.
    for (const char* moved : {"D/B/C/s1.wav", "D/B/C/s2.wav", "D/B/E/s3.wav"})
        writeFile(moved);
    for (const char* missing : {"A/B/C/s1.wav", "A/B/C/s2.wav", "A/B/E/s3.wav"})
        addMissing(missing);
    BPath askedAt;
    // The first of the two handlers answers the folder picker: it notes the folder the picker
    // would open at and returns D as the user's choice. The second is left empty, as this test
    // does not expect it to be called.
    SetMissingSamplesFileDialogs({[&](const std::string& kind, const BPath& start) -> std::optional<BPath> {
                                      EXPECT_EQ(kind, "Locate Folder");
                                      askedAt = start;
                                      return pathOf("D", true);
                                  },
                                  {}});
    EXPECT_EQ(run([](MissingSamplesDialog& dialog) { press(dialog, MissingSamplesDialogForm::kBrowseFolderId); }),
              MissingSamplesDialog::kAllResolved);
    // The picker opens at the start folder that run() gave the dialog, not at the folder chosen in
    // it.
    EXPECT_EQ(askedAt, pathOf("A", true));
    // The chosen folder is also kept in the settings, as persistent text, so it is parsed back
    // into a path before the comparison.
    BPath remembered;
    ASSERT_TRUE(remembered.SetFromPersistentText(BAppSettings::Get().lastMissingSamplesFolder.c_str()));
    EXPECT_EQ(remembered, pathOf("D", true));
    EXPECT_EQ(foundFor("A/B/C/s1.wav"), pathOf("D/B/C/s1.wav"));
    EXPECT_EQ(foundFor("A/B/C/s2.wav"), pathOf("D/B/C/s2.wav"));
    EXPECT_EQ(foundFor("A/B/E/s3.wav"), pathOf("D/B/E/s3.wav"));
}

TEST_F(MissingSamplesDialogRun, TwoFilesFoundInTheSameTwoFoldersAreOneChoice)
{
    // Both files lie in both folders, so each has the same pair of candidates, F1 and F2. That
    // gives one question with two rows for the two files together, not one question per file.
    for (const char* copy : {"X/F1/s1.wav", "X/F1/s2.wav", "X/F2/s1.wav", "X/F2/s2.wav"})
        writeFile(copy);
    addMissing("A/s1.wav");
    addMissing("A/s2.wav");
    SetMissingSamplesFileDialogs(
        {[&](const std::string&, const BPath&) -> std::optional<BPath> { return pathOf("X", true); }, {}});
    std::vector<std::string> choices;
    // An ASSERT that fails in here leaves only the lambda, not the test. `choices` then stays
    // empty, and the size check after the run stops the test before choices[1] is read.
    const int32_t result = run([&](MissingSamplesDialog& dialog) {
        MissingSamplesDialogForm& form = dialog.form();
        OV::VUX::SwitchControl* duplicates = nullptr;
        ASSERT_TRUE(form.getControlAs(duplicates, MissingSamplesDialogForm::kCheckDuplicatesId));
        // Must be on before the search starts: without the duplicate check the first match would
        // be taken and no choice offered.
        duplicates->setState(1);
        press(dialog, MissingSamplesDialogForm::kBrowseFolderId);
        // Passes until the folders to choose from are listed.
        ASSERT_TRUE(dialog_test_support::waitUntil([&] {
            application_.runPass(std::chrono::milliseconds(1));
            clock_.advanceMs(10);
            // Both conditions are needed. The search thread may have ended while the form has not
            // yet had the tick that takes its results, and until then the list still shows the
            // missing files.
            return !form.IsSearchRunning() && form.list()->getColumnTitle(0) == "possible folder";
        }));
        for (int32_t row = 0; row < form.list()->getRowCount(); ++row)
            choices.push_back(form.list()->getCellText(row, 0));
        EXPECT_EQ(form.headerLabel()->getText(), "2 file(s) were found in 2 different folders:");
        const std::string second = choices.size() == 2 ? choices[1] : "";
        // Picks the second row, which is choices[1] in the checks below. The folder is read from
        // the row's text, so the test does not depend on whether F1 or F2 is listed first.
        OV::VUX::ListEventInfo selected{0, nullptr, 1, 0};
        form.onControlEvent(MissingSamplesDialogForm::kListId, OV::VUX::ListNotice::kRowSelected, &selected);
    });
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(result, MissingSamplesDialog::kAllResolved);
    const BPath chosenFolder = BPath::FromFileSystemPath(std::filesystem::path(choices[1]), true);
    // One selection has to settle both files: each must now lie in the chosen folder.
    EXPECT_EQ(foundFor("A/s1.wav").GetFolder(), chosenFolder.GetFolder());
    EXPECT_EQ(foundFor("A/s2.wav").GetFolder(), chosenFolder.GetFolder());
}

TEST_F(MissingSamplesDialogRun, AMapResolvedFromTheStartEndsAtTheFirstTick)
{
    addMissing("A/s1.wav");
    // No such file is written: a resolvedPath that is not empty is enough for the entry to count
    // as found. With no `act` given, nothing is pressed, and the dialog has to end by itself.
    map_.begin()->second.resolvedPath = pathOf("elsewhere/s1.wav");
    EXPECT_EQ(run({}), MissingSamplesDialog::kAllResolved);
    EXPECT_EQ(header_, "0 file(s) could not be found:");
}

// Ignore this time ends with 3 (the load goes on without the files), Cancel
// with 2 (the load is given up).
TEST_F(MissingSamplesDialogRun, IgnoreThisTimeAndCancelEndItAndFindNothing)
{
    addMissing("A/s1.wav");
    addMissing("A/s2.wav");
    // Both rounds use the same map_. This works because neither button fills in a path, so the
    // second dialog opens with the same two missing files as the first.
    for (const auto& [button, result] : {std::pair{MissingSamplesDialogForm::kIgnoreId, MissingSamplesDialog::kIgnored},
                                        std::pair{MissingSamplesDialogForm::kCancelLoadId, MissingSamplesDialog::kCancelled}}) {
        // A plain copy, because a lambda cannot capture a structured binding before C++20.
        const auto id = button;
        EXPECT_EQ(run([id](MissingSamplesDialog& dialog) { press(dialog, id); }), result) << id;
        EXPECT_EQ(header_, "2 file(s) could not be found:");
        EXPECT_TRUE(foundFor("A/s1.wav").IsEmpty());
    }
}

TEST_F(MissingSamplesDialogRun, EscapeAndTheCloseBoxAreRefused)
{
    addMissing("A/s1.wav");
    const BPath start = pathOf("A", true);
    MissingSamplesDialog dialog(&resources_, &start, &map_);
    // The dialog is never run here; the two queries are sent to it directly, and it answers by
    // setting `allow` in the record to false.
    for (int32_t query : {OV::UIA::WindowEvent::kCancelQuery, OV::UIA::WindowEvent::kCloseQuery}) {
        OV::UIA::QueryRecord record;
        dialog.onEvent(query, &record, 0);
        EXPECT_FALSE(record.allow) << query;
    }
}

// The desktop search walks the user's home: a sample moved anywhere below it is found.
TEST_F(MissingSamplesDialogRun, TheDesktopSearchFindsTheSampleInTheHome)
{
    testing_support::EnvironmentScope environment;
    // HOME points into the temporary folder, so the walk sees only the test's tree and not the
    // home of whoever runs the tests.
    environment.set("HOME", (folder_.path() / "home").string());
    writeFile("home/Music/Kit/s1.wav");
    addMissing("A/s1.wav");
    EXPECT_EQ(run([](MissingSamplesDialog& dialog) {
                  OV::VUX::SwitchControl* desktop = nullptr;
                  ASSERT_TRUE(dialog.form().getControlAs(desktop, MissingSamplesDialogForm::kDesktopSearchId));
                  EXPECT_TRUE(desktop->isVisible());
                  press(dialog, MissingSamplesDialogForm::kDesktopSearchId);
              }),
              MissingSamplesDialog::kAllResolved);
    EXPECT_EQ(foundFor("A/s1.wav"), pathOf("home/Music/Kit/s1.wav"));
}

// Without a home (nor a library) there is nothing to search: no button.
TEST_F(MissingSamplesDialogRun, TheDesktopSearchButtonIsAbsentWithNothingToSearch)
{
    testing_support::EnvironmentScope environment;
    // The folder is never created: a HOME that is set but names no existing folder counts as no
    // home.
    environment.set("HOME", (folder_.path() / "no-such-home").string());
    addMissing("A/s1.wav");
    const BPath start = pathOf("A", true);
    MissingSamplesDialog dialog(&resources_, &start, &map_);
    OV::VUX::SwitchControl* desktop = nullptr;
    ASSERT_TRUE(dialog.form().getControlAs(desktop, MissingSamplesDialogForm::kDesktopSearchId));
    EXPECT_FALSE(desktop->isVisible());
    EXPECT_FALSE(desktop->isEnabled());
}

TEST_F(MissingSamplesDialogRun, SearchDatabaseWithoutLocationsSaysSoAndStartsNothing)
{
    BAppSettings::Get().searchDbCustomFolders.clear();
    // The box straight to the test's handler, not through the service.
    BMessage::DestroyMessageService();
    std::string said;
    // The handler writes to a local of this test, so it is taken out again below before that local
    // ends.
    OV::GP::setMessageBoxHandler([&said](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        said = std::string(text);
        return 0;
    });
    addMissing("A/s1.wav");
    const BPath start = pathOf("A", true);
    {
        // The dialog lives in its own block, so it is gone before the handler is removed and the
        // message service started again.
        MissingSamplesDialog dialog(&resources_, &start, &map_);
        press(dialog, MissingSamplesDialogForm::kSearchDatabaseId);
        EXPECT_FALSE(dialog.form().IsSearchRunning());
    }
    OV::GP::setMessageBoxHandler({});
    BMessage::StartService(std::this_thread::get_id(), "Tessaro");
    EXPECT_EQ(said, "Please add a path to the database locations under Search / DB in the Options first!");
}

// The dialog as it opens for two missing files of an instrument; the texts are
// drawn by FreeType, hence the small tolerance.
TEST_F(MissingSamplesDialogRun, TheDialogAsItOpens)
{
    // A home to search: the desktop search's button shows.
    testing_support::EnvironmentScope environment;
    environment.set("HOME", folder_.path().string());
    // Uses fixed paths in a map of its own instead of map_, whose paths contain the temporary
    // folder's name; text drawn from those could differ from run to run.
    MissingFileTable map;
    for (const char* missing : {"/Libraries/Grand Piano/Samples/C4.wav", "/Libraries/Grand Piano/Samples/D4.wav"}) {
        const BPath key = BPath::FromFileSystemPath(missing);
        map.emplace(key, PathMapEntry(key));
    }
    const BPath start = BPath::FromFileSystemPath("/Libraries/Grand Piano", true);
    MissingSamplesDialog dialog(&resources_, &start, &map);
    OV::VUX::Form& form = dialog.form();
    const OV::UIA::Size size = form.getSize();
    // Checked before painting, as a form of another width could not match the stored picture
    // anyway.
    ASSERT_EQ(size.width, 560);
    OV::UIA::Picture canvas;
    ASSERT_TRUE(canvas.setSize(size.width, size.height, true));
    canvas.clear(0xFF000000);
    form.paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, size.width, size.height}));
    testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                testing_support::besideProgramText(TESSARODIALOGS_TEST_DATA),
                                                "content-missing", "tessarodialogs_tests", 16);
}

} // namespace missing_samples_dialog_test
