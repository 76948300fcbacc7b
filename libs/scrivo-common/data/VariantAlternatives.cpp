#include "scrivo-common/data/VariantAlternatives.h"

#include <fmt/format.h>

#include <stdexcept>

namespace ov::scrivo::data {

void VariantAlternatives::append(const std::vector<std::shared_ptr<const Type>>& types)
{
    for (const std::shared_ptr<const Type>& type : types) {
        if (type == nullptr)
            throw std::runtime_error("null type");
        if (!entries_.push_back(Entry{type.get(), type}).second)
            throw std::runtime_error(
                fmt::format("invalid type, expected unused type, got {}", describeType(*type)));
    }
}

std::shared_ptr<const Type> VariantAlternatives::at(uint64_t index) const
{
    if (index >= entries_.size())
        throw std::runtime_error(invalidIndexMessage(entries_.size(), index));
    return entries_[index].type.lock();
}

std::optional<uint64_t> VariantAlternatives::indexOf(const Type& type) const
{
    const auto& byIdentity = entries_.get<ByIdentity>();
    const auto found = byIdentity.find(&type);
    if (found == byIdentity.end())
        return std::nullopt;
    return uint64_t(entries_.project<0>(found) - entries_.begin());
}

} // namespace ov::scrivo::data
