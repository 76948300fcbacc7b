#pragma once
// A plain field that one thread changes while another reads it (a zone's key
// range dragged in the map editor while notes start), or that the render
// threads store one value into at once. Both sides go through relaxed
// atomics: a reader sees the old value or the new one, never a torn one, and
// no order between two such fields is promised. The field keeps its plain
// type, so stored forms and every other reader stay as they are; a thread
// that is the field's only writer may read it plainly.

#include <atomic>

template <class T>
T ReadLive(const T& field)
{
    // atomic_ref wants a mutable object; a relaxed load writes nothing.
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <class T, class U>
void WriteLive(T& field, U value)
{
    std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_relaxed);
}
