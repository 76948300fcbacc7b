#pragma once
// The types a variant may hold, in declaration order and found by identity:
// two equal but separately built types are two alternatives.

#include "scrivo-common/data/Type.h"

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/random_access_index.hpp>
#include <boost/multi_index_container.hpp>

#include <optional>
#include <vector>

namespace ov::scrivo::data {

class VariantAlternatives {
public:
    VariantAlternatives() = default;
    explicit VariantAlternatives(const std::vector<std::shared_ptr<const Type>>& types) { append(types); }

    // "invalid type, expected unused type, got {}" for a type already in;
    // those before it stay.
    void append(const std::vector<std::shared_ptr<const Type>>& types);

    size_t count() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // Empty once that type is gone; "invalid index, size is {}, got {}" past the end.
    std::shared_ptr<const Type> at(uint64_t index) const;
    bool contains(const Type& type) const { return indexOf(type).has_value(); }
    std::optional<uint64_t> indexOf(const Type& type) const;

private:
    struct Entry {
        const Type* identity;
        std::weak_ptr<const Type> type;
    };
    struct ByIdentity {};
    using Entries = boost::multi_index_container<
        Entry, boost::multi_index::indexed_by<
                   boost::multi_index::random_access<>,
                   boost::multi_index::ordered_unique<boost::multi_index::tag<ByIdentity>,
                                                      boost::multi_index::member<Entry, const Type*, &Entry::identity>>>>;
    Entries entries_;
};

} // namespace ov::scrivo::data
