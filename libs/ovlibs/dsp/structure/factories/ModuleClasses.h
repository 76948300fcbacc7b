#pragma once
// The module classes of the modular structure model, each with its factory
// and its property-template set. The factories and sets are program-wide:
// built on first use (the program's start builds them before any other thread
// runs) and never destroyed before exit; a factory fills its class's set
// when initialised and empties it when shut down. Thread of the root.

#include "dsp/structure/bundles/BundleModules.h"
#include "dsp/structure/buses/QuickBus.h"
#include "dsp/structure/buses/ScopedBuses.h"
#include "dsp/structure/core/Module.h"
#include "dsp/structure/factories/ImplModuleFactory.h"
#include "dsp/structure/macros/InstrumentMacro.h"
#include "dsp/structure/operations/ArithmeticModules.h"
#include "dsp/structure/operations/ControlModules.h"
#include "dsp/structure/operations/MemoryModules.h"
#include "dsp/structure/pins/PinModules.h"
#include "dsp/structure/pins/ScalarPins.h"
#include "dsp/structure/pins/V4QPorts.h"

#include <cstdint>
#include <span>

namespace OV::SD {


namespace IM {
OV_SD_MODULE_CLASS(MacroInputPinScalar, 10000, 10009, 1, 2, ScalarPin<MacroInputPinModuleBase>)
OV_SD_MODULE_CLASS(MacroInputPinLatchOBC, 10001, 10010, 1, 2, LatchPin<MacroInputPinModuleBase>)
OV_SD_MODULE_CLASS(MacroInputPinBoolCtl, 10002, 10011, 1, 2, ImplPinModuleBase<MacroInputPinModuleBase, kBoolCtlSignal, 0>)
OV_SD_MODULE_CLASS(MacroInputPinMDERoot, 10003, 10012, 1, 2, ImplPinModuleBase<MacroInputPinModuleBase, kMDERootSignal, 0>)
OV_SD_MODULE_CLASS(MacroInputPinAERoot, 10004, 10014, 1, 2, ImplPinModuleBase<MacroInputPinModuleBase, kAERootSignal, 0>)
OV_SD_MODULE_CLASS(MacroInputPinASRoot, 10005, 10015, 1, 2, ImplPinModuleBase<MacroInputPinModuleBase, kASRootSignal, 0>)
OV_SD_MODULE_CLASS(MacroInputPinMDELSel, 10006, 10013, 1, 2, ImplPinModuleBase<MacroInputPinModuleBase, kMDELSelSignal, 0>)
OV_SD_MODULE_CLASS(MacroInputPinBundle, 10007, 10016, 1, 2, ImplPinModuleBase<MacroInputPinModuleBase, kBundleSignal, 0>)
OV_SD_MODULE_CLASS(MacroOutputPinScalar, 11000, 10017, 2, 2, ScalarPin<OutputPinModuleBase>)
OV_SD_MODULE_CLASS(MacroOutputPinLatchOBC, 11001, 10018, 2, 2, LatchPin<OutputPinModuleBase>)
OV_SD_MODULE_CLASS(MacroOutputPinBoolCtl, 11002, 10019, 2, 2, ImplPinModuleBase<OutputPinModuleBase, kBoolCtlSignal, 0>)
OV_SD_MODULE_CLASS(MacroOutputPinMDERoot, 11003, 10020, 2, 2, ImplPinModuleBase<OutputPinModuleBase, kMDERootSignal, 0>)
OV_SD_MODULE_CLASS(MacroOutputPinAERoot, 11004, 10022, 2, 2, ImplPinModuleBase<OutputPinModuleBase, kAERootSignal, 0>)
OV_SD_MODULE_CLASS(MacroOutputPinASRoot, 11005, 10023, 2, 2, ImplPinModuleBase<OutputPinModuleBase, kASRootSignal, 0>)
OV_SD_MODULE_CLASS(MacroOutputPinMDELSel, 11006, 10021, 2, 2, ImplPinModuleBase<OutputPinModuleBase, kMDELSelSignal, 0>)
OV_SD_MODULE_CLASS(MacroOutputPinBundle, 11007, 10024, 2, 2, ImplPinModuleBase<OutputPinModuleBase, kBundleSignal, 0>)
OV_SD_MODULE_CLASS(InstrInputPinFloat, 12000, 10000, 1, 2, ImplPinModuleBase<SingleInputPinModuleBase, kFloatSignal, 2>)
OV_SD_MODULE_CLASS(InstrInputPinInt, 12001, 10001, 1, 2, ImplPinModuleBase<SingleInputPinModuleBase, kIntSignal, 0>)
OV_SD_MODULE_CLASS(InstrOutputPinFloat, 13000, 10002, 2, 2, ImplPinModuleBase<OutputPinModuleBase, kFloatSignal, 2>)
OV_SD_MODULE_CLASS(InstrOutputPinInt, 13001, 10003, 2, 2, ImplPinModuleBase<OutputPinModuleBase, kIntSignal, 0>)
} // namespace IM

// The 90 factories in ascending type id.
std::span<ModuleFactory* const> moduleFactories();
// The factory of the type id; null for an id no class has.
ModuleFactory* findModuleFactory(int32_t typeId);

} // namespace OV::SD
