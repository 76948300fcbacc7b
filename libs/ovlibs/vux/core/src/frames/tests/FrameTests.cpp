// Frames and toolkit dialogs without a display: what they decide before and
// apart from a native window.

#include "gp/ResourceRegistry.h"
#include "platform/CpuFeatures.h"
#include "uia/AppModule.h"
#include "uia/KeyCodes.h"
#include "uia/TextInputBase.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/frames/AboutDialog2.h"
#include "vux/core/src/frames/Dialog.h"
#include "vux/core/src/frames/Window.h"

#include "vux/core/src/tests/RecordBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace frame_test {

using OV::UIA::Size;
using OV::UIA::WindowProperties;
using OV::VUX::Form;
using OV::VUX::FormManager;
namespace WindowOption = OV::UIA::WindowOption;
namespace WindowEvent = OV::UIA::WindowEvent;

using MainFrame = OV::VUX::Window<OV::UIA::StandaloneWindow>;

// Makes a form of the given size and hands it to the manager. A limited form gets half its size as
// its minimum, so 200 by 100 gives 100 by 50. The returned pointer is not for the caller to
// delete: each test makes the manager the owner with setOwnsForms, separately from this call.
Form* placeForm(FormManager& manager, Size size, bool sizeLimited)
{
    auto* form = new Form();
    form->setSize(size);
    if (sizeLimited) form->setMinimumSize(true, {size.width / 2, size.height / 2});
    manager.appendForm(form, true);
    return form;
}

