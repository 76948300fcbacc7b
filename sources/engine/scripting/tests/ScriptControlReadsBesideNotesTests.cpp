// A panel (and the host, for a parameter name) reading a script's controls
// in a tight loop on its own thread while notes arrive: every note the script passes on starts on the frame it
// was sent for, at each host buffer length and after a rate change, and the
// reads see the controls the script declared.

#include "engine/processing/BEventStage.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "script/BScriptParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace script_control_reads_beside_notes_test {

using sample_signals::Signal;

constexpr int32_t kKnob = 2;
constexpr int32_t kLabel = 5;
// A knob's value and a label's text.
constexpr int32_t kValueCode = 1;
constexpr int32_t kKnobs = 8;
// Frames between two notes: the one before has long ended.
constexpr int32_t kSpacing = 1500;
constexpr int32_t kNotes = 12;

// Every note passes through the script; its controls stay as declared, the
// fourth knob given to the host as its parameter 3.
constexpr const char* kScript =
    "on init\n"
    "declare ui_knob $k0(0, 100, 1)\n"
    "declare ui_knob $k1(0, 100, 1)\n"
    "declare ui_knob $k2(0, 100, 1)\n"
    "declare ui_knob $k3(0, 100, 1)\n"
    "declare ui_knob $k4(0, 100, 1)\n"
    "declare ui_knob $k5(0, 100, 1)\n"
    "declare ui_knob $k6(0, 100, 1)\n"
    "declare ui_knob $k7(0, 100, 1)\n"
    "declare ui_label $title(2, 1)\n"
    "declare $notes\n"
    "$k3 := 42\n"
    "set_control_par(get_ui_id($k3), $CONTROL_PAR_AUTOMATION_ID, 3)\n"
    "set_control_par_str(get_ui_id($k3), $CONTROL_PAR_AUTOMATION_NAME, \"Depth\")\n"
    "set_text($title, \"Reads\")\n"
    "end on\n"
    "on note\n"
    "inc($notes)\n"
    "end on\n";

// Each note shows its key in the label and its velocity on the first knob.
constexpr const char* kShowingScript =
    "on init\n"
    "declare ui_knob $k0(0, 127, 1)\n"
    "declare ui_label $title(2, 1)\n"
    "declare $notes\n"
    "set_text($title, \"Reads\")\n"
    "end on\n"
    "on note\n"
    "inc($notes)\n"
    "set_text($title, \"note \" & $EVENT_NOTE)\n"
    "$k0 := $EVENT_VELOCITY\n"
    "end on\n";

class ScriptControlReadsBesideNotes : public engine_test::HostedGroupTest,
                                      public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        engine_test::HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        // A steady level: a note is heard from its first frame.
        ASSERT_NE(AddZone(Signal(2, std::vector<float>(size_t(44100 * 2), 0.5f))), nullptr);
        program_->RebuildKeyZoneTable();
    }

    // The host's name of its parameter `index`.
    std::string HostName(int32_t index)
    {
        std::string name;
        rack_->getParameterName(index, 64, name);
        return name;
    }
    std::string Label() { return rack_->GetScriptControlProperty(0, 0, kLabel, 0, kValueCode).text; }
    int32_t Knob(int32_t index) { return rack_->GetScriptControlProperty(0, 0, kKnob, index, kValueCode).integer; }

    // The notes' frames: each at another place in its host buffer.
    static std::vector<int32_t> NoteFrames()
    {
        std::vector<int32_t> frames;
        for (int32_t n = 0; n < kNotes; ++n)
            frames.push_back(400 + n * kSpacing + (n * 37) % 101);
        return frames;
    }

    // The frame each note is first heard on (-1 when not heard before the next).
    std::vector<int32_t> Onsets(uint32_t length)
    {
        std::vector<Event> events;
        for (const int32_t frame : NoteFrames()) {
            events.push_back({frame, 0x90, 60, 100});
            events.push_back({frame + 300, 0x80, 60, 0});
        }
        const Signal out = Play(events, kNotes * kSpacing + 1000, int32_t(length));
        std::vector<int32_t> onsets;
        for (const int32_t frame : NoteFrames()) {
            int32_t heard = -1;
            for (int32_t f = frame - 50; f < frame + kSpacing - 100 && heard < 0; ++f)
                if (std::fabs(out[0][size_t(f)]) > 1e-3f)
                    heard = f;
            onsets.push_back(heard);
        }
        return onsets;
    }
};

