// A window's menu bar drawn by the toolkit in a real window, worked by
// xdotool: the strip above the form, its drop-downs, the keyboard, the
// update events before a menu opens and the command of a chosen item.

#include "WindowTestServer.h"
#include "BesideProgram.h"
#include "GoldenPicture.h"
#include "SteppedTimers.h"

#include "uia/KeyCodes.h"
#include "uia/MenuPresenter.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/detail/PanelItem.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Window.h"
#include "vux/core/src/menus/MenuBarStrip.h"
#include "vux/core/src/menus/PopupMenu.h"
#include "vux/core/src/menus/ToolkitMenuPresenter.h"
#include "vux/resource/ResourceManager.h"
#include "vux/resource/tests/FontTestResources.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace menu_bar_window_test {

using namespace window_tests;
namespace E = OV::UIA::WindowEvent;
using MainFrame = OV::VUX::Window<OV::UIA::StandaloneWindow>;

constexpr int32_t kOpen = 101;
constexpr int32_t kGreyed = 102;
constexpr int32_t kExit = 103;
constexpr int32_t kAbout = 201;
constexpr OV::UIA::Size kFormSize{240, 140};
// DejaVu Sans at 12 pixels ("FNT" 10 of the font tests).
constexpr uint32_t kMenuFont = 10;

// The window's side: it greys kGreyed when asked and keeps the commands.
class MenuFrame : public MainFrame {
public:
    MenuFrame() : MainFrame(nullptr, nullptr, true) {}
    bool onEvent(int32_t code, void* record, intptr_t extra) override
    {
        if (code == E::kCommand) commands.push_back(static_cast<OV::UIA::CommandRecord*>(record)->command);
        if (code == E::kMenuOpening) ++openings;
        if (code == E::kUpdateMenuItem) {
            auto* update = static_cast<OV::UIA::MenuRecord*>(record);
            updates.push_back(update->command);
            if (update->command == kGreyed) {
                update->menu->enableItem(kGreyed, false);
                return true;
            }
        }
        return MainFrame::onEvent(code, record, extra);
    }
    std::vector<int32_t> commands;
    std::vector<int32_t> updates;
    int32_t openings = 0;
};

// Fonts as the registry holds them: "FNT" records over "TTFd" data.
class RegistryResources : public OV::VUX::ResourceManager {
public:
    RegistryResources() { load(0, 0); }
};

class MenuBarWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        font_test::registerFontResources();
        OV::VUX::PopupMenu::setDefaultStyle(kMenuFont, 0xFFB0B0B0, 0xFFFFFFFF, 0xFF0F0F0F, 0xFFF0F0F0, false);
        OV::UIA::setMenuPresenter(&presenter);

        OV::UIA::HMenuBar bar;
        bar.createMenuBar();
        OV::UIA::HMenu file;
        file.createPopupMenu();
        file.insertItem(-1, "Open", kOpen, 0, OV::UIA::kKeyCtrl | 'O');
        file.insertItem(-1, "Greyed", kGreyed, 0, 0);
        file.insertSeparator(-1);
        file.insertItem(-1, "Exit", kExit, 0, 0);
        bar.insertSubMenu(-1, "File", file);
        OV::UIA::HMenu help;
        help.createPopupMenu();
        help.insertItem(-1, "About", kAbout, 0, 0);
        bar.insertSubMenu(-1, "Help", help);
        application.setMenuBar(bar);

        server().run({"xdotool", "mousemove", "1200", "1000"});
        frame.setResourceManager(&resources);
        auto* form = new OV::VUX::Form();
        form->setSize(kFormSize);
        form->setBackgroundMode(OV::VUX::DETAIL::PanelItem::kColourFill);
        form->setBackgroundColor(0xFF305070);
        form->setResourceManager(&resources);
        auto& manager = *dynamic_cast<OV::VUX::FormManager*>(frame.getFormManager());
        manager.setOwnsForms(true);
        manager.appendForm(form, true);
        form->initialize();
        frame.create(sizedProperties(60, 60, kFormSize.width, kFormSize.height));
        frame.show(true);
        ASSERT_TRUE(server().pumpUntil([&] { return frame.isVisible(); }));
        ASSERT_NE(strip(), nullptr);
        id = std::to_string(xWindowOf(frame));
    }
    void TearDown() override
    {
        // The window goes while its presenter is installed, which then forgets it.
        framePtr.reset();
        WindowTest::TearDown();
        OV::UIA::setMenuPresenter(nullptr);
        OV::VUX::PopupMenu::setDefaultStyle(1, 0xFFB0B0B0, 0xFFFFFFFF, 0xFF0F0F0F, 0xFFF0F0F0, false);
    }

    OV::VUX::MenuBarStrip* strip() const { return frame.menuBarStrip(); }
    // Window coordinates: the strip is at the top.
    void click(int32_t x, int32_t y)
    {
        server().run({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y)});
        server().run({"xdotool", "click", "1"});
        server().pumpPending();
    }
    void key(const std::string& name)
    {
        server().run({"xdotool", "key", name});
        server().pumpPending();
    }
    // The UI thread's events delivered until the condition holds, within the pump's generous bound.
    bool soon(const std::function<bool()>& condition) { return server().pumpUntil(condition); }
    int32_t titleMiddle(size_t index) const
    {
        const auto& title = strip()->titles().at(index);
        return (title.left + title.right) / 2;
    }
    // A drop-down item's middle, in window coordinates.
    OV::UIA::Point itemMiddle(int32_t index) const
    {
        const OV::VUX::PopupMenu* menu = presenter.openMenu();
        const OV::GP::Rect rows = menu->itemRect();
        int32_t top = rows.top;
        for (int32_t i = 0; i < index; ++i) top += menu->itemHeight(i);
        return {(rows.left + rows.right) / 2, strip()->height() + top + menu->itemHeight(index) / 2};
    }
    // The window as the server shows it once the frame's ticks painted it.
    void expectShows(const std::string& name)
    {
        timers.passes(3);
        server().pumpPending();
        const ServerImage shot = server().capture(xWindowOf(frame));
        std::vector<uint32_t> pixels;
        for (uint32_t pixel : shot.pixels) pixels.push_back(pixel | 0xFF000000u);
        // Other FreeType versions place DejaVu's edges a little differently.
        const bool sameFreeType = FREETYPE_MAJOR == 2 && FREETYPE_MINOR == 12 && FREETYPE_PATCH == 1;
        testing_support::expectMatchesGoldenPicture(
            pixels.data(), shot.width, shot.height, testing_support::besideProgramText(OVVUX_MENU_TEST_DATA), name,
            "ovvux_window_tests", sameFreeType ? 0 : 40, sameFreeType ? 0 : pixels.size() / 100);
    }

    TestApplication application;
    // After the application: the frames' timers are the test's.
    testing_support::SteppedTimers timers;
    OV::VUX::ToolkitMenuPresenter presenter;
    RegistryResources resources;
    std::unique_ptr<MenuFrame> framePtr = std::make_unique<MenuFrame>();
    MenuFrame& frame = *framePtr;
    std::string id;
};

TEST_F(MenuBarWindowTest, TheBarIsDrawnAboveTheFormWhichKeepsItsSize)
{
    EXPECT_EQ(frame.getClientSize().width, kFormSize.width);
    EXPECT_EQ(frame.getClientSize().height, kFormSize.height);
    const OV::UIA::Size window = frame.getSize(true);
    EXPECT_EQ(window.height, kFormSize.height + strip()->height());
    ASSERT_EQ(strip()->titles().size(), 2u);
    EXPECT_EQ(strip()->titles()[0].text, "File");
    expectShows("menu-bar");

    // A click in the form is the form's: its coordinates start below the bar.
    std::vector<OV::UIA::MouseButtonRecord> presses;
    auto& manager = *dynamic_cast<OV::VUX::FormManager*>(frame.getFormManager());
    struct Probe : OV::VUX::Control {
        std::vector<OV::UIA::MouseButtonRecord>* seen = nullptr;
        bool onEvent(int32_t code, void* record, intptr_t extra) override
        {
            if (code == E::kMouseButton) seen->push_back(*static_cast<OV::UIA::MouseButtonRecord*>(record));
            return OV::VUX::Control::onEvent(code, record, extra);
        }
    };
    auto* probe = new Probe();
    probe->seen = &presses;
    probe->setRect({0, 0, kFormSize.width, kFormSize.height});
    manager.getForm(0)->addControl(probe);
    click(30, strip()->height() + 10);
    ASSERT_TRUE(soon([&] { return !presses.empty(); }));
    EXPECT_EQ(presses.front().y, 10);
    EXPECT_EQ(presses.front().x, 30);
}

