// The wave editor's Sample Editor tab in the running program on a test X
// server, playing on the WAV-file device: Crop without a selection shows
// "Nothing selected!"; a selection dragged over the waveform and typed
// exact (frames 1000 to 5000) is cropped, the edited file holds those
// frames of the source and Play auditions 4000 frames; Undo gives the zone
// its own file back, untouched, and Play the whole sample again.

#include "app/InstrumentMaker.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/SineBurstWav.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace sample_edit_tab_on_display_tests {

using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
constexpr int kFrames = 10000;
constexpr int kFrom = 1000;
constexpr int kTo = 5000;

// In rack coordinates: the header's edit switch, the tab bar's wave-editor
// switch, the editor's Play under it and its "Sample Editor" tab.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kWaveSwitchX = 199;
constexpr int kWaveSwitchY = 119;
constexpr int kPlayX = 43;
constexpr int kTransportY = 174;
constexpr int kEditTabX = 322;
constexpr int kEditTabY = 198;
// The tab's Crop and Undo, its selection Start and Length fields.
constexpr int kCropX = 98;
constexpr int kCropY = 262;
constexpr int kUndoX = 34;
constexpr int kUndoY = 282;
constexpr int kFieldsX = 514;
constexpr int kStartY = 242;
constexpr int kLengthY = 282;
// Across the waveform, below its time scale.
constexpr int kWaveY = 400;

std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SampleEditTabOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        InstrumentSpec instrument;
        instrument.name = "Short";
        source_ = app_test::SineBurstWav(kRate, kFrames, 0, 480.0, 0.4);
        home_.write("short.wav", source_);
        InstrumentZoneSpec& zone = instrument.zones.emplace_back();
        zone.sample = home_.path() / "short.wav";
        zone.low = 0;
        zone.high = 127;
        zone.root = 60;
        shotHeight_ = 460;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "short.qzi", "sampleedit"));
    }
    // Double click on the field, the number, Return.
    void TypeInto(int x, int y, int value)
    {
        MoveTo(x, y);
        Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
        Xdo({"type", "--delay", "30", "--", std::to_string(value)});
        Xdo({"key", "Return"});
    }
    // The wave files the edits wrote beside the sample.
    std::vector<std::filesystem::path> EditedFiles() const
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(home_.path()))
            if (entry.path().filename().string().rfind("short-", 0) == 0 && entry.path().extension() == ".wav")
                files.push_back(entry.path());
        return files;
    }
    // The box shown, answered with its default button. It holds the program
    // until then: its words are the panel tests' to read.
    void AnswerTheBox()
    {
        std::string box;
        ASSERT_TRUE(WaitFor([&] { return !(box = app_test::FindBox(*x_)).empty() || !run_->running(); }))
            << run_->out() << run_->err();
        ASSERT_TRUE(app_test::WaitUntilViewable(*x_, box));
        Xdo({"key", "--window", box, "Return"});
        ASSERT_TRUE(WaitFor([&] { return app_test::FindBox(*x_).empty(); })) << "the box took no key";
        // Its loop has ended too: a gesture sent before would meet the
        // window the box still held.
        WaitUntilSettled();
    }
    // Play, and the recording grown by the sample's length and half a second.
    void Audition()
    {
        ClickAt(kPlayX, kTransportY);
        ASSERT_NO_FATAL_FAILURE(Play(kFrames + kRate / 2));
    }

    std::string source_;
};

TEST_F(SampleEditTabOnDisplay, CropKeepsTheDraggedAndTypedFramesAndUndoGivesTheSampleBack)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kWaveSwitchX, kWaveSwitchY);
    WaitUntilSettled();
    ClickAt(kEditTabX, kEditTabY);
    MoveTo(400, 100);
    ExpectGolden("sample-edit-tab");

    ClickAt(kCropX, kCropY);
    ASSERT_NO_FATAL_FAILURE(AnswerTheBox());
    EXPECT_TRUE(EditedFiles().empty());

    // Roughly by the mouse, then exact in the tab's fields.
    MoveTo(30, kWaveY);
    Xdo({"mousedown", "1"});
    for (int x = 50; x <= 150; x += 25) DragTo(x, kWaveY);
    Xdo({"mouseup", "1"});
    TypeInto(kFieldsX, kLengthY, kTo - kFrom);
    TypeInto(kFieldsX, kStartY, kFrom);
    MoveTo(400, 100);
    ExpectGolden("sample-edit-selected");
    ClickAt(kCropX, kCropY);
    // The first edit of the run asks whether edited samples are kept.
    ASSERT_NO_FATAL_FAILURE(AnswerTheBox());
    ASSERT_TRUE(WaitFor([&] { return !EditedFiles().empty() || !run_->running(); })) << run_->out() << run_->err();
    MoveTo(400, 100);
    ExpectGolden("sample-edit-cropped");
    const std::vector<std::filesystem::path> edited = EditedFiles();
    ASSERT_EQ(edited.size(), 1u);
    // Read while the program runs: the zone plays it, so it is whole.
    const std::optional<app_test::Recording> cropped = app_test::DecodeWithSox(edited[0]);

    const size_t beforeCropped = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(Audition());
    ClickAt(kUndoX, kUndoY);
    MoveTo(400, 100);
    ExpectGolden("sample-edit-undone");
    const size_t beforeUndone = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(Audition());
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    EXPECT_FALSE(std::filesystem::exists(edited[0])) << "an edit no saved instrument keeps goes with the exit";

    const std::optional<app_test::Recording> original = app_test::DecodeWithSox(home_.path() / "short.wav");
    ASSERT_TRUE(original.has_value() && cropped.has_value());
    ASSERT_EQ(cropped->frames.size(), size_t(kTo - kFrom));
    for (size_t f = 0; f < cropped->frames.size(); ++f)
        ASSERT_EQ(cropped->frames[f], original->frames[kFrom + f]) << "frame " << f;
    EXPECT_EQ(ReadBytes(home_.path() / "short.wav"), source_) << "the sample's own file is untouched";

    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 2u) << "the cropped zone, then the whole one\n" << run_->out() << run_->err();
    EXPECT_GE(sounds[0].first, beforeCropped);
    EXPECT_NEAR(double(sounds[0].second - sounds[0].first), double(kTo - kFrom), 2.0);
    EXPECT_GE(sounds[1].first, beforeUndone);
    EXPECT_NEAR(double(sounds[1].second - sounds[1].first), double(kFrames), 2.0);
}

} // namespace sample_edit_tab_on_display_tests
