#pragma once
// An ordered list of objects of the vector type's element type, within the
// trait's size limits. Every change is announced by its own signal and by
// `modified`, which carries a record of it.

#include "scrivo-common/data/Object.h"
#include "scrivo-common/data/Signal.h"
#include "scrivo-common/data/Vector.h"

#include <boost/multi_index/identity.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/random_access_index.hpp>
#include <boost/multi_index_container.hpp>

#include <vector>

namespace ov::scrivo::data {

class StructObject;

class VectorObject final : public Object {
public:
    static constexpr TypeTag kTag = TypeTag::Vector;

    enum class ModificationKind : int32_t { Inserted = 0, Removed = 1, Replaced = 2, Reset = 4 };
    struct ModificationData {
        ModificationKind kind;
        uint64_t index;
        uint64_t count;
        std::shared_ptr<Object> object;
    };

    // "null type" without type; empty until reset.
    explicit VectorObject(std::shared_ptr<const Vector> type);

    std::shared_ptr<const Type> type() const override { return type_; }
    std::shared_ptr<Object> clone() const override;
    void reset() override;
    bool isDefault() const override;
    bool equals(const Object& other) const override;
    std::string toString() const override { return {}; }
    bool isLeaf() const override { return elements_.empty(); }
    // The vector trait's check; true without one.
    bool check(const std::shared_ptr<Object>& changed) override;

    uint64_t size() const { return elements_.size(); }
    // "invalid index, size is {}, got {}" at or past the size.
    const std::shared_ptr<Object>& at(uint64_t position) const;
    // As at, then "invalid type, expected Struct, got {}" for another kind.
    std::shared_ptr<StructObject> structAt(uint64_t position) const;
    std::vector<std::shared_ptr<Object>> elements() const { return {elements_.begin(), elements_.end()}; }
    const std::shared_ptr<const Type>& elementType() const { return type_->elementType(); }

    // A held element is copied in.
    void append(const std::shared_ptr<Object>& element);
    // Returns the previous element, detached.
    std::shared_ptr<Object> set(uint64_t position, const std::shared_ptr<Object>& element);
    // New default elements at the end, or the last ones removed.
    void resize(uint64_t size);

    Signal<uint64_t> inserted;
    Signal<uint64_t, std::shared_ptr<Object>> removed;
    Signal<uint64_t, std::shared_ptr<Object>> replaced;
    Signal<ModificationData> modified;

private:
    void requireElementType(const Object& element) const;
    void announceRemoval(uint64_t position);
    void growTo(uint64_t size);

    using Elements = boost::multi_index_container<
        std::shared_ptr<Object>,
        boost::multi_index::indexed_by<boost::multi_index::random_access<>,
                                       boost::multi_index::ordered_unique<boost::multi_index::identity<std::shared_ptr<Object>>>>>;

    std::shared_ptr<const Vector> type_;
    Elements elements_;
    LiveCount<VectorObject> count_;
};

} // namespace ov::scrivo::data
