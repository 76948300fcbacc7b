/*
 * Carries property events to the publishers a client has installed and gives the plain answers
 * that modules may override. An event for one property is resolved from id to reference, goes to
 * that property's own publisher, and is then wrapped and sent to the object's publisher. Events
 * for the object as a whole skip the first stage. Where no publisher is installed, events are
 * dropped silently.
 */
#include "dsp/structure/properties/PropertiesImplementor.h"

namespace OV::SD {

// The client sizes the tables, so both indexes are checked, and a row may be shorter than its
// neighbours. A negative index would become a huge size_t and fail the same test. Null also comes
// back for an entry left empty.
PerPropertyPublisher* PropertyPublisher::find(const PropertyRef& ref) const
{
    if (ref.group == nullptr || ref.propertyTemplate == nullptr)
        return nullptr;
    const auto groupIndex = static_cast<size_t>(ref.group->index());
    const auto templateIndex = static_cast<size_t>(ref.propertyTemplate->index());
    if (groupIndex >= properties.size() || templateIndex >= properties[groupIndex].size())
        return nullptr;
    return properties[groupIndex][templateIndex].get();
}

// The set is ignored here: one slot serves whichever set is asked for.
std::unique_ptr<PropertyPublisher>& PropertiesImplementor::propertyPublisherSlot(const PropertyTemplateSet*)
{
    return publisher_;
}

void PropertiesImplementor::copyObjectName(const PropertyTemplateSet*, char* buffer) { buffer[0] = '\0'; }

void PropertiesImplementor::copyObjectTypeName(const PropertyTemplateSet*, char* buffer) { buffer[0] = '\0'; }

void PropertiesImplementor::copyPropertyName(const PropertyRef& ref, char* buffer) const
{
    copyCut(ref.propertyTemplate->displayName(), buffer, kNameBuffer);
}

void PropertiesImplementor::copyGroupName(const PropertyRef& ref, char* buffer) const
{
    copyCut(ref.group->name(), buffer, kNameBuffer);
}

int32_t PropertiesImplementor::arrayElementCount(const PropertyRef& ref)
{
    // This is a reference of our own, so it is released below, after the size has been read. 32
    // bytes count as 4 elements at precision 3 and as 8 otherwise; kind 0 counts as none.
    SharedArray* array = arrayValue(ref);
    if (array == nullptr)
        return 0;
    const PortType type = arrayElementType(ref);
    // 64-bit floating point (precision 3) or 32-bit values.
    const size_t elementSize = type.kind == 0 ? 0 : (type.precision == 3 ? 8 : 4);
    const int32_t count = elementSize == 0 ? 0 : static_cast<int32_t>(array->byteSize() / elementSize);
    CountedObject::release(array);
    return count;
}

void notifyProperty(PropertiesImplementor& object, const PropertyTemplateSet& set, uint32_t propertyId, uint32_t code)
{
    // An id that the set does not know sends nothing.
    const PropertyRef ref = set.findProperty(propertyId);
    if (ref.propertyTemplate != nullptr)
        deliverPropertyEvent(object, ref, code, nullptr);
}

void deliverPropertyEvent(PropertiesImplementor& object, const PropertyRef& ref, uint32_t code,
                          const EventRecord* payload)
{
    PropertyPublisher* publisher = object.propertyPublisherSlot(ref.set).get();
    if (publisher == nullptr)
        return;
    PerPropertyPublisher* property = publisher->find(ref);
    // Without an entry for this property the object's publisher hears nothing either, as the
    // forward below is skipped.
    if (property == nullptr)
        return;
    deliverForAnswer(*property, code, payload, false);
    // The sender and the record live in this stack frame, so a receiver must not keep pointers to
    // them. The original code travels in `value` and the original payload, possibly null, in
    // `secondSubject`.
    const Sender perProperty{&object, ref.set, ref.group, ref.propertyTemplate};
    EventRecord forwarded;
    forwarded.value = code;
    forwarded.subject = &perProperty;
    forwarded.secondSubject = payload;
    deliverForAnswer(*publisher, kPropertyForwarded, &forwarded, false);
}

// The code arrives as it is, not wrapped in kPropertyForwarded.
void notifyPropertyPublisher(PropertiesImplementor& object, const PropertyTemplateSet* set, uint32_t code,
                             const EventRecord* payload)
{
    if (PropertyPublisher* publisher = object.propertyPublisherSlot(set).get())
        deliverForAnswer(*publisher, code, payload, false);
}

} // namespace OV::SD
