// The instrument's wallpaper behind its script panel in the edit view: the
// picture the script names, drawn from its top, and with set_skin_offset
// moved up by that many pixels so that its lower part shows.

#include "tessaroui/panels/DynamicPictureRegistry.h"
#include "tessaroui/editor/ScriptUIModule.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"

#include "testing/PngFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace script_panel_wallpaper_test {
namespace {

namespace UIA = OV::UIA;

constexpr uint32_t kTop = 0xFF1FC27A;
constexpr uint32_t kBelow = 0xFFC21F8E;
constexpr int32_t kTopRows = 30;

class ScriptPanelWallpaperTest : public editor_panel_test::EditorPanelTest {
protected:
    void SetUp() override
    {
        DynamicPictureRegistry::install(std::make_unique<DynamicPictureRegistry>());
        editor_panel_test::EditorPanelTest::SetUp();
        if (HasFatalFailure()) return;
        // Wider and taller than the panel: its top rows in one colour, the rest in another.
        testing_support::PngImage image;
        image.width = 700;
        image.height = 400;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                image.pixels.push_back(y < kTopRows ? kTop : kBelow);
        wallpaper = folder.path() / "wallpaper.png";
        ASSERT_TRUE(testing_support::writePng(wallpaper.string(), image));
    }
    void TearDown() override
    {
        editor_panel_test::EditorPanelTest::TearDown();
        DynamicPictureRegistry::install(nullptr);
    }
    void Compile(const std::string& text)
    {
        auto* slot = Program().GetScriptSlot(0);
        slot->text = text.c_str();
        slot->applyPending = true;
        engine->RecompileScripts(0, false);
        ASSERT_EQ(slot->compileError, "");
    }
    // The pixels of each colour in the painted edit view, right of the
    // scripted panel's header column.
    std::pair<int32_t, int32_t> CountColours()
    {
        ScriptUIModule* panel = edit->GetScriptPanel();
        UIA::Point origin{0, 0};
        panel->formPointToWindow(origin);
        UIA::Point rackOrigin{0, 0};
        rack->formPointToWindow(rackOrigin);
        const int32_t firstColumn = origin.x - rackOrigin.x + ScriptUIModule::kHeaderWidth;
        manager->OnTimer(nullptr);
        UIA::Picture canvas;
        EXPECT_TRUE(canvas.setSize(editor_panel_test::kRackWidth, 900, true));
        canvas.clear(0xFF000000);
        rack->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, editor_panel_test::kRackWidth, 900}));
        std::pair<int32_t, int32_t> counts{0, 0};
        const uint32_t* pixels = canvas.pixels();
        for (int32_t i = 0; i < canvas.width() * canvas.height(); ++i) {
            if (i % canvas.width() < firstColumn) continue;
            counts.first += pixels[i] == kTop ? 1 : 0;
            counts.second += pixels[i] == kBelow ? 1 : 0;
        }
        return counts;
    }

    std::filesystem::path wallpaper;
};

TEST_F(ScriptPanelWallpaperTest, TheSkinOffsetMovesTheWallpaperUpByItsPixels)
{
    // A panel shows for a script with a control; this one is hidden.
    const std::string setWallpaper =
        "set_ui_height(2)\ndeclare ui_label $l (1, 1)\nhide_part($l, $HIDE_WHOLE_CONTROL)\n"
        "set_control_par_str($INST_WALLPAPER_ID, $CONTROL_PAR_PICTURE, \"" + wallpaper.string() + "\")\n";
    ASSERT_NO_FATAL_FAILURE(Compile("on init\n" + setWallpaper + "end on\n"));
    ASSERT_NO_FATAL_FAILURE(OpenScriptEditor());
    ScriptUIModule* panel = edit->GetScriptPanel();
    ASSERT_NE(panel, nullptr);
    const int32_t width = panel->getSize().width - ScriptUIModule::kHeaderWidth;
    const int32_t height = panel->getSize().height;
    ASSERT_GT(height, kTopRows + 40);
    // From the top: the first rows of the picture fill the panel's width.
    EXPECT_EQ(CountColours(), std::make_pair(width * kTopRows, width * (height - kTopRows)));

    // Offsets table: what stays of the top rows, and the picture goes on below.
    for (const int32_t offset : {10, kTopRows, 80}) {
        SCOPED_TRACE(offset);
        ASSERT_NO_FATAL_FAILURE(Compile("on init\n" + setWallpaper + "set_skin_offset(" +
                                        std::to_string(offset) + ")\nend on\n"));
        Tick();
        const int32_t top = std::max(0, kTopRows - offset);
        EXPECT_EQ(CountColours(), std::make_pair(width * top, width * (height - top)));
        if (offset == 10) {
            ASSERT_NO_FATAL_FAILURE(ExpectEditView("script-panel-wallpaper-offset", 300));
        }
    }
}

} // namespace
} // namespace script_panel_wallpaper_test
