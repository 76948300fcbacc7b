// The instrument's setters on a hosted rack: assignments across linked buses
// and selected groups, a range mapped into its record, names and credits as
// the file keeps them, the voice pools the limits ask for, the master tempo
// and the preview volume setting.

#include "ab/Transport.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/editing/MidiAutomationEdits.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/RenderingThread.h"
#include "engine/units/BTimeStretchPool.h"
#include "engine/voices/BVoicePool.h"
#include "formats/files/BAppSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace instrument_settings_edits_test {

// Calls the instrument's setters on a hosted rack and compares what they leave in the program, the
// shared application settings, the voice pools or the host's clock; some tests also play notes and
// judge a setting by what is heard. Programs have one running index in which slot s begins at s *
// 128, so 0 and 1 share slot 0 and 128 opens slot 1. The fixture puts the master tempo and preview
// volume back after each test, while tests that switch syncToExtTempo restore it themselves. Two
// tests edit while a second thread renders or asks for the name.
constexpr int32_t kMidi = BAutomationObject::kKindMidiController;
constexpr int32_t kVolume = 411;

class InstrumentSettingsEdits : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        // Both settings outlive the rack, so they are saved before the test can change them and
        // put back in TearDown.
        savedTempo_ = BAppSettings::Get().masterTempo;
        savedPreview_ = BAppSettings::Get().previewVolume;
        MakeHostedGroup(44100.0f);
    }
    void TearDown() override
    {
        BAppSettings::Get().masterTempo = savedTempo_;
        BAppSettings::Get().previewVolume = savedPreview_;
        HostedGroupTest::TearDown();
    }

    // A set hides duplicates, so it tells only which indices occur; the number of records has to
    // be checked beside it.
    std::set<int32_t> Chains(const BHeapArray<BAutomationObject>& records)
    {
        std::set<int32_t> chains;
        for (int32_t i = 0; i < records.GetCount(); ++i)
            chains.insert(records[i].genericIndex);
        return chains;
    }

    BEngine& Engine() { return *rack_; }
    int32_t savedTempo_ = 0;
    int32_t savedPreview_ = 0;
};

TEST_F(InstrumentSettingsEdits, AssignmentsReachTheLinkedBusesAndTheSelectedGroups)
{
    program_->busLinkFlag = 1;
    // With the link on, an assignment to index 5 reaches the whole range 3 to 18, which makes 16
    // records.
    AssignMidiAutomation(Engine(), 0, -1, 0, 5, kVolume, kMidi, 7, false);
    std::set<int32_t> all;
    for (int32_t c = 3; c <= 18; ++c)
        all.insert(c);
    EXPECT_EQ(program_->GetAutomation().GetCount(), 16);
    EXPECT_EQ(Chains(program_->GetAutomation()), all);
    // The same assignment again finds its records and adds none: the count stays at 16, not 32.
    AssignMidiAutomation(Engine(), 0, -1, 0, 5, kVolume, kMidi, 7, false);
    EXPECT_EQ(program_->GetAutomation().GetCount(), 16);
    // Controller number 1024 is not accepted, so no record is added for it.
    AssignMidiAutomation(Engine(), 0, -1, 0, 5, kVolume, kMidi, 1024, false);
    EXPECT_EQ(program_->GetAutomation().GetCount(), 16);
    // The removal names index 9 although the assignment named 5: the link spreads removals too, so
    // all 16 records go in one call.
    EXPECT_TRUE(RemoveAutomationAssignment(Engine(), 0, -1, 0, 9, kVolume, kMidi, 7));
    EXPECT_EQ(program_->GetAutomation().GetCount(), 0);
    EXPECT_FALSE(RemoveAutomationAssignment(Engine(), 0, -1, 0, 9, kVolume, kMidi, 7)) << "nothing left to remove";
    // Without the link a bus takes one record.
    program_->busLinkFlag = 0;
    AssignMidiAutomation(Engine(), 0, -1, 0, 5, kVolume, kMidi, 7, false);
    EXPECT_EQ(Chains(program_->GetAutomation()), std::set<int32_t>{5});

    // Group 2 without the single flag, groups 0 and 2 selected.
    AddUnityGroups(4);
    program_->GetGroup(0)->selectedForEdit = 1;
    program_->GetGroup(2)->selectedForEdit = 1;
    AssignMidiAutomation(Engine(), 0, 2, 0, -1, kVolume, kMidi, 8, false);
    std::vector<int32_t> counts;
    for (int32_t g = 0; g < 4; ++g)
        counts.push_back(program_->GetGroup(g)->automation.GetCount());
    // The call named group 2, but without the single flag it goes to the selected groups, 0 and 2.
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 0, 1, 0}));
    // With the flag set, the named group alone gets the record, though group 3 is not selected;
    // group 0 keeps its one.
    AssignMidiAutomation(Engine(), 0, 3, 0, -1, kVolume, kMidi, 8, true);
    EXPECT_EQ(program_->GetGroup(3)->automation.GetCount(), 1);
    EXPECT_EQ(program_->GetGroup(0)->automation.GetCount(), 1);
}

