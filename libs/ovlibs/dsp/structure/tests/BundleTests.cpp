/*
 * Drives the bundle modules through their factories and checks that the outer module mirrors what
 * its inner structure holds. A packer gets an input from a fiber definition inserted inside it,
 * and an unpacker gets an output from a pickup. Tests create a fiber with the inner structure as
 * its owner, insert or rename it, then read pin counts, labels and types on the outer module. A
 * recording subscriber collects event codes, which are compared in exact order, so it is cleared
 * before a step whose events matter. The later tests cover the merge, split and freeze types and
 * what a bundle structure accepts.
 */
#include "RootFixture.h"

#include "dsp/structure/factories/ModuleClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace structure_testing;
using IM::BundleDMX;
using IM::BundleMUX;

struct Bundles : RootFixture<::testing::Test> {
    Bundles()
    {
        // The factories have to be initialized before createModule is called on them, so a test
        // using a further type number must add it here.
        for (int32_t type : {14000, 14003, 15000, 15003, 30000, 30001, 30002, 30003, 30004})
            findModuleFactory(type)->initialize();
    }
    // Builds a module owned by the given structure but not yet inserted. The caller must insert it
    // or delete it. A type number whose class is not an M gives null from the cast.
    template <class M = Module>
    M* create(int32_t type, Structure& in)
    {
        return dynamic_cast<M*>(findModuleFactory(type)->createModule(nullptr, type, &in));
    }
    template <class M = Module>
    M* insertNew(int32_t type, Structure& in)
    {
        M* module = create<M>(type, in);
        EXPECT_TRUE(module->insert(false, false, nullptr));
        return module;
    }
    // The edit owns its heap buffer, and size() + 1 bytes are copied so that the terminator goes
    // along. The result 1 is expected even for text that gets shortened.
    static void nameFiber(Module& fiber, const std::string& name)
    {
        TextEdit edit;
        edit.newText.reset(new char[name.size() + 1]);
        std::memcpy(edit.newText.get(), name.c_str(), name.size() + 1);
        EXPECT_EQ(fiber.setTextValue(fiber.propertyTemplates().findProperty(kFiberNamePropertyId), edit), 1);
    }
    // The buffer starts as "unchanged", so a pin id that does not exist shows up as that word: the
    // module must leave the buffer alone.
    static std::string inputLabel(const Module& module, uint32_t pinId)
    {
        char label[kPinNameBuffer] = "unchanged";
        module.inputName(pinId, label);
        return label;
    }
    static std::string outputLabel(const Module& module, uint32_t pinId)
    {
        char label[kPinNameBuffer] = "unchanged";
        module.outputName(pinId, label);
        return label;
    }
    // Passes on the setter's answer: 1 for an accepted value, 0 for a refused one.
    static int32_t set(Module& module, uint32_t id, int32_t value)
    {
        return module.setIntegerValue(module.propertyTemplates().findProperty(id), value, nullptr);
    }
};

TEST_F(Bundles, APackersInputsAreItsFiberDefinitions)
{
    auto* packer = insertNew<BundleMUX>(30000, root);
    EXPECT_EQ(packer->inputCount(), 0);
    EXPECT_EQ(packer->outputCount(), 1);
    EXPECT_EQ(packer->outputType(1), (PortType{5, 0, -1}));
    listen(*packer, events);
    Structure& fibers = *packer->innerStructure();
    // Both fibers are named before they are inserted, so the packer's log holds just the two
    // insertions, 7002 and 7003 for each.
    Module* pitch = create(14000, fibers);
    nameFiber(*pitch, "Pitch");
    Module* velocity = create(14003, fibers);
    nameFiber(*velocity, "Velocity");
    ASSERT_TRUE(pitch->insert(false, false, nullptr));
    ASSERT_TRUE(velocity->insert(false, false, nullptr));
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7002, 7003, 7002, 7003}));
    EXPECT_EQ(events.heard[3].value, 1u) << "the second fiber holds pin index 1";
    ASSERT_EQ(packer->inputCount(), 2);
    EXPECT_EQ(packer->inputPinInfo(1).pinId, 1u);
    EXPECT_EQ(inputLabel(*packer, 0), "Pitch");
    EXPECT_EQ(inputLabel(*packer, 1), "Velocity");
    // Two fibers take pin ids 0 and 1, so id 2 is the first one past the end: no label is written,
    // the type is the default and there is no record.
    EXPECT_EQ(inputLabel(*packer, 2), "unchanged");
    EXPECT_EQ(packer->inputType(0), (PortType{1, 1, -1}));
    EXPECT_EQ(packer->inputType(1), (PortType{5, 0, -1}));
    EXPECT_EQ(packer->inputType(2), PortType{});
    EXPECT_EQ(packer->inputRecord(2), nullptr);
    EXPECT_FALSE(packer->inputPinQuery(0));

    auto* source = insert<TestModule>(root);
    // Pin 0 leads to the first fiber, which stores the connection itself. Pin 5 has no fiber
    // behind it, so the same call fails there.
    ASSERT_TRUE(packer->connect(0, source, 1, false, false, 0));
    EXPECT_EQ(dynamic_cast<BundleFiberModuleBase*>(pitch)->connection.source, source)
        << "the fiber holds the packer's connection";
    EXPECT_FALSE(packer->connect(5, source, 1, false, false, 0));
    events.heard.clear();
    // Taking the fiber out ends its connection as well as the packer's pin. Removal leaves the
    // object to the caller, hence the delete below.
    ASSERT_TRUE(pitch->remove(false));
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7004, 7005}));
    EXPECT_FALSE(dynamic_cast<BundleFiberModuleBase*>(pitch)->connection.isLive());
    EXPECT_EQ(packer->inputCount(), 1);
    delete pitch;
}

