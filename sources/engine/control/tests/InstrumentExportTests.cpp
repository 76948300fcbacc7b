// A rack entry read as the authoring tool's "Instrument" object: the engine's
// units turned into the schema's, zones placed under their groups, and values
// outside a field's range clamped instead of losing the whole instrument.

#include "../../parameters/tests/ParameterAccessTestSupport.h"
#include "engine/core/BScrivoSchemas.h"

#include "engine/control/InstrumentExport.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "scrivo-common/data/EnumObject.h"
#include "scrivo-common/data/Json.h"
#include "scrivo-common/data/ScalarObject.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/instrument/InstrumentTypes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

using namespace ov::scrivo::data;

// Fixture with one sample that the zones under test share. It belongs to the fixture and not to
// the engine, which decides the order of teardown.
class InstrumentExport : public ParameterAccessTest {
protected:
    void SetUp() override
    {
        ParameterAccessTest::SetUp();
        sample_.info.frameCount = 44100;
        sample_.info.sampleRate = 44100;
    }
    void TearDown() override
    {
        // Zones still point at sample_, so they are detached while both the program and the sample
        // exist, before the base class takes its own state down.
        for (int32_t z = 0; z < program_->GetZoneCount(); ++z)
            program_->GetZone(z)->SetSample(nullptr);
        ParameterAccessTest::TearDown();
    }
    // A zone of `group` playing the test's sample.
    BZone& AddZone(int32_t group, bool withSample = true)
    {
        const int32_t index = program_->AddZone(group);
        EXPECT_GE(index, 0);
        BZone& zone = *program_->GetZone(index);
        if (withSample)
            zone.SetSample(&sample_);
        return zone;
    }
    // Builds a new object from the engine's current state on each call, so a test must finish its
    // edits before it exports, and two exports can be compared with equals.
    std::shared_ptr<StructObject> Export() { return ExportInstrument(*engine_, kProgram, *engine_->Schemas().InstrumentTypes()); }
    // Both indexes are positions in the exported vectors. The zone index counts within its group
    // and skips zones that were not exported, so it can differ from the index the program uses.
    static std::shared_ptr<StructObject> ZoneOf(const std::shared_ptr<StructObject>& instrument, uint64_t group,
                                                uint64_t zone)
    {
        return instrument->getVector("groups")->structAt(group)->getVector("zones")->structAt(zone);
    }

    BSamplePoolItem sample_{BPath("/library/tone.wav", false), 0};
};

TEST_F(InstrumentExport, ZoneValuesInTheSchemasUnits)
{
    // One edit of a fresh zone and the exported field it should show up in. The edits capture
    // nothing, which lets the lambdas convert to plain function pointers.
    struct Case {
        const char* what;
        void (*edit)(BZone&);
        const char* field;
        double expected;
    };
    // Gain and tune are ratios in the engine and logarithmic in the export. Doubling the gain must
    // give 6.0 within 0.001, so 20 * log10(2) = 6.0206 would fail. A tune of 2 is 12 semitones,
    // and 16 would be 48 but stops at 36. Pan is scaled by 100.
    const Case cases[] = {
        {"unity gain", [](BZone& z) { z.zoneVolume = 1.0f; }, "volume", 0.0},
        {"double gain", [](BZone& z) { z.zoneVolume = 2.0f; }, "volume", 6.0},
        {"silence is the field's floor", [](BZone& z) { z.zoneVolume = 0.0f; }, "volume", -36.0},
        {"pan", [](BZone& z) { z.zonePan = -0.25f; }, "pan", -25.0},
        {"an octave up", [](BZone& z) { z.zoneTune = 2.0f; }, "tune", 12.0},
        {"four octaves up is clamped", [](BZone& z) { z.zoneTune = 16.0f; }, "tune", 36.0},
    };
    for (const Case& c : cases) {
        c.edit(AddZone(0));
        const auto instrument = Export();
        ASSERT_NE(instrument, nullptr) << c.what;
        EXPECT_NEAR(ZoneOf(instrument, 0, 0)->getReal(c.field)->value(), c.expected, 1e-3) << c.what;
        // Removing the zone makes the next case's zone index 0 again, which both ZoneOf and this
        // cleanup rely on. The sample is detached first.
        program_->GetZone(0)->SetSample(nullptr);
        ASSERT_TRUE(program_->DeleteZone(0)) << c.what;
    }
}

