// The "Options" dialog on the program's own forms: it opens on the page last
// shown, its buttons switch pages, and how it ends decides the result flags
// the front end acts on (modal runs in SDL's headless video).

#include "formats/files/BAppSettings.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/dialogs/OptAudioPages.h"
#include "tessaroui/dialogs/OptDialog.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"
#include "uia/KeyCodes.h"
#include "uia/NestedLoop.h"
#include "uia/WindowEvents.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/dialogs/OptHandlingForm.h"
#include "testing/TempFolder.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace opt_dialog_tests {

// Opens the dialog on a chosen page, plays the user through page buttons, the close button or
// Escape, and reads the pages and result flags. The page to open travels through the application's
// settings, which outlive a test, so the value found in SetUp is put back in TearDown. Run
// supplies the modal loop and must be given a dialog that Open has built.
class OptDialogTest : public dialog_test_support::DialogTestEnvironment {
protected:
    void SetUp() override
    {
        DialogTestEnvironment::SetUp();
        RegisterOptionsDialogTypes();
        savedPage_ = BAppSettings::Get().idxCurOptionPane;
    }
    void TearDown() override
    {
        // Destroyed before the setting is restored and before the base class tears down, since the
        // dialog was built on its resources.
        dialog_.reset();
        BAppSettings::Get().idxCurOptionPane = savedPage_;
        DialogTestEnvironment::TearDown();
    }
    OptDialogForm& Open(int32_t rememberedPage)
    {
        // The page is passed through the settings, so it has to be written before the new dialog
        // is built.
        BAppSettings::Get().idxCurOptionPane = rememberedPage;
        // Assigning the new dialog alone would build it while the old one still exists; the reset
        // keeps the two from overlapping.
        dialog_.reset();
        dialog_ = std::make_unique<OptDialog>(&resources_, nullptr);
        EXPECT_TRUE(dialog_->IsReady());
        return dialog_->form();
    }
    // The lit buttons, by page index.
    std::vector<int32_t> LitButtons() const
    {
        std::vector<int32_t> lit;
        for (int32_t index = 0; index < OptDialogForm::kPageCount; ++index)
            if (OV::VUX::SwitchControl* button = dialog_->form().GetPageButton(index); button && button->getState() != 0)
                lit.push_back(index);
        return lit;
    }
    // The user presses a page button: it toggles and tells the form.
    void Press(int32_t index)
    {
        OV::VUX::SwitchControl* button = dialog_->form().GetPageButton(index);
        // A fatal failure here returns from this helper but not from its caller, which is why
        // tests wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(button, nullptr) << index;
        // The state changes before the form is told, as with a real press. Pressing a lit button
        // thus arrives as unlit, and the form has to light it again.
        button->setState(button->getState() != 0 ? 0 : 1);
        dialog_->form().onControlEvent(OptDialogForm::kPages[size_t(index)].buttonId,
                                       OV::VUX::ControlNotice::kValueChanged, nullptr);
    }
    // Runs the dialog modally; `during` acts inside the run, which then ends
    // however `during` left it. The result flags.
    int32_t Run(const std::function<void()>& during)
    {
        OV::UIA::setNestedLoopRunner([&](const OV::UIA::LoopCondition& done) {
            // Read before anything acts on the dialog, so it is the count while the run is open.
            countDuringRun_ = ModalDialogCount;
            during();
            // The limit of 1000 passes lets the test go on to its checks if the dialog was not
            // ended, instead of looping forever.
            for (int32_t passes = 0; !done() && passes < 1000; ++passes) Pass();
        });
        OV::UIA::WindowProperties properties;
        properties.setTitle(OptDialog::kTitle);
        const int32_t flags = dialog_->RunModal(properties);
        // The runner refers to `during` and to locals of this call, so it is removed before they
        // go away.
        OV::UIA::setNestedLoopRunner({});
        return flags;
    }
    void CloseButton()
    {
        dialog_->onControlEvent(OptDialog::kCloseId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    }
    void Escape()
    {
        OV::UIA::KeyRecord key;
        key.key = OV::UIA::kKeyEsc;
        // The key goes to the form, while the close button's notice goes to the dialog, so the two
        // ways of ending enter at different places.
        dialog_->form().onEvent(OV::UIA::WindowEvent::kKeyDown, &key, 0);
    }

    std::unique_ptr<OptDialog> dialog_;
    int32_t savedPage_ = 1;
    int32_t countDuringRun_ = -1;
};

TEST_F(OptDialogTest, TheRememberedPageOpensWithItsButtonLitAndAnUnknownOneShowsTheEnginePageUnlit)
{
    struct Case {
        int32_t remembered;
        const char* formType;
        int32_t formId;
        std::vector<int32_t> lit;
    };
    // Pages 0 to 9 exist. For 10, 12, -1 and -5 the form is the same as for page 1, but with no
    // button lit, which tells the fallback from a remembered Engine page.
    for (const Case& c : {Case{9, "OptLibrariesForm", 147, {9}}, Case{1, "OptEngineForm", 185, {1}},
                          Case{7, "OptAudioForm", 50, {7}}, Case{0, "OptAppearanceForm", 184, {0}},
                          Case{10, "OptEngineForm", 185, {}}, Case{12, "OptEngineForm", 185, {}},
                          Case{-1, "OptEngineForm", 185, {}}, Case{-5, "OptEngineForm", 185, {}}}) {
        SCOPED_TRACE(c.remembered);
        OptDialogForm& form = Open(c.remembered);
        const auto* holder = dynamic_cast<OptSubFormControl*>(form.findControl(OptDialogForm::kPageHolderId));
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->getFormTypeName(), c.formType);
        EXPECT_EQ(holder->getFormId(), c.formId);
        ASSERT_NE(form.GetPage(), nullptr);
        EXPECT_TRUE(form.GetPage()->isInitialised());
        EXPECT_EQ(LitButtons(), c.lit);
        // Opening leaves the setting alone, even when its value names no page; the next test shows
        // that a press does change it.
        EXPECT_EQ(BAppSettings::Get().idxCurOptionPane, c.remembered);
    }
}

