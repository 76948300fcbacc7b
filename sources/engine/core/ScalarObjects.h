#pragma once
// The authoring tool's data model: typed objects in a tree (structs, enums,
// scalars), each pointing to its type, a type optionally carrying traits that
// constrain values. A change is validated by the object and its ancestors and
// then signalled; a change that fails validation is taken back before the
// error leaves the setter. Every live scalar type is counted under its own
// class, every data object under Object, in the TypeCountRegistry (leak
// reports). One thread at a time; types and objects are always held by
// shared references.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ov::scrivo::data {

// The kind codes of types, with their names in messages.
enum TypeTag : int32_t {
    kRefTag = 0,
    kVariantTag = 1,
    kUuidTag = 2,
    kEnumTag = 3,
    kBoolTag = 4,
    kIntTag = 5,
    kRealTag = 6,
    kStringTag = 7,
    kBlobTag = 8,
    kStructTag = 9,
    kVectorTag = 10,
    kMapTag = 11,
};
// "Bool", "Int", ...; "invalid tag" for a code no type has.
const char* TagName(int32_t tag);

class Object;

class Type : public std::enable_shared_from_this<Type> {
public:
    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;
    // Keeps no count: its derived classes do.
    virtual ~Type() = default;

    // A new object of this type without parent; std::bad_weak_ptr for a
    // type not held by a shared reference.
    virtual std::shared_ptr<Object> createObject() const = 0;

    int32_t kind() const { return kind_; }
    const std::optional<std::string>& name() const { return name_; }
    // The name, an apostrophe and the tag's name: volume'Real; "unnamed" for
    // a type without name.
    std::string describe() const;

protected:
    Type(int32_t kind, std::optional<std::string> name) : kind_(kind), name_(std::move(name)) {}

private:
    int32_t kind_;
    std::optional<std::string> name_;
};

// A type's description, "null" for none.
std::string Describe(const Type* type);

// A change signal that any thread may connect to and raise.
class ChangeSignal {
public:
    void Connect(std::function<void()> slot);
    void Raise() const;

private:
    mutable std::mutex lock_;
    std::vector<std::function<void()>> slots_;
};

// Root of the data objects; all of them are counted under this class.
class Object : public std::enable_shared_from_this<Object> {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    virtual std::shared_ptr<const Type> getType() const = 0;
    // A copy of the same type without parent, its values copied as they are.
    virtual std::shared_ptr<Object> clone() const = 0;
    virtual void resetToDefault() = 0;
    virtual bool isDefault() const = 0;
    // False for an object of another type object.
    virtual bool equals(const Object& other) const = 0;
    virtual std::string toString() const = 0;
    virtual bool isLeaf() const = 0;
    // Whether the change of `changed` (this object or one below it) may
    // stand; throws std::runtime_error when it may not. False stops the walk
    // to the ancestors.
    virtual bool validateChange(Object& changed) = 0;

    // Raised after every change of the value that stood.
    ChangeSignal changed;
    // The object holding this one; none for a root.
    std::weak_ptr<Object> parent;

protected:
    Object();
    // The change walk: this object's validateChange, then each ancestor's,
    // until one answers false, the root, or a parent that has gone.
    void ValidateUpwards();
};

template <class T, int32_t N> class Scalar;

template <class S> struct ScalarValue;
template <class T, int32_t N> struct ScalarValue<Scalar<T, N>> {
    using type = T;
};

// What a scalar type's values may be.
template <class S>
class ScalarTrait {
public:
    using Value = typename ScalarValue<S>::type;
    virtual ~ScalarTrait() = default;
    virtual std::optional<Value> initialValue() const = 0;
    virtual std::optional<Value> minValue() const = 0;
    virtual std::optional<Value> maxValue() const = 0;
    virtual Value clamp(const Value& value) const = 0;
    // The value when it may stand, else none.
    virtual std::optional<Value> check(const Value& value) const = 0;
    // The condition as the error texts show it.
    virtual std::string describe() const = 0;
    virtual std::string format(const Value& value) const = 0;
    virtual std::optional<Value> parse(const std::string& text) const = 0;
};

// One scalar type per value kind, each counted under its own class.
template <class T, int32_t N>
class Scalar final : public Type {
public:
    using Value = T;
    using Trait = ScalarTrait<Scalar>;
    static constexpr int32_t kTag = N;

    static std::shared_ptr<Scalar> Create(std::optional<std::string> name,
                                          std::shared_ptr<const Trait> trait = {});
    ~Scalar() override;

    // Its value is the trait's initial one, or the kind's zero value.
    std::shared_ptr<Object> createObject() const override;
    const std::shared_ptr<const Trait>& trait() const { return trait_; }

private:
    struct Token {};

public:
    Scalar(Token, std::optional<std::string> name, std::shared_ptr<const Trait> trait);

private:
    std::shared_ptr<const Trait> trait_;
};

using BoolScalar = Scalar<bool, kBoolTag>;
using IntScalar = Scalar<long long, kIntTag>;
using RealScalar = Scalar<double, kRealTag>;
using StringScalar = Scalar<std::string, kStringTag>;

// A value of a scalar type. Construction throws std::runtime_error("null
// type") without a type; the value is taken as it is.
template <class T, int32_t N>
class ScalarObject final : public Object {
public:
    using Type = Scalar<T, N>;
    explicit ScalarObject(std::shared_ptr<const Type> type, T value = T{});

    std::shared_ptr<const data::Type> getType() const override { return type_; }
    std::shared_ptr<Object> clone() const override;
    void resetToDefault() override;
    bool isDefault() const override;
    // Throws std::runtime_error for a type object of another kind.
    bool equals(const Object& other) const override;
    std::string toString() const override;
    bool isLeaf() const override { return true; }
    // With a trait, the value must pass its check.
    bool validateChange(Object& changed) override;

    const T& value() const { return value_; }
    // A value equal to the present one does nothing (for reals, a NaN on
    // either side counts as equal). Else the value is stored, validated up
    // the tree and signalled; when that throws, the previous value comes
    // back (signalled too when the change had been), and the error goes on.
    // std::bad_weak_ptr for an object not held by a shared reference.
    void setValue(T value);

private:
    std::shared_ptr<const Type> type_;
    T value_;
};

using BoolObject = ScalarObject<bool, kBoolTag>;
using IntObject = ScalarObject<long long, kIntTag>;
using RealObject = ScalarObject<double, kRealTag>;
using StringObject = ScalarObject<std::string, kStringTag>;

// A choice among the named values of a type, held as its index; 0 is its default.
class EnumObject final : public Object {
public:
    explicit EnumObject(std::shared_ptr<const data::Type> type, int64_t value = 0);

    std::shared_ptr<const data::Type> getType() const override { return type_; }
    std::shared_ptr<Object> clone() const override;
    void resetToDefault() override { value_ = 0; }
    bool isDefault() const override { return value_ == 0; }
    bool equals(const Object& other) const override;
    std::string toString() const override;
    bool isLeaf() const override { return true; }
    bool validateChange(Object&) override { return true; }

    int64_t value() const { return value_; }

private:
    std::shared_ptr<const data::Type> type_;
    int64_t value_;
};

extern template class Scalar<bool, kBoolTag>;
extern template class Scalar<long long, kIntTag>;
extern template class Scalar<double, kRealTag>;
extern template class Scalar<std::string, kStringTag>;
extern template class ScalarObject<bool, kBoolTag>;
extern template class ScalarObject<long long, kIntTag>;
extern template class ScalarObject<double, kRealTag>;
extern template class ScalarObject<std::string, kStringTag>;

} // namespace ov::scrivo::data
