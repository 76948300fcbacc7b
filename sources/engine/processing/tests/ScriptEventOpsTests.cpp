// What the scripts' event operations do to real notes: an engine playing a
// sine read from a WAV file, the operations called on its note events, and
// the rendered output measured (level, pitch by zero crossings, length).

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/scripting/BScriptBridge.h"
#include "TempFolder.h"

#include "RenderedOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace script_event_ops_test {

using sample_signals::Signal;

// Calls the script bridge's event operations on notes of a real engine and measures what comes
// out. The fixture plays a sine through a path of unity gain, so level, pitch and length can be
// compared with computed numbers. Notes start in two ways: a MIDI note is rendered for one block
// and is already sounding when its id comes back, while a script note is only a pending record
// until the next render. Operations called before that render shape the note's start, and those
// called after it act on running voices.
constexpr int32_t kHostFrames = 512;
// The WAV file, the frequency measurement and the conversions from time to frames share this rate.
constexpr int32_t kRate = 44100;
// 441 Hz: 100 frames a period.
constexpr double kSineHz = 441.0;
// Long enough that the voice's own ramp has settled where levels are taken.
constexpr int32_t kSettleFrames = 16 * kHostFrames;

// Each test gets a fresh engine with one group and one zone holding the sine. The measuring
// helpers forward to rendered_output, so the tests deal only in frames, peaks and frequencies.
class ScriptEventOps : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineWithSamples::SetUp();
        SetThreads(1);
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        engine_test::MakeUnityPath(*engine, *program);
        // A three-second sine written as a WAV file and read back as the zone's data.
        Signal sine(2, std::vector<float>(size_t(3 * kRate)));
        for (size_t f = 0; f < sine[0].size(); ++f)
            sine[0][f] = sine[1][f] = float(0.5 * std::sin(2.0 * M_PI * kSineHz * double(f) / kRate));
        const auto path = folder.path() / "sine.wav";
        ASSERT_NO_FATAL_FAILURE(sample_signals::WriteWav(path, sine, kRate));
        Signal read;
        int32_t rate = 0;
        ASSERT_NO_FATAL_FAILURE(sample_signals::ReadWav(path, read, rate));
        // The expected frame counts and frequencies rest on this rate, so setup stops if the file
        // reads back with another.
        ASSERT_EQ(rate, kRate);
        ASSERT_NE(engine_test::AddSampleZone(*program, PlainSample(read)), nullptr);
        // Has to follow the adding of the zone, or the key table would not know it.
        program->RebuildKeyZoneTable();
    }

    // The left output of the next `frames` frames.
    std::vector<float> Render(int32_t frames) { return rendered_output::RenderLeft(*engine, frames, kHostFrames); }

    // The range is in frames and runs to the end of the signal when no end is given.
    static float Peak(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
    {
        return rendered_output::Peak(x, from, to);
    }

    static double Frequency(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
    {
        return rendered_output::Frequency(x, kRate, from, to);
    }

    static int64_t LastSound(const std::vector<float>& x) { return rendered_output::LastSound(x); }

    int32_t ActiveVoices() { return rendered_output::ActiveVoices(*engine); }

    // A MIDI note at key 60 started; its event id.
    int32_t StartMidiNote(int32_t key = 60)
    {
        engine->QueueMidiEvent(0x90, key, 100, 0, 0);
        // One block is rendered so that the note has its record and a running voice before the id
        // is looked up.
        Render(kHostFrames);
        for (BEngineEvent* e = engine->GetEventStage().GetNoteRecords().Head(); e != nullptr; e = e->next)
            if (e->data1 == key && e->scriptSlot < 0)
                return e->id;
        ADD_FAILURE() << "no note record for key " << key;
        return 0;
    }

    // Plays through the bridge without rendering, so the note is still pending on return. endTime
    // counts kTime units a frame, with -1 for no end of its own; followId names the note it ends
    // with, 0 for none.
    int32_t PlayScriptNote(int32_t key, int32_t endTime = -1, int32_t followId = 0)
    {
        ScriptHost::NoteRequest request;
        request.note = key;
        request.velocity = 100;
        request.endTime = endTime;
        request.followId = followId;
        return engine->GetScriptBridge().CreateScriptNote(0, 0, nullptr, request);
    }

    testing_support::TempFolder folder;
};

TEST_F(ScriptEventOps, FadeOutEndsTheNoteAfterItsTime)
{
    const int32_t id = StartMidiNote();
    ASSERT_GT(id, 0);
    ASSERT_GT(Peak(Render(kHostFrames), 0, kHostFrames), 0.1f);
    // 20 ms from frame 100 of the next block, then stopped.
    engine->GetScriptBridge().FadeOut(id, 0, 100, 20.0f, true);
    const std::vector<float> out = Render(8 * kHostFrames);
    // 20 ms are 882 frames, so the fade ends near frame 982. The last sound must lie within the
    // 100 frames before that, which catches a fade that is cut short as well as one that runs on.
    const int64_t fadeEnd = 100 + int64_t(0.020 * kRate);
    EXPECT_GT(Peak(out, 0, 100), 0.1f) << "the fade starts at its frame";
    EXPECT_LE(LastSound(out), fadeEnd);
    EXPECT_GT(LastSound(out), fadeEnd - 100);
    EXPECT_EQ(ActiveVoices(), 0);
}

TEST_F(ScriptEventOps, FadeInRisesFromSilence)
{
    const int32_t id = PlayScriptNote(60);
    // Called while the note is pending, so the voice starts at silence and no full-level sound
    // comes first.
    engine->GetScriptBridge().FadeIn(id, 0, 50.0f);
    const std::vector<float> out = Render(8 * kHostFrames);
    // 50 ms are 2205 frames. The first 200 are under a tenth of the rise, and the fourth block,
    // frames 1536 to 2047, lies near its top.
    EXPECT_LT(Peak(out, 0, 200), 0.05f);
    EXPECT_GT(Peak(out, 3 * kHostFrames, 4 * kHostFrames), 0.2f);
}

TEST_F(ScriptEventOps, VolumePanAndTuneChangeRunningVoices)
{
    const int32_t id = StartMidiNote();
    const std::vector<float> before = Render(kSettleFrames);
    // The level is taken from the last 2048 frames, about 20 periods of the sine, and later levels
    // are divided by it, so the path's absolute gain does not matter.
    const float level = Peak(before, before.size() - 2048, before.size());
    const double pitch = Frequency(before, before.size() - 4096, before.size());
    ASSERT_GT(level, 0.1f);
    EXPECT_NEAR(pitch, kSineHz, 0.5);

    engine->GetScriptBridge().SetEventPar(id, 0, 4, -6000, 0, 0); // change_vol -6 dB
    std::vector<float> out = Render(2 * kSettleFrames);
    // Volume is in thousandths of a decibel: -6000 is -6 dB, a factor of about 0.501.
    EXPECT_NEAR(Peak(out, out.size() - 2048, out.size()) / level, 0.5, 0.01);
    EXPECT_EQ(engine->GetScriptBridge().GetEventPar(id, 0, 4, 0), -6000);

    // Parameter 15 adds to what parameter 4 set: -6000 + 6000 = 0.
    engine->GetScriptBridge().SetEventPar(id, 0, 15, 6000, 0, 0); // relative: back to unity
    out = Render(2 * kSettleFrames);
    EXPECT_NEAR(Peak(out, out.size() - 2048, out.size()) / level, 1.0, 0.01);

    engine->GetScriptBridge().SetEventPar(id, 0, 6, 1200000, 0, 0); // change_tune one octave up
    out = Render(4 * kHostFrames);
    // The first block after the change is left out of the measurement. Tune is in thousandths of a
    // cent, so 1200000 is 1200 cents, one octave.
    EXPECT_NEAR(Frequency(out, kHostFrames, out.size()), 2.0 * kSineHz, 1.0);
    EXPECT_EQ(engine->GetScriptBridge().GetEventPar(id, 0, 6, 0), 1200000);

    // Parameter 17 adds to parameter 6: 1200000 - 600000 leaves half an octave up, a ratio of the
    // square root of 2, about 624 Hz.
    engine->GetScriptBridge().SetEventPar(id, 0, 17, -600000, 0, 0); // relative: half an octave down
    out = Render(4 * kHostFrames);
    EXPECT_NEAR(Frequency(out, kHostFrames, out.size()), std::sqrt(2.0) * kSineHz, 1.0);
}

TEST_F(ScriptEventOps, ExtremeVolumeAndTuneStayFinite)
{
    const int32_t id = StartMidiNote();
    for (const int32_t value : {INT32_MAX, INT32_MIN, 0}) {
        // 4 and 6 set a value while 15 and 17 add to it, so the extremes are also added to values
        // already at an extreme.
        for (const int32_t parameter : {4, 6, 15, 17}) {
            engine->GetScriptBridge().SetEventPar(id, 0, parameter, value, 0, 0);
            // The voices are checked right after the call, before rendering could hide a value
            // that was not finite for a moment.
            for (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive()) {
                EXPECT_TRUE(std::isfinite(v->volume)) << parameter << " " << value;
                EXPECT_TRUE(std::isfinite(v->eventTune) && v->eventTune > 0.0f && v->eventTune <= 65536.0f);
            }
        }
        const std::vector<float> out = Render(kHostFrames);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); }));
    }
    engine->GetScriptBridge().SetEventPar(id, 0, 6, INT32_MAX, 0, 0);
    // The ratio is capped at 65536, which is 16 octaves. 1731234 is about 1200000 / ln 2, so the
    // value read back is the capped tune, close to 19200000, and not the INT32_MAX that was passed
    // in.
    EXPECT_EQ(engine->GetScriptBridge().GetEventPar(id, 0, 6, 0), int32_t(std::lround(1731234.0 * std::log(65536.0))));
}

