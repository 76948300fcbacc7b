#pragma once
// The payload of entries dragged from the file browser: each entry's path
// and the browser's file kind code.

#include "formats/files/BPath.h"
#include "uia/DragDropData.h"

#include <cstdint>
#include <vector>

class BrowserFileDropData : public OV::UIA::DragDropData {
public:
    static constexpr const char* kFormatName = "BrowserDropFormatFile";

    struct Entry {
        int32_t fileKind = 0;
        BPath path;
    };

    explicit BrowserFileDropData(std::vector<Entry> dragged);

    // The registered tag of the format; the same for every payload of the run.
    static int32_t FormatTag();

    std::vector<Entry> entries;
};
