/*
 * Tests the resource compiler at three depths. Some tests call it in this process and compare the
 * bytes or the error text it returns; others load the compiled form and ask its controls for the
 * values the source gave; the tool tests start the real program and look at its exit status and
 * output files. A last test loads the program's own forms by id. Tests that work with controls in
 * this process need the toolkit running and the control kinds registered, which the fixture does;
 * the tool tests leave that to the child process.
 */
#include "FrontEndControlNames.h"
#include "ResourceSource.h"

#include "BesideProgram.h"
#include "ChildProcess.h"
#include "TempFolder.h"
#include "gp/IStorage.h"
#include "gp/MemoryStream.h"
#include "gp/Stream.h"
#include "tessaroui/frontend/FrontEndFormTypes.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/LevelMonitorControl.h"
#include "vux/core/src/controls/ScopeControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/ShadeAreaControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceManager.h"
#include "vux/resource/ResourceManagerBase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace {

// One fixture serves two suites through the aliases ResourceCompiler and ProgramResources, so
// their tests report under separate names but start alike. The toolkit is started and stopped
// around each test, not once for the suite.
class ToolkitStarted : public ::testing::Test {
protected:
    // The kinds the compiler knows: the toolkit's, the widget library's and
    // the front end's under their toolkit records.
    void SetUp() override
    {
        // A failed assertion leaves SetUp at once, so nothing is registered with a toolkit that
        // did not start, and GoogleTest then skips the test's body.
        ASSERT_TRUE(OV::VUX::initToolkit());
        // The same two registrations, in the same order, as the tool's main makes, so a control
        // name means the same here as in the build step.
        RegisterFrontEndFormTypes();
        OV::RESC::registerFrontEndControlNames();
    }
    void TearDown() override { OV::VUX::exitToolkit(); }
};

// Little-endian fields as the record tables list them.
struct GoldenBytes {
    // Grows in the order of the calls. The writers return the object itself, so one chained
    // statement can stand for one row of a record.
    std::vector<uint8_t> bytes;

