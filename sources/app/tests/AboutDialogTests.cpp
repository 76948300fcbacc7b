// The program's about box on its about set as the program embeds it: the
// version, the user, the processor, the host kind and the custom line
// filled in, the unused label hidden.

#include "app/TessaroAboutDialog.h"
#include "gp/RegistryBackEnd.h"
#include "platform/CpuFeatures.h"
#include "uia/AppModule.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <string>

namespace about_dialog_tests {

std::string LabelText(OV::VUX::Form& form, int32_t id)
{
    auto* label = dynamic_cast<OV::VUX::LabelControl*>(form.findControl(id));
    return label != nullptr ? label->getText() : "<no label " + std::to_string(id) + ">";
}

TEST(TessaroAboutDialog, ShowsVersionUserProcessorAndHostKind)
{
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

} // namespace about_dialog_tests
