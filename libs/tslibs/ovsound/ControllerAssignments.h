#pragma once
// The controller pages a patch item of a sound container carries: named pages
// of parameters that a host shows on its controller. Header-only until the
// container library itself exists; the engine only keeps, copies and clears them.

#include <cstdint>
#include <string>
#include <vector>

namespace OV::SOUND {

class ControllerAssignments {
public:
    struct Parameter {
        std::string name;
        float first = 0.0f;
        float second = 0.0f;
        uint32_t third = 0;
        uint32_t fourth = 0;
    };
    struct Page {
        std::string name;
        std::vector<Parameter> parameters;
    };

    bool isEmpty() const { return pages.empty(); }
    void clear() { pages.clear(); }

    std::vector<Page> pages;
};

} // namespace OV::SOUND
