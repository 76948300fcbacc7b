#pragma once
// The module classes of the modular structure model, each with its factory
// and its property-template set. The factories and sets are program-wide:
// built on first use (the program's start builds them before any other thread
// runs) and never destroyed before exit; a factory fills its class's set
// when initialised and empties it when shut down. Thread of the root.

#include "dsp/structure/core/Module.h"
#include "dsp/structure/factories/ImplModuleFactory.h"

#include <cstdint>
#include <span>

namespace OV::SD {

// The list kind of a pin module's class until its pin base answers it.
template <int32_t Kind>
class PortKindModule : public Module {
public:
    using Module::Module;
    int32_t listKind() const override { return Kind; }
};

// An internal module class with its constant answer.
template <int32_t Constant>
class ConstantInternalModule : public InternalNormalModule {
public:
    using InternalNormalModule::InternalNormalModule;
    int32_t constantQuery() const override { return Constant; }
};

#define OV_SD_MODULE_CLASS(Name, Base, TypeId, NameId, PortKind, StructureKind)                                  \
    class Name : public ImplModule<Name, TypeId, NameId, Base, PortKind, StructureKind> {                         \
    public:                                                                                                      \
        using ImplModule::ImplModule;                                                                            \
        static PropertyTemplateSet& classTemplates()                                                             \
        {                                                                                                        \
            static PropertyTemplateSet templates;                                                                \
            return templates;                                                                                    \
        }                                                                                                        \
    };

namespace IM {
OV_SD_MODULE_CLASS(Const, NormalModule, 1, 10028, 0, 2)
OV_SD_MODULE_CLASS(Add, NormalModule, 2, 10025, 0, 2)
OV_SD_MODULE_CLASS(Mult, NormalModule, 3, 10037, 0, 2)
OV_SD_MODULE_CLASS(Sub, NormalModule, 4, 10038, 0, 2)
OV_SD_MODULE_CLASS(Div, NormalModule, 5, 10039, 0, 2)
OV_SD_MODULE_CLASS(Knob, NormalModule, 6, 10026, 0, 2)
OV_SD_MODULE_CLASS(SampleRateClock, NormalModule, 9, 10029, 0, 2)
OV_SD_MODULE_CLASS(Router, NormalModule, 10, 10030, 0, 2)
OV_SD_MODULE_CLASS(Merge, NormalModule, 11, 10031, 0, 2)
OV_SD_MODULE_CLASS(Compare, NormalModule, 13, 10034, 0, 2)
OV_SD_MODULE_CLASS(CompareSign, NormalModule, 16, 10035, 0, 2)
OV_SD_MODULE_CLASS(InvertSign, NormalModule, 17, 10041, 0, 2)
OV_SD_MODULE_CLASS(Abs, NormalModule, 18, 10042, 0, 2)
OV_SD_MODULE_CLASS(SquareRoot, NormalModule, 19, 10043, 0, 2)
OV_SD_MODULE_CLASS(BinaryExp, NormalModule, 20, 10044, 0, 2)
OV_SD_MODULE_CLASS(BinaryLog, NormalModule, 21, 10045, 0, 2)
OV_SD_MODULE_CLASS(LatchRead, NormalModule, 22, 10033, 0, 2)
OV_SD_MODULE_CLASS(LatchWrite, NormalModule, 23, 10032, 0, 2)
OV_SD_MODULE_CLASS(BitShiftLeft, NormalModule, 24, 10046, 0, 2)
OV_SD_MODULE_CLASS(BitShiftRight, NormalModule, 25, 10047, 0, 2)
OV_SD_MODULE_CLASS(BitNOT, NormalModule, 26, 10048, 0, 2)
OV_SD_MODULE_CLASS(BitAND, NormalModule, 27, 10049, 0, 2)
OV_SD_MODULE_CLASS(BitOR, NormalModule, 28, 10050, 0, 2)
OV_SD_MODULE_CLASS(BitXOR, NormalModule, 29, 10051, 0, 2)
OV_SD_MODULE_CLASS(DenormalCancel, NormalModule, 30, 10052, 0, 2)
OV_SD_MODULE_CLASS(MDERoot, NormalModule, 31, 10053, 0, 2)
OV_SD_MODULE_CLASS(MDEIdx, NormalModule, 32, 10054, 0, 2)
OV_SD_MODULE_CLASS(MDECvt, NormalModule, 33, 10056, 0, 2)
OV_SD_MODULE_CLASS(MDETerm, NormalModule, 34, 10057, 0, 2)
OV_SD_MODULE_CLASS(AEGen, NormalModule, 35, 10058, 0, 2)
OV_SD_MODULE_CLASS(AETerm, NormalModule, 36, 10059, 0, 2)
OV_SD_MODULE_CLASS(ASGen, NormalModule, 37, 10060, 0, 2)
OV_SD_MODULE_CLASS(ASTerm, NormalModule, 38, 10061, 0, 2)
OV_SD_MODULE_CLASS(MDELSel, NormalModule, 39, 10062, 0, 2)
OV_SD_MODULE_CLASS(MDEToL, NormalModule, 40, 10063, 0, 2)
OV_SD_MODULE_CLASS(EventMerge, NormalModule, 41, 10064, 0, 2)
OV_SD_MODULE_CLASS(EventSensitiveBoolCtl, NormalModule, 42, 10065, 0, 2)
OV_SD_MODULE_CLASS(BoolCtlInvert, NormalModule, 43, 10066, 0, 2)
OV_SD_MODULE_CLASS(Array, NormalModule, 44, 10067, 0, 2)
OV_SD_MODULE_CLASS(Index, NormalModule, 45, 10068, 0, 2)
OV_SD_MODULE_CLASS(LatchOrder, NormalModule, 46, 10069, 0, 2)
OV_SD_MODULE_CLASS(ArrayInfo, NormalModule, 47, 10070, 0, 2)
OV_SD_MODULE_CLASS(LogApprox, NormalModule, 48, 10071, 0, 2)
OV_SD_MODULE_CLASS(ExpApprox, NormalModule, 49, 10072, 0, 2)
OV_SD_MODULE_CLASS(InitArray, NormalModule, 50, 10073, 0, 2)
OV_SD_MODULE_CLASS(MacroInputPinScalar, PortKindModule<1>, 10000, 10009, 1, 2)
OV_SD_MODULE_CLASS(MacroInputPinLatchOBC, PortKindModule<1>, 10001, 10010, 1, 2)
OV_SD_MODULE_CLASS(MacroInputPinBoolCtl, PortKindModule<1>, 10002, 10011, 1, 2)
OV_SD_MODULE_CLASS(MacroInputPinMDERoot, PortKindModule<1>, 10003, 10012, 1, 2)
OV_SD_MODULE_CLASS(MacroInputPinAERoot, PortKindModule<1>, 10004, 10014, 1, 2)
OV_SD_MODULE_CLASS(MacroInputPinASRoot, PortKindModule<1>, 10005, 10015, 1, 2)
OV_SD_MODULE_CLASS(MacroInputPinMDELSel, PortKindModule<1>, 10006, 10013, 1, 2)
OV_SD_MODULE_CLASS(MacroInputPinBundle, PortKindModule<1>, 10007, 10016, 1, 2)
OV_SD_MODULE_CLASS(MacroOutputPinScalar, PortKindModule<2>, 11000, 10017, 2, 2)
OV_SD_MODULE_CLASS(MacroOutputPinLatchOBC, PortKindModule<2>, 11001, 10018, 2, 2)
OV_SD_MODULE_CLASS(MacroOutputPinBoolCtl, PortKindModule<2>, 11002, 10019, 2, 2)
OV_SD_MODULE_CLASS(MacroOutputPinMDERoot, PortKindModule<2>, 11003, 10020, 2, 2)
OV_SD_MODULE_CLASS(MacroOutputPinAERoot, PortKindModule<2>, 11004, 10022, 2, 2)
OV_SD_MODULE_CLASS(MacroOutputPinASRoot, PortKindModule<2>, 11005, 10023, 2, 2)
OV_SD_MODULE_CLASS(MacroOutputPinMDELSel, PortKindModule<2>, 11006, 10021, 2, 2)
OV_SD_MODULE_CLASS(MacroOutputPinBundle, PortKindModule<2>, 11007, 10024, 2, 2)
OV_SD_MODULE_CLASS(InstrInputPinFloat, PortKindModule<1>, 12000, 10000, 1, 2)
OV_SD_MODULE_CLASS(InstrInputPinInt, PortKindModule<1>, 12001, 10001, 1, 2)
OV_SD_MODULE_CLASS(V4QModuleInputPin, PortKindModule<1>, 12002, 10004, 1, 2)
OV_SD_MODULE_CLASS(InstrOutputPinFloat, PortKindModule<2>, 13000, 10002, 2, 2)
OV_SD_MODULE_CLASS(InstrOutputPinInt, PortKindModule<2>, 13001, 10003, 2, 2)
OV_SD_MODULE_CLASS(V4QModuleOutputPin, PortKindModule<2>, 13002, 10006, 2, 2)
OV_SD_MODULE_CLASS(BundleMUXFiberDefScalar, PortKindModule<1>, 14000, 10087, 1, 3)
OV_SD_MODULE_CLASS(BundleMUXFiberDefBundle, PortKindModule<1>, 14003, 10088, 1, 3)
OV_SD_MODULE_CLASS(BundleDMXFiberPickupScalar, PortKindModule<2>, 15000, 10089, 2, 4)
OV_SD_MODULE_CLASS(BundleDMXFiberPickupBundle, PortKindModule<2>, 15003, 10090, 2, 4)
OV_SD_MODULE_CLASS(BundleMUX, NormalModule, 30000, 10082, 0, 2)
OV_SD_MODULE_CLASS(BundleDMX, NormalModule, 30001, 10083, 0, 2)
OV_SD_MODULE_CLASS(BundleFreeze, NormalModule, 30002, 10084, 0, 2)
OV_SD_MODULE_CLASS(BundleMerge, NormalModule, 30003, 10085, 0, 2)
OV_SD_MODULE_CLASS(BundleSplit, NormalModule, 30004, 10086, 0, 2)
OV_SD_MODULE_CLASS(ScalarQuickBus, ConstantInternalModule<1>, 0x7FFF0002, 10074, 0, 2)
OV_SD_MODULE_CLASS(OBCQuickBus, ConstantInternalModule<1>, 0x7FFF0003, 10074, 0, 2)
OV_SD_MODULE_CLASS(BoolCtlQuickBus, ConstantInternalModule<1>, 0x7FFF0004, 10074, 0, 2)
OV_SD_MODULE_CLASS(BundleQuickBus, ConstantInternalModule<1>, 0x7FFF0005, 10074, 0, 2)
OV_SD_MODULE_CLASS(QuickConst, ConstantInternalModule<3>, 0x7FFF0010, 10028, 0, 2)

// The table-reference input pin shares its set with its base.
class V4QTableRefInputPinModuleBase : public PortKindModule<1> {
public:
    using PortKindModule::PortKindModule;
    static PropertyTemplateSet& classTemplates()
    {
        static PropertyTemplateSet templates;
        return templates;
    }
};
class V4QModuleROTableRefInputPin
    : public ImplModule<V4QModuleROTableRefInputPin, 12003, 10005, V4QTableRefInputPinModuleBase, 1, 2> {
public:
    using ImplModule::ImplModule;
};
} // namespace IM

OV_SD_MODULE_CLASS(ScopedBusDistrDefScalar, NormalModule, 20000, 10075, 0, 2)
OV_SD_MODULE_CLASS(ScopedBusDistrDefBundle, NormalModule, 20003, 10076, 0, 2)
OV_SD_MODULE_CLASS(ScopedBusSingleReceptDefScalar, NormalModule, 21000, 10077, 0, 2)
OV_SD_MODULE_CLASS(ScopedBusSingleReceptDefBundle, NormalModule, 21003, 10078, 0, 2)
OV_SD_MODULE_CLASS(ScopedBusPickup, ConstantInternalModule<1>, 0x7FFF0020, 10080, 0, 2)
OV_SD_MODULE_CLASS(ScopedBusTap, ConstantInternalModule<1>, 0x7FFF0021, 10081, 0, 2)
OV_SD_MODULE_CLASS(ScopedBusSend, ConstantInternalModule<1>, 0x7FFF0022, 10079, 0, 2)

#undef OV_SD_MODULE_CLASS

// The instrument macro keeps two sets, filled once per process by its factory.
class InstrumentMacro : public ImplModule<InstrumentMacro, 7, 10027, NormalModule, 0, 2> {
public:
    using ImplModule::ImplModule;
    static PropertyTemplateSet& classTemplates();
    static PropertyTemplateSet& secondClassTemplates();
    PropertyTemplateSet& secondPropertyTemplates() { return secondClassTemplates(); }
};

// The 90 factories in ascending type id.
std::span<ModuleFactory* const> moduleFactories();
// The factory of the type id; null for an id no class has.
ModuleFactory* findModuleFactory(int32_t typeId);

} // namespace OV::SD
