#include "dsp/structure/factories/ModuleClasses.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

namespace {

using namespace OV::SD;

struct Identity {
    int32_t typeId;
    const char* name;
    int32_t portKind;
    int32_t structureKind;
};

// Rows of every kind: operators, pins, fibers, buses, accessors, shared names.
TEST(ModuleFactories, EachReportsItsIdentityAndItsNameOnceInitialised)
{
    const Identity rows[] = {
        {1, "Const", 0, 2},          {3, "*", 0, 2},          {7, "Macro", 0, 2},
        {11, "Merge", 0, 2},         {18, "|x|", 0, 2},       {46, "R/W Order", 0, 2},
        {10006, "MDE L", 1, 2},      {11007, "Bundle", 2, 2}, {12003, "TableRef", 1, 2},
        {14000, "Fiber", 1, 3},      {14003, "Bundle Fiber", 1, 3}, {15000, "Pickup", 2, 4},
        {15003, "Bundle Pickup", 2, 4}, {20003, "Bundle Distribution", 0, 2}, {30003, "Merge", 0, 2},
        {0x7FFF0002, "QuickBus", 0, 2}, {0x7FFF0003, "QuickBus", 0, 2}, {0x7FFF0004, "QuickBus", 0, 2},
        {0x7FFF0005, "QuickBus", 0, 2}, {0x7FFF0010, "Const", 0, 2}, {0x7FFF0022, "Send Accessor", 0, 2},
    };
    for (const Identity& row : rows) {
        SCOPED_TRACE(row.typeId);
        ModuleFactory* factory = findModuleFactory(row.typeId);
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory->getPortKind(), row.portKind);
        EXPECT_EQ(factory->getStructureKind(), row.structureKind);
        factory->initialize();
        EXPECT_TRUE(factory->initialised());
        ASSERT_NE(factory->getTypeName(), nullptr);
        EXPECT_STREQ(factory->getTypeName(), row.name);
        factory->shutdown();
        EXPECT_FALSE(factory->initialised());
        EXPECT_STREQ(factory->getTypeName(), row.name) << "the name outlives shutdown";
    }
    EXPECT_EQ(moduleFactories().size(), 90u);
    for (int32_t missing : {0, 8, 12, 51, 9999, 30005, 0x7FFF0001, -1, INT32_MAX, INT32_MIN})
        EXPECT_EQ(findModuleFactory(missing), nullptr) << missing;
}

TEST(ModuleFactories, CreateMakesOnlyItsOwnClass)
{
    ModuleFactory* knob = findModuleFactory(6);
    ASSERT_NE(knob, nullptr);
    Structure* context = reinterpret_cast<Structure*>(0x1000);
    std::unique_ptr<Module> made(knob->createModule(nullptr, 6, context));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<IM::Knob*>(made.get()), nullptr);
    EXPECT_EQ(made->structure(), context);
    for (int32_t other : {1, 7, -6, 0x7FFF0002})
        EXPECT_EQ(knob->createModule(nullptr, other, context), nullptr) << other;
    std::unique_ptr<Module> pin(findModuleFactory(12003)->createModule(nullptr, 12003, nullptr));
    EXPECT_EQ(&pin->propertyTemplates(), &IM::V4QTableRefInputPinModuleBase::classTemplates());
}

TEST(ModuleFactories, TheMacrosSetsFillOnceAndEmptyOnShutdown)
{
    ModuleFactory* macro = findModuleFactory(7);
    ASSERT_NE(macro, nullptr);
    macro->shutdown();
    EXPECT_EQ(InstrumentMacro::classTemplates().groupCount(), 0);
    macro->shutdown();
    EXPECT_EQ(InstrumentMacro::classTemplates().groupCount(), 0) << "shutting down again changes nothing";
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        macro->initialize();
        macro->initialize();
        const PropertyTemplateSet& set = InstrumentMacro::classTemplates();
        ASSERT_EQ(set.groupCount(), 1);
        ASSERT_NE(set.find(1), nullptr);
        EXPECT_STREQ(set.find(1)->name(), "Main");
        EXPECT_EQ(set.find(2), nullptr);
        ASSERT_EQ(set.firstGroup()->templateCount(), 1);
        EXPECT_STREQ(set.firstGroup()->firstTemplate()->keyText(), "Std:Macro/IsSolid");
        EXPECT_STREQ(set.findProperty(10000).propertyTemplate->displayName(), "Solid");
        EXPECT_EQ(set.firstGroup(), set.lastGroup());
        macro->shutdown();
        EXPECT_EQ(set.groupCount(), 0);
        EXPECT_EQ(set.firstGroup(), nullptr);
    }
}

} // namespace