    // The lowest byte goes first whatever the machine's own order: 0xFF112233 becomes 33 22 11 FF.
    GoldenBytes& u32(uint32_t value)
    {
        // The shifts are 0, 8, 16 and 24, and the cast keeps the low eight bits of each result,
        // which makes exactly four bytes.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(value >> shift));
        return *this;
    }
    GoldenBytes& byte(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    // The length comes first as four bytes, then the characters with no closing zero. "Generic"
    // takes 11 bytes: 07 00 00 00 and its seven letters.
    GoldenBytes& str(const std::string& text)
    {
        u32(uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
};

using ResourceCompiler = ToolkitStarted;

// The expected record is put together without the compiler or the loader. A round trip alone would
// still pass if both shared the same mistake in the layout; these bytes would not. A deliberate
// change to the form or control record has to be made here too.
TEST_F(ResourceCompiler, AFormSourceGivesTheRecordBytesByHand)
{
    const auto result = OV::RESC::compileResourceSource("form 7\n"
                                                        "size 40 30   # small\n"
                                                        "background colour 0xFF112233\n"
                                                        "control Generic 3 rect 1 2 11 12 layer 4 anchors 5\n",
                                                        "small.txt");
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.resources.size(), 1u);
    EXPECT_EQ(result.resources[0].type, "FRM");
    EXPECT_EQ(result.resources[0].id, 7u);

    GoldenBytes golden;
    golden.u32(6);                                        // form version
    golden.u32(1).u32(1).u32(0xFF112233).u32(1).u32(0);   // background: colour fill, no picture
    golden.u32(40).u32(30).byte(0).str("");               // size, not limited, no hint
    golden.u32(1);                                        // one control
    // The entry carries the id and the type name ahead of the control's own fields, so both are
    // known before the control itself is read.
    golden.u32(1).u32(3).str("Generic").str("");          // its entry
    // The rectangle is stored as the four numbers of the line: 1 2 11 12 stays as it is and is not
    // turned into a width and height of 10.
    golden.u32(7).u32(1).u32(2).u32(11).u32(12).byte(1);  // control: rect, transparent
    // The record's order differs from the line's: the source says layer 4 and then anchors 5,
    // while the record holds 5 and then 4.
    golden.u32(5).u32(4).str("");                         // anchors, layer, no hint
    EXPECT_EQ(result.resources[0].bytes, golden.bytes);
}

// A pictures source gives one index resource. A fonts source gives an index and one more record
// for each font, so two fonts make three resources.
TEST_F(ResourceCompiler, IndexSourcesGiveTheIndexAndTheFontRecords)
{
    // The ids are listed as 9, 2, 12 so that an index merely copied in source order would fail.
    const auto pictures = OV::RESC::compileResourceSource("pictures 4\npicture 9 transparent 1 frames 3 layout 1\n"
                                                          "picture 2 transparent 0 frames 1 layout 2\n"
                                                          "picture 12 sliceRows 3 4 sliceColumns 5 6\n",
                                                          "p.txt");
    ASSERT_EQ(pictures.error, "");
    ASSERT_EQ(pictures.resources.size(), 1u);
    EXPECT_EQ(pictures.resources[0].type, "PM");
    GoldenBytes index;
    // The second number follows the entries: three pictures here, two fonts in the font index
    // below.
    index.u32(3).u32(3);
    // Ascending ids: version, transparent, layout, frames, stretch flags, margins.
    index.u32(2).u32(1).byte(0).u32(2).u32(1).u32(0).u32(0).u32(0).u32(0).u32(0);
    // The source line names frames before layout, but the entry holds the layout, 1, before the
    // frames, 3.
    index.u32(9).u32(1).byte(1).u32(1).u32(3).u32(0).u32(0).u32(0).u32(0).u32(0);
    // Rows and columns sliced, margins top, bottom, left, right.
    index.u32(12).u32(1).byte(0).u32(1).u32(0).u32(3).u32(3).u32(4).u32(5).u32(6);
    // Picture 12 shows what a line leaves unsaid: not transparent, layout 1 and frames 0. Its
    // stretch flags are 3 because it names both sliceRows and sliceColumns, where the other two
    // pictures have 0.
    EXPECT_EQ(pictures.resources[0].bytes, index.bytes);

    const auto fonts = OV::RESC::compileResourceSource("fonts 3\nfont 8 truetype 12 2 0xFF101010\nfont 5 strip 6\n", "f.txt");
    ASSERT_EQ(fonts.error, "");
    ASSERT_EQ(fonts.resources.size(), 3u);
    EXPECT_EQ(fonts.resources[0].type, "FM");
    // The index is sorted by id, 5 before 8, although the source lists 8 first.
    EXPECT_EQ(fonts.resources[0].bytes, GoldenBytes().u32(3).u32(2).u32(5).u32(0).u32(8).u32(0).bytes);
    // The font records themselves keep the source's order, so 8 comes before 5 here, the opposite
    // of the index.
    EXPECT_EQ(fonts.resources[1].type, "FNT");
    EXPECT_EQ(fonts.resources[1].id, 8u);
    // A font record's length depends on its kind: 64 bytes for the truetype font and 48 for the
    // strip font below.
    EXPECT_EQ(fonts.resources[1].bytes.size(), 64u);
    EXPECT_EQ(fonts.resources[2].id, 5u);
    EXPECT_EQ(fonts.resources[2].bytes.size(), 48u);
}

// The whole message is compared, so a change of wording in the compiler must be made here as well.
TEST_F(ResourceCompiler, ASourceErrorNamesTheFileAndLine)
{
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"", "s.txt:0: the source is empty"},
        {"# nothing\nwidget 1\n", "s.txt:2: a source begins with form, pictures or fonts, not widget"},
        {"form 0\n", "s.txt:1: form id must be 1 to 65535"},
        {"form 70000\n", "s.txt:1: form id must be 1 to 65535"},
        {"form 1\nsize 10\n", "s.txt:2: missing height"},
        {"form 1\nsize 10 x\n", "s.txt:2: height is not a number: x"},
        {"form 1\nsize 10 20 30\n", "s.txt:2: unexpected 30"},
        {"form 1\n\ncontrol Dial 1 rect 0 0 1 1 layer 3 anchors 0\n", "s.txt:3: unknown control type Dial"},
        {"form 1\ncontrol Label 1 rect 0 0 1 1 layer 9 anchors 0\n", "s.txt:2: layer must be 0 to 6"},
        {"form 1\ncontrol Label 1 rect 0 0 1 1 layer 3 anchors 0\ncontrol Label 1 rect 0 0 1 1 layer 3 anchors 0\n",
         "s.txt:3: control id 1 is used twice"},
        {"form 1\ncontrol Label 1 box 0 0 1 1 layer 3 anchors 0\n", "s.txt:2: expected rect, found box"},
        {"form 1\nbackground plaid\n", "s.txt:2: unknown background plaid"},
        {"pictures 1\npicture 2 shiny 1\n", "s.txt:2: unknown picture property shiny"},
        {"pictures 1\npicture 2\npicture 2\n", "s.txt:3: picture 2 is listed twice"},
        {"fonts 1\nfont 1 bitmap 3\n", "s.txt:2: unknown font kind bitmap"},
        {"form 1\ncontrol Label 1 rect 0 0 1 1 layer 3 anchors 0 text \"open\n", "s.txt:2: a text has no closing quote"},
        {"form 1\ncontrol Label 1 rect 0 0 1 1 layer 3 anchors 0 size 4\n", "s.txt:2: unknown property size"},
    };
    for (const Case& test : cases) {
        const auto result = OV::RESC::compileResourceSource(test.source, "s.txt");
        EXPECT_EQ(result.error, test.message) << test.source;
        // An error leaves no resources at all, even when the lines before it were good.
        EXPECT_TRUE(result.resources.empty()) << test.source;
    }
}

