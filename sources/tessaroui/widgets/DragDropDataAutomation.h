#pragma once
// The payload of an automation source dragged from the automation browser:
// which source (kind 1 a MIDI controller, 2 a host automation parameter, and
// its number) the drop assigns.

#include "uia/DragDropData.h"

#include <cstdint>

class DragDropDataAutomation : public OV::UIA::DragDropData {
public:
    DragDropDataAutomation();
    DragDropDataAutomation(int32_t kind, int32_t number);
    // The registered tag of the format; the same for every payload of the run.
    static int32_t FormatTag();

    int32_t number = -1;
    int32_t kind = 0;
};
