/*
 * Paints overlapping probes in the three opaque modes and compares both the pixels and the number
 * of pixels written. Scene holds the form, five probes and the picture; a test marks something
 * dirty, collects the region, paints it and reads the counts or the pixels. The mode without any
 * opaque handling gives the reference picture, which the other modes must reproduce with less
 * writing. The remaining tests cover the region a see-through form reports as covered and a form
 * sized by its background picture.
 */
#include "FormTestParts.h"

#include "vux/resource/tests/StockResources.h"

#include <gtest/gtest.h>

#include <memory>

namespace form_paint_test {

using form_test::areaOf;
using form_test::Probe;
using form_test::ProbeForm;
using form_test::TestContainer;
using OV::GP::Rect;
using OV::GP::Region;
using OV::UIA::Picture;
using OV::UIA::Size;
using OV::VUX::Form;

// The probes' colours have full alpha, so a zero pixel is one that no probe painted.
constexpr uint32_t kUnwritten = 0x00000000;
constexpr int32_t kWidth = 120;
constexpr int32_t kHeight = 80;

// Layers 1, 3 (see-through), 5, 6 and 7 overlapping one another.
struct Scene {
    explicit Scene(int32_t mode, bool seeThrough = false)
    {
        OV::GP::initRegionNodeAllocator();
        form.setOwner(&container);
        form.setSize({kWidth, kHeight});
        form.setOpaqueMode(mode);
        // Without a fill the form paints no background of its own and counts as see-through.
        if (seeThrough) form.setBackgroundMode(OV::VUX::DETAIL::PanelItem::kNoFill);
        p1 = add(new Probe("P1", {0, 0, 60, 50}, 1, 0xFFC02020));
        p3 = add(new Probe("P3", {20, 10, 100, 60}, 3, 0xFF20C020, false));
        p5 = add(new Probe("P5", {40, 20, 90, 70}, 5, 0xFF2020C0));
        p6 = add(new Probe("P6", {70, 30, 110, 75}, 6, 0xFFC0C020));
        p7 = add(new Probe("P7", {50, 0, 80, 40}, 7, 0xFFC020C0));
        form.initialize();
        EXPECT_TRUE(picture.setSize(kWidth, kHeight, true));
        picture.clear(kUnwritten);
    }
    Probe* add(Probe* probe)
    {
        form.addControl(probe);
        return probe;
    }
    void paint(const Region& region)
    {
        // The counters start from zero at every paint, so written() speaks of the last paint
        // alone.
        form.backgroundPixels = 0;
        for (Probe* probe : {p1, p3, p5, p6, p7}) probe->paintedPixels = 0;
        form.paint(picture, region);
    }
    void paintAll() { paint(Region(Rect{0, 0, kWidth, kHeight})); }
    // Counts writes and not distinct pixels: a pixel painted by the background and two probes
    // counts three times, which is how saved work shows.
    int64_t written() const
    {
        int64_t sum = form.backgroundPixels;
        for (const Probe* probe : {p1, p3, p5, p6, p7}) sum += probe->paintedPixels;
        return sum;
    }
    std::vector<uint32_t> pixels() const
    {
        // A copy, so it can still be compared after the picture is painted again.
        return {picture.pixels(), picture.pixels() + int64_t{kWidth} * kHeight};
    }
    TestContainer container;
    ProbeForm form;
    Picture picture;
    Probe* p1;
    Probe* p3;
    Probe* p5;
    Probe* p6;
    Probe* p7;
};

void recolour(Scene& scene)
{
    for (Probe* probe : {scene.p1, scene.p3, scene.p5, scene.p6, scene.p7}) {
        // Flips the colour bits and leaves alpha alone, so an opaque probe stays opaque:
        // 0xFFC02020 becomes 0xFF3FDFDF.
        probe->colour ^= 0x00FFFFFF;
        probe->invalidate(0);
    }
}

TEST(FormPaint, EveryOpaqueModeGivesTheFullRepaintsPictureAndTheLaterOnesWriteLess)
{
    Scene plain(Form::kOpaqueNone);
    plain.paintAll();
    const std::vector<uint32_t> full = plain.pixels();
    EXPECT_EQ(std::count(full.begin(), full.end(), kUnwritten), 0);
    recolour(plain);
    plain.paintAll();
    const std::vector<uint32_t> recoloured = plain.pixels();

    int64_t previousFull = 0;
    int64_t previousDirty = 0;
    // The order matters, because each mode's counts are compared with those of the mode before it.
    for (int32_t mode : {Form::kOpaqueNone, Form::kOpaqueUnion, Form::kOpaquePerLayer}) {
        SCOPED_TRACE(mode);
        Scene scene(mode);
        scene.paintAll();
        EXPECT_EQ(scene.pixels(), full);
        // On a full repaint the strict saving is asked of the last mode alone; the dirty repaint
        // below asks it of the union mode too.
        if (mode == Form::kOpaquePerLayer) {
            EXPECT_LT(scene.written(), previousFull);
        }
        previousFull = scene.written();

        // Every control changed: the region is theirs, in bands some of which they cover.
        Region dirty;
        // Drops the dirt a new form starts with, so the collected region comes from the recoloured
        // probes and not from the whole form.
        scene.form.validate();
        recolour(scene);
        ASSERT_TRUE(scene.form.collectDirtyRegion(dirty));
        scene.paint(dirty);
        EXPECT_EQ(scene.pixels(), recoloured);
        // The first mode has nothing to be compared with; previousDirty is still 0 then.
        if (mode != Form::kOpaqueNone) {
            EXPECT_LT(scene.written(), previousDirty);
        }
        previousDirty = scene.written();
    }
}

TEST(FormPaint, PerLayerTheTopLayerNeitherHidesNorIsHidden)
{
    Scene scene(Form::kOpaquePerLayer);
    scene.paintAll();
    // P1 loses what P5 covers; P5 what P6 covers; P6 and P7 nothing.
    EXPECT_EQ(scene.p1->paintedPixels, 60 * 50 - 20 * 30);
    // P5 and P6 share x 70 to 90 and y 30 to 70, so 20 by 40 is saved. P1 and P5 share x 40 to 60
    // and y 20 to 50, so 20 by 30 is saved there. P3 overlaps them too but is see-through and
    // hides nothing.
    EXPECT_EQ(scene.p5->paintedPixels, 50 * 50 - 20 * 40);
    EXPECT_EQ(scene.p6->paintedPixels, 40 * 45);
    // P7 also lies over P5 and P6, but as the top layer it takes nothing from their counts.
    EXPECT_EQ(scene.p7->paintedPixels, 30 * 40);
}

TEST(FormPaint, DirtyBitsAndRegionsAreCollectedOnceAndARepaintWritesOnlyThem)
{
    Scene scene(Form::kOpaquePerLayer);
    Region dirty;
    // A new form is dirty as a whole, then clean.
    ASSERT_TRUE(scene.form.collectDirtyRegion(dirty));
    EXPECT_EQ(dirty.bounds(), (Rect{0, 0, kWidth, kHeight}));
    EXPECT_FALSE(scene.form.collectDirtyRegion(dirty));

    // Zero stands for all sixteen bits, while other values are added up: 4 and then 1 give 5.
    scene.p3->invalidate(0);
    EXPECT_EQ(scene.p3->dirtyFlags(), 0xFFFFu);
    scene.p3->validate();
    scene.p3->invalidate(4);
    scene.p3->invalidate(1);
    EXPECT_EQ(scene.p3->dirtyFlags(), 5u);
    scene.p3->colour = 0xFF808000;
    // A strip away from P3, so the region has two separate parts: 80 by 50 plus 10 by 10, or 4100
    // pixels.
    scene.form.invalidateRect({0, 70, 10, 80});
    ASSERT_TRUE(scene.form.collectDirtyRegion(dirty));
    // Collecting has also cleared the flags of the control, so the same change is not reported
    // twice.
    EXPECT_EQ(scene.p3->dirtyFlags(), 0u);
    Region expected(Rect{20, 10, 100, 60});
    expected.unite(expected, Region(Rect{0, 70, 10, 80}));
    EXPECT_EQ(areaOf(dirty), areaOf(expected));

    scene.paint(dirty);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // A one-pixel rectangle can only be inside or outside, which makes this a test of a
            // single pixel.
            const bool inDirty = expected.containsRect({x, y, x + 1, y + 1}) == Region::Inside;
            ASSERT_EQ(scene.picture.pixels()[y * kWidth + x] != kUnwritten, inDirty) << x << "," << y;
        }