TEST_F(InstrumentSettingsEdits, AValueIsMappedIntoTheRecordsRange)
{
    struct Case {
        float from, to, value, stored;
    };
    // The value is placed within the range: (0.4 - 0.2) / (0.6 - 0.2) = 0.5. For 0.9 the result
    // would be 1.75 and is held at 1, for 0.1 it would be -0.25 and is held at 0. A range of no
    // width stores 0 instead of dividing by zero.
    for (const Case c : {Case{0.2f, 0.6f, 0.4f, 0.5f}, Case{0.2f, 0.6f, 0.9f, 1.0f}, Case{0.2f, 0.6f, 0.1f, 0.0f},
                         Case{0.3f, 0.3f, 0.4f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " <- " << c.value);
        // Each case starts with a fresh record. In the first case there is nothing to remove, and
        // the returned false is ignored.
        RemoveAutomationAssignment(Engine(), 0, -1, 0, -1, kVolume, kMidi, 7);
        AssignMidiAutomation(Engine(), 0, -1, 0, -1, kVolume, kMidi, 7, false);
        ASSERT_EQ(program_->GetAutomation().GetCount(), 1);
        BAutomationObject& record = program_->GetAutomation()[0];
        record.rangeMin = c.from;
        record.rangeMax = c.to;
        Engine().ApplyAutomationValue(c.value, 0, -1, 0, -1, kVolume, 2, 1);
        EXPECT_NEAR(record.currentValue, c.stored, 1e-6f);
    }
}

TEST_F(InstrumentSettingsEdits, NamesAndCreditsKeepWhatTheFileHolds)
{
    const int32_t counter = program_->changeCounter;
    // Giving a group the name it already has is no change, so the counter stays; a different name
    // raises it by one.
    SetGroupName(Engine(), 0, 0, Group().name);
    EXPECT_EQ(program_->changeCounter, counter);
    SetGroupName(Engine(), 0, 0, "Strings");
    EXPECT_EQ(Group().name, "Strings");
    EXPECT_EQ(program_->changeCounter, counter + 1);

    struct Case {
        std::string text;
        size_t limit;
        std::string kept;
    };
    // The limit counts bytes, not characters. The accented letter takes two, so the second text
    // fills its 8 bytes with seven characters. After the seven letters of Ferdina it would end at
    // byte 9, so the cut steps back to 7. The four-byte text is written as two literals because
    // the letters c to f would otherwise be read as part of the hex escape.
    const std::vector<Case> cases = {
        {"Anna Lindqvist", 8, "Anna Lin"},
        {"Jos\xC3\xA9phine", 8, "Jos\xC3\xA9phi"},
        // A two-byte character across byte 8 goes whole.
        {"Ferdinan\xC3\xA9", 8, "Ferdinan"},
        {"Ferdina\xC3\xA9", 8, "Ferdina"},
        // A four-byte character ending past the limit.
        {"Ab\xF0\x9F\x8E\xB9" "cdef", 5, "Ab"},
        {"short", 8, "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CutAtCharacter(c.text, c.limit), c.kept);
    }
    // The credits come first and the author second. The author is cut as an 8-byte limit demands:
    // the accented letter would end at byte 9, so it goes whole.
    SetInstrumentCredits(Engine(), 0, "Recorded in Graz", "Ferdina\xC3\xA9 Maier");
    EXPECT_EQ(program_->instrumentAuthor, "Ferdina");
    EXPECT_EQ(program_->instrumentCredits, "Recorded in Graz");
    // Texts not given stay; emptied ones clear their fields.
    SetInstrumentCredits(Engine(), 0, std::nullopt, std::nullopt);
    EXPECT_EQ(program_->instrumentAuthor, "Ferdina");
    SetInstrumentCredits(Engine(), 0, std::nullopt, "");
    EXPECT_EQ(program_->instrumentAuthor, "");
    EXPECT_EQ(program_->instrumentCredits, "Recorded in Graz");
    SetInstrumentCredits(Engine(), 0, "", std::nullopt);
    EXPECT_EQ(program_->instrumentCredits, "");
    // 20 bytes of address, 64 letters and one two-byte character make 86. The 84 bytes before that
    // character are kept, so no half of it is stored.
    const std::string url = "https://example.org/" + std::string(64, 'a') + "\xC3\xA9";
    ASSERT_EQ(url.size(), 86u);
    SetInstrumentUrlAndCategories(Engine(), 0, url, 3, -1, 7);
    EXPECT_EQ(program_->instrumentURL, url.substr(0, 84));
    EXPECT_EQ(program_->instrumentZur1, 3);
    EXPECT_EQ(program_->instrumentZur2, 0);
    EXPECT_EQ(program_->instrumentZur3, 7);
    // A missing text leaves the stored address alone, while the empty one further down clears it.
    SetInstrumentUrlAndCategories(Engine(), 0, std::nullopt, -1, -1, -1);
    EXPECT_EQ(program_->instrumentURL, url.substr(0, 84));
    SetInstrumentUrlAndCategories(Engine(), 0, "", -1, -1, -1);
    EXPECT_EQ(program_->instrumentURL, "");
}

TEST_F(InstrumentSettingsEdits, VoiceLimitsSizeTheEnginesPools)
{
    BBank& rack = *rack_->GetRack();
    std::vector<BProgram*> programs = {program_};
    for (const int32_t slot : {1, 2}) {
        // Each slot's first program lies 128 after the last slot's, so these two open slots 1 and
        // 2 beside program_ in slot 0.
        programs.push_back(rack.CreateProgram(slot * 128));
        ASSERT_NE(programs.back(), nullptr);
        ASSERT_EQ(programs.back()->AddGroup(), 0);
    }
    for (BProgram* program : programs)
        program->GetGroup(0)->sampleChannelCount = 2;
    struct Case {
        int32_t voices[3];
        int32_t pool, buffers;
    };
    // The limits add up to 104 and 3, but the pools hold 120 and 32 voices: the size is more than
    // the bare sum, and tiny limits still leave 32. With two channels in each group the cache has
    // two blocks per voice, 240 and 64.
    for (const Case c : {Case{{64, 32, 8}, 120, 240}, Case{{1, 1, 1}, 32, 64}}) {
        SCOPED_TRACE(c.pool);
        // The pool is read only after all three slots are set, because each slot's limit counts
        // towards its size.
        for (int32_t i = 0; i < 3; ++i)
            rack_->SetMaxVoices(i * 128, false, c.voices[i]);
        EXPECT_EQ(rack_->GetVoiceCount(), c.pool);
        EXPECT_EQ(rack_->GetVoicePool().GetBlockCacheBlocks(), c.buffers);
    }
}

// The header's voice limit of 2: the third note takes the place of the
// voice the stealing mode names, which fades out over the mode's 10 ms (441
// frames) from the third note's frame. Each key plays its own level, so what
// is left tells who was stolen. The third note and the first's note-off (which
// the one-shot ignores) share one host buffer.
TEST_F(InstrumentSettingsEdits, AVoiceLimitSetOnTheHeaderLetsTheNextNoteStealTheModesVoice)
{
    struct Key {
        uint8_t key;
        float level;
    };
    // Played in this order: 64 oldest and highest, 60 newest of the two and lowest.
    const Key keys[] = {{64, 0.125f}, {60, 0.25f}, {67, 0.5f}};
    for (const Key& k : keys) {
        BZone* zone = AddZone(sample_signals::Constant(44100, k.level), k.key, k.key);
        ASSERT_NE(zone, nullptr);
        // Played at its root key, the sample runs at its own rate, so its length in frames is its
        // length in the output.
        zone->rootKey = k.key;
        BLoop& oneShot = *zone->loops.GetLoop(0);
        oneShot.mode = BLoop::kModeOneShot;
        // 40000 frames outlast the 3764 that are examined, so a voice that disappears there was
        // stolen and did not simply end.
        oneShot.length = oneShot.liveLength = 40000;
    }
    rack_->SetMaxVoices(0, false, 2);
    ASSERT_EQ(program_->GetVoiceLimit(0).maxNumVoices, 2);
    struct Case {
        uint16_t mode;
        float stolen;
    };
    // The choice falls among the voices already sounding: key 64 is the oldest and highest, key 60
    // the newest and lowest. The arriving key 67 would be both highest and newest, but it is not a
    // candidate.
    const Case cases[] = {{BVoiceLimit::kKillOldest, 0.125f}, {BVoiceLimit::kKillNewest, 0.25f},
                          {BVoiceLimit::kKillHighest, 0.125f}, {BVoiceLimit::kKillLowest, 0.25f}};
    constexpr int32_t kThird = 2000;
    constexpr int32_t kFade = 441;
    // Frame 2000 lies inside a buffer at both lengths, at offset 11 of 17 and 236 of 441, so the
    // fade has to start at the note and not at a buffer's edge.
    for (const uint32_t length : {17u, 441u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "buffers of " << length << ", mode " << c.mode);
            ASSERT_EQ(SetInstrumentVoiceStealing(Engine(), 0, c.mode, 10), 0);
            const sample_signals::Signal out =
                Play({{0, 0x90, keys[0].key, 100}, {1000, 0x90, keys[1].key, 100}, {kThird, 0x90, keys[2].key, 100},
                      {kThird + 3, 0x80, keys[0].key, 0}},
                     kThird + 4 * kFade, int32_t(length));
            EXPECT_EQ(rack_->GetPlayingVoiceCount(0, false), 2);
            // The levels 0.125, 0.25 and 0.5 add up to 0.875. Losing key 64 leaves 0.75 and losing
            // key 60 leaves 0.625, so the sum identifies the stolen voice.
            const float all = 0.875f;
            const float left = all - c.stolen;
            EXPECT_NEAR(out[0][kThird - 1], keys[0].level + keys[1].level, 1e-4f) << "nothing fades before the note";
            // The tolerance is wider here because the fade may already have taken its first step:
            // 0.25 spread evenly over 441 frames is about 0.0006 a frame.
            EXPECT_NEAR(out[0][kThird], all, 2e-3f) << "the fade starts at the note";
            // Halfway through, more than a quarter of the stolen level must remain, which leaves
            // the exact shape of the fade open.
            EXPECT_GT(out[0][kThird + kFade / 2], left + c.stolen * 0.25f) << "still fading";
            // From two frames past the end of the fade, every seventh frame is checked; the first
            // wrong one ends the test instead of reporting hundreds.
            for (int32_t f = kThird + kFade + 2; f < kThird + 4 * kFade; f += 7)
                ASSERT_NEAR(out[0][size_t(f)], left, 1e-4f) << "frame " << f;
            // Every voice ends before the next case.
            for (const Key& k : keys)
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, k.key, 0));
            rack_->SetMaxVoices(0, false, 16);
            // One-shot voices ignore their note-offs, so they have to play out: 48510 frames are
            // more than the 40000 of the longest.
            RenderLeft(44100 + 4410, 441);
            ASSERT_EQ(rack_->GetPlayingVoiceCount(0, false), 0);
            rack_->SetMaxVoices(0, false, 2);
        }
    }
}

