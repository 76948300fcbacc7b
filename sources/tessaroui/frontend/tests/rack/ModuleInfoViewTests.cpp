// The module info view as a form resource places it: its control and form
// made by their registered names, a module index shows that module's
// preview picture, and an index outside the table changes nothing.

#include "tessaroui/browser/BrowserModuleInfo.h"
#include "tessaroui/frontend/tests/rack/RackTestSetUp.h"
#include "testing/BesideProgram.h"
#include "testing/GoldenPicture.h"
#include "uia/Picture.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/forms/Form.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

namespace module_info_view_test {
namespace {

// Builds a small live control tree and drives it from outside: an outer form holds a host control,
// the host supplies the info form, and the info form supplies the picture label. The test calls
// the info form, reads the result back from the label, then paints the outer form and compares the
// pixels. One tree serves the whole run, so each step starts from the state the last one left.
constexpr OV::GP::Rect kHostRect{0, 0, 215, 180};

class ModuleInfoView : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper returns only from that helper; this wrapper makes
        // SetUp stop too.
        ASSERT_NO_FATAL_FAILURE(rack_test::PrepareFrontEnd());
        ASSERT_TRUE(resources.load(1, 1));
        holder.setResourceManager(&resources);
        holder.setSize({kHostRect.right, kHostRect.bottom});
        holder.initialize();
        host = dynamic_cast<BrowserModuleInfoCtrl*>(OV::VUX::createControl("BrowserModuleInfoCtrl"));
        ASSERT_NE(host, nullptr);
        host->setId(1);
        host->setFormTypeName("BrowserModuleInfo");
        host->setFormId(BrowserModuleInfo::kFormId);
        holder.addControl(host);
        host->setRect(kHostRect);
        info = host->GetInfo();
        ASSERT_NE(info, nullptr);
        picture = dynamic_cast<OV::VUX::LabelControl*>(info->findControl(BrowserModuleInfo::kPictureLabelId));
        ASSERT_NE(picture, nullptr);
    }
    // Runs even when SetUp stopped early. The three raw pointers must not be used after it.
    void TearDown() override { holder.deleteAllControls(); }

    // Declared before the form that is given its address, so it is destroyed after that form.
    OV::VUX::ResourceManager resources;
    OV::VUX::Form holder;
    BrowserModuleInfoCtrl* host = nullptr;
    BrowserModuleInfo* info = nullptr;
    OV::VUX::LabelControl* picture = nullptr;
};

TEST_F(ModuleInfoView, AModuleIndexShowsItsPreviewAndOneOutsideTheTableChangesNothing)
{
    struct Case {
        int32_t index;
        uint32_t picture;
    };
    // Order matters: 99 moves the label from 160 to 386, so 100 and -1 must still read 386. The
    // closing 13 leaves 1025 showing for the painting below.
    for (const Case& c : {Case{13, 1025}, Case{0, 582}, Case{1, 583}, Case{22, 160}, Case{99, 386}, Case{100, 386},
                          Case{-1, 386}, Case{13, 1025}}) {
        info->ShowModulePicture(c.index);
        EXPECT_EQ(picture->getPictureId(), c.picture) << "index " << c.index;
        // Fatal, because the next line dereferences the picture.
        ASSERT_NE(picture->getPicture(), nullptr) << "picture " << c.picture << " is in the resource set";
        EXPECT_EQ(picture->getPicture()->getFrameWidth(), 200);
    }
    // The host hands its width on, less the room of a scroll bar.
    EXPECT_EQ(info->getSize().width, kHostRect.width() - BrowserModuleInfo::kScrollBarRoom);

    OV::UIA::Picture canvas;
    ASSERT_TRUE(canvas.setSize(kHostRect.right, kHostRect.bottom, true));
    // A fixed fill keeps pixels the form leaves unpainted the same on each run.
    canvas.clear(0xFF000000);
    holder.paint(canvas, OV::GP::Region(kHostRect));
    testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                testing_support::besideProgramText(TESSARORACK_TEST_DATA),
                                                "module-info-view-13", "tessarorack_tests");
}

} // namespace
} // namespace module_info_view_test
