// The snapshot bar's Save in the running program on a test X server: the
// "Snapshot Saving" dialog names the new snapshot, Enter writes it into the
// instrument's user snapshot folder and the bar shows its name; the next
// Save proposes that name, which is there already, and Cancel writes nothing.

#include "app/tests/RackOnDisplayTest.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace snapshot_save_on_display_tests {

using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
// Rack coordinates: the header's "Sn" switch, then the bar's Save.
constexpr int kSnapshotViewX = 471;
constexpr int kSnapshotViewY = 88;
constexpr int kSaveX = 384;
constexpr int kSaveY = 66;
// Dialog coordinates: the name field and Cancel.
constexpr int kNameX = 180;
constexpr int kNameY = 26;
constexpr int kCancelX = 312;
constexpr int kCancelY = 89;

class SnapshotSaveOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        RackOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        ASSERT_NO_FATAL_FAILURE(StartWith(ToneInstrument("Keys", kRate, 440.0), "keys.qzi", "snapshotsave"));
    }
    void OpenDialog()
    {
        ClickAt(kSaveX, kSaveY);
        ASSERT_TRUE(WaitFor([&] {
            dialog_ = testing_support::findWindowByTitle(*x_, "Snapshot Saving");
            return !dialog_.empty();
        })) << run_->err();
        Xdo({"windowfocus", "--sync", dialog_});
    }
    void InDialog(int x, int y)
    {
        Xdo({"mousemove", "--sync", "--window", dialog_, std::to_string(x), std::to_string(y - 3)});
        Xdo({"mousemove", "--sync", "--window", dialog_, std::to_string(x), std::to_string(y)});
    }
    void ExpectDialogGolden(const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] { return app_test::ReadXwd(x_->output({"xwd", "-id", dialog_, "-silent"})); }, name,
            std::string(test->test_suite_name()) + "." + test->name());
    }
    bool DialogGone() { return testing_support::findWindowByTitle(*x_, "Snapshot Saving").empty(); }

    std::string dialog_;
};

TEST_F(SnapshotSaveOnDisplay, TheDialogNamesTheNewSnapshotAndKnowsItTheNextTime)
{
    // The instrument is named after its file.
    const std::filesystem::path user = home_.path() / "Documents" / "Orvelle" / "User Content" / "Tessaro" / "keys";
    shotHeight_ = 80;
    ClickAt(kSnapshotViewX, kSnapshotViewY);
    ExpectGolden("snapshot-save-bar");
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    ExpectDialogGolden("snapshot-save-dialog-no-name");

    InDialog(kNameX, kNameY);
    Xdo({"click", "1"});
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "20", "Soft Pad"});
    ExpectDialogGolden("snapshot-save-dialog-new-name");
    Xdo({"key", "Return"});
    ASSERT_TRUE(WaitFor([&] { return DialogGone(); }));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(user / "Soft Pad.qzsn"); })) << run_->err();
    Xdo({"mousemove", "--sync", "--window", window_, "900", "600"});
    ExpectGolden("snapshot-save-bar-soft-pad");

    const auto written = std::filesystem::last_write_time(user / "Soft Pad.qzsn");
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    ExpectDialogGolden("snapshot-save-dialog-name-exists");
    InDialog(kCancelX, kCancelY);
    Xdo({"click", "1"});
    ASSERT_TRUE(WaitFor([&] { return DialogGone(); }));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    EXPECT_EQ(std::filesystem::last_write_time(user / "Soft Pad.qzsn"), written) << "Cancel writes nothing";
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(user)) ++files;
    EXPECT_EQ(files, 1u);
}

// An instrument of a packed library (its qzlb file in the library's root)
// saves its snapshots into the library's "Snapshots" folder below its name.
class PackedLibrarySnapshotSave : public SnapshotSaveOnDisplay {
protected:
    void SetUp() override
    {
        RackOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        std::filesystem::create_directories(home_.path() / "Lib" / "Instruments");
        home_.write("Lib/Lib.qzlb", "library");
        ASSERT_NO_FATAL_FAILURE(
            StartWith(ToneInstrument("Keys", kRate, 440.0), "Lib/Instruments/keys.qzi", "snapshotsavepacked"));
    }
};

TEST_F(PackedLibrarySnapshotSave, TheDialogSavesIntoTheLibrarysSnapshotsFolder)
{
    ClickAt(kSnapshotViewX, kSnapshotViewY);
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    InDialog(kNameX, kNameY);
    Xdo({"click", "1"});
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "20", "Bright"});
    Xdo({"key", "Return"});
    ASSERT_TRUE(WaitFor([&] { return DialogGone(); }));
    const std::filesystem::path library = home_.path() / "Lib" / "Snapshots" / "keys";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(library / "Bright.qzsn"); })) << run_->err();
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "Documents" / "Orvelle" / "User Content" / "Tessaro"));
}

} // namespace snapshot_save_on_display_tests
