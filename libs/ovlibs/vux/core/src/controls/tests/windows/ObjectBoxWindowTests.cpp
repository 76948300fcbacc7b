// The object box of a form from its resource set in a real window, typed into
// and clicked by xdotool: the suggestions under the field, the arrows, Enter,
// Escape and a click on a suggestion. The UI thread's timers are stepped, so
// the window paints when the test lets it.

#include "BesideProgram.h"
#include "GoldenPicture.h"
#include "SteppedTimers.h"
#include "WindowTestServer.h"

#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/ObjectBoxControl.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Window.h"
#include "vux/core/src/menus/StandardMenuControl.h"
#include "vux/resource/ResourceManager.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace object_box_window_test {

using namespace window_tests;
using MainFrame = OV::VUX::Window<OV::UIA::StandaloneWindow>;
using OV::VUX::ObjectBoxControl;
namespace Notice = OV::VUX::ControlNotice;

// The form's id in the resource set and the box's control id inside that form. They are separate
// numberings that share the value 1.
constexpr int32_t kForm = 1;
constexpr int32_t kBox = 1;

// Collects the text of each value-changed notice in order, so a test can check both that nothing
// was committed yet and exactly what was committed later.
class Commits : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t /*id*/, int32_t code, void* data) override
    {
        // The code is checked before the cast, because the record is a commit record for this
        // notice. The text is copied into a string, so it can be read after the record is gone.
        if (code == Notice::kValueChanged) texts.emplace_back(static_cast<const OV::VUX::TextEditCommitRecord*>(data)->text);
        return false;
    }
    std::vector<std::string> texts;
};

class ObjectBoxWindowTest : public WindowTest {
protected:
    // Builds from the bottom up: toolkit, resources, frame, form, then the window. A failed
    // assertion here skips the test body but not TearDown, which must cope with whatever was built
    // so far.
    void SetUp() override
    {
        WindowTest::SetUp();
        // A skip in the base class returns from the base SetUp alone, so it has to be asked for
        // here before anything touches the server.
        if (IsSkipped()) return;
        ASSERT_TRUE(OV::VUX::isToolkitInitialised() || OV::VUX::initToolkit());
        ASSERT_TRUE(resources.load(1, 1));
        // Puts the pointer at a known place before the window opens, so its start does not depend
        // on the test that ran before.
        server().run({"xdotool", "mousemove", "1200", "1000"});
        frame = std::make_unique<MainFrame>(nullptr, nullptr, true);
        // The popup layer's forms take their pictures and fonts from the frame.
        frame->setResourceManager(&resources);
        auto loaded = std::make_unique<OV::VUX::Form>();
        loaded->setResourceManager(&resources);
        ASSERT_TRUE(loaded->loadFromResource(kForm));
        // The cast gives null both for a missing control and for one of another type; the
        // assertion below catches either case.
        box = dynamic_cast<ObjectBoxControl*>(loaded->findControl(kBox));
        ASSERT_NE(box, nullptr) << "the form's control " << kBox << " is no object box";
        box->setObjectList(&names, false);
        box->addListener(&commits);
        // Read now, because the form's pointer is given away three lines further on.
        const OV::UIA::Size size = loaded->getSize();
        auto& manager = *dynamic_cast<OV::VUX::FormManager*>(frame->getFormManager());
        // Ownership is switched on before the form is released into the manager. From then on the
        // box lives inside a form that goes with the frame.
        manager.setOwnsForms(true);
        manager.appendForm(loaded.release(), true);
        frame->create(sizedProperties(40, 40, size.width, size.height));
        frame->show(true);
        ASSERT_TRUE(server().pumpUntil([&] { return frame->isVisible(); }));
        frame->setFocus();
        server().pumpPending();
        // The X window id as decimal text, the form in which xdotool takes it after --window.
        window = std::to_string(xWindowOf(*frame));
    }
    // Undoes SetUp in reverse: the listener leaves while the box exists, the frame takes its form
    // with it, and then the resources that both used are unloaded. The null check serves a SetUp
    // that stopped before the box was found.
    void TearDown() override
    {
        if (box != nullptr) box->removeListener(&commits);
        frame.reset();
        resources.unload();
        if (OV::VUX::isToolkitInitialised()) OV::VUX::exitToolkit();
        WindowTest::TearDown();
    }

