// The older text patch's zone envelopes, script slots and morph data: whole
// patches written here, loaded through the program's load entry, the loaded
// objects checked and the envelopes and scripts heard through the host's
// render entry.

#include "engine/parblocks/BParScript.h"
#include "engine/patch/BDyxMorphGroup.h"
#include "engine/patch/BDyxMorphMap.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/patch/BZoneLevelEnv.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/Ts2ObjectReaders.h"
#include "formats/patch/tests/Ts2WholePatchTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ts2_instrument_data_test {

using ts2_whole_patch::FxPatch;
using ts2_whole_patch::FxPv;
using ts2_whole_patch::kFxToneRate;

std::string Zle(int index, const std::string& pairs) { return "<ZLE index=\"" + std::to_string(index) + "\">" + pairs + "</ZLE>"; }

// External modulator 0 plays the zone's envelopes on the volume.
const std::string kEnvelopeSlot = "<Ts2_ExtMod index=\"0\" version=\"1.2\"><Targets><Target index=\"0\">" +
                                  FxPv("target", "volume") + FxPv("intensity", "1") + "</Target></Targets>" +
                                  FxPv("type", "zenvMod") + "</Ts2_ExtMod>\n";

class Ts2InstrumentData : public ts2_whole_patch::Ts2LegacyEffectsHeard {
protected:
    BProgram& Load(const char* file, const FxPatch& p)
    {
        WritePatch(file, p);
        EXPECT_EQ(LoadPatch(engine_.get(), 0, -1, PathOf(file), true, false, false, false, false, nullptr), kLoadOk);
        BProgram* program = engine_->GetProgram(0);
        EXPECT_NE(program, nullptr);
        return *program;
    }

    static double Db(double ratio) { return 20.0 * std::log10(ratio); }
};

