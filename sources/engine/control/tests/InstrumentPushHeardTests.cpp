// What a push from the authoring tool sounds like through the host's render
// entry: a zone the tool turned down plays quieter by as much; a refused push
// plays exactly as before.

#include "engine/control/InstrumentExport.h"
#include "engine/core/BScrivoSchemas.h"
#include "engine/control/InstrumentImport.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "scrivo-common/data/ScalarObject.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/instrument/InstrumentTypes.h"

#include <gtest/gtest.h>

namespace {

using namespace ov::scrivo::data;
using sample_signals::Signal;

class InstrumentPushHeard : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        engine_test::HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NE(engine_test::AddSampleZone(*program_, NewSample(sample_signals::Sine(4410, 44100.0, 441.0, 0.5))),
                  nullptr);
        program_->RebuildKeyZoneTable();
    }
    // The sample ends well within the frames rendered: each note ends by
    // itself, so the next starts on silence.
    Signal Play()
    {
        NoteOn(0);
        return Render(8820, 441);
    }
    std::shared_ptr<StructObject> Read() { return ExportInstrument(*program_, *rack_->Schemas().InstrumentTypes()); }
    static std::shared_ptr<RealObject> ZoneVolume(const std::shared_ptr<StructObject>& instrument)
    {
        return instrument->getVector("groups")->structAt(0)->getVector("zones")->structAt(0)->getReal("volume");
    }
};

TEST_F(InstrumentPushHeard, AZoneTurnedDownBySixDecibelsPlaysSixDecibelsQuieter)
{
    const Signal before = Play();
    const auto pushed = Read();
    ASSERT_NE(pushed, nullptr);
    ZoneVolume(pushed)->setValue(-6.0);
    ImportInstrument(*rack_, 0, *pushed);
    const Signal after = Play();
    // Past the note's start, short of its end.
    const double change = sample_signals::RmsDb(after[0], 441, 3969) - sample_signals::RmsDb(before[0], 441, 3969);
    EXPECT_NEAR(change, -6.0, 0.05);
}

TEST_F(InstrumentPushHeard, ARefusedPushPlaysBitForBitAsBefore)
{
    const Signal before = Play();
    const auto pushed = Read();
    ASSERT_NE(pushed, nullptr);
    ZoneVolume(pushed)->setValue(-20.0);
    pushed->getVector("groups")->resize(2);  // a group the entry does not have
    EXPECT_THROW(ImportInstrument(*rack_, 0, *pushed), std::runtime_error);
    const Signal after = Play();
    ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(after, before, 8820));
}

} // namespace
