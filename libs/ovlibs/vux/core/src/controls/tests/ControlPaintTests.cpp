/*
 * Paints controls into small pictures and checks the result pixel by pixel, then checks how a
 * control fetches shared pictures. The painting tests use a control that floods far past its
 * bounds, so a correct image depends on the clipping that paint sets up around draw. The picture
 * test goes through a parent whose picture store is attached partway through.
 */
#include "RecordingParent.h"

#include "uia/Picture.h"
#include "vux/resource/tests/StockResources.h"

#include <gtest/gtest.h>

#include <memory>

namespace control_paint_test {

using OV::GP::Rect;
using OV::GP::Region;
using OV::UIA::Picture;

constexpr uint32_t kBackground = 0xFF000000;
constexpr uint32_t kBody = 0xFFFF0000;

// Draws far beyond its rectangle, so that only the clip keeps it in.
class FloodControl : public control_test::TestControl {
public:
    void draw(Picture& picture) override
    {
        // Counted before the fill, so a call shows up even when the clip hides all of its pixels.
        ++draws;
        picture.fillRect(-100, -100, 1000, 1000, kBody);
    }
    int32_t draws = 0;
};

bool inside(const Rect& rect, int32_t x, int32_t y)
{
    // Right and bottom are exclusive: {2, 2, 5, 5} holds columns and rows 2 to 4, nine pixels.
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

void expectBodyExactlyIn(const Picture& picture, const std::vector<Rect>& rects)
{
    for (int32_t y = 0; y < picture.height(); ++y)
        for (int32_t x = 0; x < picture.width(); ++x) {
            bool expected = false;
            for (const Rect& rect : rects)
                expected |= inside(rect, x, y);
            // A mismatch leaves this helper at the first wrong pixel, but the calling test goes
            // on. An empty list expects background everywhere.
            ASSERT_EQ(picture.pixels()[y * picture.width() + x], expected ? kBody : kBackground)
                << x << "," << y;
        }
}


TEST(ControlPaint, TheBodyIsDrawnClippedToEachRectangleOfTheRegion)
{
    OV::GP::initRegionNodeAllocator();
    Picture picture;
    ASSERT_TRUE(picture.setSize(24, 12, true));
    picture.clear(kBackground);

    // This rectangle covers rows 2 to 4 and the next one rows 3 to 7. They share rows 3 and 4 but
    // no columns, which is what splits the region into bands.
    Region region(Rect{2, 2, 5, 5});
    region.addRect({10, 3, 14, 8});
    FloodControl control;
    EXPECT_TRUE(control.paint(picture, region));
    // Once per rectangle of the banded region: rows 2, 3-4 (two), 5-7.
    EXPECT_EQ(region.count(), 4);
    EXPECT_EQ(control.draws, 4);
    expectBodyExactlyIn(picture, {{2, 2, 5, 5}, {10, 3, 14, 8}});
    // Paint has to take its own clip off again when the picture had none before.
    EXPECT_FALSE(picture.isClipping());

    // Within a clip already set, each rectangle is narrowed to it, and the clip stays.
    picture.clear(kBackground);
    picture.setClipRect({0, 0, 12, 12});
    control.paint(picture, region);
    // The clip ends at column 12, so the second rectangle loses columns 12 and 13 and keeps 10 and
    // 11.
    expectBodyExactlyIn(picture, {{2, 2, 5, 5}, {10, 3, 12, 8}});
    EXPECT_TRUE(picture.isClipping());
    EXPECT_EQ(picture.clip(), (Rect{0, 0, 12, 12}));

    picture.resetClipRect();
    picture.clear(kBackground);
    control.paint(picture, Region());
    expectBodyExactlyIn(picture, {});
}

// Draws over the marked control with a colour of its own.
void markerPainter(Picture& picture, OV::VUX::Control& /*control*/)
{
    picture.fillRect(0, 0, 1000, 1000, 0xFF00FF00);
}

TEST(ControlPaint, TheMarkerOverlayFollowsTheBodyOnlyOnAMarkedControl)
{
    Picture picture;
    ASSERT_TRUE(picture.setSize(8, 8, true));
    picture.clear(kBackground);
    FloodControl control;
    const Region region(Rect{1, 1, 3, 3});

    // The painter is static and shared by all controls, hence the reset to nullptr at the end of
    // the test.
    OV::VUX::Control::setMarkerOverlayPainter(&markerPainter);
    control.paint(picture, region);
    EXPECT_EQ(picture.pixels()[1 * 8 + 1], kBody);
    control.setMarker(3);
    control.paint(picture, region);
    EXPECT_EQ(picture.pixels()[1 * 8 + 1], 0xFF00FF00u);
    // Pixel (3, 3) is just past the region's exclusive corner, so this shows that the overlay is
    // clipped like the body.
    EXPECT_EQ(picture.pixels()[3 * 8 + 3], kBackground);
    OV::VUX::Control::setMarkerOverlayPainter(nullptr);
    EXPECT_FALSE(picture.isClipping());
}

} // namespace control_paint_test

namespace control_paint_test {

TEST(ControlPictures, AControlFetchesCountedPicturesInTheToolkitsAlphaMode)
{
    // Declared before the parent that points to it, so it is destroyed after that parent.
    OV::VUX::TESTS::StockPictures pictures;
    auto owned = std::make_unique<Picture>();
    Picture* registered = owned.get();
    ASSERT_TRUE(pictures.add(9, std::move(owned)));
    control_test::RecordingParent parent;
    control_test::TestControl control(&parent);
    EXPECT_EQ(control.getPicture(9), nullptr);

    parent.pictures = &pictures;
    EXPECT_EQ(control.getPicture(9), registered);
    EXPECT_TRUE(registered->getAlphaMode());
    EXPECT_EQ(control.getPicture(10), nullptr);
    // One successful fetch counts one use; the earlier attempt without a store and the one for the
    // absent picture 10 add nothing.
    EXPECT_EQ(pictures.useCount(9), 1);
    control.releasePicture(9);
    EXPECT_EQ(pictures.useCount(9), 0);

    control_test::TestControl detached;
    EXPECT_EQ(detached.getPicture(9), nullptr);
}

} // namespace control_paint_test
