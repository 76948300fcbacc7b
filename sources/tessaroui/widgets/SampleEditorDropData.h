#pragma once
// The payload of slices dragged out of the sample editor: it carries only its
// format ("dropFormatSlice"); the drop target reads the selected slices of
// the current zone from the engine, so what lands is what is selected then.

#include "uia/DragDropData.h"

#include <cstdint>

class SampleEditorDropData : public OV::UIA::DragDropData {
public:
    SampleEditorDropData();
    // The registered tag of the format; the same for every payload of the run.
    static int32_t FormatTag();
};
