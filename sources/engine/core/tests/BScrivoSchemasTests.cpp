// Every engine builds the authoring tool's schemas and lets them go with itself.

#include "EngineTestSupport.h"

#include "ab/InterfaceBase.h"
#include "engine/core/BInstrument.h"
#include "scrivo-common/data/Json.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/instrument/InstrumentTypes.h"

#include <memory>

namespace {

using namespace ov::scrivo::data;

TEST_F(EngineTest, BuildsTheInstrumentSchemaAndReleasesItWithItself)
{
    const int64_t structs = ObjectCounterRegistry::instance().count<Struct>();
    {
        OV::AB::InterfaceBase host;
        auto engine = std::make_unique<BInstrument>(&host);
        const auto* types = engine->GetInstrumentTypes();
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(ObjectCounterRegistry::instance().count<Struct>(), structs + 7);
        const auto instrument = asStruct(fromJson(types->instrument, {{"name", "Piano"}}));
        EXPECT_EQ(instrument->getString("name")->value(), "Piano");
        EXPECT_EQ(instrument->getVector("scripts")->size(), 5u);
    }
    EXPECT_EQ(ObjectCounterRegistry::instance().count<Struct>(), structs);
}

} // namespace
