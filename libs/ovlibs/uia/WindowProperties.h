#pragma once
// The creation record every window's create operation takes.

#include <cstdint>
#include <string>
#include <string_view>

namespace OV::UIA {

class WindowBase;

struct WindowProperties {
    // Which fields are set.
    static constexpr uint32_t kSizeGiven = 0x01;
    static constexpr uint32_t kPositionGiven = 0x02;
    static constexpr uint32_t kClientSize = 0x04; // the frame is added
    static constexpr uint32_t kClientPosition = 0x08; // the frame is subtracted
    static constexpr uint32_t kTitleGiven = 0x10;
    static constexpr uint32_t kBackgroundGiven = 0x20;
    static constexpr uint32_t kParentGiven = 0x40;

    uint32_t flags = 0;
    uint32_t options = 0; // WindowOption bits
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    std::string title;
    uint32_t backgroundColour = 0; // 0x00BBGGRR; 0 the system's window colour
    WindowBase* parent = nullptr;

    void setTitle(std::string_view text)
    {
        title.assign(text);
        flags |= kTitleGiven;
    }
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

// Style options; which apply depends on the kind of window.
namespace WindowOption {
constexpr uint32_t kFixedSize = 0x001; // main window
constexpr uint32_t kResizable = 0x002; // pop-up, dialog
constexpr uint32_t kPopupStyle = 0x008; // pop-up: no border; dialog: no caption
constexpr uint32_t kSystemMenu = 0x010; // dialog
constexpr uint32_t kNoSystemMenu = 0x020; // pop-up
constexpr uint32_t kNoCaption = 0x080; // pop-up; main window: frameless; dialog: no frame
constexpr uint32_t kTopmost = 0x100; // pop-up
constexpr uint32_t kNoActivate = 0x200; // pop-up
constexpr uint32_t kDropTarget = 0x0400;
constexpr uint32_t kLayered = 0x1000;
constexpr uint32_t kTopmostPanel = 0x2000; // pop-up
constexpr uint32_t kDeferErase = 0x4000;
constexpr uint32_t kZoomMenuItem = 0x20000;
constexpr uint32_t kToolbarMenuItem = 0x40000;
} // namespace WindowOption

} // namespace OV::UIA