TEST_F(ScriptEventOps, ChangedNoteOfAPendingEventPlaysAtItsNewPitchAndTheOldKeyReleasesIt)
{
    // A MIDI note whose note a script changes before it sounds.
    engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
    // Turns the queued MIDI into a note record but starts no voice, which leaves room to change
    // the note before it sounds.
    engine->GetEventStage().ProcessIncomingMidi(kHostFrames);
    BEngineEvent* record = engine->GetEventStage().GetNoteRecords().Head();
    ASSERT_NE(record, nullptr);
    engine->GetScriptBridge().SetEventPar(record->id, 0, 7, 72, 0, 0);
    EXPECT_EQ(engine->GetScriptBridge().GetEventPar(record->id, 0, 7, 0), 72);
    // Runs the stage on the changed record, so the voice starts at key 72, twice the frequency of
    // key 60.
    engine->GetEventStage().RunEventStage(kHostFrames);
    std::vector<float> out = Render(4 * kHostFrames);
    EXPECT_NEAR(Frequency(out, 0, out.size()), 2.0 * kSineHz, 1.0);

    // The key that was pressed ends it.
    engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
    out = Render(8 * kHostFrames);
    EXPECT_EQ(ActiveVoices(), 0);
    EXPECT_LT(LastSound(out), 2 * kHostFrames);
}

