#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/LevelMonitorControl.h"
#include "vux/core/src/controls/ScopeControl.h"
#include "vux/core/src/controls/ShadeAreaControl.h"

#include "RecordingParent.h"
#include "StripPictures.h"
#include "vux/resource/tests/StockResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace display_controls_test {

using control_test::pixelAt;
using control_test::RecordingParent;
using OV::UIA::Picture;

constexpr uint32_t kCanvas = 0xFF000000;

void prepare(Picture& picture, int32_t width, int32_t height)
{
    picture.setSize(width, height, true);
    picture.clear(kCanvas);
}

TEST(LabelControl, SettersRepaintOnlyOnChangeAndAPictureSizesTheLabel)
{
    OV::VUX::TESTS::StockPictures pictures;
    pictures.add(9, control_test::makeStrip(3, 24, 8));
    RecordingParent parent;
    parent.pictures = &pictures;
    OV::VUX::LabelControl label;
    EXPECT_EQ(label.getLayer(), 0);
    label.setRect({2, 2, 50, 20});
    label.setBackgroundMode(OV::VUX::DETAIL::PanelItem::kPictureFill);
    label.setPictureId(9);
    EXPECT_EQ(label.getPicture(), nullptr) << "named only until attached";
    label.attach(&parent);
    ASSERT_NE(label.getPicture(), nullptr);
    EXPECT_EQ(pictures.useCount(9), 1);
    EXPECT_EQ(label.getRect(), (OV::GP::Rect{2, 2, 26, 10}));

    label.validate();
    EXPECT_TRUE(label.setText("Loading"));
    EXPECT_NE(label.dirtyFlags(), 0u);
    label.validate();
    EXPECT_FALSE(label.setTextCStr("Loading"));
    label.setTextInsetTop(1);
    label.setFrame(0);
    EXPECT_EQ(label.dirtyFlags(), 0u);
    EXPECT_TRUE(label.setFontId(4));
    EXPECT_FALSE(label.setFontId(4));
    EXPECT_EQ(label.getFont(), nullptr) << "no font manager: named only";

    label.setFrame(2);
    Picture picture;
    prepare(picture, 30, 12);
    label.draw(picture);
    EXPECT_EQ(control_test::frameOfColour(pixelAt(picture, 10, 5)), 2) << "text without a font draws nothing";
    label.detach();
    EXPECT_EQ(pictures.useCount(9), 0);
}

TEST(LabelControl, TheFrameAnimatorRunsBackwardsEverySecondStep)
{
    OV::VUX::TESTS::StockPictures pictures;
    pictures.add(9, control_test::makeStrip(3, 4, 4));
    RecordingParent parent;
    parent.pictures = &pictures;
    OV::VUX::LabelControl label;
    label.setPictureId(9);
    label.attach(&parent);

    OV::VUX::LabelFrameAnimator nobody(nullptr);
    EXPECT_FALSE(nobody.step());
    OV::VUX::LabelFrameAnimator animator(&label);
    EXPECT_FALSE(animator.step()) << "the label is hidden";
    label.setVisible(true);
    std::vector<int32_t> frames;
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(animator.step());
        frames.push_back(label.getFrame());
    }
    EXPECT_EQ(frames, (std::vector<int32_t>{2, 2, 1, 1, 0, 0}));
    label.detach();

    // Without a picture there is one frame to stay on.
    OV::VUX::LabelControl bare;
    bare.setVisible(true);
    OV::VUX::LabelFrameAnimator still(&bare);
    EXPECT_TRUE(still.step());
    EXPECT_EQ(bare.getFrame(), 0);
}

class TestShade : public OV::VUX::ShadeAreaControl {
public:
    void setColour(uint32_t colour) { colour_ = colour; }
};

TEST(ShadeAreaControl, FillsItsRectangleBlendedByAlpha)
{
    TestShade shade;
    shade.setRect({2, 2, 6, 6});
    EXPECT_FALSE(shade.isTransparent());
    Picture picture;
    prepare(picture, 8, 8);
    shade.draw(picture);
    EXPECT_EQ(pixelAt(picture, 2, 2), OV::VUX::ShadeAreaControl::kDefaultColour);
    EXPECT_EQ(pixelAt(picture, 6, 6), kCanvas);

    shade.setColour(0x80FFFFFF);
    EXPECT_TRUE(shade.isTransparent());
    shade.draw(picture);
    const uint32_t blended = pixelAt(picture, 3, 3);
    EXPECT_NE(blended, OV::VUX::ShadeAreaControl::kDefaultColour);
    EXPECT_NE(blended, 0x80FFFFFFu);
}

class TestScope : public OV::VUX::ScopeControl {
public:
    void setLook(int32_t mode, uint32_t first, uint32_t second)
    {
        mode_ = mode;
        colour1_ = first;
        colour2_ = second;
    }
};

constexpr uint32_t kFirst = 0xFFFF0000;
constexpr uint32_t kSecond = 0xFF00FF00;

// One character per pixel of the scope's area: '.' canvas, '1' first, '2' second colour.
std::vector<std::string> rows(const Picture& picture)
{
    std::vector<std::string> out;
    for (int32_t y = 0; y < picture.height(); ++y) {
        std::string row;
        for (int32_t x = 0; x < picture.width(); ++x) {
            const uint32_t pixel = pixelAt(picture, x, y);
            row += pixel == kFirst ? '1' : pixel == kSecond ? '2' : pixel == kCanvas ? '.' : '?';
        }
        out.push_back(row);
    }
    return out;
}

