/*
 * Lets quick buses of the same name act as one group. The registry lists ungrouped buses and the
 * groups' masters; a master alone holds the name, and the others report it through the group.
 * Inserted buses behind the master are numbered members, and those outside their structure are
 * parked. Renaming moves a bus between groups, while insertion and removal move it between the
 * lists of its group. place_ has to match the list a bus is linked in, because unlinking goes by
 * it.
 */
#include "dsp/structure/buses/QuickBus.h"

#include "dsp/structure/core/Structure.h"

#include <cstring>

namespace OV::SD {

namespace {

using Links = GP::DETAIL::ListItemImpl<QuickBusBase>;

QuickBusBase* nextOf(QuickBusBase* bus) { return static_cast<Links*>(bus)->listNext(); }

} // namespace

QuickBusBase::~QuickBusBase()
{
    // Has to run while the bus is intact: it unlinks the bus from its list, and a master passes
    // its name to an heir.
    leavePlace();
    releaseHeldSource(input_);
}

void QuickBusBase::leavePlace()
{
    if (isMaster()) {
        handOver(std::move(name_));
        leaveRegistry();
    } else if (group_ != nullptr) {
        leaveGroup();
    } else {
        leaveRegistry();
    }
}

const char* QuickBusBase::reportedName() const
{
    if (group_ != nullptr && group_->master != this)
        return group_->master->ownName();
    return ownName();
}

QuickBusBase* QuickBusBase::findEntry(const char* name)
{
    // Searching the registry is enough, since members and parked buses report the name of a master
    // listed there.
    for (QuickBusBase* entry = registry().first(); entry != nullptr; entry = nextOf(entry))
        if (entry != this && std::strcmp(entry->reportedName(), name) == 0)
            return entry;
    return nullptr;
}

void QuickBusBase::enterRegistry()
{
    registry().pushBack(this);
    place_ = Place::kRegistry;
}

void QuickBusBase::leaveRegistry()
{
    if (place_ != Place::kRegistry)
        return;
    registry().unlink(this);
    place_ = Place::kNone;
}

void QuickBusBase::takeRegistryPlaceOf(QuickBusBase& old)
{
    // The old bus is the anchor for the insertion, so it is unlinked second; the new one thus gets
    // the same position.
    registry().insertBefore(this, &old);
    registry().unlink(&old);
    place_ = Place::kRegistry;
    old.place_ = Place::kNone;
}

void QuickBusBase::joinGroupOf(QuickBusBase& entry)
{
    if (entry.group_ == nullptr) {
        entry.group_ = new QuickBusGroup;
        entry.group_->master = &entry;
    }
    enterGroup(*entry.group_);
}

void QuickBusBase::enterGroup(QuickBusGroup& group)
{
    group_ = &group;
    memberNumber_ = 0;
    if (!isInserted()) {
        group.parked.pushBack(this);
        place_ = Place::kParked;
        return;
    }
    if (group.master->isInserted()) {
        appendMember();
        return;
    }
    // An inserted bus stands for the group in place of a master taken out.
    QuickBusBase& old = *group.master;
    name_ = std::move(old.name_);
    takeRegistryPlaceOf(old);
    group.master = this;
    group.parked.pushBack(&old);
    old.place_ = Place::kParked;
}

void QuickBusBase::appendMember()
{
    QuickBusBase* last = group_->members.last();
    // Member numbers run from 1 without gaps; 0 stands for a bus outside the member list.
    memberNumber_ = last != nullptr ? last->memberNumber_ + 1 : 1;
    group_->members.pushBack(this);
    place_ = Place::kMember;
}

void QuickBusBase::leaveMemberList(bool announceAlways)
{
    QuickBusBase* behind = nextOf(this);
    const bool renumbered = behind != nullptr;
    // Closes the gap: when the second of 1, 2, 3 leaves, 3 becomes 2. The walk starts from this
    // bus's own link, so it comes before the unlinking.
    for (; behind != nullptr; behind = nextOf(behind))
        --behind->memberNumber_;
    group_->members.unlink(this);
    place_ = Place::kNone;
    memberNumber_ = 0;
    if (renumbered || announceAlways)
        structure()->notifyQuickBusesRenumbered();
}

void QuickBusBase::leaveGroup()
{
    QuickBusGroup* group = group_;
    if (place_ == Place::kMember) {
        leaveMemberList(false);
    } else if (place_ == Place::kParked) {
        group->parked.unlink(this);
        place_ = Place::kNone;
    }
    group_ = nullptr;
    memberNumber_ = 0;
    dissolveIfEmpty(group);
}

void QuickBusBase::handOver(std::unique_ptr<char[]> name)
{
    QuickBusGroup* group = group_;
    // A member is preferred to a parked bus. One of the two lists has an entry, because a group
    // left with its master alone is dissolved.
    QuickBusBase* heir = group->members.first();
    if (heir != nullptr) {
        heir->leaveMemberList(false);
    } else {
        heir = group->parked.first();
        group->parked.unlink(heir);
        heir->place_ = Place::kNone;
    }
    group_ = nullptr;
    memberNumber_ = 0;
    // Say A is master of "x" with members B (1) and C (2), and A is renamed "y": B becomes master
    // of "x" with number 0, at the end of the registry, and C becomes 1.
    heir->name_ = std::move(name);
    group->master = heir;
    heir->enterRegistry();
    dissolveIfEmpty(group);
}

void QuickBusBase::dissolveIfEmpty(QuickBusGroup* group)
{
    if (!group->members.empty() || !group->parked.empty())
        return;
    // Only the master is left; it goes on ungrouped, with its name and registry place.
    group->master->group_ = nullptr;
    group->master->memberNumber_ = 0;
    delete group;
}

void QuickBusBase::onInternalInserted()
{
    if (group_ == nullptr && place_ == Place::kNone) {
        enterRegistry(); // first linked
    } else if (place_ == Place::kParked && !isMaster()) {
        QuickBusGroup& group = *group_;
        group.parked.unlink(this);
        place_ = Place::kNone;
        enterGroup(group);
    }
    structure()->notifyQuickBus(kQuickBusAnnounced, this);
}

void QuickBusBase::onInternalRemoved()
{
    // Only a bus unlinked without the ordinary removal is still marked.
    if (isInserted())
        structure()->notifyQuickBus(kQuickBusWithdrawn, this);
    if (group_ == nullptr)
        return;
    QuickBusGroup& group = *group_;
    if (isMaster()) {
        QuickBusBase* heir = group.members.first();
        // With only parked buses behind it, a master keeps its role, name and registry place while
        // out of the structure.
        if (heir == nullptr)
            return;
        // Announced even with no member behind, because the heir's own number drops from 1 to 0.
        heir->leaveMemberList(true);
        heir->name_ = std::move(name_);
        heir->takeRegistryPlaceOf(*this);
        group.master = heir;
    } else if (place_ == Place::kMember) {
        leaveMemberList(false);
    } else {
        return;
    }
    group.parked.pushBack(this);
    place_ = Place::kParked;
}

int32_t QuickBusBase::rename(const char* name, TextEdit& edit)
{
    char text[kQuickBusNameBuffer];
    // setTextValue passes the text of edit.newText itself as the name, so it is copied before
    // edit.newText is reset. The reported name is copied too, as the steps below may move or free
    // it.
    copyCut(name, text, sizeof text);
    std::unique_ptr<char[]> old = copyText(reportedName());
    edit.newText.reset();
    if (std::strcmp(text, old.get()) == 0) {
        if (edit.keepPrevious)
            edit.previous = std::move(old);
        return 1;
    }
    // An empty name stands for no bus: it never joins a group.
    QuickBusBase* found = text[0] != '\0' ? findEntry(text) : nullptr;
    if (found != nullptr) {
        const bool ungrouped = group_ == nullptr;
        leavePlace();
        // A master's name has gone to its heir and other grouped buses hold none, so only an
        // ungrouped bus still has one to drop.
        if (ungrouped)
            name_.reset();
        joinGroupOf(*found);
    } else if (isMaster()) {
        // The group keeps the old name, so it is taken out before the new one is stored. This bus
        // leaves the group but stays where it is in the registry.
        std::unique_ptr<char[]> former = std::move(name_);
        name_ = copyText(text);
        handOver(std::move(former));
    } else if (group_ != nullptr) {
        leaveGroup();
        name_ = copyText(text);
        enterRegistry();
    } else {
        name_ = copyText(text);
    }
    if (edit.keepPrevious)
        edit.previous = std::move(old);
    if (isInserted())
        structure()->notifyQuickBus(kQuickBusNamed, this);
    return 1;
}

bool QuickBusBase::namePropertyId(const PropertyTemplateSet* set, uint32_t& id)
{
    if (set != &propertyTemplates())
        return false;
    id = kQuickBusNamePropertyId;
    return true;
}

int32_t QuickBusBase::setTextValue(const PropertyRef& ref, TextEdit& edit)
{
    if (ref.set != &propertyTemplates() || ref.propertyTemplate->id() != kQuickBusNamePropertyId)
        return BusAccessorPublisherModule::setTextValue(ref, edit);
    // Not while its structure tells of a change or is locked.
    if (structure()->isBeingWalkedOrLocked())
        return 0;
    return rename(edit.newText.get(), edit);
}

const char* QuickBusBase::textValue(const PropertyRef& ref)
{
    if (ref.set == &propertyTemplates() && ref.propertyTemplate->id() == kQuickBusNamePropertyId)
        return reportedName();
    return BusAccessorPublisherModule::textValue(ref);
}

uint32_t QuickBusBase::propertyFlags(const PropertyRef& ref)
{
    // Clears the bit of value 2 and keeps the others, so flags of 7 become 5.
    if (ref.set == &propertyTemplates() && ref.propertyTemplate->id() == kQuickBusNamePropertyId)
        return ref.propertyTemplate->flags() & ~2u;
    return BusAccessorPublisherModule::propertyFlags(ref);
}

namespace IM {

uint32_t ScalarQuickBus::propertyFlags(const PropertyRef& ref)
{
    const uint32_t id = ref.propertyTemplate->id();
    if (ref.set == &propertyTemplates() && (id == kSignalTypePropertyId || id == kFPPrecisionPropertyId))
        return ref.propertyTemplate->flags() & ~2u;
    return ImplModule::propertyFlags(ref);
}

} // namespace IM

} // namespace OV::SD
