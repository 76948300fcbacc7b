// Ending text edits across a form and the forms its controls host.

#include "tessaroui/panels/EndTextEditing.h"

#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/Control.h"
#include "vux/core/src/forms/Form.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <string>

namespace end_text_editing_test {
namespace {

namespace VUX = OV::VUX;

// All the edits and the label share this class and differ only in their type name, so the type
// name alone decides which of them are stopped.
class StopCounter : public VUX::Control {
public:
    StopCounter(int32_t id, const char* type)
    {
        setId(id);
        setTypeName(type);
    }
    void stopEditing() override { ++stops; }
    int32_t stops = 0;
};

// Hosts a form of one text edit.
class HostingControl : public VUX::SubFormControl {
public:
    // inner stays null until the base class calls this to build the hosted form.
    VUX::Form* createForm() override
    {
        auto* form = new VUX::Form();
        inner = new StopCounter(1, "TextEdit");
        form->addControl(inner);
        return form;
    }
    StopCounter* inner = nullptr;
};

TEST(EndTextEditing, EveryTextAndValueEditStopsButTheExceptedOneAndHostedFormsAreWalked)
{
    // Declared before the form, so it outlives the form that points to it.
    VUX::ResourceManager resources;
    VUX::Form form;
    form.setResourceManager(&resources);
    form.setSize({200, 100});
    form.initialize();
    auto* kept = new StopCounter(1, "TextEdit");
    auto* text = new StopCounter(2, "TextEdit");
    auto* value = new StopCounter(3, "ValueEdit");
    auto* label = new StopCounter(4, "Label");
    auto* host = new HostingControl();
    host->setId(5);
    host->setRect({0, 0, 100, 50});
    for (VUX::Control* control : {static_cast<VUX::Control*>(kept), static_cast<VUX::Control*>(text),
                                  static_cast<VUX::Control*>(value), static_cast<VUX::Control*>(label),
                                  static_cast<VUX::Control*>(host)})
        form.addControl(control);
    // Adding the host to the form is what creates its inner form. The check also guards the use of
    // inner at the end.
    ASSERT_NE(host->inner, nullptr) << "the hosted form exists once the control is placed";

    // The exception goes by control, not by id: the hosted edit also has id 1, like kept, and is
    // still stopped.
    EndTextEditingInForm(form, kept);
    EXPECT_EQ(kept->stops, 0);
    EXPECT_EQ(text->stops, 1);
    EXPECT_EQ(value->stops, 1);
    EXPECT_EQ(label->stops, 0) << "only text and value edits";
    EXPECT_EQ(host->inner->stops, 1);
}

} // namespace
} // namespace end_text_editing_test