// Records open with "index"; their points come as numbered pairs, the other
// settings carry over to the next record unless it gives its own. Indices
// and values outside their tables are dropped.
TEST_F(Ts2InstrumentData, ZoneEnvelopeRecordsHoldTheirPointsAndCarryTheirSettings)
{
    FxPatch p;
    p.extMods = kEnvelopeSlot;
    p.zoneEnvelopes =
        Zle(0, FxPv("extModIdx", "0") + FxPv("loopStart", "100") + FxPv("loopLength", "2000") +
                   FxPv("loopActive", "yes") + FxPv("speedLock", "yes") + FxPv("target", "volume") + FxPv("x0", "0") +
                   FxPv("y0", "1") + FxPv("x1", "4000") + FxPv("y1", "0.5") + FxPv("c1", "0.2")) +
        Zle(2, FxPv("unknownKey", "1")) + Zle(20, FxPv("x0", "0") + FxPv("y0", "1")) +
        Zle(5, FxPv("extModIdx", "40") + FxPv("x0", "0") + FxPv("y0", "nan") + FxPv("x1", "100") + FxPv("y1", "0.3")) +
        Zle(3, FxPv("extModIdx", "1") + FxPv("target", "noSuchTarget") + FxPv("targetIdx", "3") +
                   FxPv("x99999", "5") + FxPv("x0", "10") + FxPv("y0", "0.5") + FxPv("x01a", "7"));
    BProgram& program = Load("envelopes.qzi", p);
    BZone* zone = program.GetZone(0);
    ASSERT_NE(zone, nullptr);
    const BZoneLevelEnv& first = zone->levelEnvelopes[0];
    ASSERT_EQ(first.pointCount, 2);
    EXPECT_EQ(first.points[0].position, 0);
    EXPECT_FLOAT_EQ(first.points[0].value, 1.0f);
    EXPECT_EQ(first.points[1].position, 4000);
    EXPECT_FLOAT_EQ(first.points[1].value, 0.5f);
    EXPECT_FLOAT_EQ(first.points[1].curve, 0.2f);
    EXPECT_EQ(first.target, 0);
    EXPECT_EQ(first.loopStart, 100);
    EXPECT_EQ(first.loopLength, 2000);
    EXPECT_EQ(first.loopOn, 1);
    EXPECT_EQ(first.firstFlag, 1);
    EXPECT_EQ(first.parameterId, 2);
    EXPECT_EQ(first.envelopeByte, 255);
    // No points, the settings of the record before.
    const BZoneLevelEnv& carried = zone->levelEnvelopes[2];
    EXPECT_EQ(carried.pointCount, 0);
    EXPECT_EQ(carried.target, 0);
    EXPECT_EQ(carried.loopStart, 100);
    EXPECT_EQ(carried.loopLength, 2000);
    EXPECT_EQ(carried.parameterId, 2);
    const BZoneLevelEnv& hostile = zone->levelEnvelopes[5];
    ASSERT_EQ(hostile.pointCount, 2);
    EXPECT_EQ(hostile.target, -1);
    EXPECT_FLOAT_EQ(hostile.points[0].value, 0.0f);
    EXPECT_FLOAT_EQ(hostile.points[1].value, 0.3f);
    const BZoneLevelEnv& unknown = zone->levelEnvelopes[3];
    ASSERT_EQ(unknown.pointCount, 1);
    EXPECT_EQ(unknown.points[0].position, 10);
    EXPECT_EQ(unknown.target, 1);
    EXPECT_EQ(unknown.parameterId, 0);
    ASSERT_NE(unknown.unknownTargetName.Get(), nullptr);
    EXPECT_STREQ(unknown.unknownTargetName.Get(), "noSuchTarget");
    EXPECT_EQ(unknown.envelopeByte, 3);
    for (int e : {1, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) {
        EXPECT_EQ(zone->levelEnvelopes[e].pointCount, 0) << e;
        EXPECT_EQ(zone->levelEnvelopes[e].target, -1) << e;
    }
    // Samples loading behind the load still take their zone's envelopes.
    BAppSettings::Get().loadSamplesInBackground = true;
    BProgram& behind = Load("envelopes.qzi", p);
    ASSERT_NE(behind.GetZone(0), nullptr);
    EXPECT_EQ(behind.GetZone(0)->levelEnvelopes[0].pointCount, 2);
}

// A volume envelope that falls from full level to a tenth at frame 3000 is
// heard there: at the sample's frame 3000 while it follows the playback
// speed, at output frame 3000 when it does not; at 48 kHz the two differ by
// 265 frames. The zone without it plays at full level throughout.
TEST_F(Ts2InstrumentData, AZoneEnvelopeShapesTheLevelAlongThePlayPosition)
{
    const auto envelope = [](const char* speedLock) {
        FxPatch p;
        p.extMods = kEnvelopeSlot;
        p.zoneEnvelopes = Zle(0, FxPv("extModIdx", "0") + FxPv("target", "volume") + speedLock + FxPv("x0", "0") +
                                     FxPv("y0", "1") + FxPv("x1", "3000") + FxPv("y1", "1") + FxPv("x2", "3032") +
                                     FxPv("y2", "0.1") + FxPv("x3", "8000") + FxPv("y3", "0.1"));
        return p;
    };
    WritePatch("following.qzi", envelope(""));
    WritePatch("clocked.qzi", envelope(FxPv("speedLock", "no").c_str()));
    FxPatch flat;
    flat.extMods = kEnvelopeSlot;
    WritePatch("flat.qzi", flat);
    for (const float rate : {44100.0f, 48000.0f}) {
        for (const uint32_t block : {1u, 17u, 441u}) {
            for (const bool follows : {true, false}) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block << (follows ? ", following" : ""));
                const std::vector<float> shaped = Play(follows ? "following.qzi" : "clocked.qzi", rate, block, 7000);
                const std::vector<float> plain = Play("flat.qzi", rate, block, 7000);
                // Output frames per envelope frame.
                const double scale = follows ? double(rate) / kFxToneRate : 1.0;
                const auto at = [scale](double frame) { return size_t(frame * scale); };
                const auto db = [&](size_t from, size_t to) { return Db(Rms(shaped, from, to) / Rms(plain, from, to)); };
                EXPECT_NEAR(db(at(1000), at(2800)), 0.0, 0.2);
                EXPECT_NEAR(db(at(3300), at(6000)), -20.0, 0.5);
                EXPECT_GT(Rms(plain, at(3300), at(6000)), 0.05);
                // The fall lies within two control periods of the point.
                const size_t fallStart = at(3000) - 64;
                const size_t fallEnd = at(3032) + 64;
                EXPECT_NEAR(db(fallStart - 441, fallStart), 0.0, 0.3);
                EXPECT_NEAR(db(fallEnd, fallEnd + 441), -20.0, 0.5);
            }
        }
    }
}

