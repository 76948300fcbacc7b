// Edits without undo allocate nothing: lists, records and event payloads
// are intrusive or on the stack.

#include "../TestStructures.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

namespace {

using namespace structure_testing;

TEST(StructureEditAllocation, InsertConnectDisconnectAndRemoveAllocateNothing)
{
    TestRoot root;
    RecordingSubscriber events;
    // Reserved because the subscriber's vector would otherwise grow inside the scope and be
    // counted as an allocation of the edits. The 20 events expected below fit into 64.
    events.heard.reserve(64);
    listen(root, events);
    auto* source = new TestModule(&root);
    auto* destination = new TestModule(&root, PinCounts{2, 1});
    auto* provider = new TestInternalModule(&root);
    // Holds the provider while its only connection comes and goes. It is unpinned after the scope,
    // so that its release is not counted.
    provider->pin();
    {
        testing_support::AllocationScope scope;
        for (Module* module : {static_cast<Module*>(source), static_cast<Module*>(destination),
                               static_cast<Module*>(provider)})
            EXPECT_TRUE(module->insert(false, false, nullptr));
        EXPECT_TRUE(destination->connect(1, source, 1, false, false, 0));
        EXPECT_TRUE(destination->connect(2, provider, 1, false, false, 0));
        // The last argument makes this a tentative disconnect, which the next call can revive. The
        // full disconnect after it then finds both inputs connected again.
        EXPECT_TRUE(destination->disconnect(1, *destination->inputRecord(1), false, true));
        destination->reviveTentativeInputs();
        destination->disconnectInputs(false);
        EXPECT_TRUE(destination->remove(false));
        EXPECT_TRUE(destination->insert(false, false, nullptr));
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(events.heard.size(), 20u) << "every event was delivered";
    provider->unpin();
}

} // namespace