TEST_F(InstrumentSettingsEdits, MasterTempoAndPreviewVolumeAreStoredAsTheSettingsHoldThem)
{
    // Tempo is kept in thousandths of a beat per minute and the rest is cut off, not rounded:
    // 120000.9 becomes 120000. The rack and the settings hold the same number.
    Engine().HostTransport().SetMasterTempo(120.0009f);
    EXPECT_EQ(rack_->GetRack()->masterTempo, 120000);
    EXPECT_EQ(BAppSettings::Get().masterTempo, 120000);
    // A tempo of 1000 would be 1000000 and is held at the upper limit of 400000, which is 400
    // beats per minute.
    Engine().HostTransport().SetMasterTempo(1000.0f);
    EXPECT_EQ(rack_->GetRack()->masterTempo, 400000);

    struct Case {
        float gain;
        int32_t setting;
    };
    // The setting is an attenuation that grows by 600 each time the gain halves: 1.0 gives 0, 0.5
    // gives 600, 0.25 gives 1200. Zero and negative gains have no logarithm and get 12000.
    for (const Case c : {Case{0.5f, 600}, Case{1.0f, 0}, Case{0.25f, 1200}, Case{0.0f, 12000}, Case{-1.0f, 12000}}) {
        SCOPED_TRACE(c.gain);
        EXPECT_EQ(SetPreviewVolume(Engine(), c.gain), c.setting);
        EXPECT_EQ(BAppSettings::Get().previewVolume, c.setting);
    }
}

