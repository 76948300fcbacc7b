#include "scrivo-common/designer/ControlIdTrait.h"

#include "scrivo-common/data/DataSupport.h"
#include "scrivo-common/data/Identifier.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VariantObject.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/designer/DesignerTypes.h"

#include <boost/lexical_cast/try_lexical_convert.hpp>
#include <fmt/format.h>

#include <set>
#include <stdexcept>

namespace ov::scrivo::tessaro_designer {

namespace {

using namespace ov::scrivo::data;

// The "id" of a control element's "common", or empty.
std::shared_ptr<StringObject> idObject(const DesignerTypes& types, const std::shared_ptr<Object>& element)
{
    if (element == nullptr || element->type() != types.controlType)
        return nullptr;
    const auto control = objectCast<StructObject>(static_cast<const VariantObject&>(*element).value());
    if (control == nullptr || !control->structType()->position("common"))
        return nullptr;
    const auto common = objectCast<StructObject>(control->find("common"));
    if (common == nullptr || !common->structType()->position("id"))
        return nullptr;
    return common->findString("id");
}

} // namespace

bool isValidControlId(std::string_view id)
{
    return traits::followsIdentifierRule(id, int32_t(traits::IdentifierMode::WordCharacters));
}

std::string ControlIdTrait::freshId(const VectorObject& vector, const std::string& base) const
{
    const std::string stem = stripTrailingDigits(base);
    std::set<long long> used{0};
    for (const std::shared_ptr<Object>& element : vector.elements()) {
        const auto id = idObject(*designerTypes_, element);
        if (id == nullptr || id->value().size() <= stem.size() || id->value().compare(0, stem.size(), stem) != 0)
            continue;
        long long number = 0;
        if (boost::conversion::try_lexical_convert(id->value().substr(stem.size()), number))
            used.insert(number);
    }
    auto at = used.begin();
    long long n = *at;
    for (auto next = std::next(at); next != used.end() && *next == n + 1; ++next)
        n = *next;
    return fmt::format("{}{}", stem, n + 1);
}

bool ControlIdTrait::check(VectorObject& vector, const std::shared_ptr<Object>& changed) const
{
    const DesignerTypes& types = *designerTypes_;
    const std::shared_ptr<Object> holder = changed->parent();
    // A control has just become the value of an element of this list.
    if (const auto id = idObject(types, holder)) {
        if (id->isDefault())
            id->setValue(freshId(vector, changed->type()->name()));
        return false;
    }
    // An element comes in (it is not among the elements yet).
    if (const auto id = idObject(types, changed)) {
        for (const std::shared_ptr<Object>& element : vector.elements()) {
            const auto other = idObject(types, element);
            if (other != nullptr && other->value() == id->value()) {
                id->setValue(freshId(vector, id->value()));
                break;
            }
        }
        return false;
    }
    if (changed->type() == types.controlIdType) {
        std::set<std::string> ids;
        for (const std::shared_ptr<Object>& element : vector.elements())
            if (const auto id = idObject(types, element))
                if (!ids.insert(id->value()).second)
                    throw std::runtime_error("Control-ID already used");
    }
    return false;
}

} // namespace ov::scrivo::tessaro_designer