const std::string kMuteNotes = "on note&#010;ignore_event($EVENT_ID)&#010;end on&#010;";

std::string ScriptElement(int index, const std::string& pairs)
{
    return "<Script index=\"" + std::to_string(index) + "\" version=\"1.0\">" + pairs + "</Script>\n";
}

// The slots hold what the file gives; only the password's digest is kept. A
// loaded script runs: one that ignores every note silences the instrument
// until its slot is bypassed.
TEST_F(Ts2InstrumentData, ScriptSlotsHoldTheirTextsAndTheirScriptRuns)
{
    const auto patch = [](const char* bypass) {
        FxPatch p;
        p.scripts = ScriptElement(0, FxPv("version", "1.0") + FxPv("sourceText", kMuteNotes) + FxPv("bypass", bypass) +
                                         FxPv("password", "pw") + FxPv("description", "Mute") +
                                         FxPv("persistent_var_gain", "0.5") + FxPv("persistent_var_", "x") +
                                         FxPv("textFileName", "mute.txt")) +
                    ScriptElement(1, FxPv("sourceText", "on init&#010;end on") + FxPv("sourceEditorOpen", "yes") +
                                         FxPv("touchedButNotApplied", "yes")) +
                    ScriptElement(7, FxPv("sourceText", kMuteNotes));
        return p;
    };
    BProgram& program = Load("muted.qzi", patch("no"));
    const BParScript& muting = *program.GetScriptSlot(0);
    EXPECT_EQ(std::string(muting.text.c_str()), "on note\nignore_event($EVENT_ID)\nend on\n");
    EXPECT_EQ(std::string(muting.textA.c_str()), "Mute");
    EXPECT_EQ(muting.passwordDigest, BParScript::ComputeDigest("pw"));
    EXPECT_EQ(muting.linkedFileName, "mute.txt");
    EXPECT_FALSE(muting.IsBypassed());
    EXPECT_FALSE(muting.storedFlagC);
    EXPECT_EQ(muting.compileError, "");
    EXPECT_TRUE(muting.running) << muting.applyPending;
    const BParScript& idle = *program.GetScriptSlot(1);
    EXPECT_TRUE(idle.passwordDigest.empty());
    EXPECT_TRUE(idle.storedFlagC);
    EXPECT_TRUE(idle.edited);
    EXPECT_TRUE(idle.textA.IsEmpty());
    for (int s = 2; s < BParScriptSlots::kStoredCount; ++s)
        EXPECT_TRUE(program.GetScriptSlot(s)->text.IsEmpty()) << s;

    WritePatch("bypassed.qzi", patch("yes"));
    for (const uint32_t block : {17u, 100u}) {
        SCOPED_TRACE(block);
        const std::vector<float> muted = Play("muted.qzi", float(kFxToneRate), block, 4410);
        const std::vector<float> bypassed = Play("bypassed.qzi", float(kFxToneRate), block, 4410);
        EXPECT_LT(Rms(muted, 0, 4410), 1e-6);
        EXPECT_GT(Rms(bypassed, 2205, 4410), 0.05);
    }
}