TEST_F(InstrumentSettingsEdits, TheTransportStartsAndStopsOnlyOnItsOwnTempo)
{
    const bool savedSync = BAppSettings::Get().syncToExtTempo;
    // The clock is held by reference, so each check below reads its present state.
    OV::AB::SyncedClock& clock = *host_->getMasterClock();
    BAppSettings::Get().syncToExtTempo = true;
    // While the tempo comes from outside, a start is ignored; the same call works once the setting
    // is off.
    rack_->HostTransport().StartStopTransport(true, false);
    EXPECT_EQ(clock.playing, 0);
    BAppSettings::Get().syncToExtTempo = false;
    rack_->HostTransport().StartStopTransport(true, false);
    EXPECT_EQ(clock.playing, 1);
    // The position moves only as the host renders, so some buffers must pass before a rewind can
    // be seen.
    for (int32_t b = 0; b < 10; ++b)
        ASSERT_TRUE(host_->renderBuffer(441));
    EXPECT_FALSE(clock.position.isZero());
    // The second argument asks for a rewind: the transport stops and its position returns to zero.
    rack_->HostTransport().StartStopTransport(false, true);
    EXPECT_EQ(clock.playing, 0);
    EXPECT_TRUE(clock.position.isZero());
    BAppSettings::Get().syncToExtTempo = savedSync;
}


