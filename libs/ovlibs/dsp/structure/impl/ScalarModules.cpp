#include "dsp/structure/impl/ScalarModules.h"

#include "dsp/structure/core/Structure.h"

#include <algorithm>

namespace OV::SD {

int32_t precisionCode(int32_t setting)
{
    return setting == 1 ? 2 : setting == 2 ? 3 : 1;
}

void FloatModuleBase::setPrecision(int32_t setting)
{
    if (setting == precision.pending())
        return;
    const int32_t old = precision.pending();
    precision.begin(setting);
    if (isFloatSignal())
        onPrecisionChanged(precisionCode(old), precisionCode(precision.pending()));
    precision.finish();
}

PortType ScalarModuleBase::makePortType(int32_t signalStage, int32_t precisionStage, int32_t dimension) const
{
    if (signalType.at(signalStage) == 1)
        return {2, 0, dimension};
    return {1, precisionCode(precision.at(precisionStage)), dimension};
}

void ScalarModuleBase::setSignalType(int32_t setting)
{
    if (setting == signalType.pending())
        return;
    const int32_t old = signalType.pending();
    signalType.begin(setting);
    onSignalTypeChanged(old == 1 ? 2 : 1, setting == 1 ? 2 : 1);
    signalType.finish();
}

bool ScalarModuleBase::valuesAreFloat() const
{
    const int32_t type = signalType.phase() > valueStage() ? signalType.pending() : signalType.committed();
    return type != 1;
}

void finishPinTypeChange(Module& module)
{
    if (!module.isInternal())
        module.notifyModuleEvent(kPinTypesChanged);
    for (int32_t index = 0; index < module.inputCount(); ++index) {
        const uint32_t pinId = module.inputPinInfo(index).pinId;
        const InputRecord* record = module.inputRecord(pinId);
        if (record == nullptr || !record->isLive() || record->source->typeId() != kQuickConstTypeId)
            continue;
        auto* constant = dynamic_cast<ScalarModuleBase*>(record->source);
        if (constant == nullptr)
            continue;
        constant->setSignalType(module.inputType(pinId).kind == 2 ? 1 : 0);
        module.structure()->notifyQuickConstantChanged(record->source);
    }
}

InputRecord* GrowableInputs::record(uint32_t pinId)
{
    if (pinId < kFirstPinId || pinId - kFirstPinId >= static_cast<uint32_t>(count))
        return nullptr;
    return &records_[pinId - kFirstPinId];
}

namespace {

void releaseHeld(InputRecord& record)
{
    if ((record.word & kHoldsReference) != 0)
        if (InternalNormalModule* held = Module::internalOf(record.source))
            held->releaseReference();
    record = InputRecord{};
}

} // namespace

void GrowableInputs::resize(int32_t n)
{
    std::unique_ptr<InputRecord[]> fresh(n > 0 ? new InputRecord[static_cast<size_t>(n)] : nullptr);
    const int32_t kept = std::min(size_, std::max(n, 0));
    for (int32_t i = 0; i < kept; ++i)
        fresh[i] = records_[i]; // a held reference moves along
    // A dropped tentative record must not keep its source forever.
    for (int32_t i = kept; i < size_; ++i)
        releaseHeld(records_[i]);
    records_ = std::move(fresh);
    size_ = std::max(n, 0);
}

void GrowableInputs::releaseAll()
{
    resize(0);
    count = 0;
}

} // namespace OV::SD
