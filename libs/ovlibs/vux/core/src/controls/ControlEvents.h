#pragma once
// The toolkit's own event codes and records (the input events are the
// windowing layer's), and the codes and records of the notifications controls
// send their listeners: a channel apart whose numbers overlap the events'.

#include "platform/Rect.h"

#include <cstdint>
#include <string>

namespace OV::VUX {

class Control;

namespace ToolkitEvent {
constexpr int32_t kTick = 2;
constexpr int32_t kCaptureLost = 100001;
constexpr int32_t kStopEditing = 100002;
constexpr int32_t kHintQuery = 100003; // record: HintQueryRecord
constexpr int32_t kFocusChanged = 100004; // record: the new focus Control*, null for none
} // namespace ToolkitEvent

namespace ControlNotice {
constexpr int32_t kValueChanged = 100001;
constexpr int32_t kFocus = 100002; // FocusNoticeRecord
constexpr int32_t kChange = 100003; // ChangeNoticeRecord
constexpr int32_t kGestureBegan = 100004; // NoticeTrigger
constexpr int32_t kGestureEnded = 100005; // NoticeTrigger
} // namespace ControlNotice

// Every notification record starts with what caused it: 0 and null for nothing.
struct NoticeTrigger {
    int32_t code = 0;
    void* event = nullptr;
};

struct FocusNoticeRecord {
    NoticeTrigger trigger;
    uint8_t focused = 0;
};

struct ChangeNoticeRecord {
    int32_t kind = 0;
    int64_t value = 0;
};

struct HintQueryRecord {
    GP::Point point;
    std::string text;
    uint8_t hasText = 0;
    // The form manager passes a text so marked through its translation.
    uint8_t translate = 0;
};

// 1000, 1100 and 1200 for the mouse, key and command ranges, 2 for the tick, else 0.
constexpr int32_t getEventFamily(int32_t code)
{
    if (code >= 1000 && code <= 1099) return 1000;
    if (code >= 1100 && code <= 1199) return 1100;
    if (code >= 1200 && code <= 1299) return 1200;
    return code == ToolkitEvent::kTick ? ToolkitEvent::kTick : 0;
}

class ControlListener {
public:
    virtual ~ControlListener() = default;
    virtual bool onControlEvent(int32_t controlId, int32_t code, void* data) = 0;
};

} // namespace OV::VUX