    void run(const std::vector<std::string>& command) { server().run(command); }
    // With --window the coordinates count from the window's own corner. The click itself carries
    // no place and lands wherever the move left the pointer.
    void clickAt(int32_t x, int32_t y)
    {
        run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)});
        run({"xdotool", "click", "1"});
    }
    void clickInTheBox() { clickAt(box->getRect().left + 20, (box->getRect().top + box->getRect().bottom) / 2); }
    void type(const std::string& text) { run({"xdotool", "type", "--delay", "20", text}); }
    void key(const std::string& name) { run({"xdotool", "key", name}); }
    bool waitFor(const std::function<bool()>& done) { return server().pumpUntil(done); }

    // The box reports indexes into the object list, not names. An index outside the list makes
    // at() throw, which fails the test instead of reading past the end.
    std::vector<std::string> suggested() const
    {
        std::vector<std::string> shown;
        for (const int32_t object : box->matches()) shown.push_back(names.at(static_cast<size_t>(object)));
        return shown;
    }
    OV::VUX::DETAIL::StandardMenuControl* page() const { return box->dropDown().levelPage(0); }
    // Without a page the answer is -2, which cannot be mistaken for a row while a test waits for
    // the highlight.
    int32_t highlighted() const { return page() != nullptr ? page()->highlightedRow() : -2; }
    // The middle of a suggestion's row, in the window.
    OV::GP::Point rowMiddle(int32_t row) const
    {
        auto& manager = *dynamic_cast<OV::VUX::FormManager*>(frame->getFormManager());
        // The cell's place within the page, whatever the getter's name says. The page, drop-down
        // and popup layer offsets are added below: with 10, 20 and 1 in front of a cell from 0 to
        // 100, x is 10 + 20 + 1 + 50 = 81. The page must exist, so the drop-down has to be open.
        const OV::GP::Rect cell = page()->getCellScreenRect(row, 0);
        const OV::GP::Rect& drop = box->dropDown().getRect();
        const OV::GP::Rect& inner = page()->getRect();
        return {manager.getPopupOrigin().x + drop.left + inner.left + (cell.left + cell.right) / 2,
                manager.getPopupOrigin().y + drop.top + inner.top + (cell.top + cell.bottom) / 2};
    }
    // Lets the stepped timers paint, drains the window's events, and compares what the X server
    // then shows with the stored picture.
    void expectShows(const std::string& name)
    {
        timers.passes(3);
        server().pumpPending();
        const ServerImage shot = server().capture(xWindowOf(*frame));
        std::vector<uint32_t> pixels;
        // The top byte is forced to opaque, so the comparison rests on the colours alone.
        for (uint32_t pixel : shot.pixels) pixels.push_back(pixel | 0xFF000000u);
        // Other FreeType versions place DejaVu's edges a little differently.
        const bool sameFreeType = FREETYPE_MAJOR == 2 && FREETYPE_MINOR == 12 && FREETYPE_PATCH == 1;
        // With FreeType 2.12.1 both tolerances are 0 and the picture must match exactly. Otherwise
        // they are 40 and a hundredth of the pixel count, 600 for a 300 by 200 window.
        testing_support::expectMatchesGoldenPicture(
            pixels.data(), shot.width, shot.height, testing_support::besideProgramText(OVVUX_OBJECT_BOX_TEST_DATA),
            name, "ovvux_object_box_window_tests", sameFreeType ? 0 : 40, sameFreeType ? 0 : pixels.size() / 100);
    }

    // Not in alphabetical order, so a row and an object index differ: "Bass Drum" is object 4 but
    // the first row for "drum bass".
    const std::vector<std::string> names{"Snare Drum", "Drum Bass", "Bass Guitar", "Deep Bass Drum", "Bass Drum",
                                         "Kick"};
    testing_support::SteppedTimers timers;
    OV::VUX::ResourceManager resources;
    std::unique_ptr<MainFrame> frame;
    // Not owned; it points into the form and is valid until the frame is reset.
    ObjectBoxControl* box = nullptr;
    Commits commits;
    std::string window;
};

