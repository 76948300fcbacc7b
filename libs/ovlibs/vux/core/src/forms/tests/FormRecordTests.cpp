// The form record: the form's own fields, one entry per control made by the
// factory, older layouts, damaged input, and forms read from the resource table.

#include "gp/ResourceRegistry.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/GenericControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/tests/RecordBytes.h"
#include "vux/resource/ResourceManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace form_record_test {

using namespace record_bytes;
using OV::VUX::Control;
using OV::VUX::Form;

// Adds nothing to its base; it exists so that a dynamic_cast can tell which maker built a control.
class ProbeControl : public OV::VUX::GenericControl {};

// The new control belongs to whoever called the maker, in these tests the form being loaded.
Control* makeProbe()
{
    return new ProbeControl();
}

// The common control part comes first and the label's own part follows. The reader takes the
// fields in sequence, so their order here is the format.
Bytes labelRecord(uint32_t layer, std::string_view text)
{
    return control7(4, 4, 64, 20, 1, 0, layer, "")
        .u32(2)
        .add(textPanel2(panel1(0, 0xFFB0B0B0, 0), text2(0, 0, 0, text), 1, 1, 1, 1))
        .u32(0);
}

Bytes subFormRecord(std::string_view formType, uint32_t formId)
{
    // The sub-form's own part names its form by a type and a number; nothing of that form's
    // content is stored here.
    return control7(0, 30, 100, 80, 1, 0, 3, "").u32(1).str(formType).u32(formId);
}

// A form of the newest layout with a label, a bare control and a sub-form.
Bytes mainForm()
{
    Bytes b;
    // In order: version 6, background, size 320 by 200, the limit flag, the minimum 160 by 100 it
    // announces, the hint, and the number of entries. That number must match the entries added
    // below.
    b.u32(6).add(panel1(1, 0xFF202020, 0)).i32(320).i32(200).u8(1).i32(160).i32(100).str("Main").i32(3);
    // The label is on layer 0 and the other two on layer 3, so the record already has the layer
    // order in which a form keeps its controls.
    b.add(entry(1, "Label", "", labelRecord(0, "Title")));
    b.add(entry(2, "Generic", "", control7(0, 24, 10, 34, 1, 4, 3, "spot")));
    b.add(entry(3, "SubForm", "", subFormRecord("", 0)));
    return b;
}

using FormRecord = ToolkitFactory;

TEST_F(FormRecord, ReadsTheFormAndItsControlsAndWritesTheSameBytes)
{
    const Bytes record = mainForm();
    Form form;
    ASSERT_TRUE(loadFrom(form, record));
    EXPECT_EQ(form.getSize(), (OV::UIA::Size{320, 200}));
    EXPECT_TRUE(form.isSizeLimited());
    EXPECT_EQ(form.getMinimumSize(), (OV::UIA::Size{160, 100}));
    EXPECT_EQ(form.getBaseSize(), (OV::UIA::Size{320, 200}));
    EXPECT_EQ(form.getHint(), "Main");
    EXPECT_EQ(form.background().colour(), 0xFF202020u);
    ASSERT_EQ(form.controls().size(), 3u);
    auto* label = dynamic_cast<OV::VUX::LabelControl*>(form.findControl(1));
    // Stops the test before the null pointer would be used, should the entry have made another
    // type.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Title");
    EXPECT_EQ(label->getTypeName(), "Label");
    ASSERT_NE(form.findControl(2), nullptr);
    EXPECT_EQ(form.findControl(2)->getHint(), "spot");
    EXPECT_NE(dynamic_cast<OV::VUX::SubFormControl*>(form.findControl(3)), nullptr);
    // The round trip must be exact, which also shows that loading lost no field of any entry.
    EXPECT_EQ(savedBytes(form), record.data);
}

