#pragma once
// Group files dragged inside this run, in the group drop format, in the
// order they were selected. Another program gets them as a file list. UI thread.

#include "formats/files/BPath.h"
#include "uia/DragDropData.h"

#include <cstdint>
#include <vector>

namespace OV::UIA {
struct Event;
}

class GroupDropData : public OV::UIA::DragDropData {
public:
    GroupDropData();

    // The registered tag of "dropFormatGroup".
    static int32_t FormatTag();
    // The dragged groups' paths; empty when the drag carries no group payload.
    static std::vector<BPath> PathsOf(const OV::UIA::Event& drag);
    // The files a group drop offers: this run's group payload, or the files
    // another program drags.
    static std::vector<BPath> DraggedFiles(const OV::UIA::Event& drag);

    void AddPath(const BPath& group);

    std::vector<BPath> paths;
};
