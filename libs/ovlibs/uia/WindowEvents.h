#pragma once
// What happens to a window reaches its window object as these events, each
// with its fixed record. Positions are client coordinates in scale-independent
// units unless a record says otherwise.

#include <cstdint>

namespace OV::UIA {

class DeviceContext;
class HMenu;

namespace WindowEvent {
constexpr int32_t kMouseButton = 1000;
constexpr int32_t kMouseDrag = 1001; // moved while captured
constexpr int32_t kMouseMove = 1002;
constexpr int32_t kMouseWheel = 1003;
constexpr int32_t kMouseEnter = 1004;
constexpr int32_t kMouseLeave = 1005;
constexpr int32_t kRelativeMotion = 1006;
constexpr int32_t kKeyDown = 1100;
constexpr int32_t kKeyUp = 1101;
constexpr int32_t kTextInput = 1102;
constexpr int32_t kModifiersChanged = 1103;
constexpr int32_t kDeadKey = 1104;
constexpr int32_t kComposition = 1105; // CompositionRecord
constexpr int32_t kCommand = 1200;
constexpr int32_t kUpdateMenuItem = 1201;
constexpr int32_t kMenuOpening = 1202;
constexpr int32_t kDragFirst = 1300;
constexpr int32_t kDragLast = 1399;
constexpr int32_t kCreated = 1000000;
constexpr int32_t kDestroyed = 1000001;
constexpr int32_t kPaint = 1000002;
constexpr int32_t kSizeChanged = 1000003;
constexpr int32_t kRaised = 1000004;
constexpr int32_t kActivated = 1000005;
constexpr int32_t kDeactivated = 1000006;
constexpr int32_t kCaptureLost = 1000007;
constexpr int32_t kFocusGained = 1000008;
constexpr int32_t kFocusLost = 1000009;
constexpr int32_t kSizeLimits = 1000010;
constexpr int32_t kPreferredSize = 1000011;
constexpr int32_t kCloseQuery = 1000012;
constexpr int32_t kAboutToShow = 1000013;
constexpr int32_t kCancelQuery = 1000014;
constexpr int32_t kScaleChanged = 1000015;
} // namespace WindowEvent

// Sent to the application object only.
namespace ApplicationEvent {
constexpr int32_t kActivated = 10000;
constexpr int32_t kDeactivated = 10001;
constexpr int32_t kMainWindowCloseQuery = 10002;
constexpr int32_t kDisplayChanged = 10005;
} // namespace ApplicationEvent

// System-menu commands a window can carry.
constexpr int32_t kZoomWindowCommand = 30301;
constexpr int32_t kShowToolbarCommand = 30311;

enum MouseButton : int32_t { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };
enum MouseClick : int32_t { kButtonDown = 1, kButtonUp = 2, kDoubleClick = 3 };

struct MouseButtonRecord {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t modifiers = 0;
    int32_t button = 0;
    int32_t click = 0;
};

struct MouseMoveRecord {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t modifiers = 0;
};

// Position in client pixels; delta 120 a notch; vertical 0 while Shift is held.
struct WheelRecord {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t modifiers = 0;
    int32_t delta = 0;
    uint32_t vertical = 1;
};

struct RelativeMotionRecord {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t modifiers = 0;
    double dx = 0;
    double dy = 0;
};

// Key-up records carry key and position only.
struct KeyRecord {
    uint32_t key = 0;
    int32_t position = -1;
    uint8_t firstPress = 1;
};

struct ModifiersRecord {
    uint32_t modifiers = 0;
    uint32_t reserved = 0;
};

struct CommandRecord {
    int32_t command = 0;
};

// 1201 carries the item's command, 1202 -1.
struct MenuRecord {
    int32_t command = -1;
    HMenu* menu = nullptr;
};

enum SizeState : int32_t { kSizeRestored = 0, kSizeMaximised = 1, kSizeMinimised = 2 };

struct SizeChangeRecord {
    int32_t state = kSizeRestored;
};

struct SizeLimitsRecord {
    static constexpr uint32_t kMinimumGiven = 1;
    static constexpr uint32_t kMaximumGiven = 2;
    uint32_t flags = 0;
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
};

// Client size the window would like; the window fills it.
struct PreferredSizeRecord {
    int32_t width = 0;
    int32_t height = 0;
};

// Close and cancel queries: a handler clears `allow` to refuse.
struct QueryRecord {
    bool allow = true;
};

// What an input method composes so far; the finished text comes as 1102.
struct CompositionRecord {
    const char* text = ""; // UTF-8
    int32_t cursor = 0;
    int32_t length = 0;
};

struct ScaleRecord {
    float scale = 1.0f;
};

} // namespace OV::UIA
