#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"

#include "uia/Picture.h"

#include <gtest/gtest.h>

namespace progress_controls_test {

using OV::UIA::Picture;
using OV::VUX::SelectorControl;

constexpr uint32_t kBackground = 0xFF000000;

int32_t barPixelsInRow(const Picture& picture, int32_t y)
{
    int32_t count = 0;
    for (int32_t x = 0; x < picture.width(); ++x)
        count += picture.pixels()[y * picture.width() + x] == SelectorControl::kBarColour ? 1 : 0;
    return count;
}

TEST(SelectorControl, TheBarCoversTheValuesShareOfTheTrackClampedToIt)
{
    struct Case {
        double value;
        int32_t barPixels;
    };
    // A range of 10..20 over a 40-pixel track starting at x = 4.
    const Case cases[] = {{10.0, 0}, {12.5, 10}, {15.0, 20}, {20.0, 40}, {5.0, 0}, {25.0, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SelectorControl selector;
        selector.setRange(10.0, 20.0);
        selector.setRect({4, 2, 44, 6});
        selector.setValue(c.value);
        EXPECT_DOUBLE_EQ(selector.getValue(), c.value) << "the value is kept unclamped";
        Picture picture;
        ASSERT_TRUE(picture.setSize(48, 8, true));
        picture.clear(kBackground);
        selector.draw(picture);
        EXPECT_EQ(barPixelsInRow(picture, 3), c.barPixels);
        EXPECT_EQ(picture.pixels()[3 * 48 + 43], c.barPixels < 40 ? SelectorControl::kTrackColour
                                                                     : SelectorControl::kBarColour);
        EXPECT_EQ(picture.pixels()[0], kBackground) << "nothing outside the control";
    }
}

TEST(SelectorControl, OnlyAVisibleMoveInvalidates)
{
    SelectorControl selector;
    selector.setValue(0.5);
    selector.validate();
    selector.setValue(0.50001);
    EXPECT_EQ(selector.dirtyFlags(), 0u);
    selector.setValue(0.6);
    EXPECT_NE(selector.dirtyFlags(), 0u);
}

TEST(LabelControl, TheTextInvalidatesOnlyWhenItChanges)
{
    OV::VUX::LabelControl label;
    EXPECT_EQ(label.getTypeName(), "Label");
    label.setText("Loading");
    EXPECT_NE(label.dirtyFlags(), 0u);
    label.validate();
    label.setText("Loading");
    EXPECT_EQ(label.dirtyFlags(), 0u);
    EXPECT_EQ(label.getText(), "Loading");
}

} // namespace progress_controls_test
