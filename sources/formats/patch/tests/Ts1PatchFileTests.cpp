// The version-1 text patch and the kit patch, written here from their grammar
// with real WAV files beside them, loaded through the load entry point and played.

#include "engine/core/BEngineDialogs.h"
#include "engine/core/BEngineTypes.h"
#include "engine/core/tests/RecordingProgressFrontend.h"
#include "engine/parameters/ModTargetNameRegistry.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParFXInsertKinds.h"
#include "engine/parblocks/BParFXSendKinds.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParModKinds.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/parblocks/BParStartCriteria.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchLoadJobs.h"
#include "formats/patch/SlotFileIO.h"
#include "formats/patch/Ts2ModulatorReaders.h"
#include "engine/processing/tests/RenderingThread.h"
#include "formats/patch/tests/HostedPatchTest.h"
#include "formats/patch/tests/Ts1PatchTestSupport.h"
#include "formats/patch/tests/Ts2PatchTestSupport.h"
#include "testing/SineMeasure.h"
#include "gp/MessageBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kV1Rate = 44100;
// At 44100 Hz these frames last about 181 ms, so a test that needs sound for longer loops the zone
// or writes a longer file of its own. The controller test near the automation section spells the
// same length out as its loopLength of 8000 and has to follow any change here.
constexpr int kV1Frames = 8000;

// The peak of 12000 is about 8.7 dB below 16-bit full scale. At 441 Hz a period is exactly 100
// frames and at 882 Hz exactly 50, so a loop over the 8000 frames joins without a step and windows
// of 441 or 2200 frames hold close to or exactly whole periods.
int16_t V1Tone(int i, double hz) { return int16_t(12000.0 * std::sin(2.0 * M_PI * hz * i / kV1Rate)); }

// A cell of a kit: its attributes and its layers (file, low and high velocity, layer volume).
struct KitLayer {
    std::string file;
    int low;
    int high;
    // Kept as text and put into the XML unchanged, so a row can leave it out for a layer that
    // keeps the cell's volume. KitCellValues passes "0.5" and expects the cell volume multiplied
    // by it.
    std::string volume = "1.0";
};

// The attributes go in exactly as written, without escaping or sorting. Several tests depend on
// that: they repeat an attribute, or swap two of them, and expect the reader to react to the
// order.
std::string KitCell(int index, const std::string& attributes, const std::vector<KitLayer>& layers)
{
    std::string s = "<SampleSlot index=\"" + std::to_string(index) + "\" " + attributes + ">\n";
    for (const KitLayer& l : layers)
        s += "<Sample file=\"" + l.file + "\" lowVelo=\"" + std::to_string(l.low) + "\" highVelo=\"" +
             std::to_string(l.high) + "\" layerVolume=\"" + l.volume + "\"/>\n";
    return s + "</SampleSlot>\n";
}

// The header's order of name, volume and version matters, since KitTextsTheGrammarRefuses expects
// a header with volume before name to be refused. The volume of 0.5 written here is the program
// volume that KitCellValues checks at its end. Empty cells give a kit without slots, which is
// refused too.
std::string KitXml(const std::string& cells, const std::string& version = "3.3")
{
    return "<?xml version=\"1.0\"?>\n<JembaloPatch name=\"Kit\" volume=\"0.5\" version=\"" + version + "\">\n" +
           cells + "</JembaloPatch>\n";
}

// The fixture serves two ways of testing. LoadV1 and LoadKit load into engine_, whose programs,
// groups and zones are then inspected; OpenWithPatch opens a file behind host_, which renders it
// while rack_ gives access to the loaded objects. File names are reused freely, so a later write
// under the same name replaces what an earlier row loaded.
class Ts1PatchFiles : public hosted_patch_test::HostedPatchTest<> {
protected:
    // A load job of the test folder's file into slot 0 that asks nothing.
    PatchFileLoadJob QuietLoadIntoSlot0(const char* name)
    {
        // The job carries its own result field, so a test runs it through RunWithProgress, reads
        // job.result and may run the same object again, as the cancel test does after its first
        // run was stopped. It takes a bare pointer to the engine, which stays owned by the fixture
        // and has to outlive the run.
        PatchFileLoadJob job;
        job.engine = engine_.get();
        job.slotIndex = 0;
        job.path = PathOf(name);
        job.quiet = true;
        return job;
    }
    void SetUp() override
    {
        HostedPatchTest::SetUp();
        // The tests count zones, ask for samples and render as soon as a load returns, so sample
        // loading is kept out of the background for them.
        BAppSettings::Get().loadSamplesInBackground = false;
        const std::string tone = Pcm16WavBytes(kV1Frames, 1, kV1Rate, [](int i, int) { return V1Tone(i, 441.0); });
        folder_.write("tone.wav", tone);
        // Relative kit layers live in "<kit name> Samples".
        std::filesystem::create_directories(folder_.path() / "drums Samples");
        // The same bytes are written twice because the two formats look in different places: an
        // instrument's "tone.wav" is resolved beside the instrument file, a kit's in the folder
        // named after the kit. That folder name is why LoadKit always writes "drums.kit".
        folder_.write("drums Samples/tone.wav", tone);
    }

    // The slot argument counts programs, 128 to a rack slot: 0 is the first program of the first
    // slot, 128 that of the second, 256 that of the third. The -1 after it stands where a group
    // file's load passes the index of the group to fill.
    int32_t LoadV1(const std::string& file, const std::string& text, int32_t slot = 0)
    {
        folder_.write(file, V1FileBytes(text));
        return LoadPatch(engine_.get(), slot, -1, PathOf(file), true, false, false, false, false, nullptr);
    }
    // A kit is written as the plain XML text, without the V1FileBytes wrapping that LoadV1
    // applies.
    int32_t LoadKit(const std::string& text, int32_t slot = 0)
    {
        folder_.write("drums.kit", text);
        return LoadPatch(engine_.get(), slot, -1, PathOf("drums.kit"), true, false, false, false, false, nullptr);
    }
    // The spread of the level in 10 ms windows of a held, looped note of
    // the group's modulators, in dB.
    double LevelSpread(const std::string& modulators)
    {
        folder_.write("lfo.qzi", V1LoopedInstrumentBytes(modulators));
        OpenWithPatch("lfo.qzi", float(kV1Rate));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        // One second of output holds four cycles of the 4 Hz modulators the callers use, so both
        // the loudest and the softest part of a cycle are met whatever the phase it starts at.
        const std::vector<float> out = RenderLeft(441, 44100);
        // The samples are already copied into out, so the host can go before they are measured.
        // The next call then opens a host of its own, and no voice of this note rings into that
        // measurement.
        host_.reset();
        // A window of 441 frames holds one whole period of a 441 Hz tone, so a steady note gives
        // nearly equal window levels and the spread shows what the modulator does. The first 4410
        // frames, 100 ms, are left out to keep the start of the note from counting as a change of
        // level.
        return testing_support::WindowLevelSpreadDb(out, 4410, out.size(), 441);
    }
    BProgram* Program(int32_t index = 0) { return engine_->GetProgram(index); }
    // Zone and Group give null when the slot holds no program, so one ASSERT_NE on the result
    // covers a failed load as well as a missing zone. Each call looks the object up anew; a
    // pointer kept from before a load may belong to a program that has been replaced.
    BZone* Zone(int32_t index = 0) { return Program() != nullptr ? Program()->GetZone(index) : nullptr; }
    BGroup* Group(int32_t index = 0) { return Program() != nullptr ? Program()->GetGroup(index) : nullptr; }
};

// Zero crossings upwards per second over a stretch of output.
double RisingCrossingsPerSecond(const std::vector<float>& out, size_t from, size_t to)
{
    int crossings = 0;
    // The loop starts one past from because it compares each sample with the one before it. The
    // caller must keep to above from and within the output. Silence counts nothing, since a
    // crossing needs a negative sample first.
    for (size_t i = from + 1; i < to; ++i)
        crossings += out[i - 1] < 0.0f && out[i] >= 0.0f;
    // One crossing more or less moves the result by kV1Rate / (to - from): 20 Hz over 2205 frames,
    // 5 Hz over 8820. The tolerances of 25 and 10 Hz in the glide test follow from that. The
    // conversion uses kV1Rate, so the output has to be rendered at that rate.
    return crossings * double(kV1Rate) / double(to - from);
}

// --- Structure, program, group and zone

TEST_F(Ts1PatchFiles, TheOldInstrumentSoundsLikeTheOneBuiltDirectly)
{
    // The same one-zone instrument is made twice, once as version-1 text and once by setting the
    // objects' fields and saving them. Both files then go through the same host path, so a
    // difference in the output comes from what the text reader produced.
    V1Zone z;
    z.parameters = V1("lowKey", "48") + V1("highKey", "72") + V1("rootKey", "60") + V1("zoneVolume", "0.5");
    folder_.write("old.qzi", V1FileBytes(V1ProgramXml("1.0", V1("masterVolume", "0.5"), {z})));
    BInstrument scratch(nullptr);
    BProgram* built = AddOneZoneInstrument(scratch, 0, "tone.wav");
    ASSERT_NE(built, nullptr);
    BZone* zone = built->GetZone(0);
    zone->lowKey = 48;
    zone->highKey = 72;
    zone->zoneVolume = 0.5f;
    built->volume = 0.5f;
    // The group needs its own 0.5 as well as the program's: the two renders are compared sample by
    // sample, and the default group of the version-1 text has to be matched in level too.
    built->GetGroup(0)->volume = 0.5f;
    scratch.FinishLoad(-1, false, -1, false);
    Save(scratch, "built.qzi", 0, 0);

    // Note-on and note-off in one buffer, then a held note, at two rates.
    auto play = [this](const char* file, uint32_t block, float rate) {
        OpenWithPatch(file, rate);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 62, 100));
        // The offset is derived from the block so that it stays inside the first buffer: 220 for
        // 441 frames, 8 for 17, and 0 for a single frame, where the three events share one frame
        // and are told apart only by the order they were posted in.
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(block / 2, 0, 0x80, 62, 0));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(block / 2, 0, 0x90, 60, 100));
        std::vector<float> out = RenderLeft(block, 4000);
        host_.reset();
        return out;
    };
    for (float rate : {44100.0f, 48000.0f})
        for (uint32_t block : {1u, 17u, 441u}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, block " << block);
            const std::vector<float> old = play("old.qzi", block, rate);
            const std::vector<float> direct = play("built.qzi", block, rate);
            ASSERT_EQ(old.size(), direct.size());
            // The energy is gathered because two silent renders would also be equal sample for
            // sample. The final check on it fails the test when neither file makes a sound.
            double energy = 0.0;
            for (size_t i = 0; i < old.size(); ++i) {
                ASSERT_FLOAT_EQ(old[i], direct[i]) << i;
                energy += double(old[i]) * old[i];
            }
            EXPECT_GT(energy, 1.0);
        }
}

TEST_F(Ts1PatchFiles, ProgramGroupAndZoneValuesAsTheVersionReadsThem)
{
    // Program: version 0x005F converts a stored pan; cc7 maximum always 12; a solo mute mode.
    V1Group group;
    // The digits of a version are read as hexadecimal bytes, so "0.6F" is 0x006F and "0.5F" is
    // 0x005F. The program, the group and the zone each carry their own version, and each is
    // converted by its own.
    group.version = "0.6F";
    group.parameters = V1("pan", "0.75") + V1("releaseTrigger", "yes") + V1("rlsTrigCounter", "0") + V1("tune", "2") +
                       V1("midiChannel", "300") + V1("keyTracking", "Yes");
    V1Zone z;
    z.version = "0.6F";
    // Nearly every value of this zone is out of range or out of order on purpose: a low key above
    // the high key, velocities beyond both ends, a root key of 300, a tune that is no number and a
    // negative sample start. The checks below pin what each one becomes.
    z.parameters = V1("lowKey", "70") + V1("highKey", "60") + V1("lowVelocity", "0") + V1("highVelocity", "200") +
                   V1("rootKey", "300") + V1("zonePan", "0.5") + V1("zoneTune", "nan") + V1("sampleStart", "-3") +
                   V1("sampleEnd", "12");
    ASSERT_EQ(LoadV1("a.qzi", V1ProgramXml("0.5F", V1("masterPan", "0.25") + V1("masterTune", "1.5") + V1("transpose", "-2") +
                                                     V1("muteMode", "solo_above_mute") + V1("unknownKey", "1") +
                                                     V1("masterVolume", "0.2") + V1("masterVolume", "0.7"),
                                           {z}, {group})),
              kLoadOk);
    ASSERT_NE(Program(), nullptr);
    // These versions store a pan from 0 to 1, and the loaded one is twice that minus 1: the
    // program's 0.25 gives -0.5, the group's 0.75 gives 0.5 and the zone's 0.5 gives 0.
    EXPECT_FLOAT_EQ(Program()->pan, -0.5f);
    EXPECT_FLOAT_EQ(Program()->tune, 1.5f);
    EXPECT_FLOAT_EQ(Program()->volume, 0.7f); // the later pair wins
    EXPECT_EQ(Program()->transpose, -2);
    EXPECT_EQ(Program()->cc7MaxVolume, 12);
    // The mute mode does not stay with the program: it is written into the rack's flags for the
    // slot the program is loaded into. A mode word that names solo sets that flag and leaves mute
    // clear.
    EXPECT_EQ(engine_->GetRack()->slotFlags[0][BBank::kSlotSolo], 1);
    EXPECT_EQ(engine_->GetRack()->slotFlags[0][BBank::kSlotMute], 0);

    ASSERT_NE(Group(), nullptr);
    EXPECT_FLOAT_EQ(Group()->pan, 0.5f);
    EXPECT_FLOAT_EQ(Group()->tune, 2.0f);
    // A stored counter of 0 comes out as 1.
    EXPECT_EQ(Group()->rlsTrigCounter, 1);
    EXPECT_EQ(Group()->midiChannel, -1); // 300 indexes no channel: dropped
    EXPECT_EQ(Group()->keyTracking, 0);  // "Yes" is not "yes"

    ASSERT_NE(Zone(), nullptr);
    // The low key is pulled down to the high key rather than exchanged with it: 70 and 60 give 60
    // and 60, where an exchange would have given 60 and 70.
    EXPECT_EQ(Zone()->lowKey, 60);
    EXPECT_EQ(Zone()->highKey, 60);
    // Velocity 0 is moved up to 1 and 200 down to 127, so the zone's velocity range ends up as 1
    // to 127. The root key of 300 is limited to 127 in the same way.
    EXPECT_EQ(Zone()->lowVelocity, 1);
    EXPECT_EQ(Zone()->highVelocity, 127);
    EXPECT_EQ(Zone()->rootKey, 127);
    EXPECT_FLOAT_EQ(Zone()->zonePan, 0.0f);
    EXPECT_FLOAT_EQ(Zone()->zoneTune, 1.0f); // NaN never reaches the zone
    EXPECT_EQ(Zone()->sampleStart, 0);
    EXPECT_EQ(Zone()->sampleEnd, 0);
}

// Older programs number their output (below 64 the stereo ones, from 64 the
// mono ones); from 0x0060 on the number is a reference.
TEST_F(Ts1PatchFiles, TheOutputNumberNamesAnOutputAsTheVersionReadsIt)
{
    BOutputConfiguration& outputs = engine_->GetRack()->GetOutputConfiguration();
    // Two stereo outputs come first and eight mono ones follow, so an index into partitions is 0
    // or 1 for a stereo output and 2 plus its number for a mono one. The expected indices in the
    // rows rest on this layout.
    const int16_t widths[] = {2, 2, 1, 1, 1, 1, 1, 1, 1, 1};
    for (size_t i = 0; i < std::size(widths); ++i) {
        outputs.partitions[i].numChannels = widths[i];
        outputs.partitions[i].auxIdx = -1;
    }
    const struct {
        const char* version;
        // In version 0.5F, 70 means mono output 70 - 64 = 6, which sits at partition 2 + 6 = 8,
        // and 1 is the second stereo output. A number that finds nothing falls back to output 0:
        // -4 is negative, and 9 asks for a tenth stereo output where there are two.
        const char* output;
        // From 0.60 on the upper 16 bits hold the width and the lower 16 the number among outputs
        // of that width. 131073 is 0x20001, stereo output 1, so partition 1; 65543 is 0x10007,
        // mono output 7, so partition 2 + 7 = 9. 70 has no width in its upper half, matches
        // nothing and gives 0.
        int32_t index;
    } rows[] = {{"0.5F", "70", 8}, {"0.5F", "1", 1}, {"0.5F", "-4", 0}, {"0.5F", "9", 0},
                {"0.60", "70", 0}, {"0.60", "131073", 1}, {"0.60", "65543", 9}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.version) + " output " + r.output);
        // The slot is emptied before each row, so no row can pass on the output index that the one
        // before it left behind.
        engine_->GetRack()->RemoveProgram(0);
        ASSERT_EQ(LoadV1("o.qzi", V1ProgramXml(r.version, V1("masterVolume", "0.5") + V1("output", r.output), {V1Zone{}})),
                  kLoadOk);
        EXPECT_EQ(engine_->GetRack()->GetSlot(0)->outputIndex, r.index);
    }
}