TEST_F(InstrumentExport, ZonesUnderTheirGroupsWithRangesAndSampleWindow)
{
    // This reference is used again for its id after two more zones have been added, so the test
    // needs the zone to stay at the same address.
    BZone& first = AddZone(1);
    first.lowKey = 60;
    first.highKey = 72;
    first.lowVelocity = 10;
    first.rootKey = 64;
    first.sampleStart = 100;
    first.sampleEnd = -1100;  // relative to the sample's end
    AddZone(1, false);        // nothing to play and no user zone: not exported
    // An end of 0 means no offset from the sample's end, so the export gives the full 44100
    // frames.
    AddZone(2).sampleEnd = 0;

    const auto instrument = Export();
    ASSERT_NE(instrument, nullptr);
    const auto groups = instrument->getVector("groups");
    // Group 0 is exported although it has no zones, which keeps each group at its engine index.
    ASSERT_EQ(groups->size(), 3u);
    EXPECT_EQ(groups->structAt(0)->getVector("zones")->size(), 0u);
    ASSERT_EQ(groups->structAt(1)->getVector("zones")->size(), 1u);
    ASSERT_EQ(groups->structAt(2)->getVector("zones")->size(), 1u);

    const auto zone = ZoneOf(instrument, 1, 0);
    EXPECT_EQ(zone->getString("file")->value(), "/library/tone.wav");
    EXPECT_EQ(zone->getInt("rootKey")->value(), 64);
    EXPECT_EQ(asStruct(zone->get("keyRange"))->getInt("low")->value(), 60);
    EXPECT_EQ(asStruct(zone->get("keyRange"))->getInt("high")->value(), 72);
    EXPECT_EQ(asStruct(zone->get("velocityRange"))->getInt("low")->value(), 10);
    EXPECT_EQ(zone->getInt("sampleStart")->value(), 100);
    // The negative end is resolved against the length: 44100 - 1100 = 43000.
    EXPECT_EQ(zone->getInt("sampleEnd")->value(), 43000);
    EXPECT_EQ(ZoneOf(instrument, 2, 0)->getInt("sampleEnd")->value(), 44100);
    // The engine's own numbers of the objects, the same at the next read.
    EXPECT_EQ(zone->getInt("id")->value(), static_cast<long long>(first.id));
    EXPECT_EQ(groups->structAt(1)->getInt("id")->value(), static_cast<long long>(Group(1).id));
    EXPECT_NE(zone->getInt("id")->value(), ZoneOf(instrument, 2, 0)->getInt("id")->value());
    // A second, separate export must match the first in full, ids included.
    EXPECT_TRUE(Export()->equals(*instrument));
}

TEST_F(InstrumentExport, OnlyRepeatingLoopsAreWritten)
{
    BZone& zone = AddZone(0);
    BLoop& oneShot = *zone.loops.GetLoop(0);
    oneShot.mode = BLoop::kModeOneShot;
    // A start other than zero shows that the loop is left out: if the values of a one-shot loop
    // were copied, the export would hold 500 and not 0.
    oneShot.start = 500;
    BLoop& release = *zone.loops.GetLoop(2);
    release.mode = BLoop::kModeUntilRelease;
    release.alternating = 1;
    release.start = 1000;
    release.length = 2000;
    release.xfadeLength = 2000000;  // beyond the field's range: clamped
    release.count = 3;

    const auto instrument = Export();
    ASSERT_NE(instrument, nullptr);
    const auto loops = ZoneOf(instrument, 0, 0)->getVector("loops");
    // All eight loop slots are present, unused ones too, so loop 2 of the zone is found at index
    // 2.
    ASSERT_EQ(loops->size(), 8u);
    EXPECT_EQ(loops->structAt(0)->getInt("mode")->value(), 0);
    EXPECT_EQ(loops->structAt(0)->getInt("start")->value(), 0);
    const auto written = loops->structAt(2);
    // The export folds two engine fields, mode and alternating, into this single number.
    EXPECT_EQ(written->getInt("mode")->value(), 4) << "until release, alternating";
    EXPECT_EQ(written->getInt("start")->value(), 1000);
    EXPECT_EQ(written->getInt("length")->value(), 2000);
    EXPECT_EQ(written->getInt("xfade")->value(), 1000000);
    EXPECT_EQ(written->getInt("count")->value(), 3);
}

