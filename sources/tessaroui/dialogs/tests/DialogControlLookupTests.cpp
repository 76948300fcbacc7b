// The dialogs' typed control look-ups: a control is answered only when the
// factory made it under the asked type's name.

#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/WidgetTypes.h"

#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/forms/Form.h"

#include <gtest/gtest.h>

namespace dialog_control_lookup_test {

TEST(DialogControlLookup, AnswersOnlyTheControlMadeUnderTheTypesName)
{
    ASSERT_TRUE(OV::VUX::initToolkit());
    RegisterWidgetTypes();
    {
        OV::VUX::Form form;
        const auto add = [&form](const char* type, int32_t id) {
            OV::VUX::Control* control = OV::VUX::createControl(type);
            ASSERT_NE(control, nullptr) << type;
            control->setId(id);
            form.addControl(control);
        };
        add("ButtonMenuControlWrapper", 5);
        add("ButtonMenu2", 6); // the base class, under another name
        add("Label", 7);

        ButtonMenuControlWrapper* wrapper = nullptr;
        EXPECT_TRUE(form.getControlAs(wrapper, 5));
        EXPECT_EQ(wrapper, form.findControl(5));
        for (int32_t id : {6, 7, 99}) {
            ASSERT_TRUE(form.getControlAs(wrapper, 5)); // out held a control before
            EXPECT_FALSE(form.getControlAs(wrapper, id)) << id;
            EXPECT_EQ(wrapper, nullptr) << id;
        }
        OV::VUX::LabelControl* label = nullptr;
        EXPECT_TRUE(form.getControlAs(label, 7));
        EXPECT_FALSE(form.getControlAs(label, 5));
        EXPECT_EQ(label, nullptr);
    }
    OV::VUX::exitToolkit();
}

} // namespace dialog_control_lookup_test
