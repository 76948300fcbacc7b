#pragma once
// Structure types: named, typed fields in declaration order. A field refers
// to its type weakly; the schema keeps every type alive.

#include "scrivo-common/data/ObjectCounterRegistry.h"
#include "scrivo-common/data/StructTraits.h"
#include "scrivo-common/data/Type.h"

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/mem_fun.hpp>
#include <boost/multi_index/random_access_index.hpp>
#include <boost/multi_index_container.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ov::scrivo::data {

class StructField {
public:
    // Kind 1 is a required field, held by every structure object.
    static constexpr int32_t kRequired = 1;

    // The name must be an identifier; a type held by nothing else is refused,
    // for the field would outlive it.
    StructField(std::string name, const std::shared_ptr<const Type>& type, int32_t kind = kRequired);

    const std::string& name() const { return name_; }
    std::shared_ptr<const Type> type() const { return type_.lock(); }
    int32_t kind() const { return kind_; }

private:
    std::string name_;
    std::weak_ptr<const Type> type_;
    int32_t kind_;
};

class Struct final : public Type {
public:
    // "invalid name, expected unused identifier, got {}" for a repeated name.
    Struct(TypeInfo info, std::vector<StructField> fields, std::shared_ptr<const StructTrait> trait = {});

    // Required fields made and the trait's prototype copied in.
    std::shared_ptr<Object> createObject() const override;

    // Once, with a trait that gives a structure of this type as prototype.
    void setTrait(std::shared_ptr<const StructTrait> trait);
    const std::shared_ptr<const StructTrait>& trait() const { return trait_; }

    size_t fieldCount() const { return fields_.size(); }
    // "invalid index, size is {}, got {}" past the last field.
    const StructField& field(uint64_t position) const;
    std::optional<uint64_t> position(const std::string& name) const;

private:
    struct ByName {};
    using FieldTable = boost::multi_index_container<
        StructField,
        boost::multi_index::indexed_by<
            boost::multi_index::random_access<>,
            boost::multi_index::hashed_unique<
                boost::multi_index::tag<ByName>,
                boost::multi_index::const_mem_fun<StructField, const std::string&, &StructField::name>>>>;

    FieldTable fields_;
    std::shared_ptr<const StructTrait> trait_;
    LiveCount<Struct> count_;
};

} // namespace ov::scrivo::data