TEST(ScopeControl, DrawsItsTraceByMode)
{
    RecordingParent parent;
    struct Case {
        int32_t mode;
        std::vector<std::string> rows;
    };
    // Values 0, 1, gap, 3, gap, 9 over a 6 x 4 scope.
    const Case cases[] = {
        {TestScope::kCurve, {"...1..", "......", ".1....", "1....."}},
        {TestScope::kBars, {"...1.1", "...1.1", ".1.1.1", ".1.1.1"}},
        {TestScope::kBarsAndCurve, {"...2.1", "...1.1", ".2.1.1", "21.1.1"}},
        {TestScope::kCentredBarsAndCurve, {"...2.1", "...1.1", "12....", "2....."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TestScope scope;
        scope.setRect({0, 0, 6, 4});
        scope.attach(&parent);
        ASSERT_EQ(scope.getValues(), std::vector<int32_t>(6, 2)) << "every column on the zero line";
        scope.getValues() = {0, 1, OV::VUX::ScopeControl::kNoSample, 3, OV::VUX::ScopeControl::kNoSample, 9};
        scope.setLook(c.mode, kFirst, kSecond);
        Picture picture;
    prepare(picture, 6, 4);
        scope.draw(picture);
        EXPECT_EQ(rows(picture), c.rows);
        scope.detach();
    }
}

TEST(ScopeControl, AWidenedScopeDrawsOnlyTheColumnsItWasAttachedWith)
{
    RecordingParent parent;
    TestScope scope;
    scope.setRect({0, 0, 3, 4});
    scope.attach(&parent);
    scope.setLook(TestScope::kBars, kFirst, kSecond);
    scope.getValues() = {3, 3, 3};
    scope.setRect({0, 0, 6, 4});
    Picture picture;
    prepare(picture, 6, 4);
    scope.draw(picture);
    EXPECT_EQ(rows(picture), (std::vector<std::string>{"111...", "111...", "111...", "111..."}));

    TestScope empty;
    empty.attach(&parent);
    Picture untouched;
    prepare(untouched, 2, 2);
    empty.draw(untouched);
    EXPECT_EQ(rows(untouched), (std::vector<std::string>{"..", ".."}));
}

using OV::VUX::LevelMonitorControl;

TEST(LevelMonitorControl, PicksTheLevelFrameWithinItsStrip)
{
    OV::VUX::TESTS::StockPictures pictures;
    pictures.add(1, control_test::makeStrip(10, 6, 4));
    pictures.add(2, control_test::makeStrip(12, 6, 4));
    RecordingParent parent;
    parent.pictures = &pictures;
    struct Case {
        uint32_t picture;
        int32_t peakFrames;
        int32_t range;
        int32_t level;
        int32_t levelFrame;
    };
    const Case cases[] = {
        {1, 0, 100, 100, 9}, {1, 0, 100, 55, 5},  {1, 0, 100, 0, 0},  {1, 0, 100, 500, 9},
        {1, 0, 100, -1, 9},  {2, 2, 255, 255, 9}, {2, 2, 255, 10, 0},
        // A range of 0 divides nothing: the first frame.
        {1, 0, 0, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.range << " level " << c.level);
        LevelMonitorControl monitor;
        monitor.getPictureRef().setId(c.picture);
        monitor.setPeakFrames(c.peakFrames);
        monitor.setRange(c.range);
        monitor.attach(&parent);
        EXPECT_EQ(monitor.getRect(), (OV::GP::Rect{0, 0, 6, 4}));
        monitor.validate();
        monitor.setLevel(c.level);
        EXPECT_EQ(monitor.getLevelFrame(), c.levelFrame);
        EXPECT_EQ(monitor.dirtyFlags() != 0, c.levelFrame != 0) << "repaints only for a new frame";
        Picture picture;
    prepare(picture, 6, 4);
        monitor.draw(picture);
        EXPECT_EQ(control_test::frameOfColour(pixelAt(picture, 1, 1)),
                  c.peakFrames > 0 ? 10 : c.levelFrame) << "the peak frame is drawn over the level";
        monitor.detach();
    }

    // A strip shorter than its peak frames is all peak.
    LevelMonitorControl shortStrip;
    shortStrip.getPictureRef().setId(1);
    shortStrip.setPeakFrames(12);
    shortStrip.attach(&parent);
    EXPECT_EQ(shortStrip.getLevelFrames(), 0);
    EXPECT_EQ(shortStrip.getPeakFrames(), 10);
    shortStrip.detach();

    // A new strip while attached is split at once and repainted.
    LevelMonitorControl swapped;
    swapped.setPictureId(1);
    swapped.setPeakFrames(2);
    swapped.attach(&parent);
    EXPECT_EQ(swapped.getLevelFrames(), 8);
    swapped.validate();
    swapped.setPictureId(2);
    EXPECT_EQ(pictures.useCount(1), 0) << "the old strip is given back";
    EXPECT_EQ(pictures.useCount(2), 1);
    EXPECT_EQ(swapped.getLevelFrames(), 10);
    EXPECT_NE(swapped.dirtyFlags(), 0u);
    swapped.detach();
}

} // namespace display_controls_test
