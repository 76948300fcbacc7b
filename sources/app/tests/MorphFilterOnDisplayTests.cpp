// The morph filter's panel in the running program on a test X server: the
// group's OMT filter opens its panel from the chain's slot, and the panel's
// "Edit Morph Map" button opens the instrument's morph map editor; closed by
// its close box it leaves the instrument as it was: the panel's map menu
// still offers no map. With a morph layer made in the mapping editor, a map
// made in the editor the button opened is offered by the panel's menu.

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"
#include "testing/SharedXvfbServer.h"
#include "testing/XCloseRequest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace morph_filter_on_display_tests {

using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
constexpr int32_t kMorphFilterType = 5;

// Rack coordinates: the header's edit switch, the group chain's slot 1 (the
// instrument maker puts its group effect there), the panel's "Edit Morph
// Map" button.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kSlotX = 162;
constexpr int kSlotY = 259;
constexpr int kEditMapsX = 99;
constexpr int kEditMapsY = 448;
constexpr int kMapMenuX = 99;
constexpr int kMapMenuY = 428;
// The open map menu's second entry.
constexpr int kSoftEntryY = 458;
// The edit view's mapping editor switch, its Edit button, and in the open
// Edit menu the rows "Select all zones" and "Create OMT morph layer".
constexpr int kMappingSwitchX = 75;
constexpr int kMappingSwitchY = 119;
constexpr int kEditMenuX = 38;
constexpr int kEditMenuY = 149;
constexpr int kMenuEntryX = 80;
constexpr int kSelectAllY = 193;
constexpr int kCreateMorphLayerY = 414;
// In the layer dialog's window: the name edit and OK. In the map editor's:
// the new map's name and button, the available list's first row, the put
// button and OK.
constexpr int kLayerNameX = 200;
constexpr int kLayerNameY = 20;
constexpr int kLayerOkX = 368;
constexpr int kLayerOkY = 236;
constexpr int kMapNameX = 160;
constexpr int kMapNameY = 44;
constexpr int kNewMapX = 342;
constexpr int kAvailableRowX = 320;
constexpr int kFirstRowY = 154;
constexpr int kPutX = 209;
constexpr int kPutY = 170;
constexpr int kMapOkX = 376;
constexpr int kMapOkY = 306;

class MorphFilterOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        InstrumentSpec instrument = ToneInstrument("Morphed", kRate, 480.0);
        instrument.groupEffect = kMorphFilterType;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "morphed.qzi", "omtpanel"));
    }
    testing_support::PngImage WindowShotOf(const std::string& window)
    {
        return app_test::ReadXwd(x_->output({"xwd", "-id", window, "-silent"}));
    }
    std::string WaitForWindow(const std::string& title)
    {
        std::string found;
        EXPECT_TRUE(WaitFor([&] {
            found = testing_support::findWindowByTitle(*x_, title);
            return !found.empty() || !run_->running();
        })) << run_->err();
        return found;
    }
    void ClickIn(const std::string& window, int x, int y)
    {
        Xdo({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }
    // The pointer comes to the entry from above: the open menu lights a row
    // only once the pointer went a few pixels from where it first saw it.
    void ChooseEditMenuEntry(int y)
    {
        const auto closed = Shot();
        ClickAt(kEditMenuX, kEditMenuY);
        ASSERT_TRUE(WaitFor([&] { return Shot().pixels != closed.pixels; })) << "the Edit menu never opened";
        DragTo(kMenuEntryX, y - 25);
        ClickAt(kMenuEntryX, y);
    }
    // The instrument's one zone made the morph layer "Tone" in the mapping
    // editor, its analysis done; the mapping editor hidden again.
    void MakeLayer()
    {
        ClickAt(kMappingSwitchX, kMappingSwitchY);
        ASSERT_NO_FATAL_FAILURE(ChooseEditMenuEntry(kSelectAllY));
        ASSERT_NO_FATAL_FAILURE(ChooseEditMenuEntry(kCreateMorphLayerY));
        const std::string dialog = WaitForWindow("Create morph layer");
        ASSERT_FALSE(dialog.empty()) << "no layer dialog";
        Xdo({"windowfocus", "--sync", dialog});
        ClickIn(dialog, kLayerNameX, kLayerNameY);
        Xdo({"type", "--delay", "20", "Tone"});
        ClickIn(dialog, kLayerOkX, kLayerOkY);
        ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Create morph layer").empty(); }));
        const auto analysis = home_.path() / "tone.qdx";
        ASSERT_TRUE(WaitFor([&] {
            return std::filesystem::exists(analysis) && std::filesystem::file_size(analysis) > 36 &&
                   testing_support::findWindowByTitle(*x_, "Progress").empty();
        })) << run_->err();
        ClickAt(kMappingSwitchX, kMappingSwitchY);
    }
};

TEST_F(MorphFilterOnDisplay, TheEditMorphMapButtonOpensTheMorphMapEditor)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kSlotX, kSlotY);
    MoveTo(kSlotX + 200, kSlotY + 180);
    ExpectGolden("omt-panel-on-display");

    ClickAt(kEditMapsX, kEditMapsY);
    std::string editor;
    ASSERT_TRUE(WaitFor([&] {
        editor = testing_support::findWindowByTitle(*x_, "Create morph map");
        return !editor.empty() || !run_->running();
    })) << run_->err();
    ASSERT_FALSE(editor.empty()) << "no map editor";
    app_test::ExpectWindowMatchesGolden([&] { return WindowShotOf(editor); }, "morph-map-editor-from-omt-panel",
                                        "MorphFilterOnDisplay.editor");

    // Closed by its window's close box: nothing written, the panel as before.
    ASSERT_TRUE(testing_support::requestWindowClose(x_->display(), editor));
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Create morph map").empty(); }));
    MoveTo(kSlotX + 200, kSlotY + 180);
    // As before, but the panel keeps the selection the button's press gave it.
    ExpectGolden("omt-panel-after-map-editor");
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

TEST_F(MorphFilterOnDisplay, AMapMadeInTheEditorTheButtonOpenedIsOfferedByThePanelsMenu)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ASSERT_NO_FATAL_FAILURE(MakeLayer());
    ClickAt(kSlotX, kSlotY);
    ClickAt(kEditMapsX, kEditMapsY);
    const std::string editor = WaitForWindow("Create morph map");
    ASSERT_FALSE(editor.empty()) << "no map editor";
    Xdo({"windowfocus", "--sync", editor});
    ClickIn(editor, kMapNameX, kMapNameY);
    Xdo({"type", "--delay", "20", "Soft"});
    ClickIn(editor, kNewMapX, kMapNameY);
    ClickIn(editor, kAvailableRowX, kFirstRowY);
    ClickIn(editor, kPutX, kPutY);
    app_test::ExpectWindowMatchesGolden([&] { return WindowShotOf(editor); }, "morph-map-editor-omt-map",
                                        "MorphFilterOnDisplay.map");
    ClickIn(editor, kMapOkX, kMapOkY);
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Create morph map").empty(); }));

    // The panel's menu offers the new map after "<no morph map>"; chosen,
    // the menu's caption names it.
    shotHeight_ = 500;
    const auto closed = Shot();
    ClickAt(kMapMenuX, kMapMenuY);
    ASSERT_TRUE(WaitFor([&] { return Shot().pixels != closed.pixels; })) << "the map menu never opened";
    ExpectGolden("omt-panel-map-menu");
    GlideTo(kMapMenuX - 40, kMapMenuY + 12, kMapMenuX - 40, kSoftEntryY);
    Xdo({"click", "1"});
    MoveTo(kSlotX + 200, kSlotY + 180);
    ExpectGolden("omt-panel-map-chosen");
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

} // namespace morph_filter_on_display_tests