TEST_F(ScriptEventOps, IgnoredEventsStartNoVoices)
{
    // By id, by a mark the note carries, and all events.
    struct Case {
        const char* name;
        bool mark;
        int32_t address; // 0: the note's id
    };
    // The mark case addresses events by the selector for mark 4, which only the first note is
    // given. An address of 0 is replaced by the first note's id below.
    const Case cases[] = {{"id", false, 0}, {"mark", true, int32_t(0x80000000u | 4u)}, {"all", false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t ignored = PlayScriptNote(60);
        const int32_t other = PlayScriptNote(64);
        if (c.mark)
            engine->GetScriptBridge().ChangeEventMarks(ignored, 0, 4, false);
        // Both notes are still pending here, so an ignored one never gets a voice that would have
        // to be stopped.
        engine->GetScriptBridge().IgnoreEvent(c.address == 0 ? ignored : c.address, 0, 0);
        Render(kHostFrames);
        int32_t voices60 = 0;
        int32_t voices64 = 0;
        for (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive()) {
            voices60 += v->noteId == ignored;
            voices64 += v->noteId == other;
        }
        EXPECT_EQ(voices60, 0);
        // Only the case that addresses all events silences the second note as well.
        EXPECT_EQ(voices64, c.address == -1 ? 0 : 1);
        // Releases all notes, and the render after it lets them end, so the next case starts
        // without voices.
        engine->GetScriptBridge().NoteOff(-1, 0, -1, 0, false, 0, true);
        Render(8 * kHostFrames);
        ASSERT_EQ(ActiveVoices(), 0);
    }
}

TEST_F(ScriptEventOps, NoteOffReleasesOnlyTheAddressedNotes)
{
    const int32_t first = PlayScriptNote(60);
    const int32_t second = PlayScriptNote(67);
    engine->GetScriptBridge().ChangeEventMarks(second, 0, 2 | 8, false);
    EXPECT_EQ(engine->GetScriptBridge().EventMarksEqual(0, second, 2), 0);
    // The marks are compared as a whole: 2 | 8 = 10 matches and 2 alone does not.
    EXPECT_EQ(engine->GetScriptBridge().EventMarksEqual(0, second, 10), 1);
    Render(kHostFrames);
    ASSERT_EQ(ActiveVoices(), 2);

    // A selector needs only a shared bit: 8 reaches the second note, whose marks are 10, and
    // leaves the unmarked first one sounding.
    engine->GetScriptBridge().NoteOff(int32_t(0x80000000u | 8u), 0, -1, 0, false, 0, false);
    Render(8 * kHostFrames);
    ASSERT_EQ(ActiveVoices(), 1);
    EXPECT_EQ(engine->GetVoicePool().GetFirstActiveVoice()->noteId, first);
    // A MIDI note-off of the key leaves a note a script played alone.
    engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
    Render(4 * kHostFrames);
    EXPECT_EQ(ActiveVoices(), 1);
    engine->GetScriptBridge().NoteOff(first, 0, -1, 0, false, 0, false);
    Render(8 * kHostFrames);
    EXPECT_EQ(ActiveVoices(), 0);
}

// Addressed by id, a note is found through a table of ids: an id whose note
// ended reaches nothing though its record's node plays a later note, and a
// note whose table cell went to a later id is still reached.
TEST_F(ScriptEventOps, AnIdReachesItsOwnNoteOnly)
{
    BScriptBridge& bridge = engine->GetScriptBridge();
    // Ends ten frames in, so the eight blocks rendered next outlast both the voice and the record.
    const int32_t ended = PlayScriptNote(60, 10 * sample_signals::kTime);
    Render(8 * kHostFrames);
    ASSERT_EQ(ActiveVoices(), 0);
    ASSERT_EQ(engine->GetEventStage().GetNoteRecords().Head(), nullptr);
    const int32_t later = PlayScriptNote(67);
    bridge.ChangeEventMarks(ended, 0, 8, false);
    bridge.FadeOut(ended, 0, 0, 1.0f, true);
    // The later note still has no marks, so the call with the ended id did not reach it; the peak
    // below shows the same for the fade.
    EXPECT_EQ(bridge.EventMarksEqual(0, later, 0), 1);
    EXPECT_GT(Peak(Render(4 * kHostFrames), 2 * kHostFrames), 0.1f);

    // The next note's id falls on `later`'s cell of the table.
    BMidiEventQueue& ids = engine->GetEventStage().GetMidiQueue();
    // Each call uses up one id. The loop stops when the id after the one just given has the same
    // remainder as `later`, and the next note takes that id.
    while ((ids.NextEventId() + 1) % BEventStage::kNoteRecordCapacity != later % BEventStage::kNoteRecordCapacity) {
    }
    const int32_t sharing = PlayScriptNote(72);
    ASSERT_EQ(sharing % BEventStage::kNoteRecordCapacity, later % BEventStage::kNoteRecordCapacity);
    bridge.ChangeEventMarks(later, 0, 8, false);
    EXPECT_EQ(bridge.EventMarksEqual(0, later, 8), 1);
    // The mark must have gone to `later` alone, although `sharing` now holds the table cell.
    EXPECT_EQ(bridge.EventMarksEqual(0, sharing, 0), 1);
    Render(kHostFrames);
    ASSERT_EQ(ActiveVoices(), 2);
    bridge.NoteOff(later, 0, -1, 0, false, 0, false);
    Render(8 * kHostFrames);
    ASSERT_EQ(ActiveVoices(), 1);
    EXPECT_EQ(engine->GetVoicePool().GetFirstActiveVoice()->noteId, sharing);
}

TEST_F(ScriptEventOps, PlayedNotesEndAtTheirEndTimeOrWithTheNoteTheyFollow)
{
    // Its own release 0.1 s in.
    PlayScriptNote(60, int32_t(0.1 * kRate) * sample_signals::kTime);
    std::vector<float> out = Render(16 * kHostFrames);
    // The release comes at frame 4410 and the sound tails off after it: the last sound is expected
    // around 4851, give or take 500 frames.
    EXPECT_NEAR(double(LastSound(out)), 0.1 * kRate + 441.0, 500.0);
    EXPECT_EQ(ActiveVoices(), 0);

    // One following a MIDI note ends with it.
    const int32_t parent = StartMidiNote(60);
    // It has no end time of its own, so the release of the MIDI note it follows is what ends it.
    PlayScriptNote(67, -1, parent);
    Render(kHostFrames);
    ASSERT_EQ(ActiveVoices(), 2);
    engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
    Render(8 * kHostFrames);
    EXPECT_EQ(ActiveVoices(), 0);
}

TEST_F(ScriptEventOps, KillPriorityMarksAndQueriesReachTheEventsAndTheirVoices)
{
    const int32_t id = StartMidiNote();
    engine->GetScriptBridge().SetKillPriority(id, 0, 5000);
    ASSERT_NE(engine->GetVoicePool().GetFirstActiveVoice(), nullptr);
    // 5000 is held at 1000, and the value reaches the voice that is already running, not just the
    // event.
    EXPECT_EQ(engine->GetVoicePool().GetFirstActiveVoice()->stealValue, 1000);
    EXPECT_EQ(engine->GetScriptBridge().GetEventStatus(0, id), 1);
    EXPECT_EQ(engine->GetScriptBridge().GetEventStatus(0, id + 1000), 0);
    // The id exists, but for instrument 0; asking for it under instrument 1 gives 0, as an unknown
    // id does.
    EXPECT_EQ(engine->GetScriptBridge().GetEventStatus(1, id), 0);
    EXPECT_EQ(engine->GetScriptBridge().GetEventPar(id, 0, 1027, 0), 0);
    EXPECT_GT(engine->GetScriptBridge().GetEventPar(id, 0, 1026, 0), 0);

    int32_t ids[4] = {};
    const int32_t second = PlayScriptNote(64);
    EXPECT_EQ(engine->GetScriptBridge().GetEventIds(0, ids, 4), 2);
    EXPECT_EQ(ids[0], id);
    EXPECT_EQ(ids[1], second);
    // The last argument is the room in the array: two notes exist, but only one id may be written.
    EXPECT_EQ(engine->GetScriptBridge().GetEventIds(0, ids, 1), 1);

    int32_t scaled = 0;
    EXPECT_TRUE(engine->GetScriptBridge().ScaleTimeWithPitch(id, 0, 1000, scaled));
    // Key 60 plays the sample at its own pitch, so the time comes back unscaled.
    EXPECT_EQ(scaled, 1000);
    // Not started yet: from its zone, a fifth up.
    const int32_t pending = PlayScriptNote(67);
    EXPECT_TRUE(engine->GetScriptBridge().ScaleTimeWithPitch(pending, 0, 1000, scaled));
    // Seven semitones up is a ratio of about 1.498, so 1000 shrinks to 667 after rounding.
    EXPECT_EQ(scaled, int32_t(1000.0 / std::exp2(7.0 / 12.0) + 0.5));
    EXPECT_FALSE(engine->GetScriptBridge().ScaleTimeWithPitch(pending + 100, 0, 1000, scaled));
    // An unknown id makes the call return false, and the output then holds the time as it was
    // passed in.
    EXPECT_EQ(scaled, 1000);
}

TEST_F(ScriptEventOps, EventParametersRoundTrip)
{
    const int32_t id = PlayScriptNote(60);
    struct Case {
        int32_t parameter;
        int32_t index;
        int32_t value;
        int32_t expected;
    };
    // Most values read back as written. The others show limits: parameter 5 is held at 1000,
    // parameter 29 at a million either way, and parameter 28 ends at index 15, so writing index 16
    // is dropped and reads 0.
    const Case cases[] = {
        {0, 0, -7, -7},       {3, 0, 123456, 123456}, {5, 0, -250, -250},  {5, 0, 5000, 1000},
        {9, 0, 33, 33},       {18, 0, 9, 9},          {20, 0, -9, -9},     {27, 0, 77, 77},
        {28, 15, 42, 42},     {28, 16, 42, 0},        {29, 31, 2000000, 1000000},
        {29, 0, -1999999, -1000000}, {4, 0, 0, 0},    {6, 0, -1200000, -1200000},
    };
    for (const Case& c : cases) {
        engine->GetScriptBridge().SetEventPar(id, 0, c.parameter, c.value, c.index, 0);
        EXPECT_EQ(engine->GetScriptBridge().GetEventPar(id, 0, c.parameter, c.index), c.expected)
            << "parameter " << c.parameter << " index " << c.index;
    }
    // Groups: disallowed one by one or all at once; outside the mask counts as allowed.
    engine->GetScriptBridge().SetEventPar(id, 0, 10, 0, 5, 0);
    EXPECT_EQ(engine->GetScriptBridge().GetEventPar(id, 0, 10, 5), 0);
    EXPECT_EQ(engine->GetScriptBridge().GetEventPar(id, 0, 10, 4), 1);
    // An index of -1 covers all groups: 4095 is the last one in the mask, and 4096 lies outside
    // it.
    engine->GetScriptBridge().SetEventPar(id, 0, 10, 0, -1, 0);
    EXPECT_EQ(engine->GetScriptBridge().GetEventPar(id, 0, 10, 4095), 0);
    EXPECT_EQ(engine->GetScriptBridge().GetEventPar(id, 0, 10, 4096), 1);
    // Allows all groups again, so that the single group barred next is the only reason for the
    // silence.
    engine->GetScriptBridge().SetEventPar(id, 0, 10, 1, -1, 0);
    EXPECT_EQ(engine->GetScriptBridge().GetEventPar(id, 0, 10, 5), 1);
    // A note whose only group is disallowed plays nothing.
    engine->GetScriptBridge().SetEventPar(id, 0, 10, 0, 0, 0);
    // The note has been pending through the whole test, so this first render is where the mask
    // decides whether it gets a voice.
    Render(kHostFrames);
    EXPECT_EQ(ActiveVoices(), 0);
}

TEST_F(ScriptEventOps, ControllerAndMidiEventsAreCreatedAndRedirected)
{
    BEventStage& stage = engine->GetEventStage();
    // The bend value counts from the centre: 8192 + 8192 = 16384 is one too many for 14 bits and
    // is cut to 16383, which is 127 in both data bytes. Once applied it reads 16383 - 8192 = 8191.
    ASSERT_TRUE(engine->GetScriptBridge().CreateControllerEvent(0, 0, 0, 1, BEngineEvent::kPitchBend, 128, 8192, 0));
    const BEngineEvent* bend = stage.GetControllers().Tail();
    ASSERT_NE(bend, nullptr);
    EXPECT_EQ(bend->data1, 127);
    EXPECT_EQ(bend->data2, 127);
    EXPECT_EQ(bend->scriptSlot, 1);
    EXPECT_EQ(engine->GetScriptBridge().GetEventStatus(0, bend->id), 2);
    // Number 128 is accepted with the pitch bend kind above but refused as a control change.
    EXPECT_FALSE(engine->GetScriptBridge().CreateControllerEvent(0, 0, 0, 1, BEngineEvent::kControlChange, 128, 1, 0));
    EXPECT_FALSE(engine->GetScriptBridge().CreateControllerEvent(0, 5, 0, 1, BEngineEvent::kControlChange, 1, 1, 0));
    Render(kHostFrames);
    EXPECT_EQ(stage.GetAppliedPitchBend(0), 8191);

    // A MIDI event of a multi script, sent to the instrument at slot 0.
    ASSERT_TRUE(engine->GetScriptBridge().CreateMidiEvent(2, 0, BEngineEvent::kNoteOn, 60, 100, 0));
    const int32_t midiId = stage.GetMidiQueue().GetIncoming().Tail()->id;
    // Events of the MIDI queue are looked up under instrument -1 and report 4, where notes report
    // 1 and controllers 2.
    EXPECT_EQ(engine->GetScriptBridge().GetEventStatus(-1, midiId), 4);
    EXPECT_TRUE(engine->GetScriptBridge().InstrumentExists(0));
    EXPECT_FALSE(engine->GetScriptBridge().InstrumentExists(128));
    engine->GetScriptBridge().RedirectMidi(midiId, 0);
    EXPECT_EQ(stage.GetMidiQueue().GetIncoming().Tail()->instrumentIndex, 0);
    Render(kHostFrames);
    // The redirected note-on goes through the normal MIDI path and starts a voice.
    EXPECT_EQ(ActiveVoices(), 1);
}

TEST_F(ScriptEventOps, RedirectedOutputAndDeliveryRequests)
{
    const int32_t id = PlayScriptNote(60);
    engine->GetScriptBridge().RedirectOutput(id, 0, 1024 + 3);
    EXPECT_EQ(engine->GetEventStage().GetNoteRecords().Head()->outputOverride, 1027);
    // Code 1024 + 3 selects bus 3, and redirecting also sets bit 3 in the program's table of used
    // buses.
    EXPECT_NE(program->busUseTable & (1u << 3), 0u);
    int32_t aux = 0;
    EXPECT_EQ(engine->GetScriptBridge().GetOutputChannelKind(0, aux), 1);
    EXPECT_EQ(engine->GetScriptBridge().GetOutputChannelKind(127, aux), 0);

    EXPECT_TRUE(engine->GetScriptBridge().RequestControllerDelivery(0, 128));
    // A repeated request returns false because the first still stands; after the clear below the
    // same request succeeds again.
    EXPECT_FALSE(engine->GetScriptBridge().RequestControllerDelivery(0, 128));
    EXPECT_TRUE(engine->GetScriptBridge().IsControllerDeliveryRequested(0, 128));
    EXPECT_FALSE(engine->GetScriptBridge().IsControllerDeliveryRequested(0, 127));
    engine->GetScriptBridge().ClearControllerDeliveryRequest(0, 128);
    EXPECT_TRUE(engine->GetScriptBridge().RequestControllerDelivery(0, 128));
    // 128 is accepted and 129 is refused.
    EXPECT_FALSE(engine->GetScriptBridge().RequestControllerDelivery(0, 129));
}

} // namespace script_event_ops_test