    // Over a full picture, the repaint of the dirty part leaves the picture a full repaint of the new state gives.
    Scene before(Form::kOpaquePerLayer);
    before.paintAll();
    before.p3->colour = 0xFF808000;
    before.p3->invalidate(0);
    before.form.validate();
    before.p3->invalidate(1);
    ASSERT_TRUE(before.form.collectDirtyRegion(dirty));
    before.paint(dirty);
    // The reference gets the new colour before its first paint and uses the mode that leaves
    // nothing out.
    Scene after(Form::kOpaqueNone);
    after.p3->colour = 0xFF808000;
    after.paintAll();
    EXPECT_EQ(before.pixels(), after.pixels());
}

TEST(FormPaint, ASeeThroughFormLeavesWhatLiesBelowAndReportsWhatItCovers)
{
    struct Case {
        int32_t mode;
        bool answers;
        std::vector<Rect> covered;
    };
    // P3 is missing from this list because a see-through control covers nothing. Per layer P7 is
    // left out as well, being the top layer.
    const Rect p1{0, 0, 60, 50}, p5{40, 20, 90, 70}, p6{70, 30, 110, 75}, p7{50, 0, 80, 40};
    for (const Case& c : {Case{Form::kOpaqueNone, false, {}}, Case{Form::kOpaqueUnion, true, {p1, p5, p6, p7}},
                          Case{Form::kOpaquePerLayer, true, {p1, p5, p6}}}) {
        SCOPED_TRACE(c.mode);
        Scene scene(c.mode, true);
        EXPECT_TRUE(scene.form.isTransparent());
        Region opaque;
        EXPECT_EQ(scene.form.getOpaqueRegion(opaque), c.answers);
        Region expected;
        for (const Rect& rect : c.covered) expected.unite(expected, Region(rect));
        Region difference;
        // Two regions may cover the same area in different pieces, so equality is shown by
        // subtracting each from the other and finding nothing left.
        difference.subtract(opaque, expected);
        EXPECT_TRUE(difference.isEmpty());
        difference.subtract(expected, opaque);
        EXPECT_TRUE(difference.isEmpty());

        scene.picture.clear(0xFF000000);
        scene.paintAll();
        // The bottom right pixel lies beyond all probes (P6 ends at 110 and 75), so the black put
        // there beforehand must survive.
        EXPECT_EQ(scene.picture.pixels()[79 * kWidth + 119], 0xFF000000u);
    }

    // Changes of what the controls cover reach the container; an empty move changes nothing.
    Scene scene(Form::kOpaquePerLayer, true);
    const int32_t before = scene.container.contentChanges;
    scene.form.moveControls({0, 0});
    EXPECT_EQ(scene.container.contentChanges, before);
    scene.form.moveControls({-7, 0});
    EXPECT_EQ(scene.p1->getRect(), (Rect{-7, 0, 53, 50}));
    EXPECT_EQ(scene.p7->getRect(), (Rect{43, 0, 73, 40}));
    scene.p5->setVisible(false);
    scene.p6->setLayer(2);
    const int32_t after = scene.container.contentChanges;
    // The move, the hiding and the change of layer must each have told the container at least
    // once.
    EXPECT_GE(after - before, 3);
    Region opaque;
    scene.form.getOpaqueRegion(opaque);
    // This is P5's rectangle after the move by -7. With P5 hidden, P1 covers x 33 to 53 and P6 x
    // 63 to 83 of it, so it is covered in part.
    EXPECT_EQ(opaque.containsRect({33, 20, 83, 70}), Region::Partly);

    // An opaque form covers its whole rectangle; a colour with alpha makes it see-through.
    Scene solid(Form::kOpaquePerLayer);
    EXPECT_TRUE(solid.form.getOpaqueRegion(opaque));
    EXPECT_EQ(opaque.bounds(), (Rect{0, 0, kWidth, kHeight}));
    EXPECT_TRUE(opaque.isSingleRect());
    // Alpha 0x80 is below full, so the fill no longer hides what lies beneath the form.
    solid.form.setBackgroundColor(0x80FFFFFF);
    EXPECT_TRUE(solid.form.isTransparent());
}

