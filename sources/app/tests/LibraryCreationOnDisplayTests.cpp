// The expert tab's library-creation page of the program on a test X server:
// offered with the authors' feature switch on, it packs the library typed
// into its fields on a thread of its own, the window drawing on, and its
// status line ends with the outcome; Cancel stops a run, and Save and Load
// keep the fields in a settings file.

#include "app/InstrumentMaker.h"
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/SineBurstWav.h"
#include "app/tests/XwdPicture.h"
#include "platform/SettingsStore.h"
#include "platform/SimulatedAudioDriver.h"
#include "testing/PngFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace library_creation_on_display_tests {

namespace fs = std::filesystem;
using app_test::ProgramRun;

constexpr int kBrowserTop = app_test::kMenuBarHeight + app_test::kHeaderHeight;
constexpr int kExpertTabX = 226;
// The tab opens on its groups; the page's button is the row's last.
constexpr int kCreateLibButtonX = 267;
constexpr int kPageButtonsY = kBrowserTop + 46;
// The page lies 60 pixels down the tab.
constexpr int kPageTop = kBrowserTop + 60;
constexpr int kSourceFieldY = kPageTop + 55;
constexpr int kDestinationFieldY = kPageTop + 99;
constexpr int kLibraryNameFieldY = kPageTop + 125;
constexpr int kMonolithNameFieldY = kPageTop + 149;
constexpr int kClearSourceX = 272;
constexpr int kButtonsY = kPageTop + 179;
constexpr int kCreateX = 58;
constexpr int kCreateY = kButtonsY;
constexpr int kCancelX = 166;
constexpr int kSaveX = 245;
constexpr int kLoadX = 294;
constexpr const char* kCreateLibSwitchName = "62d8f0b4a91c3e57d2a0f6c84b1e937a5d0c2e6f";

// Every file below `folder` with its bytes.
std::map<fs::path, std::string> FilesBelow(const fs::path& folder)
{
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().lexically_relative(folder)] =
            entry.is_directory() ? "folder" : std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

class LibraryCreationOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        source_ = home_.path() / "Src";
        destination_ = home_.path() / "Dest";
        fs::create_directories(source_ / "Samples");
        fs::create_directories(source_ / "Instruments");
        fs::create_directories(destination_);
        home_.write("Src/Lib.qzlb", "library");
        home_.write("Src/Samples/tone.wav", app_test::SineBurstWav(48000, 24000, 0, 440.0, 0.5));
        InstrumentSpec instrument;
        instrument.name = "Tone";
        InstrumentZoneSpec& zone = instrument.zones.emplace_back();
        zone.sample = source_ / "Samples" / "tone.wav";
        std::string error;
        ASSERT_TRUE(MakeSampleInstrument(source_ / "Instruments" / "Tone.qzi", instrument, error)) << error;
    }
    void Start(bool offered)
    {
        ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [&](platform::SettingsStore& store,
                                                                     const std::string& key) {
            store.set(key, kCreateLibSwitchName, platform::SettingsValue::uint32(offered ? 1 : 0));
        }));
        run_ = std::make_unique<ProgramRun>(home_.path(),
                                            std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName},
                                            ProgramRun::Input::kNone, "create-lib", std::string(), x_->display(),
                                            std::vector<std::string>{"HOME=" + home_.path().string()});
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
        ClickOn(kExpertTabX, kBrowserTop + 16);
        if (offered) ClickOn(kCreateLibButtonX, kPageButtonsY);
    }
    void TypeInto(int y, const std::string& text)
    {
        ClickOn(150, y);
        Xdo({"key", "ctrl+a"});
        Xdo({"type", "--delay", "10", text});
        Xdo({"key", "Return"});
    }
    // The file dialog of `title` answered: `typed` into its path field (the
    // proposed name when empty), then Return.
    void AnswerFileDialog(const std::string& title, const std::string& typed)
    {
        app_test::AnswerFileDialog(*x_, *run_, title, typed);
    }
    void ExpectMatchesGolden(int top, int bottom, const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] { return testing_support::crop(WindowShot(), 0, top, app_test::kBrowserWidth, bottom - top); }, name,
            std::string(test->test_suite_name()) + "." + test->name());
    }

    fs::path source_;
    fs::path destination_;
};

TEST_F(LibraryCreationOnDisplay, CreatePacksTheTypedLibraryAndSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesGolden(kBrowserTop, kBrowserTop + 470, "create-lib-page"));
    ASSERT_NO_FATAL_FAILURE(TypeInto(kSourceFieldY, source_.string()));
    ASSERT_NO_FATAL_FAILURE(TypeInto(kDestinationFieldY, destination_.string()));
    ASSERT_NO_FATAL_FAILURE(TypeInto(kLibraryNameFieldY, "Lib"));
    ClickOn(kCreateX, kCreateY);
    // The status line, below the fields that show this run's folders.
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesGolden(kPageTop + 164, kPageTop + 266, "create-lib-packed"));
    EXPECT_TRUE(fs::is_regular_file(destination_ / "Instruments" / "Tone.qzi"));
    EXPECT_TRUE(fs::is_regular_file(destination_ / "Samples" / "Lib_0.qzx"));
    EXPECT_FALSE(fs::exists(destination_ / ".tessaro-packing"));

    // Packing again into a destination that lies inside the source is
    // refused with the reason, and the earlier library stays.
    fs::create_directories(source_ / "Out");
    ASSERT_NO_FATAL_FAILURE(TypeInto(kDestinationFieldY, (source_ / "Out").string()));
    ClickOn(kCreateX, kCreateY);
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesGolden(kPageTop + 164, kPageTop + 266, "create-lib-refused"));
    EXPECT_TRUE(fs::is_empty(source_ / "Out"));
}

