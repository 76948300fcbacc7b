#include "dsp/structure/operations/MemoryModules.h"

namespace OV::SD::IM {

namespace {

// The model's empty table, never freed: every new table module holds it.
SharedArray& emptyTable()
{
    static SharedArray* const empty = new SharedArray(0);
    return *empty;
}

} // namespace

PortType LatchOrder::pinType(const PinSpec& pin) const
{
    if (pin.dimension != kConnectionDimension)
        return MemoryModule::pinType(pin);
    return makePortType(pin.signalStage, pin.precisionStage, connectionType_.at(pin.signalStage));
}

int32_t LatchOrder::setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous)
{
    if (ref.set != &propertyTemplates() || ref.propertyTemplate->id() != kLatchConnectionTypePropertyId)
        return MemoryModule::setIntegerValue(ref, value, previous);
    // The fixed list: 0 "Latch", 1 "Array".
    if (value < 0 || value > 1)
        return 0;
    if (previous != nullptr)
        *previous = connectionType_.pending();
    if (value != connectionType_.pending()) {
        connectionType_.begin(value);
        changeMemoryModule(*this, connectionType_, {-1, 3, -2, 0, -3});
        connectionType_.finish();
    }
    return 1;
}

int32_t LatchOrder::integerValue(const PropertyRef& ref)
{
    if (ref.set == &propertyTemplates() && ref.propertyTemplate->id() == kLatchConnectionTypePropertyId)
        return connectionType_.pending();
    return MemoryModule::integerValue(ref);
}

int32_t Array::setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous)
{
    if (ref.set != &propertyTemplates() || ref.propertyTemplate->id() != kArraySizePropertyId)
        return MemoryModule::setIntegerValue(ref, value, previous);
    // The template's range: 1 to 1048576 cells.
    if (value < 1 || value > 1048576)
        return 0;
    if (previous != nullptr)
        *previous = size_;
    size_ = value;
    return 1;
}

int32_t Array::integerValue(const PropertyRef& ref)
{
    if (ref.set == &propertyTemplates() && ref.propertyTemplate->id() == kArraySizePropertyId)
        return size_;
    return MemoryModule::integerValue(ref);
}

InitArray::InitArray(Structure* structure) : ImplModule(structure), table_(&emptyTable()) { table_->retain(); }

InitArray::~InitArray() { CountedObject::release(table_); }

PortType InitArray::pinType(const PinSpec&) const
{
    if (elementType_.kind == 1)
        return makeFloatType(1);
    return {elementType_.kind, elementType_.precision, 1};
}

void InitArray::collectData(DataCollector& collector)
{
    ImplModule::collectData(collector);
    table_->retain();
    collector.add(table_);
}

int32_t InitArray::setArrayValue(const PropertyRef& ref, SharedArray* value, PortType type, SharedArray** previous,
                                 PortType* previousType)
{
    if (!ownsTable(ref) || value == nullptr || value->byteSize() == 0 || !isPlainScalar(type))
        return 0;
    const bool retyped = !samePortType(type, elementType_);
    if (retyped) {
        notifyModuleEvent(kPinTypesChanging);
        structure()->disconnectAllFromPin(this, 2);
    }
    SharedArray* old = table_;
    table_ = value;
    if (previous != nullptr)
        *previous = old;
    else
        CountedObject::release(old);
    if (previousType != nullptr)
        *previousType = elementType_;
    elementType_ = type;
    if (retyped)
        finishPinTypeChange(*this);
    return 1;
}

SharedArray* InitArray::arrayValue(const PropertyRef& ref)
{
    if (!ownsTable(ref))
        return nullptr;
    table_->retain();
    return table_;
}

PortType InitArray::arrayElementType(const PropertyRef& ref) { return ownsTable(ref) ? elementType_ : PortType{}; }

} // namespace OV::SD::IM
