/*
 * Feeds MonitorList fixed monitor layouts and checks the order it lists them in, their bounding
 * box, and the monitor it picks for a point. The list owns a MonitorSource and asks it for the
 * monitors when tracking starts, on a rebuild, or on the first query if nothing has been built
 * yet. Coordinates are virtual screen pixels and may be negative. The last test covers scale
 * factors and needs no list.
 */
#include "uia/Monitors.h"

#include <gtest/gtest.h>

namespace monitor_tests {

using namespace OV::UIA;

// Returns the monitors in the order given, so a test controls the system's enumeration order.
// Screen and work area matter when there are no monitors; left out, they are empty rectangles.
class FixedMonitors : public MonitorSource {
public:
    FixedMonitors(std::vector<MonitorInfo> monitors, Rect screen = {}, Rect workArea = {})
        : monitors_(std::move(monitors)), screen_(screen), workArea_(workArea)
    {
    }
    std::vector<MonitorInfo> enumerate() override { return monitors_; }
    Rect screen() override { return screen_; }
    Rect primaryWorkArea() override { return workArea_; }

private:
    std::vector<MonitorInfo> monitors_;
    Rect screen_;
    Rect workArea_;
};

// The panel is taken off the bottom of the work area: a 1080 pixel high monitor with a panel of 40
// has a work area ending at 1040.
MonitorInfo monitor(Rect area, int32_t panel = 0)
{
    return {area, {area.left, area.top, area.right, area.bottom - panel}, true};
}

MonitorList listOf(std::vector<MonitorInfo> monitors)
{
    return MonitorList(std::make_unique<FixedMonitors>(std::move(monitors)));
}

// Left 1920 × 1080 and, in a gap of 80 pixels, right 1280 × 1024, which the
// system enumerates first.
const MonitorInfo kLeft = monitor({0, 0, 1920, 1080}, 40);
const MonitorInfo kRight = monitor({2000, 0, 3280, 1024});

// The source gives the right monitor first, so the left-first order is the list's own. The box
// spans the gap and takes the larger height, 1080.
TEST(Monitors, SideBySideAreListedLeftFirst)
{
    MonitorList list = listOf({kRight, kLeft});
    EXPECT_TRUE(list.startTracking());
    EXPECT_TRUE(list.isTracking());
    EXPECT_FALSE(list.isStackedVertically());
    EXPECT_EQ(list.monitors(), (std::vector<MonitorInfo>{kLeft, kRight}));
    EXPECT_EQ(list.boundingBox(), (Rect{0, 0, 3280, 1080}));
    // Stopping drops the entries as well as the tracking state.
    list.stopTracking();
    EXPECT_FALSE(list.isTracking());
    EXPECT_TRUE(list.monitors().empty());
}

TEST(Monitors, StackedAreListedTopFirst)
{
    const MonitorInfo top = monitor({100, -1200, 2020, -120});
    const MonitorInfo bottom = monitor({0, 0, 1920, 1080});
    MonitorList list = listOf({bottom, top});
    // A rebuild fills the list without starting to track.
    list.rebuild();
    EXPECT_TRUE(list.isStackedVertically());
    EXPECT_EQ(list.monitors(), (std::vector<MonitorInfo>{top, bottom}));
    // The box grows from (0, 0, 1, 1).
    EXPECT_EQ(list.boundingBox(), (Rect{0, -1200, 2020, 1080}));
}

// find accepts only a point on a monitor, while forPoint also settles for a near one. Right and
// bottom edges are outside: x = 1919 is on the left monitor and x = 1920 is in the gap.
TEST(Monitors, PointsMapToTheMonitorTheyLieOnOrLineUpWith)
{
    MonitorList list = listOf({kRight, kLeft});
    struct Case {
        Point point;
        bool found;
        // What forPoint returns; find matches it only where found is true.
        const MonitorInfo* expected;
    };
    const Case cases[] = {
        {{10, 10}, true, &kLeft},
        {{1919, 1079}, true, &kLeft},
        {{1920, 10}, false, &kLeft},     // in the gap: the first
        {{1999, 500}, false, &kLeft},
        {{2500, 1050}, false, &kRight},  // below the shorter one: the one it lines up with
        {{2000, 0}, true, &kRight},
        {{3280, 10}, false, &kRight},    // beyond the last one's work area: the last
        {{-50, 10}, false, &kLeft},
        {{500, 5000}, false, &kLeft},
    };
    for (const Case& c : cases) {
        const MonitorInfo found = list.find(c.point);
        EXPECT_EQ(found.valid, c.found) << c.point.x << "," << c.point.y;
        if (!c.found) {
            EXPECT_EQ(found, MonitorInfo{}) << "a not-found entry is all 0";
        }
        EXPECT_EQ(list.forPoint(c.point), *c.expected) << c.point.x << "," << c.point.y;
    }
}

// For stacked monitors the rows decide and x is ignored: (100, 1500) lies left of the bottom
// monitor but between its 1200 and 2224. A point in the gap goes to the monitor above it.
TEST(Monitors, StackedGapsMapByTheVerticalExtent)
{
    const MonitorInfo top = monitor({0, 0, 1920, 1080}, 40);
    const MonitorInfo bottom = monitor({200, 1200, 1480, 2224});
    MonitorList list = listOf({top, bottom});
    EXPECT_EQ(list.forPoint({100, 1100}), top);       // in the gap
    EXPECT_EQ(list.forPoint({100, 1500}), bottom);    // left of the bottom one, in its rows
    EXPECT_EQ(list.forPoint({5000, 3000}), bottom);   // below the last
    EXPECT_EQ(list.forPoint({5000, -10}), top);
}

// With nothing enumerated, the list makes one valid entry from the source's screen and primary
// work area. If that work area is empty, the screen takes its place, so callers find a usable
// rectangle in both cases.
TEST(Monitors, WithoutMonitorsOneEntryOfTheScreen)
{
    MonitorList withWorkArea(
        std::make_unique<FixedMonitors>(std::vector<MonitorInfo>{}, Rect{0, 0, 1280, 1024}, Rect{0, 30, 1280, 1024}));
    EXPECT_TRUE(withWorkArea.startTracking());
    const std::vector<MonitorInfo> only = withWorkArea.monitors();
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0], (MonitorInfo{{0, 0, 1280, 1024}, {0, 30, 1280, 1024}, true}));
    EXPECT_EQ(withWorkArea.boundingBox(), (Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(withWorkArea.forPoint({5000, 5000}), only[0]);
    EXPECT_EQ(withWorkArea.primaryWorkArea(), (Rect{0, 30, 1280, 1024}));

    // This list is not tracking: the find below makes it build its entry.
    MonitorList screenOnly(std::make_unique<FixedMonitors>(std::vector<MonitorInfo>{}, Rect{0, 0, 800, 600}));
    EXPECT_EQ(screenOnly.find({10, 10}), (MonitorInfo{{0, 0, 800, 600}, {0, 0, 800, 600}, true}))
        << "found after the list is built on demand";
    EXPECT_EQ(screenOnly.primaryWorkArea(), (Rect{0, 0, 800, 600}));
}

// Pixels are divided by the scale and rounded: 5 / 2 = 2.5 gives 3, and 100 / 1.5 = 66.7 gives 67.
// A scale of 0 or NaN leaves the point as it is, and a null window or monitor counts as scale 1.
TEST(Monitors, UnitsEqualPixelsAtScaleOne)
{
    EXPECT_EQ(getWindowScale(nullptr), 1.0f);
    EXPECT_EQ(getMonitorScale(nullptr), 1.0f);
    EXPECT_EQ(toUnits({-7, 13}, getWindowScale(nullptr)), (Point{-7, 13}));
    EXPECT_EQ(toUnits({3, 5}, 2.0f), (Point{2, 3})) << "halves round away from 0";
    EXPECT_EQ(toUnits({-3, 100}, 1.5f), (Point{-2, 67}));
    EXPECT_EQ(toUnits({4, 4}, 0.0f), (Point{4, 4}));
    EXPECT_EQ(toUnits({4, 4}, std::numeric_limits<float>::quiet_NaN()), (Point{4, 4}));
    EXPECT_EQ(setThreadDpiContext(getThreadDpiContext()), nullptr);
}

} // namespace monitor_tests