// Save writes the four fields into a settings file under the name it
// proposes; Load brings them back into the fields, and a file that is no
// settings file is refused with the reason, the fields as they were.
TEST_F(LibraryCreationOnDisplay, SaveAndLoadKeepTheSettingsInAFile)
{
    const fs::path documents = home_.path() / "Documents";
    fs::create_directories(documents);
    home_.write("Documents/broken.txt", R"({"lib_creation_settings": {"library_name": 5}})");
    ASSERT_NO_FATAL_FAILURE(Start(true));
    // Folders that need not exist: only a packing asks for them.
    ASSERT_NO_FATAL_FAILURE(TypeInto(kSourceFieldY, "/libraries/Strings/Src"));
    ASSERT_NO_FATAL_FAILURE(TypeInto(kDestinationFieldY, "/libraries/Strings/Packed"));
    ASSERT_NO_FATAL_FAILURE(TypeInto(kLibraryNameFieldY, "Strings"));
    ASSERT_NO_FATAL_FAILURE(TypeInto(kMonolithNameFieldY, "StrMono"));
    ClickOn(kSaveX, kButtonsY);
    ASSERT_NO_FATAL_FAILURE(AnswerFileDialog("Save Text file", ""));
    const fs::path saved = documents / "Strings_settings.txt";
    ASSERT_TRUE(app_test::WaitFor([&] { return fs::is_regular_file(saved); })) << run_->err();
    const std::string text = home_.read("Documents/Strings_settings.txt");
    for (const char* member : {R"("library_name": "Strings")", R"("value0": "/libraries/Strings/Packed")",
                               R"("value0": "/libraries/Strings/Src")", R"("monolith_name": "StrMono")"})
        EXPECT_NE(text.find(member), std::string::npos) << member << " in\n" << text;

    // Changed fields stay when the file is refused.
    ClickOn(kClearSourceX, kSourceFieldY);
    ASSERT_NO_FATAL_FAILURE(TypeInto(kLibraryNameFieldY, "Changed"));
    ClickOn(kLoadX, kButtonsY);
    ASSERT_NO_FATAL_FAILURE(AnswerFileDialog("Locate Text File", (documents / "broken.txt").string()));
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesGolden(kPageTop + 26, kPageTop + 266, "create-lib-settings-refused"));

    ClickOn(kLoadX, kButtonsY);
    ASSERT_NO_FATAL_FAILURE(AnswerFileDialog("Locate Text File", saved.string()));
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesGolden(kPageTop + 26, kPageTop + 266, "create-lib-settings-loaded"));
}

// Cancel pressed while a packing reads the library's instruments: the run
// stops, says so, and the destination holds what it held before, an earlier
// library's files included.
TEST_F(LibraryCreationOnDisplay, CancelStopsAPackingAndLeavesTheDestinationAsItWas)
{
    // So many instruments that the run reads them long after Cancel was taken
    // in: a whole run takes some thirty times what a cancelled one does.
    constexpr int kInstruments = 500;
    fs::create_directories(source_ / "Instruments" / "More");
    for (int i = 0; i < kInstruments; ++i) {
        InstrumentSpec instrument;
        instrument.name = "Tone " + std::to_string(i);
        instrument.zones.emplace_back().sample = source_ / "Samples" / "tone.wav";
        std::string error;
        ASSERT_TRUE(MakeSampleInstrument(source_ / "Instruments" / "More" / (instrument.name + ".qzi"), instrument,
                                         error))
            << error;
    }
    home_.write("Dest/Lib.qzlb", "an earlier library");
    fs::create_directories(destination_ / "Samples");
    home_.write("Dest/Samples/Lib_0.qzx", "its samples");
    const std::map<fs::path, std::string> before = FilesBelow(destination_);
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(TypeInto(kSourceFieldY, source_.string()));
    ASSERT_NO_FATAL_FAILURE(TypeInto(kDestinationFieldY, destination_.string()));
    ASSERT_NO_FATAL_FAILURE(TypeInto(kLibraryNameFieldY, "Lib"));
    ClickOn(kCreateX, kCreateY);
    // The run has begun once its staging folder is there.
    const fs::path staging = destination_ / ".tessaro-packing";
    ASSERT_TRUE(run_->Eventually([&] { return fs::exists(staging); })) << run_->err();
    ClickOn(kCancelX, kButtonsY);
    // It ends by taking its staging folder away.
    ASSERT_TRUE(run_->Eventually([&] { return !fs::exists(staging); })) << run_->err();
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesGolden(kPageTop + 164, kPageTop + 266, "create-lib-cancelled"));
    EXPECT_EQ(FilesBelow(destination_), before);
}

// Without the switch the tab shows its empty view.
TEST_F(LibraryCreationOnDisplay, ThePageIsOfferedOnlyWithTheAuthorsSwitch)
{
    ASSERT_NO_FATAL_FAILURE(Start(false));
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesGolden(kBrowserTop, kBrowserTop + 470, "create-lib-not-offered"));
}

} // namespace library_creation_on_display_tests