TEST_F(Bundles, AFiberRenameIsAnnouncedByTheFiberAndItsInsertedOwner)
{
    auto* packer = insertNew<BundleMUX>(30000, root);
    listen(*packer, events);
    Module* loose = create(14000, *packer->innerStructure());
    // Separate subscribers on the fiber and the packer show which of them announces a rename.
    RecordingSubscriber fiberEvents;
    listen(*loose, fiberEvents);
    nameFiber(*loose, "Gate");
    EXPECT_EQ(fiberEvents.codes(), (std::vector<uint32_t>{7012, 7013}));
    EXPECT_TRUE(events.heard.empty()) << "not inserted: its owner hears nothing";
    ASSERT_TRUE(loose->insert(false, false, nullptr));
    events.heard.clear();
    fiberEvents.heard.clear();
    // Outer blanks are dropped and the inner run of blank, tab and blank becomes one blank, giving
    // "Note On". Now that the fiber is inserted, the packer announces its changed input with 7010
    // and 7011.
    nameFiber(*loose, "  Note \t On ");
    EXPECT_EQ(fiberEvents.codes(), (std::vector<uint32_t>{7012, 7013}));
    EXPECT_EQ(fiberEvents.heard[0].value, 1u);
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7010, 7011}));
    EXPECT_EQ(inputLabel(*packer, 0), "Note On");

    // Two limits apply in turn: 40 characters are stored as 39, and the pin label then shows 23 of
    // those.
    nameFiber(*loose, std::string(40, 'f'));
    EXPECT_EQ(std::strlen(dynamic_cast<BundleFiberModuleBase*>(loose)->fiberName()), 39u);
    EXPECT_EQ(inputLabel(*packer, 0), std::string(23, 'f'));

    events.heard.clear();
    // The packer's pin type follows the fiber's signal type: it was {1, 1, -1} for type 14000 and
    // becomes {2, 0, -1}.
    ASSERT_EQ(set(*loose, kSignalTypePropertyId, 1), 1);
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7020, 7021}));
    EXPECT_EQ(packer->inputType(0), (PortType{2, 0, -1}));
}

TEST_F(Bundles, AnUnpackersOutputsAreItsPickupsAndTheyShareOnePooledName)
{
    auto* unpacker = insertNew<BundleDMX>(30001, root);
    EXPECT_EQ(unpacker->inputCount(), 1);
    EXPECT_EQ(unpacker->outputCount(), 0);
    listen(*unpacker, events);
    // Here the pickup is inserted first and named afterwards, so the log shows the new output
    // (7006, 7007) followed by its rename (7012, 7013).
    Module* pickup = insertNew(15000, *unpacker->innerStructure());
    nameFiber(*pickup, "Pitch");
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7006, 7007, 7012, 7013}));
    EXPECT_EQ(outputLabel(*unpacker, 0), "Pitch");
    EXPECT_EQ(unpacker->outputType(0), (PortType{1, 1, -1}));

    auto* packer = insertNew<BundleMUX>(30000, root);
    Module* definition = insertNew(14000, *packer->innerStructure());
    nameFiber(*definition, "Pitch");
    // This compares the two pointers, not their characters: equal names in different bundles must
    // be one stored text.
    EXPECT_EQ(dynamic_cast<BundleFiberModuleBase*>(definition)->fiberName(),
              dynamic_cast<BundleFiberModuleBase*>(pickup)->fiberName());
    EXPECT_NE(root.fiberPool.root, nullptr);
    EXPECT_EQ(root.pool.root, nullptr) << "fibers use their own pool";

    auto* reader = insert<TestModule>(root);
    ASSERT_TRUE(reader->connect(1, unpacker, 0, false, false, 0));
    ASSERT_TRUE(pickup->remove(false));
    EXPECT_FALSE(reader->inputRecord(1)->isLive()) << "its output went with the pickup";
    delete pickup;
}

