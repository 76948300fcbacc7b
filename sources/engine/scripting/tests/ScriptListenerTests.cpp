// Listeners as an instrument script asks for them in init: its listener
// callback runs on the frame its timer or the transport falls on, through
// the host's buffer entry, whatever the host's buffer length; a millisecond
// timer keeps its time across a device rate change.

#include "ab/InterfaceBase.h"
#include "engine/core/BScriptControlProperty.h"
#include "engine/scripting/tests/ScriptedGroupTest.h"
#include "engine/processing/tests/RenderingAudioThread.h"
#include "script/BScriptParser.h"
#include "script/ScriptStatusText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace script_listener_test {

using sample_signals::Signal;

constexpr double kListenerRate = 44100.0;

// A level the note holds from its first frame.
Signal Level(double seconds)
{
    return Signal(2, std::vector<float>(size_t(kListenerRate * seconds), 0.5f));
}

size_t FirstSounding(const std::vector<float>& x)
{
    for (size_t n = 0; n < x.size(); ++n)
        if (std::fabs(x[n]) > 0.01f)
            return n;
    return x.size();
}

class ScriptListenerCallbacks : public engine_test::ScriptedGroupTest {
protected:
    void Make()
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(float(kListenerRate)));
        ASSERT_NE(AddZone(Level(3.0)), nullptr);
        program_->RebuildKeyZoneTable();
    }

    void Controller(uint8_t number, uint8_t value)
    {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, number, value));
    }
};

class ScriptListenerTimersHeard : public ScriptListenerCallbacks, public ::testing::WithParamInterface<uint32_t> {};

// 10 ms are 441 frames at 44.1 kHz: the third tick plays the note, heard
// from frame 1323 on; the ticks count every period of what was rendered.
// At 48 kHz the same timer ticks every 480 frames from its last tick on.
TEST_P(ScriptListenerTimersHeard, MillisecondTimerFallsOnItsFrame)
{
    const uint32_t length = GetParam();
    ASSERT_NO_FATAL_FAILURE(Make());
    CompileScript("on init\ndeclare $count\ndeclare $other\n"
            "set_listener($OV_SIGNAL_TIMER_MS, 10000)\nend on\n"
            "on listener\n"
            "if ($OV_SIGNAL_TYPE = $OV_SIGNAL_TIMER_MS)\n"
            "inc($count)\n"
            "if ($count = 3)\nplay_note(60, 100, 0, 0)\nend if\n"
            "else\ninc($other)\nend if\n"
            "end on\n");
    const Signal first = Render(4410, length);
    const auto rendered = int64_t(first[0].size());
    EXPECT_EQ(FirstSounding(first[0]), 1323u);
    EXPECT_EQ(Read("$count"), (rendered - 1) / 441);
    EXPECT_EQ(Read("$other"), 0);

    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(48000.0f));
    const int64_t lastTick = (rendered - 1) / 441 * 441;
    const int32_t before = Read("$count");
    const auto later = int64_t(Render(9600, length)[0].size());
    EXPECT_EQ(Read("$count") - before, (rendered + later - 1 - lastTick) / 480);
}

INSTANTIATE_TEST_SUITE_P(HostBuffers, ScriptListenerTimersHeard, ::testing::Values(1u, 17u, 33u, 441u));

// change_listener_par moves the period from the next host buffer on and,
// with 0, ends the timer, after which it starts none; a timer below a millisecond ticks every
// millisecond; a
// compile without set_listener leaves no listener behind; refused signals
// and divisors warn and register nothing.
TEST_F(ScriptListenerCallbacks, ChangedEndedAndRefusedListeners)
{
    ASSERT_NO_FATAL_FAILURE(Make());
    CompileScript("on init\ndeclare $count\nset_listener($OV_SIGNAL_TIMER_MS, 1000)\nend on\n"
            "on controller\nchange_listener_par($OV_SIGNAL_TIMER_MS, %CC[$CC_NUM] * 1000)\nend on\n"
            "on listener\ninc($count)\nend on\n");
    Render(441, 441);
    // 1 ms: 44 frames.
    EXPECT_EQ(Read("$count"), 440 / 44);
    // The buffer that carries the controller has its ticks already: from
    // its last one, at 880, every 88 frames.
    Controller(20, 2);
    Render(882, 441);
    EXPECT_EQ(Read("$count"), 20 + (441 + 882 - 1 - 880) / 88);
    // Ended: the controller's own buffer still ticks at 1410 ... 1762.
    const int32_t before = Read("$count");
    Controller(20, 0);
    Render(441, 441);
    EXPECT_EQ(Read("$count"), before + 5);
    Render(4410, 441);
    EXPECT_EQ(Read("$count"), before + 5);
    // A change of a timer that is gone starts none.
    Controller(20, 2);
    Render(4410, 441);
    EXPECT_EQ(Read("$count"), before + 5) << "change_listener_par starts no timer";

    // Below a millisecond the timer ticks once a millisecond, 44 frames.
    CompileScript("on init\ndeclare $count\nset_listener($OV_SIGNAL_TIMER_MS, 1)\nend on\n"
            "on listener\ninc($count)\nend on\n");
    const auto rendered = int64_t(Render(4410, 441)[0].size());
    EXPECT_EQ(Read("$count"), (rendered - 1) / 44);
    CompileScript("on init\ndeclare $count\nend on\non listener\ninc($count)\nend on\n");
    Render(4410, 441);
    EXPECT_EQ(Read("$count"), 0);

    const struct {
        const char* call;
        const char* warning;
    } refused[] = {
        {"set_listener(5, 1000)", "The signal type is not valid!"},
        {"set_listener(0, 1000)", "The signal type is not valid!"},
        {"set_listener($OV_SIGNAL_TIMER_BEAT, 5)", "Beat timer divisor is not valid!"},
        {"set_listener($OV_SIGNAL_TIMER_BEAT, 48)", "Beat timer divisor is not valid!"},
    };
    for (const auto& row : refused) {
        TakeStatus();
        CompileScript(std::string("on init\ndeclare $count\n") + row.call +
                "\nend on\non listener\ninc($count)\nend on\n");
        EXPECT_NE(TakeStatus().find(row.warning), std::string::npos) << row.call;
        Render(44100, 441);
        EXPECT_EQ(Read("$count"), 0) << row.call;
    }
}