TEST_F(InstrumentExport, GroupsScriptsAndNamesSurviveTheWireForm)
{
    program_->name = "Grüße 音";
    Group(0).name = "Pads é";
    // A group volume of 0 becomes negative infinity, whereas a silent zone stops at -36.
    Group(0).volume = 0.0f;
    Group(1).pan = 0.5f;
    Group(2).tune = 2.0f;
    BParScript& locked = *program_->GetScriptSlot(1);
    locked.text = "on init\nend on\n";
    locked.textA = "Secret";
    // With a password set, the export keeps the script's name but puts a fixed text in place of
    // its source.
    locked.SetPassword("pw");
    BParScript& open = *program_->GetScriptSlot(3);
    open.text = "on note\nend on\n";
    open.linkedFileName = "arp.txt";
    open.SetBypass(true);
    AddZone(0);

    const auto instrument = Export();
    ASSERT_NE(instrument, nullptr);
    const auto groups = instrument->getVector("groups");
    EXPECT_EQ(groups->structAt(0)->getReal("volume")->value(), -std::numeric_limits<double>::infinity());
    EXPECT_NEAR(groups->structAt(1)->getReal("pan")->value(), 50.0, 1e-4);
    EXPECT_NEAR(groups->structAt(2)->getReal("tune")->value(), 12.0, 1e-3);
    const auto scripts = instrument->getVector("scripts");
    // Each script slot is exported, filled or not, so slots 1 and 3 keep their positions.
    ASSERT_EQ(scripts->size(), 5u);
    EXPECT_EQ(scripts->structAt(1)->getString("sourceCode")->value(), "PASSWORD PROTECTED");
    EXPECT_EQ(scripts->structAt(1)->getString("name")->value(), "Secret");
    EXPECT_EQ(scripts->structAt(3)->getString("sourceCode")->value(), "on note\nend on\n");
    EXPECT_TRUE(scripts->structAt(3)->getBool("linked")->value());
    EXPECT_EQ(scripts->structAt(3)->getString("linkedFileName")->value(), "arp.txt");
    EXPECT_TRUE(scripts->structAt(3)->getBool("bypass")->value());

    // What the service sends: MessagePack of the JSON form, read back equal.
    const std::vector<uint8_t> bytes = nlohmann::json::to_msgpack(toJson(*instrument));
    // The type has to be supplied because the parsed data is turned back into an object by the
    // schema. The result is generic, hence the asStruct calls below.
    const auto back = fromJson(engine_->Schemas().InstrumentTypes()->instrument, parseMessagePack(bytes));
    ASSERT_NE(back, nullptr);
    // Equality covers the nested zone, the non-ASCII names and the negative infinity of group 0,
    // so none of them may be lost or altered on the way through the bytes.
    EXPECT_TRUE(back->equals(*instrument));
    EXPECT_EQ(asStruct(back)->getString("name")->value(), "Grüße 音");
    EXPECT_EQ(asStruct(back)->getVector("groups")->structAt(0)->getString("name")->value(), "Pads é");

    // Reading twice gives the same object.
    EXPECT_TRUE(Export()->equals(*instrument));
}

} // namespace
