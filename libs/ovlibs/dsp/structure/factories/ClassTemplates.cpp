// The templates each factory builds into its class's set, in build order.

#include "dsp/structure/factories/ImplModuleFactory.h"
#include "dsp/structure/factories/ModuleClasses.h"
#include "dsp/structure/properties/StandardTemplates.h"

namespace OV::SD {

namespace {

using K = StandardTemplate;

// The one type id here that brings in a second template set; filling and emptying both branch on
// it, so the second set is cleared along with the first.
constexpr int32_t kInstrumentMacroType = 7;

// The three templates that pins and fibers share, in this order; the caller appends the name
// template that suits its class.
void addPinIdentity(PropertyTemplateSet& set) { addStandardTemplates(set, {K::kDescription, K::kPinId, K::kPinUnnamedId}); }

// The identity followed by the pin name, four templates in all; whatever a case adds afterwards
// comes behind them.
void addPinSet(PropertyTemplateSet& set)
{
    addPinIdentity(set);
    addStandardTemplates(set, {K::kPinName});
}

// Puts description, precision and signal type at the front, so it suits only those cases where
// nothing has to stand between the three.
void addScalar(PropertyTemplateSet& set) { addStandardTemplates(set, {K::kDescription, K::kFPPrecision, K::kSignalType}); }

// Both sets under the macro's one flag, in the order the two builders interleave.
void buildInstrumentMacro(PropertyTemplateSet& definition)
{
    // The caller hands in only the definition set, so the instance set is fetched from the class
    // itself. In the end seven templates are requested for the definition, from the precision to
    // the solid flag, and two for the instance, its description and its name.
    PropertyTemplateSet& instance = InstrumentMacro::secondClassTemplates();
    addStandardTemplates(instance, {K::kDescription});
    addStandardTemplates(definition, {K::kMacroFPPrecision, K::kDescription, K::kMacroTypeName, K::kMacroLook,
                                      K::kMacroPinAlignment, K::kMacroIcon});
    addStandardTemplates(instance, {K::kMacroInstanceName});
    addStandardTemplates(definition, {K::kMacroIsSolid});
}

} // namespace

// False for the ids 10000 to 21003, both ends included: 50 and 30003 answer true, 10000 and 21003
// answer false. The quick bus ids from 0x7FFF0002 lie above the range and answer true.
bool hasBuiltFlag(int32_t typeId) { return typeId < 10000 || typeId > 21003; }

// Adds to the set without emptying it first. The order of the names in a case is the build order,
// so moving a name or swapping a helper call changes the result. An id without a case still gets a
// description from the default branch.
void fillClassTemplates(int32_t typeId, PropertyTemplateSet& set)
{
    switch (typeId) {
    case 1:
    case 0x7FFF0010:
        addScalar(set);
        addStandardTemplates(set, {K::kConstValue});
        break;
    case 2:
    case 3:
        addScalar(set);
        addStandardTemplates(set, {K::kKeylessInputCount});
        break;
    case 4: case 5: case 10: case 17: case 18: case 22: case 23: case 34: case 35: case 36: case 38: case 40:
    case 45: case 47:
        addScalar(set);
        break;
    case 6:
        addStandardTemplates(set, {K::kDescription, K::kKnobName, K::kKnobMin, K::kKnobMax, K::kKnobPos});
        break;
    case kInstrumentMacroType:
        buildInstrumentMacro(set);
        break;
    case 11:
        // The input count stands between the description and the precision, so addScalar would
        // give another order.
        addStandardTemplates(set, {K::kDescription, K::kInputCount, K::kFPPrecision, K::kSignalType});
        break;
    case 13:
        addScalar(set);
        addStandardTemplates(set, {K::kCompareCriterion});
        break;
    case 16:
        addScalar(set);
        addStandardTemplates(set, {K::kCompareSignCriterion});
        break;
    case 19: case 20: case 21: case 30:
        addStandardTemplates(set, {K::kDescription, K::kFPPrecision});
        break;
    case 27: case 28: case 29:
        addStandardTemplates(set, {K::kDescription, K::kKeylessInputCount});
        break;
    case 31:
        addStandardTemplates(set, {K::kDescription, K::kLayerCount});
        break;
    case 32:
        addStandardTemplates(set, {K::kDescription, K::kMDEDataMode, K::kMDEEventMode});
        break;
    case 33:
        addScalar(set);
        addStandardTemplates(set, {K::kMDEDataMode, K::kMDEEventMode});
        break;
    case 37:
        addStandardTemplates(set, {K::kDescription, K::kMaxEvents});
        break;
    case 41:
        addStandardTemplates(set, {K::kDescription, K::kInputCount});
        break;
    case 44:
        addScalar(set);
        addStandardTemplates(set, {K::kArraySize});
        break;
    case 46:
        addScalar(set);
        addStandardTemplates(set, {K::kConnectionType});
        break;
    case 48:
        addStandardTemplates(set, {K::kDescription, K::kExpLogBase, K::kLogPrecision});
        break;
    case 49:
        addStandardTemplates(set, {K::kDescription, K::kExpLogBase, K::kExpPrecision});
        break;
    case 50:
        addStandardTemplates(set, {K::kDescription, K::kFPPrecision, K::kInitArrayData});
        break;
    case 10000: case 11000:
        addPinSet(set);
        addStandardTemplates(set, {K::kFPPrecision, K::kSignalType});
        break;
    case 10001: case 11001:
        addPinSet(set);
        addStandardTemplates(set, {K::kFPPrecision, K::kSignalType, K::kConnectionType});
        break;
    case 12002:
        addPinSet(set);
        addStandardTemplates(set, {K::kInputEventMode});
        break;
    case 12003:
        addPinSet(set);
        addStandardTemplates(set, {K::kFPPrecision, K::kTableDecompose});
        break;
    case 13002:
        addPinSet(set);
        addStandardTemplates(set, {K::kInputEventMode, K::kAllowAudioEvents});
        break;
    case 14000: case 15000:
        // Takes the identity alone, because a fiber carries kFiberName where a pin carries
        // kPinName.
        addPinIdentity(set);
        addStandardTemplates(set, {K::kFiberName, K::kFPPrecision, K::kSignalType});
        break;
    case 14003: case 15003:
        addPinIdentity(set);
        addStandardTemplates(set, {K::kFiberName});
        break;
    case 20000: case 21000: case 21003:
        addStandardTemplates(set, {K::kDescription, K::kScopedBusName, K::kFPPrecision, K::kSignalType});
        break;
    case 20003:
        addStandardTemplates(set, {K::kDescription, K::kScopedBusName});
        break;
    case 30003:
        addStandardTemplates(set, {K::kDescription, K::kMergeOverridingInput});
        break;
    case 0x7FFF0002:
        addStandardTemplates(set, {K::kDescription, K::kQuickBusName, K::kFPPrecision, K::kSignalType});
        break;
    case 0x7FFF0003: case 0x7FFF0004: case 0x7FFF0005:
        addStandardTemplates(set, {K::kDescription, K::kQuickBusName});
        break;
    default:
        // Catches the pin ids without a case of their own: 12001 gets the four templates of
        // addPinSet, while 12002 and 13002 were matched above. Ids outside the range, such as 24
        // or 20001, get the description only.
        if (typeId >= 10000 && typeId <= 13001)
            addPinSet(set);
        else
            addStandardTemplates(set, {K::kDescription});
        break;
    }
}

void emptyClassTemplates(int32_t typeId, PropertyTemplateSet& set)
{
    // Has to keep step with buildInstrumentMacro, which also fills a set that the caller does not
    // pass.
    set.clear();
    if (typeId == kInstrumentMacroType)
        InstrumentMacro::secondClassTemplates().clear();
}

} // namespace OV::SD
