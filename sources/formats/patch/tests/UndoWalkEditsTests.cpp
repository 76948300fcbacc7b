// Every edit that records an undo step, each on the instrument loaded anew
// while the host plays it: undo gives back the instrument byte for byte as
// it was saved before the edit, redo as it was saved after it. An edit that
// records no step changes nothing that is saved.

#include "engine/editing/EffectChainMoves.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/editing/GroupRemoval.h"
#include "engine/editing/GroupSoloEdits.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/editing/ModulationTargetEdits.h"
#include "engine/editing/SampleExchange.h"
#include "engine/editing/ZoneEnvelopeEdits.h"
#include "engine/editing/ZoneLoopCommands.h"
#include "engine/editing/ZoneLoopEdits.h"
#include "engine/editing/ZoneMoves.h"
#include "engine/editing/ZoneSliceEdits.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BLoop.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/codec/BCompressedSampleWriter.h"
#include "formats/files/BFile.h"
#include "formats/patch/GroupClipboard.h"
#include "formats/patch/ZoneSliceMapping.h"

#include "formats/patch/tests/UndoWalkTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace undo_walk_tests {

// The bytes of `b` that differ from `a` at the same offset, every byte one
// of them has past the other's end counted too.
size_t DifferingBytes(const std::string& a, const std::string& b)
{
    // Only the length both strings share is compared byte by byte; the rest of the longer one goes
    // straight into the count. For "abc" against "xbcd", common is 3, the count starts at 1 for
    // the "d", and the differing first byte makes it 2. Zero therefore means equal in length and
    // content. A byte inserted near the front shifts all that follow, so a large count need not
    // mean many separate changes.
    const size_t common = std::min(a.size(), b.size());
    size_t differing = std::max(a.size(), b.size()) - common;
    for (size_t i = 0; i < common; ++i)
        differing += a[i] != b[i] ? 1 : 0;
    return differing;
}

// The parameter both assign calls are pointed at. The AddModulatorTarget row also uses it in its
// preparation, then adds a target with a different number, 2, to the same modulator.
constexpr int32_t kPitchParameter = 6;

// Adds to the base fixture the files the edit table needs: an instrument with two groups, a sample
// to exchange and a compressed sample. The rack itself is opened by each test, not here.
class UndoWalkEditsTest : public UndoWalkTest {
protected:
    void SetUp() override
    {
        // Must come first: it writes part0.wav to part2.wav, which WriteInstrument loads into the
        // zones.
        UndoWalkTest::SetUp();
        // With two groups the last zone goes into group 1. The key ranges come out as 0 to 39, 40
        // to 79 and 80 to 119, which leaves keys 120 to 127 without a zone.
        WriteInstrument("two.qzi", "Two", 2);
        // Stereo and 3000 frames long, like the part1.wav that zone 1 plays, but with another
        // pitch and level, so a snapshot can tell the two files apart by their bytes as well as by
        // their path.
        folder_.write("other.wav", Pcm16WavBytes(kSampleFrames, 2, 44100, [](int i, int c) {
                          return 6000.0 * std::sin(i * 0.11 + c);
                      }));
        WriteCompressedCopy();
    }