// The output an older instrument names is where it is heard, at either rate.
TEST_F(Ts1PatchFiles, AnInstrumentIsHeardOnTheOutputItNames)
{
    // 131073 is 0x20001, the reference to stereo output 1, which is the second of the two buses.
    // The other file names the first bus by the plain number 0 of the older form.
    folder_.write("second.qzi", V1FileBytes(V1ProgramXml("1.0", V1("masterVolume", "0.5") + V1("output", "131073"),
                                                          {V1Zone{}})));
    folder_.write("first.qzi", V1FileBytes(V1ProgramXml("0.5F", V1("masterVolume", "0.5") + V1("output", "0"),
                                                         {V1Zone{}})));
    const struct {
        const char* file;
        size_t heardOn;
        float rate;
        uint32_t block;
    } rows[] = {{"second.qzi", 1, 44100.0f, 33}, {"second.qzi", 1, 48000.0f, 100}, {"first.qzi", 0, 48000.0f, 17}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.file << " at " << r.rate << " Hz, blocks of " << r.block);
        PrepareWideRack(r.rate, 4, {2, 2});
        ASSERT_EQ(LoadPatch(rack_, 0, -1, PathOf(r.file), true, false, false, false, false, nullptr), kLoadOk);
        // The note is sent on channel 0, so the slot is set to listen there after the load.
        rack_->GetRack()->slotNumbers[0] = 0;
        OpenHostAt(r.rate);
        const std::vector<std::vector<float>> left = RenderNoteOnBuses(2, r.block, 4410);
        ASSERT_EQ(left[1].size(), left[0].size());
        // Only frames 1000 to 4000 of the 4410 rendered are measured, which leaves out the start
        // of the note. The level on the named bus is checked on its own as well, so that the
        // comparison with the other bus is one between a tone and near silence.
        const double heard = testing_support::ToneLevelDb(left[r.heardOn], uint32_t(r.rate), 1000, 4000, 441.0);
        // With two buses, 1 - heardOn is the one that was not named. It has to lie 60 dB below, a
        // thousandth of the amplitude, so even a faint copy of the note there fails the row.
        const double other = testing_support::ToneLevelDb(left[1 - r.heardOn], uint32_t(r.rate), 1000, 4000, 441.0);
        EXPECT_GT(heard, -30.0);
        EXPECT_LT(other, heard - 60.0);
    }
}