TEST(FormPaint, APictureBackgroundGivesTheFormItsSize)
{
    OV::GP::initRegionNodeAllocator();
    // Stands before the form because the form uses its pictures until it is released.
    OV::VUX::TESTS::StockResources resources;
    auto picture = std::make_unique<Picture>();
    ASSERT_TRUE(picture->setSize(64, 32, true));
    picture->clear(0xFF336699);
    resources.pictures()->add(5, std::move(picture));
    TestContainer container;
    Form form;
    form.setOwner(&container);
    form.setResourceManager(&resources);
    form.setBackgroundPictureId(5);
    form.setBackgroundMode(OV::VUX::DETAIL::PanelItem::kPictureFill);
    EXPECT_EQ(form.getSize(), (Size{64, 32}));
    EXPECT_EQ(form.getPreferredSize(), (Size{64, 32}));
    // No minimum was set; the picture's size stands in for it.
    EXPECT_EQ(form.getMinimumSize(), (Size{64, 32}));
    EXPECT_FALSE(form.isTransparent());
    EXPECT_GE(container.sizeChanges, 1);
    // The form holds a single use of the picture, however many sizes were asked of it, and gives
    // it back on release.
    EXPECT_EQ(resources.pictures()->useCount(5), 1);
    form.release();
    EXPECT_EQ(resources.pictures()->useCount(5), 0);
    EXPECT_FALSE(form.isInitialised());
}

} // namespace form_paint_test