TEST_F(FormRecord, OlderLayouts)
{
    Form pictured;
    // Version 1 gives a picture number in place of a background panel; the form turns it into a
    // picture fill with number 33.
    ASSERT_TRUE(loadFrom(pictured, Bytes().u32(1).u32(33).i32(0)));
    EXPECT_EQ(pictured.background().fillMode(), OV::VUX::DETAIL::PanelItem::kPictureFill);
    EXPECT_EQ(pictured.background().pictureId(), 33u);

    const Bytes three = Bytes().u32(3).add(panel1(1, 0xFF000000, 0)).i32(90).i32(60);
    Form empty;
    // The shared beginning is copied, since adding to it directly would change it for the second
    // form too.
    ASSERT_TRUE(loadFrom(empty, Bytes(three).i32(0)));
    EXPECT_EQ(empty.getSize(), (OV::UIA::Size{90, 60}));
    Form withControl;
    EXPECT_FALSE(loadFrom(withControl, Bytes(three).i32(1).add(entry(1, "Generic", "", control7(0, 0, 1, 1, 1, 0, 3, "")))))
        << "this layout holds no controls";

    Form unlimited;
    // With the limit flag 0 no minimum size follows, and version 5 has no hint between the flag
    // and the number of entries.
    ASSERT_TRUE(loadFrom(unlimited, Bytes().u32(5).add(panel1(0, 0, 0)).i32(50).i32(40).u8(0).i32(0)));
    EXPECT_FALSE(unlimited.isSizeLimited());
}

TEST_F(FormRecord, EntriesAreMadeByTheirDerivedNameWhenRegisteredElseByTheirTypeName)
{
    // The name must be registered before the load, because the maker is looked up while the
    // entries are read.
    OV::VUX::registerControlType("ProbeKnob", makeProbe);
    struct Case {
        const char* type;
        const char* derived;
        bool probe;
    };
    // A registered derived name wins even when the type name is unknown. An unregistered or empty
    // one falls back to the type name.
    const Case cases[] = {
        {"Generic", "ProbeKnob", true},
        {"NoSuchType", "ProbeKnob", true},
        {"Generic", "UnregisteredKnob", false},
        {"Generic", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " / " + c.derived);
        Bytes record = Bytes().u32(6).add(panel1(0, 0, 0)).i32(10).i32(10).u8(0).str("").i32(1);
        record.add(entry(7, c.type, c.derived, control7(0, 0, 5, 5, 1, 0, 3, "")));
        Form form;
        ASSERT_TRUE(loadFrom(form, record));
        Control* control = form.findControl(7);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(dynamic_cast<ProbeControl*>(control) != nullptr, c.probe);
        // The derived name is kept even where no maker was found for it.
        EXPECT_EQ(control->getResourceTypeName(), c.derived);
    }
}

TEST_F(FormRecord, UnknownTypesFailedControlsAndIdZero)
{
    const Bytes head = Bytes().u32(6).add(panel1(0, 0, 0)).i32(10).i32(10).u8(0).str("");
    const Bytes bare = control7(0, 0, 5, 5, 1, 0, 3, "");

    Form unknown;
    // With neither name known there is nothing to make, and the whole load reports failure.
    EXPECT_FALSE(loadFrom(unknown, Bytes(head).i32(1).add(entry(1, "NoSuchType", "", bare))));

    // The control before the bad one stays; the bad one goes with its entry.
    Form failing;
    // The common part is sound and the trouble comes after it, so the entry fails inside the
    // control's own record and not at its type name.
    const Bytes tooOld = Bytes(bare).u32(6);
    EXPECT_FALSE(loadFrom(failing, Bytes(head).i32(2).add(entry(1, "Generic", "", bare)).add(entry(2, "Selector", "", tooOld))));
    EXPECT_EQ(failing.controls().size(), 1u);
    EXPECT_NE(failing.findControl(1), nullptr);

    Form idZero;
    // The entry with id 0 is read but its control is not kept. The load goes on, so the entry
    // after it must still arrive.
    ASSERT_TRUE(loadFrom(idZero, Bytes(head).i32(2).add(entry(0, "Generic", "", bare)).add(entry(4, "Generic", "", bare))));
    ASSERT_EQ(idZero.controls().size(), 1u);
    EXPECT_EQ(idZero.controls()[0]->getId(), 4);

    // A new load replaces the controls.
    ASSERT_TRUE(loadFrom(idZero, mainForm()));
    EXPECT_EQ(idZero.controls().size(), 3u);
    EXPECT_EQ(idZero.findControl(4), nullptr);
}