// Runs the built tool as a child process, because the exit status is what the build step sees. The
// fixture is not used: the child starts its own toolkit.
TEST(ResourceCompilerTool, ASourceErrorFailsTheBuildStepAndWritesNothing)
{
    testing_support::TempFolder folder;
    const std::string source = (folder.path() / "broken.txt").string();
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the child starts.
    std::ofstream(source) << "form 5\nsize 1 2\ncontrol Nothing 1 rect 0 0 1 1 layer 3 anchors 0\n";
    EXPECT_EQ(testing_support::runToEnd(
                  {testing_support::besideProgramText(TESSARO_RESOURCE_COMPILER), source, folder.path().string()},
                  testing_support::environmentWith("ASAN_OPTIONS", "detect_leaks=1")),
              1);
    // The tool opens its output files only after its sources have compiled, so the good first two
    // lines leave no file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "FRM-5.res"));

    // Opening the same path again cuts the file to nothing first. With the bad line gone, the same
    // arguments must now give the file, which shows that it was the error that held it back
    // before.
    std::ofstream(source) << "form 5\nsize 1 2\n";
    // Where the tool is built with AddressSanitizer, a leak found at its end gives a failing
    // status, so 0 here also says that no leak was reported.
    EXPECT_EQ(testing_support::runToEnd(
                  {testing_support::besideProgramText(TESSARO_RESOURCE_COMPILER), source, folder.path().string()},
                  testing_support::environmentWith("ASAN_OPTIONS", "detect_leaks=1")),
              0);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "FRM-5.res"));
}

// The tool takes several sources in one run, and that must not change what each one gives. The
// test compiles two sources together, then one at a time into another folder, and compares the
// files.
TEST(ResourceCompilerTool, SeveralSourcesInOneStepWriteWhatEachWritesAloneOrNothingOnAnError)
{
    testing_support::TempFolder folder;
    // The outputs get folders of their own, apart from the sources, so that an empty folder really
    // means nothing was written and a count of files counts only outputs.
    const std::filesystem::path together = folder.path() / "together";
    const std::filesystem::path alone = folder.path() / "alone";
    std::filesystem::create_directories(together);
    std::filesystem::create_directories(alone);
    const std::string first = (folder.path() / "first.txt").string();
    const std::string second = (folder.path() / "second.txt").string();
    std::ofstream(first) << "form 5\nsize 1 2\ncontrol Label 4 rect 0 0 90 20 layer 3 anchors 0 text \"one\"\n";
    std::ofstream(second) << "form 6\nsize 1 2\ncontrol Nothing 1 rect 0 0 1 1 layer 3 anchors 0\n";
    // The arguments are taken by value because the program's path is inserted in front of them;
    // the caller's list stays as it was.
    const auto compile = [](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), testing_support::besideProgramText(TESSARO_RESOURCE_COMPILER));
        return testing_support::runToEnd(arguments, testing_support::environmentWith("ASAN_OPTIONS", "detect_leaks=1"));
    };
    // The first source is good and the second is not. The tool gathers the resources of its
    // sources before it writes, so the first one's form must not appear either.
    EXPECT_EQ(compile({first, second, together.string()}), 1);
    EXPECT_TRUE(std::filesystem::is_empty(together));

    std::ofstream(second) << "fonts 3\nfont 8 truetype 12 2 0xFF101010\n";
    EXPECT_EQ(compile({first, second, together.string()}), 0);
    EXPECT_EQ(compile({first, alone.string()}), 0);
    EXPECT_EQ(compile({second, alone.string()}), 0);
    // Read as binary so that no byte is translated. A file that cannot be opened gives an empty
    // string, so one missing from the folder compares unequal to any file that has content.
    const auto contents = [](const std::filesystem::path& file) {
        std::ifstream input(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    };
    // The form's and the font set's files, each as its source alone writes it.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(alone)) {
        const std::string name = entry.path().filename().string();
        names.insert(name);
        EXPECT_EQ(contents(together / name), contents(entry.path())) << name;
    }
    // The loop above would pass on an empty folder, so these checks make sure that the form and at
    // least one file of the font set were there to compare.
    EXPECT_TRUE(names.count("FRM-5.res"));
    EXPECT_GE(names.size(), 2u);
    // The loop only looks up names found in the other folder. Equal counts rule out an extra file
    // that only the joint run wrote.
    EXPECT_EQ(size_t(std::distance(std::filesystem::directory_iterator(together), std::filesystem::directory_iterator())),
              names.size());
}

