#pragma once
// The files dragged out of a browser list, in the browser's in-process
// format: each item a path followed by the browser's kind of the file. The
// payload holds copies, so rows may vanish while the drag goes on. Another
// program gets the items that are files of their own (not those inside a
// library container) as a file list.

#include "formats/files/BPath.h"
#include "uia/DragDropData.h"

#include <cstdint>
#include <vector>

// The layout of a file list row's payload: path, then kind.
struct BrowserListDropItem {
    BPath path;
    uint16_t kind = 0;
};

class BrowserListDropData : public OV::UIA::DragDropData {
public:
    // Where the drag began: a browser list, or the quick-load panel.
    static constexpr int32_t kSourceBrowserList = 0;
    static constexpr int32_t kSourceDatabaseResults = 1;
    static constexpr int32_t kSourceQuickLoad = 2;

    BrowserListDropData();
    explicit BrowserListDropData(std::vector<BrowserListDropItem> dragged);

    // The registered tag of "BrowserDropFormatFile"; the same for every payload of the run.
    static int32_t FormatTag();

    void AddItem(const BPath& path, uint16_t kind);
    void Clear();

    int32_t source = kSourceBrowserList;
    std::vector<BrowserListDropItem> items;
};
