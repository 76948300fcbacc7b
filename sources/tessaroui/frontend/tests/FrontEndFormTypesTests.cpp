// The front end's registry: form records whose controls and sub-forms name
// the registered types, a name nobody registered failing only its own form,
// the popup menus' look, the button menus' placement and the drop formats.

#include "tessaroui/frontend/FrontEndFormTypes.h"

#include "tessaroui/widgets/BasicValueEdit.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/CheckBoxArray.h"
#include "tessaroui/widgets/ComboFaderSubForm.h"
#include "tessaroui/widgets/DropFormats.h"

#include "uia/DragDropSupport.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/lists/ListControl.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/menus/PopupMenu.h"
#include "vux/core/src/tests/RecordBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace front_end_form_types_test {
namespace {

using record_bytes::Bytes;

// These tests check what registering the front end's types makes available to the toolkit, mainly
// by building form records as raw bytes and loading them. Each control in a record is named by a
// string, so a load succeeds only when the factory knows every name in it. SetUp readies the
// toolkit factory and the drag and drop delegate before it registers the types, and TearDown
// undoes this in reverse. The last test looks at shared settings and drop format ids instead of
// records.
class FrontEndFormTypes : public record_bytes::ToolkitFactory {
protected:
    void SetUp() override
    {
        ToolkitFactory::SetUp();
        OV::UIA::installDragDropDelegate(std::make_unique<OV::UIA::WindowingDragDropDelegate>());
        // Starts from the other placement, so the kAtBottomLeft expected in the last test can only
        // have come from the registration.
        ButtonMenuControl2::menuPlacement = ButtonMenuControl2::kAtTopLeft;
        RegisterFrontEndFormTypes();
    }
    void TearDown() override
    {
        OV::UIA::installDragDropDelegate(nullptr);
        ToolkitFactory::TearDown();
    }

    // A form record (an empty form's head) with these control entries.
    static Bytes formWith(const std::vector<Bytes>& entries)
    {
        // An empty form's saved bytes end in a 32-bit count of zero. Cutting those four bytes
        // leaves the head, so a new count and that many entries can follow; two entries give head,
        // 2, entry, entry. The count must match the entries added.
        OV::VUX::Form empty;
        std::vector<uint8_t> head = record_bytes::savedBytes(empty);
        head.resize(head.size() - 4); // the control count
        Bytes form{head};
        form.i32(int32_t(entries.size()));
        for (const Bytes& entry : entries) form.add(entry);
        return form;
    }
    template <typename Control> static Bytes recordOf(Control& control)
    {
        return Bytes{record_bytes::savedBytes(control)};
    }
};

TEST_F(FrontEndFormTypes, AFormRecordsControlsAndSubFormsAreMadeByTheirRegisteredNames)
{
    BasicValueEdit edit;
    CheckBoxArray boxes;
    OV::VUX::SubFormControl sub;
    // The type name is saved inside the sub-form control's own record, so createForm on the loaded
    // control also shows that the name survived saving and loading.
    sub.setFormTypeName("ComboFaderSubFormBi");
    const Bytes form = formWith({record_bytes::entry(5, "BasicValueEdit", "", recordOf(edit)),
                                 record_bytes::entry(6, "CheckBoxArray", "", recordOf(boxes)),
                                 record_bytes::entry(7, "SubForm", "", recordOf(sub))});
    OV::VUX::Form loaded;
    ASSERT_TRUE(record_bytes::loadFrom(loaded, form));
    // The cast gives null both for a missing control and for one of another type, so one check
    // covers both.
    EXPECT_NE(dynamic_cast<BasicValueEdit*>(loaded.findControl(5)), nullptr);
    EXPECT_NE(dynamic_cast<CheckBoxArray*>(loaded.findControl(6)), nullptr);
    auto* hosting = dynamic_cast<OV::VUX::SubFormControl*>(loaded.findControl(7));
    ASSERT_NE(hosting, nullptr);
    // The caller owns the form that createForm returns.
    std::unique_ptr<OV::VUX::Form> hosted(hosting->createForm());
    EXPECT_NE(dynamic_cast<ComboFaderSubFormBi*>(hosted.get()), nullptr);
    std::unique_ptr<OV::VUX::Control> list(OV::VUX::createControl("List"));
    EXPECT_NE(dynamic_cast<OV::VUX::ListControl*>(list.get()), nullptr);
}

TEST_F(FrontEndFormTypes, ANameNobodyRegisteredFailsThatFormOnly)
{
    OV::VUX::LabelControl label;
    // The second entry carries a well-formed label record, so its unregistered name is the only
    // reason for the load to fail.
    const Bytes broken = formWith({record_bytes::entry(5, "Label", "", recordOf(label)),
                                   record_bytes::entry(6, "QuickLoadModule", "", recordOf(label))});
    const Bytes sound = formWith({record_bytes::entry(5, "Label", "", recordOf(label))});
    OV::VUX::Form first;
    EXPECT_FALSE(record_bytes::loadFrom(first, broken));
    EXPECT_EQ(first.findControl(6), nullptr);
    OV::VUX::Form second;
    EXPECT_TRUE(record_bytes::loadFrom(second, sound));
    EXPECT_NE(second.findControl(5), nullptr);
    EXPECT_EQ(std::unique_ptr<OV::VUX::Form>(OV::VUX::createRegisteredForm("QuickLoadModule")), nullptr);
}

TEST_F(FrontEndFormTypes, PopupLookButtonMenuPlacementAndDistinctStableDropFormats)
{
    // The program's resources hold font 56: the menus take it.
    RegisterFrontEndFormTypes();
    // The registration has now run twice, once in SetUp and once just above, so the look must also
    // hold after a repeat.
    EXPECT_EQ(OV::VUX::PopupMenu::defaultFontId(), 56u);
    EXPECT_EQ(OV::VUX::PopupMenu::defaultBackground(), 0xFFF8F8F8u);
    EXPECT_EQ(OV::VUX::PopupMenu::defaultHighlight(), 0xFFCFCFCFu);
    EXPECT_EQ(ButtonMenuControl2::menuPlacement, ButtonMenuControl2::kAtBottomLeft);
    std::set<int32_t> ids;
    for (int32_t i = 0; i < kDropFormatCount; ++i) {
        const int32_t id = DropFormatId(DropFormat(i));
        EXPECT_NE(id, 0) << DropFormatName(DropFormat(i));
        // Registering the same name again must give back the same id rather than a new one.
        EXPECT_EQ(id, OV::UIA::registerDragFormat(DropFormatName(DropFormat(i))));
        ids.insert(id);
    }
    // The set drops duplicates, so two formats sharing an id would leave it smaller than the
    // count.
    EXPECT_EQ(ids.size(), size_t(kDropFormatCount));
    EXPECT_EQ(OV::UIA::registerDragFormat("dropFormatPreset"), DropFormatId(DropFormat::kPreset));
}

} // namespace
} // namespace front_end_form_types_test