TEST_P(ScriptControlReadsBesideNotes, EveryNoteStartsOnItsFrameWhileAnotherThreadReadsTheControls)
{
    ASSERT_NO_FATAL_FAILURE(CompileScript(kScript));
    const std::string hostName = HostName(3);
    EXPECT_NE(hostName.find("Depth"), std::string::npos) << hostName;
    const uint32_t length = GetParam();
    const std::vector<int32_t> frames = NoteFrames();
    std::atomic<bool> stop{false};
    std::atomic<int64_t> reads{0};
    std::atomic<int32_t> wrong{0};
    std::thread panel([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            for (int32_t k = 0; k < kKnobs; ++k)
                if (Knob(k) != (k == 3 ? 42 : 0))
                    wrong.fetch_add(1, std::memory_order_relaxed);
            if (Label() != "Reads" || rack_->GetScriptControlCount(0, 0, kKnob) != kKnobs || HostName(3) != hostName)
                wrong.fetch_add(1, std::memory_order_relaxed);
            rack_->TakeScriptPropertiesChanged(0, 0);
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // The reader is at work before the first note and after the last.
    while (reads.load() < 10)
        std::this_thread::yield();
    const std::vector<int32_t> first = Onsets(length);
    ChangeDeviceRate(48000.0f);
    const std::vector<int32_t> second = Onsets(length);
    const int64_t readsDone = reads.load();
    while (reads.load() < readsDone + 10)
        std::this_thread::yield();
    stop = true;
    panel.join();

    EXPECT_EQ(wrong.load(), 0);
    for (size_t n = 0; n < frames.size(); ++n) {
        EXPECT_EQ(first[n], frames[n]) << "note " << n << " at 44.1 kHz";
        EXPECT_EQ(second[n], frames[n]) << "note " << n << " at 48 kHz";
    }
    int32_t notes = -1;
    ASSERT_TRUE(program_->GetScriptEngine(0)->ReadIntByName("$notes", 0, notes));
    EXPECT_EQ(notes, 2 * kNotes);
}

// The script changes the controls on every note while the reader reads: each
// text read is one the script wrote, whole; the panel's own write and the
// last note's values read back once the notes are done.
TEST_P(ScriptControlReadsBesideNotes, ReadsFollowTheScriptsChangesAndNeverSeeAHalfWrittenText)
{
    ASSERT_NO_FATAL_FAILURE(CompileScript(kShowingScript));
    std::atomic<bool> stop{false};
    std::atomic<int32_t> wrong{0};
    std::thread panel([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            const std::string text = Label();
            const bool shown = text == "Reads" || text == "note 60" || text == "note 64" || text == "note 67";
            const int32_t velocity = Knob(0);
            if (!shown || (velocity != 0 && velocity != 90 && velocity != 100 && velocity != 110))
                wrong.fetch_add(1, std::memory_order_relaxed);
        }
    });
    Play({{100, 0x90, 60, 90}, {900, 0x90, 64, 100}, {1700, 0x90, 67, 110}, {1750, 0x80, 60, 0}}, 3000,
         int32_t(GetParam()));
    stop = true;
    panel.join();
    // The buffers render faster than their time: a reader put aside while
    // it held the controls keeps the notes waiting past the last of them.
    // With the reader gone, one buffer runs every note that waited.
    Render(GetParam(), GetParam());
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(Label(), "note 67");
    EXPECT_EQ(Knob(0), 110);

    rack_->SetScriptControlValue(0, 0, kKnob, 0, 33);
    EXPECT_EQ(Knob(0), 33);
}

// A reader that holds the controls for the whole of the notes (put aside
// by the system while it copies them): the notes wait, none runs and none
// is lost; the first buffer after it lets go runs all three.
TEST_P(ScriptControlReadsBesideNotes, NotesThatWaitedForAReaderAllRunOnceItLetsGo)
{
    ASSERT_NO_FATAL_FAILURE(CompileScript(kShowingScript));
    const auto notes = [&] {
        int32_t count = -1;
        EXPECT_TRUE(program_->GetScriptEngine(0)->ReadIntByName("$notes", 0, count));
        return count;
    };
    {
        std::lock_guard<std::mutex> reader(rack_->GetEventStage().GetScriptControlLock(0));
        Play({{100, 0x90, 60, 90}, {900, 0x90, 64, 100}, {1700, 0x90, 67, 110}, {1750, 0x80, 60, 0}}, 3000,
             int32_t(GetParam()));
        EXPECT_EQ(notes(), 0);
    }
    EXPECT_EQ(Label(), "Reads");
    EXPECT_EQ(Knob(0), 0);
    Render(GetParam(), GetParam());
    EXPECT_EQ(notes(), 3);
    EXPECT_NE(Label(), "Reads");
    EXPECT_NE(Knob(0), 0);
}

// The same for a multi script, which sees every note before the
// instrument. Without a reader each note is heard from its own buffer; with
// a panel reading its label and knob on its own thread every read is whole,
// and one buffer after the reader stops every note that met it has run.
TEST_P(ScriptControlReadsBesideNotes, AMultiScriptsControlsReadBesideItsNotesAreWhole)
{
    rack_->GetRack()->GetScriptSlots().Get(0)->text = "on init\n"
                                                       "declare ui_knob $k0(0, 127, 1)\n"
                                                       "declare ui_label $title(2, 1)\n"
                                                       "declare $notes\n"
                                                       "set_text($title, \"Reads\")\n"
                                                       "end on\n"
                                                       "on midi_in\n"
                                                       "if ($MIDI_COMMAND = 144)\n"
                                                       "inc($notes)\n"
                                                       "set_text($title, \"note \" & $MIDI_BYTE_1)\n"
                                                       "$k0 := $MIDI_BYTE_2\n"
                                                       "end if\n"
                                                       "end on\n";
    rack_->RefreshMultiScripts(0b1);
    BScriptParser* multi = rack_->GetRack()->GetScriptEngine(0);
    ASSERT_NE(multi, nullptr);
    ASSERT_EQ(multi->GetErrorText(), "");
    const auto label = [&] { return rack_->GetScriptControlProperty(-1, 0, kLabel, 0, kValueCode).text; };
    const auto knob = [&] { return rack_->GetScriptControlProperty(-1, 0, kKnob, 0, kValueCode).integer; };
    const auto notes = [&] {
        int32_t count = -1;
        EXPECT_TRUE(multi->ReadIntByName("$notes", 0, count));
        return count;
    };
    const std::vector<int32_t> frames = {100, 900, 1700};
    const std::vector<Event> events = {{100, 0x90, 60, 90},  {400, 0x80, 60, 0},    {900, 0x90, 64, 100},
                                       {1200, 0x80, 64, 0},  {1700, 0x90, 67, 110}, {1750, 0x80, 60, 0},
                                       {2400, 0x80, 67, 0}};
    const Signal out = Play(events, 3000, int32_t(GetParam()));
    for (const int32_t frame : frames) {
        float peak = 0.0f;
        for (int32_t f = frame; f < frame + int32_t(GetParam()) + 250; ++f)
            peak = std::max(peak, std::fabs(out[0][size_t(f)]));
        EXPECT_GT(peak, 0.1f) << "the note at " << frame;
    }
    EXPECT_EQ(notes(), 3);

    std::atomic<bool> stop{false};
    std::atomic<int32_t> wrong{0};
    std::thread panel([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            const std::string text = label();
            const bool shown = text == "Reads" || text == "note 60" || text == "note 64" || text == "note 67";
            const int32_t velocity = knob();
            if (!shown || (velocity != 0 && velocity != 90 && velocity != 100 && velocity != 110))
                wrong.fetch_add(1, std::memory_order_relaxed);
        }
    });
    Play(events, 3000, int32_t(GetParam()));
    stop = true;
    panel.join();
    // A reader put aside while it held the controls keeps the notes waiting
    // past the last of them (the buffers render faster than their time).
    Render(GetParam(), GetParam());
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(notes(), 6);
    const std::string last = label();
    EXPECT_TRUE(last == "note 60" || last == "note 64" || last == "note 67") << last;
}

