#pragma once
// The pointer position inside the records of the events that carry one, so that
// a container can move it into a form's coordinates for one call and back.

#include "platform/Rect.h"

#include <cstdint>

namespace OV::VUX {

// Null members for a code whose record has no position (or a null record).
struct EventPoint {
    int32_t* x = nullptr;
    int32_t* y = nullptr;

    static EventPoint of(int32_t code, void* record);
    bool exists() const { return x != nullptr; }
    GP::Point get() const { return exists() ? GP::Point{*x, *y} : GP::Point{}; }
};

// Subtracts an offset from the record's position for its lifetime.
class ShiftedEventPoint {
public:
    ShiftedEventPoint(int32_t code, void* record, GP::Point offset);
    ~ShiftedEventPoint();
    ShiftedEventPoint(const ShiftedEventPoint&) = delete;
    ShiftedEventPoint& operator=(const ShiftedEventPoint&) = delete;

private:
    EventPoint point_;
    GP::Point offset_;
};

} // namespace OV::VUX
