#pragma once
// Payloads of drags inside this run, their kind tags, and the table of live
// payloads that the internal clipboard format refers to by handle: a block
// from an ended drag, another run or another program finds nothing.

#include "gp/FilePath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OV::UIA {

class DragDropData {
public:
    explicit DragDropData(int32_t formatTag) : formatTag(formatTag) {}
    virtual ~DragDropData() = default;

    int32_t formatTag;
    // What a drop in another program gets, as a file list; a drop target of
    // this run reads the payload and never sees these.
    std::vector<GP::FilePath> exportedFiles;
};

namespace DETAIL {
// The tag of a payload kind: the same name, the same tag; new names count up
// from 0x3F3F3F40 ("????" + 1). Asked through the drag-drop delegate.
int32_t dragFormatTag(const std::string& name);
} // namespace DETAIL

// Handles are never reused within a run; 0 is no payload.
uint64_t addLiveDragObject(std::shared_ptr<DragDropData> payload);
// Null once the handle was removed (or never given).
std::shared_ptr<DragDropData> findLiveDragObject(uint64_t handle);
void removeLiveDragObject(uint64_t handle);

} // namespace OV::UIA
