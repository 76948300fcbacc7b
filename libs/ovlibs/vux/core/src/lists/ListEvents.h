#pragma once
// What the cell lists tell their listeners, and the record they pass.

#include <cstdint>

namespace OV::VUX {

namespace ListNotice {
constexpr int32_t kCellPressed = 100101;
constexpr int32_t kDragStart = 100102;
constexpr int32_t kDragEnded = 100103;
constexpr int32_t kDragOver = 100104;
constexpr int32_t kDrop = 100105;
constexpr int32_t kRowSelected = 100107;
constexpr int32_t kRowDeselected = 100108;
constexpr int32_t kEditRequested = 100109;
constexpr int32_t kEditCancelled = 100110;
constexpr int32_t kEditCommitted = 100111;
constexpr int32_t kColumnWidthChanged = 100112;
constexpr int32_t kHeaderClicked = 100113;
constexpr int32_t kFocusCellChanged = 100114;
constexpr int32_t kEditorPlaced = 100201;
} // namespace ListNotice

struct ListEventInfo {
    int32_t code = 0;
    void* data = nullptr;
    int32_t row = 0;
    int32_t column = 0;
};

} // namespace OV::VUX