    // part0.qcw beside part0.wav: what zone 0 moves onto when it switches to
    // compressed samples.
    void WriteCompressedCopy()
    {
        // One channel of 3000 frames, the shape of part0.wav.
        sample_signals::Signal copy(1, std::vector<float>(kSampleFrames));
        for (size_t f = 0; f < copy[0].size(); ++f)
            copy[0][f] = float(0.2 * std::sin(0.05 * double(f)));
        BFile file;
        ASSERT_EQ(file.Open(PathOf("part0.qcw"), true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        sample_signals::SignalSource source;
        // The source is given the address of the signal, so copy has to outlive the Prepare and
        // Write calls below.
        source.signal = &copy;
        BCompressedSampleWriter writer;
        ASSERT_EQ(writer.Prepare(source), 0);
        ASSERT_EQ(writer.Write(file), 0);
    }

    // Looked up anew on each call, so no reference is held across the reload that starts every
    // row. There is no null check: an instrument must be loaded in slot 0 first.
    BProgram& Program() { return *rack_->GetProgram(0); }

    // A change made straight to the instrument, with the slot held and
    // suspended as the edits hold it: no voice starts from half of it.
    template <typename Change>
    void Guarded(Change change)
    {
        // The lock lives to the end of the function, so it covers both the lookup of the program
        // and the whole change. Nothing here records an undo step, which is why the table uses
        // this in preparations and not as the edit under test.
        BEngine::EditLock lock(*rack_, 0);
        change(Program());
    }
};

// One row of the table. The edit is expected to record exactly one step, unless mayChangeNothing
// allows it to record none.
struct RecordedEdit {
    // Goes into the trace of every failure in the row, since all rows share the same checks.
    const char* name;
    // What the instrument needs before the edit (its steps are not walked).
    std::function<void()> prepare;
    // Run once, between two snapshots. It returns nothing, so a row that cares about a command's
    // result checks it inside its own lambda.
    std::function<void()> edit;
    // An edit that may find nothing to do: then it records no step.
    bool mayChangeNothing = false;
};

// From two.qzi: group 0 holds zones 0 (mono) and 1 (stereo), group 1 zone 2
// (mono). Each edit starts from the file loaded anew and prepared, the base
// of the history it walks.
TEST_F(UndoWalkEditsTest, EachRecordedEditUndoesToTheBytesBeforeItAndRedoesToTheBytesAfter)
{
    // An ASSERT inside a helper leaves that helper alone; this macro is what ends the test when
    // the helper failed.
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    BInstrument& rack = *rack_;
    // Serves as preparation and as edit: run for both, it asks for an envelope the zone already
    // has.
    const auto zoneEnvelope = [&] { ASSERT_EQ(AddZoneEnvelope(rack, 0, 0, zone_envelope::kVolume), 0); };
    // Two points far enough apart for a range to take in the first, at 600, and leave out the
    // second, at 1500.
    const auto twoPoints = [&] {
        zoneEnvelope();
        AddZoneEnvelopePoint(rack, 0, 0, 0, 600, 0.5f, false);
        AddZoneEnvelopePoint(rack, 0, 0, 0, 1500, -0.5f, false);
    };
    // The slice rows start from this: MoveSlice reads slices[1], which has to exist by then.
    const auto fixedGrid = [&] { ASSERT_EQ(rack.SetZoneGridMode(0, 0, BZone::kGridFixed), 0); };
    // Loop 0 of zone 0 repeats frames 300 to 1199 until the note ends.
    const auto loop = [&] {
        // Asserted call by call, so that no row goes on to edit a loop that was only partly set
        // up.
        ASSERT_EQ(SetZoneLoopMode(rack, 0, 0, 0, BLoop::kModeUntilEnd, false), 0);
        ASSERT_EQ(SetZoneLoopStart(rack, 0, 0, 0, 300, true, false, false), 0);
        ASSERT_EQ(SetZoneLoopEnd(rack, 0, 0, 0, 900, true, false, false), 0);
    };
    // Clears the mark on the other zones too, so exactly one is selected whatever was selected
    // before. DeleteSelectedZones can then be expected to report 1.
    const auto selectZone = [&](int32_t zone) {
        Guarded([zone](BProgram& p) {
            for (int32_t z = 0; z < p.GetZoneCount(); ++z)
                p.GetZone(z)->selected = z == zone ? 1 : 0;
        });
    };
    // Always on zone 0, the zone whose envelopes the rows edit. A length of 0 leaves a position
    // without a range, as the paste row uses it.
    const auto selection = [&](int32_t start, int32_t length) {
        Guarded([start, length](BProgram& p) {
            p.GetZone(0)->editSelectionStart = start;
            p.GetZone(0)->editSelectionLength = length;
        });
    };
    // Passes no result on, so for these rows it is the history position that proves the edit did
    // something.
    const auto zoneValue = [&](int32_t zone, BEngine::eZonePar which, int32_t value) {
        rack.SetZoneRangeValue(0, zone, which, value, true, &BEngine::NormalizeZoneRange);
    };
    // The loop calls prepare for every row, and calling an empty std::function would throw, so
    // rows without preparation need a callable that does nothing.
    const auto none = [] {};

    // The lambdas hold references to the locals above and run only in the loop below. The rows do
    // not build on one another, so they can be reordered or added to freely.
    const RecordedEdit edits[] = {
        // Groups and zones.
        {"RemoveGroups",
         [&] {
             Guarded([](BProgram& p) {
                 p.GetGroup(1)->selectedForEdit = 1;
                 p.activeGroupIdx = 1;
             });
         },
         [&] { EXPECT_EQ(RemoveGroups(rack, 0, true, -1), 1); }},
        {"DeleteSelectedZones", [&] { selectZone(2); }, [&] { EXPECT_EQ(DeleteSelectedZones(rack, 0), 1); }},
        {"RemoveZonesWithMissingSamples", [&] { Guarded([](BProgram& p) { p.GetZone(1)->sampleMissing = 1; }); },
         [&] { EXPECT_EQ(RemoveZonesWithMissingSamples(rack, 0), 1); }},
        {"MoveZoneToGroup", none, [&] { EXPECT_EQ(MoveZoneToGroup(rack, 0, 0, 1), 0); }},
        {"AddEmptyGroup", none, [&] { EXPECT_EQ(AddEmptyGroup(rack, 0, "added"), 2); }},
        {"PasteGroupImages", none, [&] { EXPECT_EQ(PasteGroupImages(rack, 0, CopiedGroupImages(rack, 0), true), 0); }},
        {"PasteZoneImage", [&] { selectZone(0); },
         [&] { EXPECT_EQ(PasteZoneImage(rack, 0, 1, CopiedZoneImage(rack, 0, -1)), 0); }},
        {"Group file loaded over group 1", none,
         [&] {
             // The file does not exist yet when this table is built; it is saved below, before the
             // loop first runs this lambda.
             EXPECT_EQ(LoadPatch(&rack, 0, 1, PathOf("group.qzg"), true, false, false, false, false, nullptr),
                       kLoadOk);
         }},
        {"SetZoneSyncMode", none, [&] { EXPECT_EQ(SetZoneSyncMode(rack, 0, 2, zone_sync::kBeatMachine), 0); }},
        {"MapSlicesToZones", fixedGrid,
         [&] { EXPECT_EQ(MapSlicesToZones(rack, 0, 0, 0.0f, 0, {{0, 0, 10, 127, 0}, {11, 0, 20, 127, 1}}), 0); }},
        // Zone values and samples.
        {"SetZoneRangeValue", none, [&] { zoneValue(1, BEngine::kZoneHighKey, 70); }},
        {"SetZoneRanges", none,
         [&] { rack.SetZoneRanges(0, {{0, 5, 30}, {2, 90, 120}}, false, BEngine::kUndoZonesAutoSpread); }},
        {"Sample start", none, [&] { zoneValue(0, BEngine::kZoneSampleStart, 200); }},
        {"IO_ExchangeSample", none, [&] { EXPECT_EQ(IO_ExchangeSample(rack, 0, 1, PathOf("other.wav"), true), 0); }},
        {"SwitchToCompressedSamples", none, [&] { EXPECT_EQ(SwitchToCompressedSamples(rack, 0, 0), 1); }},
        // Loops.
        {"SetZoneLoopMode", loop,
         [&] { EXPECT_EQ(SetZoneLoopMode(rack, 0, 0, 0, BLoop::kModeUntilRelease, true), 0); }},
        {"SetZoneLoopStart", loop, [&] { EXPECT_EQ(SetZoneLoopStart(rack, 0, 0, 0, 500, true, false, false), 0); }},
        {"SetZoneLoopEnd", loop, [&] { EXPECT_EQ(SetZoneLoopEnd(rack, 0, 0, 0, 1400, true, false, false), 0); }},
        {"SetZoneLoopCount", loop, [&] { EXPECT_EQ(SetZoneLoopCount(rack, 0, 0, 0, 3), 0); }},
        {"SetZoneLoopTuning", loop, [&] { EXPECT_EQ(SetZoneLoopTuning(rack, 0, 0, 0, 0.5f), 0); }},
        {"SetZoneLoopXfade", loop, [&] { EXPECT_EQ(SetZoneLoopXfade(rack, 0, 0, 0, 40, false), 0); }},
        {"ResetZoneLoop", loop, [&] { EXPECT_EQ(ResetZoneLoop(rack, 0, 0, 0), 0); }},
        {"NudgeZoneLoops",
         [&] {
             loop();
             selectZone(0);
         },
         [&] { NudgeZoneLoops(rack, 0, -1, true, 10); }},
        // Slices.
        {"SetZoneGridMode", none, fixedGrid},
        {"SetZoneFixedGridUnit", fixedGrid, [&] { EXPECT_EQ(rack.SetZoneFixedGridUnit(0, 0, 1, 8), 0); }},
        {"SetZoneTimeSignature", fixedGrid, [&] { EXPECT_EQ(rack.SetZoneTimeSignature(0, 0, 3, 4), 0); }},
        {"SetZoneTempo", fixedGrid, [&] { EXPECT_EQ(rack.SetZoneTempo(0, 0, 97.0f), 0); }},
        {"SetZoneLength", fixedGrid, [&] { EXPECT_EQ(rack.SetZoneLength(0, 0, 0, 1, 0), 0); }},
        {"MoveSlice", fixedGrid,
         [&] { rack.MoveSlice(0, 0, 1, Program().GetZone(0)->slices[1].position + 64, false); }},
        {"ToggleSliceMute", fixedGrid, [&] { rack.ToggleSliceMute(0, 0, 1); }},
        {"AddZoneSliceMarker", fixedGrid, [&] { AddZoneSliceMarker(rack, 0, 0, 77); }},
        // No key is free of a zone, but below each zone's root there is room.
        {"AllocateSliceKeys making room",
         [&] {
             fixedGrid();
             Guarded([](BProgram& p) {
                 // Closes the gap from 120 to 127, so all 128 keys belong to a zone. The roots
                 // then move to the top of their ranges, 39, 79 and 127, which leaves the room
                 // below them.
                 p.GetZone(2)->highKey = 127;
                 for (int32_t z = 0; z < p.GetZoneCount(); ++z)
                     p.GetZone(z)->rootKey = p.GetZone(z)->highKey;
             });
         },
         [&] {
             std::vector<int16_t> keys;
             uint8_t possible = 0;
             AllocateSliceKeys(rack, 0, 0, 0, true, keys, true, &possible);
             EXPECT_FALSE(keys.empty());
         }},
        // Zone envelopes.
        {"AddZoneEnvelope", none, zoneEnvelope},
        {"AddZoneEnvelope of one the zone has", zoneEnvelope, zoneEnvelope, true},
        // As a file loads whose envelope lost its modulation slot: the slot comes back.
        {"AddZoneEnvelope of one whose slot is gone",
         [&] {
             // The envelope has to exist first, because its target names the slot to free. It
             // keeps that number afterwards, so the second call meets an envelope without a slot.
             // Unlike the row above, this one must record a step.
             zoneEnvelope();
             Guarded([](BProgram& p) {
                 p.GetGroup(0)->externalModulators.Free(p.GetZone(0)->GetLevelEnvelope(0)->target);
                 p.GetGroup(0)->RebuildModulation(true, false, false, true);
             });
         },
         zoneEnvelope},
        {"RemoveZoneEnvelope", zoneEnvelope, [&] { EXPECT_EQ(RemoveZoneEnvelope(rack, 0, 0, 0), 0); }},
        {"AddZoneEnvelopePoint", zoneEnvelope, [&] { AddZoneEnvelopePoint(rack, 0, 0, 0, 700, 0.25f, false); }},
        {"DeleteZoneEnvelopePoint", twoPoints, [&] { DeleteZoneEnvelopePoint(rack, 0, 0, 0, 1); }},
        {"SetZoneEnvelopePointLevel", twoPoints, [&] { SetZoneEnvelopePointLevel(rack, 0, 0, 0, 1, 0.75f); }},
        {"SetZoneEnvelopePointCurve", twoPoints, [&] { SetZoneEnvelopePointCurve(rack, 0, 0, 0, 1, 0.3f); }},
        {"MoveZoneEnvelopePoint", twoPoints, [&] { MoveZoneEnvelopePoint(rack, 0, 0, 0, 1, 900, false, false); }},
        {"CommitZoneEnvelopeEdit",
         [&] {
             // The level is changed before the first snapshot, so undoing the commit has to lead
             // back to the changed level and not to the one before it.
             twoPoints();
             SetZoneEnvelopePointLevel(rack, 0, 0, 0, 2, 0.1f, true);
         },
         [&] { CommitZoneEnvelopeEdit(rack, 0); }},
        {"SetZoneEnvelopeLoopRange", zoneEnvelope, [&] { SetZoneEnvelopeLoopRange(rack, 0, 0, 0, 100, 500, false); }},
        {"SetZoneEnvelopeLoop", zoneEnvelope, [&] { SetZoneEnvelopeLoop(rack, 0, 0, 0, true); }},
        {"SetZoneEnvelopeFollowsSpeed", zoneEnvelope,
         [&] { SetZoneEnvelopeFollowsSpeed(rack, 0, 0, 0, !GetZoneEnvelopeFollowsSpeed(rack, 0, 0, 0)); }},
        {"CutZoneEnvelopeRange",
         [&] {
             // The range covers 500 to 699: the point at 600 lies inside it, the one at 1500
             // outside.
             twoPoints();
             selection(500, 200);
         },
         [&] { EXPECT_TRUE(CutZoneEnvelopeRange(rack, 0, 0, 0)); }},
        {"PasteZoneEnvelope",
         [&] {
             // The range has to be copied before the selection moves. The paste then goes to 2000,
             // past both points and still within the 3000 frames of the sample.
             twoPoints();
             selection(500, 200);
             ASSERT_TRUE(CopyZoneEnvelopeRange(rack, 0, 0, 0));
             selection(2000, 0);
         },
         [&] { EXPECT_TRUE(PasteZoneEnvelope(rack, 0, 0, 0)); }},
        {"RandomizeZoneEnvelope",
         [&] {
             fixedGrid();
             zoneEnvelope();
         },
         [&] { EXPECT_EQ(RandomizeZoneEnvelope(rack, 0, 0, 0, 11u), 0); }},
        {"PaintZoneEnvelopeSlice",
         [&] {
             fixedGrid();
             zoneEnvelope();
         },
         [&] { EXPECT_EQ(PaintZoneEnvelopeSlice(rack, 0, 0, 0, 10, 0.5f), 0); }},
        // Effects.
        {"InsertGroupEffect", none, [&] { EXPECT_EQ(InsertGroupEffect(rack, 0, 0, BParFX::kLoFi, 0, 0), 1); }},
        {"InsertInstrumentEffect", none, [&] { InsertInstrumentEffect(rack, 0, 0, BParFX::kLoFi, 0); }},
        {"InsertSecondChainEffect", none, [&] { InsertSecondChainEffect(rack, 0, 0, BParFX::kLoFi, 0); }},
        {"InsertBusEffect", none, [&] { InsertBusEffect(rack, 0, 0, BParFX::kLoFi, 0, 0); }},
        {"InsertSendEffect", none, [&] { InsertSendEffect(rack, 0, 0, BParFX::kReverb); }},
        {"RemoveGroupEffect", [&] { InsertGroupEffect(rack, 0, 0, BParFX::kLoFi, 0, 0); },
         [&] { RemoveGroupEffect(rack, 0, 0, 0); }},
        {"RemoveInstrumentEffect", [&] { InsertInstrumentEffect(rack, 0, 0, BParFX::kLoFi, 0); },
         [&] { RemoveInstrumentEffect(rack, 0, 0); }},
        {"RemoveSecondChainEffect", [&] { InsertSecondChainEffect(rack, 0, 0, BParFX::kLoFi, 0); },
         [&] { RemoveSecondChainEffect(rack, 0, 0); }},
        {"RemoveBusEffect", [&] { InsertBusEffect(rack, 0, 0, BParFX::kLoFi, 0, 0); },
         [&] { RemoveBusEffect(rack, 0, 0, 0); }},
        {"RemoveSendEffect", [&] { InsertSendEffect(rack, 0, 0, BParFX::kReverb); },
         [&] { RemoveSendEffect(rack, 0, 0); }},
        {"MoveGroupEffect",
         [&] {
             // Two different effects, since swapping two equal ones could leave the saved bytes as
             // they were and the row would prove nothing.
             InsertGroupEffect(rack, 0, 0, BParFX::kLoFi, 0, 0);
             InsertGroupEffect(rack, 0, 1, BParFX::kInverter, 0, 0);
         },
         [&] { MoveGroupEffect(rack, 0, 0, 0, 2); }},
        {"MoveInstrumentEffect",
         [&] {
             InsertInstrumentEffect(rack, 0, 0, BParFX::kLoFi, 0);
             InsertInstrumentEffect(rack, 0, 1, BParFX::kInverter, 0);
         },
         [&] { MoveInstrumentEffect(rack, 0, effect_chain_code::kInsert, 0, 2); }},
        // Modulation.
        {"AssignInternalModulator", none,
         [&] { EXPECT_EQ(AssignInternalModulator(rack, 0, 0, BParInternalMod::kLFO, 0, kPitchParameter, -1), 0); }},
        {"AssignExternalModulation", none,
         [&] {
             EXPECT_EQ(AssignExternalModulation(rack, 0, 0, BParExternalMod::kVelocity, 0, kPitchParameter, -1), 0);
         }},
        {"AddModulatorTarget",
         [&] { AssignInternalModulator(rack, 0, 0, BParInternalMod::kLFO, 0, kPitchParameter, -1); },
         [&] { EXPECT_EQ(AddModulatorTarget(rack, 0, 0, 0, 2, -1), 0); }},
        // The instrument's and its groups' settings.
        {"SetGroupMute", none, [&] { SetGroupMute(rack, 0, 0, true); }},
        {"SetGroupSolo", none, [&] { SetGroupSolo(rack, 0, 1, true); }},
        {"SetGroupName", none, [&] { SetGroupName(rack, 0, 0, "renamed"); }},
        {"SetInstrumentCredits", none, [&] { SetInstrumentCredits(rack, 0, "made for the walk", "walker"); }},
        {"SetInstrumentUrlAndCategories", none,
         [&] { SetInstrumentUrlAndCategories(rack, 0, "https://example.org/walk", 1, 2, 3); }},
        {"SetInstrumentPlayRange", none,
         [&] { EXPECT_EQ(SetInstrumentPlayRange(rack, 0, 30, 10, 100, 5, 120, -3, true), 0); }},
        {"SetInstrumentVoiceStealing", none, [&] { EXPECT_EQ(SetInstrumentVoiceStealing(rack, 0, 1, 40), 0); }},
        {"SetDFDPreloadSize", none, [&] { EXPECT_EQ(SetDFDPreloadSize(rack, 0, 12345), 0); }},
    };

    ASSERT_EQ(rack.LoadInstrument(0, 0, PathOf("two.qzi"), 1), kLoadOk);
    // Taken from the instrument as just loaded, before any row has edited it.
    ASSERT_EQ(Save(rack, "group.qzg", 0, 0, 0), PatchSaver::kSaved);
    // Returns once ten buffers have been rendered, so the first edit already meets a playing host.
    // If an ASSERT below ends the test early, TearDown stops the thread.
    StartRender();
    for (const RecordedEdit& row : edits) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(rack.LoadInstrument(0, 0, PathOf("two.qzi"), 1), kLoadOk);
        ASSERT_NO_FATAL_FAILURE(row.prepare());
        // Makes the prepared instrument the start of the history. Successive changes can join into
        // one step, as the next test shows, so no step of the preparation may be left for the edit
        // to extend.
        rack.ResetUndoHistory(0);
        const int32_t position = Store().GetPosition(0);
        // Saves the instrument to a file and reads it back, so what is compared is what a user
        // would find on disk. The state owns its bytes; later snapshots overwrite the file but not
        // this.
        const InstrumentState before = Snapshot();
        ASSERT_NO_FATAL_FAILURE(row.edit());
        const InstrumentState after = Snapshot();
        // An unmoved position means no step was recorded. The row must allow that, and neither the
        // instrument nor the samples may differ; there is then nothing to undo.
        if (Store().GetPosition(0) == position) {
            EXPECT_TRUE(row.mayChangeNothing) << "no step recorded";
            EXPECT_EQ(DifferingBytes(before.instrument, after.instrument), 0u) << "changed without a step";
            // Compared as a plain condition so that a failure does not print whole sample files.
            EXPECT_TRUE(after.samples == before.samples) << "changed without a step";
            continue;
        }
        // Exactly one step: with two, a single undo would stop halfway through the edit.
        EXPECT_EQ(Store().GetPosition(0), position + 1);
        ASSERT_TRUE(rack.UndoRedo(0, -1));
        const InstrumentState undone = Snapshot();
        EXPECT_EQ(DifferingBytes(before.instrument, undone.instrument), 0u) << "after undo";
        // Covers the path as well as the bytes, so a zone that was switched to another file has to
        // be back on its first one.
        EXPECT_TRUE(undone.samples == before.samples) << "after undo";
        ASSERT_TRUE(rack.UndoRedo(0, +1));
        const InstrumentState redone = Snapshot();
        EXPECT_EQ(DifferingBytes(after.instrument, redone.instrument), 0u) << "after redo";
        EXPECT_TRUE(redone.samples == after.samples) << "after redo";
    }
    // TearDown calls this again, which does nothing once the thread has been joined.
    StopRender();
}

// The instrument options as the dialog writes them: a text typed a letter at
// a time and the preload slider dragged over several sizes are a step each,
// a group's mute click in the mapping editor's list one more; undo takes
// each back whole, in turn.
TEST_F(UndoWalkEditsTest, ATypedTextADragAndAClickAreAStepEach)
{
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    BInstrument& rack = *rack_;
    // The history is not reset here, so the count of 3 below also relies on loading to leave it at
    // position 0. No render thread runs in this test.
    ASSERT_EQ(rack.LoadInstrument(0, 0, PathOf("two.qzi"), 1), kLoadOk);
    const InstrumentState loaded = Snapshot();
    for (const char* typed : {"w", "wa", "wal", "walk"})
        SetInstrumentCredits(rack, 0, typed, std::nullopt);
    // Taken between the two kinds of edit: the state that undoing the whole drag has to reach.
    const InstrumentState typed = Snapshot();
    for (const int32_t size : {20000, 30000, 40000})
        EXPECT_EQ(SetDFDPreloadSize(rack, 0, size), 0);
    const InstrumentState dragged = Snapshot();
    SetGroupMute(rack, 0, 1, true);
    // Eight calls, three steps: four texts make one, three sizes another, the mute the third.
    EXPECT_EQ(Store().GetPosition(0), 3);

    ASSERT_TRUE(rack.UndoRedo(0, -1));
    EXPECT_EQ(DifferingBytes(dragged.instrument, Snapshot().instrument), 0u) << "mute undone";
    ASSERT_TRUE(rack.UndoRedo(0, -1));
    // Back to the size before 20000, not to 30000, with the typed text still whole.
    EXPECT_EQ(DifferingBytes(typed.instrument, Snapshot().instrument), 0u) << "drag undone";
    ASSERT_TRUE(rack.UndoRedo(0, -1));
    EXPECT_EQ(DifferingBytes(loaded.instrument, Snapshot().instrument), 0u) << "typing undone";
    // The three undos have used up the history, so a fourth finds nothing and reports it.
    EXPECT_FALSE(rack.UndoRedo(0, -1));
}

} // namespace undo_walk_tests
