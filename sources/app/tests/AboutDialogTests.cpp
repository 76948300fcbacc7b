// The program's about box on its about set as the program embeds it: the
// version, the user, the processor, the host kind and the custom line
// filled in, the unused label hidden.

#include "abframework/tests/StandAloneTestRig.h"
#include "app/ScrollingText.h"
#include "app/TessaroAboutDialog.h"
#include "BesideProgram.h"
#include "GoldenPicture.h"
#include "uia/Picture.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "gp/RegistryBackEnd.h"
#include "platform/CpuFeatures.h"
#include "uia/AppModule.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace about_dialog_tests {

std::string LabelText(OV::VUX::Form& form, int32_t id)
{
    auto* label = dynamic_cast<OV::VUX::LabelControl*>(form.findControl(id));
    return label != nullptr ? label->getText() : "<no label " + std::to_string(id) + ">";
}

TEST(TessaroAboutDialog, ShowsVersionUserProcessorAndHostKind)
{
    // Settings of its own: a test before may have ended the registry it used.
    const iface_testing::SettingsFolder settings;
    ASSERT_TRUE(OV::GP::writeRegistryString("UserName", "Ada Example", 0));
    OV::VUX::ResourceManager resources;
    ASSERT_TRUE(resources.load(TessaroAboutDialog::kAboutSetId, TessaroAboutDialog::kAboutSetId));
    {
        TessaroAboutDialog about;
        about.prepare(&resources);
        OV::VUX::Form& form = about.aboutForm();
        std::string version;
        OV::UIA::getFileVersion(version);
        EXPECT_EQ(LabelText(form, 4), version);
        EXPECT_EQ(LabelText(form, 5), "Ada Example");
        EXPECT_EQ(LabelText(form, 9), OV::VUX::AboutDialog2::processorText(platform::ProcessorFeatureWord()));
        EXPECT_EQ(LabelText(form, 7), "A stand-alone sampler");
        EXPECT_EQ(LabelText(form, 24), "Standalone");
        ASSERT_NE(form.findControl(2), nullptr);
        EXPECT_FALSE(form.findControl(2)->isVisible());
        ASSERT_NE(form.findControl(3), nullptr);
        EXPECT_EQ(form.findControl(3)->getTypeName(), "Switch");
    }
    resources.unload();
}

// The credits in place of label 1, from the program's text 10021: one pixel
// up every three ticks, from the top again once all of
// it has gone. The form at tick 0 as the program draws it.
TEST(TessaroAboutDialog, TheCreditsScrollOnTheFormsTicksAndStartAgain)
{
    OV::VUX::ResourceManager resources;
    ASSERT_TRUE(resources.load(TessaroAboutDialog::kAboutSetId, TessaroAboutDialog::kAboutSetId));
    {
        TessaroAboutDialog about;
        about.prepare(&resources);
        OV::VUX::Form& form = about.aboutForm();
        auto* credits = dynamic_cast<ScrollingText*>(form.findControl(TessaroAboutDialog::kCreditsId));
        ASSERT_NE(credits, nullptr);
        EXPECT_EQ(credits->getRect(), (OV::GP::Rect{10, 10, 350, 60}));
        EXPECT_EQ(credits->offset(), 0);

        // The lines of this machine, user and build as fixed texts, so that the
        // picture holds everywhere.
        for (const auto& [id, text] : std::vector<std::pair<int32_t, const char*>>{
                 {4, "1.2.3"}, {5, "A User"}, {9, "A processor"}})
            dynamic_cast<OV::VUX::LabelControl&>(*form.findControl(id)).setText(text);
        const OV::UIA::Size size = form.getSize();
        OV::UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(size.width, size.height, true));
        canvas.clear(0xFF000000);
        form.paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, size.width, size.height}));
        testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                    testing_support::besideProgramText(TESSARO_APP_TEST_DATA),
                                                    "about-box-tick-0", "tessaroapp_tests");

        const auto tick = [&](int count) {
            for (int i = 0; i < count; ++i) form.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
        };
        tick(2);
        EXPECT_EQ(credits->offset(), 0);
        tick(1);
        EXPECT_EQ(credits->offset(), 1) << "the third tick moves it";
        tick(3 * 9);
        EXPECT_EQ(credits->offset(), 10);
        // Past the last line it starts again: the offset never exceeds the text.
        int highest = 0;
        bool restarted = false;
        for (int i = 0; i < 3 * 1000 && !restarted; ++i) {
            tick(1);
            highest = std::max(highest, credits->offset());
            restarted = credits->offset() == 0;
        }
        EXPECT_TRUE(restarted);
        EXPECT_GT(highest, 50) << "more lines than the rectangle shows";
    }
    resources.unload();
}

} // namespace about_dialog_tests
