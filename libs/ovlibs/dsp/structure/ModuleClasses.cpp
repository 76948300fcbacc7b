/*
 * Holds the program's table of module factories and the lookup that turns a type id into one of
 * them. The first call to moduleFactories() builds the table and, through factory(), one static
 * factory object per row. findModuleFactory() then does a binary search over it, which works only
 * while the rows stay in ascending type id. Building the table doesn't initialise the factories:
 * names and property templates appear only once initialize() is called on each.
 */
#include "dsp/structure/ModuleClasses.h"

#include "dsp/structure/ImplModuleFactory.h"

#include <algorithm>
#include <array>
#include <utility>

namespace OV::SD {

namespace {

// Each distinct set of arguments is its own instantiation with its own static object, so the same
// row gives the same pointer on every call. The object belongs to this function and must not be
// deleted by the receiver.
template <class Class, int32_t TypeId, int32_t NameId, int32_t PortKind, int32_t StructureKind>
ModuleFactory* factory()
{
    static ImplModuleFactory<Class, TypeId, NameId, PortKind, StructureKind> instance;
    return &instance;
}

} // namespace

// Defined here rather than in the class, unlike the lists made by the macro. Being a
// function-local static, the list exists from the first call on, whatever the order in which other
// statics are built.
PropertyTemplateSet& InstrumentMacro::classTemplates()
{
    static PropertyTemplateSet templates;
    return templates;
}

// A separate object from the first list: filling or emptying one leaves the other as it is.
PropertyTemplateSet& InstrumentMacro::secondClassTemplates()
{
    static PropertyTemplateSet templates;
    return templates;
}

std::span<ModuleFactory* const> moduleFactories()
{
    // Each row reads class, type id, name id, port kind, structure kind. Input pins have port kind
    // 1, output pins 2 and ordinary modules 0; the fiber definitions use 1 with structure kind 3
    // and the fiber pickups 2 with 4. Name ids may repeat, as the four quick buses share 10074,
    // but type ids must not. A new row goes in at its sorted place and the size 90 goes up with
    // it: too many rows don't compile, while too few leave null pointers at the end that the
    // search would dereference.
    static const std::array<ModuleFactory*, 90> factories = {
        factory<IM::Const, 1, 10028, 0, 2>(),
        factory<IM::Add, 2, 10025, 0, 2>(),
        factory<IM::Mult, 3, 10037, 0, 2>(),
        factory<IM::Sub, 4, 10038, 0, 2>(),
        factory<IM::Div, 5, 10039, 0, 2>(),
        factory<IM::Knob, 6, 10026, 0, 2>(),
        factory<InstrumentMacro, 7, 10027, 0, 2>(),
        factory<IM::SampleRateClock, 9, 10029, 0, 2>(),
        factory<IM::Router, 10, 10030, 0, 2>(),
        factory<IM::Merge, 11, 10031, 0, 2>(),
        factory<IM::Compare, 13, 10034, 0, 2>(),
        factory<IM::CompareSign, 16, 10035, 0, 2>(),
        factory<IM::InvertSign, 17, 10041, 0, 2>(),
        factory<IM::Abs, 18, 10042, 0, 2>(),
        factory<IM::SquareRoot, 19, 10043, 0, 2>(),
        factory<IM::BinaryExp, 20, 10044, 0, 2>(),
        factory<IM::BinaryLog, 21, 10045, 0, 2>(),
        factory<IM::LatchRead, 22, 10033, 0, 2>(),
        factory<IM::LatchWrite, 23, 10032, 0, 2>(),
        factory<IM::BitShiftLeft, 24, 10046, 0, 2>(),
        factory<IM::BitShiftRight, 25, 10047, 0, 2>(),
        factory<IM::BitNOT, 26, 10048, 0, 2>(),
        factory<IM::BitAND, 27, 10049, 0, 2>(),
        factory<IM::BitOR, 28, 10050, 0, 2>(),
        factory<IM::BitXOR, 29, 10051, 0, 2>(),
        factory<IM::DenormalCancel, 30, 10052, 0, 2>(),
        factory<IM::MDERoot, 31, 10053, 0, 2>(),
        factory<IM::MDEIdx, 32, 10054, 0, 2>(),
        factory<IM::MDECvt, 33, 10056, 0, 2>(),
        factory<IM::MDETerm, 34, 10057, 0, 2>(),
        factory<IM::AEGen, 35, 10058, 0, 2>(),
        factory<IM::AETerm, 36, 10059, 0, 2>(),
        factory<IM::ASGen, 37, 10060, 0, 2>(),
        factory<IM::ASTerm, 38, 10061, 0, 2>(),
        factory<IM::MDELSel, 39, 10062, 0, 2>(),
        factory<IM::MDEToL, 40, 10063, 0, 2>(),
        factory<IM::EventMerge, 41, 10064, 0, 2>(),
        factory<IM::EventSensitiveBoolCtl, 42, 10065, 0, 2>(),
        factory<IM::BoolCtlInvert, 43, 10066, 0, 2>(),
        factory<IM::Array, 44, 10067, 0, 2>(),
        factory<IM::Index, 45, 10068, 0, 2>(),
        factory<IM::LatchOrder, 46, 10069, 0, 2>(),
        factory<IM::ArrayInfo, 47, 10070, 0, 2>(),
        factory<IM::LogApprox, 48, 10071, 0, 2>(),
        factory<IM::ExpApprox, 49, 10072, 0, 2>(),
        factory<IM::InitArray, 50, 10073, 0, 2>(),
        factory<IM::MacroInputPinScalar, 10000, 10009, 1, 2>(),
        factory<IM::MacroInputPinLatchOBC, 10001, 10010, 1, 2>(),
        factory<IM::MacroInputPinBoolCtl, 10002, 10011, 1, 2>(),
        factory<IM::MacroInputPinMDERoot, 10003, 10012, 1, 2>(),
        factory<IM::MacroInputPinAERoot, 10004, 10014, 1, 2>(),
        factory<IM::MacroInputPinASRoot, 10005, 10015, 1, 2>(),
        factory<IM::MacroInputPinMDELSel, 10006, 10013, 1, 2>(),
        factory<IM::MacroInputPinBundle, 10007, 10016, 1, 2>(),
        factory<IM::MacroOutputPinScalar, 11000, 10017, 2, 2>(),
        factory<IM::MacroOutputPinLatchOBC, 11001, 10018, 2, 2>(),
        factory<IM::MacroOutputPinBoolCtl, 11002, 10019, 2, 2>(),
        factory<IM::MacroOutputPinMDERoot, 11003, 10020, 2, 2>(),
        factory<IM::MacroOutputPinAERoot, 11004, 10022, 2, 2>(),
        factory<IM::MacroOutputPinASRoot, 11005, 10023, 2, 2>(),
        factory<IM::MacroOutputPinMDELSel, 11006, 10021, 2, 2>(),
        factory<IM::MacroOutputPinBundle, 11007, 10024, 2, 2>(),
        factory<IM::InstrInputPinFloat, 12000, 10000, 1, 2>(),
        factory<IM::InstrInputPinInt, 12001, 10001, 1, 2>(),
        factory<IM::V4QModuleInputPin, 12002, 10004, 1, 2>(),
        factory<IM::V4QModuleROTableRefInputPin, 12003, 10005, 1, 2>(),
        factory<IM::InstrOutputPinFloat, 13000, 10002, 2, 2>(),
        factory<IM::InstrOutputPinInt, 13001, 10003, 2, 2>(),
        factory<IM::V4QModuleOutputPin, 13002, 10006, 2, 2>(),
        factory<IM::BundleMUXFiberDefScalar, 14000, 10087, 1, 3>(),
        factory<IM::BundleMUXFiberDefBundle, 14003, 10088, 1, 3>(),
        factory<IM::BundleDMXFiberPickupScalar, 15000, 10089, 2, 4>(),
        factory<IM::BundleDMXFiberPickupBundle, 15003, 10090, 2, 4>(),
        factory<ScopedBusDistrDefScalar, 20000, 10075, 0, 2>(),
        factory<ScopedBusDistrDefBundle, 20003, 10076, 0, 2>(),
        factory<ScopedBusSingleReceptDefScalar, 21000, 10077, 0, 2>(),
        factory<ScopedBusSingleReceptDefBundle, 21003, 10078, 0, 2>(),
        factory<IM::BundleMUX, 30000, 10082, 0, 2>(),
        factory<IM::BundleDMX, 30001, 10083, 0, 2>(),
        factory<IM::BundleFreeze, 30002, 10084, 0, 2>(),
        factory<IM::BundleMerge, 30003, 10085, 0, 2>(),
        factory<IM::BundleSplit, 30004, 10086, 0, 2>(),
        factory<IM::ScalarQuickBus, 0x7FFF0002, 10074, 0, 2>(),
        factory<IM::OBCQuickBus, 0x7FFF0003, 10074, 0, 2>(),
        factory<IM::BoolCtlQuickBus, 0x7FFF0004, 10074, 0, 2>(),
        factory<IM::BundleQuickBus, 0x7FFF0005, 10074, 0, 2>(),
        factory<IM::QuickConst, 0x7FFF0010, 10028, 0, 2>(),
        factory<ScopedBusPickup, 0x7FFF0020, 10080, 0, 2>(),
        factory<ScopedBusTap, 0x7FFF0021, 10081, 0, 2>(),
        factory<ScopedBusSend, 0x7FFF0022, 10079, 0, 2>(),
    };
    // The span views the static array, so it stays valid after the return.
    return factories;
}

// Can be called before any factory is initialised, since getTypeId() returns a compile-time
// constant.
ModuleFactory* findModuleFactory(int32_t typeId)
{
    const std::span<ModuleFactory* const> all = moduleFactories();
    // Finds the first factory whose id is not below the one asked for. The ids have gaps, so this
    // may be a neighbour: asking for 8 lands on 9.
    const auto found = std::lower_bound(all.begin(), all.end(), typeId,
                                        [](const ModuleFactory* f, int32_t id) { return f->getTypeId() < id; });
    // The end test has to come first, because an id above the last row yields end(), which must
    // not be dereferenced. The id comparison then turns a neighbour into null.
    return found != all.end() && (*found)->getTypeId() == typeId ? *found : nullptr;
}

} // namespace OV::SD
