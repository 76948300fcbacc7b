#pragma once
// A page of the settings dialog from the program's own form resources, in a
// stack at the place the dialog's main form gives it, under a form manager
// whose window side records instead of drawing. The host is an interface
// over the tests' own drivers; the test delivers the pointer and the ticks.

#include "abframework/tests/StandAloneTestRig.h"
#include "vux/core/src/containers/StackedForm.h"
#include "vux/core/src/containers/StackedSubFormControl.h"
#include "vux/core/src/containers/tests/ContainerTestParts.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/menus/PopupMenu.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

namespace settings_page_rig {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;

// Where the main form's stack lies.
constexpr UIA::Point kPagesAt{88, 7};

class PageRig {
public:
    // The fonts and pictures outlive the page, which holds on to them.
    PageRig(VUX::ResourceManager& resources, VUX::Form& page, int32_t formId)
    {
        if (!resources.isLoaded()) {
            EXPECT_TRUE(resources.load(5000, 5000));
        }
        frame.setResourceManager(&resources);
        holder.setResourceManager(&resources);
        holder.initialize();
        stack = new VUX::StackedSubFormControl();
        stack->setId(3);
        stack->setRect({kPagesAt.x, kPagesAt.y, 588, 272});
        holder.addControl(stack);
        manager.appendForm(&holder, true);
        pages = dynamic_cast<VUX::StackedForm*>(stack->getSubForm());
        page.setResourceManager(&resources);
        EXPECT_TRUE(pages != nullptr && pages->appendFormFromResource(&page, formId, true));
    }
    ~PageRig() { manager.removeAllForms(); }

    bool mouse(UIA::Point at, int32_t action)
    {
        UIA::MouseButtonRecord record{at.x, at.y, 0, UIA::kLeftButton, action};
        return manager.handleEvent(UIA::WindowEvent::kMouseButton, &record);
    }
    void click(UIA::Point at)
    {
        mouse(at, UIA::kButtonDown);
        ticks(1);
        mouse(at, UIA::kButtonUp);
    }
    void ticks(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) manager.handleEvent(VUX::ToolkitEvent::kTick, nullptr);
    }
    // The middle of a list cell, in the window.
    UIA::Point cellCentre(const VUX::ListControl2& list, int32_t row, int32_t column) const
    {
        const OV::GP::Rect cell = list.getCellRect(row, column);
        const OV::GP::Rect& at = list.getRect();
        const int32_t header = list.isHeaderVisible() ? list.getHeaderHeight() : 0;
        return {kPagesAt.x + at.left + (cell.left + cell.right) / 2,
                kPagesAt.y + at.top + header + (cell.top + cell.bottom) / 2};
    }
    // Opens with a click, waits out the menu's guard, then clicks the item.
    static UIA::Point itemCentre(VUX::PopupMenu& menu, int32_t index)
    {
        const OV::GP::Rect& items = menu.itemRect();
        int32_t top = items.top - menu.scrollOffset().y;
        for (int32_t i = 0; i < index; ++i) top += menu.itemHeight(i);
        return {(items.left + items.right) / 2, top + menu.itemHeight(index) / 2};
    }

    container_test::HintRecordingManager manager;
    container_test::RecordingFrame frame{&manager};
    container_test::ProbeForm holder{UIA::Size{595, 302}};
    VUX::StackedSubFormControl* stack = nullptr;
    VUX::StackedForm* pages = nullptr;
};

} // namespace settings_page_rig
