#pragma once
// The controller pages a patch item of a sound container carries: named pages
// of parameters that a host shows on its controller. The engine keeps, copies
// and clears them; the container stores them in the list record below.

#include "gp/Stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::SOUND {

class ControllerAssignmentList {
public:
    struct Parameter {
        std::string name;
        float first = 0.0f;  // stored first: the lower end of the range
        float second = 1.0f; // the upper end
        uint32_t third = 0;  // client index
        uint32_t fourth = 0; // host index
        bool operator==(const Parameter&) const = default;
    };
    struct Page {
        std::string name;
        std::vector<Parameter> parameters;
        bool operator==(const Page&) const = default;
    };

    bool isEmpty() const { return pages.empty(); }
    void clear() { pages.clear(); }
    bool operator==(const ControllerAssignmentList&) const = default;

    // The list record: u32 1, page count, then per page u32 1, parameter count,
    // name, and per parameter u32 1, name, two f32, two u32. Always true.
    bool write(GP::Stream& stream) const;
    // 0 when read; 8 when a version is not 1 or the data ends early. Pages
    // whose records are bad are not kept.
    uint32_t read(GP::Stream& stream);

    std::vector<Page> pages;
};

} // namespace OV::SOUND