TEST_F(Ts1PatchFiles, PanConversionsFollowTheVersion)
{
    struct Row {
        const char* zoneVersion;
        const char* pan; // empty: no pair
        float want;
    } rows[] = {{"0.6F", "0.5", 0.0f}, {"0.70", "0.5", 0.5f}, {"0.6F", "", 0.0f}, {"1.0", "-0.25", -0.25f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.zoneVersion) + " " + r.pan);
        V1Zone z;
        z.version = r.zoneVersion;
        // The row without a pair checks that the conversion applies to a stored value only. A zone
        // that names no pan must stay at 0 in the centre; converting that default as well would
        // give 2 * 0 - 1 = -1, a zone hard on one side.
        if (*r.pan != '\0')
            z.parameters += V1("zonePan", r.pan);
        ASSERT_EQ(LoadV1("p.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {z})), kLoadOk);
        ASSERT_NE(Zone(), nullptr);
        // The zone's conversion stops between 0x006F and 0x0070: the same stored 0.5 becomes 0 in
        // the older zone and stays 0.5 in the newer one. The program is version 1.0 in all rows,
        // which shows that the zone's own version decides.
        EXPECT_FLOAT_EQ(Zone()->zonePan, r.want);
    }
}

TEST_F(Ts1PatchFiles, LoopsStartCriteriaVoiceGroupsAndGrain)
{
    V1Zone z;
    // The four loops cover a missing mode, two named modes and an index of 9. The last has no
    // expectation of its own below; the load still has to return kLoadOk with it in the text, and
    // the loops before it have to come out unharmed.
    z.loops = "<Loop index=\"0\" version=\"1.0\">" + V1("loopStart", "100") + V1("loopLength", "2000") + "</Loop>" +
              "<Loop index=\"1\" version=\"1.0\">" + V1("mode", "oneshot") + V1("loopLength", "10") + "</Loop>" +
              "<Loop index=\"2\" version=\"1.0\">" + V1("mode", "until_release") + V1("loopLength", "50") + "</Loop>" +
              "<Loop index=\"9\" version=\"1.0\">" + V1("loopLength", "50") + "</Loop>";
    V1Group g;
    // The first record asks for index 1 and the second gives none, which puts it in record 0
    // although it comes later in the text. A single "key" pair fills both ends of the record's key
    // range, so 60 is checked as keys[0] and keys[1].
    g.start = "<GroupStart><StartCriteria index=\"1\" version=\"0.5F\">" + V1("key", "60") + V1("mode", "on_key") +
              "</StartCriteria><StartCriteria version=\"1.0\">" + V1("nextCriteria", "and_not") +
              "</StartCriteria></GroupStart>\n";
    g.grain = "<Grain version=\"0.5F\">" + V1("grainLength", "441") + V1("type", "time_machine") + V1("smooth", "1.0") +
              V1("formantShift", "2") + "</Grain>";
    // 2147483648 is 2 to the power of 31, one more than an int32_t can hold. It has to end at the
    // upper limit of the voice count and not wrap round to a negative one. Voice group 5000 has no
    // check of its own; the instrument must load with it present.
    const std::string voiceGroups = "<VoiceGroup index=\"0\" version=\"0.5F\">" + V1("mode", "kill_any") +
                                    V1("maxNumVoices", "2147483648") + V1("name", "drums") + "</VoiceGroup>" +
                                    "<VoiceGroup index=\"1\" version=\"0.60\">" + V1("mode", "kill_any") +
                                    "</VoiceGroup><VoiceGroup index=\"5000\" version=\"1.0\">" +
                                    V1("maxNumVoices", "3") + "</VoiceGroup>";
    ASSERT_EQ(LoadV1("l.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {z}, {g}, voiceGroups)), kLoadOk);
    ASSERT_NE(Zone(), nullptr);
    const BLoop* first = Zone()->loops.GetLoop(0);
    EXPECT_EQ(first->mode, BLoop::kModeUntilEnd); // no mode: until end
    EXPECT_EQ(first->start, 100);
    EXPECT_EQ(first->length, 2000);
    EXPECT_EQ(Zone()->loops.GetLoop(1)->mode, BLoop::kModeOneShot);
    EXPECT_EQ(Zone()->loops.GetLoop(2)->mode, BLoop::kModeUntilRelease);

    const BParStartCriteria* second = Group()->GetStartCriteria(1);
    EXPECT_EQ(second->keys[0], 60);
    EXPECT_EQ(second->keys[1], 60);
    EXPECT_EQ(second->kind, 1);
    EXPECT_EQ(Group()->GetStartCriteria(0)->link, 1); // without an index: record 0

    const BParSrcMode& mode = Group()->sourceMode;
    EXPECT_EQ(mode.sourceMode, 3);
    // A grain length of version 0.5F is stored in frames and kept in milliseconds, worked out at
    // the engine's own sample rate: 441 frames are 10 ms at 44100 Hz. The expectation asks the
    // engine for its rate instead of assuming one.
    EXPECT_NEAR(mode.grain, 441.0f * 1000.0f / engine_->GetSampleRate(), 1e-3f);
    // A smoothness of 1.0 comes out as 0.99, so the stored maximum is not reached.
    EXPECT_FLOAT_EQ(mode.smooth, 0.99f);
    EXPECT_FLOAT_EQ(mode.formantShift, 1.0f);
    EXPECT_TRUE(mode.legato == false); // no "retrigger": retrigger on, legato off

    BVoiceLimit* drums = Program()->FindVoiceLimit(0);
    ASSERT_NE(drums, nullptr);
    EXPECT_EQ(drums->mode, 1); // kill_any below 0x0060
    EXPECT_EQ(drums->maxNumVoices, BVoiceLimit::kMaxVoices);
    EXPECT_EQ(drums->name, "drums");
    // The same word "kill_any" stands in the group of version 0.60 and gives mode 0, while the
    // group of version 0.5F gets mode 1.
    EXPECT_EQ(Program()->FindVoiceLimit(1)->mode, 0);
}

TEST_F(Ts1PatchFiles, AZoneNamingNoGroupAddsNothing)
{
    V1Zone lost;
    // The instrument has one group, so index 3 names none. The zone that names it comes first, to
    // show that dropping it neither ends the load nor takes the valid zone after it along.
    lost.groupIndex = "3";
    V1Zone kept;
    ASSERT_EQ(LoadV1("z.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {lost, kept})), kLoadOk);
    EXPECT_EQ(Program()->GetZoneCount(), 1);
    EXPECT_EQ(Zone()->groupIndex, 0);
}

TEST_F(Ts1PatchFiles, SamplePathsOfEveryFormAndSlices)
{
    std::filesystem::create_directories(folder_.path() / "sub");
    folder_.write("sub/deep.wav", Pcm16WavBytes(kV1Frames, 1, kV1Rate, [](int i, int) { return V1Tone(i, 441.0); }));
    // The rows use a path into a folder below, one that goes through "..", one to a file that is
    // not there, an absolute one and a plain name with slices. The sliced row has to stay last,
    // because the checks after the loop look at the zone it leaves in the slot.
    struct Row {
        std::string sample;
        bool loaded;
    } rows[] = {
        {V1("file", "sub/deep.wav"), true},
        {V1("file", "sub/../tone.wav"), true},
        {V1("file", "missing.wav"), false},
        {V1("file", (folder_.path() / "tone.wav").string()), true},
        {V1("file", "tone.wav") + V1("slice_0", "0") + V1("slice_1", "441:3") + V1("slice_9", "99999"), true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sample);
        V1Zone z;
        z.sample = r.sample;
        ASSERT_EQ(LoadV1("s.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {z})), kLoadOk);
        // A zone whose sample is not found is left out, and the load still returns kLoadOk. The
        // return value alone therefore does not tell that a sample was missing; the zone count
        // does.
        EXPECT_EQ(Program()->GetZoneCount(), r.loaded ? 1 : 0);
    }
    // The last row's slices: 0 and 441 (flags 3), the end of the sample added, index 9 out of the table.
    ASSERT_NE(Zone(), nullptr);
    ASSERT_GE(Zone()->slices.GetCount(), 2);
    EXPECT_EQ(Zone()->slices.Entries()[1].position, 441);
    EXPECT_EQ(Zone()->slices.Entries()[1].flags, 3u);
}

// --- Effects

std::string Fx(const char* element, const char* version, const std::string& pairs)
{
    // The pairs are placed between the tags as they are, so they may hold whole elements too: the
    // instrument filter further down nests a Filter inside an FXFilter this way.
    return std::string("<") + element + " version=\"" + version + "\">" + pairs + "</" + element + ">\n";
}

TEST_F(Ts1PatchFiles, InsertEffectsFindTheirSlotsAndConvertOnlyWhatTheyHold)
{
    V1Group g;
    g.sendLevels = Fx("SendLevels", "1.0", V1("reverb", "0.5"));
    // Three effects ask for order 2. The compressor gets slot 1, and the Lo-Fi and the shaper,
    // finding it taken, move on to slots 2 and 3. The stereo effect's order 0 gives slot 0, and
    // the distortion's 9, beyond the eight slots, ends in slot 4, the first one still free.
    g.inserts = Fx("FXCompressor", "1.0", V1("executionOrder", "2") + V1("threshold", "0.5")) +
                Fx("FXLoFi", "1.0", V1("executionOrder", "2") + V1("bits", "8") + V1("downSample", "22050")) +
                Fx("FXShaper", "1.0", V1("executionOrder", "2") + V1("shape", "0.4") + V1("outLevel", "0.25")) +
                Fx("FXStereo", "0.60", V1("executionOrder", "0") + V1("spread", "0.75")) +
                Fx("FXDistortion", "1.0", V1("executionOrder", "9") + V1("drive", "nan") + V1("bypass", "yes"));
    ASSERT_EQ(LoadV1("fx.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}}, {g})), kLoadOk);
    const auto& chain = Group()->insertEffects;
    // The rows are listed by the slot the effects end in, not by their order in the text. The
    // level is outLevel where the element holds one, as the shaper does, and 1.0 where it does
    // not.
    struct Row {
        int32_t slot;
        int32_t type;
        float level;
        bool bypassed;
    } rows[] = {{0, BParFX::kStereoSpread, 1.0f, false}, {1, BParFX::kCompressor, 1.0f, false},
                {2, BParFX::kLoFi, 1.0f, false},        {3, BParFX::kShaper, 0.25f, false},
                {4, BParFX::kDistortion, 1.0f, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.slot);
        ASSERT_NE(chain.Get(r.slot), nullptr);
        EXPECT_EQ(chain.Get(r.slot)->effectType, r.type);
        EXPECT_FLOAT_EQ(chain.Get(r.slot)->outputLevel, r.level);
        EXPECT_EQ(chain.Get(r.slot)->bypassed, r.bypassed);
    }
    EXPECT_FALSE(chain.IsPresent(5));
    // One half has to come out as -6 dB within 0.01. That is tighter than the distance to 20 *
    // log10(0.5), which is -6.02, so replacing the reader's level curve by that formula would fail
    // here.
    EXPECT_NEAR(chain.Get(1)->compressor.values[BParFXCompressor::Threshold], -6.0f, 0.01f);
    // The bit depth is kept as a share of 16: 8 bits give 0.5.
    EXPECT_FLOAT_EQ(chain.Get(2)->lofi.values[BParFXLoFi::Bits], 0.5f);
    EXPECT_FLOAT_EQ(chain.Get(2)->lofi.values[BParFXLoFi::SampleRate], 1.0f);
    // The shaper's stored shape of 0.4 comes out doubled, as 0.8. The stereo effect below has
    // version 0.60 and its 0.75 becomes 2 * 0.75 - 1 = 0.5.
    EXPECT_FLOAT_EQ(chain.Get(3)->shaper.values[BParFXShaper::Saturate], 0.8f);
    EXPECT_FLOAT_EQ(chain.Get(0)->stereoSpread.values[BParFXStereoSpread::Spread], 0.5f);
    EXPECT_TRUE(std::isfinite(chain.Get(4)->distortion.values[BParFXDistortion::Drive]));
    const float* sends = Group()->sendLevels.values;
    // The element holds the reverb's level alone, which is entry 4. The entries it does not
    // mention stay at 1.0, which is why a test that wants a send closed has to write its 0.
    EXPECT_FLOAT_EQ(sends[0], 1.0f);
    EXPECT_FLOAT_EQ(sends[3], 1.0f);
    EXPECT_FLOAT_EQ(sends[4], 0.5f);

    // A compressor without a threshold keeps the reset's (finite) one; a full chain drops the rest.
    g.sendLevels = "<SendLevels version=\"1.0\"/>";
    // All five ask for order 5, which is slot 4. Compressor, Lo-Fi, shaper and stereo take slots 4
    // to 7, and the distortion finds nothing above. The search does not turn back to the start:
    // slots 0 to 3 are checked to be empty, although they would have had room.
    g.inserts = Fx("FXCompressor", "1.0", V1("executionOrder", "5") + V1("ratio", "2")) +
                Fx("FXLoFi", "1.0", V1("executionOrder", "5") + V1("bits", "0")) +
                Fx("FXShaper", "1.0", V1("executionOrder", "5") + V1("shape", "0.1")) +
                Fx("FXStereo", "1.0", V1("executionOrder", "5") + V1("spread", "0.5")) +
                Fx("FXDistortion", "1.0", V1("executionOrder", "5") + V1("drive", "0.5"));
    ASSERT_EQ(LoadV1("full.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}}, {g})), kLoadOk);
    const auto& full = Group()->insertEffects;
    for (int32_t slot = 0; slot < 4; ++slot)
        EXPECT_FALSE(full.IsPresent(slot)) << slot;
    EXPECT_EQ(full.Get(4)->effectType, BParFX::kCompressor);
    EXPECT_TRUE(std::isfinite(full.Get(4)->compressor.values[BParFXCompressor::Threshold]));
    // A bit depth of 0 is not taken as 0 / 16: the value comes out as 1.0, the full depth.
    EXPECT_FLOAT_EQ(full.Get(5)->lofi.values[BParFXLoFi::Bits], 1.0f);
    EXPECT_EQ(full.Get(7)->effectType, BParFX::kStereoSpread);

    // Group inserts of version 0x0050 and below belong to the instrument's chain.
    g.inserts = Fx("FXCompressor", "0.50", V1("threshold", "0.5")) + "<FXLoFi version=\"1.0\"/>\n"
                "<FXShaper version=\"1.0\"/>\n<FXStereo version=\"1.0\"/>\n<FXDistortion version=\"1.0\"/>";
    ASSERT_EQ(LoadV1("old.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}}, {g})), kLoadOk);
    EXPECT_FALSE(Group()->insertEffects.IsPresent(0));
    ASSERT_TRUE(Program()->GetMainBus().effects.IsPresent(0));
    EXPECT_EQ(Program()->GetMainBus().effects.Get(0)->effectType, BParFX::kCompressor);
}

TEST_F(Ts1PatchFiles, TheGroupsSendLevelsLoadAsOneSendLevelsEffectOrOnePerGroup)
{
    // The deciding question is whether the groups agree. Three equal blocks give one SendLevels
    // effect in slot 7 of the program's main bus and none in the groups; a difference of 0.01 in
    // one of them gives each group its own in slot 7 and the main bus none.
    struct Row {
        const char* what;
        const char* thirdReverb;
        bool perGroup;
    } rows[] = {{"three equal blocks", "0.5", false}, {"one differs by 0.01", "0.51", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<V1Group> groups(3);
        for (int g = 0; g < 3; ++g)
            groups[size_t(g)].sendLevels = Fx("SendLevels", "1.0", V1("reverb", g == 2 ? r.thirdReverb : "0.5"));
        ASSERT_EQ(LoadV1("sends.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}}, groups)), kLoadOk);
        ASSERT_EQ(Program()->GetGroupCount(), 3);
        // The last slot of the chain is the place of the send levels. The pointer is null when the
        // slot is empty, which the rows with different groups expect, so it is tested before it is
        // read.
        const BParFX* instrument = Program()->GetMainBus().effects[7];
        if (!r.perGroup) {
            ASSERT_NE(instrument, nullptr);
            EXPECT_EQ(instrument->effectType, BParFX::kSendLevels);
            EXPECT_FLOAT_EQ(instrument->sendLevels.values[4], 0.5f);
            EXPECT_FLOAT_EQ(instrument->sendLevels.values[0], 1.0f);
            for (int g = 0; g < 3; ++g)
                EXPECT_FALSE(Group(g)->insertEffects.IsPresent(7)) << g;
            continue;
        }
        EXPECT_FALSE(Program()->GetMainBus().effects.IsPresent(7));
        for (int g = 0; g < 3; ++g) {
            const BParFX* fx = Group(g)->insertEffects[7];
            ASSERT_NE(fx, nullptr) << g;
            EXPECT_EQ(fx->effectType, BParFX::kSendLevels);
            EXPECT_FLOAT_EQ(fx->sendLevels.values[4], g == 2 ? 0.51f : 0.5f);
        }
    }
}

TEST_F(Ts1PatchFiles, AGroupsSendToTheDelayIsHeardAfterTheLoad)
{
    // What the delay returns adds to the dry signal only when the group sends to it.
    auto play = [this](const char* level, uint32_t block) {
        V1Group g;
        // The four other sends are written as 0 because a send that is not mentioned stays at 1.0.
        // With them closed, the two renders differ in the delay's level and in nothing else.
        g.sendLevels = Fx("SendLevels", "1.0", V1("delay", level) + V1("chorus", "0") + V1("flanger", "0") +
                                                   V1("phaser", "0") + V1("reverb", "0"));
        std::string text = V1ProgramXml("1.0", V1("masterVolume", "1.0"), {V1Zone{}}, {g});
        const std::string plain = "<FXDelay version=\"1.0\"/>";
        // The default text already holds a bare FXDelay, and it is replaced in place so that the
        // order of the elements is kept. Should the helper's text change and the search find
        // nothing, std::string::replace throws std::out_of_range, so the test cannot go on with an
        // unchanged delay.
        text.replace(text.find(plain), plain.size(),
                     Fx("FXDelay", "1.0", V1("time", "0.2") + V1("feedback", "0.3") + V1("returnLevel", "1.0")));
        folder_.write("d.qzi", V1FileBytes(text));
        OpenWithPatch("d.qzi", float(kV1Rate));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
        // The render runs 4000 frames past the end of the sample, so there is room for what the
        // delay returns after the dry note is over. Cutting to that exact length gives both
        // renders the same size, whatever the block.
        std::vector<float> out = RenderLeft(block, kV1Frames + 4000);
        out.resize(kV1Frames + 4000);
        host_.reset();
        return out;
    };
    for (uint32_t block : {17u, 441u}) {
        SCOPED_TRACE(block);
        const std::vector<float> dry = play("0", block);
        const std::vector<float> sent = play("1", block);
        double dryEnergy = 0.0;
        double returned = 0.0;
        for (size_t i = 0; i < dry.size(); ++i) {
            dryEnergy += double(dry[i]) * dry[i];
            // The dry render is subtracted sample by sample, so this sums the energy of what the
            // delay adds and not the change of the total. The return has to carry at least a tenth
            // of the dry energy.
            returned += double(sent[i] - dry[i]) * (sent[i] - dry[i]);
        }
        ASSERT_GT(dryEnergy, 1.0);
        EXPECT_GT(returned, 0.1 * dryEnergy);
    }
}

TEST_F(Ts1PatchFiles, TheCompressorsThresholdIsHeard)
{
    auto rms = [this](const std::string& inserts) {
        V1Group g;
        // Setting inserts replaces the whole default block, so all five elements are written again
        // in their usual order. The two renders then differ in the compressor element alone.
        g.inserts = inserts + "<FXLoFi version=\"1.0\"/>\n<FXShaper version=\"1.0\"/>\n<FXStereo version=\"1.0\"/>\n"
                              "<FXDistortion version=\"1.0\"/>";
        folder_.write("c.qzi", V1FileBytes(V1ProgramXml("1.0", V1("masterVolume", "1.0"), {V1Zone{}}, {g})));
        OpenWithPatch("c.qzi", float(kV1Rate));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
        const std::vector<float> out = RenderLeft(33, 6600);
        host_.reset();
        double sum = 0.0;
        // The first 2200 frames, about 50 ms, are left to the start of the note and the
        // compressor. The 4400 that follow hold 44 whole periods of a 441 Hz tone, and the
        // division by 4400 has to change together with the loop's bounds.
        for (size_t i = 2200; i < 6600; ++i)
            sum += double(out[i]) * out[i];
        return std::sqrt(sum / 4400.0);
    };
    const double open = rms("<FXCompressor version=\"1.0\"/>\n");
    const double pressed = rms(Fx("FXCompressor", "1.0", V1("threshold", "0.01")));
    ASSERT_GT(open, 0.01);
    // The pressed note must be at least 1 dB softer. The check on the open one before it keeps a
    // silent render from passing as a heavily compressed one.
    EXPECT_LT(20.0 * std::log10(pressed / open), -1.0) << open << " " << pressed;
}

// The filter element of a group: its type words, its equaliser gains on the
// level curve at every version, and its sound equal to a filter built directly.
TEST_F(Ts1PatchFiles, TheFilterElementReadsItsWordsAndSoundsAsTheOneBuiltDirectly)
{
    struct Row {
        const char* pairs;
        int32_t type;
        // The gains go through the level curve for the equaliser type alone: its 1 gives 0 dB and
        // its 0.5 gives -6 dB. For the sample-and-hold type the same stored 0.5 stays 0.5, and the
        // third row's -1 stays -1.
        float gain1;
        float gain2;
    } rows[] = {
        {"<V name=\"type\" value=\"eq3band\"/><V name=\"gain_1\" value=\"1\"/><V name=\"gain_2\" value=\"0.5\"/>",
         88, 0.0f, -6.0f},
        {"<V name=\"type\" value=\"sampleAndHold\"/><V name=\"gain_1\" value=\"0.5\"/>", 6, 0.5f, 0.0f},
        {"<V name=\"type\" value=\"ladder\"/><V name=\"gain_1\" value=\"-1\"/>", -1, -1.0f, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pairs);
        V1Group g;
        g.filter = Fx("Filter", "0.50", r.pairs);
        ASSERT_EQ(LoadV1("f.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}}, {g})), kLoadOk);
        const BParFX* fx = Group()->insertEffects.Get(0);
        ASSERT_NE(fx, nullptr);
        ASSERT_EQ(fx->effectType, BParFX::kFilter);
        EXPECT_EQ(fx->filter.revision, 0x0050);
        // A fresh effect with its defaults gives the type expected for "ladder", a word the reader
        // does not know: the type then stays at its default, and the test needs no number for it.
        BParFX reset;
        reset.SetDefaults();
        EXPECT_EQ(fx->filter.filterType, r.type >= 0 ? r.type : reset.filter.filterType);
        EXPECT_NEAR(fx->filter.values[BParFXFilter::Gain1], r.gain1, 0.01f);
        if (r.type == 88) {
            EXPECT_NEAR(fx->filter.values[BParFXFilter::Gain2], r.gain2, 0.01f);
        }
        EXPECT_TRUE(std::isfinite(fx->filter.values[BParFXFilter::Gain3]));
    }

    // An instrument's FXFilter goes to the instrument's own chain.
    std::string instrument = V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}});
    // The elements are put in just before the groups, in the order of a group's insert block with
    // FXFilter between the stereo effect and the distortion. FXFilter holds the output level
    // itself and the filter's type in a nested Filter element.
    instrument.insert(instrument.find("<Groups>"),
                      "<FXCompressor version=\"1.0\"/>\n<FXLoFi version=\"1.0\"/>\n<FXShaper version=\"1.0\"/>\n"
                      "<FXStereo version=\"1.0\"/>\n" +
                          Fx("FXFilter", "1.0", V1("outLevel", "0.5") + Fx("Filter", "1.0", V1("type", "hp2pole"))) +
                          "<FXDistortion version=\"1.0\"/>\n");
    folder_.write("p.qzi", V1FileBytes(instrument));
    ASSERT_EQ(LoadPatch(engine_.get(), 0, -1, PathOf("p.qzi"), true, false, false, false, false, nullptr), kLoadOk);
    ASSERT_TRUE(Program()->GetMainBus().effects.IsPresent(0));
    EXPECT_EQ(Program()->GetMainBus().effects.Get(0)->filter.filterType, 7);
    EXPECT_FLOAT_EQ(Program()->GetMainBus().effects.Get(0)->outputLevel, 0.5f);

    V1Group g;
    g.filter = Fx("Filter", "1.0", V1("type", "lp2pole") + V1("cutoff", "0.05") + V1("resonance", "0"));
    folder_.write("filtered.qzi", V1FileBytes(V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}}, {g})));
    folder_.write("plain.qzi", V1FileBytes(V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}})));
    // The file has to be written from "plain.qzi", so it comes after that one. The macro is needed
    // because a fatal failure inside a helper returns from the helper alone; without it the test
    // would go on and play a file that was never made.
    ASSERT_NO_FATAL_FAILURE(SaveWithGroupLowPass("plain.qzi", "built.qzi", 0.05f, 0x0100));
    auto play = [this](const char* file, uint32_t block, float rate) {
        OpenWithPatch(file, rate);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        std::vector<float> out = RenderLeft(block, 6600);
        host_.reset();
        return out;
    };
    // The first 2200 frames are skipped so that the level is that of the settled note. The output
    // must be longer than that, which the 6600 rendered frames are.
    auto rms = [](const std::vector<float>& x) {
        double e = 0.0;
        for (size_t i = 2200; i < x.size(); ++i)
            e += double(x[i]) * x[i];
        return std::sqrt(e / double(x.size() - 2200));
    };
    for (float rate : {44100.0f, 48000.0f})
        for (uint32_t block : {17u, 100u}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, block " << block);
            const std::vector<float> old = play("filtered.qzi", block, rate);
            const std::vector<float> built = play("built.qzi", block, rate);
            ASSERT_EQ(old.size(), built.size());
            for (size_t i = 0; i < old.size(); ++i)
                ASSERT_FLOAT_EQ(old[i], built[i]) << i;
            const double plain = rms(play("plain.qzi", block, rate));
            ASSERT_GT(plain, 1e-3);
            // Equality with the built file alone would also hold if the filter did nothing in
            // either of them. Measured against the render without a filter, the note has to be at
            // least 6 dB softer, which shows the low pass at work.
            EXPECT_LT(20.0 * std::log10(rms(old) / plain), -6.0);
        }
}

// The send elements keep their fixed slots; a note value pair syncs the timed
// kinds, which otherwise start free at one beat.
TEST_F(Ts1PatchFiles, SendElementsReadTheirNoteValuesAndKeys)
{
    std::string instrument = V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}});
    // The text is captured by reference, so the calls change it one after another. A search that
    // finds nothing makes replace throw std::out_of_range, so a change of the helper's default
    // elements is noticed here.
    auto replace = [&instrument](const std::string& from, const std::string& to) {
        instrument.replace(instrument.find(from), from.size(), to);
    };
    replace("<FXDelay version=\"1.0\"/>", Fx("FXDelay", "1.0", V1("time", "0.25") + V1("noteValue_time", "0.5") +
                                                             V1("returnLevel", "0.5")));
    replace("<FXChorus version=\"1.0\"/>", Fx("FXChorus", "1.0", V1("depth", "0.3")));
    replace("<FXFlanger version=\"1.0\"/>", Fx("FXFlanger", "1.0", V1("noteValue_speed", "2") + V1("color", "0.7")));
    replace("<FXReverb version=\"1.0\"/>", Fx("FXReverb", "1.0", V1("roomsize", "0.9") + V1("bypass", "yes")));
    folder_.write("sends.qzi", V1FileBytes(instrument));
    ASSERT_EQ(LoadPatch(engine_.get(), 0, -1, PathOf("sends.qzi"), true, false, false, false, false, nullptr), kLoadOk);
    const auto& sends = Program()->sendEffects;
    ASSERT_NE(sends.Get(0), nullptr);
    const BParFX& delay = *sends.Get(0);
    // The chain keeps the delay at slot 0, the chorus at 1, the flanger at 2 and the reverb at 4.
    // The same fixed places are what the automation test relies on when it expects the reverb's
    // return in slot 4.
    EXPECT_EQ(delay.effectType, BParFX::kDelay);
    EXPECT_FLOAT_EQ(delay.delay.values[BParFXDelay::Time], 0.25f);
    // The pair "noteValue_time" does two things: it turns the sync on and becomes its unit. The
    // plain "time" of 0.25 is kept beside it. The chorus has no such pair and so stays unsynced
    // with a unit of 1.
    EXPECT_TRUE(delay.delay.timeSync.synced);
    EXPECT_FLOAT_EQ(delay.delay.timeSync.unit, 0.5f);
    EXPECT_FLOAT_EQ(delay.outputLevel, 0.5f);
    ASSERT_NE(sends.Get(1), nullptr);
    EXPECT_FLOAT_EQ(sends.Get(1)->chorus.values[BParFXChorus::Depth], 0.3f);
    EXPECT_FALSE(sends.Get(1)->chorus.speedSync.synced);
    EXPECT_FLOAT_EQ(sends.Get(1)->chorus.speedSync.unit, 1.0f);
    ASSERT_NE(sends.Get(2), nullptr);
    EXPECT_TRUE(sends.Get(2)->flanger.speedSync.synced);
    EXPECT_FLOAT_EQ(sends.Get(2)->flanger.values[BParFXFlanger::Color], 0.7f);
    ASSERT_NE(sends.Get(4), nullptr);
    EXPECT_EQ(sends.Get(4)->effectType, BParFX::kReverb);
    EXPECT_FLOAT_EQ(sends.Get(4)->reverb.values[BParFXReverb::Size], 0.9f);
    EXPECT_TRUE(sends.Get(4)->bypassed);
}

// --- Modulators

TEST_F(Ts1PatchFiles, ModulatorsTheirTargetsAndSources)
{
    V1Group g;
    // The entry a target belongs to is given by the suffix of its key: "target" is entry 0,
    // "target_1" entry 1 and "target_2" entry 2, and the intensity keys follow the same pattern.
    // In the expectations volume is kind 2, pan 3 and pitch 6.
    g.modulators =
        "<IntModulators>" +
        V1IntMod(0, V1("target", "volume") + V1("intensity", "0.8") + V1("frequency", "3"), "LFO", "sawtooth", "1.0",
               V1("delay", "0")) +
        V1IntMod(1, V1("target_2", "pitch") + V1("intensity_2", "0.5"), "LFO", "sine", "0.5F", V1("delay", "0")) +
        V1IntMod(2, V1("TARGET_1", "pan") + V1("target1", "pitch") + V1("intensity_1", "-0.25"), "Envelope", "ahdsr", "1.0",
               V1("attack", "12") + V1("sustain", "0.5")) +
        V1IntMod(3, V1("target_99", "pitch") + V1("intensity", "nan"), "LFO", "rectangle", "1.0", V1("delay", "0")) +
        V1IntMod(40, V1("target", "volume"), "LFO", "sine", "1.0", V1("delay", "0")) +
        "</IntModulators>\n<ExtModulators><OvSS_ExtMod index=\"0\" version=\"1.0\">" + V1("source", "midiCC") +
        V1("ccNumber", "130") + V1("target", "volume") + V1("intensity", "1") +
        "</OvSS_ExtMod><OvSS_ExtMod index=\"1\" version=\"1.0\">" + V1("source", "velocity") + V1("target", "pan") +
        V1("intensity", "-0.5") + "</OvSS_ExtMod><OvSS_ExtMod index=\"2\" version=\"1.0\">" +
        V1("source", "velocity") + V1("target", "sendLevelDelay") + V1("target_1", "sendLevel1") +
        "</OvSS_ExtMod></ExtModulators>";
    ASSERT_EQ(LoadV1("m.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}}, {g})), kLoadOk);
    const auto& internal = Group()->internalModulators;
    const BParInternalMod* saw = internal.Get(0);
    ASSERT_NE(saw, nullptr);
    EXPECT_EQ(saw->modulatorKind, BParInternalMod::kLFO);
    EXPECT_EQ(saw->lfo.waveform, BParLFO::kSawtooth);
    EXPECT_FLOAT_EQ(saw->lfo.values[BParLFO::Freq], 3.0f);
    EXPECT_EQ(saw->assignmentCount, 1);
    EXPECT_EQ(saw->assignments[0].targetKind, 2);
    EXPECT_FLOAT_EQ(saw->assignments[0].intensity, 0.8f); // the sawtooth's sign, folded into the flag
    EXPECT_TRUE(saw->assignments[0].flags & BModAssignment::kFlagInverted);
    // The registry's additive flag as the upward flag; the intensity stands as written.
    int32_t id = 0;
    // The upward flag is compared with what the registry says about "volume" and not with a fixed
    // value, so the check follows the registry if the target's entry there changes.
    bool additive = false;
    ASSERT_TRUE(LookupModTargetId("volume", id, additive));
    EXPECT_EQ((saw->assignments[0].flags & kTs2TargetUpwardFlag) != 0, additive);
    EXPECT_EQ(saw->assignments[0].flags & kTs2TargetAdditiveFlag, 0);
    EXPECT_TRUE(saw->assignments[0].flags & BModAssignment::kFlagDefaultIntensityGiven);

    const BParInternalMod* sine = internal.Get(1);
    ASSERT_NE(sine, nullptr);
    // The text names entry 2 alone, yet the count is 3: it reaches up to the highest entry used,
    // and the two below are there with kind 0. Code that walks the entries has to expect such
    // empty ones.
    EXPECT_EQ(sine->assignmentCount, 3);
    EXPECT_EQ(sine->assignments[0].targetKind, 0);
    EXPECT_EQ(sine->assignments[1].targetKind, 0);
    EXPECT_EQ(sine->assignments[2].targetKind, 6);
    EXPECT_FLOAT_EQ(sine->assignments[2].intensity, 0.5f);
    EXPECT_FLOAT_EQ(sine->lfo.values[BParLFO::Phase], 0.5f); // an old sine starts mid-cycle

    const BParInternalMod* envelope = internal.Get(2);
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(envelope->modulatorKind, BParInternalMod::kEnvelope);
    // Naming entry 1 without entry 0 again gives a count of 2. The pair "target1" lacks the
    // underscore and must not override the pan, so the kind stays 3 and does not become pitch's 6.
    EXPECT_EQ(envelope->assignmentCount, 2);
    EXPECT_EQ(envelope->assignments[1].targetKind, 3); // TARGET_1 read, target1 not
    // A negative intensity is stored as its size with the inverted flag: -0.25 becomes 0.25 and
    // the flag. The first modulator shows the other way into that flag, as a sawtooth sets it with
    // a positive intensity of 0.8.
    EXPECT_FLOAT_EQ(envelope->assignments[1].intensity, 0.25f);
    EXPECT_TRUE(envelope->assignments[1].flags & BModAssignment::kFlagInverted);
    EXPECT_FLOAT_EQ(envelope->env.ahdsr.values[BParEnv_AHDSR::Attack], 12.0f);

    const BParInternalMod* hostile = internal.Get(3);
    ASSERT_NE(hostile, nullptr);
    // Target 99 names no entry; the NaN intensity never reaches one.
    EXPECT_LE(hostile->assignmentCount, 1);
    // This walks all entries and not just the counted ones, so a value that is no number would be
    // found even in an entry that the count leaves out.
    for (const BModAssignment& entry : hostile->assignments)
        EXPECT_TRUE(std::isfinite(entry.intensity));

    const BParExternalMod* cc = Group()->externalModulators.Get(0);
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->sourceKind, 13);
    // Controller numbers end at 127, so the stored 130 is not taken and the number is 0. The
    // source itself is still read.
    EXPECT_EQ(cc->controllerNumber, 0);
    const BParExternalMod* velocity = Group()->externalModulators.Get(1);
    ASSERT_NE(velocity, nullptr);
    EXPECT_EQ(velocity->sourceKind, BParExternalMod::kVelocity);
    // The external modulators follow the internal ones in how they store a negative intensity:
    // -0.5 on the pan is checked as 0.5.
    EXPECT_EQ(velocity->assignments[0].targetKind, 3);
    EXPECT_FLOAT_EQ(velocity->assignments[0].intensity, 0.5f);
    // A send level is aimed at the send levels' slot.
    const BParExternalMod* send = Group()->externalModulators.Get(2);
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->assignments[0].targetKind, 103);
    // The qualifier of 7 is the insert slot that holds the send levels, the same slot the group
    // and program chains use for them elsewhere in these tests. It has to be set for both entries,
    // the unnumbered one and the numbered one.
    EXPECT_EQ(send->assignments[0].qualifier, 7);
    EXPECT_EQ(send->assignments[1].targetKind, 104);
    EXPECT_EQ(send->assignments[1].qualifier, 7);
}

// The kind readers: only the keys of an envelope's own type, the hold of an
// envelope without note-off, the follower's speed on the older curve, old
// step modulators on the volume upside down, a glide's type from its header,
// the normalised mix of old LFOs and the external delay as smoothing.
TEST_F(Ts1PatchFiles, ModulatorKindsTakeTheirOwnKeys)
{
    std::string steps;
    // The four steps are 0.25, 0.5, 0.75 and 1.0. Step 1, the 0.5, is the one the checks below
    // look at, once turned to -0.5 and once as stored.
    for (int i = 0; i < 4; ++i)
        steps += V1("step_" + std::to_string(i), std::to_string(0.25 * (i + 1)));
    V1Group g;
    g.modulators =
        "<IntModulators>" +
        V1IntMod(0, V1("target", "pitch"), "Envelope", "ahdsr", "1.0",
               V1("sustain", "0.5") + V1("decay", "100") + V1("hold", "10") + V1("noteOffLessMode", "yes")) +
        V1IntMod(1, V1("target", "pitch"), "Envelope", "ahdsr", "1.0",
               V1("sustain", "1") + V1("decay", "30000") + V1("noteOffLessMode", "yes")) +
        V1IntMod(2, V1("target", "pitch"), "Envelope", "dbd", "1.0",
               V1("attack", "77") + V1("decay1", "40") + V1("time0", "5")) +
        V1IntMod(3, V1("target", "pitch"), "EnvFollow", "", "1.0", V1("adaptionSpeed", "2") + V1("gain", "0.7")) +
        V1IntMod(4, V1("target", "volume") + V1("frequency", "2"), "Arpegg", "_32step", "0.5F",
               V1("numSteps", "4") + steps + V1("snapTo12", "yes")) +
        V1IntMod(5, V1("target", "volume") + V1("target_1", "pitch"), "Arpegg", "_32step", "0.5F", steps) +
        V1IntMod(6, V1("target", "pitch"), "Glide", "time", "1.0", V1("coef", "250")) +
        V1IntMod(7, V1("target", "pitch") + V1("frequency", "2"), "LFO", "multi", "0.5F",
               V1("levelTriangle", "0.3") + V1("startPhase", "0.9") + V1("normalizeMultiLFO", "no")) +
        "</IntModulators>\n<ExtModulators><OvSS_ExtMod index=\"0\" version=\"1.0\">" + V1("source", "velocity") +
        V1("target", "pan") + V1("target_1", "pitch") + V1("delay", "5.9") + "</OvSS_ExtMod></ExtModulators>";
    ASSERT_EQ(LoadV1("k.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}}, {g})), kLoadOk);
    const auto& internal = Group()->internalModulators;
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(internal.Get(i), nullptr) << i;

    // An envelope that ignores the note-off holds for its hold time plus its decay scaled by the
    // sustain: 10 + 100 * 0.5 = 60. In the second envelope 30000 * 1 goes past the limit and the
    // hold ends at 15000.
    EXPECT_FLOAT_EQ(internal.Get(0)->env.ahdsr.values[BParEnv_AHDSR::Hold], 60.0f);
    EXPECT_FLOAT_EQ(internal.Get(1)->env.ahdsr.values[BParEnv_AHDSR::Hold], 15000.0f);

    const BParEnv& dbd = internal.Get(2)->env;
    EXPECT_EQ(dbd.envelopeType, BParEnv::kDBD);
    EXPECT_FLOAT_EQ(dbd.dbd.values[BParEnv_DBD::Decay1], 40.0f);
    // Every envelope type has its own block of values, and a key that belongs to another type must
    // not reach that type's block. The text gives this one an "attack" and a "time0" beside its
    // own "decay1" to check that both are passed over.
    EXPECT_NE(dbd.ahdsr.values[BParEnv_AHDSR::Attack], 77.0f);
    EXPECT_NE(dbd.zq3.times[0], 5.0f);

    const BParInternalMod* follower = internal.Get(3);
    EXPECT_EQ(follower->modulatorKind, BParInternalMod::kEnvelopeFollower);
    // An adaption speed of 2 comes out as 6, so the value is converted and not copied, unlike the
    // gain next to it.
    EXPECT_NEAR(follower->envFollower.values[BParEnvF::Adapt], 6.0f, 1e-5);
    EXPECT_FLOAT_EQ(follower->envFollower.values[BParEnvF::Gain], 0.7f);

    const BParInternalMod* onVolume = internal.Get(4);
    EXPECT_EQ(onVolume->modulatorKind, BParInternalMod::kStepModulator);
    EXPECT_EQ(onVolume->arp.stepCount, 4);
    // The step was written as 0.5. Its sign is turned because the modulator is older than 0x0060
    // and acts on the volume alone; the next modulator has the same steps and age but a second
    // target, and keeps them.
    EXPECT_FLOAT_EQ(onVolume->arp.steps[1], -0.5f);
    EXPECT_FLOAT_EQ(onVolume->arp.rate, 2.0f);
    EXPECT_FALSE(onVolume->arp.option684);
    EXPECT_FLOAT_EQ(internal.Get(5)->arp.steps[1], 0.5f); // two targets: as stored

    const BParInternalMod* glide = internal.Get(6);
    EXPECT_EQ(glide->glide.mode, BParGlide::kTime);
    // The "coef" pair fills the glide's speed value, and the mode comes from the type word in the
    // modulator's header, not from a pair.
    EXPECT_FLOAT_EQ(glide->glide.values[BParGlide::Speed], 250.0f);

    const BParLFO& multi = internal.Get(7)->lfo;
    EXPECT_EQ(multi.waveform, BParLFO::kMulti);
    EXPECT_FLOAT_EQ(multi.values[BParLFO::Tri], 0.3f);
    EXPECT_FLOAT_EQ(multi.values[BParLFO::Freq], 2.0f);
    // The "startPhase" pair of this old LFO must not arrive as its phase, although the older sine
    // in the test above does get a phase of its own.
    EXPECT_NE(multi.values[BParLFO::Phase], 0.9f);
    EXPECT_TRUE(multi.option673); // an old LFO's mix is normalised

    const BParExternalMod* velocity = Group()->externalModulators.Get(0);
    ASSERT_NE(velocity, nullptr);
    ASSERT_EQ(velocity->assignmentCount, 2);
    // The delay of 5.9 loses its fraction and becomes 5. It is one pair of the modulator but is
    // set on both of its entries.
    EXPECT_EQ(velocity->assignments[0].option699, 5);
    EXPECT_EQ(velocity->assignments[1].option699, 5);
    EXPECT_EQ(velocity->storedValue, -1);
}

TEST_F(Ts1PatchFiles, AnLfoOnTheVolumeIsHeard)
{
    const double plain = LevelSpread("<IntModulators/>\n<ExtModulators/>");
    const double moved = LevelSpread("<IntModulators>" +
                                V1IntMod(0, V1("target", "volume") + V1("intensity", "1") + V1("frequency", "4"), "LFO",
                                       "sine", "1.0", V1("delay", "0")) +
                                "</IntModulators>\n<ExtModulators/>");
    // The two limits leave a gap on purpose: under 1 dB the note counts as steady and over 6 dB as
    // moving. The first check makes sure that the looped note itself does not bring the movement.
    EXPECT_LT(plain, 1.0);
    EXPECT_GT(moved, 6.0) << plain;
}

// A step modulator on the volume steps the level of a held note; one of
// before 0x0060 on the volume alone stored its steps upside down, and sounds
// as today's with them the right way up.
TEST_F(Ts1PatchFiles, AStepModulatorOnTheVolumeIsHeard)
{
    const auto stepped = [this](const char* kindVersion, const char* first) {
        // Two steps are enough, full and none. The second is 0, which is the same with either
        // sign, so the old form and the new differ in the first step alone: -1 with version 0.5F
        // against 1 with version 1.0.
        return LevelSpread("<IntModulators>" +
                           V1IntMod(0, V1("target", "volume") + V1("intensity", "1") + V1("frequency", "4"), "Arpegg",
                                  "_32step", kindVersion, V1("numSteps", "2") + V1("step_0", first) + V1("step_1", "0")) +
                           "</IntModulators>\n<ExtModulators/>");
    };
    const double today = stepped("1.0", "1");
    EXPECT_GT(today, 6.0);
    EXPECT_NEAR(stepped("0.5F", "-1"), today, 0.1);
}

// A cross-sync modulator hands its target to the modulator its "modIdx"
// names when the group ends: the LFO below then moves the volume too. One
// naming an empty slot stays, so that its target is not lost.
TEST_F(Ts1PatchFiles, ACrossSyncModulatorJoinsTheModulatorItNames)
{
    // The LFO acts on the pitch with an intensity of 0.001, too small to move the window levels,
    // so a movement of the volume can only come from the target that the cross-sync modulator
    // hands over.
    const std::string lfo = V1IntMod(0, V1("target", "pitch") + V1("intensity", "0.001") + V1("frequency", "4"), "LFO",
                                   "sine", "1.0", V1("delay", "0"));
    const auto xsync = [](int index, const char* named) {
        return V1IntMod(index, V1("target", "volume") + V1("intensity", "1"), "XSync", "", "1.0", V1("modIdx", named));
    };
    V1Group g;
    // The first cross-sync modulator stands before the LFO it names, so the LFO has not been read
    // when its number is met. This order is what makes the joining wait for the end of the group;
    // joining while reading would find slot 0 empty.
    g.modulators = "<IntModulators>" + xsync(1, "0") + lfo + xsync(2, "9") + "</IntModulators>\n<ExtModulators/>";
    ASSERT_EQ(LoadV1("x.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}}, {g})), kLoadOk);
    const auto& internal = Group()->internalModulators;
    ASSERT_NE(internal.Get(0), nullptr);
    // Once its target has been handed over the cross-sync modulator is gone from its slot. The LFO
    // now has two entries, its own pitch first and the joined volume after it, and the joined one
    // keeps the intensity it came with.
    EXPECT_EQ(internal.Get(1), nullptr);
    ASSERT_EQ(internal.Get(0)->assignmentCount, 2);
    EXPECT_EQ(internal.Get(0)->assignments[0].targetKind, 6);
    EXPECT_EQ(internal.Get(0)->assignments[1].targetKind, 2);
    EXPECT_FLOAT_EQ(internal.Get(0)->assignments[1].intensity, 1.0f);
    ASSERT_NE(internal.Get(2), nullptr);
    // Slot 9 holds nothing, so this one stays in its place with the number it names kept in
    // sourceIndex.
    EXPECT_EQ(internal.Get(2)->modulatorKind, BParInternalMod::kWithoutBlock);
    EXPECT_EQ(internal.Get(2)->sourceIndex, 9);

    const double alone = LevelSpread("<IntModulators>" + lfo + "</IntModulators>\n<ExtModulators/>");
    // Here the cross-sync modulator comes after the LFO, the other order than above, so both
    // orders are covered between the inspected and the heard case.
    const double joined = LevelSpread("<IntModulators>" + lfo + xsync(1, "0") + "</IntModulators>\n<ExtModulators/>");
    EXPECT_LT(alone, 1.0);
    EXPECT_GT(joined, 6.0) << alone;
}

std::string ExtModWithTable(const char* source, const std::string& table)
{
    // The table element is placed inside the modulator, after its source, target and intensity.
    return "<ExtModulators><OvSS_ExtMod index=\"0\" version=\"1.0\">" + V1("source", source) +
           V1("target", "volume") + V1("intensity", "1") +
           (table.empty() ? "" : "<ModTable version=\"1.0\">" + table + "</ModTable>") + "</OvSS_ExtMod></ExtModulators>";
}

// An external modulator's table: the values between two given ones run in a
// straight line; a bipolar source's table is moved into 0..1; a table of a
// modulator without a source is not read.
TEST_F(Ts1PatchFiles, AnExternalModulatorsTableShapesItsTarget)
{
    const std::string falling = V1("t0", "1") + V1("t127", "0");
    V1Group g;
    g.modulators = "<IntModulators/>\n" + ExtModWithTable("velocity", falling);
    ASSERT_EQ(LoadV1("t.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}}, {g})), kLoadOk);
    const BParExternalMod* velocity = Group()->externalModulators.Get(0);
    ASSERT_NE(velocity, nullptr);
    const BModAssignment& entry = velocity->assignments[0];
    ASSERT_TRUE(entry.usesTable);
    ASSERT_NE(entry.table, nullptr);
    // The cast is not checked at run time. It holds because the tables made for an external
    // modulator are BModTable objects, and the checks before it make sure there is one.
    const auto& values = static_cast<const BModTable&>(*entry.table).values;
    EXPECT_FLOAT_EQ(values[0], 1.0f);
    // The text gives entries 0 and 127 alone, so entry 64 has to lie on the line between them: 1 -
    // 64 / 127 is about 0.496.
    EXPECT_NEAR(values[64], 1.0f - 64.0f / 127.0f, 1e-5);
    EXPECT_FLOAT_EQ(values[127], 0.0f);

    // The pitch bend is bipolar and its table is written from -1 to 1. Moved into 0..1 the ends
    // become 0 and 1, while the velocity's table above, already in that range, is left as it
    // stands.
    g.modulators = "<IntModulators/>\n" + ExtModWithTable("pitchBend", V1("t0", "-1") + V1("t127", "1"));
    ASSERT_EQ(LoadV1("b.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}}, {g})), kLoadOk);
    const BModAssignment& bend = Group()->externalModulators.Get(0)->assignments[0];
    ASSERT_NE(bend.table, nullptr);
    EXPECT_FLOAT_EQ(static_cast<const BModTable&>(*bend.table).values[0], 0.0f);
    EXPECT_FLOAT_EQ(static_cast<const BModTable&>(*bend.table).values[127], 1.0f);

    g.modulators = "<IntModulators/>\n" + ExtModWithTable("none", falling);
    ASSERT_EQ(LoadV1("n.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}}, {g})), kLoadOk);
    const BParExternalMod* unsourced = Group()->externalModulators.Get(0);
    // Both outcomes are accepted, no modulator at all or one without a table. The null test comes
    // first, so the entry is read only when there is a modulator to read it from.
    EXPECT_TRUE(unsourced == nullptr || unsourced->assignments[0].table == nullptr);
}

// Heard: a glide of 200 ms on the pitch starts the second note at the first
// one's pitch and reaches its own; without it the second note starts at
// its pitch. Notes at 441 and 882 Hz, the second key in its own buffer.
TEST_F(Ts1PatchFiles, AGlideIsHeardMovingTheSecondNotesPitch)
{
    const auto secondNote = [this](const std::string& modulators) {
        folder_.write("glide.qzi", V1LoopedInstrumentBytes(modulators));
        OpenWithPatch("glide.qzi", float(kV1Rate));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        // The output of the first note is thrown away; it only has to sound so that the glide has
        // a pitch to start from. Its release and the second key are then both posted for the first
        // frame of the next buffer.
        RenderLeft(100, 4400);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 72, 100));
        const std::vector<float> out = RenderLeft(100, 22100);
        host_.reset();
        // The first 2205 frames are the first 50 ms of the second note, a quarter of the 200 ms
        // glide. The other stretch runs from 300 to 500 ms, when the glide is over. The 22100
        // rendered frames are a multiple of the block of 100 and cover both.
        return std::pair{RisingCrossingsPerSecond(out, 0, 2205), RisingCrossingsPerSecond(out, 13230, 22050)};
    };
    const auto [plainStart, plainEnd] = secondNote("<IntModulators/>\n<ExtModulators/>");
    EXPECT_NEAR(plainStart, 882.0, 25.0);
    EXPECT_NEAR(plainEnd, 882.0, 10.0);
    const auto [glideStart, glideEnd] = secondNote(
        "<IntModulators>" + V1IntMod(0, V1("target", "pitch") + V1("intensity", "1"), "Glide", "time", "1.0",
                                   V1("coef", "200")) +
        "</IntModulators>\n<ExtModulators/>");
    // Over its first quarter the glide is still well below the 882 Hz of the second key and at or
    // above the 441 Hz of the first. The lower limit keeps a silent or broken start, which would
    // count few crossings, from passing.
    EXPECT_LT(glideStart, 700.0);
    EXPECT_GT(glideStart, 400.0);
    EXPECT_NEAR(glideEnd, 882.0, 10.0);
}

// Heard: an envelope follower on the volume follows the sample's own level,
// so a loud and a quiet half lie further apart than without it.
TEST_F(Ts1PatchFiles, AnEnvelopeFollowerOnTheVolumeWidensTheSamplesSteps)
{
    // The file lasts one second and drops to an eighth of its amplitude at the half. 20 * log10(8)
    // is 18.06 dB, the step expected when no modulator changes the level.
    folder_.write("steps.wav", Pcm16WavBytes(kV1Rate, 1, kV1Rate, [](int i, int) {
                      return int16_t(V1Tone(i, 441.0) / (i < int(kV1Rate / 2) ? 1 : 8));
                  }));
    const auto stepDb = [this](const std::string& modulators) {
        V1Zone z;
        z.sample = V1("file", "steps.wav");
        V1Group g;
        g.modulators = modulators;
        folder_.write("follow.qzi", V1FileBytes(V1ProgramXml("1.0", V1("masterVolume", "0.5"), {z}, {g})));
        OpenWithPatch("follow.qzi", float(kV1Rate));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        const std::vector<float> out = RenderLeft(33, 44100);
        host_.reset();
        const auto energy = [&](size_t from, size_t to) {
            double e = 0.0;
            for (size_t i = from; i < to; ++i)
                e += double(out[i]) * out[i];
            return e;
        };
        // The two stretches are the second halves of the loud and of the quiet part, 11025 frames
        // each, so their energies compare without dividing by a length and the step at 22050 lies
        // outside both. The floor of 1e-30 prevents a division by zero if the quiet part comes out
        // silent.
        return 10.0 * std::log10(energy(11025, 22050) / std::max(energy(33075, 44100), 1e-30));
    };
    const double plain = stepDb("<IntModulators/>\n<ExtModulators/>");
    EXPECT_NEAR(plain, 18.06, 1.0);
    const double followed = stepDb(
        "<IntModulators>" + V1IntMod(0, V1("target", "volume") + V1("intensity", "1"), "EnvFollow", "", "1.0",
                                   V1("attack", "1") + V1("decay", "10") + V1("gain", "1")) +
        "</IntModulators>\n<ExtModulators/>");
    // The follower must add at least 3 dB to the step measured without it. The bound is relative
    // to the plain render, so it does not rest on the exact 18.06.
    EXPECT_GT(followed, plain + 3.0) << plain;
}

// --- Automation

std::string AutObj(const std::string& pairs) { return "<AutObj version=\"1.0\">" + pairs + "</AutObj>"; }

TEST_F(Ts1PatchFiles, AutomationAssignmentsAndTheirEffectSlots)
{
    // The five assignments differ in what they aim at: a plain parameter with a controller, a send
    // effect's return, a send level, a parameter with a slot number of its own, and a tag that no
    // parameter has.
    const std::string automation = AutObj(V1("type", "midiController") + V1("midiCC", "7") + V1("targetTag", "volume") +
                                          V1("softTakeOver", "yes")) +
                                   AutObj(V1("targetTag", "rv_return")) + AutObj(V1("targetTag", "sendlevel_3")) +
                                   AutObj(V1("targetTag", "volume") + V1("modIdx", "2")) +
                                   AutObj(V1("type", "hostAutomation") + V1("targetTag", "no_such_thing"));
    ASSERT_EQ(LoadV1("a.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}}, {V1Group{}}, "", automation)),
              kLoadOk);
    BHeapArray<BAutomationObject>& records = Program()->GetAutomation();
    ASSERT_EQ(records.GetCount(), 4); // the unknown parameter drives nothing: not kept
    EXPECT_EQ(records[0].kind, BAutomationObject::kKindMidiController);
    EXPECT_EQ(records[0].number, 7);
    EXPECT_EQ(records[0].parameterId, 411);
    EXPECT_EQ(records[0].softTakeOver, 1);
    // The index tells which chain the slot belongs to: -1 for a parameter in no effect chain, 0
    // for the send chain and 1 for the insert chain. A slot number alone would be ambiguous, since
    // both chains count from 0.
    EXPECT_EQ(records[0].genericIndex, -1);
    EXPECT_EQ(records[1].parameterId, 327);
    // The text gives no slot for the reverb's return. The reader has to fill in 4, the reverb's
    // fixed place, just as the send level gets the send levels' slot 7.
    EXPECT_EQ(records[1].slot, 4);
    EXPECT_EQ(records[1].genericIndex, 0); // a send effect's: the send chain
    EXPECT_EQ(records[2].parameterId, 290);
    EXPECT_EQ(records[2].slot, 7);
    EXPECT_EQ(records[2].genericIndex, 1); // a send level: the insert chain
    EXPECT_EQ(records[3].slot, 2);
}

TEST_F(Ts1PatchFiles, AnAssignmentToAnEffectParameterFindsTheSlotHoldingThatKind)
{
    // Inserts of version 0.50 play in the instrument's chain; the file names
    // the Lo-Fi's bits by kind, with a stale slot.
    V1Group g;
    g.inserts = Fx("FXCompressor", "0.50", V1("threshold", "0.5")) + Fx("FXLoFi", "0.50", V1("bits", "8")) +
                "<FXShaper version=\"1.0\"/>\n<FXStereo version=\"1.0\"/>\n<FXDistortion version=\"1.0\"/>";
    const std::string automation = AutObj(V1("type", "midiController") + V1("midiCC", "20") +
                                          V1("targetTag", "bits") + V1("modIdx", "6")) +
                                   AutObj(V1("type", "midiController") + V1("midiCC", "21") +
                                          V1("targetTag", "volume") + V1("modIdx", "6"));
    ASSERT_EQ(LoadV1("r.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}}, {g}, "", automation)),
              kLoadOk);
    const auto& chain = Program()->GetMainBus().effects;
    int32_t lofi = -1;
    // The search runs downwards and overwrites its result, so it ends with the lowest slot that
    // holds a Lo-Fi. It stays at -1 when there is none, which the next check catches.
    for (int32_t s = 7; s >= 0; --s)
        if (chain.Get(s) != nullptr && chain.Get(s)->effectType == BParFX::kLoFi)
            lofi = s;
    ASSERT_GE(lofi, 0);
    // The text names slot 6. If the Lo-Fi happened to sit there, a reader that simply kept the
    // stale number would pass, so the test makes sure the two differ before it compares them.
    ASSERT_NE(lofi, 6);
    BHeapArray<BAutomationObject>& records = Program()->GetAutomation();
    ASSERT_EQ(records.GetCount(), 2);
    EXPECT_EQ(records[0].parameterId, 158);
    EXPECT_EQ(records[0].slot, lofi);
    EXPECT_EQ(records[1].slot, 6); // not an effect's parameter
}

TEST_F(Ts1PatchFiles, TheAssignedControllerMovesTheVolumeInTheRender)
{
    V1Zone z;
    // The loop runs over the whole of the 8000 frames until the key is released. Without it the
    // note would end after 181 ms, and the silence measured later would say nothing about the
    // controller.
    z.loops = "<Loop index=\"0\" version=\"1.0\">" + V1("loopStart", "0") + V1("loopLength", "8000") +
              V1("mode", "until_release") + "</Loop>";
    const std::string automation = AutObj(V1("midiCC", "20") + V1("targetTag", "volume"));
    folder_.write("cc.qzi", V1FileBytes(V1ProgramXml("1.0", V1("masterVolume", "0.5"), {z}, {V1Group{}}, "", automation)));
    OpenWithPatch("cc.qzi", float(kV1Rate));
    auto rms = [](const std::vector<float>& x, size_t from) {
        double e = 0.0;
        for (size_t i = from; i < x.size(); ++i)
            e += double(x[i]) * x[i];
        return std::sqrt(e / double(x.size() - from));
    };
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    // The first half of this stretch is skipped, so the level is taken from the settled note.
    const double before = rms(RenderLeft(100, 4400), 2200);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, 20, 0));
    // The controller is set to 0 and 8800 frames are rendered, but the last 2200 alone are
    // measured. That leaves the volume about 150 ms to come down, so a smoothed change passes as
    // well as a sudden one.
    const double after = rms(RenderLeft(100, 8800), 6600);
    EXPECT_GT(before, 1e-3);
    // A twentieth of the level is 26 dB down. The check before it makes sure that there was a note
    // to be turned down.
    EXPECT_LT(after, before * 0.05);
}

// --- Damaged text

TEST_F(Ts1PatchFiles, ADamagedParameterCostsOnlyItselfAndOtherDamageLeavesTheSlotAsItWas)
{
    V1Group g;
    // The damaged pair has a name and no value, and a good one follows it. The tune checked below
    // shows that reading goes on behind the damage within the same list.
    g.parameters = "<V name=\"volume\"/>" + V1("tune", "2");
    ASSERT_EQ(LoadV1("d.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}}, {g})), kLoadOk);
    ASSERT_EQ(messages_.size(), 1u);
    // A search backwards from position 0 can match at the start alone, so this asks whether the
    // message begins with the text. The line number after it is left open here.
    EXPECT_EQ(messages_[0].rfind("ERROR parsing input file at line ", 0), 0u);
    EXPECT_NE(messages_[0].find("<syntax error>.\nThe loaded patch might be corrupt."), std::string::npos);
    ASSERT_NE(Group(), nullptr);
    EXPECT_FLOAT_EQ(Group()->tune, 2.0f);
    EXPECT_EQ(Program()->GetZoneCount(), 1);

    // Damage outside a parameter list stops the parse: the instrument that was there stays.
    messages_.clear();
    std::string broken = V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}});
    // Both tag names are nine characters long, so the text keeps its length and its lines, and the
    // line number in the message is that of the exchanged element. An FXReverb where the chorus
    // belongs breaks the fixed order of the elements.
    broken.replace(broken.find("<FXChorus"), 9, "<FXReverb");
    EXPECT_NE(LoadV1("b.qzi", broken), kLoadOk);
    ASSERT_NE(Program(), nullptr);
    // The program from the first half of the test is still in the slot. The result is not kLoadOk
    // and one message is shown, which is how this damage differs from the parameter above.
    EXPECT_EQ(Program()->name, "Old");
    EXPECT_EQ(Program()->GetZoneCount(), 1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("line 6:"), std::string::npos) << messages_[0];
}

// Every cut of a valid text, and single flipped bytes, give a result, never a crash or a hang.
TEST_F(Ts1PatchFiles, TruncatedAndFlippedTextsEndWithACode)
{
    const std::string text = V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}});
    int loaded = 0;
    // Every cut short of the closing tag's last character.
    for (size_t cut = 0; cut + 2 < text.size(); cut += 7) {
        SCOPED_TRACE(cut);
        // The program number is 128, a slot that nothing else in the test fills, so a partly built
        // program left behind by a cut would show up there at once.
        const int32_t result = LoadV1("t.qzi", text.substr(0, cut), 128);
        loaded += result == kLoadOk;
        EXPECT_EQ(engine_->GetProgram(128), nullptr);
    }
    EXPECT_EQ(loaded, 0);
    for (size_t at = 40; at < text.size(); at += 53) {
        std::string flipped = text;
        // The byte always changes, because the value it is combined with is not 0. The result of
        // the load is not checked: a changed byte inside a name or a number can leave a text that
        // loads, so what counts here is that each call returns.
        flipped[at] = char(flipped[at] ^ 0x5A);
        LoadV1("f.qzi", flipped, 256);
    }
    // A body that is no zlib stream at all.
    folder_.write("z.qzi", V1FileBytes("").substr(0, 36) + std::string(64, '\x7f'));
    EXPECT_NE(LoadPatch(engine_.get(), 384, -1, PathOf("z.qzi"), true, false, false, false, false, nullptr), kLoadOk);
    EXPECT_EQ(engine_->GetProgram(384), nullptr);
}

// --- Multis

std::string V1ProgramBody(const std::string& index, const std::string& name)
{
    std::string program = V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}});
    // Everything before the program element goes, the XML declaration among it, since a bank's
    // text has one of its own and holds several programs.
    program = program.substr(program.find("<OvSS_Program"));
    // The text sought is exactly 20 characters long, 9 for the index, a space and 10 for the name,
    // and that count has to follow if the helper's name "Old" changes. The index stays text, so a
    // caller can also write one that is out of range.
    program.replace(program.find("index=\"0\" name=\"Old\""), 20, "index=\"" + index + "\" name=\"" + name + "\"");
    return program;
}

TEST_F(Ts1PatchFiles, AMultiLoadsItsProgramsIntoTheirSlotsAndAFailedOneLeavesTheRack)
{
    const std::string multi = "<?xml version=\"1.0\"?>\n<OvSS_Bank name=\"Set\" version=\"1.0\">\n<Parameters>" +
                              V1("masterVolume", "0.5") + "</Parameters>\n" + V1ProgramBody("0", "first") +
                              V1ProgramBody("1", "second") + "</OvSS_Bank>\n";
    folder_.write("set.qzm", V1FileBytes(multi, true));
    ASSERT_EQ(LoadPatch(engine_.get(), 0, -1, PathOf("set.qzm"), true, false, false, false, false, nullptr), kLoadOk);
    ASSERT_NE(engine_->GetProgram(0), nullptr);
    // The second program has index 1 in the text and is found at program number 128: in a multi
    // the index names a rack slot, and each slot spans 128 programs.
    ASSERT_NE(engine_->GetProgram(128), nullptr);
    EXPECT_EQ(engine_->GetProgram(0)->name, "first");
    EXPECT_EQ(engine_->GetProgram(128)->name, "second");
    EXPECT_EQ(engine_->GetProgram(128)->GetZoneCount(), 1);

    // The second program breaks off: the rack is the one loaded before.
    std::string broken = multi;
    // The search from the end finds the second program's closing tag, and everything from there on
    // is cut, the bank's own closing tag too. The first program is still complete in the text, so
    // the checks below show that nothing of a failed multi is taken over.
    broken.erase(broken.rfind("</OvSS_Program>"));
    folder_.write("broken.qzm", V1FileBytes(broken, true));
    EXPECT_NE(LoadPatch(engine_.get(), 0, -1, PathOf("broken.qzm"), true, false, false, false, false, nullptr), kLoadOk);
    ASSERT_NE(engine_->GetProgram(0), nullptr);
    ASSERT_NE(engine_->GetProgram(128), nullptr);
    EXPECT_EQ(engine_->GetProgram(0)->name, "first");
    EXPECT_EQ(engine_->GetProgram(128)->name, "second");
}

// With the channels of old patches kept, an instrument loaded into an empty
// slot brings its channel there, one replacing another leaves the slot's
// channel, and a multi brings every slot's channel even when slot 0 held one.
TEST_F(Ts1PatchFiles, AProgramsChannelReachesItsSlotUnlessItReplacesAnother)
{
    InstallSlotFileIO();
    struct KeptChannels {
        // The initialiser of this member runs before the constructor's body, so it saves the
        // setting as it was and not the one the body writes. The destructor puts it back, also
        // when a failed ASSERT leaves the test early; the setting is shared by the whole process.
        bool saved = BAppSettings::Get().keepTs1MIDIChannel;
        KeptChannels() { BAppSettings::Get().keepTs1MIDIChannel = true; }
        ~KeptChannels() { BAppSettings::Get().keepTs1MIDIChannel = saved; }
    } kept;
    auto onChannel = [](const std::string& index, const std::string& name, const std::string& channel) {
        std::string program = V1ProgramBody(index, name);
        const std::string head = "<Parameters>";
        // The channel goes in right behind the first Parameters tag, which is the program's own,
        // as its groups and zones come later in the text.
        program.insert(program.find(head) + head.size(), V1("midiChannel", channel));
        return program;
    };
    const std::string decl = "<?xml version=\"1.0\"?>\n";
    folder_.write("five.qzi", V1FileBytes(decl + onChannel("0", "five", "5")));
    folder_.write("nine.qzi", V1FileBytes(decl + onChannel("0", "nine", "9")));
    folder_.write("set.qzm", V1FileBytes(decl + "<OvSS_Bank name=\"Set\" version=\"1.0\">\n<Parameters>" +
                                             V1("masterVolume", "0.5") + "</Parameters>\n" + onChannel("0", "a", "7") +
                                             onChannel("1", "b", "8") + "</OvSS_Bank>\n",
                                         true));
    BBank& rack = *engine_->GetRack();
    ASSERT_EQ(engine_->LoadInstrument(0, 0, PathOf("five.qzi"), BEngineTypes::kLoadQuiet), kLoadOk);
    ASSERT_NE(engine_->GetProgram(0), nullptr);
    EXPECT_EQ(rack.slotNumbers[0], 5);

    // The slot is moved to a channel that neither file names. After the next load, 3 means the
    // slot kept its own, while 5 or 9 would mean that a file's channel was taken.
    rack.slotNumbers[0] = 3;
    ASSERT_EQ(engine_->LoadInstrument(0, 0, PathOf("nine.qzi"), BEngineTypes::kLoadQuiet), kLoadOk);
    ASSERT_NE(engine_->GetProgram(0), nullptr);
    EXPECT_EQ(engine_->GetProgram(0)->name, "nine");
    EXPECT_EQ(rack.slotNumbers[0], 3);

    ASSERT_EQ(engine_->LoadInstrument(0, 0, PathOf("set.qzm"), BEngineTypes::kLoadQuiet), kLoadOk);
    ASSERT_NE(engine_->GetProgram(128), nullptr);
    EXPECT_EQ(engine_->GetProgram(128)->name, "b");
    // Slot 0 held a program and a channel set by hand, yet the multi's 7 replaces it. That is the
    // difference from the single instrument loaded just before.
    EXPECT_EQ(rack.slotNumbers[0], 7);
    EXPECT_EQ(rack.slotNumbers[1], 8);
}

// A bank is a multi whose programs fill the one slot it is loaded into, each
// at the entry its number names; the rest of the rack stays. A broken bank
// leaves the slot as it was. The slot plays its first entry, and a program
// change picks the second.
TEST_F(Ts1PatchFiles, ABankLoadsItsProgramsIntoOneSlotAndLeavesTheRest)
{
    folder_.write("high.wav", Pcm16WavBytes(kV1Frames, 1, kV1Rate, [](int i, int) { return V1Tone(i, 882.0); }));
    std::string second = V1ProgramBody("1", "second");
    // Both file names have eight characters. The second program gets a tone an octave higher, so
    // the render can tell by pitch which entry of the bank is playing.
    second.replace(second.find("tone.wav"), 8, "high.wav");
    const std::string bank = "<?xml version=\"1.0\"?>\n<OvSS_Bank name=\"Set\" version=\"1.0\">\n<Parameters>" +
                             V1("masterVolume", "0.5") + "</Parameters>\n" + V1ProgramBody("0", "first") + second +
                             V1ProgramBody("200", "far") + "</OvSS_Bank>\n";
    folder_.write("set.qzb", V1FileBytes(bank, true));
    // An instrument is put into the first slot as a bystander. Its name is checked again after the
    // good bank, the broken one and the disguised one.
    ASSERT_EQ(LoadV1("one.qzi", V1ProgramXml("1.0", "", {V1Zone{}})), kLoadOk);
    constexpr int32_t kBankSlot = 2;
    // The slot number is turned into a program number, 2 * 128 = 256, so the bank's entries 0 and
    // 1 are found at 256 and 257.
    ASSERT_EQ(LoadPatch(engine_.get(), kBankSlot * 128, -1, PathOf("set.qzb"), true, false, false, false, false, nullptr),
              kLoadOk);
    const BProgramContainer* slot = engine_->GetRack()->GetSlot(kBankSlot);
    EXPECT_EQ(slot->slotKind, BProgramContainer::kKindBank);
    EXPECT_STREQ(slot->GetName().c_str(), "Set");
    // The bank's text has three programs. The one with index 200 has no place among the 128
    // entries of a slot and is left out without failing the load.
    EXPECT_EQ(slot->GetProgramCount(), 2);
    ASSERT_NE(engine_->GetProgram(256), nullptr);
    ASSERT_NE(engine_->GetProgram(257), nullptr);
    EXPECT_EQ(engine_->GetProgram(256)->name, "first");
    EXPECT_EQ(engine_->GetProgram(257)->name, "second");
    ASSERT_NE(engine_->GetProgram(0), nullptr);
    EXPECT_EQ(engine_->GetProgram(0)->name, "Old");
    EXPECT_EQ(engine_->GetProgram(128), nullptr);

    std::string broken = bank;
    broken.erase(broken.rfind("</OvSS_Program>"));
    folder_.write("broken.qzb", V1FileBytes(broken, true));
    EXPECT_NE(LoadPatch(engine_.get(), kBankSlot * 128, -1, PathOf("broken.qzb"), true, false, false, false, false,
                        nullptr),
              kLoadOk);
    ASSERT_NE(engine_->GetProgram(256), nullptr);
    EXPECT_EQ(engine_->GetProgram(256)->name, "first");
    EXPECT_EQ(engine_->GetProgram(257)->name, "second");
    EXPECT_EQ(engine_->GetRack()->GetSlot(kBankSlot)->GetProgramCount(), 2);
    // Under an instrument's header, loaded into one slot, a multi loads nothing
    // and empties no other slot.
    folder_.write("disguised.qzi", V1FileBytes(bank, false));
    EXPECT_NE(LoadPatch(engine_.get(), 128, -1, PathOf("disguised.qzi"), true, false, false, false, false, nullptr),
              kLoadOk);
    EXPECT_EQ(engine_->GetProgram(128), nullptr);
    ASSERT_NE(engine_->GetProgram(0), nullptr);
    EXPECT_EQ(engine_->GetProgram(0)->name, "Old");
    EXPECT_EQ(engine_->GetRack()->GetSlot(kBankSlot)->GetProgramCount(), 2);

    OpenWithPatch("set.qzb", float(kV1Rate));
    for (const uint32_t block : {17u, 441u}) {
        SCOPED_TRACE(block);
        // Every round starts by choosing the first entry again, because the round before it ended
        // on the second. The program change comes before the note and in the same buffer, so it
        // has to take effect on a note at the same frame.
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xC0, 0, 0));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        const std::vector<float> first = RenderLeft(block, 4410);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        // Half a second is rendered and thrown away after each release, so that the first tone has
        // died down and is not measured along with the second.
        RenderLeft(block, 22050);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xC0, 1, 0));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        const std::vector<float> picked = RenderLeft(block, 4410);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        RenderLeft(block, 22050);
        // Both pitches are measured in the same stretch and compared with each other, so the check
        // does not depend on the level of the note. 40 dB is a factor of 100 in amplitude.
        EXPECT_GT(testing_support::ToneLevelDb(first, kV1Rate, 2205, 4410, 441.0),
                  testing_support::ToneLevelDb(first, kV1Rate, 2205, 4410, 882.0) + 40.0);
        EXPECT_GT(testing_support::ToneLevelDb(picked, kV1Rate, 2205, 4410, 882.0),
                  testing_support::ToneLevelDb(picked, kV1Rate, 2205, 4410, 441.0) + 40.0);
    }
}

// --- Kits

TEST_F(Ts1PatchFiles, KitStatusBitsAndLoops)
{
    // The rows vary the status and the effect loop together. Loop 1 appears with 1056 and 1032,
    // where it replaces the one-shot of loop 0. It does not with 1024 and a length of 3, nor with
    // 32 and a good length. A count of 200 becomes 0, while 5 is kept.
    struct Row {
        const char* attributes;
        int32_t loop0Mode;
        int32_t loop1Mode;
        int32_t loop1Start;
        int32_t loop1Length;
        int32_t loop1Count;
        uint8_t keyTracking;
    } rows[] = {
        {"status=\"0\"", BLoop::kModeOneShot, BLoop::kModeNone, 0, 0, 0, 0},
        {"status=\"1056\" fxstart=\"100\" fxlength=\"5000\" fxcount=\"200\"", BLoop::kModeNone, BLoop::kModeUntilEnd, 100,
         5000, 0, 0},
        {"status=\"1032\" fxstart=\"100\" fxlength=\"5000\" fxcount=\"5\"", BLoop::kModeNone, BLoop::kModeUntilEnd, 100,
         5000, 5, 1},
        {"status=\"1024\" fxlength=\"3\" fxcount=\"5\"", BLoop::kModeOneShot, BLoop::kModeNone, 0, 0, 0, 0},
        {"status=\"32\" fxlength=\"5000\" fxcount=\"5\"", BLoop::kModeOneShot, BLoop::kModeNone, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.attributes);
        ASSERT_EQ(LoadKit(KitXml(KitCell(0, std::string("label=\"kick\" lowKey=\"36\" highKey=\"36\" rootKey=\"36\" ") +
                                                r.attributes,
                                            {{"tone.wav", 1, 127}}))),
                  kLoadOk);
        ASSERT_NE(Zone(), nullptr);
        EXPECT_EQ(Group()->name, "kick");
        EXPECT_EQ(Group()->sourceMode.sourceMode, 4);
        EXPECT_EQ(Group()->keyTracking, r.keyTracking);
        EXPECT_EQ(Zone()->loops.GetLoop(0)->mode, r.loop0Mode);
        const BLoop* loop = Zone()->loops.GetLoop(1);
        EXPECT_EQ(loop->mode, r.loop1Mode);
        // The position and length are compared only where a loop is expected, since the rows
        // without one write zeros as fillers and not as expectations.
        if (r.loop1Mode != BLoop::kModeNone) {
            EXPECT_EQ(loop->start, r.loop1Start);
            EXPECT_EQ(loop->length, r.loop1Length);
            EXPECT_EQ(loop->count, r.loop1Count);
        }
        EXPECT_EQ(Zone()->lowKey, 36);
        EXPECT_EQ(Zone()->rootKey, 36);
    }
}

TEST_F(Ts1PatchFiles, KitEnvelopesBecomeInternalModulators)
{
    struct Row {
        const char* attributes;
        bool volume;
        float attack;
        float sustain;
        bool pitch;
        // The amount is a frequency ratio turned into an intensity of -1 to 1, with a factor of 8,
        // three octaves, as the full range: 8 gives 3 / 3 = 1, 0.125 gives -3 / 3 = -1 and 1 gives
        // 0. The envelope is made even in that last case.
        float pitchIntensity;
    } rows[] = {
        {"status=\"0\"", false, 0.0f, 0.0f, false, 0.0f},
        {"status=\"1056\" vattack=\"127\" vsustain=\"127\"", true, 4876.0f, 0.0f, false, 0.0f},
        {"status=\"224\" vattack=\"0\" vsustain=\"127\"", true, 0.0f, 1.0f, false, 0.0f},
        {"status=\"448\" pamount=\"8\"", false, 0.0f, 0.0f, true, 1.0f},
        {"status=\"448\" pamount=\"0.125\"", false, 0.0f, 0.0f, true, -1.0f},
        {"status=\"448\" pamount=\"1\"", false, 0.0f, 0.0f, true, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.attributes);
        ASSERT_EQ(LoadKit(KitXml(KitCell(0, r.attributes, {{"tone.wav", 1, 127}}))), kLoadOk);
        ASSERT_NE(Group(), nullptr);
        // The volume envelope has its fixed place in internal modulator 0 and the pitch envelope
        // in 1. One may be there without the other, so the pitch alone leaves slot 0 without an
        // envelope.
        const BParInternalMod* volume = Group()->internalModulators.Get(0);
        EXPECT_EQ(volume != nullptr && volume->modulatorKind == BParInternalMod::kEnvelope, r.volume);
        if (r.volume) {
            EXPECT_NEAR(volume->env.ahdsr.values[BParEnv_AHDSR::Attack], r.attack, 1.0f);
            EXPECT_FLOAT_EQ(volume->env.ahdsr.values[BParEnv_AHDSR::Sustain], r.sustain); // no-sustain clears it
            EXPECT_EQ(volume->assignmentCount, 1);
            EXPECT_EQ(volume->assignments[0].targetKind, 2);
        }
        const BParInternalMod* pitch = Group()->internalModulators.Get(1);
        EXPECT_EQ(pitch != nullptr && pitch->modulatorKind == BParInternalMod::kEnvelope, r.pitch);
        if (r.pitch) {
            EXPECT_EQ(pitch->env.envelopeType, BParEnv::kDBD);
            EXPECT_FLOAT_EQ(pitch->assignments[0].intensity, r.pitchIntensity);
        }
    }
}

TEST_F(Ts1PatchFiles, AKitsVolumeEnvelopeIsHeard)
{
    auto firstRms = [this](const char* status) {
        folder_.write("drums.kit", KitXml(KitCell(0, std::string(status) + " vattack=\"100\" vsustain=\"127\" "
                                                    "lowKey=\"60\" highKey=\"60\" rootKey=\"60\"",
                                                {{"tone.wav", 1, 127}})));
        OpenWithPatch("drums.kit", float(kV1Rate));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
        // 2210 is 130 whole blocks of 17 and just covers the 2205 frames, 50 ms, that are summed.
        const std::vector<float> out = RenderLeft(17, 2210);
        host_.reset();
        double sum = 0.0;
        for (size_t i = 0; i < 2205; ++i)
            sum += double(out[i]) * out[i];
        return std::sqrt(sum / 2205.0);
    };
    const double plain = firstRms("status=\"192\"");
    // 224 and 192 differ by 32 alone, and that bit is what gives the cell its volume envelope. The
    // attack and sustain values are in both texts, so the plain cell also shows that they have no
    // effect without it.
    const double enveloped = firstRms("status=\"224\"");
    ASSERT_GT(plain, 0.01);
    // An attack of about 2.3 s: the first 50 ms stay far below the plain cell.
    EXPECT_LT(20.0 * std::log10(enveloped / plain), -20.0) << plain << " " << enveloped;
}

TEST_F(Ts1PatchFiles, KitRoutingsBecomeExternalModulatorsAndTheShaperFollowsItsRouting)
{
    struct Row {
        const char* attributes;
        int32_t source; // -1: no external modulator 0
        int32_t controller;
        int32_t target;
        // The amount is in percent and keeps its sign: 50 gives 0.5 and -25 gives -0.25. A
        // version-1 text patch differs here, since its negative intensities turn into a positive
        // value with the inverted flag.
        float intensity;
        // The attributes take effect in the order they are written. With the routing to 13 first,
        // the waveshaper of 8 gives a shaper at 1; with the waveshaper first, the routing that
        // follows gives one at 0. A waveshaper without that routing makes no shaper.
        float shaper; // -1: no shaper
    } rows[] = {
        {"modSrc0=\"2\" modDest0=\"1\" modAmt0=\"50\"", BParExternalMod::kController, 1, 2, 0.5f, -1.0f},
        {"modSrc0=\"1\" modDest0=\"8\" modAmt0=\"-25\"", 8, 0, 6, -0.25f, -1.0f},
        {"modSrc0=\"6\" modDest0=\"1\" modAmt0=\"50\"", -1, 0, 0, 0.0f, -1.0f},
        {"modSrc0=\"3\" modDest0=\"16\"", -1, 0, 0, 0.0f, -1.0f},
        {"modDest0=\"13\" waveshaper=\"8\"", -1, 0, 0, 0.0f, 1.0f},
        {"waveshaper=\"8\" modDest0=\"13\"", -1, 0, 0, 0.0f, 0.0f},
        {"waveshaper=\"8\"", -1, 0, 0, 0.0f, -1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.attributes);
        ASSERT_EQ(LoadKit(KitXml(KitCell(0, std::string("status=\"0\" ") + r.attributes, {{"tone.wav", 1, 127}}))),
                  kLoadOk);
        ASSERT_NE(Group(), nullptr);
        const BParExternalMod* mod = Group()->externalModulators.Get(0);
        // A modulator may exist and still aim at nothing, so the count and the target of its first
        // entry are looked at as well. Kind 0 is the empty target.
        const bool present = mod != nullptr && mod->assignmentCount > 0 && mod->assignments[0].targetKind != 0;
        EXPECT_EQ(present, r.source >= 0);
        if (present && r.source >= 0) {
            EXPECT_EQ(mod->sourceKind, r.source);
            EXPECT_EQ(mod->controllerNumber, r.controller);
            EXPECT_EQ(mod->assignments[0].targetKind, r.target);
            EXPECT_FLOAT_EQ(mod->assignments[0].intensity, r.intensity);
        }
        const BParFX* fx = Group()->insertEffects.Get(0);
        const bool shaper = fx != nullptr && fx->effectType == BParFX::kShaper;
        EXPECT_EQ(shaper, r.shaper >= 0.0f);
        if (shaper && r.shaper >= 0.0f) {
            EXPECT_FLOAT_EQ(fx->shaper.values[BParFXShaper::Saturate], r.shaper);
        }
    }
}

TEST_F(Ts1PatchFiles, KitTextsTheGrammarRefuses)
{
    const std::string cell = KitCell(0, "status=\"0\"", {{"tone.wav", 1, 127}});
    // The header may leave out the volume but not change the order of its attributes. In a cell an
    // unknown attribute refuses the whole kit, while a repeated one is allowed. A kit without
    // cells is refused.
    struct Row {
        std::string text;
        bool loads;
    } rows[] = {
        {KitXml(cell), true},
        {"<?xml version=\"1.0\"?>\n<JembaloPatch name=\"Kit\" version=\"3.3\">\n" + cell + "</JembaloPatch>\n", true},
        {"<?xml version=\"1.0\"?>\n<JembaloPatch volume=\"0.5\" name=\"Kit\" version=\"3.3\">\n" + cell +
             "</JembaloPatch>\n",
         false},
        {KitXml(KitCell(0, "status=\"0\" colour=\"3\"", {{"tone.wav", 1, 127}})), false},
        {KitXml(KitCell(0, "status=\"0\" status=\"32\"", {{"tone.wav", 1, 127}})), true},
        {KitXml(""), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        messages_.clear();
        EXPECT_EQ(LoadKit(r.text, 128) == kLoadOk, r.loads);
        EXPECT_EQ(engine_->GetProgram(128) != nullptr, r.loads);
        // The three checks tie the result together: a kit that loads leaves a program and no
        // message, and a refused one leaves the slot empty and says so.
        EXPECT_EQ(messages_.empty(), r.loads);
        // The program is taken out again so that the next row starts from an empty slot; otherwise
        // a refused text would still find the previous row's program there.
        if (r.loads)
            engine_->GetRack()->RemoveProgram(128);
    }
}

TEST_F(Ts1PatchFiles, KitCellValues)
{
    struct Row {
        const char* attributes;
        // The stored channel counts from 0 and the loaded one from 1: 15 becomes 16. A value
        // outside 0 to 15 gives 0, and a cell that names no channel gives -1, so the last two must
        // be kept apart.
        int16_t midiChannel;
        // The layer written below has a volume of 0.5, and the zone gets the product of cell and
        // layer: 0.5 * 0.5 = 0.25 in the fourth row. The others show 1 * 0.5, the cell's default.
        // Infinity and a value that is no number leave that default alone.
        float volume;
        // The loaded pan is 1 - 2 * pan, so 0.25 gives 0.5. The sign is the opposite of the 2 *
        // pan - 1 used for the older text patches, and the two formulas must not be shared.
        float pan;
        float tune;
    } rows[] = {
        // The default pan (0.5) plays in the centre; 0 and 1 at the two sides.
        {"midiChannel=\"15\"", 16, 0.5f, 0.0f, 1.0f},
        {"midiChannel=\"16\"", 0, 0.5f, 0.0f, 1.0f},
        {"midiChannel=\"-1\"", 0, 0.5f, 0.0f, 1.0f},
        {"volume=\"0.5\" pan=\"0.25\" pitch=\"2\"", -1, 0.25f, 0.5f, 2.0f},
        {"pan=\"0\"", -1, 0.5f, 1.0f, 1.0f},
        {"pan=\"1\"", -1, 0.5f, -1.0f, 1.0f},
        {"volume=\"inf\" volume=\"nan\"", -1, 0.5f, 0.0f, 1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.attributes);
        ASSERT_EQ(LoadKit(KitXml(KitCell(0, std::string("status=\"0\" ") + r.attributes, {{"tone.wav", 1, 127, "0.5"}}))),
                  kLoadOk);
        ASSERT_NE(Zone(), nullptr);
        EXPECT_EQ(Group()->midiChannel, r.midiChannel);
        EXPECT_FLOAT_EQ(Zone()->zoneVolume, r.volume);
        EXPECT_FLOAT_EQ(Zone()->zonePan, r.pan);
        EXPECT_FLOAT_EQ(Zone()->zoneTune, r.tune);
    }
    // The program volume comes from the kit's header, which KitXml writes as 0.5, and none of the
    // cell or layer volumes above has changed it.
    EXPECT_FLOAT_EQ(Program()->volume, 0.5f);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(Ts1PatchFiles, KitVersionsAndAKitWithoutGroups)
{
    // 3.2 asks; Cancel builds nothing and the slot keeps what it held.
    ASSERT_EQ(LoadKit(KitXml(KitCell(0, "status=\"0\"", {{"tone.wav", 1, 127}}))), kLoadOk);
    // From here on the message box is answered with Cancel. The cell of the refused kit is
    // labelled "new", so its name in the group would show that something of it was taken over.
    answer_ = OV::GP::kButtonCancel;
    EXPECT_NE(LoadKit(KitXml(KitCell(0, "status=\"0\" label=\"new\"", {{"tone.wav", 1, 127}}), "3.2")), kLoadOk);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "WARNING: this patch is from an unsupported JEMBALO version!\nTry to import anyway?");
    ASSERT_NE(Group(), nullptr);
    EXPECT_NE(Group()->name, "new");
    // The parts of the version are compared as whole numbers. 3.10 is therefore later than 3.2 and
    // loads without a question; read as a decimal fraction it would be 3.1 and would ask.
    for (const char* version : {"3.3", "3.10"}) {
        messages_.clear();
        EXPECT_EQ(LoadKit(KitXml(KitCell(0, "status=\"0\"", {{"tone.wav", 1, 127}}), version)), kLoadOk);
        EXPECT_TRUE(messages_.empty()) << version;
    }
    // Layers whose files are all missing leave no group with zones: the default group is made.
    messages_.clear();
    answer_ = OV::GP::kButtonOK;
    ASSERT_EQ(LoadKit(KitXml(KitCell(0, "status=\"0\"", {{"gone.wav", 1, 127}}))), kLoadOk);
    EXPECT_EQ(Program()->GetZoneCount(), 0);
}

TEST_F(Ts1PatchFiles, AKitOfVelocityLayersPlaysEachLayerAtItsVelocities)
{
    // These samples are four times the usual length, 32000 frames, so that the 22100 rendered
    // frames lie within them and the note needs no loop. The frequencies tell the layers apart.
    folder_.write("drums Samples/soft.wav",
                  Pcm16WavBytes(kV1Frames * 4, 1, kV1Rate, [](int i, int) { return V1Tone(i, 441.0); }));
    folder_.write("drums Samples/hard.wav",
                  Pcm16WavBytes(kV1Frames * 4, 1, kV1Rate, [](int i, int) { return V1Tone(i, 882.0); }));
    folder_.write("drums.kit", KitXml(KitCell(0, "status=\"8\" lowKey=\"36\" highKey=\"36\" rootKey=\"36\"",
                                              {{"soft.wav", 1, 63}, {"hard.wav", 64, 127}})));
    // One velocity is taken from each layer: 30 lies in 1 to 63 and 110 in 64 to 127.
    for (int velocity : {30, 110}) {
        SCOPED_TRACE(velocity);
        OpenWithPatch("drums.kit", float(kV1Rate));
        ASSERT_EQ(rack_->GetProgram(0)->GetZoneCount(), 2);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 36, uint8_t(velocity)));
        const std::vector<float> out = RenderLeft(100, 22100);
        host_.reset();
        // Over 20000 frames one crossing is worth about 2.2 Hz, so the tolerance of 12 Hz is
        // generous and still far from the other layer. The root key is the played key, so the
        // samples sound at their own pitch.
        const double hz = RisingCrossingsPerSecond(out, 2000, 22000);
        EXPECT_NEAR(hz, velocity < 64 ? 441.0 : 882.0, 12.0);
    }
}


// Cells of one mute group silence each other: each plays in a voice group of
// its own that shares the mute group as its exclusion group. The second key
// comes in the same buffer as the first one's release of another note.
TEST_F(Ts1PatchFiles, CellsOfOneMuteGroupSilenceEachOther)
{
    folder_.write("drums Samples/low.wav",
                  Pcm16WavBytes(kV1Rate, 1, kV1Rate, [](int i, int) { return V1Tone(i, 441.0); }));
    folder_.write("drums Samples/high.wav",
                  Pcm16WavBytes(kV1Rate, 1, kV1Rate, [](int i, int) { return V1Tone(i, 882.0); }));
    // The first row shares a mute group, the second uses two different ones, and the third has
    // both cells at 0. That last row shows that 0 means no mute group: equal zeros must not
    // silence each other.
    struct Row {
        const char* first;
        const char* second;
        bool silenced;
    } rows[] = {{"1", "1", true}, {"1", "2", false}, {"0", "0", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.first) + " " + r.second);
        const auto cell = [](int index, int key, const char* group, const char* file) {
            const std::string k = std::to_string(key);
            return KitCell(index, "status=\"8\" lowKey=\"" + k + "\" highKey=\"" + k + "\" rootKey=\"" + k +
                                      "\" muteGroup=\"" + group + "\"",
                           {{file, 1, 127}});
        };
        folder_.write("drums.kit", KitXml(cell(0, 36, r.first, "low.wav") + cell(1, 38, r.second, "high.wav")));
        OpenWithPatch("drums.kit", float(kV1Rate));
        const BProgram& program = *rack_->GetProgram(0);
        const BGroup& low = *program.GetGroup(0);
        const BGroup& high = *program.GetGroup(1);
        if (r.silenced) {
            ASSERT_GT(low.voiceGroup, 0);
            ASSERT_GT(high.voiceGroup, 0);
            EXPECT_NE(low.voiceGroup, high.voiceGroup);
            EXPECT_EQ(rack_->GetProgram(0)->GetVoiceLimit(low.voiceGroup).exclusionGroup, 1);
        } else if (*r.first == '0') {
            // A cell outside any mute group is given no voice group at all.
            EXPECT_EQ(low.voiceGroup, -1);
        }
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 36, 100));
        // 4403 is 259 whole blocks of 17, so the second key, posted after it, falls on frame 4403
        // of the joined output and the positions below can be counted from there. 8806 is 518
        // blocks for the same reason.
        std::vector<float> out = RenderLeft(17, 4403);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 38, 100));
        const std::vector<float> after = RenderLeft(17, 8806);
        out.insert(out.end(), after.begin(), after.end());
        host_.reset();
        const size_t second = 4403;
        const double lowBefore = testing_support::ToneLevelDb(out, kV1Rate, 2000, 4000, 441.0);
        // The measurement starts 50 ms after the second key, which leaves the silenced voice time
        // to fade. It ends just inside the rendered output.
        const double lowAfter = testing_support::ToneLevelDb(out, kV1Rate, second + 2205, second + 8800, 441.0);
        const double highAfter = testing_support::ToneLevelDb(out, kV1Rate, second + 2205, second + 8800, 882.0);
        ASSERT_GT(lowBefore, -40.0);
        // The second cell is measured in all three rows, at the level the first one had. That way
        // a row cannot pass because the second note failed to start and so silenced nothing.
        EXPECT_NEAR(highAfter, lowBefore, 3.0);
        if (r.silenced)
            EXPECT_LT(lowAfter, lowBefore - 60.0);
        else
            EXPECT_NEAR(lowAfter, lowBefore, 1.0);
    }
}

