#pragma once
// Byte-string types.

#include "scrivo-common/data/ObjectCounterRegistry.h"
#include "scrivo-common/data/Type.h"

namespace ov::scrivo::data {

class Blob final : public Type {
public:
    explicit Blob(TypeInfo info) : Type(TypeTag::Blob, std::move(info)) {}
    std::shared_ptr<Object> createObject() const override;

private:
    LiveCount<Blob> count_;
};

} // namespace ov::scrivo::data
