/*
 * Gives the bundle modules their pins, names, types and settings. A packer or unpacker looks up
 * the name and type of a fiber pin by its id in the inner structure, where the matching fiber
 * supplies the answer. In the other direction a fiber's notice reaches onPinModuleEvent, which
 * turns it into an event of the outer pin or cuts the outer connection. Merge and Split work with
 * fixed pins instead, and Merge's look follows its one setting.
 */
#include "dsp/structure/bundles/BundleModules.h"

#include "dsp/structure/catalogue/CatalogueText.h"
#include "dsp/structure/core/UndoCommands.h"

namespace OV::SD {

BundleOwnerModule::BundleOwnerModule(Structure* structure, int32_t bundleKind)
    : NormalModule(structure), inner_(std::make_unique<BundleStructure>(*this, *this, bundleKind))
{
}

BundleOwnerModule::~BundleOwnerModule() { inner_.reset(); }

BundleFiberModuleBase* BundleOwnerModule::fiberOf(uint32_t pinId) const
{
    // The cast yields null both for an id without a module and for a port module that is no fiber,
    // so callers have one case to test.
    return dynamic_cast<BundleFiberModuleBase*>(findPortModule(*inner_, fiberKind(), pinId));
}

bool BundleOwnerModule::fiberQuery(uint32_t pinId)
{
    BundleFiberModuleBase* fiber = fiberOf(pinId);
    return fiber != nullptr && fiber->moduleQuery();
}

void BundleOwnerModule::onPinModuleEvent(int32_t code, Module* pinModule)
{
    auto* fiber = dynamic_cast<AbstractPortModuleBase*>(pinModule);
    if (fiber == nullptr)
        return;
    const uint32_t n = fiber->portIndex();
    // The unpacker's codes are the packer's plus 14, for its outputs.
    const bool packing = fiberKind() == 1;
    // An unpacker's code 20 becomes 20 - 14 = 6 and so kOutputNameChanged, while a packer's 6
    // gives kInputNameChanged. A code of the other side falls outside 0 to 11 and is ignored.
    const int32_t base = packing ? 0 : 14;
    const uint32_t pinEvents = packing ? kInputAdding : kOutputAdding;
    switch (code - base) {
    case 0:
    case 1:
    case 2:
    // Relies on the four events from kInputAdding, and the four from kOutputAdding, having
    // consecutive values in the order of the codes.
    case 3: notifyPinEvent(pinEvents + static_cast<uint32_t>(code - base), n); break;
    case 5: notifyPinEvent(packing ? kInputNameChanging : kOutputNameChanging, n); break;
    case 6: notifyPinEvent(packing ? kInputNameChanged : kOutputNameChanged, n); break;
    case 7: notifyPinEvent(packing ? kInputChanging : kOutputChanging, n); break;
    case 8: notifyPinEvent(packing ? kInputChanged : kOutputChanged, n); break;
    case 9: notifyModuleEvent(kPinTypesChanging); break;
    case 10: finishPinTypeChange(*this); break;
    case 11:
        if (!packing) {
            // An unpacker's output is cut through the structure; a packer's input is cut through
            // the record its fiber holds, and only if that record is live.
            structure()->disconnectAllFromPin(this, n);
        } else if (InputRecord* record = inputRecord(n); record != nullptr && record->isLive()) {
            UndoStack* stack = structure()->root().undoStack();
            disconnect(n, *record, stack != nullptr && stack->state != UndoStack::kReplaying, false);
        }
        break;
    default: break;
    }
}

namespace IM {

const char* BundleMUX::description() const { return catalogueText(40050); }

void BundleMUX::inputName(uint32_t pinId, char* buffer) const
{
    // Without a fiber for the id the buffer stays as the caller passed it.
    if (const BundleFiberModuleBase* fiber = fiberOf(pinId))
        copyCut(fiber->fiberName(), buffer, kPinNameBuffer);
}

PortType BundleMUX::inputType(uint32_t pinId) const
{
    const BundleFiberModuleBase* fiber = fiberOf(pinId);
    return fiber != nullptr ? fiber->ownerPortType() : PortType{};
}

InputRecord* BundleMUX::inputRecord(uint32_t pinId)
{
    BundleFiberModuleBase* fiber = fiberOf(pinId);
    // The record lives inside the fiber, so the pointer is good only as long as the fiber is.
    return fiber != nullptr ? &fiber->connection : nullptr;
}

const char* BundleDMX::description() const { return catalogueText(40051); }

void BundleDMX::outputName(uint32_t pinId, char* buffer) const
{
    if (const BundleFiberModuleBase* fiber = fiberOf(pinId))
        copyCut(fiber->fiberName(), buffer, kPinNameBuffer);
}

PortType BundleDMX::outputType(uint32_t pinId) const
{
    const BundleFiberModuleBase* fiber = fiberOf(pinId);
    return fiber != nullptr ? fiber->ownerPortType() : PortType{};
}

const char* BundleFreeze::description() const { return catalogueText(40052); }

TwoBundleInputs::~TwoBundleInputs()
{
    for (InputRecord& record : inputs_)
        releaseHeldSource(record);
}

InputRecord* TwoBundleInputs::inputRecord(uint32_t pinId)
{
    return pinId == 1 || pinId == 2 ? &inputs_[pinId - 1] : nullptr;
}

int32_t BundleMerge::iconResourceId() const
{
    switch (overridingInput_) {
    case 0: return 47;
    case 1: return 45;
    case 2: return 46;
    default: return 0;
    }
}

int32_t BundleMerge::pinAlignment() const { return overridingInput_ == 0 ? 3 : overridingInput_ == 2 ? 1 : 2; }

const char* BundleMerge::description() const { return catalogueText(40053); }

int32_t BundleMerge::setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous)
{
    if (ref.propertyTemplate->id() != kOverridingInputPropertyId)
        return ImplModule::setIntegerValue(ref, value, previous);
    // The unsigned cast refuses negatives with the same test, as -1 becomes 4294967295. A refused
    // value leaves *previous unwritten.
    if (static_cast<uint32_t>(value) > 2)
        return 0;
    if (previous != nullptr)
        *previous = overridingInput_;
    overridingInput_ = value;
    // Icon and alignment are worked out from the setting, so both notices must follow the store.
    // They go out even when the value is the same as before.
    notifyModuleEvent(kIconChanged);
    notifyModuleEvent(kAlignmentChanged);
    return 1;
}

int32_t BundleMerge::integerValue(const PropertyRef& ref)
{
    if (ref.propertyTemplate->id() == kOverridingInputPropertyId)
        return overridingInput_;
    return ImplModule::integerValue(ref);
}

const char* BundleSplit::description() const { return catalogueText(40054); }

void BundleSplit::inputName(uint32_t pinId, char* buffer) const
{
    if (pinId == 1 || pinId == 2)
        copyCut(pinId == 1 ? "Tpl" : "In", buffer, kPinNameBuffer);
}

void BundleSplit::outputName(uint32_t pinId, char* buffer) const
{
    // The names do not follow the ids: pin 2 is the one shown as "0".
    if (pinId == 1 || pinId == 2)
        copyCut(pinId == 1 ? "1" : "0", buffer, kPinNameBuffer);
}

const char* BundleSplit::inputHelp(uint32_t pinId) const
{
    return pinId == 1 ? catalogueText(40055) : pinId == 2 ? catalogueText(40056) : "";
}

const char* BundleSplit::outputHelp(uint32_t pinId) const
{
    return pinId == 1 ? catalogueText(40057) : pinId == 2 ? catalogueText(40058) : "";
}

} // namespace IM

} // namespace OV::SD