// A bit reduction below 16 bits gives the cell a Lo-Fi in its second insert
// slot; a routing to the bit depth gives it one at full depth for the
// routing to move. The reduced cell is heard in a handful of levels.
TEST_F(Ts1PatchFiles, AKitsBitReductionIsHeardThroughTheCellsLoFi)
{
    struct Row {
        const char* attributes;
        // The loaded value is the bit number divided by 16: 2 gives 0.125 and 4 gives 0.25. 16, 40
        // and 0.5 make no effect. A routing to 14 makes one at 1.0, and a reduction given with it
        // sets the value whichever of the two attributes comes first, unlike the waveshaper's.
        float bits; // -1: no Lo-Fi
    } rows[] = {
        {"bitreduction=\"2\"", 0.125f},
        {"bitreduction=\"16\"", -1.0f},
        {"bitreduction=\"40\"", -1.0f},
        {"bitreduction=\"0.5\"", -1.0f},
        {"modSrc0=\"1\" modDest0=\"14\" modAmt0=\"100\"", 1.0f},
        {"bitreduction=\"4\" modSrc0=\"1\" modDest0=\"14\"", 0.25f},
        {"modSrc0=\"1\" modDest0=\"14\" bitreduction=\"4\"", 0.25f},
    };
    // A period of no whole number of frames: the plain tone takes thousands of levels.
    folder_.write("drums Samples/odd.wav",
                  Pcm16WavBytes(kV1Frames, 1, kV1Rate, [](int i, int) { return V1Tone(i, 437.7); }));
    const auto levels = [this](const char* attributes) {
        folder_.write("drums.kit", KitXml(KitCell(0, std::string("status=\"8\" lowKey=\"60\" highKey=\"60\" "
                                                                 "rootKey=\"60\" ") + attributes,
                                                  {{"odd.wav", 1, 127}})));
        OpenWithPatch("drums.kit", float(kV1Rate));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
        std::vector<float> out = RenderLeft(441, 4410);
        host_.reset();
        // The distinct values are counted by sorting and then dropping repeats, and std::unique
        // drops only neighbours, so the sorting has to come first. The first 1000 frames stay out
        // of it, so the start of the note adds no values of its own.
        std::sort(out.begin() + 1000, out.end());
        return std::unique(out.begin() + 1000, out.end()) - (out.begin() + 1000);
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.attributes);
        ASSERT_EQ(LoadKit(KitXml(KitCell(0, r.attributes, {{"tone.wav", 1, 127}}))), kLoadOk);
        const BParFX* fx = Group()->insertEffects.Get(1);
        // The assertion ends the test when a row expects a Lo-Fi and there is none, so the pointer
        // is not null where it is read below.
        ASSERT_EQ(fx != nullptr && fx->effectType == BParFX::kLoFi, r.bits >= 0.0f);
        if (r.bits >= 0.0f) {
            EXPECT_FLOAT_EQ(fx->lofi.values[BParFXLoFi::Bits], r.bits);
            EXPECT_FLOAT_EQ(fx->lofi.values[BParFXLoFi::SampleRate], 1.0f);
        }
    }
    // The limits lie far apart, under 20 values against more than 1000, so the check does not
    // depend on how exactly the effect rounds.
    EXPECT_LT(levels("bitreduction=\"2\""), 20);
    EXPECT_GT(levels(""), 1000);
}


