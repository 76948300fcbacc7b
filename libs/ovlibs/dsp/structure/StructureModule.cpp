/*
 * Keeps property groups in an owning doubly linked list and fills or empties such a list by type
 * id. Only type 7 gets a group here, guarded by a process-wide flag, so a second fill does nothing
 * until emptyClassTemplates has reset that flag.
 */
#include "dsp/structure/StructureModule.h"

#include "dsp/structure/ModuleClasses.h"

namespace OV::SD {

namespace {

constexpr int32_t kInstrumentMacroType = 7;

// The instrument macro's lists are filled once per process until shut down.
bool& macroListsFilled()
{
    static bool filled = false;
    return filled;
}

} // namespace

void PropertyTemplateSet::append(std::unique_ptr<PropertyGroup> group)
{
    // The list links raw pointers, so ownership leaves the unique_ptr here; clear takes it back
    // group by group.
    PropertyGroup* added = group.release();
    added->previous = last_;
    added->next = nullptr;
    if (last_ != nullptr)
        last_->next = added;
    else
        first_ = added;
    last_ = added;
    ++count_;
}

void PropertyTemplateSet::clear()
{
    while (first_ != nullptr) {
        std::unique_ptr<PropertyGroup> group(first_);
        // The successor is read while the group still exists, as the group dies at the end of this
        // pass.
        first_ = group->next;
        group->templates.clear();
    }
    last_ = nullptr;
    count_ = 0;
}

const PropertyGroup* PropertyTemplateSet::find(int32_t id) const
{
    ++lookupDepth_;
    const PropertyGroup* group = first_;
    while (group != nullptr && group->id != id)
        group = group->next;
    --lookupDepth_;
    return group;
}

void fillClassTemplates(int32_t typeId, PropertyTemplateSet& list)
{
    // The flag belongs to the process, not to the list passed in.
    if (typeId != kInstrumentMacroType || macroListsFilled())
        return;
    macroListsFilled() = true;
    auto group = std::make_unique<PropertyGroup>();
    group->id = 1;
    group->name = "Macro";
    group->templates.push_back(
        std::make_unique<PropertyTemplate>("Std:Macro/IsSolid", PropertyTemplate::Kind::kInteger));
    list.append(std::move(group));
}

void emptyClassTemplates(int32_t typeId, PropertyTemplateSet& list)
{
    list.clear();
    if (typeId == kInstrumentMacroType) {
        InstrumentMacro::secondClassTemplates().clear();
        macroListsFilled() = false;
    }
}

} // namespace OV::SD
