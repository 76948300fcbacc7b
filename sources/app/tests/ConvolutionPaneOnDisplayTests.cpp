// The convolution's waveform pane in the running program on a test X
// server, playing on the WAV-file device: an instrument whose insert chain
// holds a convolution of a spike shows the impulse under its envelope; the
// envelope's first handle dragged down by the pointer lowers the note heard,
// and the edit strip's undo brings it back.

#include "app/InstrumentMaker.h"
#include "app/tests/AppTestEnvironment.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <string>

namespace convolution_pane_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 480.0;

// Rack coordinates: the header's edit switch; a section bar of the
// unscrolled edit view, then with the view scrolled to its end the one that
// opens the insert chain, and its first slot (the convolution); and with the
// panel open and the view at its end, the envelope's first handle and the
// edit strip's undo.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kFirstBarX = 324;
constexpr int kFirstBarY = 422;
constexpr int kInsertBarX = 105;
constexpr int kInsertBarY = 413;
constexpr int kSlotX = 105;
constexpr int kSlotY = 317;
constexpr int kScrollNotches = 20;
constexpr int kHandleX = 21;
constexpr int kHandleY = 341;
constexpr int kHandleDrop = 30;
constexpr int kUndoX = 426;
constexpr int kUndoY = 17;

// A mono 16-bit WAV file's bytes: a spike of half scale, then silence.
std::string SpikeWav(uint32_t rate, uint32_t frames)
{
    const uint32_t data = frames * 2;
    const auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string bytes = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) +
                        u16(2) + u16(16) + "data" + u32(data);
    bytes.append(data, char(0));
    bytes[45] = char(0x40);
    return bytes;
}

// The level of 0.2 s of the note from `start`, 0.1 s after it began, in dB.
double HeldDb(const app_test::Recording& recording, size_t start)
{
    double sum = 1e-30;
    const size_t begin = start + recording.rate / 10;
    const size_t end = std::min(recording.frames.size(), begin + recording.rate / 5);
    for (size_t i = begin; i < end; ++i) sum += double(recording.frames[i]) * recording.frames[i];
    return 10.0 * std::log10(sum / double(end - begin));
}

class ConvolutionPaneOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard()) return;
        ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
            store.set(key, "disableUndo", platform::SettingsValue::uint32(0));
        }));
        InstrumentSpec instrument = ToneInstrument("Convolved", kRate, kTonePitch);
        home_.write("spike.wav", SpikeWav(kRate, 4800));
        instrument.insertImpulse = home_.path() / "spike.wav";
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "convolved.qzi", "irpane"));
        shotHeight_ = 560;
    }
    // "z" held for half a second, then a quarter of silence; the frame the note began at.
    size_t PlayNote()
    {
        Xdo({"windowfocus", "--sync", window_});
        const size_t start = RecordedFrames();
        Xdo({"keydown", "z"});
        Play(kRate / 2);
        Xdo({"keyup", "z"});
        Play(kRate / 4);
        return start;
    }
    void ScrollAllTheWayDown()
    {
        MoveTo(600, 230);
        for (int i = 0; i < kScrollNotches; ++i) Xdo({"click", "5"});
    }
};

TEST_F(ConvolutionPaneOnDisplay, TheEnvelopesFirstHandleDraggedDownLowersTheNoteAndUndoBringsItBack)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    TypeKeyboardSwitchWord();
    ClickAt(kFirstBarX, kFirstBarY);
    ScrollAllTheWayDown();
    ClickAt(kInsertBarX, kInsertBarY);
    ScrollAllTheWayDown();
    ClickAt(kSlotX, kSlotY);
    ScrollAllTheWayDown();
    MoveTo(600, 20);
    ExpectGolden("convolution-pane");

    const size_t before = PlayNote();
    MoveTo(kHandleX, kHandleY);
    Xdo({"mousedown", "1"});
    for (int d = 2; d <= kHandleDrop; d += 2) DragTo(kHandleX, kHandleY + d);
    Xdo({"mouseup", "1"});
    MoveTo(600, 20);
    ExpectGolden("convolution-pane-handle-down");
    const size_t lowered = PlayNote();
    ClickAt(kUndoX, kUndoY);
    const size_t undone = PlayNote();

    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const double heard = HeldDb(*recording, before);
    const double down = HeldDb(*recording, lowered);
    EXPECT_GT(heard, -40.0) << "the tone and its copy";
    EXPECT_LT(down, heard - 2.0) << heard << " dB, then " << down << " dB";
    EXPECT_NEAR(HeldDb(*recording, undone), heard, 0.5) << "undone";
}

} // namespace convolution_pane_on_display_tests
