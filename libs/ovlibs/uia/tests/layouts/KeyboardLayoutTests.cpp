// Key values and position codes on the US and German layouts, the mouse
// buttons and the monitor list, read from an X server of the program's own.

#include "HangGuard.h"
#include "SharedXvfbServer.h"

#include "uia/KeyCodes.h"
#include "uia/Monitors.h"

#include "platform/KeyboardState.h"
#include "platform/KeyUsage.h"
#include "platform/UiEventPump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace keyboard_layout_tests {

using namespace OV::UIA;
using namespace std::chrono_literals;
namespace Usage = platform::KeyUsage;

// One X server for the program, with SDL's video on it.
class XServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        server = testing_support::sharedXvfbServer(reason);
        // Leaves without a failure; the fixture then skips each test and gives `reason`.
        if (!server)
            return;
        ASSERT_TRUE(pump.open(platform::UiEventPump::Video::kWanted));
        // Under another video driver SDL would not follow the layouts and buttons that the tests
        // set on this X server.
        ASSERT_EQ(pump.videoDriver(), "x11");
    }
    void TearDown() override
    {
        pump.close();
    }

    testing_support::XvfbServer* server = nullptr; // the program's one server
    std::string reason;
    platform::UiEventPump pump;
};

// GoogleTest owns the environment and deletes it. This pointer is how the fixture and pumpUntil()
// reach it.
XServerEnvironment* environment =
    static_cast<XServerEnvironment*>(::testing::AddGlobalTestEnvironment(new XServerEnvironment));

// Lets SDL take the server's events until the condition holds.
bool pumpUntil(const std::function<bool()>& condition)
{
    const auto limit = std::chrono::steady_clock::now() + testing_support::kHangGuard;
    // The condition is asked before the clock, so one that already holds returns at once without
    // taking events.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        environment->pump.waitFor(10ms);
    }
    return true;
}

class OnXServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() keeps the test body from running, so the tests can use the server
        // without asking for null.
        if (!environment->server)
            GTEST_SKIP() << environment->reason;
    }

    // Switches the server's layout and waits until SDL has read it; the key
    // tables are then refreshed as on a keymap change.
    void useLayout(const std::string& layout, char32_t typedByUsY)
    {
        ASSERT_EQ(environment->server->run({"setxkbmap", layout}), 0);
        // setxkbmap can return before SDL has taken the change. The key in the US Y place serves
        // as the probe, since it types y on the US layout and z on the German one.
        ASSERT_TRUE(pumpUntil([&] { return platform::keyCharacter(Usage::kY) == typedByUsY; }))
            << "SDL never saw layout " << layout;
        // translateKey() answers from a table that changes only here; without this call it would
        // go on giving the former layout's keys.
        refreshLayout();
    }
};

// What one physical key should give: `key` follows the layout, while `position` stays the same on
// every layout tested here.
struct KeyCase {
    int32_t scancode;
    uint32_t key;
    int32_t position;
};

void expectKeys(const std::vector<KeyCase>& cases, const platform::HeldKeys& held = {})
{
    for (const KeyCase& c : cases) {
        const TranslatedKey translated = translateKey(c.scancode, false, held);
        EXPECT_EQ(translated.key, c.key) << "scancode " << c.scancode;
        EXPECT_EQ(translated.position, c.position) << "scancode " << c.scancode;
    }
}

// Scancodes in the USB HID numbering that SDL uses, named after the US keys. On another layout the
// same number types something else: 51 gives a semicolon here and Ö on the German layout.
constexpr int32_t kSemicolon = 51;
constexpr int32_t kApostrophe = 52;
constexpr int32_t kGrave = 53;
constexpr int32_t kEquals = 46;
constexpr int32_t kLeftBracket = 47;

TEST_F(OnXServer, UsLayoutKeysMatchTheirPositions)
{
    useLayout("us", U'y');
    // Key and position are separate values even on the US layout: the apostrophe and grave keys
    // have their shifted characters as positions.
    expectKeys({
        {Usage::kY, 'Y', 'Y'},
        {Usage::kZ, 'Z', 'Z'},
        {Usage::k1, '1', '1'},
        {kSemicolon, ';', ';'},
        {kApostrophe, '\'', '"'},
        {kGrave, '`', '~'},
        {kEquals, '=', '='},
        {Usage::kSpace, ' ', ' '},
    });
}

TEST_F(OnXServer, GermanKeysTypeTheLayoutAndKeepUsPositions)
{
    useLayout("de", U'z');
    expectKeys({
        {Usage::kY, 'Z', 'Y'},          // the key in the US Y place types z
        {Usage::kZ, 'Y', 'Z'},
        {kSemicolon, 0xD6, ';'},        // Ö
        {kApostrophe, 0xC4, '"'},       // Ä
        {kLeftBracket, 0xDC, '['},      // Ü
        {kEquals, 0, '='},              // a dead accent types nothing by itself
        {Usage::k1, '1', '1'},
        {Usage::kKeypad1 + 4, 0x800035, 0x800035},
    }, [] {
        platform::HeldKeys held;
        // Needed for the keypad row: with Num Lock on, keypad 5 gives 0x800035, whose low byte
        // 0x35 is the digit 5.
        held.numLock = true;
        return held;
    }());
}

