#include "dsp/structure/operations/ControlModules.h"

#include <cstring>

namespace OV::SD::IM {

template <class Base>
uint8_t* ImplMDEModeModule<Base>::modeOf(const PropertyRef& ref)
{
    if (ref.set != &this->propertyTemplates())
        return nullptr;
    const uint32_t id = ref.propertyTemplate->id();
    return id == kMDEDataModePropertyId ? &dataMode_ : id == kMDEEventModePropertyId ? &eventMode_ : nullptr;
}

template <class Base>
int32_t ImplMDEModeModule<Base>::setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous)
{
    uint8_t* mode = modeOf(ref);
    if (mode == nullptr)
        return Base::setIntegerValue(ref, value, previous);
    // Any value is handled and announced; only 0 and 1 are stored.
    announcePropertyChanging(*this);
    if (previous != nullptr)
        *previous = *mode != 0 ? 1 : 0;
    if (value == 0 || value == 1)
        *mode = static_cast<uint8_t>(value);
    announcePropertyChanged(*this);
    return 1;
}

template <class Base>
int32_t ImplMDEModeModule<Base>::integerValue(const PropertyRef& ref)
{
    const uint8_t* mode = modeOf(ref);
    if (mode == nullptr)
        return Base::integerValue(ref);
    return *mode != 0 ? 1 : 0;
}

template <class Base>
void ImplMDEModeModule<Base>::copyCode(char* buffer) const
{
    buffer[0] = 'M';
    buffer[1] = dataMode_ != 0 ? 'D' : 'E';
    buffer[2] = eventMode_ != 0 ? 'S' : 'P';
    buffer[3] = '\0';
}

void MDEIdx::copyTypeName(char* buffer) const
{
    copyCode(buffer);
    std::memcpy(buffer + 3, " Idx", 5);
}

void MDECvt::copyTypeName(char* buffer) const
{
    buffer[0] = '-';
    buffer[1] = '>';
    copyCode(buffer + 2);
}

Knob::Knob(Structure* structure) : ImplModule(structure) {}

double* Knob::fieldOf(const PropertyRef& ref)
{
    if (owns(ref, kKnobMinPropertyId))
        return &minimum_;
    if (owns(ref, kKnobMaxPropertyId))
        return &maximum_;
    if (owns(ref, kKnobPositionPropertyId))
        return &position_;
    return nullptr;
}

int32_t Knob::setFloatValue(const PropertyRef& ref, double value, double* previous)
{
    double* field = fieldOf(ref);
    if (field == nullptr)
        return ImplModule::setFloatValue(ref, value, previous);
    if (previous != nullptr)
        *previous = *field;
    *field = value;
    return 1;
}

double Knob::floatValue(const PropertyRef& ref)
{
    const double* field = fieldOf(ref);
    return field != nullptr ? *field : ImplModule::floatValue(ref);
}

int32_t Knob::setTextValue(const PropertyRef& ref, TextEdit& edit)
{
    if (!owns(ref, kKnobNamePropertyId))
        return ImplModule::setTextValue(ref, edit);
    announcePropertyChanging(*this);
    if (edit.keepPrevious)
        edit.previous = name_[0] != '\0' ? copyText(name_) : nullptr;
    copyCut(edit.newText.get(), name_, kNameBytes);
    edit.newText.reset();
    announcePropertyChanged(*this);
    return 1;
}

const char* Knob::textValue(const PropertyRef& ref)
{
    return owns(ref, kKnobNamePropertyId) ? name_ : ImplModule::textValue(ref);
}

uint32_t Knob::propertyFlags(const PropertyRef& ref)
{
    return owns(ref, kKnobPositionPropertyId) ? 6 : ImplModule::propertyFlags(ref);
}

} // namespace OV::SD::IM
