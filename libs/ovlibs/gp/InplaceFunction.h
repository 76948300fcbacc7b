#pragma once
// A callable whose captured state lives inside the object, never on the heap,
// so that it can be built on one thread and run on the audio thread. A callable
// that does not fit the capacity is refused at compile time.

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace ov {

template <class Signature, std::size_t Capacity = 64>
class inplace_function;

namespace detail {
template <class T>
inline constexpr bool isInplaceFunction = false;
template <class Signature, std::size_t Capacity>
inline constexpr bool isInplaceFunction<inplace_function<Signature, Capacity>> = true;

// Shared by every capacity, so that a holder copied from a smaller function
// into a larger one keeps its type.
template <class R, class... Args>
struct holder_base {
    virtual void destroy() noexcept = 0;
    virtual R invoke(Args&&... args) = 0;
    virtual const std::type_info& targetType() const noexcept = 0;

protected:
    ~holder_base() = default;
};

template <class L, class R, class... Args>
struct function_holder final : holder_base<R, Args...> {
    template <class F>
    explicit function_holder(F&& f) : callable(std::forward<F>(f))
    {
    }
    void destroy() noexcept override { this->~function_holder(); }
    R invoke(Args&&... args) override { return std::invoke(callable, std::forward<Args>(args)...); }
    const std::type_info& targetType() const noexcept override { return typeid(L); }

    L callable;
};
} // namespace detail

template <class R, class... Args, std::size_t Capacity>
class inplace_function<R(Args...), Capacity> {
    template <class, std::size_t>
    friend class inplace_function;

    using holder_base = detail::holder_base<R, Args...>;

public:
    static constexpr std::size_t capacity = Capacity;

    // The holder of a callable of type L: destroy, invoke and targetType.
    template <class L>
    using function_holder = detail::function_holder<L, R, Args...>;

    inplace_function() noexcept = default;
    inplace_function(std::nullptr_t) noexcept {}

    template <class F, class L = std::decay_t<F>,
              class = std::enable_if_t<!detail::isInplaceFunction<L> && !std::is_same_v<L, std::nullptr_t> &&
                                       std::is_invocable_r_v<R, L&, Args...>>>
    inplace_function(F&& f)
    {
        static_assert(std::is_copy_constructible_v<L>, "an inplace_function callable must be copyable");
        static_assert(sizeof(function_holder<L>) <= Capacity, "the callable's captures exceed the inline capacity");
        static_assert(alignof(function_holder<L>) <= alignof(std::max_align_t), "the callable is over-aligned");
        ::new (static_cast<void*>(storage_)) function_holder<L>(std::forward<F>(f));
        clone_ = &cloneHolder<L>;
    }

    inplace_function(const inplace_function& other) { other.copyTo(*this); }

    // A smaller function converts into a larger one; the other way fails to compile.
    template <std::size_t OtherCapacity, class = std::enable_if_t<(OtherCapacity < Capacity)>>
    inplace_function(const inplace_function<R(Args...), OtherCapacity>& other)
    {
        other.copyTo(*this);
    }

    // The holder is copied; the source is left empty.
    inplace_function(inplace_function&& other) noexcept
    {
        other.copyTo(*this);
        other.reset();
    }

    ~inplace_function() { reset(); }

    inplace_function& operator=(const inplace_function& other)
    {
        if (this != &other) {
            reset();
            other.copyTo(*this);
        }
        return *this;
    }

    inplace_function& operator=(inplace_function&& other) noexcept
    {
        if (this != &other) {
            reset();
            other.copyTo(*this);
            other.reset();
        }
        return *this;
    }

    inplace_function& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    template <class F, class L = std::decay_t<F>,
              class = std::enable_if_t<!detail::isInplaceFunction<L> && !std::is_same_v<L, std::nullptr_t> &&
                                       std::is_invocable_r_v<R, L&, Args...>>>
    inplace_function& operator=(F&& f)
    {
        return *this = inplace_function(std::forward<F>(f));
    }

    explicit operator bool() const noexcept { return clone_ != nullptr; }

    // Calling an empty function throws std::bad_function_call, as std::function does.
    R operator()(Args... args) const
    {
        if (clone_ == nullptr)
            throw std::bad_function_call();
        return holder()->invoke(std::forward<Args>(args)...);
    }

    // The type of the stored callable; typeid(void) when empty.
    const std::type_info& target_type() const noexcept
    {
        return clone_ != nullptr ? holder()->targetType() : typeid(void);
    }

    void reset() noexcept
    {
        if (clone_ != nullptr) {
            holder()->destroy();
            clone_ = nullptr;
        }
    }

private:
    // Copies the stored holder into `target` (of `targetCapacity` bytes); returns
    // the bytes used, or 0 when it does not fit.
    using CloneOperation = std::size_t (*)(const void* source, void* target, std::size_t targetCapacity);

    template <class L>
    static std::size_t cloneHolder(const void* source, void* target, std::size_t targetCapacity)
    {
        if (sizeof(function_holder<L>) > targetCapacity)
            return 0;
        ::new (target) function_holder<L>(static_cast<const function_holder<L>*>(source)->callable);
        return sizeof(function_holder<L>);
    }

    template <std::size_t TargetCapacity>
    void copyTo(inplace_function<R(Args...), TargetCapacity>& target) const
    {
        if (clone_ == nullptr)
            return;
        if (clone_(storage_, target.storage_, TargetCapacity) != 0)
            target.clone_ = clone_;
    }

    holder_base* holder() const noexcept
    {
        return std::launder(reinterpret_cast<holder_base*>(const_cast<unsigned char*>(storage_)));
    }

    CloneOperation clone_ = nullptr;
    alignas(std::max_align_t) unsigned char storage_[Capacity];
};

} // namespace ov
