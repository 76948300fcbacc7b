// Scripts read and write engine parameters from the audio thread: those calls
// must not reach the heap.

#include "../../../parameters/tests/NameRegistryTestEnvironment.h"
#include "../../../parameters/tests/ParameterAccessTestSupport.h"
#include "AllocationCounter.h"

#include <gtest/gtest.h>

namespace {

using ParameterAccessRealTime = ParameterAccessTest;

TEST_F(ParameterAccessRealTime, ScriptReadsAndWritesNeedNoHeap)
{
    services_.audioThread = true;
    BParameterCell read;
    uint64_t allocations = 0;
    {
        testing_support::AllocationScope scope;
        for (int i = 0; i < 50; ++i) {
            const float position = static_cast<float>(i % 10) / 10.0f;
            Set(412, kValueNormalized, BParameterCell::Float(position));       // instrument pan
            Set(412, kValuePlain, BParameterCell::Float(position));
            Set(25, kValueNormalized, BParameterCell::Float(position), 0, 1); // a group parameter
            read = Get(412, kValueNormalized);
            read = Get(25, kValuePlain, 0, 1);
        }
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_NEAR(program_->pan, 0.9f, 1e-6f);
}

// Name lookups run while files are read and written, any number at once; the
// registries compare the caller's text in place and copy nothing.
TEST(NameLookupsRealTime, LookupsNeedNoHeap)
{
    int32_t found = 0;
    uint64_t allocations = 0;
    // The parameter names are registered by the first lookup, as when the
    // first file is read; the lookups after it are what is counted.
    ASSERT_NE(LookupParameterId("cutoff"), 0);
    {
        testing_support::AllocationScope scope;
        for (const char* name : {"cutoff", "atkCurve", "pts_script_switch_4_511", "no_such_parameter_name_at_all"})
            found += LookupParameterId(name);
        for (int32_t id : {25, 433, 8395, 10959})
            found += LookupParameterName(id) != nullptr;
        for (const char* name : {"filterCutoff", "sendLevelReverb", "no_such_target_name_at_all"}) {
            int32_t kind = 0;
            bool additive = true;
            LookupModTargetId(name, kind, additive);
            found += kind;
            found += LookupModTargetName(kind) != nullptr;
        }
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(found, 25 + 433 + 8395 + 3 + 27 + 107 + 2);
}

} // namespace
