// A tree of real module types built in one transaction, undone and redone,
// and written out and read back through the factories.

#include "RootFixture.h"
#include "StructureText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace structure_testing;

// Fixture with helpers that create, insert and set modules and check each step as they go, so a
// failure shows where the tree went wrong and not only in the final text.
struct BuildScenario : RootFixture<::testing::Test> {
    BuildScenario()
    {
        for (ModuleFactory* factory : moduleFactories())
            factory->initialize();
    }

    // Creates a module without inserting it; the type must be known, as the factory pointer is
    // used unchecked.
    Module* make(int32_t type, Structure& in) { return findModuleFactory(type)->createModule(nullptr, type, &in); }
    Module* place(int32_t type, Structure& in)
    {
        Module* module = make(type, in);
        EXPECT_TRUE(module->insert(true, false, nullptr)) << type;
        return module;
    }
    // An internal module stands while something uses it: held until its
    // first user puts it in place.
    Module* placeInternal(int32_t type, Structure& in, Module* user, uint32_t userPin, bool feedsUser)
    {
        // The cast is unchecked, so only internal types may be passed; build() uses 0x7FFF0010 and
        // 0x7FFF0002.
        auto* module = static_cast<InternalNormalModule*>(make(type, in));
        module->addReference();
        // connect() is called on the receiving module and names its input, then the source and the
        // source's output. When feedsUser is set the user receives from output 1 of the new
        // module; otherwise the new module receives on its pin 1 from the user.
        if (feedsUser)
            EXPECT_TRUE(user->connect(userPin, module, 1, true, false, 0));
        else
            EXPECT_TRUE(module->connect(1, user, userPin, true, false, 0));
        // From here the connection alone keeps the module, so undoing that connection may end its
        // life.
        module->releaseReference();
        return module;
    }
    static void setText(Module& module, uint32_t id, const char* text)
    {
        TextEdit edit;
        edit.newText = copyText(text);
        EXPECT_EQ(module.setTextValue(module.propertyTemplates().findProperty(id), edit), 1) << id;
    }
    static void setInteger(Module& module, uint32_t id, int32_t value)
    {
        EXPECT_EQ(module.setIntegerValue(module.propertyTemplates().findProperty(id), value, nullptr), 1) << id;
    }

    // The whole tree in one transaction.
    void build()
    {
        // Everything up to end() forms one step, which is what lets a single undo() empty the
        // root.
        root.begin();
        Module* macro = make(7, root);
        Structure& inner = *macro->innerStructure();
        std::vector<Module*> pins;
        // The first two are sources inside the macro, read at their pin 0 by the sum; the third
        // takes the sum's result at its pin 0.
        for (int32_t type : {10000, 10000, 11000}) {
            pins.push_back(make(type, inner));
            EXPECT_TRUE(pins.back()->insert(true, false, nullptr));
        }
        setText(*pins[0], kPinNamePropertyId, "Gain");
        setText(*pins[1], kPinNamePropertyId, "Offset");
        Module* sum = place(2, inner);
        EXPECT_TRUE(sum->connect(1000, pins[0], 0, true, false, 0));
        EXPECT_TRUE(sum->connect(1001, pins[1], 0, true, false, 0));
        EXPECT_TRUE(pins[2]->connect(0, sum, 1, true, false, 0));
        // The macro goes into the root only after its inside is complete, so this covers inserting
        // a structure that already has modules and connections.
        EXPECT_TRUE(macro->insert(true, false, nullptr));
        setText(*macro, kMacroTypeNamePropertyId, "Mixer");

        Module* add = place(2, root);
        // Two inputs, 1000 and 1001, are there by default; the third is needed for the macro's
        // connection to 1002 further down.
        setInteger(*add, kKeylessInputCountPropertyId, 3);
        Module* constant = place(1, root);
        EXPECT_EQ(constant->setFloatValue(constant->propertyTemplates().findProperty(1), 0.5, nullptr), 1);
        EXPECT_TRUE(add->connect(1000, constant, 1, true, false, 0));
        Module* quick = placeInternal(0x7FFF0010, root, add, 1001, true);
        EXPECT_EQ(quick->setFloatValue(quick->propertyTemplates().findProperty(1), 0.25, nullptr), 1);
        EXPECT_TRUE(add->connect(1002, macro, 0, true, false, 0));

        // One bus module takes the adder's output and the other feeds the macro's input 0. No
        // connection joins them, only the shared name "Mod", and the sending one has to be the
        // master.
        Module* send = placeInternal(0x7FFF0002, root, add, 1, false);
        Module* receive = placeInternal(0x7FFF0002, root, macro, 0, true);
        setText(*send, kQuickBusNamePropertyId, "Mod");
        setText(*receive, kQuickBusNamePropertyId, "Mod");
        EXPECT_TRUE(dynamic_cast<QuickBusBase*>(send)->isMaster());

        Module* distribution = place(20000, root);
        setText(*distribution, kScopedBusNamePropertyId, "Level");
        EXPECT_TRUE(distribution->connect(1, add, 1, true, false, 0));

        Module* packer = place(30000, root);
        // Each definition is named before it is inserted, and both are in place before the
        // packer's inputs 0 and 1 are connected.
        for (const char* fiber : {"Pitch", "Velocity"}) {
            Module* definition = make(14000, *packer->innerStructure());
            setText(*definition, kFiberNamePropertyId, fiber);
            EXPECT_TRUE(definition->insert(true, false, nullptr));
        }
        EXPECT_TRUE(packer->connect(0, constant, 1, true, false, 0));
        EXPECT_TRUE(packer->connect(1, add, 1, true, false, 0));
        root.end();
    }
};