TEST_F(OptDialogTest, EachButtonShowsItsPageAndTheShownPagesButtonKeepsItLit)
{
    OptDialogForm& form = Open(1);
    // The buttons' column, top to bottom.
    for (const int32_t index : {0, 1, 2, 3, 4, 9, 5, 6, 7, 8}) {
        SCOPED_TRACE(index);
        ASSERT_NO_FATAL_FAILURE(Press(index));
        const OptDialogForm::Page& page = OptDialogForm::kPages[size_t(index)];
        const auto* holder = dynamic_cast<OptSubFormControl*>(form.findControl(OptDialogForm::kPageHolderId));
        EXPECT_EQ(holder->getFormId(), page.formId);
        EXPECT_EQ(holder->getFormTypeName(), page.formType);
        // Each page is made from its own form.
        ASSERT_NE(form.GetPage(), nullptr);
        EXPECT_TRUE(form.GetPage()->isInitialised());
        // Exactly one button is lit, so showing a page also puts out the button of the page before
        // it.
        EXPECT_EQ(LitButtons(), std::vector<int32_t>{index});
        EXPECT_EQ(BAppSettings::Get().idxCurOptionPane, index);
    }
    // Pressed again, the MIDI page's button stays lit over the same page.
    const OptSubForm* midi = form.GetPage();
    ASSERT_NO_FATAL_FAILURE(Press(8));
    // The same pointer shows that the page was kept and not built again.
    EXPECT_EQ(form.GetPage(), midi);
    EXPECT_EQ(LitButtons(), std::vector<int32_t>{8});
}

// Every page shown reports what it asks for, however the dialog ends: a
// page left before closing too.
TEST_F(OptDialogTest, TheDialogReturnsTheFlagsOfEveryPageShownByCloseButtonAndEscape)
{
    struct Case {
        const char* name;
        int32_t opensOn;
        // Page buttons pressed inside the run, after the dialog opened on opensOn and before it is
        // ended.
        std::vector<int32_t> pressed;
        bool byEscape;
        int32_t flags;
    };
    for (const Case& c : {Case{"Audio page closed", 7, {}, false, OptSubForm::kApplySampleRate},
                          Case{"MIDI page closed", 8, {}, false, OptSubForm::kApplySampleRate},
                          Case{"Audio page left for the Engine page", 7, {1}, false, OptSubForm::kApplySampleRate},
                          Case{"back to the Audio page from MIDI", 8, {7}, false, OptSubForm::kApplySampleRate},
                          Case{"Engine page closed", 1, {}, false, 0},
                          Case{"Escape on the Audio page", 7, {}, true, OptSubForm::kApplySampleRate},
                          Case{"Escape on the MIDI page", 8, {}, true, OptSubForm::kApplySampleRate},
                          Case{"Escape on the Engine page", 1, {}, true, 0}}) {
        SCOPED_TRACE(c.name);
        Open(c.opensOn);
        // The fixture serves several runs here; the reset keeps a count from the previous case
        // from passing for this one.
        countDuringRun_ = -1;
        const int32_t flags = Run([&] {
            for (const int32_t index : c.pressed) Press(index);
            if (c.byEscape)
                Escape();
            else
                CloseButton();
        });
        // The Engine page alone gives 0, so the flag in the case that opens on 7 and presses 1
        // must come from the Audio page left earlier. Going from MIDI to Audio still gives the
        // plain flag, so equal requests do not add up.
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(countDuringRun_, 1);
        EXPECT_EQ(ModalDialogCount, 0);
    }
}

