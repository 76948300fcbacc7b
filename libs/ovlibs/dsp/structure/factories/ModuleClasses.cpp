#include "dsp/structure/factories/ModuleClasses.h"

#include <algorithm>
#include <array>

namespace OV::SD {

namespace {

template <class Class>
ModuleFactory* factory()
{
    return &Class::Factory::instance();
}

} // namespace

std::span<ModuleFactory* const> moduleFactories()
{
    static const std::array<ModuleFactory*, 90> factories = {
        factory<IM::Const>(),
        factory<IM::Add>(),
        factory<IM::Mult>(),
        factory<IM::Sub>(),
        factory<IM::Div>(),
        factory<IM::Knob>(),
        factory<InstrumentMacro>(),
        factory<IM::SampleRateClock>(),
        factory<IM::Router>(),
        factory<IM::Merge>(),
        factory<IM::Compare>(),
        factory<IM::CompareSign>(),
        factory<IM::InvertSign>(),
        factory<IM::Abs>(),
        factory<IM::SquareRoot>(),
        factory<IM::BinaryExp>(),
        factory<IM::BinaryLog>(),
        factory<IM::LatchRead>(),
        factory<IM::LatchWrite>(),
        factory<IM::BitShiftLeft>(),
        factory<IM::BitShiftRight>(),
        factory<IM::BitNOT>(),
        factory<IM::BitAND>(),
        factory<IM::BitOR>(),
        factory<IM::BitXOR>(),
        factory<IM::DenormalCancel>(),
        factory<IM::MDERoot>(),
        factory<IM::MDEIdx>(),
        factory<IM::MDECvt>(),
        factory<IM::MDETerm>(),
        factory<IM::AEGen>(),
        factory<IM::AETerm>(),
        factory<IM::ASGen>(),
        factory<IM::ASTerm>(),
        factory<IM::MDELSel>(),
        factory<IM::MDEToL>(),
        factory<IM::EventMerge>(),
        factory<IM::EventSensitiveBoolCtl>(),
        factory<IM::BoolCtlInvert>(),
        factory<IM::Array>(),
        factory<IM::Index>(),
        factory<IM::LatchOrder>(),
        factory<IM::ArrayInfo>(),
        factory<IM::LogApprox>(),
        factory<IM::ExpApprox>(),
        factory<IM::InitArray>(),
        factory<IM::MacroInputPinScalar>(),
        factory<IM::MacroInputPinLatchOBC>(),
        factory<IM::MacroInputPinBoolCtl>(),
        factory<IM::MacroInputPinMDERoot>(),
        factory<IM::MacroInputPinAERoot>(),
        factory<IM::MacroInputPinASRoot>(),
        factory<IM::MacroInputPinMDELSel>(),
        factory<IM::MacroInputPinBundle>(),
        factory<IM::MacroOutputPinScalar>(),
        factory<IM::MacroOutputPinLatchOBC>(),
        factory<IM::MacroOutputPinBoolCtl>(),
        factory<IM::MacroOutputPinMDERoot>(),
        factory<IM::MacroOutputPinAERoot>(),
        factory<IM::MacroOutputPinASRoot>(),
        factory<IM::MacroOutputPinMDELSel>(),
        factory<IM::MacroOutputPinBundle>(),
        factory<IM::InstrInputPinFloat>(),
        factory<IM::InstrInputPinInt>(),
        factory<IM::V4QModuleInputPin>(),
        factory<IM::V4QModuleROTableRefInputPin>(),
        factory<IM::InstrOutputPinFloat>(),
        factory<IM::InstrOutputPinInt>(),
        factory<IM::V4QModuleOutputPin>(),
        factory<IM::BundleMUXFiberDefScalar>(),
        factory<IM::BundleMUXFiberDefBundle>(),
        factory<IM::BundleDMXFiberPickupScalar>(),
        factory<IM::BundleDMXFiberPickupBundle>(),
        factory<ScopedBusDistrDefScalar>(),
        factory<ScopedBusDistrDefBundle>(),
        factory<ScopedBusSingleReceptDefScalar>(),
        factory<ScopedBusSingleReceptDefBundle>(),
        factory<IM::BundleMUX>(),
        factory<IM::BundleDMX>(),
        factory<IM::BundleFreeze>(),
        factory<IM::BundleMerge>(),
        factory<IM::BundleSplit>(),
        factory<IM::ScalarQuickBus>(),
        factory<IM::OBCQuickBus>(),
        factory<IM::BoolCtlQuickBus>(),
        factory<IM::BundleQuickBus>(),
        factory<IM::QuickConst>(),
        factory<ScopedBusPickup>(),
        factory<ScopedBusTap>(),
        factory<ScopedBusSend>(),
    };
    return factories;
}

ModuleFactory* findModuleFactory(int32_t typeId)
{
    const std::span<ModuleFactory* const> all = moduleFactories();
    const auto found = std::lower_bound(all.begin(), all.end(), typeId,
                                        [](const ModuleFactory* f, int32_t id) { return f->getTypeId() < id; });
    return found != all.end() && (*found)->getTypeId() == typeId ? *found : nullptr;
}

} // namespace OV::SD