TEST_F(MenuBarWindowTest, APressOnATitleOpensItsMenuUpdatedFirstAndAChosenItemIsOneCommand)
{
    click(titleMiddle(0), strip()->height() / 2);
    ASSERT_TRUE(soon([&] { return strip()->openTitle() == 0; }));
    ASSERT_NE(presenter.openMenu(), nullptr);
    EXPECT_EQ(frame.openings, 1);
    EXPECT_EQ(frame.updates, (std::vector<int32_t>{kOpen, kGreyed, kExit}));
    expectShows("menu-bar-file-open");

    // Greyed by its update: a click on it chooses nothing.
    const OV::UIA::Point greyed = itemMiddle(1);
    click(greyed.x, greyed.y);
    EXPECT_TRUE(frame.commands.empty());
    // The menu stays open for another choice.
    ASSERT_EQ(strip()->openTitle(), 0);
    ASSERT_NE(presenter.openMenu(), nullptr);
    EXPECT_TRUE(presenter.openMenu()->isOpen());
    const OV::UIA::Point exit = itemMiddle(3);
    click(exit.x, exit.y);
    ASSERT_TRUE(server().pumpUntil([&] { return !frame.commands.empty(); }));
    server().pumpPending();
    EXPECT_EQ(frame.commands, (std::vector<int32_t>{kExit}));
    EXPECT_EQ(strip()->openTitle(), -1);
    // The window shows the form again where the menu was.
    expectShows("menu-bar");
}

TEST_F(MenuBarWindowTest, MovingToAnotherTitleWhileAMenuIsOpenSwitchesMenus)
{
    click(titleMiddle(0), strip()->height() / 2);
    ASSERT_TRUE(soon([&] { return strip()->openTitle() == 0; }));
    server().run({"xdotool", "mousemove", "--window", id, std::to_string(titleMiddle(1)),
                  std::to_string(strip()->height() / 2)});
    ASSERT_TRUE(server().pumpUntil([&] { return strip()->openTitle() == 1; }));
    ASSERT_NE(presenter.openMenu(), nullptr);
    EXPECT_EQ(presenter.openMenu()->getItem(0)->id, kAbout);
    // A press on the open title closes it.
    click(titleMiddle(1), strip()->height() / 2);
    EXPECT_TRUE(soon([&] { return strip()->openTitle() == -1; }));
    EXPECT_TRUE(frame.commands.empty());
}

TEST_F(MenuBarWindowTest, F10AndTheArrowsWorkTheBarAndEnterSkipsTheGreyedItem)
{
    key("F10");
    EXPECT_TRUE(soon([&] { return strip()->focusedTitle() == 0; }));
    key("Right");
    EXPECT_TRUE(soon([&] { return strip()->focusedTitle() == 1; }));
    key("Left");
    EXPECT_TRUE(soon([&] { return strip()->focusedTitle() == 0; }));
    key("Down");
    ASSERT_TRUE(soon([&] { return strip()->openTitle() == 0; }));
    EXPECT_EQ(presenter.openMenu()->highlightedIndex(), 0);
    key("Right");
    EXPECT_TRUE(soon([&] { return strip()->openTitle() == 1; }));
    // Esc closes the menu and leaves the bar the keyboard; a second Esc ends that.
    key("Escape");
    EXPECT_TRUE(soon([&] { return strip()->openTitle() == -1; }));
    EXPECT_EQ(strip()->focusedTitle(), 1);
    key("Escape");
    EXPECT_TRUE(soon([&] { return strip()->focusedTitle() == -1; }));

    // Alt alone, released, gives the bar the keyboard as F10 does.
    key("alt");
    EXPECT_TRUE(soon([&] { return strip()->focusedTitle() == 0; }));
    key("Return");
    ASSERT_TRUE(soon([&] { return strip()->openTitle() == 0; }));
    // From "Open" one step down passes over the greyed item to "Exit".
    key("Down");
    EXPECT_TRUE(soon([&] { return presenter.openMenu()->highlightedIndex() == 3; }));
    key("Return");
    ASSERT_TRUE(server().pumpUntil([&] { return !frame.commands.empty(); }));
    server().pumpPending();
    EXPECT_EQ(frame.commands, (std::vector<int32_t>{kExit}));
    EXPECT_EQ(strip()->openTitle(), -1);
    EXPECT_EQ(frame.updates.size(), 2u * 3u + 1u) << "two openings of File, one of Help";
}

TEST_F(MenuBarWindowTest, AnAcceleratorStillFiresItsCommand)
{
    key("ctrl+o");
    ASSERT_TRUE(server().pumpUntil([&] { return !frame.commands.empty(); }));
    EXPECT_EQ(frame.commands, (std::vector<int32_t>{kOpen}));
    EXPECT_EQ(strip()->openTitle(), -1);
    // Also while the bar has the keyboard.
    key("F10");
    key("ctrl+o");
    ASSERT_TRUE(server().pumpUntil([&] { return frame.commands.size() == 2; }));
    EXPECT_EQ(frame.commands.back(), kOpen);
    EXPECT_EQ(strip()->focusedTitle(), -1);
}

} // namespace menu_bar_window_test
