#pragma once
// The objects an object box suggests: their count, their names in index
// order, whether that order is already the one to show, and per object two
// icon numbers and a priority (-1 for none).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace OV::VUX {

class ObjectProvider {
public:
    virtual ~ObjectProvider() = default;
    virtual std::string getObjectName(int32_t index) const = 0;
    virtual int32_t getObjectCount() const = 0;
    virtual bool isSorted() const = 0;
    virtual int32_t getObjectIcon1(int32_t /*index*/) const { return -1; }
    virtual int32_t getObjectIcon2(int32_t /*index*/) const { return -1; }
    // Lower goes first among objects of equal standing.
    virtual int32_t getObjectPriority(int32_t /*index*/) const { return -1; }
};

// Serves a list of names it does not own.
template <class List = std::vector<std::string>> class ObjectProviderWithList : public ObjectProvider {
public:
    explicit ObjectProviderWithList(const List* list = nullptr, bool sorted = false) : list_(list), sorted_(sorted) {}

    // An index outside the list raises std::out_of_range.
    std::string getObjectName(int32_t index) const override
    {
        if (list_ == nullptr || index < 0) throw std::out_of_range("object index out of range");
        return list_->at(static_cast<size_t>(index));
    }
    int32_t getObjectCount() const override { return list_ != nullptr ? static_cast<int32_t>(list_->size()) : 0; }
    bool isSorted() const override { return sorted_; }

    void setList(const List* list) { list_ = list; }
    void setSorted(bool sorted) { sorted_ = sorted; }

private:
    const List* list_;
    bool sorted_;
};

} // namespace OV::VUX
