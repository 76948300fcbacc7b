/*
 * Implements typed values whose changes are checked up the object tree before listeners hear of
 * them. A scalar type creates its objects and lends them its trait; creation with a default,
 * resets and edits all go through setValue, which stores the value, walks validateChange from the
 * object to its ancestors, then raises the signal. An exception on that path brings the old value
 * back. Construction and cloning bypass the walk.
 */
#include "engine/core/ScalarObjects.h"

#include "engine/core/TypeCountRegistry.h"

#include <fmt/format.h>

#include <stdexcept>
#include <typeindex>
#include <utility>

namespace ov::scrivo::data {

namespace {

// Reals compare by order, so that a NaN equals everything and never changes a value.
template <class T>
bool SameValue(const T& a, const T& b)
{
    if constexpr (std::is_floating_point_v<T>)
        return !(a < b) && !(b < a);
    else
        return a == b;
}

template <class T>
T NoTraitValue()
{
    return T{};
}

} // namespace

const char* TagName(int32_t tag)
{
    static constexpr const char* kNames[] = {"Ref",    "Variant", "Uuid", "Enum",   "Bool",   "Int",
                                             "Real",   "String",  "Blob", "Struct", "Vector", "Map"};
    // The names stand in the order of the TypeTag codes, so a new tag needs its name at the same
    // position.
    return tag >= 0 && tag < int32_t(std::size(kNames)) ? kNames[tag] : "invalid tag";
}

std::string Type::describe() const
{
    return name_.value_or("unnamed") + "'" + TagName(kind_);
}

std::string Describe(const Type* type)
{
    return type != nullptr ? type->describe() : std::string("null");
}

void ChangeSignal::Connect(std::function<void()> slot)
{
    std::lock_guard hold(lock_);
    slots_.push_back(std::move(slot));
}

void ChangeSignal::Raise() const
{
    // A copy, so that a slot may connect further slots.
    std::vector<std::function<void()>> slots;
    {
        // The lock covers only the copying: a slot that calls Connect would otherwise wait on a
        // mutex its own thread holds. A slot added during a raise is first called by the next one.
        std::lock_guard hold(lock_);
        slots = slots_;
    }
    // An exception from a slot leaves the remaining slots uncalled and reaches the raiser.
    for (const auto& slot : slots)
        slot();
}

Object::Object()
{
    // Names Object explicitly, so the destructor removes the same key whatever the derived class.
    TypeCountRegistry::Get().Add(std::type_index(typeid(Object)));
}

Object::~Object()
{
    TypeCountRegistry::Get().Remove(std::type_index(typeid(Object)));
}

void Object::ValidateUpwards()
{
    const std::shared_ptr<Object> self = shared_from_this();
    if (!validateChange(*self))
        return;
    // Each ancestor is given the object that changed, not its own direct child. Locking the parent
    // keeps it alive while it is asked.
    for (std::shared_ptr<Object> above = parent.lock(); above != nullptr; above = above->parent.lock())
        if (!above->validateChange(*self))
            return;
}

template <class T, int32_t N>
std::shared_ptr<Scalar<T, N>> Scalar<T, N>::Create(std::optional<std::string> name, std::shared_ptr<const Trait> trait)
{
    // make_shared needs a public constructor; the private Token keeps code outside the class from
    // naming it and making a type without a shared reference.
    return std::make_shared<Scalar>(Token{}, std::move(name), std::move(trait));
}

template <class T, int32_t N>
Scalar<T, N>::Scalar(Token, std::optional<std::string> name, std::shared_ptr<const Trait> trait)
    : Type(N, std::move(name)), trait_(std::move(trait))
{
    TypeCountRegistry::Get().Add(std::type_index(typeid(Scalar)));
}

template <class T, int32_t N>
Scalar<T, N>::~Scalar()
{
    // Lets go of the trait while this type is still counted, instead of after the destructor body.
    trait_.reset();
    TypeCountRegistry::Get().Remove(std::type_index(typeid(Scalar)));
}

template <class T, int32_t N>
std::shared_ptr<Object> Scalar<T, N>::createObject() const
{
    auto self = std::static_pointer_cast<const Scalar>(shared_from_this());
    auto object = std::make_shared<ScalarObject<T, N>>(std::move(self));
    // The object already holds T{}, so this call changes nothing. An initial value that differs
    // from T{} must pass the trait's check; a trait without one leaves T{} in place unchecked.
    if (trait_ == nullptr)
        object->setValue(NoTraitValue<T>());
    else if (const std::optional<T> initial = trait_->initialValue())
        object->setValue(*initial);
    return object;
}

template <class T, int32_t N>
ScalarObject<T, N>::ScalarObject(std::shared_ptr<const Type> type, T value)
    : type_(std::move(type)), value_(std::move(value))
{
    // The base has counted the object already; its destructor takes it back.
    if (!type_)
        throw std::runtime_error("null type");
}

template <class T, int32_t N>
std::shared_ptr<Object> ScalarObject<T, N>::clone() const
{
    // The value goes straight to the constructor, so no check runs and no signal is raised.
    return std::make_shared<ScalarObject>(type_, value_);
}

template <class T, int32_t N>
void ScalarObject<T, N>::resetToDefault()
{
    // A reset is an ordinary change, validated and signalled. When the trait has no initial value,
    // the present value stays.
    if (type_->trait() == nullptr)
        setValue(NoTraitValue<T>());
    else if (const std::optional<T> initial = type_->trait()->initialValue())
        setValue(*initial);
}

template <class T, int32_t N>
bool ScalarObject<T, N>::isDefault() const
{
    if (type_->trait() == nullptr)
        return SameValue(value_, NoTraitValue<T>());
    const std::optional<T> initial = type_->trait()->initialValue();
    // Under a trait without an initial value, no value counts as the default.
    return initial.has_value() && SameValue(*initial, value_);
}

template <class T, int32_t N>
bool ScalarObject<T, N>::equals(const Object& other) const
{
    const std::shared_ptr<const data::Type> otherType = other.getType();
    // Types are compared by identity: two types with the same name and kind are still different.
    if (otherType != type_)
        return false;
    if (type_->kind() != N)
        throw std::runtime_error(
            fmt::format("invalid type, expected {}, got {}", TagName(N), Describe(otherType.get())));
    return SameValue(static_cast<const ScalarObject&>(other).value_, value_);
}

template <class T, int32_t N>
std::string ScalarObject<T, N>::toString() const
{
    return type_->trait() != nullptr ? type_->trait()->format(value_) : fmt::format("{}", value_);
}

template <class T, int32_t N>
bool ScalarObject<T, N>::validateChange(Object&)
{
    const std::shared_ptr<const typename Type::Trait>& trait = type_->trait();
    if (trait == nullptr)
        return true;
    std::optional<T> checked = trait->check(value_);
    if (!checked)
        throw std::runtime_error(fmt::format("can't set value, expected {}, condition {}, got {}", type_->describe(),
                                             trait->describe(), value_));
    // Stores what the trait returned, which may differ from what was set; ancestors are asked
    // afterwards and see this value.
    value_ = std::move(*checked);
    return true;
}

template <class T, int32_t N>
void ScalarObject<T, N>::setValue(T value)
{
    if (SameValue(value, value_))
        return;
    // Stored before validation because validateChange reads value_, not an argument. With an
    // interval 0..10 and a present value of 3, setting 12 stores 12, fails the check, puts 3 back
    // and raises no signal.
    T previous = std::exchange(value_, std::move(value));
    bool signalled = false;
    try {
        ValidateUpwards();
        // Set before the raise, since a slot that throws may follow others that already saw the
        // new value.
        signalled = true;
        changed.Raise();
    } catch (const std::exception&) {
        value_ = std::move(previous);
        // Whoever was told of the value that did not stand hears it is gone.
        if (signalled) {
            try {
                changed.Raise();
            } catch (const std::exception&) {
                // The first error is the one the caller learns of.
            }
        }
        // The inner handler is finished here, so this rethrows the first error.
        throw;
    }
}

EnumObject::EnumObject(std::shared_ptr<const data::Type> type, int64_t value) : type_(std::move(type)), value_(value)
{
    if (!type_)
        throw std::runtime_error("null type");
}

std::shared_ptr<Object> EnumObject::clone() const
{
    return std::make_shared<EnumObject>(type_, value_);
}

bool EnumObject::equals(const Object& other) const
{
    // An object of another class gives a null pointer and thus false, without an exception.
    const auto* choice = dynamic_cast<const EnumObject*>(&other);
    return choice != nullptr && choice->type_ == type_ && choice->value_ == value_;
}

std::string EnumObject::toString() const
{
    return fmt::format("{}", value_);
}

// The template bodies are visible only here, so each scalar kind needs its pair of instantiations,
// matching the header's extern declarations.
template class Scalar<bool, kBoolTag>;
template class Scalar<long long, kIntTag>;
template class Scalar<double, kRealTag>;
template class Scalar<std::string, kStringTag>;
template class ScalarObject<bool, kBoolTag>;
template class ScalarObject<long long, kIntTag>;
template class ScalarObject<double, kRealTag>;
template class ScalarObject<std::string, kStringTag>;

} // namespace ov::scrivo::data
