/*
 * Keeps the control ids within a list distinct: controls that come in are given a new id where
 * needed, while a rename to an id in use is refused. check tells the cases apart by where the
 * changed object sits, and takes its answers from an index per list that indexOf makes on first
 * use. The index has to be reread before it is asked, since it still holds the id from before the
 * change.
 */
#include "scrivo-common/designer/ControlIdTrait.h"

#include "scrivo-common/data/DataSupport.h"
#include "scrivo-common/data/Identifier.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/designer/ControlIdIndex.h"
#include "scrivo-common/designer/DesignerTypes.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace ov::scrivo::tessaro_designer {

using namespace ov::scrivo::data;

// Only the pointer is kept, so the types must outlive the trait.
ControlIdTrait::ControlIdTrait(const DesignerTypes* designerTypes) : designerTypes_(designerTypes) {}

// Defined here because destroying the indexes needs the complete ControlIdIndex.
ControlIdTrait::~ControlIdTrait() = default;

bool isValidControlId(std::string_view id)
{
    return traits::followsIdentifierRule(id, int32_t(traits::IdentifierMode::WordCharacters));
}

ControlIdIndex& ControlIdTrait::indexOf(const VectorObject& vector) const
{
    const std::lock_guard<std::mutex> lock(indexesMutex_);
    std::unique_ptr<ControlIdIndex>& index = indexes_[&vector];
    // Lists are keyed by address, which a new list may reuse after an old one is gone; the index
    // is then made anew.
    if (index == nullptr || !index->indexes(vector)) {
        if (indexes_.size() >= sweepAt_) {
            std::erase_if(indexes_, [&](const auto& entry) {
                // This list's own entry is spared: it may still be null, and index refers to it.
                return entry.first != &vector && !entry.second->indexes(*entry.first);
            });
            // The limit follows what is left, so sweeps stay rare: 100 remaining entries put the
            // next one at 200, and 10 put it at 64.
            sweepAt_ = std::max<size_t>(64, indexes_.size() * 2);
        }
        // Changes come only through the list's own operations.
        index = std::make_unique<ControlIdIndex>(*designerTypes_, const_cast<VectorObject&>(vector));
    }
    return *index;
}

// With Knob1 and Knob2 in the list, a base of Knob2 gives the stem Knob and the new id Knob3.
std::string ControlIdTrait::freshId(const VectorObject& vector, const std::string& base) const
{
    const std::string stem = stripTrailingDigits(base);
    return fmt::format("{}{}", stem, indexOf(vector).nextNumber(stem));
}

bool ControlIdTrait::check(VectorObject& vector, const std::shared_ptr<Object>& changed) const
{
    const DesignerTypes& types = *designerTypes_;
    ControlIdIndex& index = indexOf(vector);
    const std::shared_ptr<Object> holder = changed->parent();
    // A control has just become the value of an element of this list.
    if (const auto id = controlElementId(types, holder)) {
        // The element's id came with its former value, so it is read again before a new number is
        // drawn.
        if (index.holds(*holder))
            index.reread(holder);
        if (id->isDefault())
            id->setValue(freshId(vector, changed->type()->name()));
        return false;
    }
    // An element comes in (it is not among the elements yet).
    if (const auto id = controlElementId(types, changed)) {
        if (index.isHeld(id->value()))
            id->setValue(freshId(vector, id->value()));
        return false;
    }
    if (changed->type() == types.controlIdType) {
        // Climbs from the id to the element directly in this list; it ends at null if the list is
        // not above it.
        std::shared_ptr<Object> element = changed;
        while (element != nullptr && element->parent().get() != &vector)
            element = element->parent();
        // An element coming in is renamed before it is among the elements.
        if (element != nullptr && index.holds(*element)) {
            const std::optional<std::string> before = index.reread(element);
            // The question is put to the whole list, not just to this id. On a refusal the index
            // returns to the former id before the throw, or it would go on counting the refused
            // one.
            if (index.hasRepeats()) {
                index.restore(*element, before);
                throw std::runtime_error("Control-ID already used");
            }
        } else if (index.hasRepeats()) {
            throw std::runtime_error("Control-ID already used");
        }
    }
    return false;
}

} // namespace ov::scrivo::tessaro_designer
