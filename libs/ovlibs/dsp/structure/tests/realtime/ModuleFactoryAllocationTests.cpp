// A factory asked for another class's module allocates nothing.

#include "dsp/structure/factories/ModuleClasses.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

namespace {

TEST(ModuleFactoryAllocation, AForeignTypeIdAllocatesNothing)
{
    OV::SD::ModuleFactory* constant = OV::SD::findModuleFactory(1);
    ASSERT_NE(constant, nullptr);
    // Opened after the lookup, so that only the two refused calls are counted.
    testing_support::AllocationScope scope;
    // The factory found for type 1 must turn down both an ordinary and an internal type id.
    EXPECT_EQ(constant->createModule(nullptr, 2, nullptr), nullptr);
    EXPECT_EQ(constant->createModule(nullptr, 0x7FFF0010, nullptr), nullptr);
    EXPECT_EQ(scope.count(), 0u);
}

} // namespace
