// The dynamic font pool over real toolkit managers: shared picture fonts, their
// ids, their release, and fonts the pool must leave alone.

#include "tessaroui/panels/DynamicFontPool.h"
#include "tessaroui/panels/VUXFontManagerAdaptor.h"

#include "gp/ResourceRegistry.h"
#include "uia/Picture.h"
#include "vux/resource/Font.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/tests/FontTestResources.h"
#include "vux/resource/tests/StockResources.h"

#include <gtest/gtest.h>

namespace dynamic_font_pool_test {
namespace {

using OV::VUX::Font;

std::unique_ptr<OV::UIA::Picture> makeStrip()
{
    auto strip = std::make_unique<OV::UIA::Picture>();
    EXPECT_TRUE(strip->setSize(64, 8, true));
    std::fill(strip->pixels(), strip->pixels() + 64 * 8, 0xFF808080u);
    return strip;
}

// A window's managers with picture 1 and 2 stocked, and a pool of its own.
struct PoolFixture {
    PoolFixture()
    {
        pictures.add(1, makeStrip());
        pictures.add(2, makeStrip());
        adaptor.setManagers(&fonts, &pictures);
    }
    Font* font(uint32_t id) const
    {
        const auto* entry = fonts.findEntry(id);
        return entry == nullptr ? nullptr : entry->resource();
    }
    OV::VUX::TESTS::StockPictures pictures;
    OV::VUX::FontManager fonts{&pictures};
    VUXFontManagerAdaptor adaptor;
    DynamicFontPool pool{adaptor};
};

TEST(DynamicFontPool, SharesOneFontPerPictureUntilTheLastReleaseAndNeverReusesAnId)
{
    PoolFixture f;
    EXPECT_EQ(f.pool.acquireFont(1), 5678u);
    EXPECT_EQ(f.pool.acquireFont(2), 5679u);
    EXPECT_EQ(f.pool.acquireFont(1), 5678u);

    Font* shared = f.font(5678);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->kind, Font::kPictureFont);
    EXPECT_EQ(shared->stripPicture.id(), 1u);
    EXPECT_NE(shared->normalFont, nullptr); // glyphs cut from the picture
    EXPECT_EQ(f.fonts.findEntry(5678)->refCount, 1);
    EXPECT_EQ(f.pictures.useCount(1), 1);

    f.pool.releaseFont(5678);
    EXPECT_EQ(f.font(5678), shared);
    f.pool.releaseFont(5678);
    EXPECT_EQ(f.font(5678), nullptr);
    EXPECT_EQ(f.pictures.useCount(1), 0);

    // Ids it does not hold change nothing.
    for (uint32_t id : {5678u, 0u, 1u, 5680u})
        f.pool.releaseFont(id);
    ASSERT_NE(f.font(5679), nullptr);
    EXPECT_EQ(f.fonts.findEntry(5679)->refCount, 1);

    // The same picture again: a new font under a new id.
    EXPECT_EQ(f.pool.acquireFont(1), 5680u);
    EXPECT_NE(f.font(5680), nullptr);
    EXPECT_EQ(f.font(5678), nullptr);

    // A picture the managers lack still makes a font, one without glyphs.
    EXPECT_EQ(f.pool.acquireFont(99), 5681u);
    ASSERT_NE(f.font(5681), nullptr);
    EXPECT_EQ(f.font(5681)->normalFont, nullptr);
}

// A font the window already holds under the next id is not touched; that id
// names no pool font, and the next call for the picture makes one.
TEST(DynamicFontPool, AnIdTakenInTheFontManagerIsLeftAloneAndTriedPast)
{
    font_test::registerFontResources();
    // The executable's DejaVu Sans record, also under the pool's first id.
    static const bool registered = [] {
        OV::GP::registerIndexedResource("FNT", 5678, OV::GP::lookupIndexedResource("FNT", 10));
        return true;
    }();
    ASSERT_TRUE(registered);

    PoolFixture f;
    ASSERT_TRUE(f.fonts.loadSet(0));
    Font* dejaVu = f.fonts.acquire(5678);
    ASSERT_NE(dejaVu, nullptr);
    ASSERT_EQ(dejaVu->kind, Font::kTrueTypeFont);
    const int32_t width = dejaVu->getTextWidth("Tessaro");
    EXPECT_GT(width, 0);

    EXPECT_EQ(f.pool.acquireFont(1), 5678u);
    EXPECT_EQ(f.pool.acquireFont(1), 5679u);
    EXPECT_EQ(f.pool.acquireFont(1), 5679u);
    EXPECT_EQ(f.font(5678), dejaVu);
    EXPECT_EQ(f.fonts.findEntry(5678)->refCount, 1);
    EXPECT_EQ(dejaVu->getTextWidth("Tessaro"), width);
    ASSERT_NE(f.font(5679), nullptr);
    EXPECT_EQ(f.font(5679)->kind, Font::kPictureFont);

    f.pool.releaseFont(5678); // never the pool's
    EXPECT_EQ(f.font(5678), dejaVu);
    f.fonts.release(5678);
}

TEST(DynamicFontPool, WithoutManagersIdsAreStillUsedUpAndNothingIsMade)
{
    OV::VUX::TESTS::StockPictures pictures;
    OV::VUX::FontManager fonts{&pictures};
    VUXFontManagerAdaptor adaptor;
    DynamicFontPool pool{adaptor};
    EXPECT_EQ(pool.acquireFont(1), 5678u);
    EXPECT_EQ(pool.acquireFont(1), 5679u);
    pool.releaseFont(5678);
    EXPECT_TRUE(fonts.entries().empty());

    adaptor.setManagers(&fonts, &pictures);
    EXPECT_EQ(pool.acquireFont(1), 5680u);
    EXPECT_NE(fonts.findEntry(5680), nullptr);
    pool.releaseFont(5680);
}

// The process's pool: null without both managers; the managers of the latest
// call get the new fonts, and a font goes back to the manager it came from.
TEST(DynamicFontPool, TheProcessPoolFollowsTheLatestManagers)
{
    PoolFixture first;
    PoolFixture second;
    EXPECT_EQ(DynamicFontPool::instance(nullptr, &first.pictures), nullptr);
    EXPECT_EQ(DynamicFontPool::instance(&first.fonts, nullptr), nullptr);

    DynamicFontPool* pool = DynamicFontPool::instance(&first.fonts, &first.pictures);
    ASSERT_NE(pool, nullptr);
    const uint32_t inFirst = pool->acquireFont(1);
    EXPECT_GE(inFirst, 5678u);
    EXPECT_NE(first.font(inFirst), nullptr);

    EXPECT_EQ(DynamicFontPool::instance(nullptr, nullptr), nullptr); // keeps the managers
    EXPECT_EQ(pool->acquireFont(2), inFirst + 1);
    EXPECT_NE(first.font(inFirst + 1), nullptr);

    EXPECT_EQ(DynamicFontPool::instance(&second.fonts, &second.pictures), pool);
    const uint32_t inSecond = pool->acquireFont(3);
    EXPECT_EQ(inSecond, inFirst + 2);
    EXPECT_NE(second.fonts.findEntry(inSecond), nullptr);
    EXPECT_EQ(first.fonts.findEntry(inSecond), nullptr);

    for (uint32_t id : {inFirst, inFirst + 1, inSecond})
        pool->releaseFont(id);
    EXPECT_EQ(first.font(inFirst), nullptr);
    EXPECT_EQ(first.pictures.useCount(1), 0);
    EXPECT_EQ(second.font(inSecond), nullptr);
}

} // namespace
} // namespace dynamic_font_pool_test