TEST_F(ObjectBoxWindowTest, TypedWordsOpenTheSuggestionsAndTheArrowsAndEnterChooseOne)
{
    clickInTheBox();
    // State 1 means the field is being edited. Typing waits for it, since keys sent earlier might
    // not reach the field.
    ASSERT_TRUE(waitFor([&] { return box->state() == 1; }));
    type("drum bass");
    ASSERT_TRUE(waitFor([&] { return box->text() == "drum bass" && box->isDropDownOpen(); }));
    // Both words in any order, listed by name; the name that starts with the first word is the best.
    EXPECT_EQ(suggested(), (std::vector<std::string>{"Bass Drum", "Deep Bass Drum", "Drum Bass"}));
    // Row 2 is "Drum Bass", the one name of the three that starts with "drum".
    EXPECT_EQ(box->currentMatch(), 2);
    EXPECT_EQ(highlighted(), 2);
    const OV::GP::Rect& drop = box->dropDown().getRect();
    EXPECT_EQ(drop.left, box->getRect().left);
    EXPECT_EQ(drop.top, box->getRect().bottom);
    expectShows("object-box-open");

    // Down on the last row stays; Up walks to the first and stays there.
    const std::vector<std::pair<std::string, int32_t>> steps{{"Down", 2}, {"Up", 1}, {"Up", 0}, {"Up", 0}};
    for (const auto& step : steps) {
        key(step.first);
        const int32_t row = step.second;
        ASSERT_TRUE(waitFor([&] { return box->currentMatch() == row && highlighted() == row; })) << step.first << row;
    }
    // The arrows stay the field's: its caret and text are as typed.
    EXPECT_EQ(box->text(), "drum bass");
    EXPECT_TRUE(commits.texts.empty());

    key("Return");
    ASSERT_TRUE(waitFor([&] { return !commits.texts.empty(); }));
    // The notice carries the typed text, not the chosen name. The choice is read from
    // currentMatch, and the matches stay readable after the drop-down has closed.
    EXPECT_EQ(commits.texts, (std::vector<std::string>{"drum bass"}));
    EXPECT_FALSE(box->isDropDownOpen());
    EXPECT_EQ(box->state(), 0);
    ASSERT_EQ(box->currentMatch(), 0);
    EXPECT_EQ(names.at(static_cast<size_t>(box->matches()[0])), "Bass Drum");
}

TEST_F(ObjectBoxWindowTest, EscapeKeepsTheTypedTextAndAClickedSuggestionCommits)
{
    clickInTheBox();
    ASSERT_TRUE(waitFor([&] { return box->state() == 1; }));
    type("bass");
    ASSERT_TRUE(waitFor([&] { return box->text() == "bass" && box->isDropDownOpen(); }));
    // A single word is expected to match at the start of a name: "Drum Bass" and "Deep Bass Drum"
    // hold it further in and are not listed.
    EXPECT_EQ(suggested(), (std::vector<std::string>{"Bass Drum", "Bass Guitar"}));
    key("Escape");
    ASSERT_TRUE(waitFor([&] { return box->state() == 0; }));
    EXPECT_EQ(box->text(), "bass");
    EXPECT_FALSE(box->isDropDownOpen());
    EXPECT_TRUE(commits.texts.empty());

    // A click into the field searches its text again.
    clickInTheBox();
    ASSERT_TRUE(waitFor([&] { return box->state() == 1 && box->isDropDownOpen(); }));
    timers.passes(1);
    // The page follows the pointer once it has travelled a little over it.
    const OV::GP::Point second = rowMiddle(1);
    // The first move lands 12 pixels beside the target and the second on it, so the pointer has
    // travelled and the click below hits the row's middle.
    for (const int32_t dx : {12, 0})
        run({"xdotool", "mousemove", "--window", window, std::to_string(second.x + dx), std::to_string(second.y)});
    ASSERT_TRUE(waitFor([&] { return box->currentMatch() == 1; }));
    run({"xdotool", "click", "1"});
    ASSERT_TRUE(waitFor([&] { return !commits.texts.empty(); }));
    EXPECT_EQ(commits.texts, (std::vector<std::string>{"bass"}));
    EXPECT_FALSE(box->isDropDownOpen());
    EXPECT_EQ(box->currentMatch(), 1);
    EXPECT_EQ(box->text(), "bass") << "the toolkit leaves the text as typed";
    timers.passes(2);
}

TEST_F(ObjectBoxWindowTest, NoMatchOrNoObjectsLeaveTheDropDownClosed)
{
    const std::vector<std::string> none;
    // The box gets the address of a local list here, and the fixture's own list replaces it
    // further down.
    box->setObjectList(&none, false);
    clickInTheBox();
    ASSERT_TRUE(waitFor([&] { return box->state() == 1; }));
    type("ba");
    ASSERT_TRUE(waitFor([&] { return box->text() == "ba"; }));
    EXPECT_FALSE(box->isDropDownOpen());
    // -1 stands for no match at all.
    EXPECT_EQ(box->currentMatch(), -1);
    box->setObjectList(&names, false);
    type("x");
    ASSERT_TRUE(waitFor([&] { return box->text() == "bax"; }));
    EXPECT_FALSE(box->isDropDownOpen());
    // Up and Down are still the box's, and change nothing.
    key("Down");
    // The text is "ba" again, which found nothing in the empty list. Now "Bass Drum" and "Bass
    // Guitar" start with it, so the drop-down opens on row 0.
    key("BackSpace");
    ASSERT_TRUE(waitFor([&] { return box->text() == "ba" && box->isDropDownOpen(); }));
    EXPECT_EQ(box->currentMatch(), 0);
}

} // namespace object_box_window_test
