#pragma once
// The application builds the parameter and modulation-target name registries
// at start-up and frees them at exit. A test program that includes this
// header does the same around all its tests, so that instruments read and
// written by the tests resolve their names.

#include "engine/parameters/ModTargetNameRegistry.h"
#include "engine/parameters/ParameterNameRegistry.h"

#include <gtest/gtest.h>

namespace testing_support {

class NameRegistryEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        BuildParameterNameRegistry();
        BuildModTargetNameRegistry();
    }
    void TearDown() override
    {
        DestroyModTargetNameRegistry();
        DestroyParameterNameRegistry();
    }
};

// One per program, however many files include this.
inline testing::Environment* const kNameRegistryEnvironment =
    testing::AddGlobalTestEnvironment(new NameRegistryEnvironment);

} // namespace testing_support
