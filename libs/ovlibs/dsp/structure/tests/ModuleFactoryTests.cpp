/*
 * Checks the list of module factories: its size and order, the lookup by type id, and that a
 * factory creates a module for its own id and returns null for others.
 */
#include "dsp/structure/factories/ModuleClasses.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

namespace {

using namespace OV::SD;

// Ninety factories in ascending type id; an id without a type has none.
TEST(ModuleFactories, AreNinetyFoundByTypeId)
{
    ASSERT_EQ(moduleFactories().size(), 90u);
    // Strictly ascending ids also rule out duplicates.
    for (size_t i = 1; i < moduleFactories().size(); ++i)
        EXPECT_LT(moduleFactories()[i - 1]->getTypeId(), moduleFactories()[i]->getTypeId());
    for (ModuleFactory* factory : moduleFactories())
        EXPECT_EQ(findModuleFactory(factory->getTypeId()), factory);
    for (int32_t missing : {0, 8, 12, 51, 9999, 30005, 0x7FFF0001, -1, INT32_MAX, INT32_MIN})
        EXPECT_EQ(findModuleFactory(missing), nullptr) << missing;
}

TEST(ModuleFactories, CreateMakesOnlyItsOwnClass)
{
    ModuleFactory* knob = findModuleFactory(6);
    ASSERT_NE(knob, nullptr);
    // The address is made up: creating and destroying the module may store or compare the
    // structure pointer but must not follow it.
    Structure* context = reinterpret_cast<Structure*>(0x1000);
    std::unique_ptr<Module> made(knob->createModule(nullptr, 6, context));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<IM::Knob*>(made.get()), nullptr);
    EXPECT_EQ(made->structure(), context);
    for (int32_t other : {1, 7, -6, 0x7FFF0002})
        EXPECT_EQ(knob->createModule(nullptr, other, context), nullptr) << other;
    // Creation must also work without a structure.
    std::unique_ptr<Module> pin(findModuleFactory(12003)->createModule(nullptr, 12003, nullptr));
    EXPECT_EQ(&pin->propertyTemplates(), &IM::V4QTableRefInputPinModuleBase::classTemplates());
}

} // namespace