TEST_F(InstrumentSettingsEdits, FollowingAnOutsideTempoReachesTheHostAndHoldsTheTransport)
{
    const bool savedSync = BAppSettings::Get().syncToExtTempo;
    OV::AB::SyncedClock& clock = *host_->getMasterClock();
    // Unlike a direct write to the setting, this call must change both the stored setting and the
    // host's own flag.
    rack_->HostTransport().SetSyncToExternalTempo(true);
    EXPECT_TRUE(BAppSettings::Get().syncToExtTempo);
    EXPECT_TRUE(host_->getExternalTempoSync());
    rack_->HostTransport().StartStopTransport(true, false);
    EXPECT_EQ(clock.playing, 0);
    rack_->HostTransport().SetSyncToExternalTempo(false);
    EXPECT_FALSE(host_->getExternalTempoSync());
    rack_->HostTransport().StartStopTransport(true, false);
    EXPECT_EQ(clock.playing, 1);
    // The transport is stopped and rewound before the saved setting is put back.
    rack_->HostTransport().StartStopTransport(false, true);
    BAppSettings::Get().syncToExtTempo = savedSync;
}

// A key or velocity outside the instrument's range plays nothing: heard with
// a note-on and its note-off in one buffer of 17 frames, then held notes.
TEST_F(InstrumentSettingsEdits, ThePlayRangeDecidesWhichNotesSound)
{
    AddZone(sample_signals::Sine(44100, 44100.0, 441.0, 0.5));
    ASSERT_EQ(SetInstrumentPlayRange(Engine(), 0, -1, 48, 72, 20, 110, -3, true), 0);
    const BProgram& p = *program_;
    EXPECT_EQ(std::vector<int32_t>({p.lowKey, p.highKey, p.lowVelocity, p.highVelocity, p.transpose}),
              std::vector<int32_t>({48, 72, 20, 110, -3}));
    // Values below 0 leave what is there; the transpose without its flag too.
    ASSERT_EQ(SetInstrumentPlayRange(Engine(), 0, -1, -1, -1, -1, -1, 5, false), 0);
    EXPECT_EQ(std::vector<int32_t>({p.lowKey, p.highKey, p.lowVelocity, p.highVelocity, p.transpose}),
              std::vector<int32_t>({48, 72, 20, 110, -3}));
    // Both limits belong to the range: key 72 at velocity 110 sounds, while 47, 73, 19 and 111
    // each lie one step outside and stay silent.
    struct Case {
        const char* what;
        uint8_t key, velocity;
        bool heard;
    } cases[] = {
        {"inside", 60, 100, true},  {"below the low key", 47, 100, false}, {"above the high key", 73, 100, false},
        {"too soft", 60, 19, false}, {"too hard", 60, 111, false},        {"the edges", 72, 110, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Note-on at frame 3 and note-off at frame 12 fall into the same 17-frame buffer, so the
        // note lasts nine frames and must still be heard.
        NoteOn(3, c.key, c.velocity);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(12, 0, 0x80, c.key, 0));
        const std::vector<float> shortNote = RenderLeft(17, 17);
        NoteOn(0, c.key, c.velocity);
        const std::vector<float> held = RenderLeft(4410, 441);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, c.key, 0));
        // One second of rendering lets the released note die away, so the next case does not hear
        // it.
        RenderLeft(44100, 441);
        float peak = 0;
        for (float v : held)
            peak = std::max(peak, std::fabs(v));
        float shortPeak = 0;
        for (float v : shortNote)
            shortPeak = std::max(shortPeak, std::fabs(v));
        EXPECT_EQ(peak > 0.01f, c.heard) << peak;
        // Nine frames may hardly rise, so any signal at all counts as heard, and a refused note
        // must be exactly silent. The held note has time to pass 0.01.
        EXPECT_EQ(shortPeak > 0.0f, c.heard) << shortPeak;
    }
    // Key 128 is above the highest MIDI key, 127, and program 5 does not exist: both calls return
    // -1 and the low key stays at 48.
    EXPECT_EQ(SetInstrumentPlayRange(Engine(), 0, -1, 128, -1, -1, -1, 0, false), -1);
    EXPECT_EQ(SetInstrumentPlayRange(Engine(), 5, -1, 10, -1, -1, -1, 0, false), -1);
    EXPECT_EQ(p.lowKey, 48);
}

