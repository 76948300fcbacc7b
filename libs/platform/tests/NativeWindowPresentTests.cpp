#include "NativeWindowFixture.h"
#include "XServerReadBack.h"

#include <fstream>
#include <sstream>

namespace native_window_test {

using platform::NativeEvent;
using platform::NativeEventType;
using platform::NativeWindow;
using platform::NativeWindowKind;
using platform::NativeWindowOptions;
using platform::PixelView;

namespace present_test {

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    PixelView view() const { return {pixels.data(), width, height, width}; }
    uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Every pixel differs from its neighbours in each channel.
Picture scene(int32_t width, int32_t height, uint32_t seed)
{
    Picture picture{width, height, {}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            picture.pixels.push_back(0xFF000000u | ((uint32_t(x) * 4 + seed) & 0xFF) << 16 |
                                     ((uint32_t(y) * 5 + seed) & 0xFF) << 8 | ((uint32_t(x + y) * 3 + seed) & 0xFF));
    return picture;
}

Picture filled(int32_t width, int32_t height, uint32_t colour)
{
    return {width, height, std::vector<uint32_t>(size_t(width) * size_t(height), colour)};
}

// Paints as a window of the windowing layer does: the asked area from its picture.
struct Painter : EventRecorder {
    const Picture* picture = nullptr;
    void onNativeEvent(NativeWindow& window, const NativeEvent& event) override
    {
        EventRecorder::onNativeEvent(window, event);
        if (event.type == NativeEventType::kPaint && picture != nullptr)
            window.present(picture->view(), &event.rect, 1);
    }
};

// The colours the server shows of the picture's area at `at` of the window.
std::vector<uint32_t> expected(const Picture& picture, const OV::GP::Rect& area)
{
    std::vector<uint32_t> pixels;
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
            pixels.push_back(picture.at(x, y) & 0xFFFFFFu);
    return pixels;
}

} // namespace present_test

using namespace present_test;

TEST_F(NativeWindowTest, ThePresentedSceneIsOnTheServerPixelForPixel)
{
    const Picture first = scene(64, 48, 0);
    Painter painter;
    painter.picture = &first;
    auto window = makeWindow(placed(NativeWindowKind::kNormal, 400, 100, 64, 48), painter);
    ASSERT_NE(window, nullptr);
    const OV::GP::Rect all{0, 0, 64, 48};
    EXPECT_EQ(readPixels(window->xWindow(), all), expected(first, all));

    // Only the rectangles asked for change; a rectangle past the picture is cut.
    const Picture second = scene(64, 48, 101);
    const OV::GP::Rect parts[] = {{10, 10, 30, 20}, {50, 40, 90, 90}};
    window->present(second.view(), parts, 2);
    Picture mixed = first;
    for (const OV::GP::Rect& part : {parts[0], OV::GP::Rect{50, 40, 64, 48}})
        for (int32_t y = part.top; y < part.bottom; ++y)
            for (int32_t x = part.left; x < part.right; ++x)
                mixed.pixels[size_t(y) * 64 + size_t(x)] = second.at(x, y);
    EXPECT_EQ(readPixels(window->xWindow(), all), expected(mixed, all));

    // Invalidated areas come back as one paint of their union.
    window->update();
    const size_t before = painter.events.size();
    window->invalidate({5, 6, 7, 8});
    window->invalidate({20, 2, 22, 4});
    window->invalidate({60, 40, 90, 90});
    window->update();
    ASSERT_NE(painter.find(NativeEventType::kPaint, before), nullptr);
    EXPECT_EQ(painter.find(NativeEventType::kPaint, before)->rect, (OV::GP::Rect{5, 2, 64, 48}));
    EXPECT_EQ(readPixels(window->xWindow(), all), expected(first, all)) << "the painter presented its picture";
}

// A window closed over another, and a window unmapped and mapped again from
// outside (as a window manager minimises and restores it): the window under
// it, or the window itself, is painted again whole, and no pixel of the
// closed window's picture stays on the server.
TEST_F(NativeWindowTest, AWindowClosedOverAnotherOrMappedAgainLeavesNoPixelOfThePictureBefore)
{
    const Picture below = scene(120, 90, 7);
    Painter painter;
    painter.picture = &below;
    auto window = makeWindow(placed(NativeWindowKind::kNormal, 300, 300, 120, 90), painter);
    ASSERT_NE(window, nullptr);
    const OV::GP::Rect all{0, 0, 120, 90};
    ASSERT_EQ(readPixels(window->xWindow(), all), expected(below, all));

    const Picture above = filled(60, 40, 0xFF20C040u);
    Painter cover;
    cover.picture = &above;
    auto dialog = makeWindow(placed(NativeWindowKind::kNormal, 330, 320, 60, 40), cover);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(readPixels(dialog->xWindow(), {0, 0, 60, 40}), expected(above, {0, 0, 60, 40}));
    dialog.reset();
    EXPECT_TRUE(pumpUntil([&] { return readPixels(window->xWindow(), all) == expected(below, all); }))
        << "the closed window's picture stayed";

    // Unmapped and mapped again by another client: what the window showed
    // before it went is not what it shows now.
    const Picture after = scene(120, 90, 151);
    painter.picture = &after;
    const size_t mark = painter.events.size();
    ASSERT_EQ(run({"xdotool", "windowunmap", "--sync", hexId(window->xWindow())}), 0);
    ASSERT_TRUE(pumpUntil([&] { return painter.find(NativeEventType::kHidden, mark) != nullptr ||
                                       painter.find(NativeEventType::kMinimised, mark) != nullptr; }));
    ASSERT_EQ(run({"xdotool", "windowmap", "--sync", hexId(window->xWindow())}), 0);
    EXPECT_TRUE(pumpUntil([&] { return readPixels(window->xWindow(), all) == expected(after, all); }))
        << "painted again only in part";
}

TEST_F(NativeWindowTest, ChildrenAreCompositedOverTheirParentInOrder)
{
    const Picture parentPicture = scene(80, 60, 7);
    const Picture lower = filled(30, 20, 0xFF2040C0);
    const Picture upper = filled(20, 20, 0xFFC04020);
    Painter parentPainter;
    parentPainter.picture = &parentPicture;
    auto parent = makeWindow(placed(NativeWindowKind::kNormal, 500, 300, 80, 60), parentPainter);
    ASSERT_NE(parent, nullptr);
    auto makeChild = [&](Painter& painter, OV::GP::Rect rect) {
        NativeWindowOptions options = placed(NativeWindowKind::kNormal, rect.left, rect.top, rect.width(), rect.height());
        options.kind = NativeWindowKind::kChild;
        options.owner = parent.get();
        return makeWindow(options, painter);
    };
    Painter lowerPainter;
    lowerPainter.picture = &lower;
    auto lowerChild = makeChild(lowerPainter, {10, 10, 40, 30});
    Painter upperPainter;
    upperPainter.picture = &upper;
    auto upperChild = makeChild(upperPainter, {30, 20, 50, 40});
    ASSERT_NE(lowerChild, nullptr);
    ASSERT_NE(upperChild, nullptr);

    auto composed = [&] {
        Picture picture = parentPicture;
        for (const auto& [rect, colour] : {std::pair{OV::GP::Rect{10, 10, 40, 30}, 0xFF2040C0u},
                                           std::pair{OV::GP::Rect{30, 20, 50, 40}, 0xFFC04020u}})
            for (int32_t y = rect.top; y < rect.bottom; ++y)
                for (int32_t x = rect.left; x < rect.right; ++x)
                    picture.pixels[size_t(y) * 80 + size_t(x)] = colour;
        return picture;
    };
    const OV::GP::Rect all{0, 0, 80, 60};
    // The lower child presenting again stays under the upper one; so does a
    // repaint of the parent.
    lowerChild->invalidateAll();
    lowerChild->update();
    EXPECT_EQ(readPixels(parent->xWindow(), all), expected(composed(), all));
    parent->invalidateAll();
    parent->update();
    EXPECT_EQ(readPixels(parent->xWindow(), all), expected(composed(), all));

    // Hidden, a child's area is the parent's again after its repaint.
    upperChild->show(false);
    ASSERT_TRUE(pumpUntil([&] {
        const auto* paint = parentPainter.find(NativeEventType::kPaint, parentPainter.events.size() - 1);
        return paint != nullptr && paint->rect == OV::GP::Rect{30, 20, 50, 40};
    }));
    Picture withoutUpper = composed();
    for (int32_t y = 20; y < 40; ++y)
        for (int32_t x = 30; x < 50; ++x)
            withoutUpper.pixels[size_t(y) * 80 + size_t(x)] = y < 30 && x < 40 ? 0xFF2040C0u : parentPicture.at(x, y);
    EXPECT_EQ(readPixels(parent->xWindow(), all), expected(withoutUpper, all));
}

TEST_F(NativeWindowTest, ALayeredWindowIsShapedByItsAlpha)
{
    // A ring: transparent border of 4 and a transparent hole in the middle.
    Picture picture = scene(40, 30, 3);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const bool border = x < 4 || y < 4 || x >= 36 || y >= 26;
            const bool hole = x >= 15 && x < 25 && y >= 12 && y < 18;
            if (border || hole)
                picture.pixels[size_t(y) * 40 + size_t(x)] &= 0x00FFFFFFu;
            else if (x == 4)
                picture.pixels[size_t(y) * 40 + size_t(x)] = (picture.at(x, y) & 0x00FFFFFFu) | 0x01000000u;
        }
    NativeWindowOptions options = placed(NativeWindowKind::kNormal, 700, 500, 40, 30);
    options.layered = true;
    options.frameless = true;
    EventRecorder events;
    auto window = makeWindow(options, events);
    ASSERT_NE(window, nullptr);
    window->presentLayered(picture.view());