// --- Stopping a load

// A load run as a progress job asks "Do you really want to cancel?" when the
// window's cancel button was pressed: yes stops it and leaves the slot's
// instrument, no reads on.
TEST_F(Ts1PatchFiles, TheProgressWindowsCancelStopsALoadAfterTheQuestion)
{
    ASSERT_EQ(LoadV1("first.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}})), kLoadOk);
    // The pointer is kept for comparison alone: after the cancelled load the slot must hold this
    // very object and not an equal one built anew.
    BProgram* const before = Program();
    ASSERT_NE(before, nullptr);
    // The second instrument has two zones where the first has one, so the zone count tells which
    // of them is in the slot.
    const std::string second = V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}, V1Zone{}});
    folder_.write("second.qzi", V1FileBytes(second));

    std::vector<std::string> questions;
    const OV::GP::MessageBoxHandler previous = OV::GP::messageBoxHandler();
    int32_t answer = OV::GP::kButtonYes;
    // The handler refers to the test's local variables, so a later change of answer reaches it
    // without installing it again. For the same reason the previous handler has to be back in
    // place before those variables go.
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t buttons, int32_t, int32_t, const char*) {
        questions.emplace_back(text);
        EXPECT_EQ(buttons, OV::GP::kButtonsYesNo);
        return answer;
    });
    BEngineDialogs dialogs;
    engine_test::RecordingProgressFrontend window;
    dialogs.SetProgressFrontend(&window);
    PatchFileLoadJob job = QuietLoadIntoSlot0("second.qzi");

    // The window gives these answers one after another when it is asked whether cancel was
    // pressed. The third one says yes, so the load is stopped after it has begun and not at its
    // first question.
    window.AnswerCancel({false, false, true});
    dialogs.RunWithProgress(RunPatchFileLoadJob, &job, "Progress");
    EXPECT_EQ(job.result, kLoadCancelled);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Do you really want to cancel?");
    EXPECT_EQ(Program(), before);
    EXPECT_EQ(Program()->GetZoneCount(), 1);

    // A no answer reads the rest; the question is not asked without a press.
    // The window shows one loading row with its cancel button, and the share read.
    answer = OV::GP::kButtonNo;
    // Taking the calls also empties the record, so what is read after the second run belongs to
    // that run alone.
    window.TakeCalls();
    window.AnswerCancel({true});
    dialogs.RunWithProgress(RunPatchFileLoadJob, &job, "Progress");
    EXPECT_EQ(job.result, kLoadOk);
    // The count covers both runs: one question from the first and one from the second. After the
    // no, the reading goes on to its end without asking again.
    EXPECT_EQ(questions.size(), 2u);
    ASSERT_NE(Program(), nullptr);
    EXPECT_EQ(Program()->GetZoneCount(), 2);
    const std::vector<std::string> calls = window.TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetRowCount 1 1"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetTitle Loading..."), calls.end());
    // The bar follows the lines read: every whole percentage they reach, once, up to all of them.
    const auto lines = size_t(std::count(second.begin(), second.end(), '\n'));
    std::vector<std::string> shown;
    // This works out the steps the bar should show. The percentage is rounded down and a repeat is
    // skipped: of 200 lines the first gives 0, the second 1, and the third again 1, which adds
    // nothing. With fewer than 100 lines the steps jump over some percentages.
    for (size_t read = 1; read <= lines; ++read) {
        const std::string percent = engine_test::RecordingProgressFrontend::FormatFraction(double(read * 100 / lines) / 100.0);
        if (shown.empty() || shown.back() != percent)
            shown.push_back(percent);
    }
    std::vector<std::string> fractions;
    // The prefix "SetProgress 0:" is 14 characters long, so the fraction starts at 14 and runs to
    // the next colon. If no colon follows, the length is larger than what is left and substr takes
    // the rest of the text.
    for (const std::string& call : calls)
        if (call.rfind("SetProgress 0:", 0) == 0)
            fractions.push_back(call.substr(14, call.find(':', 14) - 14));
    EXPECT_EQ(fractions, shown);
    OV::GP::setMessageBoxHandler(previous);
}

