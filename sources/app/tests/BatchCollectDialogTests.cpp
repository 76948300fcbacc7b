// The batch collect dialog on the program's own form: the folders and radios
// it shows from the choices it edits, a destination inside the source cleared
// at once, and Start and Cancel as its results, run modally as the file
// menu runs it.

#include "tessaroui/dialogs/BatchCollectDialog.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "gp/MessageBox.h"
#include "BesideProgram.h"
#include "GoldenPicture.h"
#include "uia/Picture.h"
#include "uia/Application.h"
#include "uia/NestedLoop.h"
#include "uia/Window.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace batch_collect_dialog_tests {

// Runs the dialog's form without a screen: SetUp opens the application on SDL's dummy video
// driver, loads the resources and catches message boxes, and TearDown undoes this. The tests send
// control events straight to the dialog or its form, then read back the controls, the edited
// choices, the painted picture or the result.
class BatchCollectDialogOnItsForm : public testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string, because the setenv below may invalidate the pointer getenv
        // returned.
        if (const char* driver = std::getenv("SDL_VIDEODRIVER")) savedDriver_ = driver;
        // Has to come before the open below, since SDL reads this variable when its video starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(application_.open(OV::UIA::Application::Video::kWanted));
        ASSERT_TRUE(resources_.load(1, 1));
        // Answers OK at once, so no box waits for a user, and keeps the text for the test to
        // compare.
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            messages_.emplace_back(text);
            return int32_t(OV::GP::kButtonOK);
        });
    }
    // GoogleTest runs this even when an ASSERT in SetUp failed, so the environment is restored
    // then too.
    void TearDown() override
    {
        // The handler captures this fixture, so it must be gone before the fixture is.
        OV::GP::setMessageBoxHandler(nullptr);
        OV::UIA::setNestedLoopRunner({});
        application_.close();
        if (savedDriver_)
            setenv("SDL_VIDEODRIVER", savedDriver_->c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }
    static std::string Field(BatchCollectDialog& dialog, int32_t id)
    {
        OV::VUX::TextEditControl* field = nullptr;
        return dialog.form().getControlAs(field, id) ? field->getText() : std::string("<none>");
    }
    // -1 stands for no such radio, distinct from the states 0 and 1 the tests expect.
    static int32_t State(BatchCollectDialog& dialog, int32_t id)
    {
        OV::VUX::SwitchControl* radio = nullptr;
        return dialog.form().getControlAs(radio, id) ? radio->getState() : -1;
    }
    // No radio or button is clicked here, so any state read afterwards comes from the form's
    // handling of the notice.
    static void Press(BatchCollectDialog& dialog, int32_t id)
    {
        dialog.form().onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr);
    }

    OV::UIA::Application application_;
    OV::VUX::ResourceManager resources_;
    std::vector<std::string> messages_;
    // Empty when the variable was not set at all; TearDown then unsets it rather than leaving an
    // empty value.
    std::optional<std::string> savedDriver_;
};

TEST_F(BatchCollectDialogOnItsForm, ShowsTheChoicesAndEditsThem)
{
    BatchCollectChoices choices;
    std::vector<std::string> asked;
    // One folder for each press of a choose button below, handed out from the front; a further
    // press would need a further entry, as the chooser takes front() unchecked.
    std::vector<BPath> picks = {BPath::FromFileSystemPath("/music/lib", true),
                                BPath::FromFileSystemPath("/music/lib/inside", true),
                                BPath::FromFileSystemPath("/music/lib2", true)};
    BatchCollectDialog dialog(&resources_, choices, [&](const std::string& title) {
        asked.push_back(title);
        BPath next = picks.front();
        picks.erase(picks.begin());
        return next;
    });
    ASSERT_TRUE(dialog.IsReady());
    dialog.form().initialize();
    EXPECT_EQ(Field(dialog, BatchCollectDialogForm::kSourceId), "< not set >");
    EXPECT_EQ(Field(dialog, BatchCollectDialogForm::kDestinationId), "< not set >");
    // rfind from position 0 gives 0 only if the text starts with these words; what follows them is
    // left open.
    EXPECT_EQ(Field(dialog, BatchCollectDialogForm::kDescriptionId).rfind("Tessaro can copy the instruments", 0), 0u);
    EXPECT_EQ(State(dialog, BatchCollectDialogForm::kCompressedId), 1);
    EXPECT_EQ(State(dialog, BatchCollectDialogForm::kUncompressedId), 0);
    EXPECT_EQ(State(dialog, BatchCollectDialogForm::kMirrorId), 1);
    EXPECT_EQ(State(dialog, BatchCollectDialogForm::kCollectId), 0);
    // The form as it first shows.
    const OV::UIA::Size size = dialog.form().getSize();
    OV::UIA::Picture canvas;
    ASSERT_TRUE(canvas.setSize(size.width, size.height, true));
    // Gives pixels the form may leave unpainted a fixed value, so the picture does not depend on
    // the canvas's earlier contents.
    canvas.clear(0xFF000000);
    dialog.form().paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, size.width, size.height}));
    testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                testing_support::besideProgramText(TESSARO_APP_TEST_DATA),
                                                "batch-collect-dialog", "tessaroapp_tests");

    // The choices change with the press itself, without Start, and the other radio of the pair
    // goes off.
    Press(dialog, BatchCollectDialogForm::kUncompressedId);
    Press(dialog, BatchCollectDialogForm::kCollectId);
    EXPECT_FALSE(choices.compress);
    EXPECT_FALSE(choices.mirror);
    EXPECT_EQ(State(dialog, BatchCollectDialogForm::kCompressedId), 0);
    EXPECT_EQ(State(dialog, BatchCollectDialogForm::kCollectId), 1);

    Press(dialog, BatchCollectDialogForm::kChooseSourceId);
    EXPECT_NE(Field(dialog, BatchCollectDialogForm::kSourceId).find("/music/lib"), std::string::npos);
    // Inside the source: told and cleared at once.
    Press(dialog, BatchCollectDialogForm::kChooseDestinationId);
    EXPECT_EQ(messages_, (std::vector<std::string>{BatchCollectDialogForm::kSubpathMessage}));
    EXPECT_TRUE(choices.destination.IsEmpty());
    EXPECT_EQ(Field(dialog, BatchCollectDialogForm::kDestinationId), "< not set >");
    // Beside it, with a name that merely begins like it: kept.
    Press(dialog, BatchCollectDialogForm::kChooseDestinationId);
    // Still the one message from the press before: "/music/lib2" shares its first characters with
    // "/music/lib" but is not below it.
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_FALSE(choices.destination.IsEmpty());
    // One question per press, in order; the refused destination was not asked for again by itself.
    EXPECT_EQ(asked, (std::vector<std::string>{"Source Folder:", "Destination Folder:", "Destination Folder:"}));
}