    std::vector<bool> inside(40 * 30, false);
    for (const OV::GP::Rect& rect : shapeRectangles(window->xWindow()))
        for (int32_t y = std::max(rect.top, 0); y < std::min(rect.bottom, 30); ++y)
            for (int32_t x = std::max(rect.left, 0); x < std::min(rect.right, 40); ++x)
                inside[size_t(y) * 40 + size_t(x)] = true;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(inside[size_t(y) * 40 + size_t(x)], (picture.at(x, y) >> 24) != 0) << x << ", " << y;
    const OV::GP::Rect body{4, 4, 36, 12};
    EXPECT_EQ(readPixels(window->xWindow(), body), expected(picture, body));
}

namespace present_test {

// Resident bytes of the process's System V shared memory (where a window
// surface of SDL's keeps its picture).
int64_t sharedMemoryBytes()
{
    std::ifstream maps("/proc/self/smaps");
    int64_t total = 0;
    bool shared = false;
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/SYSV") != std::string::npos)
            shared = true;
        else if (line.rfind("Rss:", 0) == 0) {
            if (shared)
                total += std::stoll(line.substr(4)) * 1024;
            shared = false;
        }
    }
    return total;
}

} // namespace present_test

// Many rows go to the server a band at a time: rows at band edges, a child
// that crosses several of them and areas that start inside a band all land on
// their own pixels; the window keeps no shared-memory picture of its own.
TEST_F(NativeWindowTest, ATallWindowIsPresentedBandByBandPixelForPixel)
{
    constexpr int32_t kWidth = 700;
    constexpr int32_t kHeight = 301;
    const int64_t sharedBefore = sharedMemoryBytes();
    const Picture parentPicture = scene(kWidth, kHeight, 11);
    const Picture childPicture = scene(233, 287, 77);
    Painter parentPainter;
    parentPainter.picture = &parentPicture;
    auto parent = makeWindow(placed(NativeWindowKind::kNormal, 20, 20, kWidth, kHeight), parentPainter);
    ASSERT_NE(parent, nullptr);
    NativeWindowOptions options = placed(NativeWindowKind::kNormal, 101, 7, 233, 287);
    options.kind = NativeWindowKind::kChild;
    options.owner = parent.get();
    Painter childPainter;
    childPainter.picture = &childPicture;
    auto child = makeWindow(options, childPainter);
    ASSERT_NE(child, nullptr);

    Picture composed = parentPicture;
    for (int32_t y = 0; y < 287; ++y)
        for (int32_t x = 0; x < 233; ++x)
            composed.pixels[size_t(y + 7) * kWidth + size_t(x + 101)] = childPicture.at(x, y);
    const OV::GP::Rect all{0, 0, kWidth, kHeight};
    parent->invalidateAll();
    parent->update();
    EXPECT_EQ(readPixels(parent->xWindow(), all), expected(composed, all));

    // Parts of a second scene, one of them from inside a band to the last
    // row; the child stays over them.
    const Picture second = scene(kWidth, kHeight, 200);
    const OV::GP::Rect parts[] = {{3, 22, 650, 24}, {90, 45, 699, 301}};
    parent->present(second.view(), parts, 2);
    for (const OV::GP::Rect& part : parts)
        for (int32_t y = part.top; y < part.bottom; ++y)
            for (int32_t x = part.left; x < part.right; ++x) {
                const bool underChild = x >= 101 && x < 334 && y >= 7 && y < 294;
                if (!underChild)
                    composed.pixels[size_t(y) * kWidth + size_t(x)] = second.at(x, y);
            }
    EXPECT_EQ(readPixels(parent->xWindow(), all), expected(composed, all));
    EXPECT_LT(sharedMemoryBytes() - sharedBefore, int64_t(kWidth) * kHeight * 4);
}

} // namespace native_window_test