// The bar follows the lines read, counted when the file was opened: it rises
// in steps through the text rather than filling at the first line, which is
// where the decompressor has taken in a small file's stored bytes.
TEST_F(Ts1PatchFiles, TheProgressBarFollowsTheLinesRead)
{
    // Eight zones make the text long enough for at least ten different steps of the bar.
    folder_.write("eight.qzi", V1FileBytes(V1ProgramXml("1.0", V1("masterVolume", "0.5"),
                                                         std::vector<V1Zone>(8, V1Zone{}))));
    BEngineDialogs dialogs;
    engine_test::RecordingProgressFrontend window;
    dialogs.SetProgressFrontend(&window);
    PatchFileLoadJob job = QuietLoadIntoSlot0("eight.qzi");
    dialogs.RunWithProgress(RunPatchFileLoadJob, &job, "Progress");
    ASSERT_EQ(job.result, kLoadOk);
    std::vector<double> shown;
    // The number is read with std::stod, which stops at the first character that does not belong
    // to it, so whatever follows the fraction in the recorded call needs no cutting off.
    for (const std::string& call : window.TakeCalls())
        if (call.rfind("SetProgress 0:", 0) == 0)
            shown.push_back(std::stod(call.substr(std::string("SetProgress 0:").size())));
    ASSERT_GE(shown.size(), 10u) << "one step per percent the lines moved";
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    // The second step must still be below a fifth. A bar that followed the stored bytes would
    // already be near its end there.
    EXPECT_LT(shown[1], 0.2);
    EXPECT_EQ(shown.back(), 1.0);
}

