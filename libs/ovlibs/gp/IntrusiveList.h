#pragma once
// Doubly linked lists whose elements carry their own links: linking and
// unlinking allocate nothing. The list's owner sets and clears the links.

namespace OV::GP {

template <class T>
class IntrusiveList;

namespace DETAIL {

// The links of an element of a list of T (T derives from it).
template <class T>
class ListItemImpl {
public:
    T* listPrevious() const { return previous_; }
    T* listNext() const { return next_; }

private:
    friend class GP::IntrusiveList<T>;
    T* previous_ = nullptr;
    T* next_ = nullptr;
};

} // namespace DETAIL

template <class T>
class IntrusiveList {
public:
    T* first() const { return first_; }
    T* last() const { return last_; }
    bool empty() const { return first_ == nullptr; }

    void pushBack(T* item) { insertBefore(item, nullptr); }
    void pushFront(T* item) { insertBefore(item, first_); }

    // Before `neighbour`, or at the end without one.
    void insertBefore(T* item, T* neighbour)
    {
        Links& links = *item;
        links.next_ = neighbour;
        links.previous_ = neighbour != nullptr ? static_cast<Links&>(*neighbour).previous_ : last_;
        if (links.previous_ != nullptr)
            static_cast<Links&>(*links.previous_).next_ = item;
        else
            first_ = item;
        if (neighbour != nullptr)
            static_cast<Links&>(*neighbour).previous_ = item;
        else
            last_ = item;
    }

    void unlink(T* item)
    {
        Links& links = *item;
        if (links.previous_ != nullptr)
            static_cast<Links&>(*links.previous_).next_ = links.next_;
        else
            first_ = links.next_;
        if (links.next_ != nullptr)
            static_cast<Links&>(*links.next_).previous_ = links.previous_;
        else
            last_ = links.previous_;
        links.previous_ = links.next_ = nullptr;
    }

    // Hands every element over, leaving this list empty.
    IntrusiveList take()
    {
        IntrusiveList taken = *this;
        first_ = last_ = nullptr;
        return taken;
    }

private:
    using Links = DETAIL::ListItemImpl<T>;
    T* first_ = nullptr;
    T* last_ = nullptr;
};

} // namespace OV::GP