// The persistent values a slot keeps for its script to take, one line per
// value; a list without a password leaves the slot unlocked.
TEST(Ts2ScriptReading, PersistentValuesAndAnAbsentPassword)
{
    BParScript slot;
    slot.SetPassword("old");
    Ts2AttrList list;
    list.Add("persistent_var_gain", "0.5");
    list.Add("persistent_var_", "x");
    list.Add("persistent_var_mode", "2");
    list.Add("sourceText", "on init&end on");
    // The name without a rest is no value of the script's.
    EXPECT_EQ(ReadTs2Script(slot, list), 3);
    ASSERT_EQ(slot.textList.size(), 2u);
    EXPECT_EQ(std::string(slot.textList[0].c_str()), "gain 0.5");
    EXPECT_EQ(std::string(slot.textList[1].c_str()), "mode 2");
    EXPECT_TRUE(slot.passwordDigest.empty());
    EXPECT_FALSE(slot.IsLocked());
    EXPECT_TRUE(slot.applyPending);
}

// Layers and maps are appended with their defaults and take what the file
// gives; names beyond the 64 places or with a leading zero are no keys.
TEST_F(Ts2InstrumentData, MorphLayersAndMapsKeepTheirDefaultsWhereTheFileGivesNone)
{
    FxPatch p;
    p.morphGroups = "<MorphGroup version=\"1.0\">" + FxPv("id", "4") + FxPv("name", "Soft") + FxPv("smoothing", "0.25") +
                    FxPv("left", "0.1") + FxPv("tonal", "no") + FxPv("rootKeyShift", "-3") + "</MorphGroup>\n" +
                    "<MorphGroup version=\"1.0\">" + FxPv("id", "5") + FxPv("right", "inf") + "</MorphGroup>\n";
    p.morphMaps = "<MorphMap version=\"1.0\">" + FxPv("morph_group_id_3", "7") + "</MorphMap>\n" +
                  "<MorphMap version=\"1.0\">" + FxPv("type", "articulation") + FxPv("id", "2") + FxPv("name", "Art") +
                  FxPv("morph_group_id_0", "4") + FxPv("morph_group_id_1", "5") + FxPv("morph_group_id_64", "9") +
                  FxPv("morph_group_id_02", "6") + FxPv("type", "sideways") + "</MorphMap>\n";
    BProgram& program = Load("morph.qzi", p);
    ASSERT_EQ(program.GetMorphGroups().size(), 2u);
    const BDyxMorphGroup& soft = program.GetMorphGroups()[0];
    EXPECT_EQ(soft.id, 4);
    EXPECT_EQ(soft.name, "Soft");
    EXPECT_FLOAT_EQ(soft.smoothing, 0.25f);
    EXPECT_FLOAT_EQ(soft.left, 0.1f);
    EXPECT_FLOAT_EQ(soft.right, 0.33f);
    EXPECT_FALSE(soft.tonal);
    EXPECT_EQ(soft.rootKeyShift, -3);
    const BDyxMorphGroup& plain = program.GetMorphGroups()[1];
    EXPECT_EQ(plain.id, 5);
    EXPECT_EQ(plain.name, "");
    EXPECT_FLOAT_EQ(plain.right, 0.33f);
    EXPECT_TRUE(plain.tonal);
    ASSERT_EQ(program.GetMorphMaps().size(), 2u);
    const BDyxMorphMap& bare = program.GetMorphMaps()[0];
    EXPECT_EQ(bare.mapType, 0);
    EXPECT_EQ(bare.id, -1);
    EXPECT_EQ(bare.name, "");
    for (int i = 0; i < BDyxMorphMap::kMaxLayers; ++i)
        EXPECT_EQ(bare.layerIds[size_t(i)], i == 3 ? 7 : -1) << i;
    const BDyxMorphMap& articulation = program.GetMorphMaps()[1];
    EXPECT_EQ(articulation.mapType, BDyxMorphMap::kArticulationMap);
    EXPECT_EQ(articulation.id, 2);
    EXPECT_EQ(articulation.name, "Art");
    EXPECT_EQ(articulation.layerIds[0], 4);
    EXPECT_EQ(articulation.layerIds[1], 5);
    EXPECT_EQ(articulation.layerIds[2], -1);
}

} // namespace ts2_instrument_data_test
