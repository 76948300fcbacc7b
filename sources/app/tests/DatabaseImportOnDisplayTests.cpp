// The start-up import of new database dumps on a test X server: while the
// window is open its progress dialog stands over it until the last dump is
// in, and then it is gone; without the window the same import runs unseen.

#include "app/BApp.h"
#include "app/BWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/ContentFolders.h"
#include "formats/files/DatabaseFolders.h"
#include "gp/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/SimulatedAudioDriver.h"
#include "tessaroui/database/DatabaseStartup.h"
#include "tessaroui/dialogs/DBJobProgressDialog.h"
#include "testing/SharedXvfbServer.h"
#include "tslibs/attributedb/CacheFiles.h"
#include "tslibs/attributedb/Database.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/NestedLoop.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/forms/Form.h"
#include "vux/resource/ResourceManager.h"

#include "../../formats/files/tests/FolderTestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace database_import_on_display_test {

// Two ways of running the import are checked against a real X server, with the window list read
// from xwininfo. The first fixture works in-process: it points the content folder at its own
// temporary directory, writes dumps there and puts its own nested loop runner in place, so it can
// look at the server between passes while RunLibraryDatabaseImport has control. The second starts
// the program as a separate process, so it prepares settings on disk beforehand and can only watch
// from outside. Process-wide state touched by the first fixture, such as DISPLAY and the custom
// folders, is put back in TearDown.
constexpr int kDumps = 12;

// Only lines whose first word is a hexadecimal id are taken. The header line naming the root
// window starts with another word, so the root is left out and the set holds just its children.
std::set<std::string> TopLevelWindows(const testing_support::XvfbServer& x)
{
    std::set<std::string> ids;
    std::istringstream tree(x.output({"xwininfo", "-root", "-children"}));
    for (std::string line; std::getline(tree, line);) {
        std::istringstream words(line);
        std::string id;
        if (words >> id && id.starts_with("0x"))
            ids.insert(id);
    }
    return ids;
}