// Asks completeProperties alone what a modal run would use, so neither a window nor a modal loop
// is needed. Each row builds a fresh dialog, which keeps one row's forms and owner from leaking
// into the next.
TEST(ToolkitDialog, RunModalNamesTheOwnerTheSizeAndWhetherItResizes)
{
    MainFrame main(nullptr, nullptr, true);
    // A second frame besides main, so that taking the wrong owner shows as a different pointer and
    // not just as a missing one.
    MainFrame otherOwner(nullptr, nullptr, true);
    struct Case {
        const char* what;
        bool hasParent;
        bool ownerGiven;
        int32_t forms;
        bool sizeLimited;
        uint32_t options;
        bool sizeGiven;
        OV::UIA::WindowBase* owner;
        bool resizable;
        Size size;
    };
    // The sizes come from the forms unless the caller gives one: two forms of 200 by 100 give 200
    // by 200, so heights add up and the width stays. Resizing needs exactly one form, a minimum on
    // it and no fixed-size option; each of the other rows breaks one of these.
    const Case cases[] = {
        {"the parent container's window owns it", true, false, 1, false, 0, false, &main, false, {200, 100}},
        {"an owner named stays", true, true, 1, false, 0, false, &otherOwner, false, {200, 100}},
        {"no parent, no owner", false, false, 1, false, 0, false, nullptr, false, {200, 100}},
        {"one size-limited form resizes", true, false, 1, true, 0, false, &main, true, {200, 100}},
        {"unless the style says fixed", true, false, 1, true, WindowOption::kFixedSize, false, &main, false,
         {200, 100}},
        {"two forms never resize", true, false, 2, true, 0, false, &main, false, {200, 200}},
        {"a size given stays", true, false, 1, false, 0, true, &main, false, {50, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OV::VUX::Dialog dialog(c.hasParent ? &main : nullptr, nullptr, true);
        FormManager& manager = *dialog.formManager();
        for (int32_t i = 0; i < c.forms; ++i) placeForm(manager, {200, 100}, c.sizeLimited);
        // Nothing in the test deletes the forms, so the manager has to own them before the dialog
        // goes at the end of the row.
        manager.setOwnsForms(true);
        WindowProperties given;
        given.options = c.options;
        // The position is set in each row without a flag of its own, and the last check of the
        // loop wants the left edge back unchanged.
        given.left = 30;
        given.top = 20;
        if (c.ownerGiven) {
            // Flag and pointer go together: the flag says that the parent was chosen by the
            // caller, which keeps the parent container's window from taking its place.
            given.flags |= WindowProperties::kParentGiven;
            given.parent = &otherOwner;
        }
        if (c.sizeGiven) {
            given.flags |= WindowProperties::kSizeGiven;
            // The edges are absolute, so the size is added to the position: 30 + 50 = 80 and 20 +
            // 40 = 60, which width() and height() give back as 50 by 40.
            given.right = given.left + 50;
            given.bottom = given.top + 40;
        }
        const WindowProperties run = dialog.completeProperties(given);
        EXPECT_EQ(run.parent, c.owner);
        // The flag must agree with the pointer in the result too: with neither parent nor owner it
        // stays clear.
        EXPECT_EQ((run.flags & WindowProperties::kParentGiven) != 0, c.owner != nullptr);
        EXPECT_EQ((run.options & WindowOption::kResizable) != 0, c.resizable);
        EXPECT_EQ((Size{run.width(), run.height()}), c.size);
        EXPECT_EQ(run.left, 30) << "placed where it was asked to be";
    }
}

// A frame answers the two size queries under the same condition: one form, and that form with a
// minimum. In the other rows handleEvent must return false and leave the limits record without the
// minimum flag.
TEST(WindowingFrame, TheSizeQueriesAnswerOnlyForOneSizeLimitedForm)
{
    struct Case {
        int32_t forms;
        bool sizeLimited;
        bool answered;
    };
    for (const Case& c : {Case{1, true, true}, Case{1, false, false}, Case{2, true, false}}) {
        // The trace number packs the row: 11 is one limited form, 10 one form without limits, 21
        // two limited forms.
        SCOPED_TRACE(c.forms * 10 + c.sizeLimited);
        MainFrame frame(nullptr, nullptr, true);
        // The cast is unchecked, so it holds only as long as the frame's own manager is a
        // FormManager.
        auto& manager = static_cast<FormManager&>(*frame.getFormManager());
        manager.setOwnsForms(true);
        for (int32_t i = 0; i < c.forms; ++i) placeForm(manager, {240, 160}, c.sizeLimited);
        OV::UIA::SizeLimitsRecord limits;
        EXPECT_EQ(frame.handleEvent(WindowEvent::kSizeLimits, &limits), c.answered);
        // Compares the whole flag word, not one bit: an answer that also claimed a maximum would
        // fail here.
        EXPECT_EQ(limits.flags == OV::UIA::SizeLimitsRecord::kMinimumGiven, c.answered);
        if (c.answered) {
            // Half of the form's 240 by 160, as placeForm sets it.
            EXPECT_EQ(limits.minWidth, 120);
            EXPECT_EQ(limits.minHeight, 80);
        }
        OV::UIA::PreferredSizeRecord preferred;
        EXPECT_EQ(frame.handleEvent(WindowEvent::kPreferredSize, &preferred), c.answered);
    }
}

// Losing the capture keeps its meaning in the toolkit's event, losing the focus becomes a request
// to stop editing, and gaining the focus is not translated at all.
TEST(WindowingFrame, TranslatesOnlyCaptureAndFocusLosses)
{
    MainFrame frame(nullptr, nullptr, true);
    EXPECT_EQ(frame.translateWindowEvent(WindowEvent::kCaptureLost).code, OV::VUX::ToolkitEvent::kCaptureLost);
    EXPECT_EQ(frame.translateWindowEvent(WindowEvent::kFocusLost).code, OV::VUX::ToolkitEvent::kStopEditing);
    EXPECT_FALSE(frame.translateWindowEvent(WindowEvent::kFocusGained).translated);
    // The data pointer is null, so the frame has to turn the event down by its code without
    // reading the record.
    EXPECT_FALSE(frame.handleWindowEvent(WindowEvent::kMouseButton, nullptr).handled)
        << "input events are not the frame's";
    EXPECT_EQ(frame.getCursor(7), 7);
    EXPECT_EQ(frame.getCursor(99), 0) << "an index beyond the table is the arrow";
}

// What a text edit gives the input method: its composition.
class RecordingTextInput : public OV::UIA::TextInputBase {
public:
    void setSelection(Range /*range*/) override {}
    // A fixed answer; the test follows only the composition, which is the one range this class
    // stores.
    Range getSelection() const override { return {-1, 0}; }
    void selectAll() override {}
    OV::UIA::Rect getCompositionRect() const override { return {10, 20, 60, 36}; }
    // Keeps what the frame writes, so the test can see how endComposition() changes the range.
    void setComposition(Range range) override { composition = range; }
    Range getComposition() const override { return composition; }

    Range composition{0, 0};
};

// What the input method composes reaches the control itself (the text edit's
// tests follow it there); the frame knows which control takes text input.
TEST(WindowingFrame, TheControlThatTakesTextInputIsTheWindowsAndItsCompositionEnds)
{
    MainFrame frame(nullptr, nullptr, true);
    RecordingTextInput input;
    OV::UIA::CompositionRecord composed{"nihon", 5, 0};
    // Asked before begin(), when the frame has no control to pass the composition to; the same
    // record is accepted once begin() has named one.
    EXPECT_FALSE(frame.compositionChanged(composed)) << "without text input nobody hears it";

    frame.begin(&input);
    EXPECT_EQ(frame.clientData(), &input) << "the window layer finds the control in the window's data";
    EXPECT_TRUE(frame.compositionChanged(composed));
    // Start 3, length 7. Ending the composition must empty the range where it starts, giving start
    // 3 and length 0, and not reset it to zero.
    input.composition = {3, 7};
    frame.endComposition();
    EXPECT_EQ(input.composition.length, 0);
    EXPECT_EQ(input.composition.start, 3);
    // Locals are destroyed in reverse order, so input goes before frame. Ending here also means
    // the frame no longer points to it by then.
    frame.end();
    EXPECT_EQ(frame.clientData(), nullptr);
    EXPECT_EQ(frame.textInput(), nullptr);

    // A window that goes while a control takes text input ends it first.
    auto other = std::make_unique<MainFrame>(nullptr, nullptr, true);
    other->begin(&input);
    // Destroyed without end(). No check follows: the step passes if the destructor gets through
    // while input is still alive.
    other.reset();
}

// After the exchange the dialog owns the manager and its hosted frame only borrows it, so it has a
// single owner. The manager's link back must name the hosted frame, not the dialog.
TEST(ToolkitDialog, ANewFormManagerReachesTheHostedFrameBeforeTheOldOneGoes)
{
    OV::VUX::Dialog dialog(nullptr, nullptr, true);
    auto* replacement = new FormManager();
    dialog.setFormManager(replacement, true);
    EXPECT_EQ(dialog.hostedFrame().getFormManager(), replacement);
    EXPECT_FALSE(dialog.hostedFrame().ownsFormManager());
    EXPECT_EQ(replacement->getWindowingFrame(), &dialog.hostedFrame());
}

// The text is made from the feature word passed in, not from the machine's processor, so the
// expected strings hold everywhere. Each name depends on its own bit: SSE3 alone does not bring in
// the lower ones.
TEST(AboutDialog, TheProcessorTextListsTheFeaturesPresent)
{
    using OV::VUX::AboutDialog2;
    const uint32_t sse = platform::kCpuFeatureSse;
    const uint32_t sse2 = platform::kCpuFeatureSse2;
    const uint32_t sse3 = platform::kCpuFeatureSse3;
    EXPECT_EQ(AboutDialog2::processorText(0), "x64");
    EXPECT_EQ(AboutDialog2::processorText(sse | sse2), "x64 (SSE, SSE2)");
    EXPECT_EQ(AboutDialog2::processorText(sse | sse2 | sse3), "x64 (SSE, SSE2, SSE3)");
    EXPECT_EQ(AboutDialog2::processorText(sse3), "x64 (SSE3)");
    // The word is 5, with neither bit a known feature, so even the brackets are left out.
    EXPECT_EQ(AboutDialog2::processorText(1u << 0 | 1u << 2), "x64") << "other bits are no features";
}

// Supplies the ids that tie the dialog to the form registered below under 900. Id 4, the close
// switch, has no control in that form, so prepare() also has to cope with an absent one.
class TestAbout : public OV::VUX::AboutDialog2 {
public:
    TestAbout() : AboutDialog2(nullptr) {}
    int32_t getAboutFormId() override { return 900; }
    int32_t getVersionLabelId() override { return 1; }
    int32_t getUserNameLabelId() override { return 2; }
    int32_t getProcessorLabelId() override { return 3; }
    int32_t getCloseSwitchId() override { return 4; }
    int32_t getCustomLabelId() override { return 5; }
    void getCustomText(std::string& out) override { out = "for the test"; }
    // Remembers the form it was called with; null would mean that prepare() never called it.
    void adjustForm(Form& form) override { adjusted = &form; }
    Form* adjusted = nullptr;
};

// Labels 1, 3 and 5 and, under the user name's id, a control of another kind
// that is left alone.
void registerAboutForm(int32_t id)
{
    using namespace record_bytes;
    // The calls append fields in the order the form loader reads them, so they cannot be reordered
    // or dropped one by one.
    const Bytes label = Bytes().u32(2).add(textPanel2(panel1(0, 0, 0), text2(0, 0, 0, ""), 0, 0, 0, 0)).u32(0);
    Bytes form;
    // The last number is the count of entries that follow: three labels and one generic control
    // make 4. It must change together with them.
    form.u32(6).add(panel1(1, 0xFF000000, 0)).i32(200).i32(100).u8(0).str("").i32(4);
    for (uint32_t labelId : {1u, 3u, 5u})
        form.add(entry(labelId, "Label", "", control7(0, 0, 50, 10, 1, 0, 3, "").add(label)));
    form.add(entry(2, "Generic", "", control7(0, 20, 50, 30, 1, 0, 3, "")));
    // Static, so the bytes stay valid for the rest of the process behind the pointer given to the
    // registry. It is filled on the first call only.
    static const std::vector<uint8_t> bytes = form.data;
    OV::GP::registerIndexedResource("FRM", id, {bytes.data(), bytes.size()});
}

// Null both when the form has no such control and when the control is not a label.
OV::VUX::LabelControl* labelOf(Form& form, int32_t id)
{
    return dynamic_cast<OV::VUX::LabelControl*>(form.findControl(id));
}

TEST(AboutDialog, FillsItsLabelsAndCtrlShiftIShowsTheOtherText)
{
    ASSERT_TRUE(OV::VUX::initToolkit());
    TestAbout about;
    // Has to come before prepare(), which fills the form's controls from this resource.
    registerAboutForm(about.getAboutFormId());
    about.prepare(nullptr);
    OV::VUX::LabelControl* version = labelOf(about.aboutForm(), 1);
    OV::VUX::LabelControl* processor = labelOf(about.aboutForm(), 3);
    OV::VUX::LabelControl* custom = labelOf(about.aboutForm(), 5);
    ASSERT_TRUE(version != nullptr && processor != nullptr && custom != nullptr);
    ASSERT_NE(about.aboutForm().findControl(2), nullptr);

    // Version and processor texts are compared with what the same functions return here, so the
    // test depends on neither the build nor the machine.
    std::string expectedVersion;
    OV::UIA::getFileVersion(expectedVersion);
    EXPECT_EQ(version->getText(), expectedVersion);
    EXPECT_EQ(processor->getText(), OV::VUX::AboutDialog2::processorText(platform::ProcessorFeatureWord()));
    EXPECT_EQ(custom->getText(), "for the test");
    EXPECT_EQ(about.adjusted, &about.aboutForm());
    ASSERT_NE(about.formManager()->getFormRect(&about.aboutForm()), nullptr) << "the form is placed";

    struct Case {
        uint32_t key;
        bool handled;
        const char* text;
    };
    const uint32_t shiftCtrl = OV::UIA::kKeyShift | OV::UIA::kKeyCtrl;
    // The accepted key comes last because it changes the label. The three rows before it miss by
    // an extra Alt, a missing Shift and another letter, and must leave the text as it was.
    const Case cases[] = {
        {'I' | shiftCtrl | OV::UIA::kKeyAlt, false, "for the test"},
        {'I' | OV::UIA::kKeyCtrl, false, "for the test"},
        {'J' | shiftCtrl, false, "for the test"},
        {'I' | shiftCtrl, true, "42,42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        OV::UIA::KeyRecord key{c.key, -1, 1};
        // The key goes to the form, not to the dialog, so this also shows that the dialog hears
        // the keys its form receives.
        EXPECT_EQ(about.aboutForm().handleEvent(WindowEvent::kKeyDown, &key, 0), c.handled);
        EXPECT_EQ(custom->getText(), c.text);
    }
    OV::VUX::exitToolkit();
}

} // namespace frame_test
