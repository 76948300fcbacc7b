// Edits of real module types without undo allocate nothing: pins, ports,
// records and registry links are the modules' own.

#include "../TestStructures.h"

#include "AllocationCounter.h"
#include "dsp/structure/factories/ModuleClasses.h"

#include <gtest/gtest.h>

namespace {

using namespace structure_testing;

TEST(RealModuleEditAllocation, MacroPortsQuickModulesAndFibersAllocateNothing)
{
    // Factories and modules are set up before the counting starts, as making them may allocate.
    for (ModuleFactory* factory : moduleFactories())
        factory->initialize();
    TestRoot root;
    auto make = [&](int32_t type, Structure& in) { return findModuleFactory(type)->createModule(nullptr, type, &in); };
    Module* macro = make(7, root);
    Module* pin = make(10000, *macro->innerStructure());
    Module* add = make(2, root);
    Module* constant = make(1, root);
    auto* quick = static_cast<InternalNormalModule*>(make(0x7FFF0010, root));
    auto* bus = static_cast<InternalNormalModule*>(make(0x7FFF0002, root));
    Module* packer = make(30000, root);
    Module* fiber = make(14000, *packer->innerStructure());
    // Keeps the two internal modules alive when their connections go inside the scope. The
    // matching releases come after it, so that giving them up is not part of the measurement.
    quick->addReference();
    bus->addReference();
    {
        testing_support::AllocationScope scope;
        // quick and bus are left out on purpose: connecting them is what inserts them, as the
        // isInserted() checks below show.
        for (Module* module : {macro, pin, add, constant, packer, fiber})
            EXPECT_TRUE(module->insert(false, false, nullptr));
        EXPECT_TRUE(add->connect(1000, constant, 1, false, false, 0));
        EXPECT_TRUE(add->connect(1001, quick, 1, false, false, 0));
        EXPECT_TRUE(macro->connect(0, add, 1, false, false, 0));
        EXPECT_TRUE(bus->connect(1, add, 1, false, false, 0));
        EXPECT_TRUE(packer->connect(0, constant, 1, false, false, 0));
        EXPECT_TRUE(bus->isInserted());
        EXPECT_TRUE(quick->isInserted());
        // The cast gives the braced list a single element type, since bus has a derived pointer
        // type.
        for (Module* module : {static_cast<Module*>(bus), add, macro, packer})
            module->disconnectInputs(false);
        // Taking a pin out of the macro and putting it back changes the macro's own ports, which
        // must not allocate either.
        EXPECT_TRUE(pin->remove(false));
        EXPECT_TRUE(pin->insert(false, false, nullptr));
        EXPECT_EQ(scope.count(), 0u);
    }
    quick->releaseReference();
    bus->releaseReference();
}

} // namespace
