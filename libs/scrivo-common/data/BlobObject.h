#pragma once
// A byte string; it has no signal and no check.

#include "scrivo-common/data/Blob.h"
#include "scrivo-common/data/Object.h"

#include <vector>

namespace ov::scrivo::data {

class BlobObject final : public Object {
public:
    static constexpr TypeTag kTag = TypeTag::Blob;

    // "invalid type (null)" without type.
    explicit BlobObject(std::shared_ptr<const Blob> type);

    std::shared_ptr<const Type> type() const override { return type_; }
    std::shared_ptr<Object> clone() const override;
    void reset() override { data_.clear(); }
    bool isDefault() const override { return data_.empty(); }
    bool equals(const Object& other) const override;
    // "Blob, size {}".
    std::string toString() const override;
    bool isLeaf() const override { return true; }
    bool check(const std::shared_ptr<Object>&) override { return true; }

    const std::vector<uint8_t>& data() const { return data_; }
    void setData(std::vector<uint8_t> data) { data_ = std::move(data); }

private:
    std::shared_ptr<const Blob> type_;
    std::vector<uint8_t> data_;
    LiveCount<BlobObject> count_;
};

} // namespace ov::scrivo::data