// Transport start and stop reach the callback once each, on the buffer
// where the host's transport changed; a standing transport's beat timer
// of 4 divisions ticks every 5513 frames at 120 BPM.
TEST_F(ScriptListenerCallbacks, TransportAndBeatSignals)
{
    ASSERT_NO_FATAL_FAILURE(Make());
    host_->getMasterClock()->tempo = 120.0f;
    CompileScript("on init\ndeclare $starts\ndeclare $stops\ndeclare $beats\n"
            "set_listener($OV_SIGNAL_TRANSP_START, 1)\nset_listener($OV_SIGNAL_TRANSP_STOP, 1)\n"
            "set_listener($OV_SIGNAL_TIMER_BEAT, 4)\nend on\n"
            "on listener\n"
            "select ($OV_SIGNAL_TYPE)\n"
            "case $OV_SIGNAL_TRANSP_START\ninc($starts)\n"
            "case $OV_SIGNAL_TRANSP_STOP\ninc($stops)\n"
            "case $OV_SIGNAL_TIMER_BEAT\ninc($beats)\n"
            "end select\nend on\n");
    const auto rendered = int64_t(Render(22050, 441)[0].size());
    EXPECT_EQ(Read("$beats"), (rendered - 1) / 5513);
    EXPECT_EQ(Read("$starts"), 0);
    host_->getMasterClock()->playing = 1;
    Render(441, 441);
    Render(441, 441);
    EXPECT_EQ(Read("$starts"), 1);
    EXPECT_EQ(Read("$stops"), 0);
    host_->getMasterClock()->playing = 0;
    Render(441, 441);
    Render(441, 441);
    EXPECT_EQ(Read("$starts"), 1);
    EXPECT_EQ(Read("$stops"), 1);
}

// The panel reads a label and a knob that every listener tick rewrites
// while an audio thread renders: each text read is whole and the ticks it
// shows never go back.
TEST_F(ScriptListenerCallbacks, PanelReadsWhatTheListenerWritesWhileTheAudioThreadRuns)
{
    ASSERT_NO_FATAL_FAILURE(Make());
    CompileScript("on init\ndeclare ui_label $l(1, 1)\ndeclare ui_knob $k(0, 1000000, 1)\ndeclare $n\n"
            "set_listener($OV_SIGNAL_TIMER_MS, 1000)\nend on\n"
            "on listener\ninc($n)\n$k := $n\nset_text($l, \"tick \" & $n)\nend on\n");
    const int32_t index = program_->GetProgramIndex();
    engine_test::RenderingAudioThread audio(*rack_);
    int32_t lastText = 0;
    int32_t lastValue = 0;
    for (int32_t i = 0; i < 2000; ++i) {
        const BScriptControlProperty label = rack_->GetScriptControlProperty(index, 0, 5, 0, 1);
        ASSERT_EQ(label.kind, BScriptControlProperty::kText);
        if (!label.text.empty()) {
            ASSERT_EQ(label.text.rfind("tick ", 0), 0u) << label.text;
            const int32_t shown = std::stoi(label.text.substr(5));
            ASSERT_GE(shown, lastText);
            lastText = shown;
        }
        const int32_t value = rack_->GetScriptControlProperty(index, 0, 2, 0, 1).integer;
        ASSERT_GE(value, lastValue);
        lastValue = value;
    }
    audio.WaitForBlocks(4);
    audio.Stop();
    EXPECT_GT(Read("$n"), 0);
    EXPECT_LE(lastText, Read("$n"));
}

} // namespace script_listener_test
