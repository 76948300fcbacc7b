#pragma once
// A module class's property templates in named groups. One static set per
// class, filled by its factory's initialisation and emptied by its shutdown.
// Built on the editing thread; read-only afterwards.

#include "dsp/structure/properties/PropertyTemplate.h"

#include "gp/IntrusiveList.h"

#include <cstdint>

namespace OV::SD {

class PropertyGroup : public GP::DETAIL::ListItemImpl<PropertyGroup> {
public:
    PropertyGroup(int32_t id, const char* name, int32_t index) : id_(id), name_(name), index_(index) {}
    PropertyGroup(const PropertyGroup&) = delete;
    PropertyGroup& operator=(const PropertyGroup&) = delete;
    ~PropertyGroup();

    int32_t id() const { return id_; }
    const char* name() const { return name_; }
    int32_t index() const { return index_; }
    int32_t templateCount() const { return count_; }
    // The most recently added template first.
    PropertyTemplate* firstTemplate() const { return templates_.first(); }
    PropertyTemplate* lastTemplate() const { return templates_.last(); }
    // The template of the id in the order the templates were added; null for none.
    PropertyTemplate* find(uint32_t id) const;

private:
    friend class PropertyTemplateSet;

    int32_t id_;
    const char* name_;
    GP::IntrusiveList<PropertyTemplate> templates_;
    int32_t count_ = 0;
    int32_t index_;
    mutable int32_t searchGuard_ = 0;
};

// What a client names one property of an object by.
struct PropertyRef {
    const class PropertyTemplateSet* set = nullptr;
    const PropertyGroup* group = nullptr;
    const PropertyTemplate* propertyTemplate = nullptr;
};

class PropertyTemplateSet {
public:
    PropertyTemplateSet() = default;
    PropertyTemplateSet(const PropertyTemplateSet&) = delete;
    PropertyTemplateSet& operator=(const PropertyTemplateSet&) = delete;
    ~PropertyTemplateSet() { clear(); }

    // The group of a non-zero id when there is one, else a new group named by
    // the catalogue text `nameId`, at the end; null when memory runs out.
    PropertyGroup* findOrAddGroup(int32_t id, int32_t nameId);
    // Puts the template (taken over) at the front of the group, with the
    // next index; answers the group's previous first template.
    PropertyTemplate* addTemplate(PropertyGroup& group, PropertyTemplate* added);
    // Deletes every group and template.
    void clear();

    PropertyGroup* firstGroup() const { return groups_.first(); }
    PropertyGroup* lastGroup() const { return groups_.last(); }
    int32_t groupCount() const { return count_; }
    // The group of the id, or null.
    const PropertyGroup* find(int32_t id) const;
    // The property of the id: groups first to last, each in the order its
    // templates were added. An empty reference when none has it.
    PropertyRef findProperty(uint32_t id) const;

private:
    GP::IntrusiveList<PropertyGroup> groups_;
    int32_t count_ = 0;
    mutable int32_t searchGuard_ = 0;
};

} // namespace OV::SD