// Each write puts a new file in the manifest's place.
ino_t InodeOf(const std::string& file)
{
    struct stat status {};
    // Zero stands for a file that can't be read, which the test takes as no manifest.
    return stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A window can be listed in the tree without being mapped, so being listed isn't enough to count
// as seen.
bool Viewable(const testing_support::XvfbServer& x, const std::string& id)
{
    return x.output({"xwininfo", "-id", id}).find("IsViewable") != std::string::npos;
}

class DatabaseImportOnDisplay : public testing::Test {
protected:
    void SetUp() override
    {
        std::string reason;
        x_ = testing_support::sharedXvfbServer(reason);
        // A skip leaves SetUp here, but TearDown still runs; the null x_ tells it that nothing was
        // changed.
        if (x_ == nullptr)
            GTEST_SKIP() << reason;
        // Copied into a string at once, because the setenv below may invalidate the pointer from
        // getenv.
        if (const char* previous = std::getenv("DISPLAY"))
            display_ = previous;
        setenv("DISPLAY", x_->display().c_str(), 1);
        ForgetContentFolders();
        OV::GP::Registry key;
        ASSERT_TRUE(key.open("Software\\Orvelle\\Tessaro 6 Demo Content",
                             OV::GP::Registry::KeyWrite | OV::GP::Registry::KeyCreate |
                                 OV::GP::Registry::KeyLocalMachine));
        ASSERT_TRUE(key.writeString("ContentDir", demo().string() + "/"));
        savedFolders_ = BAppSettings::Get().searchDbCustomFolders;
        BAppSettings::Get().searchDbCustomFolders.clear();
        ApplyDatabaseFolders();
        SetDatabaseNoticeHandler([](const std::string&) {});
    }
    void TearDown() override
    {
        if (x_ == nullptr)
            return;
        // A failed ASSERT leaves the test body early, with the frame destroyed but still
        // registered here, so the pointer is cleared again.
        DBJobProgressDialog::ShowDatabaseJobsOn(nullptr);
        while (DatabaseUserCount() > 0)
            ReleaseDatabase();
        SetDatabaseNoticeHandler(nullptr);
        BAppSettings::Get().searchDbCustomFolders = savedFolders_;
        ApplyDatabaseFolders();
        ForgetContentFolders();
        // An empty optional means DISPLAY was unset before, which is restored differently from a
        // set but empty value.
        if (display_)
            setenv("DISPLAY", display_->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    std::filesystem::path demo() const { return env_.Root() / "Demo"; }
    // The lookup in SoundsInDatabase uses this same string, so it must match the url written into
    // the dumps: sound(3) ends in "sounds/Sound3.qzi".
    std::string sound(int number) const
    {
        return (env_.Root() / "sounds" / ("Sound" + std::to_string(number) + ".qzi")).string();
    }

    // Dumps as the demo content's installer leaves them, one sound each.
    void WriteDumps()
    {
        std::filesystem::create_directories(demo());
        for (int number = 0; number < kDumps; ++number)
            std::ofstream(demo() / ("Pack" + std::to_string(number) + ".qdb"), std::ios::binary)
                << "<soundinfos version=\"110\"><item><url>file://" << sound(number)
                << "</url><modification-date>2013/03/05-10:11:12</modification-date><soundinfo version=\"400\">"
                   "<properties><name>Sound" << number << "</name></properties></soundinfo></item></soundinfos>";
    }

    int SoundsInDatabase()
    {
        // A negative index means the sound isn't in the database, so the result runs from 0 to
        // kDumps.
        int count = 0;
        for (int number = 0; number < kDumps; ++number)
            count += OV::DB::Database::instance().findFileItem(sound(number)) >= 0 ? 1 : 0;
        return count;
    }

    FolderTestEnvironment env_;
    testing_support::XvfbServer* x_ = nullptr;
    std::optional<std::string> display_;
    std::vector<std::string> savedFolders_;
};

TEST_F(DatabaseImportOnDisplay, TheDialogStandsOverTheWindowWhileTheDumpsAreImportedAndThenCloses)
{
    WriteDumps();
    BApp app;
    ASSERT_TRUE(app.open(OV::UIA::Application::Video::kWanted));
    // With another video driver the windows wouldn't be on this server and xwininfo would find
    // nothing.
    ASSERT_EQ(app.videoDriver(), "x11");
    ASSERT_TRUE(app.getResources()->load(1, 1));
    InitDatabase(false);
    ASSERT_TRUE(IsDatabaseReady());
    SyncDatabaseLibraries();
    ASSERT_TRUE(IsCacheImportPending()) << "the start-up check sees the new dumps";
    // Cleared so that a flag left from this check can't be mistaken for the outcome of the second
    // sync after the import.
    ClearCacheImportPending();
    {
        // The inner block destroys the frame and its forms before the resources are unloaded and
        // the application is closed.
        OV::VUX::FormManager forms;
        auto* form = new OV::VUX::Form();
        form->setSize({400, 300});
        forms.setOwnsForms(true);
        forms.appendForm(form, true);
        BWindow frame(app.getResources(), &forms);
        OV::UIA::WindowProperties properties;
        properties.setTitle("Tessaro");
        // The client area is 400 by 300 (420 - 20 by 320 - 20), the same as the form's size.
        properties.left = 20;
        properties.top = 20;
        properties.right = 420;
        properties.bottom = 320;
        properties.flags |= OV::UIA::WindowProperties::kSizeGiven | OV::UIA::WindowProperties::kClientSize |
                            OV::UIA::WindowProperties::kPositionGiven | OV::UIA::WindowProperties::kClientPosition;
        frame.Create(properties);
        ASSERT_NE(frame.impl(), nullptr);
        frame.show(true);
        DBJobProgressDialog::ShowDatabaseJobsOn(&frame);

        // Taken after the frame is shown, so that the main window isn't mistaken for the dialog.
        const std::set<std::string> before = TopLevelWindows(*x_);
        std::string dialog;
        // The -1 would also pass the later "less than kDumps" check; the assertion that a dialog
        // was found comes first and rules that out.
        int importedWhenSeen = -1;
        // The manifest as the dialog's end left it: written once, by the job's last step.
        ino_t manifestAtEnd = 0;
        // The dialog's loop, looked into before each of its passes: the job
        // steps one dump per pass at most, so the dialog is seen before the end.
        OV::UIA::setNestedLoopRunner([&](const OV::UIA::LoopCondition& done) {
            while (!done()) {
                // Once the dialog has been found the server is no longer queried, and the loop
                // only runs passes until done() holds.
                if (dialog.empty()) {
                    for (const std::string& id : TopLevelWindows(*x_))
                        if (!before.contains(id) && Viewable(*x_, id)) {
                            dialog = id;
                            importedWhenSeen = SoundsInDatabase();
                        }
                }
                app.runPass(std::chrono::milliseconds(5));
            }
            // Read before control goes back to RunLibraryDatabaseImport, so a manifest written
            // after the loop would show up as a different inode.
            manifestAtEnd = InodeOf(OV::DB::factoryManifestPath());
        });
        RunLibraryDatabaseImport();
        // The runner holds references to locals of this block and must not outlive them.
        OV::UIA::setNestedLoopRunner({});
        ASSERT_FALSE(dialog.empty()) << "no progress dialog came up";
        EXPECT_NE(manifestAtEnd, 0u) << "no manifest when the dialog ended";
        EXPECT_EQ(InodeOf(OV::DB::factoryManifestPath()), manifestAtEnd) << "the manifest was written again";
        EXPECT_LT(importedWhenSeen, kDumps) << "seen only once the import was over";
        EXPECT_EQ(SoundsInDatabase(), kDumps);
        app.runPass(std::chrono::milliseconds(5));
        // The id is looked up in the list first, so xwininfo is asked about the window only if it
        // still exists.
        const bool seenAfterEnd = TopLevelWindows(*x_).contains(dialog) &&
                       Viewable(*x_, dialog);
        EXPECT_FALSE(seenAfterEnd) << "the dialog stayed after the import";
        SyncDatabaseLibraries();
        EXPECT_FALSE(IsCacheImportPending()) << "the next start has nothing to import";

        // Once the window is gone the jobs run unseen.
        DBJobProgressDialog::ShowDatabaseJobsOn(nullptr);
        // Sound numbers 0 to 11 are already imported, so sound(kDumps), number 12, can only be
        // found if this dump was read.
        std::ofstream(demo() / "Late.qdb", std::ios::binary)
            << "<soundinfos version=\"110\"><item><url>file://" << sound(kDumps)
            << "</url><soundinfo version=\"400\"><properties><name>Late</name></properties></soundinfo></item>"
               "</soundinfos>";
        const std::set<std::string> withoutDialog = TopLevelWindows(*x_);
        // This runner fails the test as soon as it is called and returns without running a pass.
        OV::UIA::setNestedLoopRunner([&](const OV::UIA::LoopCondition&) { ADD_FAILURE() << "a loop ran"; });
        RunLibraryDatabaseImport();
        OV::UIA::setNestedLoopRunner({});
        EXPECT_GE(OV::DB::Database::instance().findFileItem(sound(kDumps)), 0);
        EXPECT_EQ(TopLevelWindows(*x_), withoutDialog);
    }
    app.getResources()->unload();
    app.close();
}

// The program itself: its window installs the dialog, which stands at least
// a tick (40 ms) per dump, so 300 dumps keep it up for 12 s or more.
class DatabaseImportOfTheProgram : public app_test::ProgramOnDisplayTest {
protected:
    static constexpr int kProgramDumps = 300;

    bool DialogUp() const
    {
        std::istringstream tree(x_->output({"xwininfo", "-root", "-children"}));
        // The dialog is recognised by its size in the geometry text, so a change to its size must
        // be made here too. The leading space keeps out 1360x96 and the plus sign keeps out
        // 360x960.
        for (std::string line; std::getline(tree, line);)
            if (line.find(" 360x96+") != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(DatabaseImportOfTheProgram, ItsWindowShowsTheImportOfNewDumpsUntilItEnds)
{
    const std::filesystem::path demo = home_.path() / "Demo";
    std::filesystem::create_directories(demo);
    for (int number = 0; number < kProgramDumps; ++number)
        std::ofstream(demo / ("Pack" + std::to_string(number) + ".qdb"), std::ios::binary)
            << "<soundinfos version=\"110\"><item><url>file://" << (home_.path() / "sounds").string() << "/Sound"
            << number << ".qzi</url><soundinfo version=\"400\"><properties><name>Sound" << number
            << "</name></properties></soundinfo></item></soundinfos>";
    const std::filesystem::path machine = home_.path() / "machine";
    // The program is another process, so its content folder must be saved to the settings file
    // before it starts; TESSARO_MACHINE_CONFIG then points it at this directory.
    platform::SettingsStore store((machine / "Orvelle" / "registry" / "machine.settings").string());
    store.load();
    store.set("Software\\Orvelle\\Tessaro 6 Demo Content", "ContentDir",
              platform::SettingsValue::text(demo.string() + "/"));
    ASSERT_TRUE(store.save());

    run_ = std::make_unique<app_test::ProgramRun>(
        home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName},
        app_test::ProgramRun::Input::kNone, "import", std::string(), x_->display(),
        std::vector<std::string>{"HOME=" + home_.path().string(), "TESSARO_MACHINE_CONFIG=" + machine.string()});
    ASSERT_TRUE(run_->started());
    // The dialog must be seen first, since the wait for its absence would otherwise succeed before
    // it had opened.
    EXPECT_TRUE(app_test::WaitFor([&] { return DialogUp(); })) << run_->out() << run_->err();
    EXPECT_TRUE(app_test::WaitFor([&] { return !DialogUp(); })) << "the dialog stayed";
    // The dialog would also vanish if the program had ended, so it must still be running.
    EXPECT_TRUE(run_->running());
}

} // namespace database_import_on_display_test