using ProgramResources = ToolkitStarted;

TEST_F(ResourceCompiler, TextsInQuotesKeepTheirBlanksAndTheirHashMarks)
{
    // A hash mark inside quotes is text; after them it begins a comment.
    const auto result = OV::RESC::compileResourceSource(
        "form 2\ncontrol Label 4 rect 0 0 90 20 layer 3 anchors 0 text \"Two  words #7\" font 3   # a \"note\"\n",
        "t.txt");
    ASSERT_EQ(result.error, "");
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(result.resources[0].bytes.data(), result.resources[0].bytes.size()));
    OV::VUX::Form form;
    ASSERT_TRUE(form.load(stream));
    // The pointer form of the cast gives null for a control of another kind, which the next line
    // turns into a plain failure.
    auto* label = dynamic_cast<OV::VUX::LabelControl*>(form.findControl(4));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Two  words #7");
    // The font stands after the closing quote and before the comment, so this shows that reading
    // goes on past the text. The quotes inside the comment do not open a new text.
    EXPECT_EQ(label->getFontId(), 3u);
}

// Compiles one control line into a form and reads the form back as the program would.
std::unique_ptr<OV::VUX::Form> rescFormWith(const std::string& control, std::string& error)
{
    const auto result =
        OV::RESC::compileResourceSource("form 9\ncontrol " + control + "\n", "c.txt");
    error = result.error;
    if (!error.empty()) return nullptr;
    OV::GP::MemoryStream stream;
    if (!stream.openConstBuffer(result.resources[0].bytes.data(), result.resources[0].bytes.size())) return nullptr;
    auto form = std::make_unique<OV::VUX::Form>();
    // A load that succeeds but leaves bytes unread is refused as well: the record would then be
    // longer than the loader takes it to be. The caller sees a null form with an empty error.
    if (!form->load(stream) || stream.storage()->remaining() != 0) return nullptr;
    return form;
}

// Looks up id 1, so the lines in the table must give their control that id. A control of another
// kind makes the cast throw std::bad_cast, which fails the test.
template <typename Kind> Kind& rescControl(OV::VUX::Form& form)
{
    return dynamic_cast<Kind&>(*form.findControl(1));
}