TEST_F(InstrumentSettingsEdits, VoiceGroupsStealingAndPreloadAreStoredAsGiven)
{
    BVoiceLimit values;
    values.SetDefaults(12, "pads");
    values.mode = BVoiceLimit::kKillHighest;
    values.msFadeTime = 40;
    values.exclusionGroup = 3;
    ASSERT_EQ(SetVoiceGroup(Engine(), 0, 5, values), 0);
    // The reference stays bound to the program's own record, so the last check on it shows whether
    // the refused calls changed anything.
    const BVoiceLimit& limit = program_->GetVoiceLimit(5);
    EXPECT_EQ(limit.name, "pads");
    EXPECT_EQ(limit.maxNumVoices, 12);
    EXPECT_EQ(limit.mode, BVoiceLimit::kKillHighest);
    EXPECT_EQ(limit.msFadeTime, 40);
    EXPECT_EQ(limit.exclusionGroup, 3);
    // Mode 5 is just past the accepted modes, which run from 0 to 4.
    values.mode = 5;
    for (int32_t group : {-1, BProgram::kVoiceLimitCount})
        EXPECT_EQ(SetVoiceGroup(Engine(), 0, group, values), -1) << group;
    EXPECT_EQ(SetVoiceGroup(Engine(), 0, 5, values), -1) << "mode 5";
    EXPECT_EQ(SetVoiceGroup(Engine(), 3, 5, values), -1) << "no instrument";
    EXPECT_EQ(limit.mode, BVoiceLimit::kKillHighest);

    ASSERT_EQ(SetInstrumentVoiceStealing(Engine(), 0, BVoiceLimit::kKillNewest, -1), 0);
    EXPECT_EQ(program_->GetVoiceLimit(0).mode, BVoiceLimit::kKillNewest);
    const int32_t fade = program_->GetVoiceLimit(0).msFadeTime;
    // A bad mode refuses the whole call: the fade time of 100 given with it is not stored either.
    EXPECT_EQ(SetInstrumentVoiceStealing(Engine(), 0, 9, 100), -1);
    EXPECT_EQ(program_->GetVoiceLimit(0).msFadeTime, fade);

    ASSERT_EQ(SetDFDPreloadSize(Engine(), 0, 131072), 0);
    EXPECT_EQ(program_->dfdChannelPreloadSize, 131072);
    // A negative size is refused and the earlier one stays.
    EXPECT_EQ(SetDFDPreloadSize(Engine(), 0, -1), -1);
    EXPECT_EQ(program_->dfdChannelPreloadSize, 131072);
}

