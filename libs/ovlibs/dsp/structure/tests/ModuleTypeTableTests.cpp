/*
 * Compares the module factories with a written-out table. For each row the test finds the factory
 * by type id, checks names and kinds, then takes the property templates through building, a
 * repeated build, teardown and a rebuild. The instrument macro has a test of its own because one
 * initialize() fills two sets for it. Template sets belong to a class and not to a single module,
 * so what one test builds stays visible to the next until the factory is shut down; both tests
 * therefore end with their factories shut down.
 */
#include "dsp/structure/factories/ModuleClasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace OV::SD;

// What one factory and its module must report. In the rows portKind is 1 for the 10000, 12000 and
// 14000 ranges, 2 for 11000, 13000 and 15000, and 0 elsewhere; it must match both the factory's
// port kind and the module's list kind. structureKind is 2 except for 3 in the 14000 range and 4
// in the 15000 range.
struct TypeRow {
    int32_t typeId;
    const char* name;
    int32_t portKind;
    int32_t structureKind;
    std::vector<std::string> templates; // in build order: the key, else the display name
};

// Every type but the instrument macro (7), whose two sets are checked apart.
const std::vector<TypeRow>& typeTable()
{
    // The type id identifies a row, not the name: "OBC" serves 10001 and 11001, "Merge" 11 and
    // 30003, and "QuickBus" four internal ids. The order of rows does not matter to the test,
    // which looks each one up by id, but the order of templates within a row does. The static
    // vector is built on the first call, so the returned reference stays valid afterwards.
    static const std::vector<TypeRow> rows = {
        {1, "Const", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType", "Std:Scalar/ConstValue"}},
        {2, "+", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType", "Input Count"}},
        {3, "*", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType", "Input Count"}},
        {4, "-", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {5, "/", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {6, "Knob", 0, 2, {"Std:Description", "Name", "Min", "Max", "Pos"}},
        {9, "SR Clock", 0, 2, {"Std:Description"}},
        {10, "Router", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {11, "Merge", 0, 2, {"Std:Description", "Std:InputCount", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {13, "Compare", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType", "Std:Compare/Criterion"}},
        {16, "Compare Sign", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType", "Std:CompareSign/Criterion"}},
        {17, "-x", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {18, "|x|", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {19, "Sqrt(x)", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision"}},
        {20, "A^x", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision"}},
        {21, "LogA(x)", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision"}},
        {22, "Read", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {23, "Write", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {24, "Bit <<", 0, 2, {"Std:Description"}},
        {25, "Bit >>", 0, 2, {"Std:Description"}},
        {26, "Bit NOT", 0, 2, {"Std:Description"}},
        {27, "Bit AND", 0, 2, {"Std:Description", "Input Count"}},
        {28, "Bit OR", 0, 2, {"Std:Description", "Input Count"}},
        {29, "Bit XOR", 0, 2, {"Std:Description", "Input Count"}},
        {30, "DN Cancel", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision"}},
        {31, "MDE Root", 0, 2, {"Std:Description", "Layer Count"}},
        {32, "MDE Idx", 0, 2, {"Std:Description", "MDE Data Mode", "MDE Event Mode"}},
        {33, "->MDE", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType", "MDE Data Mode", "MDE Event Mode"}},
        {34, "MDE Term", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {35, "AE Gen", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {36, "AE Term", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {37, "AS Gen", 0, 2, {"Std:Description", "Max Events"}},
        {38, "AS Term", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {39, "MDE LSel", 0, 2, {"Std:Description"}},
        {40, "->MDP L", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {41, "EvtMerge", 0, 2, {"Std:Description", "Std:InputCount"}},
        {42, "ES Ctl", 0, 2, {"Std:Description"}},
        {43, "~BoolCtl", 0, 2, {"Std:Description"}},
        {44, "Array", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType", "Std:Array/Size"}},
        {45, "Index", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {46, "R/W Order", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType", "Std:OBC/DimensionCount"}},
        {47, "Size []", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {48, "~log(x)", 0, 2, {"Std:Description", "Std:ExpLog/Base", "Std:LogApprox/Precision"}},
        {49, "~exp(x)", 0, 2, {"Std:Description", "Std:ExpLog/Base", "Std:ExpApprox/Precision"}},
        {50, "Table", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:InitArray/ArrayData"}},
        {10000, "In", 1, 2, {"Std:Description", "ID", "", "Std:Pin/Name", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {10001, "OBC", 1, 2, {"Std:Description", "ID", "", "Std:Pin/Name", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType", "Std:OBC/DimensionCount"}},
        {10002, "BoolCtl", 1, 2, {"Std:Description", "ID", "", "Std:Pin/Name"}},
        {10003, "MDE R", 1, 2, {"Std:Description", "ID", "", "Std:Pin/Name"}},
        {10004, "AE R", 1, 2, {"Std:Description", "ID", "", "Std:Pin/Name"}},
        {10005, "AS R", 1, 2, {"Std:Description", "ID", "", "Std:Pin/Name"}},
        {10006, "MDE L", 1, 2, {"Std:Description", "ID", "", "Std:Pin/Name"}},
        {10007, "Bundle", 1, 2, {"Std:Description", "ID", "", "Std:Pin/Name"}},
        {11000, "Out", 2, 2, {"Std:Description", "ID", "", "Std:Pin/Name", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {11001, "OBC", 2, 2, {"Std:Description", "ID", "", "Std:Pin/Name", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType", "Std:OBC/DimensionCount"}},
        {11002, "BoolCtl", 2, 2, {"Std:Description", "ID", "", "Std:Pin/Name"}},
        {11003, "MDE R", 2, 2, {"Std:Description", "ID", "", "Std:Pin/Name"}},
        {11004, "AE R", 2, 2, {"Std:Description", "ID", "", "Std:Pin/Name"}},
        {11005, "AS R", 2, 2, {"Std:Description", "ID", "", "Std:Pin/Name"}},
        {11006, "MDE L", 2, 2, {"Std:Description", "ID", "", "Std:Pin/Name"}},
        {11007, "Bundle", 2, 2, {"Std:Description", "ID", "", "Std:Pin/Name"}},
        {12000, "In F", 1, 2, {"Std:Description", "ID", "", "Std:Pin/Name"}},
        {12001, "In I", 1, 2, {"Std:Description", "ID", "", "Std:Pin/Name"}},
        {12002, "In", 1, 2, {"Std:Description", "ID", "", "Std:Pin/Name", "VQC:InputPin/EventMode"}},
        {12003, "TableRef", 1, 2, {"Std:Description", "ID", "", "Std:Pin/Name", "Std:Scalar/FPPrecision", "VQC:InputPin/TableAutoDecomposeChannelCount"}},
        {13000, "Out F", 2, 2, {"Std:Description", "ID", "", "Std:Pin/Name"}},
        {13001, "Out I", 2, 2, {"Std:Description", "ID", "", "Std:Pin/Name"}},
        {13002, "Out", 2, 2, {"Std:Description", "ID", "", "Std:Pin/Name", "VQC:InputPin/EventMode", "VQC:OutputPin/AllowAudioEvents"}},
        {14000, "Fiber", 1, 3, {"Std:Description", "ID", "", "Std:Bundle/FiberName", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {14003, "Bundle Fiber", 1, 3, {"Std:Description", "ID", "", "Std:Bundle/FiberName"}},
        {15000, "Pickup", 2, 4, {"Std:Description", "ID", "", "Std:Bundle/FiberName", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {15003, "Bundle Pickup", 2, 4, {"Std:Description", "ID", "", "Std:Bundle/FiberName"}},
        {20000, "Distribution", 0, 2, {"Std:Description", "Std:ScopedBus/Name", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {20003, "Bundle Distribution", 0, 2, {"Std:Description", "Std:ScopedBus/Name"}},
        {21000, "Reception", 0, 2, {"Std:Description", "Std:ScopedBus/Name", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {21003, "Bundle Reception", 0, 2, {"Std:Description", "Std:ScopedBus/Name", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {30000, "Pack", 0, 2, {"Std:Description"}},
        {30001, "Unpack", 0, 2, {"Std:Description"}},
        {30002, "Freeze", 0, 2, {"Std:Description"}},
        {30003, "Merge", 0, 2, {"Std:Description", "Std:Bundle/Merge/OverridingInput"}},
        {30004, "Split", 0, 2, {"Std:Description"}},
        {0x7FFF0002, "QuickBus", 0, 2, {"Std:Description", "Std:QuickBus/Name", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType"}},
        {0x7FFF0003, "QuickBus", 0, 2, {"Std:Description", "Std:QuickBus/Name"}},
        {0x7FFF0004, "QuickBus", 0, 2, {"Std:Description", "Std:QuickBus/Name"}},
        {0x7FFF0005, "QuickBus", 0, 2, {"Std:Description", "Std:QuickBus/Name"}},
        {0x7FFF0010, "Const", 0, 2, {"Std:Description", "Std:Scalar/FPPrecision", "Std:Scalar/SignalType", "Std:Scalar/ConstValue"}},
        {0x7FFF0020, "Pickup Accessor", 0, 2, {"Std:Description"}},
        {0x7FFF0021, "Tap Accessor", 0, 2, {"Std:Description"}},
        {0x7FFF0022, "Send Accessor", 0, 2, {"Std:Description"}},
    };
    return rows;
}

// Reads group 1 of a set into a list that can be compared with a row. The walk starts at
// lastTemplate() and follows listPrevious(), which yields the order the rows are written in;
// walking the other way would reverse every comparison.
std::vector<std::string> builtTemplates(const PropertyTemplateSet& set)
{
    std::vector<std::string> keys;
    // Without a group 1 the list stays empty, the result expected after a shutdown. The first
    // character of the key is read unchecked, so keyText() must not be null; a template without a
    // key has to return an empty text, and its display name is taken instead.
    if (const PropertyGroup* main = set.find(1))
        for (const PropertyTemplate* at = main->lastTemplate(); at != nullptr; at = at->listPrevious())
            keys.emplace_back(*at->keyText() != '\0' ? at->keyText() : at->displayName());
    return keys;
}

TEST(ModuleTypeTable, EveryFactoryBuildsItsTypesTemplatesInOrder)
{
    // 90 factories less the instrument macro. A new type needs a row here and a new count.
    ASSERT_EQ(typeTable().size(), 89u);
    // Holds the address of each class's set. Inserting an address already present fails, which
    // reveals two classes sharing one set. Comparing addresses across rows works because a set
    // outlives the module it was reached through.
    std::set<const PropertyTemplateSet*> sets;
    for (const TypeRow& row : typeTable()) {
        SCOPED_TRACE(row.typeId);
        ModuleFactory* factory = findModuleFactory(row.typeId);
        ASSERT_NE(factory, nullptr);
        // Both kinds are asked for before initialize(), so they must not depend on it. The name
        // and the templates are compared only afterwards.
        EXPECT_EQ(factory->getPortKind(), row.portKind);
        EXPECT_EQ(factory->getStructureKind(), row.structureKind);
        factory->initialize();
        EXPECT_STREQ(factory->getTypeName(), row.name);
        // This one module lives through the whole cycle below. Its set is emptied and refilled
        // underneath it, so the checks also show that existing modules see the change. It is never
        // inserted, so the unique_ptr remains its owner.
        std::unique_ptr<Module> module(factory->createModule(nullptr, row.typeId, nullptr));
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->typeId(), row.typeId);
        EXPECT_STREQ(module->typeName(), row.name);
        EXPECT_EQ(module->listKind(), row.portKind);
        // Ids from 0x7FFF0000 upwards count as internal: 0x7FFF0002 does, 30004 does not.
        EXPECT_EQ(module->isInternal(), row.typeId >= 0x7FFF0000);
        EXPECT_EQ(builtTemplates(module->propertyTemplates()), row.templates);
        EXPECT_TRUE(sets.insert(&module->propertyTemplates()).second) << "no two classes share a set";
        // A repeated call must add nothing. If it built again, "Const" would list eight templates
        // instead of four.
        factory->initialize();
        EXPECT_EQ(builtTemplates(module->propertyTemplates()), row.templates) << "built once";
        // One shutdown has to undo two initialisations, so the calls are not counted. The second
        // shutdown finds nothing left and must do no harm, and the initialize() after it must
        // still build everything again.
        factory->shutdown();
        EXPECT_TRUE(builtTemplates(module->propertyTemplates()).empty());
        factory->shutdown();
        factory->initialize();
        EXPECT_EQ(builtTemplates(module->propertyTemplates()), row.templates) << "rebuilt in the same order";
        factory->shutdown();
    }
    // None of these ids belongs to a factory, so each factory must refuse all of them, even though
    // those in the table have just been shut down. The factory's own id is printed on failure to
    // show which one accepted.
    for (ModuleFactory* factory : moduleFactories())
        for (int32_t foreign : {8, 12, 14, 15, 0x7FFF0001, 51, 0})
            EXPECT_EQ(factory->createModule(nullptr, foreign, nullptr), nullptr) << factory->getTypeId();
}

TEST(ModuleTypeTable, TheInstrumentMacroBuildsBothSetsUnderOneFlag)
{
    ModuleFactory* macro = findModuleFactory(7);
    // Another test may have left the macro initialised, so this brings it to a known state first.
    // The second call runs on a factory that is already down and must change nothing.
    macro->shutdown();
    macro->shutdown();
    EXPECT_EQ(InstrumentMacro::classTemplates().groupCount(), 0);
    // Called twice to show that neither set is filled again: the lists below must have seven and
    // two entries, not fourteen and four.
    macro->initialize();
    macro->initialize();
    // Here the precision comes before the description, whereas each row of the table starts with
    // the description.
    EXPECT_EQ(builtTemplates(InstrumentMacro::classTemplates()),
              (std::vector<std::string>{"Std:Scalar/FPPrecision", "Std:Description", "Std:Macro/TypeName",
                                        "Std:Macro/GUILook", "Std:Macro/PinAlignment", "Std:Macro/Icon",
                                        "Std:Macro/IsSolid"}));
    EXPECT_EQ(builtTemplates(InstrumentMacro::secondClassTemplates()),
              (std::vector<std::string>{"Std:Description", "Name"}));
    const PropertyRef look = InstrumentMacro::classTemplates().findProperty(2);
    ASSERT_NE(look.propertyTemplate, nullptr);
    // itemValue() takes a position in the list, itemText() a stored value, and the two differ.
    // Position 0 is Large with value 2 and position 2 is Small with value 1, so asking for the
    // text of 3 must give Medium, although the list has no position 3.
    EXPECT_EQ(look.propertyTemplate->itemValue(0), 2);
    EXPECT_EQ(look.propertyTemplate->itemValue(2), 1) << "Large, Medium, Small";
    char text[kItemTextBuffer];
    look.propertyTemplate->itemText(3, text);
    EXPECT_STREQ(text, "Medium");
    macro->shutdown();
    // A single shutdown after two initialisations must clear the second set along with the first.
    EXPECT_EQ(InstrumentMacro::secondClassTemplates().groupCount(), 0);
}

} // namespace