// Each row is a control line and a check on the loaded control. A new property belongs in a row
// here with a value that differs from the control's default, since otherwise the check passes even
// if the property is lost.
TEST_F(ResourceCompiler, EveryRecordFieldHasAPropertyThatReachesTheLoadedControl)
{
    using namespace OV::VUX;
    struct Case {
        const char* line;
        std::function<void(Form&)> check;
    };
    const Case cases[] = {
        {"Generic 1 rect 0 0 5 5 layer 3 anchors 0 transparent 0 hint \"Two words\"",
         [](Form& f) {
             EXPECT_FALSE(f.findControl(1)->isTransparent());
             EXPECT_EQ(f.findControl(1)->getHint(), "Two words");
         }},
        {"Label 1 rect 0 0 5 5 layer 0 anchors 0 frame 3 horizontalAlignment 2 verticalAlignment 1 insets 1 2 3 4",
         [](Form& f) {
             auto& label = rescControl<LabelControl>(f);
             EXPECT_EQ(label.getFrame(), 3);
             EXPECT_EQ(label.item().horizontalAlignment(), 2);
             EXPECT_EQ(label.item().verticalAlignment(), 1);
             EXPECT_EQ(label.item().insetLeft(), 1);
             // The four insets are left, right, top and bottom, not in turn around the box. Four
             // different numbers make a swapped pair show up.
             EXPECT_EQ(label.item().insetRight(), 2);
             EXPECT_EQ(label.item().insetTop(), 3);
             EXPECT_EQ(label.item().insetBottom(), 4);
         }},
        {"Label 1 rect 0 0 5 5 layer 0 anchors 0 picture 12 fillMode 3",
         [](Form& f) {
             EXPECT_EQ(rescControl<LabelControl>(f).item().pictureId(), 12u);
             EXPECT_EQ(rescControl<LabelControl>(f).item().fillMode(), 3);
         }},
        {"Switch 1 rect 0 0 5 5 layer 3 anchors 0 state 1 toggles 0 hoverFrames 1 pressedFrames 1 disabledFrame 1",
         [](Form& f) {
             auto& button = rescControl<SwitchControl>(f);
             EXPECT_EQ(button.getState(), 1);
             EXPECT_FALSE(button.toggles());
             EXPECT_TRUE(button.hasHoverFrames());
             EXPECT_TRUE(button.hasPressedFrames());
             EXPECT_TRUE(button.hasDisabledFrame());
         }},
        {"Switch 1 rect 0 0 5 5 layer 3 anchors 0 leftOnly 0 clickMode 2 repeatPeriod 7 repeatDelay 9 doubleAsClick 0",
         [](Form& f) {
             auto& button = rescControl<SwitchControl>(f);
             EXPECT_FALSE(button.isLeftButtonOnly());
             EXPECT_EQ(button.getClickMode(), 2);
             EXPECT_EQ(button.getRepeatPeriod(), 7);
             EXPECT_EQ(button.getRepeatDelay(), 9);
             EXPECT_FALSE(button.doubleClickAsClick());
         }},
        {"Switch 1 rect 0 0 5 5 layer 3 anchors 0 clickMode 5 url \"https://example.org/a b\" pressOffset -2 3 text Go",
         [](Form& f) {
             auto& button = rescControl<SwitchControl>(f);
             // The address holds a blank, so the source has to quote it; the quotes themselves do
             // not reach the control.
             EXPECT_EQ(button.getUrl(), "https://example.org/a b");
             EXPECT_EQ(button.getPressOffset().x, -2);
             EXPECT_EQ(button.getPressOffset().y, 3);
             // A text of one word needs no quotes.
             EXPECT_EQ(button.getText(), "Go");
         }},
        // An older name of a kind reads its properties too.
        {"switch.dll 1 rect 0 0 5 5 layer 3 anchors 0 state 1",
         [](Form& f) { EXPECT_EQ(rescControl<SwitchControl>(f).getState(), 1); }},
        {"StackedSubForm 1 rect 0 0 5 5 layer 3 anchors 0 formId 7",
         [](Form& f) { EXPECT_EQ(rescControl<SubFormControl>(f).getFormId(), 7); }},
        {"Selector 1 rect 0 0 5 5 layer 3 anchors 0 defaultValue 2 picture 4 trackColour 0x80112233 minimum -1.5 "
         "maximum 2.5 steps 8",
         [](Form& f) {
             auto& selector = rescControl<SelectorControl>(f);
             EXPECT_EQ(selector.getHandle().id(), 4u);
             // The line never names a fill mode for the track: giving trackColour is enough to
             // make it a colour fill.
             EXPECT_EQ(selector.getTrack().fillMode(), 1);
             EXPECT_EQ(selector.getTrack().colour(), 0x80112233u);
             // Binary fractions such as -1.5 and 2.5 are held exactly by a float, so plain
             // equality works. The same goes for 0.25 and 0.125 in the next row.
             EXPECT_EQ(selector.getMinimum(), -1.5f);
             EXPECT_EQ(selector.getMaximum(), 2.5f);
             EXPECT_EQ(selector.getSteps(), 8);
             EXPECT_EQ(selector.getDefaultValue(), 2.0f) << "within the line's range, wherever it stands";
         }},
        {"Selector 1 rect 0 0 5 5 layer 3 anchors 0 fixedHandle 1 vertical 0 keyboard 1 disabledFrame 1 dragMode 2 "
         "sensitivity 0.25 grabInset 3 rotaryOffset 5 -6 wrap 1 fineFactor 0.125 resetMode 4",
         [](Form& f) {
             auto& selector = rescControl<SelectorControl>(f);
             EXPECT_TRUE(selector.hasFixedHandle());
             EXPECT_FALSE(selector.isVertical());
             EXPECT_TRUE(selector.takesKeyboard());
             EXPECT_TRUE(selector.hasDisabledFrame());
             EXPECT_EQ(selector.getDragMode(), 2);
             EXPECT_EQ(selector.getSensitivity(), 0.25f);
             EXPECT_EQ(selector.getGrabInset(), 3);
             EXPECT_EQ(selector.getRotaryOffsetX(), 5);
             EXPECT_EQ(selector.getRotaryOffsetY(), -6);
             EXPECT_TRUE(selector.wraps());
             EXPECT_EQ(selector.getFineFactor(), 0.125f);
             EXPECT_EQ(selector.getResetMode(), 4);
         }},
        {"ShadeArea 1 rect 0 0 5 5 layer 5 anchors 0 colour 0x40FF0000",
         [](Form& f) { EXPECT_EQ(rescControl<ShadeAreaControl>(f).getColour(), 0x40FF0000u); }},
        {"Scope 1 rect 0 0 5 5 layer 3 anchors 0 firstColour 0xFF010203 secondColour 0xFF040506 mode 3 picture 8",
         [](Form& f) {
             auto& scope = rescControl<ScopeControl>(f);
             EXPECT_EQ(scope.getFirstColour(), 0xFF010203u);
             EXPECT_EQ(scope.getSecondColour(), 0xFF040506u);
             EXPECT_EQ(scope.getMode(), 3);
             EXPECT_EQ(scope.getBackground().pictureId(), 8u);
         }},
        {"LevelMonitor 1 rect 0 0 5 5 layer 3 anchors 0 picture 6 range 100 peakFrames 2",
         [](Form& f) {
             auto& monitor = rescControl<LevelMonitorControl>(f);
             EXPECT_EQ(monitor.getPictureRef().id(), 6u);
             EXPECT_EQ(monitor.getRange(), 100);
             EXPECT_EQ(monitor.getPeakFrames(), 2);
         }},
        {"SubForm 1 rect 0 0 5 5 layer 3 anchors 0 formTypeName Knob formId 300",
         [](Form& f) {
             auto& host = rescControl<SubFormControl>(f);
             EXPECT_EQ(host.getFormTypeName(), "Knob");
             EXPECT_EQ(host.getFormId(), 300);
         }},
        // The range follows the line's value type whatever the order.
        {"ValueEdit 1 rect 0 0 5 5 layer 3 anchors 0 minimum -0.25 maximum 1e300 valueType 4 format \"%.3f dB\" "
         "textEntry 1 blankWhenZero 1 dragMode 2 pixelStep 0.5 keyStepping 1 hasDisabledFrame 1 text 7",
         [](Form& f) {
             auto& edit = rescControl<ValueEditControl>(f);
             EXPECT_EQ(edit.valueType(), 4);
             // Value type 4 is read through the double member. The maximum, 1e300, is far past the
             // largest float, about 3.4e38, so it survives only if no step on the way narrows it.
             EXPECT_EQ(edit.minimum().d, -0.25);
             EXPECT_EQ(edit.maximum().d, 1e300);
             EXPECT_EQ(edit.format(), "%.3f dB");
             EXPECT_TRUE(edit.textEntry());
             EXPECT_TRUE(edit.blankWhenZero());
             EXPECT_EQ(edit.dragMode(), 2);
             EXPECT_EQ(edit.pixelStep(), 0.5f);
             EXPECT_TRUE(edit.keyStepping());
             EXPECT_TRUE(edit.hasDisabledFrame());
         }},
        {"ValueEdit 1 rect 0 0 5 5 layer 3 anchors 0 valueType 1 minimum -3 maximum 12",
         [](Form& f) {
             auto& edit = rescControl<ValueEditControl>(f);
             EXPECT_EQ(edit.valueType(), 1);
             // With value type 1 the bounds are read through the whole-number member. The compiler
             // hands them over as doubles, so -3.0 has to arrive as the integer -3 and not as the
             // bits of a double.
             EXPECT_EQ(edit.minimum().i, -3);
             EXPECT_EQ(edit.maximum().i, 12);
         }},
        // The text's insets arrive as the pane's margins.
        {"TextEdit 1 rect 0 0 50 50 layer 3 anchors 0 text \"ab\" font 2 insets 2 3 4 5 multiLine 1 wordWrap 1 "
         "editMode 1 hasDisabledFrame 1 horizontalAlignment 1",
         [](Form& f) {
             auto& edit = rescControl<TextEditControl>(f);
             EXPECT_EQ(edit.text(), "ab");
             EXPECT_EQ(edit.getTextItem().fontId(), 2u);
             EXPECT_EQ(edit.getTextItem().horizontalAlignment(), 1);
             EXPECT_TRUE(edit.multiLine());
             EXPECT_TRUE(edit.wordWrap());
             EXPECT_EQ(edit.editMode(), 1);
             EXPECT_TRUE(edit.hasDisabledFrame());
             const auto& margins = edit.getMargins();
             EXPECT_EQ(margins.left, 2);
             EXPECT_EQ(margins.right, 3);
             EXPECT_EQ(margins.top, 4);
             EXPECT_EQ(margins.bottom, 5);
         }},
        // The bounds themselves are whole values.
        {"TextEdit 1 rect -16777216 -16777216 16777216 16777216 layer 3 anchors 0 insets 16777216 0 0 16777216",
         [](Form& f) {
             auto& edit = rescControl<TextEditControl>(f);
             // Both ends of the accepted range get through unchanged. The next test has 16777217,
             // one more, refused.
             EXPECT_EQ(edit.getRect(), (OV::GP::Rect{-16777216, -16777216, 16777216, 16777216}));
             EXPECT_EQ(edit.getMargins().left, 16777216);
             EXPECT_EQ(edit.getMargins().bottom, 16777216);
         }},
        // A password field is one line.
        {"TextEdit 1 rect 0 0 50 50 layer 3 anchors 0 multiLine 1 password 1",
         [](Form& f) {
             auto& edit = rescControl<TextEditControl>(f);
             // The two properties together are no source error. The line compiles, and the loaded
             // control keeps multiLine and has password off.
             EXPECT_TRUE(edit.multiLine());
             EXPECT_FALSE(edit.password());
         }},
    };
    for (const Case& test : cases) {
        // Failures inside a check carry the line numbers of this table only; the trace adds the
        // control line they belong to.
        SCOPED_TRACE(test.line);
        std::string error;
        const auto form = rescFormWith(test.line, error);
        // These assertions end the whole test, so a row that does not compile or load hides the
        // rows after it. The error comes first because it says more than a null form.
        ASSERT_EQ(error, "");
        ASSERT_NE(form, nullptr);
        test.check(*form);
    }
}