TEST_F(InstrumentSettingsEdits, StretchLimitsAndBackgroundLoadingReachTheProgramsAsked)
{
    BTimeStretchPool& pool = *program_->GetTimeStretchResources();
    ASSERT_EQ(SetTimeMachineResources(Engine(), 0, 5, 0), 0);
    // Starting from -1 shows that the call really writes both counts, including the valid count of
    // 0.
    int32_t standard = -1;
    int32_t hq = -1;
    GetTimeMachineResources(Engine(), 0, standard, hq);
    EXPECT_EQ(std::vector<int32_t>({standard, hq}), std::vector<int32_t>({5, 0}));
    // Neither count changes when one is out of range, nor without a program.
    for (const auto& [programIndex, a, b] : {std::tuple{0, -1, 3}, std::tuple{0, 3, 129}, std::tuple{7, 3, 3}})
        EXPECT_EQ(SetTimeMachineResources(Engine(), programIndex, a, b), -1) << a << " " << b;
    // The pool itself still holds 5 and 0, so the valid 3 in a refused pair was not taken over on
    // its own.
    EXPECT_EQ(pool.GetVoiceCount(BTimeStretchPool::kEfficientKind), 5);
    EXPECT_EQ(pool.GetVoiceCount(BTimeStretchPool::kProKind), 0);

    BBank& rack = *rack_->GetRack();
    BProgram* second = rack.CreateProgram(1);
    BProgram* other = rack.CreateProgram(128);
    ASSERT_TRUE(second != nullptr && other != nullptr);
    // The flags are read anew at each call, in the order program 0, program 1, program 128.
    const auto flags = [&] {
        return std::vector<int32_t>({program_->autoLoadMode, second->autoLoadMode, other->autoLoadMode});
    };
    // The third argument decides what the index means: true names a single program, false a slot
    // with every program in it, and -1 as a slot stands for all slots. The mode is on at first, so
    // only program 1 turns to 0 here.
    SetAutoLoadMode(Engine(), 1, true, false);
    EXPECT_EQ(flags(), std::vector<int32_t>({1, 0, 1})) << "program 1 alone";
    SetAutoLoadMode(Engine(), 0, false, false);
    EXPECT_EQ(flags(), std::vector<int32_t>({0, 0, 1})) << "every program of slot 0";
    SetAutoLoadMode(Engine(), -1, false, true);
    EXPECT_EQ(flags(), std::vector<int32_t>({1, 1, 1})) << "every slot";
    SetAutoLoadMode(Engine(), 64, false, false);
    SetAutoLoadMode(Engine(), -1, true, false);
    EXPECT_EQ(flags(), std::vector<int32_t>({1, 1, 1})) << "slot 64 and program -1 name none";
}