TEST_F(BuildScenario, OneTransactionBuildsInTheEventsOrderAndUndoesWhole)
{
    listen(root, events);
    build();
    const std::string built = writeText(root);
    ASSERT_NE(built.find("module 30000"), std::string::npos);
    // Type ids are written in decimal: 2147418128 is 0x7FFF0010.
    ASSERT_NE(built.find("module 2147418128"), std::string::npos) << "the quick constant stands";
    std::vector<uint32_t> first;
    // Keeps four of the event codes and drops the rest, so the check on the first four does not
    // depend on what else is raised between them.
    for (uint32_t code : events.codes())
        if (code == 4000 || code == 4001 || code == 4004 || code == 4005)
            first.push_back(code);
    ASSERT_GE(first.size(), 4u);
    EXPECT_EQ((std::vector<uint32_t>(first.begin(), first.begin() + 4)), (std::vector<uint32_t>{4000, 4001, 4000, 4001}));
    // One undo has to remove the whole tree and one redo has to bring back the same text. The
    // repeats would show anything that builds up or drifts from one round to the next, such as a
    // changed number or a module left behind.
    for (int round = 0; round < 100; ++round) {
        ASSERT_TRUE(root.undo());
        ASSERT_EQ(writeText(root), "") << round;
        ASSERT_TRUE(root.redo());
        ASSERT_EQ(writeText(root), built) << round;
    }
}

TEST_F(BuildScenario, AMacrosPinsBecomeItsPortsWithTheEventsInOrder)
{
    Module* macro = make(7, root);
    ASSERT_TRUE(macro->insert(false, false, nullptr));
    RecordingSubscriber heard;
    listen(*macro, heard);
    Module* pin = make(10000, *macro->innerStructure());
    // Pin and macro share one subscriber, so the list shows how their events mix: the pin's 1004
    // and 1003 enclose the macro's 7002 and 7003. The second pin is not listened to and adds only
    // the macro's 7006 and 7007.
    listen(*pin, heard);
    ASSERT_TRUE(pin->insert(false, false, nullptr));
    Module* out = make(11000, *macro->innerStructure());
    ASSERT_TRUE(out->insert(false, false, nullptr));
    EXPECT_EQ(heard.codes(), (std::vector<uint32_t>{1004, 7002, 7003, 1003, 7006, 7007}));
}

TEST_F(BuildScenario, TheTreeWrittenToAFileReadsBackIntoAFreshRoot)
{
    build();
    const std::string built = writeText(root);
    // The test runner's temporary directory when it is set, else the current one.
    const std::string path = std::string(std::getenv("TEST_TMPDIR") != nullptr ? std::getenv("TEST_TMPDIR") : ".") +
                             "/structure-round-trip.txt";
    // The temporary stream closes at the end of this statement, so the text is fully written
    // before it is opened for reading.
    std::ofstream(path) << built;
    std::ifstream in(path);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    TestRoot fresh;
    std::string error;
    ASSERT_TRUE(readText(fresh, read, error)) << error;
    EXPECT_EQ(writeText(fresh), built);
    // The id 2147483659 is 0x8000000B and 2147483649 is 0x80000001. The 5 matches the length of
    // "Mixer".
    EXPECT_NE(built.find("prop 1 2147483659 t 5 Mixer"), std::string::npos) << "the instance name by template id";
    EXPECT_NE(built.find("prop 0 2147483649 i 3"), std::string::npos) << "the keyless input count";
}

TEST_F(BuildScenario, ABadTextFailsNamingItsLineAndLeavesTheRootEmpty)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // Good lines come before the bad one in many rows, so the error must count lines and earlier
    // modules must not stay. Module numbers in conn and prop start at 0: with one module read,
    // number 1 does not exist. Pin 1005 fails because a new adder has only 1000 and 1001, and the
    // counts 17 and 0 lie outside 2 to 16.
    for (const Case& c : {Case{"0 module 1\n0 module 8\n", "line 2: unknown type id 8"},
                          Case{"0 module 12\n", "line 1: unknown type id 12"},
                          Case{"0 module 14\n", "line 1: unknown type id 14"},
                          Case{"0 module 15\n", "line 1: unknown type id 15"},
                          Case{"0 module 2147418113\n", "line 1: unknown type id 2147418113"},
                          Case{"0 module 2\n0 conn 0 1000 1 1 0\n", "line 2: no such module"},
                          Case{"0 module 1\n0 module 2\n0 conn 1 1005 0 1 0\n", "line 3: no such pin or a refused connection"},
                          Case{"0 module 2\n0 prop 0 2147483649 i 17\n", "line 2: a refused value"},
                          Case{"0 module 2\n0 prop 0 2147483649 i 0\n", "line 2: a refused value"},
                          Case{"0 module 44\n0 prop 0 1 i -1\n", "line 2: a refused value"},
                          Case{"0 module 1\n0 prop 0 2147483650 i 4096\n", "line 2: a refused value"}}) {
        SCOPED_TRACE(c.text);
        TestRoot fresh;
        RecordingSubscriber heard;
        listen(fresh, heard);
        std::string error;
        EXPECT_FALSE(readText(fresh, c.text, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(fresh.nextModule(nullptr), nullptr);
        // A failed read also has to be silent: a subscriber hears nothing, even about modules on
        // the lines before the bad one.
        EXPECT_TRUE(heard.heard.empty());
    }
}

} // namespace
