#pragma once
// A client's property publishers on an object: one for a set and one for
// each chosen property of it, each heard by a recording subscriber.

#include "Subscriptions.h"

#include "dsp/structure/properties/PropertiesImplementor.h"

#include <memory>
#include <string>
#include <vector>

namespace structure_testing {

struct PropertyListener {
    PropertyListener(OV::SD::PropertiesImplementor& object, OV::SD::PropertyTemplateSet& set,
                     std::vector<uint32_t> ids)
    {
        auto& slot = object.propertyPublisherSlot(&set);
        slot = std::make_unique<OV::SD::PropertyPublisher>(&object, &set);
        subscribeObject(*slot, setEvents);
        for (uint32_t id : ids) {
            const OV::SD::PropertyRef ref = set.findProperty(id);
            auto group = static_cast<size_t>(ref.group->index());
            auto index = static_cast<size_t>(ref.propertyTemplate->index());
            if (slot->properties.size() <= group)
                slot->properties.resize(group + 1);
            if (slot->properties[group].size() <= index)
                slot->properties[group].resize(index + 1);
            slot->properties[group][index] = std::make_unique<OV::SD::PerPropertyPublisher>(&object, ref);
            propertyEvents.push_back(std::make_unique<RecordingSubscriber>());
            subscribeObject(*slot->properties[group][index], *propertyEvents.back());
        }
    }

    RecordingSubscriber setEvents;
    std::vector<std::unique_ptr<RecordingSubscriber>> propertyEvents; // in the order of `ids`
};

// Appends "tag code" to `log` for every event the subscriber hears.
inline void logInto(RecordingSubscriber& subscriber, std::vector<std::string>& log, std::string tag)
{
    subscriber.reaction = [&log, tag](uint32_t code) { log.push_back(tag + " " + std::to_string(code)); };
}

} // namespace structure_testing