// Background loading, time-stretch limits, voice limits, stealing and the
// play range set while another thread renders and starts notes of a
// time-stretch group: run under ThreadSanitizer, nothing may race.
TEST_F(InstrumentSettingsEdits, SettingsEditedWhileAnotherThreadPlaysNeverRace)
{
    Group().sourceMode.sourceMode = BParSrcMode::kDuvuDuzavudEvu;
    Group().sampleChannelCount = 1;
    ASSERT_NO_FATAL_FAILURE(UseTimeStretchKits(false));
    Group().RebuildModulation(true, true, false, true);
    ASSERT_NE(AddZone(sample_signals::Sine(44100, 44100.0, 441.0, 0.5)), nullptr);
    // The callback gets the block number and starts one key per block, cycling through 48 to 71.
    // The note-off names the key started 12 blocks earlier: block 12 starts 60 and releases 48.
    // Voices therefore overlap while the settings change.
    engine_test::RenderingThread audio(*host_, 33, [&](int32_t block) {
        const auto key = uint8_t(48 + block % 24);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0x90, key, 100));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(20, 0, 0x80, uint8_t(48 + (block + 12) % 24), 0));
    });
    BVoiceLimit values;
    values.SetDefaults(4, "layer");
    // Every value stays valid over the eight rounds, so each call must return 0. The key range
    // narrows to 47..73 and the velocities to 8..120, which still admits every note played at
    // velocity 100.
    for (int32_t round = 0; round < 8; ++round) {
        SetAutoLoadMode(Engine(), 0, true, round % 2 == 0);
        EXPECT_EQ(SetTimeMachineResources(Engine(), 0, 1 + round % 3, round % 2), 0);
        // Waiting for two blocks spreads the edits over the rendering; otherwise they could all be
        // done before much has played.
        audio.WaitForBlocks(2);
        rack_->SetMaxVoices(0, false, 2 + round);
        EXPECT_EQ(SetInstrumentVoiceStealing(Engine(), 0, round % 5, 5 * round), 0);
        values.maxNumVoices = 1 + round;
        EXPECT_EQ(SetVoiceGroup(Engine(), 0, 1, values), 0);
        EXPECT_EQ(SetInstrumentPlayRange(Engine(), 0, -1, 40 + round, 80 - round, 1 + round, 127 - round, 0, false), 0);
        audio.WaitForBlocks(2);
    }
    // The audio thread ends before the program's field is read directly below.
    audio.Stop();
    int32_t standard = 0;
    int32_t hq = 0;
    GetTimeMachineResources(Engine(), 0, standard, hq);
    // Round 7 was the last: 1 + 7 % 3 = 2 standard voices, 7 % 2 = 1 high-quality voice, and
    // background loading off because 7 is odd.
    EXPECT_EQ(std::vector<int32_t>({standard, hq, program_->autoLoadMode}), std::vector<int32_t>({2, 1, 0}));
}

} // namespace instrument_settings_edits_test

namespace instrument_settings_edits_test {

// The header renames the instrument on the interface thread while the
// host asks for its name on another; a missing program keeps every name.
TEST_F(InstrumentSettingsEdits, TheInstrumentRenamedWhileTheHostAsksForItsNameNeverRaces)
{
    // Forty characters do not fit the inline storage of the common std::string implementations, so
    // each rename works on heap memory that a concurrent reader could catch changing.
    const std::string longName(40, 'x');
    std::atomic<bool> stop{false};
    std::atomic<int32_t> asked{0};
    std::thread hostThread([&] {
        std::string name;
        while (!stop.load()) {
            rack_->getProgramName(0, name);
            ++asked;
        }
    });
    for (int32_t i = 0; i < 200; ++i) {
        SetProgramName(Engine(), 0, longName + std::to_string(i));
        // Rename i waits until the name has been asked for at least i times. Without this, all 200
        // could be finished before the other thread had started.
        while (asked.load() < i)
            std::this_thread::yield();
    }
    // The reader is stopped and joined before the final name is checked, and a std::thread must be
    // joined before it is destroyed.
    stop = true;
    hostThread.join();
    std::string name;
    rack_->getProgramName(0, name);
    EXPECT_EQ(name, longName + "199");
    // Renaming a missing program neither touches the existing name nor creates a program at that
    // index.
    SetProgramName(Engine(), 5, "elsewhere");
    EXPECT_EQ(program_->name, longName + "199");
    EXPECT_EQ(rack_->GetProgram(5), nullptr);
}

} // namespace instrument_settings_edits_test
