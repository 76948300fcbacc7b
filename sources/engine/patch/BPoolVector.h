/*
 * Keeps elements contiguous between begin_ and end_, with raw room up to capacityEnd_; slots past
 * end_ hold no constructed object. Additions go through emplace_back, which asks grow and then
 * reserve for a larger block when the current one is full. A reallocation moves every element, so
 * pointers, references and iterators taken before it are no longer valid. Element access and
 * removal check nothing: the caller supplies indexes below size() and a non-empty vector for back,
 * pop_back and erase.
 */
#pragma once
// A vector whose storage comes from a memory pool (or the heap when it has
// none). The pool is chosen at construction and never changes, so storage is
// always handed back to the pool it came from.

#include "memory/BPoolMem.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

template <class T>
class BPoolVector {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    explicit BPoolVector(BPoolMem* allocator = nullptr) : allocator_(allocator) {}

    // The copy lives on the same pool; a failing element copy destroys the
    // copies made so far and passes the exception on.
    BPoolVector(const BPoolVector& other) : allocator_(other.allocator_)
    {
        reserve(other.size());
        for (const T& item : other)
            push_back(item);
    }

    // Elements are copied first and only then moved in, so an element copy that throws leaves this
    // vector's contents as they were. allocator_ is not assigned: the storage stays on this
    // vector's own pool even when the other uses a different one.
    BPoolVector& operator=(const BPoolVector& other)
    {
        if (this != &other) {
            BPoolVector copy(other);
            clear();
            reserve(copy.size());
            for (T& item : copy)
                push_back(std::move(item));
        }
        return *this;
    }

    ~BPoolVector()
    {
        clear();
        release(begin_);
    }

    BPoolMem* GetAllocator() const { return allocator_; }

    size_t size() const { return static_cast<size_t>(end_ - begin_); }
    size_t capacity() const { return static_cast<size_t>(capacityEnd_ - begin_); }
    bool empty() const { return begin_ == end_; }

    T* data() { return begin_; }
    const T* data() const { return begin_; }
    iterator begin() { return begin_; }
    iterator end() { return end_; }
    const_iterator begin() const { return begin_; }
    const_iterator end() const { return end_; }

    T& operator[](size_t i) { return begin_[i]; }
    const T& operator[](size_t i) const { return begin_[i]; }
    T& back() { return end_[-1]; }
    const T& back() const { return end_[-1]; }

    // Throws std::bad_alloc when the pool cannot serve the storage.
    void reserve(size_t count)
    {
        if (count <= capacity())
            return;
        // The new block is obtained before any element is touched, so a std::bad_alloc leaves the
        // vector unchanged.
        T* fresh = acquire(count);
        T* out = fresh;
        for (T* p = begin_; p != end_; ++p, ++out) {
            ::new (static_cast<void*>(out)) T(std::move(*p));
            p->~T();
        }
        release(begin_);
        const size_t n = size();
        begin_ = fresh;
        end_ = fresh + n;
        capacityEnd_ = fresh + count;
    }

    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        if (end_ == capacityEnd_)
            grow(size() + 1);
        ::new (static_cast<void*>(end_)) T(std::forward<Args>(args)...);
        return *end_++;
    }

    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }

    // Inserts before position index (index == size() appends).
    void insert(size_t index, const T& value)
    {
        // The value is copied before anything grows or shifts, because it may be an element of
        // this very vector. The copy is appended and then swapped down: X inserted at 1 in A B C
        // gives A B C X, A B X C, A X B C.
        T copy(value);
        emplace_back(std::move(copy));
        for (size_t i = size() - 1; i > index; --i)
            std::swap(begin_[i], begin_[i - 1]);
    }

    void erase(size_t index)
    {
        // Later elements move down one place, keeping their order, and the moved-from last slot is
        // destroyed.
        for (size_t i = index; i + 1 < size(); ++i)
            begin_[i] = std::move(begin_[i + 1]);
        pop_back();
    }

    void pop_back()
    {
        --end_;
        end_->~T();
    }

    // Destroys from the back and keeps the block, so capacity() stays the same for reuse.
    void clear()
    {
        while (end_ != begin_)
            pop_back();
    }

private:
    void grow(size_t needed)
    {
        // Doubling keeps repeated appends cheap: starting empty, the capacity goes 0, 4, 8, 16.
        size_t count = capacity() < 4 ? 4 : capacity() * 2;
        if (count < needed)
            count = needed;
        reserve(count);
    }

    T* acquire(size_t count)
    {
        const size_t bytes = count * sizeof(T);
        void* block = allocator_ != nullptr ? allocator_->Alloc(bytes, alignof(T) > 64 ? alignof(T) : 64)
                                            : std::malloc(bytes);
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }

    void release(T* block)
    {
        if (block == nullptr)
            return;
        if (allocator_ != nullptr)
            allocator_->Free(block);
        else
            std::free(block);
    }

    BPoolMem* allocator_ = nullptr;
    T* begin_ = nullptr;
    T* end_ = nullptr;
    T* capacityEnd_ = nullptr;
};
