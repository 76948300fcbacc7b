#pragma once
// The authoring tool's scalar types and the data objects that hold their
// values. Every live scalar is counted under its own class, every data object
// under Object, in the process-wide TypeCountRegistry (leak reports).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ov::scrivo::data {

enum TypeCode : int32_t { kBooleanType = 4, kIntegerType = 5, kFloatType = 6, kStringType = 7 };

// The range a numeric scalar allows; scalars made from a name share none.
struct ValueInterval {
    double low = 0.0;
    double high = 0.0;
};

class Type : public std::enable_shared_from_this<Type> {
public:
    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;
    // Keeps no count: its derived classes do.
    virtual ~Type() = default;

    int32_t GetTypeCode() const { return code_; }
    const std::string& GetName() const { return name_; }

protected:
    Type(int32_t code, std::string name) : code_(code), name_(std::move(name)) {}

private:
    int32_t code_;
    std::string name_;
};

template <class V> struct ScalarCode;
template <> struct ScalarCode<bool> { static constexpr int32_t kCode = kBooleanType; };
template <> struct ScalarCode<int64_t> { static constexpr int32_t kCode = kIntegerType; };
template <> struct ScalarCode<double> { static constexpr int32_t kCode = kFloatType; };
template <> struct ScalarCode<std::string> { static constexpr int32_t kCode = kStringType; };

// One scalar type per value kind, each counted under its own class.
template <class V>
class Scalar final : public Type {
public:
    static std::shared_ptr<Scalar> Create(std::string name, std::shared_ptr<const ValueInterval> interval = {});
    ~Scalar() override;

    const std::shared_ptr<const ValueInterval>& GetInterval() const { return interval_; }

private:
    struct Token {};

public:
    Scalar(Token, std::string name, std::shared_ptr<const ValueInterval> interval);

private:
    std::shared_ptr<const ValueInterval> interval_;
};

using BooleanScalar = Scalar<bool>;
using IntegerScalar = Scalar<int64_t>;
using FloatScalar = Scalar<double>;
using StringScalar = Scalar<std::string>;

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

    ChangeSignal changed;
    // Whoever holds the object (a document or a parent object), not kept alive.
    std::weak_ptr<void> owner;

protected:
    Object();
};

// A value of a scalar type. Construction throws std::runtime_error("null type")
// without a type.
template <class V>
class ScalarObject final : public Object {
public:
    explicit ScalarObject(std::shared_ptr<const Scalar<V>> type, V value = V{});

    const std::shared_ptr<const Scalar<V>>& GetType() const { return type_; }
    const V& GetValue() const { return value_; }
    // Raises the change signal when the value differs.
    void SetValue(V value);

private:
    std::shared_ptr<const Scalar<V>> type_;
    V value_;
};

// A choice among the named values of a type, held as its index.
class EnumObject final : public Object {
public:
    explicit EnumObject(std::shared_ptr<const Type> type, int64_t value = 0);

    const std::shared_ptr<const Type>& GetType() const { return type_; }
    int64_t GetValue() const { return value_; }

private:
    std::shared_ptr<const Type> type_;
    int64_t value_;
};

extern template class Scalar<bool>;
extern template class Scalar<int64_t>;
extern template class Scalar<double>;
extern template class Scalar<std::string>;
extern template class ScalarObject<bool>;
extern template class ScalarObject<int64_t>;
extern template class ScalarObject<double>;
extern template class ScalarObject<std::string>;

} // namespace ov::scrivo::data
