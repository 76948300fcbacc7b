/*
 * Keeps property templates in groups and looks them up by id. A new group goes to the end of the
 * set but a new template to the front of its group, so lookups walk groups forwards and templates
 * backwards to meet both in the order they were added. Ids need not be unique: the first match in
 * that order wins. The lists own their items: clear() deletes the groups, whose destructors delete
 * the templates, so a PropertyRef must not be used after it.
 */
#include "dsp/structure/properties/PropertyTemplateSet.h"

#include "dsp/structure/catalogue/CatalogueText.h"

#include <new>

namespace OV::SD {

namespace {

// Raised while a lookup walks a list.
class SearchGuard {
public:
    explicit SearchGuard(int32_t& guard) : guard_(guard) { ++guard_; }
    ~SearchGuard() { --guard_; }
    SearchGuard(const SearchGuard&) = delete;
    SearchGuard& operator=(const SearchGuard&) = delete;

private:
    int32_t& guard_;
};

} // namespace

PropertyGroup::~PropertyGroup()
{
    while (PropertyTemplate* first = templates_.first()) {
        templates_.unlink(first);
        delete first;
    }
}

PropertyTemplate* PropertyGroup::find(uint32_t id) const
{
    SearchGuard guard(searchGuard_);
    for (PropertyTemplate* at = templates_.last(); at != nullptr; at = at->listPrevious())
        if (at->id() == id)
            return at;
    return nullptr;
}

PropertyGroup* PropertyTemplateSet::findOrAddGroup(int32_t id, int32_t nameId)
{
    // Id 0 is never looked up, so a call with it adds a new group even when another has id 0. The
    // guard ends with this block, before the list is changed below.
    if (id != 0) {
        SearchGuard guard(searchGuard_);
        for (PropertyGroup* group = groups_.first(); group != nullptr; group = group->listNext())
            if (group->id() == id)
                return group;
    }
    const int32_t index = groups_.last() != nullptr ? groups_.last()->index() + 1 : 0;
    auto* group = new (std::nothrow) PropertyGroup(id, catalogueText(nameId), index);
    if (group == nullptr)
        return nullptr;
    groups_.pushBack(group);
    ++count_;
    return group;
}

PropertyTemplate* PropertyTemplateSet::addTemplate(PropertyGroup& group, PropertyTemplate* added)
{
    // Runs while the template is not yet linked and its index not yet set, so onAdded() cannot
    // rely on either.
    added->onAdded();
    PropertyTemplate* previousFirst = group.templates_.first();
    added->setIndex(previousFirst != nullptr ? previousFirst->index() + 1 : 0);
    group.templates_.pushFront(added);
    ++group.count_;
    return previousFirst;
}

void PropertyTemplateSet::clear()
{
    while (PropertyGroup* first = groups_.first()) {
        groups_.unlink(first);
        delete first;
    }
    count_ = 0;
}

const PropertyGroup* PropertyTemplateSet::find(int32_t id) const
{
    SearchGuard guard(searchGuard_);
    for (const PropertyGroup* group = groups_.first(); group != nullptr; group = group->listNext())
        if (group->id() == id)
            return group;
    return nullptr;
}

PropertyRef PropertyTemplateSet::findProperty(uint32_t id) const
{
    SearchGuard guard(searchGuard_);
    for (const PropertyGroup* group = groups_.first(); group != nullptr; group = group->listNext())
        if (const PropertyTemplate* found = group->find(id))
            return {this, group, found};
    return {};
}

} // namespace OV::SD
