#pragma once
// Narrows the value lists the browser's columns offer to the values that the
// items of a query still have. Each call narrows the items further.

#include "tslibs/attributedb/ItemBitset.h"
#include "tslibs/attributedb/Query.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::DB {

class QueryNarrower {
public:
    // Starts from every living item.
    QueryNarrower();

    // False, the list untouched, when the query selects nothing; otherwise the
    // entries no selected item has are removed.
    bool narrowAttributes(const Query& query, std::vector<std::string>& attributes);
    // Every kind of property by its own value: texts, numbers, dates and lists.
    bool narrowProperties(const Query& query, std::vector<int32_t>& properties);
    bool narrowKeyValues(const Query& query, int32_t key, std::vector<std::string>& texts);

    const ItemBitset& base() const { return narrowBase_; }

private:
    bool narrowTo(const Query& query, ItemBitset& result);

    ItemBitset narrowBase_;
};

} // namespace OV::DB