TEST_F(Bundles, MergeFollowsItsOverrideAndSplitNamesItsPins)
{
    Module* merge = create(30003, root);
    EXPECT_EQ(merge->iconResourceId(), 45);
    EXPECT_EQ(merge->pinAlignment(), 2);
    listen(*merge, events);
    // The override accepts input ids 0 to 2 here. 3 and -1 are refused with 0 and leave the log
    // empty.
    EXPECT_EQ(set(*merge, kOverridingInputPropertyId, 3), 0);
    EXPECT_EQ(set(*merge, kOverridingInputPropertyId, -1), 0);
    EXPECT_TRUE(events.heard.empty());
    // Icon and alignment are derived from the override: 45 and 2 at the start, 47 and 3 for input
    // 0, 46 and 1 for input 2.
    ASSERT_EQ(set(*merge, kOverridingInputPropertyId, 0), 1);
    EXPECT_EQ(merge->iconResourceId(), 47);
    EXPECT_EQ(merge->pinAlignment(), 3);
    ASSERT_EQ(set(*merge, kOverridingInputPropertyId, 2), 1);
    EXPECT_EQ(merge->iconResourceId(), 46);
    EXPECT_EQ(merge->pinAlignment(), 1);
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7023, 7025, 7023, 7025}));
    // inputPinInfo takes a position, not an id. With input 2 overriding, position 1 holds pin 2
    // and position 2 holds pin 0.
    EXPECT_EQ(merge->inputPinInfo(1).pinId, 2u);
    EXPECT_EQ(merge->inputPinInfo(2).pinId, 0u);
    delete merge;

    std::unique_ptr<Module> split(create(30004, root));
    EXPECT_EQ(inputLabel(*split, 1), "Tpl");
    EXPECT_EQ(inputLabel(*split, 2), "In");
    EXPECT_EQ(outputLabel(*split, 1), "1");
    EXPECT_EQ(outputLabel(*split, 2), "0");
    EXPECT_EQ(outputLabel(*split, 3), "unchanged");
    EXPECT_STREQ(split->inputHelp(1), catalogueText(40055));
    EXPECT_STREQ(split->outputHelp(2), catalogueText(40058));
    std::unique_ptr<Module> freeze(create(30002, root));
    EXPECT_EQ(freeze->iconResourceId(), 44);
    EXPECT_STREQ(freeze->description(), catalogueText(40052));
}

TEST_F(Bundles, ABundleStructureTakesOnlyItsOwnFibers)
{
    auto* packer = insertNew<BundleMUX>(30000, root);
    auto* unpacker = insertNew<BundleDMX>(30001, root);
    Structure& packing = *packer->innerStructure();
    Structure& unpacking = *unpacker->innerStructure();
    // The structure filters by module type and by role: a packer's inside takes role 1 and an
    // unpacker's takes role 2.
    EXPECT_FALSE(packing.isModuleTypeAvailable(1));
    EXPECT_TRUE(packing.isModuleTypeAvailable(14000));
    EXPECT_TRUE(packing.acceptsBundleRole(1));
    EXPECT_FALSE(packing.acceptsBundleRole(2));
    EXPECT_TRUE(unpacking.acceptsBundleRole(2));
    EXPECT_EQ(packing.structureKind(), 3);
    EXPECT_EQ(unpacking.structureKind(), 4);
    // Edits inside a bundle go to the root's undo stack, so they are undone in one sequence with
    // edits outside.
    EXPECT_EQ(packing.undoStack(), root.undoStack());
    EXPECT_EQ(packer->guiLook(), 3);
    EXPECT_EQ(packer->iconResourceId(), 42);
    EXPECT_EQ(unpacker->iconResourceId(), 43);
}

} // namespace
