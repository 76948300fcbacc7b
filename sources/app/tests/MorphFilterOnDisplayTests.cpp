// The morph filter's panel in the running program on a test X server: the
// group's OMT filter opens its panel from the chain's slot, and the panel's
// "Edit Morph Map" button opens the instrument's morph map editor; closed by
// its close box it leaves the instrument as it was: the panel's map menu
// still offers no map.

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"
#include "testing/SharedXvfbServer.h"
#include "testing/XCloseRequest.h"

#include <gtest/gtest.h>

#include <csignal>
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
    ExpectGolden("omt-panel-on-display");
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

} // namespace morph_filter_on_display_tests
