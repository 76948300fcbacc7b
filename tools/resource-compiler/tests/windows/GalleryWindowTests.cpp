// The gallery form of the program's resources in a real window, against a
// committed picture of it.

#include "BesideProgram.h"
#include "PngFile.h"
#include "WindowTestServer.h"
#include "XServerReadBack.h"

#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Window.h"
#include "vux/resource/ResourceManager.h"

#include <cstdlib>
#include <filesystem>

namespace gallery_window_test {

using namespace window_tests;
using MainFrame = OV::VUX::Window<OV::UIA::StandaloneWindow>;

constexpr int32_t kGalleryForm = 4900;
// Other FreeType versions place DejaVu's edges a little differently; only
// text pixels may differ, and only by this much per channel.
constexpr int kFreeTypeTolerance = 48;
// How many pixels may differ at all. Both limits must hold, so many tiny differences fail just as
// one large one does.
constexpr size_t kFreeTypePixels = 40;

// Compares the window's own buffer with what the server shows. It is polled after show(), so that
// the picture is not judged before the drawing has reached the server.
bool gallerySeenByServer(const MainFrame& frame)
{
    const OV::UIA::Picture& buffer = frame.backBuffer();
    const std::vector<uint32_t> shown =
        native_window_test::readPixels(xWindowOf(frame), {0, 0, buffer.width(), buffer.height()});
    // Also keeps the loop below within the buffer when the read returns a different number of
    // pixels.
    if (shown.size() != size_t(buffer.width()) * size_t(buffer.height())) return false;
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != (buffer.pixels()[i] & 0x00FFFFFFu)) return false;
    return true;
}

using GalleryWindowTest = WindowTest;

TEST_F(GalleryWindowTest, TheGalleryFormLooksAsItsReference)
{
    const bool started = OV::VUX::isToolkitInitialised() || OV::VUX::initToolkit();
    ASSERT_TRUE(started);
    OV::VUX::ResourceManager resources;
    ASSERT_TRUE(resources.load(1, 1));
    {
        // The enclosing block destroys the window, and the form its manager owns, before the
        // resources are unloaded and the toolkit is shut down.
        MainFrame frame(nullptr, nullptr, true);
        auto* form = new OV::VUX::Form();
        form->setResourceManager(&resources);
        ASSERT_TRUE(form->loadFromResource(kGalleryForm));
        auto& manager = *dynamic_cast<OV::VUX::FormManager*>(frame.getFormManager());
        manager.setOwnsForms(true);
        manager.appendForm(form, true);
        const OV::UIA::Size size = form->getSize();
        frame.create(sizedProperties(40, 40, size.width, size.height));
        frame.show(true);
        ASSERT_TRUE(server().pumpUntil([&] { return gallerySeenByServer(frame); }));

        const OV::UIA::Picture& buffer = frame.backBuffer();
        testing_support::PngImage got;
        got.width = buffer.width();
        got.height = buffer.height();
        // The picture to judge comes from the server and not from the buffer, so it is what a user
        // would see.
        const std::vector<uint32_t> shown =
            native_window_test::readPixels(xWindowOf(frame), {0, 0, got.width, got.height});
        // Server pixels carry no alpha, so they are made opaque for the PNG and the comparison.
        for (const uint32_t pixel : shown)
            got.pixels.push_back(pixel | 0xFF000000u);

        const std::filesystem::path reference = testing_support::besideProgram(TESSARO_RESC_TEST_DATA) / "gallery.png";
        // With the variable set, the reference is overwritten and then read back, so the
        // comparison runs against the picture just taken. Look at the new file before committing
        // it.
        if (std::getenv("TESSARO_WRITE_GOLDEN") != nullptr) {
            ASSERT_TRUE(testing_support::writePng(reference.string(), got));
        }
        const testing_support::PngImage expected = testing_support::readPng(reference.string());
        ASSERT_NE(expected.width, 0) << reference << " is missing; write it with: TESSARO_WRITE_GOLDEN=1 "
                                     << ::testing::internal::GetArgvs()[0]
                                     << " --gtest_filter=GalleryWindowTest.TheGalleryFormLooksAsItsReference";
        // The sizes are settled first, so that the counts below compare pixels at the same places.
        ASSERT_EQ(expected.width, got.width);
        ASSERT_EQ(expected.height, got.height);
        const size_t exact = testing_support::countDifferentPixels(expected, got, 0);
        const size_t beyond = testing_support::countDifferentPixels(expected, got, kFreeTypeTolerance);
        // 30 pixels off by 20 in a channel give exact = 30 and beyond = 0, which passes. 41 such
        // pixels fail by number, and a single pixel off by 60 fails by tolerance.
        const bool matches = beyond == 0 && exact <= kFreeTypePixels;
        const std::filesystem::path gotPath = reference.parent_path() / "gallery.got.png";
        // Written beside the reference on a mismatch only, so a file from an earlier failure stays
        // there after a pass.
        if (!matches) testing_support::writePng(gotPath.string(), got);
        EXPECT_TRUE(matches) << exact << " pixels differ, " << beyond << " beyond the tolerance; the picture got is "
                             << gotPath;
    }
    resources.unload();
    OV::VUX::exitToolkit();
}

} // namespace gallery_window_test
