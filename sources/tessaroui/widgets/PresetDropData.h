#pragma once
// A module preset file dragged inside this run, in the preset drop format.
// Another program gets the file as a file list. UI thread.

#include "formats/files/BPath.h"
#include "uia/DragDropData.h"

#include <cstdint>

namespace OV::UIA {
struct Event;
}

class PresetDropData : public OV::UIA::DragDropData {
public:
    explicit PresetDropData(const BPath& preset);

    // The registered tag of "dropFormatPreset".
    static int32_t FormatTag();
    // The dragged preset's path; empty when the drag carries no preset payload.
    static BPath PathOf(const OV::UIA::Event& drag);
    // The one file a preset drop offers: this run's preset payload, or the
    // single file another program drags; empty otherwise.
    static BPath DraggedFile(const OV::UIA::Event& drag);

    BPath path;
};