TEST_F(ResourceCompiler, ABadPropertyNamesItsLine)
{
    struct Case {
        const char* properties;
        const char* message;
    };
    // Numbers are named in words, as in "click mode", while flags are named by the property
    // itself, as in "toggles". Properties belong to kinds: frame is known to a Label but refused
    // on a Switch, and text is refused on a Generic.
    const Case cases[] = {
        {"Switch 1 rect 0 0 1 1 layer 3 anchors 0 toggles 2", "c.txt:2: toggles must be 0 or 1, not 2"},
        {"Switch 1 rect 0 0 1 1 layer 3 anchors 0 clickMode 6", "c.txt:2: click mode must be 0 to 5"},
        {"Switch 1 rect 0 0 1 1 layer 3 anchors 0 pressOffset 1", "c.txt:2: missing press offset y"},
        {"Switch 1 rect 0 0 1 1 layer 3 anchors 0 frame 1", "c.txt:2: unknown property frame"},
        {"Selector 1 rect 0 0 1 1 layer 3 anchors 0 minimum low", "c.txt:2: minimum is not a number: low"},
        {"Selector 1 rect 0 0 1 1 layer 3 anchors 0 sensitivity 1e99", "c.txt:2: sensitivity is out of range"},
        {"Selector 1 rect 0 0 1 1 layer 3 anchors 0 dragMode 3", "c.txt:2: drag mode must be 0 to 2"},
        {"Selector 1 rect 0 0 1 1 layer 3 anchors 0 resetMode -1", "c.txt:2: reset mode must be 0 to 4"},
        {"Selector 1 rect 0 0 1 1 layer 3 anchors 0 steps -2", "c.txt:2: steps must not be negative"},
        {"Selector 1 rect 0 0 1 1 layer 3 anchors 0 picture 0", "c.txt:2: picture id must be 1 to 65535"},
        {"Label 1 rect 0 0 1 1 layer 3 anchors 0 fillMode 4", "c.txt:2: fill mode must be 0 to 3"},
        {"Label 1 rect 0 0 1 1 layer 3 anchors 0 horizontalAlignment 3", "c.txt:2: alignment must be 0 to 2"},
        {"LevelMonitor 1 rect 0 0 1 1 layer 3 anchors 0 range -1", "c.txt:2: range must not be negative"},
        {"Scope 1 rect 0 0 1 1 layer 3 anchors 0 mode 4", "c.txt:2: mode must be 0 to 3"},
        {"ShadeArea 1 rect 0 0 1 1 layer 3 anchors 0 colour", "c.txt:2: missing colour"},
        {"SubForm 1 rect 0 0 1 1 layer 3 anchors 0 formId 70000", "c.txt:2: form id must be 1 to 65535"},
        {"ValueEdit 1 rect 0 0 1 1 layer 3 anchors 0 valueType 5", "c.txt:2: value type must be 0 to 4"},
        {"TextEdit 1 rect 0 0 1 1 layer 3 anchors 0 editMode 2", "c.txt:2: editMode must be 0 or 1, not 2"},
        // Rectangles and insets past what a layout can add up are refused, not cut: the author meant something else.
        {"TextEdit 1 rect -2147483648 0 2147483647 20 layer 3 anchors 0", "c.txt:2: left must be -16777216 to 16777216"},
        {"TextEdit 1 rect 0 0 16777217 20 layer 3 anchors 0", "c.txt:2: right must be -16777216 to 16777216"},
        {"TextEdit 1 rect 0 0 1 1 layer 3 anchors 0 insets 0 0 0 2147483647",
         "c.txt:2: bottom inset must be -16777216 to 16777216"},
        {"Label 1 rect 0 0 1 1 layer 3 anchors 0 insets -16777217 0 0 0", "c.txt:2: left inset must be -16777216 to 16777216"},
        {"List2 1 rect 0 0 1 1 layer 3 anchors 0 cellInsets 0 99999999 0 0",
         "c.txt:2: right inset must be -16777216 to 16777216"},
        {"Generic 1 rect 0 0 1 1 layer 3 anchors 0 text x", "c.txt:2: unknown property text"},
    };
    for (const Case& test : cases) {
        std::string error;
        // The returned form is not needed. The call sets the error text each time, to empty on
        // success, so a line that wrongly compiles fails the comparison below.
        rescFormWith(test.properties, error);
        EXPECT_EQ(error, test.message) << test.properties;
    }
}

