#include "engine/core/ScalarObjects.h"

#include "engine/core/TypeCountRegistry.h"

#include <stdexcept>
#include <typeindex>
#include <utility>

namespace ov::scrivo::data {

template <class V>
std::shared_ptr<Scalar<V>> Scalar<V>::Create(std::string name, std::shared_ptr<const ValueInterval> interval)
{
    return std::make_shared<Scalar>(Token{}, std::move(name), std::move(interval));
}

template <class V>
Scalar<V>::Scalar(Token, std::string name, std::shared_ptr<const ValueInterval> interval)
    : Type(ScalarCode<V>::kCode, std::move(name)), interval_(std::move(interval))
{
    TypeCountRegistry::Get().Add(std::type_index(typeid(Scalar)));
}

template <class V>
Scalar<V>::~Scalar()
{
    interval_.reset();
    TypeCountRegistry::Get().Remove(std::type_index(typeid(Scalar)));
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
        std::lock_guard hold(lock_);
        slots = slots_;
    }
    for (const auto& slot : slots)
        slot();
}

Object::Object()
{
    TypeCountRegistry::Get().Add(std::type_index(typeid(Object)));
}

Object::~Object()
{
    TypeCountRegistry::Get().Remove(std::type_index(typeid(Object)));
}

template <class V>
ScalarObject<V>::ScalarObject(std::shared_ptr<const Scalar<V>> type, V value)
    : type_(std::move(type)), value_(std::move(value))
{
    // The base has counted the object already; its destructor takes it back.
    if (!type_)
        throw std::runtime_error("null type");
}

template <class V>
void ScalarObject<V>::SetValue(V value)
{
    if (value == value_)
        return;
    value_ = std::move(value);
    changed.Raise();
}

EnumObject::EnumObject(std::shared_ptr<const Type> type, int64_t value) : type_(std::move(type)), value_(value)
{
    if (!type_)
        throw std::runtime_error("null type");
}

template class Scalar<bool>;
template class Scalar<int64_t>;
template class Scalar<double>;
template class Scalar<std::string>;
template class ScalarObject<bool>;
template class ScalarObject<int64_t>;
template class ScalarObject<double>;
template class ScalarObject<std::string>;

} // namespace ov::scrivo::data
