#pragma once
// A value of a product information record given per platform: every element
// of the property's name is one entry; a platform property also keeps the
// value chosen for the running system.

#include "ovxml/Node.h"
#include "productregistry/ElementReading.h"
#include "productregistry/PlatformRequirement.h"

#include <string>
#include <utility>
#include <vector>

namespace OV::VT3 {

template <class T>
class Property {
public:
    explicit Property(std::string elementName) : name(elementName), key(std::move(elementName)) {}

    struct Entry {
        PlatformRequirement requirement;
        T value{};
    };

    // Appends an entry per element of the name, in document order; an
    // unsigned value that does not parse is skipped.
    void readFrom(const XML::Node& parent)
    {
        XML::Node element = parent;
        if (!element.toFirstChildNamed(name.c_str()))
            return;
        do {
            Entry entry;
            entry.requirement.readFrom(element);
            if (parseValue(element.text(), entry.value))
                entries.push_back(std::move(entry));
        } while (element.toNextSiblingNamed(name.c_str()));
    }

    // The most specific entry that matches the targets with any host
    // version; of equally specific ones the last. Null when none matches.
    const Entry* bestFor(uint32_t targets) const
    {
        const Entry* chosen = nullptr;
        for (const Entry& entry : entries)
            if (entry.requirement.matches(targets, Version()) &&
                (chosen == nullptr || entry.requirement.specificity() >= chosen->requirement.specificity()))
                chosen = &entry;
        return chosen;
    }

    std::string name;
    std::string key;
    std::vector<Entry> entries;

private:
    static bool parseValue(const std::string& text, std::string& value)
    {
        value = text;
        return true;
    }
    static bool parseValue(const std::string& text, uint32_t& value) { return parseUnsignedValue(text, value); }
};

template <class T>
class PlatformProperty : public Property<T> {
public:
    using Property<T>::Property;

    // Reads the entries, then resolves the most specific one that matches the
    // standalone program; of equally specific ones the last wins. Unresolved
    // when none matches.
    void readFrom(const XML::Node& parent)
    {
        Property<T>::readFrom(parent);
        const typename Property<T>::Entry* chosen = this->bestFor(1);
        if (chosen == nullptr)
            return;
        resolvedValue = chosen->value;
        resolved = true;
    }

    bool resolved = false;
    T resolvedValue{};
};

} // namespace OV::VT3