// The multi script replaced again and again from the editor while a panel
// reads its controls on its own thread and notes reach it through the
// render entry: the panel reads one script's controls or the other's,
// whole, never the controls a replacement freed, and after the last swap
// the script in place answers the notes.
TEST_P(ScriptControlReadsBesideNotes, AMultiScriptReplacedWhileAPanelReadsItIsReadWhole)
{
    const std::string first = "on init\n"
                              "declare ui_knob $a0(0, 127, 1)\n"
                              "declare ui_label $title(2, 1)\n"
                              "set_text($title, \"first\")\n"
                              "end on\n"
                              "on midi_in\n"
                              "set_text($title, \"first \" & $MIDI_BYTE_1)\n"
                              "end on\n";
    const std::string second = "on init\n"
                               "declare ui_knob $b0(0, 127, 1)\n"
                               "declare ui_knob $b1(0, 127, 1)\n"
                               "declare ui_knob $b2(0, 127, 1)\n"
                               "declare ui_label $title(2, 1)\n"
                               "set_text($title, \"second\")\n"
                               "end on\n"
                               "on midi_in\n"
                               "set_text($title, \"second \" & $MIDI_BYTE_1)\n"
                               "end on\n";
    const auto label = [&] { return rack_->GetScriptControlProperty(-1, 0, kLabel, 0, kValueCode).text; };
    ASSERT_TRUE(rack_->ScriptSlotEdits().SetScriptSource(-1, 0, first.c_str(), true));
    ASSERT_EQ(label(), "first");

    std::atomic<bool> stop{false};
    std::atomic<int32_t> wrong{0};
    std::atomic<int32_t> reads{0};
    std::thread panel([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            const std::string text = label();
            const int32_t knobs = rack_->GetScriptControlCount(-1, 0, kKnob);
            const bool whole = text.empty() || text == "first" || text == "second" || text == "first 60" ||
                               text == "second 60";
            if (!whole || (knobs != 0 && knobs != 1 && knobs != 3))
                wrong.fetch_add(1, std::memory_order_relaxed);
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });
    constexpr int32_t kSwaps = 40;
    for (int32_t swap = 0; swap < kSwaps; ++swap) {
        ASSERT_TRUE(rack_->ScriptSlotEdits().SetScriptSource(-1, 0, (swap % 2 == 0 ? second : first).c_str(), true));
        Play({{10, 0x90, 60, 100}, {60, 0x80, 60, 0}}, 120, int32_t(GetParam()));
    }
    // The reader has read at least once before it stops.
    while (reads.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    stop = true;
    panel.join();
    // A note that met the reader holding the controls runs in the next buffer.
    Render(GetParam(), GetParam());
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(label(), "first 60");
    EXPECT_EQ(rack_->GetScriptControlCount(-1, 0, kKnob), 1);
}

// A note held on while a reader holds the controls for many buffers keeps
// its level; its note-off, met by the reader, ends it from the buffer the
// reader lets go in, and the release runs in the script once.
TEST_P(ScriptControlReadsBesideNotes, AHeldNoteSoundsOnWhileAReaderHoldsTheControls)
{
    ASSERT_NO_FATAL_FAILURE(CompileScript("on init\n"
                                          "declare $releases\n"
                                          "end on\n"
                                          "on release\n"
                                          "inc($releases)\n"
                                          "end on\n"));
    const int32_t length = int32_t(GetParam());
    constexpr int32_t kOn = 100;
    constexpr int32_t kReaderFrom = 2000;
    constexpr int32_t kOff = 3000;
    constexpr int32_t kReaderTo = 4000;
    std::unique_lock<std::mutex> reader(rack_->GetEventStage().GetScriptControlLock(0), std::defer_lock);
    int32_t letGo = -1;
    const Signal out = Play({{kOn, 0x90, 60, 100}, {kOff, 0x80, 60, 0}}, 6000, length, [&](int32_t at) {
        if (at >= kReaderFrom && at < kReaderTo && !reader.owns_lock()) {
            reader.lock();
        } else if (at >= kReaderTo && reader.owns_lock()) {
            reader.unlock();
            letGo = at;
        }
    });
    ASSERT_GE(letGo, kReaderTo);
    const float held = out[0][size_t(kOn + 1000)];
    ASSERT_GT(std::fabs(held), 0.1f);
    int32_t changed = -1;
    for (int32_t f = kOn + 1000; f < int32_t(out[0].size()) && changed < 0; ++f)
        if (out[0][size_t(f)] != held)
            changed = f;
    EXPECT_GE(changed, letGo) << "the note-off ran while the reader held the controls";
    EXPECT_LT(changed, letGo + 2) << "the note-off did not run once the reader let go";
    EXPECT_LT(std::fabs(out[0].back()), 1e-4f);
    int32_t releases = -1;
    ASSERT_TRUE(program_->GetScriptEngine(0)->ReadIntByName("$releases", 0, releases));
    EXPECT_EQ(releases, 1);
}

INSTANTIATE_TEST_SUITE_P(HostBuffers, ScriptControlReadsBesideNotes, ::testing::Values(1u, 17u, 100u, 441u));

} // namespace script_control_reads_beside_notes_test
