#pragma once
// The thin strip at the bottom of the main window: the engine's latest status
// message, or with the hidden setting "memoryUsageDebug" the system's memory
// figures, and the whole strip is the grip that resizes the main frame (browser width and
// total height). UI thread only.

#include "tessaroui/panels/Module.h"
#include "vux/core/src/controls/LabelControl.h"

#include <string>

namespace platform {
struct MemoryStatus;
}

class StatusBar : public Module {
public:
    static constexpr const char* kTypeName = "StatusBar";
    static constexpr int32_t kTextId = 1;
    static constexpr int32_t kResizeId = 2;

    // The grip: a drag sets the main frame's sizes from the pointer.
    class ResizeControl : public OV::VUX::LabelControl {
    public:
        static constexpr const char* kTypeName = "ResizeHelper";

        bool onEvent(int32_t event, void* record, intptr_t extra) override;

        StatusBar* owner = nullptr;
        // Main frame size minus the pointer position at the drag's start.
        int32_t dragOffsetX = 0;
        int32_t dragOffsetY = 0;
    };

    void initialize() override;
    // The tick shows the engine's latest status message.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }

    // The diagnostic line of the figures, in MiB.
    static std::string FormatMemoryLine(const platform::MemoryStatus& status);

    OV::VUX::LabelControl* GetTextLabel() const { return text_; }
    ResizeControl* GetResizeControl() const { return resize_; }

private:
    OV::VUX::LabelControl* text_ = nullptr;
    ResizeControl* resize_ = nullptr;
};