// A folder longer than its field is elided in it; the field keeps the whole
// folder, which is what the collection uses. Glyph edges may differ a little
// with another FreeType.
constexpr int kGlyphTolerance = 40;
TEST_F(BatchCollectDialogOnItsForm, ALongFolderIsElidedInItsField)
{
    BatchCollectChoices choices;
    const std::string folder =
        "/music/Libraries/Orchestral Strings Collection/Instruments/Violins Section/Sustain Legato Long Bows";
    BatchCollectDialog dialog(&resources_, choices,
                              [&](const std::string&) { return BPath::FromFileSystemPath(folder, true); });
    ASSERT_TRUE(dialog.IsReady());
    dialog.form().initialize();
    Press(dialog, BatchCollectDialogForm::kChooseSourceId);
    // The text starts with the whole folder, so the shortening shows only in the painted picture.
    EXPECT_EQ(Field(dialog, BatchCollectDialogForm::kSourceId).rfind(folder, 0), 0u);

    const OV::UIA::Size size = dialog.form().getSize();
    OV::UIA::Picture canvas;
    ASSERT_TRUE(canvas.setSize(size.width, size.height, true));
    canvas.clear(0xFF000000);
    dialog.form().paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, size.width, size.height}));
    // The last argument is a hundredth of the form's pixels: a form of 500 by 400 would give 2000.
    // The casts make the product a size_t one.
    testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                testing_support::besideProgramText(TESSARO_APP_TEST_DATA),
                                                "batch-collect-long-source", "tessaroapp_tests", kGlyphTolerance,
                                                size_t(size.width) * size_t(size.height) / 100);
}

TEST_F(BatchCollectDialogOnItsForm, StartAndCancelAreItsResults)
{
    for (const int32_t button : {BatchCollectDialogForm::kStartId, BatchCollectDialogForm::kCancelId}) {
        SCOPED_TRACE(button);
        BatchCollectChoices choices;
        // The folder chooser stays empty, as neither Start nor Cancel is expected to ask for a
        // folder.
        BatchCollectDialog dialog(&resources_, choices, {});
        ASSERT_TRUE(dialog.IsReady());
        // Stands in for the modal loop: it presses the button first, then runs passes until the
        // condition reports the end. A press that did not end the dialog would keep this loop
        // going. It refers to this round's dialog and button, so each round sets its own before
        // running the dialog.
        OV::UIA::setNestedLoopRunner([&](const OV::UIA::LoopCondition& done) {
            dialog.onControlEvent(button, OV::VUX::ControlNotice::kValueChanged, nullptr);
            while (!done()) application_.runPass(std::chrono::milliseconds(0));
        });
        OV::UIA::WindowProperties properties;
        properties.setTitle(BatchCollectDialog::kTitle);
        RunDialogModalCounted(dialog, properties);
        EXPECT_EQ(dialog.GetResult(),
                  button == BatchCollectDialogForm::kStartId ? BatchCollectDialog::kStart : BatchCollectDialog::kCancel);
    }
}

} // namespace batch_collect_dialog_tests