TEST_F(OptDialogTest, APageClosesTheDialogThroughItsCallbackWithItsResult)
{
    Open(2);
    const int32_t flags = Run([&] {
        // A failure here leaves the lambda with the dialog still open; the pass limit in Run then
        // ends the loop.
        ASSERT_NE(dialog_->form().GetPage(), nullptr);
        // The page ends the whole dialog, and the value it passes comes back as the result of
        // RunModal.
        dialog_->form().GetPage()->Close(OptSubForm::kRefreshBrowserViews);
    });
    EXPECT_EQ(flags, OptSubForm::kRefreshBrowserViews);
}

// The Handling page's wave editor field: "< not set >" without one; the
// switch over it opens the file dialog for programs, whose answer becomes
// the wave editor the field shows; what is typed into the field is undone.
TEST_F(OptDialogTest, TheHandlingPagesWaveEditorSwitchTakesTheProgramChosen)
{
    // The path is an application setting that outlives the dialog, so the test puts it back at its
    // end.
    const std::string saved = BAppSettings::Get().waveEditorAppPath;
    testing_support::TempFolder folder;
    // The space in the name checks that the path travels as one piece from the chooser to the
    // setting and the field.
    const std::filesystem::path editor = folder.path() / "wave editor";
    std::ofstream(editor) << "#!/bin/sh\n";
    // The owner's execute permission makes the small script a program, which is what the dialog is
    // asked to locate.
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
    // An empty path stands for no editor. It is set before Open so that the page is filled from
    // it.
    SetWaveEditorAppPath(BPath());
    Open(2);
    auto* page = dynamic_cast<OptHandlingForm*>(dialog_->form().GetPage());
    ASSERT_NE(page, nullptr);
    auto* field = dynamic_cast<OV::VUX::TextEditControl*>(page->findControl(OptHandlingForm::kWaveEditorPathId));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getText(), OptHandlingForm::kNotSet);
    int32_t kind = -1;
    // Plays the user inside the file dialog's modal run: it finds the chooser on show, enters the
    // path and confirms. No passes are needed, as finish is called directly.
    OV::UIA::setNestedLoopRunner([&](const OV::UIA::LoopCondition&) {
        CustomFileDialog* chooser = CustomFileDialog::Showing();
        ASSERT_NE(chooser, nullptr);
        // Noted here and compared after the run, because the chooser is reached through Showing()
        // while it is open.
        kind = chooser->GetKind();
        chooser->pathEdit()->setText(editor.string());
        chooser->finish(true);
    });
    page->onControlEvent(OptHandlingForm::kChooseWaveEditorId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    OV::UIA::setNestedLoopRunner({});
    EXPECT_EQ(kind, CustomFileDialog::kKindLocateProgram);
    EXPECT_EQ(GetWaveEditorPath().ToString(BPath::kStyleNative), editor.string());
    EXPECT_EQ(field->getText(), editor.string());
    field->setText("typed");
    // setText alone only changes the text; this notice makes the page react and write the stored
    // path back into the field.
    page->onControlEvent(OptHandlingForm::kWaveEditorPathId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(field->getText(), editor.string());
    BAppSettings::Get().waveEditorAppPath = saved;
}

// Outside the message service: the box goes to the handler.
TEST(OptRestartNotice, AsksForARestart)
{
    std::vector<std::string> said;
    // Needs no dialog or fixture: the handler stands in for the box, checks its buttons and icon,
    // and answers OK.
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t buttons, int32_t, int32_t icon, const char*) {
        said.emplace_back(text);
        EXPECT_EQ(buttons, OV::GP::kButtonsOK);
        EXPECT_EQ(icon, OV::GP::kIconInformation);
        return OV::GP::kButtonOK;
    });
    ShowRestartNotice();
    // The handler refers to the local `said`, so it is removed before the test returns.
    OV::GP::setMessageBoxHandler({});
    // Comparing the whole vector also proves that the notice shows one box and no more.
    EXPECT_EQ(said, std::vector<std::string>{"Please close and restart Tessaro\nfor the changes to become effective."});
}

} // namespace opt_dialog_tests
