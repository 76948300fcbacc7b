#pragma once
// The payload of an automation source dragged from the automation browser:
// which source (kind and number) the drop assigns.

#include "uia/DragDropData.h"

#include <cstdint>

class AutomationDropData : public OV::UIA::DragDropData {
public:
    static constexpr const char* kFormatName = "BrowserDropFormatAutomation";

    AutomationDropData(int32_t sourceKind, int32_t sourceNumber);
    // The registered tag of the format; the same for every payload of the run.
    static int32_t FormatTag();

    int32_t sourceKind;
    int32_t sourceNumber;
};
