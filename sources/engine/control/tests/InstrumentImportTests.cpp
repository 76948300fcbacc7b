// A pushed "Instrument" object applied to the entry it was read from: the
// values the tool changed arrive in the engine's units, and a push that does
// not fit the entry changes nothing at all.

#include "../../parameters/tests/ParameterAccessTestSupport.h"
#include "engine/core/BScrivoSchemas.h"

#include "engine/control/InstrumentExport.h"
#include "engine/control/InstrumentImport.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "scrivo-common/data/ScalarObject.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/instrument/InstrumentTypes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ov::scrivo::data;

// Every test starts from two zones that share sample_: program zone 0 in group 0 and program zone
// 1 in group 2. The pushed object addresses them by group instead, which is why ZoneOf(…, 2) and
// GetZone(1) mean the same zone.
class InstrumentImport : public ParameterAccessTest {
protected:
    void SetUp() override
    {
        ParameterAccessTest::SetUp();
        // The frame count matters to the sampleEnd checks, because the engine stores that end
        // relative to the last frame.
        sample_.info.frameCount = 44100;
        sample_.info.sampleRate = 44100;
        for (int32_t group : {0, 2}) {
            const int32_t index = program_->AddZone(group);
            ASSERT_GE(index, 0);
            program_->GetZone(index)->SetSample(&sample_);
        }
    }
    void TearDown() override
    {
        // The zones hold the address of a fixture member, so they let go of it before the base
        // fixture is torn down.
        for (int32_t z = 0; z < program_->GetZoneCount(); ++z)
            program_->GetZone(z)->SetSample(nullptr);
        ParameterAccessTest::TearDown();
    }
    // Each call builds the object anew from the program's present state, so two exports can be
    // compared or changed independently.
    std::shared_ptr<StructObject> Export() { return ExportInstrument(*program_, *engine_->Schemas().InstrumentTypes()); }
    static std::shared_ptr<StructObject> ZoneOf(const std::shared_ptr<StructObject>& instrument, uint64_t group)
    {
        return instrument->getVector("groups")->structAt(group)->getVector("zones")->structAt(0);
    }

    BSamplePoolItem sample_{BPath("/library/tone.wav", false), 0};
};

TEST_F(InstrumentImport, ChangedValuesReachTheEngine)
{
    const auto pushed = Export();
    ASSERT_NE(pushed, nullptr);
    const auto zone = ZoneOf(pushed, 2);
    zone->getReal("volume")->setValue(-6.0);
    zone->getReal("tune")->setValue(12.0);
    zone->getInt("sampleEnd")->setValue(40000);
    asStruct(zone->get("keyRange"))->getInt("low")->setValue(48);
    const auto loop = zone->getVector("loops")->structAt(1);
    loop->getInt("mode")->setValue(2);
    loop->getInt("start")->setValue(1000);
    loop->getInt("length")->setValue(5000);
    pushed->getVector("groups")->structAt(1)->getReal("pan")->setValue(-50.0);
    // Taken after the export and just before the import, so that a rise can be put down to the
    // import.
    const int32_t changesBefore = program_->changeCounter;

    ImportInstrument(*engine_, kProgram, *pushed);

    const BZone& changed = *program_->GetZone(1);
    // Six decibels count as exactly one halving here: 10^(-6/20) would give 0.5012, which the
    // tolerance of 1e-4 rejects.
    EXPECT_NEAR(changed.zoneVolume, 0.5f, 1e-4f);
    // Twelve semitones are one octave, stored as the frequency ratio 2.
    EXPECT_NEAR(changed.zoneTune, 2.0f, 1e-4f);
    // The tool's end is an absolute frame and the engine's an offset from the sample's end: 40000
    // becomes -4100.
    EXPECT_EQ(changed.sampleEnd, 40000 - 44100);
    EXPECT_EQ(changed.lowKey, 48);
    const BLoop& written = *changed.loops.GetLoop(1);
    // The tool's single mode 2 splits into two engine fields, the loop mode and the alternating
    // flag.
    EXPECT_EQ(written.mode, BLoop::kModeUntilEnd);
    EXPECT_EQ(written.alternating, 1);
    EXPECT_EQ(written.start, 1000);
    EXPECT_EQ(written.length, 5000);
    EXPECT_NEAR(Group(1).pan, -0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(program_->GetZone(0)->zoneVolume, 1.0f) << "the other zone as it was";
    EXPECT_GT(program_->changeCounter, changesBefore);
    // Read again, the push comes back (within the single-precision round trip).
    const auto again = ZoneOf(Export(), 2);
    EXPECT_NEAR(again->getReal("volume")->value(), -6.0, 1e-4);
    EXPECT_NEAR(again->getReal("tune")->value(), 12.0, 1e-4);
    EXPECT_EQ(again->getInt("sampleEnd")->value(), 40000);
    EXPECT_EQ(again->getVector("loops")->structAt(1)->getInt("mode")->value(), 2);
}

TEST_F(InstrumentImport, APushThatDoesNotFitChangesNothing)
{
    // The spoilers capture nothing, so they convert to plain function pointers; message is a
    // fragment the exception's text must contain.
    struct Case {
        const char* what;
        void (*spoil)(StructObject&);
        const char* message;
    };
    const Case cases[] = {
        {"a group more", [](StructObject& i) { i.getVector("groups")->resize(4); }, "groups"},
        {"a zone less", [](StructObject& i) { i.getVector("groups")->structAt(2)->getVector("zones")->resize(0); },
         "zones"},
        {"another file",
         [](StructObject& i) {
             i.getVector("groups")->structAt(0)->getVector("zones")->structAt(0)->getString("file")->setValue(
                 "/elsewhere/other.wav");
         },
         "plays"},
        // The reader stores numbers unchecked: the ranges are the import's to check.
        {"a root key past 127",
         [](StructObject& i) {
             i.getVector("groups")->structAt(2)->getVector("zones")->structAt(0)->getInt("rootKey")->storeUnchecked(300);
         },
         "outside its range"},
        {"an inverted key range",
         [](StructObject& i) {
             // Both 90 and 20 are valid keys by themselves, so it is their order that has to be
             // refused.
             const auto keys = asStruct(i.getVector("groups")->structAt(2)->getVector("zones")->structAt(0)->get("keyRange"));
             keys->getInt("low")->storeUnchecked(90);
             keys->getInt("high")->storeUnchecked(20);
         },
         "inverted"},
    };
    for (const Case& c : cases) {
        // A separate export serves as the reference, since the pushed one is altered below.
        const auto before = Export();
        const auto pushed = Export();
        // A change the refused push must not bring in either.
        ZoneOf(pushed, 0)->getReal("volume")->setValue(-12.0);
        c.spoil(*pushed);
        try {
            ImportInstrument(*engine_, kProgram, *pushed);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
        }
        // Comparing the whole export also shows that zone 0 did not take the -12 dB, although that
        // value was valid.
        EXPECT_TRUE(Export()->equals(*before)) << c.what;
    }
    // The object fits kProgram, so the refusal here comes from the entry index.
    EXPECT_THROW(ImportInstrument(*engine_, 9000, *Export()), std::runtime_error);
}

} // namespace
