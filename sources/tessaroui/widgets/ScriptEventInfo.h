#pragma once
// The records script widgets send with 100001 to the script panel builder.

#include "formats/files/BPath.h"

#include <cstdint>
#include <map>
#include <vector>

namespace OV::VUX {
class Control;
}

// Slider and switch changes.
struct ScriptControlEventInfo {
    int32_t sourceCode = 0;
    void* sourceEvent = nullptr;
    // The slider's mouse point (the source event's first eight bytes); 0 for the switch.
    int32_t point[2] = {0, 0};
    OV::VUX::Control* sender = nullptr;
    uint8_t released = 0;
    uint8_t fromButton = 0;
};

// What a mouse area hears of a drag; the items always hold categories 2, 3 and 4.
struct DropEventInfo {
    static constexpr int32_t kOverOrLeave = 3;
    static constexpr int32_t kDropped = 4;

    using ItemMap = std::map<int32_t, std::vector<BPath>>;

    std::vector<BPath>& Items(int32_t category) { return items[category]; }
    int32_t Kind() const { return kind; }
    uint8_t Inside() const { return inside; }

    int32_t code = 100001;
    void* sourceEvent = nullptr;
    ItemMap items;
    int32_t kind = 0;
    uint8_t inside = 0;
};
