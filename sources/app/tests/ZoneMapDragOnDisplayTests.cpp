// The mapping editor's zone map in the running program on a test X server,
// dragged with the pointer where a drag meets the keyboard's ends and
// velocity 1: a zone at keys 0 to 10 dragged left stays, dragged down stops
// at velocity 1; three zones dragged right stop, spaced as they were, when
// the highest reaches key 127 (pictured while dragged and after). The strip
// then plays what the drags left, heard on the WAV-file device.

#include "app/InstrumentMaker.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/SineBurstWav.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zone_map_drag_on_display_tests {

using app_test::Eventually;

constexpr uint32_t kRate = 48000;
// Where the edit view shows its parts in the rack (as the mapping editor's
// own on-display tests find them): the header's edit switch, the tab bar's
// mapping-editor switch, the zone map at 4 pixels a key and 196 high, and
// the keyboard strip below it.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kMappingSwitchX = 75;
constexpr int kMappingSwitchY = 119;
constexpr int kMapLeft = 9;
constexpr int kMapTop = 162;
constexpr int kMapHeight = 196;
constexpr int kMapMiddleY = kMapTop + kMapHeight / 2;
constexpr int kKeyWidth = 4;
// A white key's upper edge plays it softly (velocity 8), its lower edge loudly (127).
constexpr int kStripSoftY = kMapTop + kMapHeight + 4;
constexpr int kStripLoudY = kMapTop + kMapHeight + 33;

class ZoneMapDragOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        InstrumentSpec instrument;
        instrument.name = "Ends";
        const auto zone = [&](int16_t low, int16_t high, int16_t lowVelocity, int16_t highVelocity) {
            const std::string name = "tone" + std::to_string(instrument.zones.size() + 1) + ".wav";
            home_.write(name, app_test::SineBurstWav(kRate, kRate, 0, 480.0, 0.3));
            InstrumentZoneSpec& spec = instrument.zones.emplace_back();
            spec.sample = home_.path() / name;
            spec.low = low;
            spec.high = high;
            spec.root = low;
            spec.lowVelocity = lowVelocity;
            spec.highVelocity = highVelocity;
            spec.loop = InstrumentLoopSpec{0, int32_t(kRate), 0, false};
        };
        zone(0, 10, 40, 80);
        zone(100, 110, 1, 127);
        zone(112, 115, 1, 127);
        zone(117, 120, 1, 127);
        ASSERT_NO_FATAL_FAILURE(
            StartWith(instrument, "ends.qzi", "zonemapdrags", {}, {"HOME=" + home_.path().string()}));
    }
    static int KeyX(int key) { return kMapLeft + key * kKeyWidth; }
    // Pressed at (x, y), moved in four steps by (dx, dy), the picture taken
    // after the first step when named, released.
    void Drag(int x, int y, int dx, int dy, const char* during = nullptr)
    {
        MoveTo(x, y);
        Xdo({"mousedown", "1"});
        for (int step = 1; step <= 4; ++step) {
            DragTo(x + dx * step / 4, y + dy * step / 4);
            if (step == 1 && during != nullptr)
                ExpectGolden(during);
        }
        Xdo({"mouseup", "1"});
    }
    void ShiftClickAt(int x, int y)
    {
        MoveTo(x, y);
        Xdo({"keydown", "shift"});
        Xdo({"click", "1"});
        Xdo({"keyup", "shift"});
    }
    // A strip key held for a quarter second of the recording; the frames it spans.
    std::pair<size_t, size_t> PlayStripKey(int key, int y)
    {
        MoveTo(KeyX(key) + 1, y);
        const size_t from = RecordedFrames();
        Xdo({"mousedown", "1"});
        EXPECT_TRUE(Eventually([&] { return RecordedFrames() >= from + kRate / 4; })) << run_->err();
        Xdo({"mouseup", "1"});
        const size_t released = RecordedFrames();
        EXPECT_TRUE(Eventually([&] { return RecordedFrames() >= released + kRate / 2; })) << run_->err();
        return {from, RecordedFrames()};
    }
};

TEST_F(ZoneMapDragOnDisplay, DragsStopAtTheKeyboardsEndsAndAtVelocityOne)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kMappingSwitchX, kMappingSwitchY);

    // Zone 1 at keys 0 to 10, left by ten keys: it stays; down by the map's
    // height: velocities 40 to 80 become 1 to 41.
    ClickAt(KeyX(5) + 2, kMapMiddleY);
    Drag(KeyX(5) + 2, kMapMiddleY, -10 * kKeyWidth, 0);
    Drag(KeyX(5) + 2, kMapMiddleY, 0, kMapHeight);

    // The three high zones, right by twenty keys: seven are left to key 127.
    ClickAt(KeyX(105) + 2, kMapMiddleY);
    ShiftClickAt(KeyX(113) + 2, kMapMiddleY);
    ShiftClickAt(KeyX(118) + 2, kMapMiddleY);
    Drag(KeyX(105) + 2, kMapMiddleY, 20 * kKeyWidth, 0, "zone-map-three-zones-dragging-right");
    ExpectGolden("zone-map-three-zones-dragged-right");

    const std::vector<std::pair<int, int>> heard = {{0, kStripSoftY}, {127, kStripLoudY}};
    const std::vector<std::pair<int, int>> silent = {{5, kStripLoudY}, {105, kStripLoudY}};
    std::vector<std::pair<size_t, size_t>> heardSpans, silentSpans;
    for (const auto& [key, y] : heard)
        heardSpans.push_back(PlayStripKey(key, y));
    for (const auto& [key, y] : silent)
        silentSpans.push_back(PlayStripKey(key, y));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    const auto soundsIn = [&](std::pair<size_t, size_t> span) {
        for (const auto& [start, end] : sounds)
            if (start >= span.first && start < span.second)
                return true;
        return false;
    };
    EXPECT_TRUE(soundsIn(heardSpans[0])) << "key 0, soft: the zone kept its keys and reaches velocity 1";
    EXPECT_TRUE(soundsIn(heardSpans[1])) << "key 127: the highest zone reached it";
    EXPECT_FALSE(soundsIn(silentSpans[0])) << "key 5, loud: above velocity 41";
    EXPECT_FALSE(soundsIn(silentSpans[1])) << "key 105: the zones moved on by seven keys";
}

} // namespace zone_map_drag_on_display_tests