// The engine's load with the progress option (File > Load's) runs as the
// job: the window's cancel button reaches the read, which asks first.
// --- Group files

// A group file carries an instrument document; its group and zones go into
// the group the file is loaded into, its program's own values nowhere.
TEST_F(Ts1PatchFiles, AGroupFileOpenedIntoAnInstrumentPlaysAsAGroupOfItsOwn)
{
    InstallSlotFileIO();
    folder_.write("high.wav", Pcm16WavBytes(kV1Frames, 1, kV1Rate, [](int i, int) { return V1Tone(i, 882.0); }));
    V1Zone low;
    low.parameters = V1("lowKey", "0") + V1("highKey", "59") + V1("rootKey", "48");
    V1Zone high;
    high.parameters = V1("lowKey", "60") + V1("highKey", "127") + V1("rootKey", "60");
    high.sample = V1("file", "high.wav");
    V1Group loud;
    loud.parameters = V1("volume", "1.0");
    // In the file that holds everything, the high zone belongs to the second group. Further down
    // its index is set back to 0, because the group file has one group and the zone has to name
    // that one. The copies already written into "both.qzi" are not touched by that.
    high.groupIndex = "1";
    folder_.write("both.qzi", V1FileBytes(V1ProgramXml("1.0", V1("masterVolume", "0.5"), {low, high}, {V1Group{}, loud})));
    folder_.write("low.qzi", V1FileBytes(V1ProgramXml("1.0", V1("masterVolume", "0.5"), {low})));
    high.groupIndex = "0";
    // The master volume of 0.1 differs from the instrument's 0.5 on purpose. If the group file's
    // program value were carried over, the output would be five times softer and the comparison
    // below would fail.
    const std::string group = V1ProgramXml("1.0", V1("masterVolume", "0.1"), {high}, {loud});
    folder_.write("high.qzg", V1FileBytes(group, false, 0x80, kKitGroupMagicOld));

    // Note-on and note-off in one buffer, the group file opened while the host plays.
    auto play = [this](const char* file, bool import, uint32_t block, float rate) {
        OpenWithPatch(file, rate);
        if (import) {
            EXPECT_EQ(rack_->LoadInstrument(0, 0, PathOf("high.qzg"), BEngineTypes::kLoadQuiet), kLoadOk);
            // The notes are sent on channel 0, so the slot is set to it again after the group file
            // has been opened.
            rack_->GetRack()->slotNumbers[0] = 0;
        }
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 48, 100));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(block / 2, 0, 0x80, 48, 0));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(block / 2, 0, 0x90, 60, 100));
        // The host is not closed here, because the caller still looks at the imported program
        // through rack_. Both callers reset it themselves, the second one after its last use of
        // the program.
        std::vector<float> out = RenderLeft(block, 8000);
        return out;
    };
    for (float rate : {44100.0f, 48000.0f})
        for (uint32_t block : {1u, 17u, 441u}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, block " << block);
            const std::vector<float> direct = play("both.qzi", false, block, rate);
            host_.reset();
            const std::vector<float> imported = play("low.qzi", true, block, rate);
            const BProgram& program = *rack_->GetProgram(0);
            // The instrument had one group and the file brings another, which is added behind it.
            // The zone that came along is moved from the file's group 0 to group 1, while the
            // program keeps its volume.
            ASSERT_EQ(program.GetGroupCount(), 2);
            EXPECT_FLOAT_EQ(program.volume, 0.5f);
            EXPECT_FLOAT_EQ(program.GetGroup(1)->volume, 1.0f);
            ASSERT_EQ(program.GetZoneCount(), 2);
            const BZone& zone = *program.GetZone(1);
            EXPECT_EQ(zone.groupIndex, 1);
            EXPECT_EQ(zone.lowKey, 60);
            ASSERT_TRUE(zone.HasSample());
            host_.reset();
            ASSERT_EQ(imported.size(), direct.size());
            for (size_t i = 0; i < imported.size(); ++i)
                ASSERT_FLOAT_EQ(imported[i], direct[i]) << i;
            // The group's note is heard at its sample's pitch.
            const double high = testing_support::ToneLevelDb(imported, uint32_t(rate), 2000, 6000, 882.0);
            EXPECT_GT(high, -30.0);
            EXPECT_GT(high - testing_support::ToneLevelDb(imported, uint32_t(rate), 2000, 6000, 441.0), 20.0);
        }
}

