#pragma once
// What the widget tests share: a recording form with stocked pictures and
// fonts, a listener that keeps what it heard, and a fixed canvas compared
// with its reference picture.

#include "BesideProgram.h"
#include "GoldenPicture.h"
#include "gp/Region.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/tests/RecordingParent.h"
#include "vux/resource/tests/StockResources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace widget_test {

// Ticks of the window, as the form hands them to its timer clients.
inline void windowTicks(control_test::RecordingParent& parent, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) parent.timers.tick(nullptr);
}

inline bool press(OV::VUX::Control& control, int32_t x, int32_t y, int32_t click = OV::UIA::kButtonDown,
                  int32_t button = OV::UIA::kLeftButton)
{
    OV::UIA::MouseButtonRecord record{x, y, 0, button, click};
    return control.handleEvent(OV::UIA::WindowEvent::kMouseButton, &record, 0);
}

inline bool move(OV::VUX::Control& control, int32_t x, int32_t y)
{
    OV::UIA::MouseMoveRecord record{x, y, 0};
    return control.handleEvent(OV::UIA::WindowEvent::kMouseMove, &record, 0);
}

// Keeps the last int of each notification record that ends in one (row, kind).
template <typename Notice> class NoticeLog : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t /*controlId*/, int32_t code, void* data) override
    {
        if (code == OV::VUX::ControlNotice::kValueChanged && data != nullptr)
            notices.push_back(*static_cast<const Notice*>(data));
        return false;
    }
    std::vector<Notice> notices;
};

// A canvas of a fixed size in one colour.
inline void prepareCanvas(OV::UIA::Picture& canvas, int32_t width, int32_t height, uint32_t colour = 0xff203040)
{
    canvas.setSize(width, height, true);
    canvas.fillRect(0, 0, width, height, colour);
}

inline void paintWhole(OV::VUX::Control& control, OV::UIA::Picture& canvas)
{
    control.paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, canvas.width(), canvas.height()}));
}

inline uint32_t pixel(const OV::UIA::Picture& canvas, int32_t x, int32_t y)
{
    return canvas.pixels()[y * canvas.width() + x];
}

inline void expectMatchesGolden(const OV::UIA::Picture& canvas, const std::string& name)
{
    testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                testing_support::besideProgramText(TESSAROWIDGETS_TEST_DATA), name,
                                                "tessarowidgets_tests");
}

inline bool regionCovers(const OV::GP::Region& region, const OV::GP::Rect& rect)
{
    return region.containsRect(rect) == OV::GP::Region::Inside;
}

// A control as a form holds it: attached, shown, enabled, at the rectangle.
inline void placeOnForm(OV::VUX::Control& control, control_test::RecordingParent& parent, const OV::GP::Rect& rect)
{
    OV::GP::initRegionNodeAllocator();
    control.setRect(rect);
    control.attach(&parent);
    control.setEnabled(true);
    control.setVisible(true);
    control.validate();
}

} // namespace widget_test
