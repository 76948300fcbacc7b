/*
 * Builds property templates from their kinds and adds them to a class's main group. One switch
 * turns a kind into an object with its id, key, name and limits; choice lists go through
 * fixedList(), which fills the items once the object exists. addStandardTemplates() finds or makes
 * the group, then hands each template to the set, which owns it from there. The allocations made
 * here give null when they fail, and a template that was not made is skipped.
 */
#include "dsp/structure/properties/StandardTemplates.h"

#include "dsp/structure/catalogue/CatalogueText.h"

#include <new>
#include <utility>

namespace OV::SD {

namespace {

constexpr int32_t kMainGroup = 1;
constexpr int32_t kMainGroupName = 1000;

using Id = PropertyTemplate::Identity;
using Item = std::pair<int32_t, const char*>;

// The position in the braces becomes the item's index, while its value is free: in a list of the
// values 1, 2 and 1022 the third item has index 2 and value 1022. Only the text pointers are
// stored, so the texts must outlive the template.
FixedListPropTpl* fixedList(const Id& id, std::initializer_list<Item> items)
{
    auto* list = new (std::nothrow) FixedListPropTpl(id, static_cast<int32_t>(items.size()));
    if (list == nullptr)
        return nullptr;
    int32_t index = 0;
    for (const auto& [value, text] : items)
        list->item(index++) = {value, text};
    return list;
}

const char* text(int32_t id) { return catalogueText(id); }

} // namespace

// The braces give id, tag, key class, key text and name id in that order; what follows them is the
// limit or length of the template's class. Ids repeat between kinds, for example 1 for
// kConstValue, kInputCount and kArraySize. A group's lookup finds only the first added of equal
// ids, so kinds that share one hide each other within a group.
PropertyTemplate* makeStandardTemplate(StandardTemplate kind)
{
    using K = StandardTemplate;
    switch (kind) {
    case K::kDescription:
        return new (std::nothrow) MultiLineStringPropTpl({0x8000000A, 9, 0, "Std:Description", 20026}, 10485760);
    case K::kPinId:
        return new (std::nothrow) IntegerContPropTpl({0x80000009, 0, 0, "", 20007});
    case K::kPinUnnamedId:
        return new (std::nothrow) IntegerContPropTpl({1, 0, 0, "", 0});
    case K::kPinName:
        return new (std::nothrow) SingleLineStringPropTpl({0x80000003, 3, 0, "Std:Pin/Name", 20001}, 24);
    case K::kScopedBusName:
        return new (std::nothrow) SingleLineStringPropTpl({0x8000000C, 10, 0, "Std:ScopedBus/Name", 20001}, 40);
    case K::kFiberName:
        return new (std::nothrow) SingleLineStringPropTpl({0x8000000D, 11, 0, "Std:Bundle/FiberName", 20001}, 40);
    case K::kQuickBusName:
        return new (std::nothrow) SingleLineStringPropTpl({1, 0, 0, "Std:QuickBus/Name", 20001}, 32);
    case K::kMacroTypeName:
        return new (std::nothrow) SingleLineStringPropTpl({1, 0, 0, "Std:Macro/TypeName", 20001}, 40);
    case K::kTableDecompose:
        return new (std::nothrow)
            IntegerRangePropTpl({3, 4, 0, "VQC:InputPin/TableAutoDecomposeChannelCount", 20002}, 1, 2);
    case K::kFPPrecision:
        return fixedList({0x80000004, 5, 1, "Std:Scalar/FPPrecision", 20017},
                         {{0, text(30003)}, {1, text(30004)}, {2, text(30005)}});
    // The key and the texts are those of kFPPrecision, but each value is one higher: text 30004
    // stands for 1 there and for 2 here.
    case K::kMacroFPPrecision:
        return fixedList({0x80000005, 0, 1, "Std:Scalar/FPPrecision", 20018},
                         {{1, text(30003)}, {2, text(30004)}, {3, text(30005)}});
    case K::kSignalType:
        return fixedList({0x80000002, 2, 1, "Std:Scalar/SignalType", 20005}, {{0, text(30001)}, {1, text(30002)}});
    case K::kInputEventMode:
        return fixedList({2, 0, 1, "VQC:InputPin/EventMode", 20024}, {{0, text(30013)}, {1, text(30014)}});
    // A two-state value held as the range 0 to 1, so its editor kind is the integer field and not
    // a choice list.
    case K::kAllowAudioEvents:
        return new (std::nothrow) IntegerRangePropTpl({3, 0, 1, "VQC:OutputPin/AllowAudioEvents", 20025}, 0, 1);
    // Value kind and editor kind are the same as a float template's; isScalarValue() is what tells
    // the two apart.
    case K::kConstValue:
        return new (std::nothrow) ScalarPropTpl({1, 0, 2, "Std:Scalar/ConstValue", 20003});
    // The lower bound keeps zero and negative bases outside the range.
    case K::kExpLogBase:
        return new (std::nothrow) FloatRangePropTpl({2, 0, 2, "Std:ExpLog/Base", 20028}, 1e-10, 1e10);
    case K::kInputCount:
        return new (std::nothrow) IntegerRangePropTpl({1, 1, 2, "Std:InputCount", 20000}, 2, 16);
    case K::kKeylessInputCount:
        return new (std::nothrow) IntegerRangePropTpl({0x80000001, 1, 0, "", 20000}, 2, 16);
    case K::kConnectionType:
        return fixedList({0x80000008, 8, 2, "Std:OBC/DimensionCount", 20022}, {{0, text(30011)}, {1, text(30012)}});
    case K::kArraySize:
        return new (std::nothrow) IntegerRangePropTpl({1, 0, 2, "Std:Array/Size", 20023}, 1, 1048576);
    case K::kLogPrecision:
        return fixedList({1, 0, 2, "Std:LogApprox/Precision", 20027},
                         {{1, text(30015)}, {2, text(30016)}, {1022, text(30017)}});
    case K::kExpPrecision:
        return fixedList({1, 0, 2, "Std:ExpApprox/Precision", 20027},
                         {{1, text(30018)}, {2, text(30019)}, {3, text(30020)}, {1022, text(30021)}});
    // The numbering differs from the sign comparison below: 2 is "<=" here and "<" there, 3 is "<"
    // here and ">" there.
    case K::kCompareCriterion:
        return fixedList({1, 0, 2, "Std:Compare/Criterion", 20004},
                         {{0, "="}, {1, "!="}, {2, "<="}, {3, "<"}, {4, ">="}, {5, ">"}});
    case K::kCompareSignCriterion:
        return fixedList({1, 0, 2, "Std:CompareSign/Criterion", 20004}, {{0, "="}, {1, "!="}, {2, "<"}, {3, ">"}});
    case K::kMergeOverridingInput:
        return fixedList({0x8000000F, 12, 2, "Std:Bundle/Merge/OverridingInput", 20034},
                         {{0, text(30031)}, {1, text(30032)}, {2, text(30033)}});
    case K::kMacroPinAlignment:
        return fixedList({3, 0, 2, "Std:Macro/PinAlignment", 20033},
                         {{1, text(30025)}, {2, text(30026)}, {3, text(30027)}});
    // Items are listed out of value order: index 0 holds value 2, index 1 value 3 and index 2
    // value 1.
    case K::kMacroLook:
        return fixedList({2, 0, 3, "Std:Macro/GUILook", 20032}, {{2, text(30022)}, {3, text(30024)}, {1, text(30023)}});
    case K::kMacroIcon:
        return new (std::nothrow) PictureValuePropTpl({4, 0, 3, "Std:Macro/Icon", 20031});
    case K::kMacroIsSolid:
        return new (std::nothrow) IntegerRangePropTpl({10000, 0, 3, "Std:Macro/IsSolid", 20006}, 0, 1);
    case K::kInitArrayData:
        return new (std::nothrow) ArrayValuePropTpl({2, 0, 4, "Std:InitArray/ArrayData", 20029});
    case K::kMDEDataMode:
        return fixedList({0x80000006, 0x80000006, 0, "", 20020}, {{0, text(30006)}, {1, text(30007)}});
    // The text ids run against the values here, 0 taking 30009 and 1 taking 30008, unlike in
    // kMDEDataMode.
    case K::kMDEEventMode:
        return fixedList({0x80000007, 0x80000007, 0, "", 20021}, {{0, text(30009)}, {1, text(30008)}});
    case K::kMacroInstanceName:
        return new (std::nothrow) SingleLineStringPropTpl({0x8000000B, 0, 0, "", 20001}, 40);
    case K::kKnobName:
        return new (std::nothrow) SingleLineStringPropTpl({1, 3, 0, "", 20001}, 32);
    case K::kKnobMin:
        return new (std::nothrow) FloatPropTpl({2, 0, 0, "", 20014});
    case K::kKnobMax:
        return new (std::nothrow) FloatPropTpl({3, 0, 0, "", 20015});
    case K::kKnobPos:
        return new (std::nothrow) FloatRangePropTpl({4, 0, 0, "", 20016}, 0.0, 1.0);
    case K::kLayerCount:
        return new (std::nothrow) IntegerRangePropTpl({1, 0, 0, "", 20010}, 1, 1024);
    case K::kMaxEvents:
        return new (std::nothrow) IntegerRangePropTpl({1, 0, 0, "", 20019}, 1, 1024);
    }
    // Reached by a number outside the enumeration; the caller sees the same null as for a failed
    // allocation.
    return nullptr;
}

void addStandardTemplates(PropertyTemplateSet& set, std::initializer_list<StandardTemplate> kinds)
{
    PropertyGroup* main = set.findOrAddGroup(kMainGroup, kMainGroupName);
    if (main == nullptr)
        return;
    // For three kinds the indexes are 0, 1 and 2 in the order given, but the group's first
    // template is the last one added. A kind that could not be made leaves no gap, as the next one
    // takes its index.
    for (StandardTemplate kind : kinds)
        if (PropertyTemplate* made = makeStandardTemplate(kind))
            set.addTemplate(*main, made);
}

} // namespace OV::SD
