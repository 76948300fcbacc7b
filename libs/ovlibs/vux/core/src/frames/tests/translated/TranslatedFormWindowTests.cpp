// A form's texts as a German user sees them: the form resource holds English,
// the program's "resources" catalogue the German, and the window on the X
// server shows the German. A program of its own, because the catalogue is
// opened once per process in the language of its first use.

#include "WindowTestServer.h"
#include "SteppedTimers.h"
#include "XServerReadBack.h"

#include "gp/Locale.h"
#include "gp/ResourceRegistry.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Window.h"
#include "vux/core/src/tests/RecordBytes.h"
#include "vux/resource/ResourceManager.h"
#include "vux/resource/tests/FontTestResources.h"

#include <memory>
#include <string>
#include <vector>

namespace translated_form_window_test {

using namespace window_tests;
using MainFrame = OV::VUX::Window<OV::UIA::StandaloneWindow>;

constexpr int32_t kFormId = 940;
constexpr int32_t kLabelId = 1;
// DejaVu Sans at 12 pixels.
constexpr uint32_t kFont = 10;
constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 40;

void registerForm()
{
    using namespace record_bytes;
    const Bytes label =
        Bytes().u32(2).add(textPanel2(panel1(1, 0xFFFFFFFF, 0), text2(kFont, 0, 1, "Cancel"), 2, 2, 2, 2)).u32(0);
    Bytes form;
    form.u32(6).add(panel1(1, 0xFFFFFFFF, 0)).i32(kWidth).i32(kHeight).u8(0).str("").i32(1);
    form.add(entry(kLabelId, "Label", "", control7(4, 8, 150, 30, 1, 0, 0, "").add(label)));
    static const std::vector<uint8_t> bytes = form.data;
    OV::GP::registerIndexedResource("FRM", kFormId, {bytes.data(), bytes.size()});
}

// Fonts as the registry holds them.
class RegistryResources : public OV::VUX::ResourceManager {
public:
    RegistryResources() { load(0, 0); }
};

class TranslatedFormWindowTest : public WindowTest {
protected:
    std::vector<uint32_t> shown(const MainFrame& frame)
    {
        return native_window_test::readPixels(xWindowOf(frame), {0, 0, kWidth, kHeight});
    }
    // The back buffer once the server shows it.
    std::vector<uint32_t> paintedAndShown(MainFrame& frame)
    {
        timers.passes(1);
        std::vector<uint32_t> pixels;
        const bool same = server().pumpUntil([&] {
            pixels = shown(frame);
            const OV::UIA::Picture& buffer = frame.backBuffer();
            if (pixels.size() != size_t(buffer.width()) * size_t(buffer.height())) return false;
            for (size_t i = 0; i < pixels.size(); ++i)
                if (pixels[i] != (buffer.pixels()[i] & 0x00FFFFFFu)) return false;
            return true;
        });
        EXPECT_TRUE(same) << "the server shows the back buffer";
        return pixels;
    }

    testing_support::SteppedTimers timers;
};

TEST_F(TranslatedFormWindowTest, ALabelOfAFormResourceShowsItsGermanText)
{
    OV::GP::selectLocale("DEU");
    font_test::registerFontResources();
    registerForm();
    RegistryResources resources;
    MainFrame frame(nullptr, nullptr, true);
    frame.setResourceManager(&resources);
    if (!OV::VUX::isToolkitInitialised()) OV::VUX::initToolkit();
    auto owned = std::make_unique<OV::VUX::Form>();
    owned->setResourceManager(&resources);
    ASSERT_TRUE(owned->loadFromResource(kFormId));
    OV::VUX::Form* form = owned.get();
    auto& manager = *dynamic_cast<OV::VUX::FormManager*>(frame.getFormManager());
    manager.setOwnsForms(true);
    manager.appendForm(owned.release(), true);
    OV::VUX::LabelControl* label = nullptr;
    ASSERT_TRUE(form->getControlAs(label, kLabelId));
    EXPECT_EQ(label->getText(), "Abbrechen");
    frame.create(sizedProperties(40, 40, kWidth, kHeight));
    frame.show(true);
    ASSERT_TRUE(server().pumpUntil([&] { return frame.isVisible(); }));
    const std::vector<uint32_t> translated = paintedAndShown(frame);

    // The same label given each text by hand: the window showed the German one.
    label->setText("Cancel");
    const std::vector<uint32_t> english = paintedAndShown(frame);
    label->setText("Abbrechen");
    const std::vector<uint32_t> german = paintedAndShown(frame);
    EXPECT_NE(english, german) << "the two texts look different";
    EXPECT_EQ(translated, german);
    OV::GP::selectLocale("");
}

} // namespace translated_form_window_test
