#pragma once
// A test's root with a recording subscriber, and modules made or inserted in one line.

#include "TestStructures.h"

#include <gtest/gtest.h>

namespace structure_testing {

// A root, a recording subscriber, and modules made or inserted in one line.
template <class Test>
struct RootFixture : Test {
    TestRoot root;
    RecordingSubscriber events;

    template <class M, class... A>
    M* make(Structure& in, A... arguments)
    {
        return new M(&in, arguments...);
    }
    template <class M, class... A>
    M* insert(Structure& in, A... arguments)
    {
        M* module = make<M>(in, arguments...);
        EXPECT_TRUE(module->insert(false, false, nullptr));
        return module;
    }
};

} // namespace structure_testing
