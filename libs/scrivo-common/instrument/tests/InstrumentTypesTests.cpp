// The instrument schema: what new objects hold, its size limits and ranges,
// and its JSON form, compared with an independent writer's text.

#include "scrivo-common/data/Json.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/instrument/InstrumentTypes.h"

#include "BesideProgram.h"
#include "CommandOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace instrument_types_tests {

using namespace ov::scrivo::data;
using ov::scrivo::tessaro_instrument::InstrumentTypes;

template <class Run>
std::string thrown(Run&& run)
{
    try {
        run();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

TEST(InstrumentTypes, NewInstrumentsAndZones)
{
    const InstrumentTypes types;
    const auto instrument = asStruct(types.instrument->createObject());
    EXPECT_EQ(instrument->getVector("scripts")->size(), 5u);
    ASSERT_EQ(instrument->getVector("groups")->size(), 1u);
    const auto group = instrument->getVector("groups")->structAt(0);
    EXPECT_EQ(group->getVector("zones")->size(), 0u);
    EXPECT_EQ(group->getEnum("playbackMode")->toString(), "DirectFromDisk");

    const auto zone = asStruct(types.zone->createObject());
    EXPECT_EQ(zone->getVector("loops")->size(), 1u);
    EXPECT_EQ(zone->getInt("uniqueID")->value(), -1);
    EXPECT_EQ(zone->getInt("sampleEnd")->value(), 2147483647);
    EXPECT_EQ(zone->getInt("rootKey")->value(), 0);
    for (const char* range : {"keyRange", "velocityRange"}) {
        const auto keys = asStruct(zone->get(range));
        EXPECT_EQ(keys->getInt("low")->value(), 0);
        EXPECT_EQ(keys->getInt("high")->value(), 127);
    }
    EXPECT_EQ(asStruct(zone->get("keyRange"))->type(), asStruct(zone->get("velocityRange"))->type());
    const auto grid = asStruct(zone->get("grid"));
    EXPECT_EQ(grid->getEnum("mode")->toString(), "Off");
    EXPECT_EQ(grid->getReal("bpm")->value(), 120.0);
}

TEST(InstrumentTypes, SizeLimitsAndRanges)
{
    const InstrumentTypes types;
    const auto instrument = asStruct(types.instrument->createObject());
    const auto group = instrument->getVector("groups")->structAt(0);
    const auto zones = group->getVector("zones");
    zones->resize(1);
    const auto zone = zones->structAt(0);
    struct Case {
        std::shared_ptr<VectorObject> vector;
        uint64_t size;
        std::string message;
    };
    for (const Case& c : {Case{instrument->getVector("scripts"), 4, "requested vector size out of limits, min. size: 5"},
                          Case{instrument->getVector("scripts"), 6, "requested vector size out of limits, max. size: 5"},
                          Case{instrument->getVector("groups"), 0, "requested vector size out of limits, min. size: 1"},
                          Case{instrument->getVector("groups"), 4097, "requested vector size out of limits, max. size: 4096"},
                          Case{zone->getVector("loops"), 0, "requested vector size out of limits, min. size: 1"},
                          Case{zone->getVector("loops"), 9, "requested vector size out of limits, max. size: 8"},
                          Case{zones, 98305, "requested vector size out of limits, max. size: 98304"}})
        EXPECT_EQ(thrown([&] { c.vector->resize(c.size); }), c.message) << c.size;

    const auto keys = asStruct(zone->get("keyRange"));
    keys->getInt("high")->setValue(60);
    EXPECT_EQ(thrown([&] { keys->getInt("low")->setValue(61); }), "invalid range'Int, expected low<=high, got 61,60");
    group->getReal("volume")->setValue(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(group->getReal("volume")->value(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(thrown([&] { zone->getReal("volume")->setValue(-37); }),
              "can't set value, expected ZoneVolume'Real, condition -36..36, got -37");
}

// The instrument the writer script describes, made through the schema.
std::shared_ptr<StructObject> piano(const InstrumentTypes& types)
{
    const auto instrument = asStruct(types.instrument->createObject());
    instrument->getString("name")->setValue("Piano");
    const auto group = instrument->getVector("groups")->structAt(0);
    group->getString("name")->setValue("Group 1");
    const auto zones = group->getVector("zones");
    zones->resize(2);
    zones->structAt(0)->getString("file")->setValue("a.wav");
    zones->structAt(1)->getString("file")->setValue("b.wav");
    zones->structAt(1)->getReal("volume")->setValue(-6.5);
    return instrument;
}

TEST(InstrumentTypes, JsonFormMatchesAnIndependentWriterAndReadsBackEqual)
{
    const InstrumentTypes types;
    const auto instrument = piano(types);
    const std::optional<std::string> written =
        testing_support::CommandOutput("python3 " + testing_support::besideProgramText(TESSARO_JSON_WRITER));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(toJson(*instrument).dump() + "\n", *written);

    const auto read = fromJson(types.instrument, parseJsonText(*written));
    EXPECT_TRUE(read->equals(*instrument));
    const auto packed = fromJson(types.instrument, parseMessagePack(nlohmann::json::to_msgpack(toJson(*instrument))));
    EXPECT_TRUE(packed->equals(*instrument));
    // A Real out of its range is read as it is: the tool's documents must read.
    const auto loud = asStruct(fromJson(types.zone, {{"volume", 100.0}}));
    EXPECT_EQ(loud->getReal("volume")->value(), 100.0);
}

} // namespace instrument_types_tests
