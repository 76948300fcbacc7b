// Letters typed into a text field of the main window are the field's: with
// the computer keyboard playing notes, a name typed into the instrument
// header's field plays nothing, and the keyboard plays again once the field
// is left. Heard on the WAV-file device, typed with xdotool on a test X
// server.

#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <csignal>

namespace text_field_keys_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 480.0;
// The first slot's name field, in rack coordinates.
constexpr int kNameX = 191;
constexpr int kNameY = 45;

class TextFieldKeysOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        RackOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        if (!app_test::HaveSox()) GTEST_SKIP() << "sox is not installed";
        ASSERT_NO_FATAL_FAILURE(StartWith(ToneInstrument("Named", kRate, kTonePitch), "named.qzi", "fieldkeys"));
    }
};

TEST_F(TextFieldKeysOnDisplay, ANameTypedIntoTheHeaderPlaysNoNotes)
{
    TypeKeyboardSwitchWord();
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
    // "z" plays key 48 (one octave under the root: 240 Hz).
    ASSERT_NO_FATAL_FAILURE(HoldKey("z", kRate));

    ClickAt(kNameX, kNameY);
    Xdo({"key", "ctrl+a"});
    // Each of these letters is a key of the note map.
    Xdo({"type", "--delay", "40", "zsxdc"});
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    ExpectGolden("text-field-keys-name-typed");
    Xdo({"key", "Escape"});
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
    ExpectGolden("text-field-keys-name-given-back");

    ASSERT_NO_FATAL_FAILURE(HoldKey("z", kRate));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 2u) << "the notes before and after the typing only\n" << run_->out() << run_->err();
    for (const auto& [begin, end] : sounds) {
        EXPECT_GE(end - begin, size_t(kRate / 2));
        EXPECT_NEAR(app_test::MeasureSine(*recording, begin + 480, begin + 9600).frequency, kTonePitch * 0.5, 1.5);
    }
}

} // namespace text_field_keys_on_display_tests
