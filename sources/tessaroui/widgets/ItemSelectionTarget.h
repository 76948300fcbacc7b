#pragma once
// What a list of database items tells about the items the user selected.

#include <cstdint>
#include <vector>

namespace BRWS {

class ItemSelectionTarget {
public:
    virtual ~ItemSelectionTarget() = default;
    virtual void setItems(const std::vector<int32_t>& items) = 0;
    virtual void clear() = 0;
};

} // namespace BRWS
