/*
 * Shows status messages in a text line and lets the user resize the main frame by dragging a
 * control. On each tick the bar looks for a new script or engine message, and otherwise may show
 * memory figures. The resize control handles the mouse itself and reaches the form manager through
 * its owner pointer, which initialize sets.
 */
#include "tessaroui/frontend/StatusBar.h"

#include "engine/face/BEngineOperations.h"
#include "engine/editing/BSlotStatus.h"
#include "formats/files/BAppSettings.h"
#include "platform/MemoryStatus.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "uia/WindowEvents.h"

#include <algorithm>
#include <cstdio>

void StatusBar::initialize()
{
    // A second call would add the listener again.
    if (isInitialised()) return;
    Module::initialize();
    getControlAs(text_, kTextId);
    getControlAs(resize_, kResizeId);
    if (resize_ != nullptr) {
        resize_->addListener(this);
        resize_->setCanFocus(true);
        resize_->owner = this;
    }
}

bool StatusBar::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick && text_ != nullptr)
        if (BEngineOperations* engine = GetEngine()) {
            // Taking the message clears it: without a new one the line keeps
            // its text. The scripts' lines first, then the engine's own.
            BSlotStatus& status = engine->SlotStatus();
            platform::MemoryStatus memory;
            std::string message;
            if (engine->TakeStatusMessage(message))
                text_->setText(message);
            else if (status.TakeStatusTextChanged())
                text_->setText(status.GetStatusText());
            else if (BAppSettings::Get().memoryUsageDebug && platform::readMemoryStatus(memory))
                text_->setText(FormatMemoryLine(memory));
        }
    return Module::onEvent(event, record, extra);
}

bool StatusBar::ResizeControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    namespace E = OV::UIA::WindowEvent;
    if ((event != E::kMouseButton && event != E::kMouseMove && event != E::kMouseDrag) || record == nullptr)
        return LabelControl::onEvent(event, record, extra);
    TessaroFormManager* manager = owner != nullptr ? owner->GetFormManager() : nullptr;
    if (event == E::kMouseButton) {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        // Any button event other than a left press ends the drag, a press of another button
        // included.
        if (mouse->button != OV::UIA::kLeftButton || mouse->click == OV::UIA::kButtonUp) {
            if (hasCapture()) releaseMouse();
            return true;
        }
        captureMouse();
        if (mouse->click == OV::UIA::kButtonDown && manager != nullptr) {
            OV::GP::Point point{mouse->x, mouse->y};
            // Form rectangles are in window coordinates, so the mouse point must be converted
            // before the two are compared.
            if (parent_ != nullptr) parent_->formPointToWindow(point);
            // The main frame's extent: the forms reach to its right and bottom edges.
            OV::UIA::Size frame;
            for (uint32_t i = 0; i < manager->getFormCount(); ++i) {
                const OV::VUX::Form* form = manager->getForm(i);
                const OV::UIA::Rect* rect = manager->getFormRect(form);
                if (!form->isActive() || rect == nullptr) continue;
                frame.width = std::max(frame.width, rect->right);
                frame.height = std::max(frame.height, rect->bottom);
            }
            // The offset keeps the frame from jumping to the pointer. With a frame 1000 wide and a
            // press at x 990 it is 10, so dragging to x 1040 asks for a width of 1050.
            dragOffsetX = frame.width - point.x;
            dragOffsetY = frame.height - point.y;
        }
        return true;
    }
    if (hasCapture() && manager != nullptr) {
        const auto* move = static_cast<const OV::UIA::MouseMoveRecord*>(record);
        OV::GP::Point point{move->x, move->y};
        if (parent_ != nullptr) parent_->formPointToWindow(point);
        const auto width = static_cast<uint32_t>(point.x + dragOffsetX);
        const auto height = static_cast<uint32_t>(point.y + dragOffsetY);
        // Both sizes travel in one 64-bit value, height in the upper 32 bits and width in the
        // lower.
        manager->SetSizesFromWindow(static_cast<uint64_t>(height) << 32 | width);
        manager->RequestRelayout(false);
    }
    return true;
}

std::string StatusBar::FormatMemoryLine(const platform::MemoryStatus& status)
{
    // The shift turns bytes into whole mebibytes, rounding down: 8589934592 gives 8192.
    const auto mib = [](uint64_t bytes) { return static_cast<int32_t>(bytes >> 20); };
    char line[256];
    // The fixed text takes 120 characters and each of the eight numbers at most 11, so the longest
    // line, 208 characters, fits the buffer.
    std::snprintf(line, sizeof line,
                  "MemoryLoad:%d, TotalPhys:%d, AvailPhys:%d, TotalPageFile:%d, AvailPageFile:%d, TotalVirtual:%d, "
                  "AvailVirtual:%d, AvailExtendedVirtual:%d",
                  static_cast<int32_t>(status.loadPercent), mib(status.totalPhysical), mib(status.availablePhysical),
                  mib(status.totalPageFile), mib(status.availablePageFile), mib(status.totalVirtual),
                  mib(status.availableVirtual), mib(status.availableExtendedVirtual));
    return line;
}
