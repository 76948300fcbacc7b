// An engine builds each of the authoring tool's schemas on its first read and
// lets them go with itself.

#include "EngineTestSupport.h"
#include "engine/core/BScrivoSchemas.h"

#include "ab/InterfaceBase.h"
#include "engine/core/BInstrument.h"
#include "scrivo-common/data/Json.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/designer/DesignerTypes.h"
#include "scrivo-common/instrument/InstrumentTypes.h"

#include <memory>

namespace {

using namespace ov::scrivo::data;

TEST_F(EngineTest, BuildsEachAuthoringSchemaOnItsFirstReadAndReleasesThemWithItself)
{
    const int64_t structs = ObjectCounterRegistry::instance().count<Struct>();
    {
        OV::AB::InterfaceBase host;
        auto engine = std::make_unique<BInstrument>(&host);
        EXPECT_EQ(ObjectCounterRegistry::instance().count<Struct>(), structs);
        const auto* types = engine->Schemas().InstrumentTypes();
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(engine->Schemas().InstrumentTypes(), types);
        // Seven structure types of the instrument, forty-nine of the designer.
        EXPECT_EQ(ObjectCounterRegistry::instance().count<Struct>(), structs + 7);
        const auto* designer = engine->Schemas().DesignerTypes();
        ASSERT_NE(designer, nullptr);
        EXPECT_EQ(ObjectCounterRegistry::instance().count<Struct>(), structs + 7 + 49);
        const auto view = readVersionedJson(
            designer->uiType, {{"formatVersion", 0}, {"type", {{"name", "UI"}, {"version", 0}}}, {"value", nullptr}});
        EXPECT_EQ(asStruct(asStruct(view.object)->get("performanceView"))->getVector("controls")->size(), 0u);
        const auto instrument = asStruct(fromJson(types->instrument, {{"name", "Piano"}}));
        EXPECT_EQ(instrument->getString("name")->value(), "Piano");
        EXPECT_EQ(instrument->getVector("scripts")->size(), 5u);
    }
    EXPECT_EQ(ObjectCounterRegistry::instance().count<Struct>(), structs);
}

} // namespace