TEST_F(Ts1PatchFiles, AGroupFileThatCannotBeReadLeavesTheGroupAsItWas)
{
    InstallSlotFileIO();
    V1Group loud;
    loud.parameters = V1("volume", "1.0");
    const std::string text = V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}}, {loud});
    folder_.write("good.qzg", V1FileBytes(text, false, 0x80, kKitGroupMagicNew));
    ASSERT_EQ(LoadV1("old.qzi", V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}})), kLoadOk);
    ASSERT_EQ(LoadPatch(engine_.get(), 0, 0, PathOf("good.qzg"), true, false, false, false, false, nullptr), kLoadOk);
    // Loaded into group 0 the file adds its zone to the one already there, and the group takes
    // over the file's volume of 1.0. This is the state the damaged files below must leave
    // unchanged.
    ASSERT_EQ(Program()->GetZoneCount(), 2);
    EXPECT_FLOAT_EQ(Group()->volume, 1.0f);
    // Without a group to go into, the rack is left alone.
    EXPECT_EQ(LoadPatch(engine_.get(), 0, -1, PathOf("good.qzg"), true, false, false, false, false, nullptr), kLoadFailed);
    // Group 5 does not exist in an instrument with one group, so the load must not succeed either.
    EXPECT_NE(LoadPatch(engine_.get(), 0, 5, PathOf("good.qzg"), true, false, false, false, false, nullptr), kLoadOk);

    // The damage goes from a text that ends early to a header of the wrong kind. The cut after the
    // zone is the hardest to get right: by then a zone and its sample have been read, and they
    // still must not reach the group.
    const struct {
        const char* what;
        std::string bytes;
    } damaged[] = {
        {"cut in the middle", V1FileBytes(text.substr(0, text.size() / 2), false, 0x80, kKitGroupMagicOld)},
        // The zone is read whole before the text ends.
        {"cut after its zone", V1FileBytes(text.substr(0, text.find("</Zones>")), false, 0x80, kKitGroupMagicOld)},
        {"an instrument's header", V1FileBytes(text)},
        {"no header at all", text},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        folder_.write("bad.qzg", d.bytes);
        EXPECT_NE(LoadPatch(engine_.get(), 0, 0, PathOf("bad.qzg"), true, false, false, false, false, nullptr), kLoadOk);
        // The counts are compared in every round and not just at the end, so a zone left behind by
        // one damaged file is reported with the name of its case.
        ASSERT_EQ(Program()->GetGroupCount(), 1);
        ASSERT_EQ(Program()->GetZoneCount(), 2);
        EXPECT_FLOAT_EQ(Group()->volume, 1.0f);
        EXPECT_TRUE(Zone(1)->HasSample());
        // Opened into the instrument, the file takes the group made for it away again.
        EXPECT_NE(engine_->LoadInstrument(0, 0, PathOf("bad.qzg"), BEngineTypes::kLoadQuiet), kLoadOk);
        // The group count of 1 shows that the new group is gone, and the zone check after it that
        // the remaining zone still names group 0 and was not renumbered on the way.
        ASSERT_EQ(Program()->GetGroupCount(), 1);
        EXPECT_EQ(Program()->GetZoneCount(), 2);
        EXPECT_EQ(Zone(1)->groupIndex, 0);
    }
}

// The group joins the instrument while another thread renders a held note:
// the read goes on apart and only the taking over stops the slot.
TEST_F(Ts1PatchFiles, AGroupFileOpenedWhileTheHostRendersJoinsTheInstrument)
{
    InstallSlotFileIO();
    V1Zone low;
    low.parameters = V1("lowKey", "0") + V1("highKey", "59") + V1("rootKey", "48");
    V1Zone high;
    high.parameters = V1("lowKey", "60") + V1("highKey", "127") + V1("rootKey", "60");
    folder_.write("low.qzi", V1FileBytes(V1ProgramXml("1.0", V1("masterVolume", "0.5"), {low})));
    folder_.write("high.qzg", V1FileBytes(V1ProgramXml("1.0", "", {high}), false, 0x80, kKitGroupMagicOld));
    OpenWithPatch("low.qzi", float(kV1Rate));
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 48, 100));
    {
        // The thread lives in this block, so the rendering is over before the program is inspected
        // below. Waiting for ten blocks first makes sure that the loads really meet a host at
        // work, and the second wait that it is still rendering after them.
        engine_test::RenderingThread rendering(*host_, 33);
        rendering.WaitForBlocks(10);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rack_->LoadInstrument(0, 0, PathOf("high.qzg"), BEngineTypes::kLoadQuiet), kLoadOk);
        rendering.WaitForBlocks(10);
    }
    const BProgram& program = *rack_->GetProgram(0);
    // The instrument's own group and one for each of the three loads make four. A file opened
    // twice is not merged with its earlier copy, so zone 1 belongs to group 1, zone 2 to group 2
    // and zone 3 to group 3.
    ASSERT_EQ(program.GetGroupCount(), 4);
    ASSERT_EQ(program.GetZoneCount(), 4);
    for (int32_t z = 1; z < 4; ++z) {
        EXPECT_EQ(program.GetZone(z)->groupIndex, z);
        EXPECT_TRUE(program.GetZone(z)->HasSample());
    }
}

TEST_F(Ts1PatchFiles, TheEnginesLoadWithProgressRunsAsTheJobTheWindowStops)
{
    InstallSlotFileIO();
    folder_.write("old.qzi", V1FileBytes(V1ProgramXml("1.0", V1("masterVolume", "0.5"), {V1Zone{}, V1Zone{}})));
    int32_t asked = 0;
    const OV::GP::MessageBoxHandler previous = OV::GP::messageBoxHandler();
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        // The comparison adds 1 for the cancel question and 0 for any other text, so other
        // messages would not disturb the count.
        asked += text == "Do you really want to cancel?";
        return OV::GP::kButtonYes;
    });
    BEngineDialogs dialogs;
    engine_test::RecordingProgressFrontend window;
    dialogs.SetProgressFrontend(&window);
    engine_->SetEngineDialogs(&dialogs);

    window.AnswerCancel({true});
    EXPECT_EQ(engine_->LoadInstrument(0, 0, PathOf("old.qzi"), BEngineTypes::kLoadAskingWithProgress), kLoadCancelled);
    EXPECT_EQ(asked, 1);
    // The slot was empty before, and a stopped load leaves it so.
    EXPECT_EQ(Program(), nullptr);
    // Without the option the same load shows nothing and is not stopped.
    window.TakeCalls();
    // A press of the button is prepared again, but this load runs without the progress option. It
    // must never look at the window, so the press has no effect and the list of calls stays empty.
    window.AnswerCancel({true});
    EXPECT_EQ(engine_->LoadInstrument(0, 0, PathOf("old.qzi"), BEngineTypes::kLoadQuiet), kLoadOk);
    EXPECT_TRUE(window.TakeCalls().empty());
    ASSERT_NE(Program(), nullptr);
    EXPECT_EQ(Program()->GetZoneCount(), 2);
    // The engine holds a pointer to the dialogs, which are local to this test, so it is taken away
    // before they are destroyed.
    engine_->SetEngineDialogs(nullptr);
    OV::GP::setMessageBoxHandler(previous);
}

} // namespace
