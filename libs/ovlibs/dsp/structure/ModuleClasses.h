/*
 * Declares a class for each kind of module, nearly all stamped out by one macro because they
 * differ only in name and in the property-template list they own. A static accessor lets the
 * factory reach the list without an object, and a virtual one lets code holding a Module reach the
 * same list. The numeric ids aren't here: they are tied to the classes in the table behind
 * moduleFactories(). Callers get a factory from findModuleFactory(), initialise it and then create
 * modules through it.
 */
#pragma once
// The module classes of the modular structure model, each with its factory
// and its property-template list. The factories and lists are program-wide:
// built on first use (the program's start builds them before any other thread
// runs) and never destroyed before exit; a factory fills its class's list
// when initialised and empties it when shut down. UI thread.

#include "dsp/structure/StructureModule.h"

#include <cstdint>
#include <span>

namespace OV::SD {

// The static list sits inside each generated class's own function, so every class gets a separate
// one, shared by all its instances; a change made through one module shows in the others. The
// inherited constructors let the factory build the class from an owner alone. The expansion ends
// in its own semicolon, so the uses below carry none.
#define OV_SD_MODULE_CLASS(Name)                                                                                     \
    class Name : public Module {                                                                                     \
    public:                                                                                                          \
        using Module::Module;                                                                                        \
        static PropertyTemplateSet& classTemplates()                                                                \
        {                                                                                                            \
            static PropertyTemplateSet templates;                                                                   \
            return templates;                                                                                        \
        }                                                                                                            \
        PropertyTemplateSet& propertyTemplates() override { return classTemplates(); }                              \
    };

namespace IM {
// A line here only makes the type. To be found by id, the class also needs a row in the factory
// table; without one it still compiles, but findModuleFactory() can't return it.
OV_SD_MODULE_CLASS(Const)
OV_SD_MODULE_CLASS(Add)
OV_SD_MODULE_CLASS(Mult)
OV_SD_MODULE_CLASS(Sub)
OV_SD_MODULE_CLASS(Div)
OV_SD_MODULE_CLASS(Knob)
OV_SD_MODULE_CLASS(SampleRateClock)
OV_SD_MODULE_CLASS(Router)
OV_SD_MODULE_CLASS(Merge)
OV_SD_MODULE_CLASS(Compare)
OV_SD_MODULE_CLASS(CompareSign)
OV_SD_MODULE_CLASS(InvertSign)
OV_SD_MODULE_CLASS(Abs)
OV_SD_MODULE_CLASS(SquareRoot)
OV_SD_MODULE_CLASS(BinaryExp)
OV_SD_MODULE_CLASS(BinaryLog)
OV_SD_MODULE_CLASS(LatchRead)
OV_SD_MODULE_CLASS(LatchWrite)
OV_SD_MODULE_CLASS(BitShiftLeft)
OV_SD_MODULE_CLASS(BitShiftRight)
OV_SD_MODULE_CLASS(BitNOT)
OV_SD_MODULE_CLASS(BitAND)
OV_SD_MODULE_CLASS(BitOR)
OV_SD_MODULE_CLASS(BitXOR)
OV_SD_MODULE_CLASS(DenormalCancel)
OV_SD_MODULE_CLASS(MDERoot)
OV_SD_MODULE_CLASS(MDEIdx)
OV_SD_MODULE_CLASS(MDECvt)
OV_SD_MODULE_CLASS(MDETerm)
OV_SD_MODULE_CLASS(AEGen)
OV_SD_MODULE_CLASS(AETerm)
OV_SD_MODULE_CLASS(ASGen)
OV_SD_MODULE_CLASS(ASTerm)
OV_SD_MODULE_CLASS(MDELSel)
OV_SD_MODULE_CLASS(MDEToL)
OV_SD_MODULE_CLASS(EventMerge)
OV_SD_MODULE_CLASS(EventSensitiveBoolCtl)
OV_SD_MODULE_CLASS(BoolCtlInvert)
OV_SD_MODULE_CLASS(Array)
OV_SD_MODULE_CLASS(Index)
OV_SD_MODULE_CLASS(LatchOrder)
OV_SD_MODULE_CLASS(ArrayInfo)
OV_SD_MODULE_CLASS(LogApprox)
OV_SD_MODULE_CLASS(ExpApprox)
OV_SD_MODULE_CLASS(InitArray)
OV_SD_MODULE_CLASS(MacroInputPinScalar)
OV_SD_MODULE_CLASS(MacroInputPinLatchOBC)
OV_SD_MODULE_CLASS(MacroInputPinBoolCtl)
OV_SD_MODULE_CLASS(MacroInputPinMDERoot)
OV_SD_MODULE_CLASS(MacroInputPinAERoot)
OV_SD_MODULE_CLASS(MacroInputPinASRoot)
OV_SD_MODULE_CLASS(MacroInputPinMDELSel)
OV_SD_MODULE_CLASS(MacroInputPinBundle)
OV_SD_MODULE_CLASS(MacroOutputPinScalar)
OV_SD_MODULE_CLASS(MacroOutputPinLatchOBC)
OV_SD_MODULE_CLASS(MacroOutputPinBoolCtl)
OV_SD_MODULE_CLASS(MacroOutputPinMDERoot)
OV_SD_MODULE_CLASS(MacroOutputPinAERoot)
OV_SD_MODULE_CLASS(MacroOutputPinASRoot)
OV_SD_MODULE_CLASS(MacroOutputPinMDELSel)
OV_SD_MODULE_CLASS(MacroOutputPinBundle)
OV_SD_MODULE_CLASS(InstrInputPinFloat)
OV_SD_MODULE_CLASS(InstrInputPinInt)
OV_SD_MODULE_CLASS(V4QModuleInputPin)
OV_SD_MODULE_CLASS(InstrOutputPinFloat)
OV_SD_MODULE_CLASS(InstrOutputPinInt)
OV_SD_MODULE_CLASS(V4QModuleOutputPin)
OV_SD_MODULE_CLASS(BundleMUXFiberDefScalar)
OV_SD_MODULE_CLASS(BundleMUXFiberDefBundle)
OV_SD_MODULE_CLASS(BundleDMXFiberPickupScalar)
OV_SD_MODULE_CLASS(BundleDMXFiberPickupBundle)
OV_SD_MODULE_CLASS(BundleMUX)
OV_SD_MODULE_CLASS(BundleDMX)
OV_SD_MODULE_CLASS(BundleFreeze)
OV_SD_MODULE_CLASS(BundleMerge)
OV_SD_MODULE_CLASS(BundleSplit)
OV_SD_MODULE_CLASS(ScalarQuickBus)
OV_SD_MODULE_CLASS(OBCQuickBus)
OV_SD_MODULE_CLASS(BoolCtlQuickBus)
OV_SD_MODULE_CLASS(BundleQuickBus)
OV_SD_MODULE_CLASS(QuickConst)

// The table-reference input pin shares its list with its base.
class V4QTableRefInputPinModuleBase : public Module {
public:
    using Module::Module;
    // Written out by hand because the macro can only derive directly from Module.
    static PropertyTemplateSet& classTemplates()
    {
        static PropertyTemplateSet templates;
        return templates;
    }
    PropertyTemplateSet& propertyTemplates() override { return classTemplates(); }
};
// Declares no classTemplates() of its own, so the name resolves to the base's and the factory
// fills the base's list. If a second registered class inherited it too, two factories would fill
// and empty one list.
class V4QModuleROTableRefInputPin : public V4QTableRefInputPinModuleBase {
public:
    using V4QTableRefInputPinModuleBase::V4QTableRefInputPinModuleBase;
};
} // namespace IM

// These classes live outside IM, so the factory table names them without that prefix.
OV_SD_MODULE_CLASS(ScopedBusDistrDefScalar)
OV_SD_MODULE_CLASS(ScopedBusDistrDefBundle)
OV_SD_MODULE_CLASS(ScopedBusSingleReceptDefScalar)
OV_SD_MODULE_CLASS(ScopedBusSingleReceptDefBundle)
OV_SD_MODULE_CLASS(ScopedBusPickup)
OV_SD_MODULE_CLASS(ScopedBusTap)
OV_SD_MODULE_CLASS(ScopedBusSend)

#undef OV_SD_MODULE_CLASS

// The instrument macro keeps two lists, filled once per process by its factory.
class InstrumentMacro : public Module {
public:
    using Module::Module;
    // This is the list the factory passes to fillClassTemplates() and emptyClassTemplates().
    static PropertyTemplateSet& classTemplates();
    // Not among the arguments the factory passes on, so code that needs this list has to ask for
    // it by name.
    static PropertyTemplateSet& secondClassTemplates();
    PropertyTemplateSet& propertyTemplates() override { return classTemplates(); }
    // Like the first list, this one belongs to the class: every instrument macro returns a
    // reference to the same object.
    PropertyTemplateSet& secondPropertyTemplates() { return secondClassTemplates(); }
};

// The 90 factories in ascending type id.
std::span<ModuleFactory* const> moduleFactories();
// The factory of the type id; null for an id no class has.
ModuleFactory* findModuleFactory(int32_t typeId);

} // namespace OV::SD