TEST_F(OnXServer, RefreshingTakesTheNewLayoutAndForgetsCachedKeys)
{
    useLayout("de", U'z');
    EXPECT_EQ(translateKey(kEquals, true, {}).key, 0u); // key-up caches the dead key's 0
    ASSERT_EQ(environment->server->run({"setxkbmap", "us"}), 0);
    // From here SDL itself reports y while the table is still German. The next two checks depend
    // on that gap.
    ASSERT_TRUE(pumpUntil([] { return platform::keyCharacter(Usage::kY) == U'y'; }));
    EXPECT_EQ(translateKey(Usage::kY, false, {}).key, uint32_t('Z')) << "the table holds until it is refreshed";
    EXPECT_EQ(translateKey(kEquals, false, {}).key, 0u);
    refreshLayout();
    EXPECT_EQ(translateKey(Usage::kY, false, {}).key, uint32_t('Y'));
    // The 0 cached for the dead key has to go as well; rereading the letters alone would leave
    // this key silent.
    EXPECT_EQ(translateKey(kEquals, false, {}).key, uint32_t('='));
}

TEST_F(OnXServer, CapsLockAndModifiersJoinTheLayoutsCharacter)
{
    useLayout("us", U'y');
    platform::HeldKeys capsLock;
    capsLock.capsLock = true;
    // The low byte 0x41 is A, and the bit 0x02000000 above it comes from Caps Lock.
    EXPECT_EQ(translateKey(Usage::kA, false, capsLock).key, 0x02000041u);
    platform::HeldKeys ctrlShift;
    ctrlShift.ctrl = true;
    ctrlShift.shift = true;
    // Letters follow one another in the scancodes, so A plus 18 is S, 0x53. Ctrl adds 0x20000000
    // and Shift 0x10000000.
    EXPECT_EQ(translateKey(Usage::kA + 18, false, ctrlShift).key, 0x30000053u); // Ctrl+Shift+S
}

TEST_F(OnXServer, MouseButtonsHeldOnTheServer)
{
    const auto& server = *environment->server;
    ASSERT_EQ(server.run({"xdotool", "mousemove", "100", "100"}), 0);
    struct Step {
        const char* action;
        const char* button;
        uint32_t held;
    };
    // X numbers the middle button 2 and the right one 3, while the mask has left 1, right 2 and
    // middle 4. Pressing 1, 3 and 2 therefore gives 1, 1+2=3 and 3+4=7; letting go of 1 leaves 6.
    const Step steps[] = {
        {"mousedown", "1", 1}, {"mousedown", "3", 3}, {"mousedown", "2", 7},
        {"mouseup", "1", 6},   {"mouseup", "3", 4},   {"mouseup", "2", 0},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(server.run({"xdotool", step.action, step.button}), 0);
        EXPECT_TRUE(pumpUntil([&] { return currentMouseButtons() == step.held; }))
            << step.action << " " << step.button << ": " << currentMouseButtons();
    }
}

TEST_F(OnXServer, TheScreenIsTheOneMonitorWithItsWorkArea)
{
    MonitorList list(createDisplayMonitorSource());
    ASSERT_TRUE(list.startTracking());
    const Rect screen{0, 0, testing_support::XvfbServer::kWidth, testing_support::XvfbServer::kHeight};
    // With no work area announced yet, the work area equals the whole screen.
    ASSERT_EQ(list.monitors(), (std::vector<MonitorInfo>{{screen, screen, true}}));
    EXPECT_TRUE(list.find({10, 10}).valid);
    // The point lies outside the screen, yet forPoint() still names a monitor.
    EXPECT_EQ(list.forPoint({-100, 5000}).monitor, screen);

    // A panel along the top, as a desktop announces it.
    ASSERT_EQ(environment->server->run({"xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                                        "0, 30, 1280, 994"}),
              0);
    // The property holds x, y, width and height, but Rect holds edges, so the bottom is 30 + 994 =
    // 1024.
    const Rect workArea{0, 30, 1280, 1024};
    EXPECT_TRUE(pumpUntil([&] {
        // Rebuilt in each round, so the comparison uses a fresh reading and not the list from
        // before the change.
        list.rebuild();
        return list.monitors().front().workArea == workArea;
    })) << "work area " << list.monitors().front().workArea.top;
    EXPECT_EQ(list.primaryWorkArea(), workArea);
    // The server is shared by the whole program, and a panel left behind would change the work
    // area for a later test.
    environment->server->run({"xprop", "-root", "-remove", "_NET_WORKAREA"});
}

} // namespace keyboard_layout_tests