// Loads the forms of the embedded resource set under the fixture, with the front end's control
// kinds registered as well as the toolkit's.
TEST_F(ProgramResources, EveryFormReadsToItsLastByte)
{
    // The ids are listed by hand: a form added to the program is covered here only once its id is
    // added.
    for (const int32_t id : {49,  52,  54,  63,  100, 101, 102, 106, 108, 114, 116, 128,  134,  142,  143,
                             144, 145, 148, 153, 160, 189, 191, 200, 237, 5000, 5001, 5008, 10000}) {
        auto stream = OV::VUX::DETAIL::openToolkitResource(uint32_t(id), "FRM");
        // Ends the test at the first id that cannot be opened, since the stream is used right
        // below.
        ASSERT_NE(stream, nullptr) << id;
        OV::VUX::Form form;
        EXPECT_TRUE(form.load(*stream)) << id;
        // Checked on the stream itself, as loadFromResource below takes only an id and gives no
        // view of what is left over.
        EXPECT_EQ(stream->storage()->remaining(), 0) << id;

        // A second, fresh form goes through the other way of loading, so nothing from the first
        // load can help it succeed.
        OV::VUX::Form fromResource;
        EXPECT_TRUE(fromResource.loadFromResource(id)) << id;
    }
}

} // namespace