// Tries every length from empty to one byte short, each on a fresh form. A cut between two entries
// must fail as well, because the announced number of entries is then not reached.
TEST_F(FormRecord, EveryCutOfARealFormFails)
{
    const Bytes record = mainForm();
    for (size_t size = 0; size < record.data.size(); ++size) {
        Form form;
        EXPECT_FALSE(loadFrom(form, record.data.data(), size)) << size;
    }
}

TEST_F(FormRecord, NegativeIdsAreNotWritten)
{
    Form form;
    ASSERT_TRUE(loadFrom(form, mainForm()));
    form.findControl(2)->setId(-5);
    Form reread;
    // The saved number of entries must fall together with the entry, or this second load would run
    // out of data.
    ASSERT_TRUE(loadFrom(reread, Bytes{savedBytes(form)}));
    EXPECT_EQ(reread.controls().size(), 2u);
    EXPECT_EQ(reread.findControl(-5), nullptr);
}

TEST(FormRecordDeathTest, NewerVersionEndsTheProgram)
{
    // The statement runs in a child process, so the exit ends that process and not the test run.
    // Version 7 is one above the 6 written by mainForm.
    EXPECT_EXIT(
        {
            Form form;
            loadFrom(form, Bytes().u32(7).add(panel1(0, 0, 0)));
        },
        testing::ExitedWithCode(1), testing::HasSubstr("Invalid Form resource version!"));
}

constexpr int32_t kRegisteredFormId = 7001;
// Not registered by any test here, so looking it up has to miss.
constexpr int32_t kMissingFormId = 7002;

void registerMainForm()
{
    // Static, because the table is handed a pointer and a length and these bytes must stay in
    // place for as long as it may use them.
    static const std::vector<uint8_t> bytes = mainForm().data;
    // The initialiser of a static local runs once, so the number is registered a single time
    // although two tests call this function.
    static const bool registered = [] {
        OV::GP::registerIndexedResource("FRM", kRegisteredFormId, {bytes.data(), bytes.size()});
        return true;
    }();
    (void)registered;
}

TEST_F(FormRecord, FormsComeFromTheResourceTableByNumber)
{
    registerMainForm();
    Form form;
    // Loading by number also initialises the form, which is why the controls already have their
    // parent below.
    ASSERT_TRUE(form.loadFromResource(kRegisteredFormId));
    EXPECT_EQ(form.getResourceId(), kRegisteredFormId);
    EXPECT_TRUE(form.isInitialised());
    ASSERT_EQ(form.controls().size(), 3u);
    EXPECT_EQ(form.findControl(1)->getParent(), &form) << "initialising attached the new controls";

    testing::internal::CaptureStderr();
    // A miss does not keep the old content: the controls go and the number falls back to -1.
    EXPECT_FALSE(form.loadFromResource(kMissingFormId));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("cannot resolve resource: FRM 7002"));
    EXPECT_EQ(form.getResourceId(), -1);
    EXPECT_TRUE(form.controls().empty());

    ASSERT_TRUE(form.loadFromResource(kRegisteredFormId)) << "a form loads again after a miss";
    EXPECT_EQ(form.findControl(3)->getParent(), &form);
}

TEST_F(FormRecord, ASubFormEntryLoadsItsFormByNumberWhenAttached)
{
    registerMainForm();
    Bytes record = Bytes().u32(6).add(panel1(0, 0, 0)).i32(400).i32(300).u8(0).str("").i32(1);
    record.add(entry(9, "SubForm", "", subFormRecord("", kRegisteredFormId)));
    // Declared before the outer form so that it outlives it.
    OV::VUX::ResourceManager resources;
    Form outer;
    outer.setResourceManager(&resources);
    ASSERT_TRUE(loadFrom(outer, record));
    // The record brought just the number; the inner form is loaded when the sub-form control is
    // attached, and that happens here.
    outer.initialize();
    auto* sub = dynamic_cast<OV::VUX::SubFormControl*>(outer.findControl(9));
    // Both pointers are checked first, since the lines below go through them.
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub->getSubForm(), nullptr);
    EXPECT_EQ(sub->getSubForm()->getResourceId(), kRegisteredFormId);
    EXPECT_EQ(sub->getSubForm()->controls().size(), 3u);
}

} // namespace form_record_test
