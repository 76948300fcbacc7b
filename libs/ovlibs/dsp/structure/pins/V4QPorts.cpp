/*
 * Gives the module output pin its icon and audio event switch, and the table reference pin its one
 * or two channel outputs. The table's channel count drives everything about those outputs: their
 * ids run up from kFirstTableOutputId, their labels end in the position, and changing the count
 * adds or removes them one at a time with notices.
 */
#include "dsp/structure/pins/V4QPorts.h"

#include <cstdio>
#include <cstring>

namespace OV::SD::IM {

PropertyTemplateSet& V4QTableRefInputPinModuleBase::classTemplates()
{
    // Built on the first call and shared by every caller from then on.
    static PropertyTemplateSet templates;
    return templates;
}

int32_t V4QModuleOutputPin::iconResourceId() const
{
    if (eventMode_ == 0)
        return 37;
    // Audio events alter the icon in event mode 1 alone; modes other than 0 and 1 give no icon.
    if (eventMode_ == 1)
        return allowAudioEvents_ != 0 ? 49 : 36;
    return 0;
}

int32_t V4QModuleOutputPin::setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous)
{
    if (ref.propertyTemplate->id() != kAllowAudioEventsPropertyId)
        return V4QPortEventModeMixinGlue::setIntegerValue(ref, value, previous);
    if (previous != nullptr)
        *previous = allowAudioEvents_;
    // Any nonzero value is stored as 1, so a later read gives 0 or 1.
    allowAudioEvents_ = value != 0 ? 1 : 0;
    notifyModuleEvent(kIconChanged);
    return 1;
}

int32_t V4QModuleOutputPin::integerValue(const PropertyRef& ref)
{
    if (ref.propertyTemplate->id() == kAllowAudioEventsPropertyId)
        return allowAudioEvents_;
    return V4QPortEventModeMixinGlue::integerValue(ref);
}

void V4QModuleOutputPin::afterEventModeChange()
{
    // The switch's value is unchanged here; listeners are told about it because the event mode it
    // is shown with has changed.
    notifyProperty(*this, propertyTemplates(), kAllowAudioEventsPropertyId, kPropertyEventB);
    notifyProperty(*this, propertyTemplates(), kAllowAudioEventsPropertyId, kPropertyEventA);
}

void V4QTableRefInputPinModuleBase::outputName(uint32_t pinId, char* buffer) const
{
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, " [%i]", static_cast<int>(pinId - kFirstTableOutputId));
    const size_t suffixLength = std::strlen(suffix);
    char label[kPinNameBuffer];
    // The name gives way so that the position survives: " [1]" takes 4 characters, the name is cut
    // to 19, and both fill the 23 that fit.
    copyCut(pinName(), label, kPinNameBuffer - suffixLength);
    // An unnamed table shows the bracketed position alone.
    const char* appended = label[0] == '\0' ? suffix + 1 : suffix;
    std::strncat(label, appended, kPinNameBuffer - 1 - std::strlen(label));
    copyCut(label, buffer, kPinNameBuffer);
}

PortType V4QTableRefInputPinModuleBase::outputType(uint32_t pinId) const
{
    // Ids below the first output wrap to huge unsigned positions, so one comparison rejects both
    // ends.
    const uint32_t position = pinId - kFirstTableOutputId;
    return position < static_cast<uint32_t>(channelCount_) ? makeFloatType(1) : PortType{};
}

int32_t V4QTableRefInputPinModuleBase::setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous)
{
    if (ref.propertyTemplate->id() != kChannelCountPropertyId)
        return ImplAutoFloatModule::setIntegerValue(ref, value, previous);
    // The template's range: a table has one or two channels.
    if (value < 1 || value > 2)
        return 0;
    // Saved now because the loops change the count. With an equal value neither loop runs and no
    // notice is sent.
    const int32_t old = channelCount_;
    while (channelCount_ < value) {
        const uint32_t id = kFirstTableOutputId + static_cast<uint32_t>(channelCount_);
        notifyPinEvent(kOutputAdding, id);
        // The count moves between the two notices, so at kOutputAdded the new id already has a
        // type, while at kOutputAdding it has none.
        ++channelCount_;
        notifyPinEvent(kOutputAdded, id);
    }
    while (channelCount_ > value) {
        // The last output goes first: at a count of 2 the id is kFirstTableOutputId + 1, and it
        // keeps its type until the count drops after the first notice.
        const uint32_t id = kFirstTableOutputId - 1 + static_cast<uint32_t>(channelCount_);
        notifyPinEvent(kOutputRemoving, id);
        --channelCount_;
        notifyPinEvent(kOutputRemoved, id);
    }
    if (previous != nullptr)
        *previous = old;
    return 1;
}

int32_t V4QTableRefInputPinModuleBase::integerValue(const PropertyRef& ref)
{
    if (ref.propertyTemplate->id() == kChannelCountPropertyId)
        return channelCount_;
    return ImplAutoFloatModule::integerValue(ref);
}

} // namespace OV::SD::IM
