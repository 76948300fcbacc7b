// load_performance_view over the real designer schema: documents written
// here as plain JSON, compiled in a script's init callback, read back from
// the declared controls.
#include "script/BScriptParser.h"
#include "script/MIDIScanner.h"
#include "script/PerformanceViewActions.h"
#include "script/ScriptUIControls.h"

#include "scrivo-common/designer/DesignerTypes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;
namespace designer = ov::scrivo::tessaro_designer;

// Alternatives of a control, in the schema's order.
enum Alternative {
    // Each number is written as the "index" of a control in the document, so it has to equal that
    // kind's position in the schema. 15 is the highest used here, and the refusal test takes 16 as
    // an index no kind has.
    kPanel = 0, kButton = 1, kFileSelector = 2, kKnob = 3, kLabel = 4, kMenu = 6, kSlider = 7, kTable = 9, kWaveTable = 13, kXYPad = 14,
    kMouseArea = 15
};

// The instrument's side: the schema and one document, and what the view set.
struct ViewHost final : ScriptHost {
    designer::DesignerTypes types;
    // Handed out for whatever view name the script asks. Left empty, the read reports false and
    // the parser answers "Couldn't read performance view file." instead of the format error.
    std::string document;
    int32_t width = 0;
    uint32_t colour = 0;
    int32_t iconShown = -1;
    std::vector<std::string> pictures;
    std::vector<int32_t> automationIds;

    const designer::DesignerTypes* GetScriptDesignerTypes() const override { return &types; }
    bool ReadScriptPerformanceView(int32_t, const char*, std::string& text) override
    {
        text = document;
        return !text.empty();
    }
    bool AddScriptAutomation(int32_t, int32_t, int32_t, int32_t automationId, int32_t) override
    {
        automationIds.push_back(automationId);
        return true;
    }
    void SetScriptUiWidth(int32_t, int32_t, int32_t pixels) override { width = pixels; }
    void SetScriptPanelColour(int32_t, uint32_t value) override { colour = value; }
    void SetScriptInstrumentIconShown(int32_t, bool shown) override { iconShown = shown ? 1 : 0; }
    void SetScriptInstrumentText(int32_t, int32_t which, const char* text, bool) override
    {
        pictures.push_back(std::to_string(which) + ":" + text);
    }
};

json control(int alternative, json value) { return {{"index", alternative}, {"value", std::move(value)}}; }

json withId(const std::string& id, json value = json::object())
{
    // operator[] creates "common" only where it is missing, so fields already given there survive:
    // an id put on {"common": {"show": false}} leaves both the flag and the id. The value must be
    // an object or null.
    value["common"]["id"] = id;
    return value;
}

std::string viewDocument(json controls, json view = json::object())
{
    view["controls"] = std::move(controls);
    return json{{"formatVersion", 0},
                {"type", {{"name", "UI"}, {"version", 0}}},
                {"value", {{"performanceView", std::move(view)}}}}
        .dump();
}

class PerformanceViewTest : public ::testing::Test {
protected:
    // The compile's result: 0 clean.
    int load(const std::string& document, const char* script = "on init\nload_performance_view(\"view\")\nend on\n")
    {
        host_.document = document;
        parser_.SetOwner(0, 0);
        // As the engine does before each compile.
        parser_.ResetUIControls();
        return parser_.Compile(script, false, true);
    }
    int32_t idOf(const char* name) const { return parser_.FindVariable(name); }
    int32_t par(const char* name, int32_t parameter, int32_t element = -1)
    {
        return parser_.GetControlParInt(idOf(name), parameter, element);
    }
    template <class Control>
    Control& controlOf(const char* name)
    {
        // The control has to be declared already, and Control has to be the class of its kind,
        // such as UITableControl for a kTable: static_cast takes the caller's word for it.
        return static_cast<Control&>(*parser_.FindControl(idOf(name)));
    }

    // The parser is given the addresses of the host and the lexer, so both are declared ahead of
    // it: members are built in this order and destroyed in reverse, which lets them outlive it.
    ViewHost host_;
    MIDIScanner lexer_;
    BScriptParser parser_{&host_, &lexer_};
};

TEST_F(PerformanceViewTest, RefusedDocumentsDeclareAndSetNothing)
{
    // json::array has to be spelled out for lists: nlohmann reads a plain brace list whose
    // elements are all pairs beginning with a string as an object, which is what makes {{"width",
    // 700}} an object here.
    const std::string good = viewDocument(json::array({control(kKnob, withId("vol"))}), {{"size", {{"width", 700}}}});
    // Each damaged document starts as a fresh copy of the good one and gets one kind of damage, so
    // the refusal can be put down to that.
    json version = json::parse(good);
    version["formatVersion"] = 1;
    json badIndex = json::parse(good);
    badIndex["value"]["performanceView"]["controls"].push_back(control(16, withId("x")));
    json badKind = json::parse(good);
    badKind["value"]["performanceView"]["controls"].push_back(control(kLabel, {{"common", {{"show", "yes"}}}}));
    json cursors = json::parse(good);
    cursors["value"]["performanceView"]["controls"].push_back(
        control(kXYPad, withId("pad", {{"cursors", json::array()}})));
    for (int i = 0; i < 17; ++i)
        cursors["value"]["performanceView"]["controls"].back()["value"]["cursors"].push_back(json::object());
    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += "[";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"only blanks", " "},
        {"text after the document", good + " x"},
        {"format version 1", version.dump()},
        {"control kind 16", badIndex.dump()},
        {"a string for a flag", badKind.dump()},
        {"17 cursors", cursors.dump()},
        {"nested 10,000 deep", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host_.width = 0;
        EXPECT_EQ(load(c.text), 1);
        EXPECT_EQ(parser_.GetErrorText(), "ERROR (line 2): load_performance_view(): Performance view file format is incorrect.");
        // The rows built from `good` still carry the knob vol and the width 700. No control and
        // width 0 therefore mean that nothing of a document is applied before its fault is found.
        EXPECT_EQ(parser_.GetUIControlCount(), 0);
        EXPECT_EQ(host_.width, 0);
    }
    // No document at all is another message.
    EXPECT_EQ(load(""), 1);
    EXPECT_EQ(parser_.GetErrorText(), "ERROR (line 2): load_performance_view(): Couldn't read performance view file.");
    // The good one reads, and marks the script as the instrument's view.
    EXPECT_EQ(load(good), 0) << parser_.GetErrorText();
    EXPECT_GE(idOf("$vol"), 0);
    EXPECT_TRUE(parser_.HasMakePerfview());
}

TEST_F(PerformanceViewTest, TheViewSetsSizeColourAndIconButKeepsAnEmptyWallpaper)
{
    ASSERT_EQ(load(viewDocument(json::array(), {{"size", {{"width", 700}, {"height", 300}}},
                                                {"background", {{"color", 15790052}, {"image", ""}}},
                                                {"icon", {{"show", true}, {"image", "logo"}}}})),
              0)
        << parser_.GetErrorText();
    EXPECT_EQ(host_.width, 700);
    EXPECT_EQ(parser_.GetUIHeightPixels(), 300);
    // 15790052 is 0xF0EFE4, red, green and blue only; an opaque FF arrives on top as the alpha
    // byte.
    EXPECT_EQ(host_.colour, 0xFFF0EFE4u);
    EXPECT_EQ(host_.iconShown, 1);
    // Only the icon is reported. The empty wallpaper name makes no call, so the host's wallpaper
    // is left as it was.
    EXPECT_EQ(host_.pictures, std::vector<std::string>{"0:logo"});
}

TEST_F(PerformanceViewTest, NestedPanelsNameTheirControlsByPathAndParentThem)
{
    // Label x sits in panel sub, which sits in panel main, so its variable is $main_sub_x, the ids
    // joined with underscores. The control's own name keeps slashes instead, as in main/sub.
    json sub = withId("sub", {{"controls", json::array({control(kLabel, withId("x"))})}});
    json main = withId("main", {{"controls", json::array({control(kKnob, withId("vol")), control(kPanel, sub)})}});
    ASSERT_EQ(load(viewDocument(json::array({control(kPanel, main), control(kButton, withId("top"))}))), 0)
        << parser_.GetErrorText();
    EXPECT_EQ(std::string(controlOf<BScriptParser::UIPanelControl>("$main_sub").name.c_str()), "main/sub");
    EXPECT_EQ(par("$main_vol", designer::par::kParentPanel), idOf("$main"));
    EXPECT_EQ(par("$main_sub", designer::par::kParentPanel), idOf("$main"));
    EXPECT_EQ(par("$main_sub_x", designer::par::kParentPanel), idOf("$main_sub"));
    EXPECT_EQ(par("$top", designer::par::kParentPanel), 0);
}

TEST_F(PerformanceViewTest, ControlsWithoutAScriptNameArePassedOver)
{
    // An empty id, a slash, a blank and a null entry: none gives a usable variable name. They are
    // skipped without an error, so the compile is clean and only ok is declared.
    ASSERT_EQ(load(viewDocument(json::array({control(kButton, withId("")), control(kButton, withId("a/b")),
                                             control(kButton, withId("a b")), json(nullptr),
                                             control(kButton, withId("ok"))}))),
              0)
        << parser_.GetErrorText();
    EXPECT_EQ(parser_.GetUIControlCount(), 1);
    EXPECT_GE(idOf("$ok"), 0);
}

TEST_F(PerformanceViewTest, AFourthFileSelectorIsTheScriptsError)
{
    json selectors = json::array();
    for (const char* id : {"a", "b", "c"})
        selectors.push_back(control(kFileSelector, withId(id)));
    ASSERT_EQ(load(viewDocument(selectors)), 0) << parser_.GetErrorText();
    // 11 is the number the parser counts file selectors under; it is not the index 2 that the
    // document uses for them.
    EXPECT_EQ(parser_.GetControlCount(11), 3);
    selectors.push_back(control(kFileSelector, withId("d")));
    // load clears the controls first, so a, b and c fit again and d is the one that goes over. The
    // message is the script's own, not the file format one.
    EXPECT_EQ(load(viewDocument(selectors)), 1);
    EXPECT_EQ(parser_.GetErrorText(),
              "ERROR (line 2): Only up to three ui_file_selector control are allowed per script!");
    EXPECT_LT(idOf("$d"), 0);
}

TEST_F(PerformanceViewTest, TwoPathsOnOneVariableLeaveTheSecondOutAndReadOn)
{
    // Button b in panel a has the path a/b and so the variable $a_b, which the label with id a_b
    // has taken before it.
    json panel = withId("a", {{"controls", json::array({control(kButton, withId("b"))})}});
    load(viewDocument(json::array({control(kLabel, withId("a_b")), control(kPanel, panel),
                                   control(kButton, withId("after"))})));
    EXPECT_EQ(parser_.GetErrorText(), "ERROR (line 2): variable \"$a_b\" has been declared already");
    EXPECT_EQ(std::string(controlOf<BScriptParser::UILabelControl>("$a_b").name.c_str()), "a_b");
    EXPECT_GE(idOf("$after"), 0);
}

TEST_F(PerformanceViewTest, HideValuesCombineWholeAndPartFlags)
{
    const auto label = [](const char* id, bool shown, bool background) {
        return control(kLabel, withId(id, {{"common", {{"show", shown}}}, {"background", {{"show", background}}}}));
    };
    json table = withId("t", {{"common", {{"show", false}}}, {"showValue", false}});
    ASSERT_EQ(load(viewDocument(json::array({label("hidden", false, false), label("bare", true, false),
                                             label("full", true, true), control(kTable, table)}))),
              0)
        << parser_.GetErrorText();
    // The value is a sum of bits: 16 hides the whole control, 1 the background, 4 the value
    // display. `hidden` has 16 + 1 = 17, and the table below has 16 + 4 = 20.
    EXPECT_EQ(par("$hidden", designer::par::kHide), 17);
    EXPECT_EQ(par("$bare", designer::par::kHide), 1);
    EXPECT_EQ(par("$full", designer::par::kHide), 0);
    EXPECT_EQ(par("%t", designer::par::kHide), 20);
}

TEST_F(PerformanceViewTest, FontsAreThePresetsNumberOrANewCustomId)
{
    const auto button = [](const char* id, json off) {
        return control(kButton, withId(id, {{"text", {{"fonts", {{"off", std::move(off)}}}}}}));
    };
    // Type 11 comes back as 10, one less than the enumerator. Type 0 with a picture name takes a
    // new custom number, 6789 for the first, and the second use of "Pic" gets 6790: numbers go by
    // use, not by picture.
    ASSERT_EQ(load(viewDocument(json::array({button("gray", {{"type", 11}}),
                                             button("one", {{"type", 0}, {"custom", "Pic"}}),
                                             button("two", {{"type", 0}, {"custom", "Pic"}})}))),
              0)
        << parser_.GetErrorText();
    EXPECT_EQ(par("$gray", designer::par::kFontType), 10);
    EXPECT_EQ(par("$one", designer::par::kFontType), 6789);
    EXPECT_EQ(par("$two", designer::par::kFontType), 6790);
}

TEST_F(PerformanceViewTest, KindsTakeTheirOwnFields)
{
    // Carries id 7 with host automation off; k2 carries the same id with it on. The single 7 in
    // the host's list therefore comes from k2.
    json knob = withId("k", {{"value", {{"min", -10}, {"max", 90}, {"default", 40}}},
                             {"automation", {{"name", "Cut"}, {"hostAutomation", {{"on", false}, {"id", 7}}}}}});
    json automated = withId("k2", {{"automation", {{"hostAutomation", {{"on", true}, {"id", 7}}}}}});
    json vertical = withId("v", {{"mouse", {{"orientation", 0}, {"scale", 1500}}}, {"common", {{"zLayer", 0}}}});
    json horizontal = withId("h", {{"mouse", {{"orientation", 1}, {"scale", 99999}}}});
    // The 200 columns are cut to 128, and bipolar is kept as the sign of the range: a maximum of
    // 100 becomes -100.
    json table = withId("tab", {{"steps", {{"visible", 16}, {"total", 200}}}, {"maxValue", 100}, {"bipolar", true}});
    json menu = withId("m", {{"entries", json::array({{{"string", "a"}, {"value", 1}, {"show", true}},
                                                      {{"string", "b"}, {"value", 2}, {"show", false}},
                                                      {{"string", "c"}, {"value", 3}, {"show", true}}})}});
    json label = withId("lines", {{"multiLine", true}, {"common", {{"size", {{"width", 90}, {"height", 40}}}}}});
    json cursor = {{"x", {{"value", 1.7}}}, {"y", {{"value", 0.25}}}, {"image", "dot"}};
    json pad = withId("pad", {{"cursors", json::array({cursor, cursor, cursor})}});
    ASSERT_EQ(load(viewDocument(json::array({control(kKnob, knob), control(kKnob, automated), control(kSlider, vertical),
                                             control(kSlider, horizontal), control(kTable, table),
                                             control(kMenu, menu), control(kLabel, label),
                                             control(kXYPad, pad)}))),
              0)
        << parser_.GetErrorText();

    const auto& k = controlOf<BScriptParser::UIKnobControl>("$k");
    EXPECT_EQ(k.minimum, -10);
    EXPECT_EQ(k.maximum, 90);
    EXPECT_EQ(k.defaultValue, 40);
    EXPECT_EQ(std::string(k.automationName.c_str()), "Cut");
    EXPECT_EQ(host_.automationIds, std::vector<int32_t>{7}) << "host automation off writes no id";

    // Orientation 0 makes the scale negative, 1 leaves it positive. For h the scale 99999 is cut
    // to 5000.
    EXPECT_EQ(par("$v", designer::par::kMouseBehaviour), -1500);
    EXPECT_EQ(par("$v", designer::par::kZLayer), -1) << "\"Back\" is the first enumerator";
    EXPECT_EQ(par("$h", designer::par::kMouseBehaviour), 5000) << "held to the schema's range first";

    const auto& t = controlOf<BScriptParser::UITableControl>("%tab");
    EXPECT_EQ(t.size, 128);
    EXPECT_EQ(t.range, -100);
    EXPECT_EQ(t.shownColumns, 16);

    const auto& m = controlOf<BScriptParser::UIMenuControl>("$m");
    ASSERT_EQ(m.items.size(), 3u);
    EXPECT_EQ(std::string(m.items[1].text.c_str()), "b");
    EXPECT_EQ(m.items[1].value, 2);
    EXPECT_FALSE(m.items[1].visible);
    EXPECT_TRUE(m.items[2].visible);

    EXPECT_EQ(par("$lines", designer::par::kGridHeight), 2);
    EXPECT_EQ(par("$lines", designer::par::kHeight), 40);

    const auto& p = controlOf<BScriptParser::UIXYControl>("?pad");
    // Each cursor takes two values, x then y, so three make 6, and entries 2 and 3 are the second
    // cursor. Its x of 1.7 is held to 1.0.
    EXPECT_EQ(p.valueCount, 6);
    EXPECT_DOUBLE_EQ(p.entries[2].value, 1.0);
    EXPECT_DOUBLE_EQ(p.entries[3].value, 0.25);
}

TEST_F(PerformanceViewTest, ActionsWriteTheLow32BitsAndMapTheirEnumerators)
{
    ASSERT_EQ(load(viewDocument(json::array({control(kButton, withId("b")), control(kLabel, withId("l")),
                                             control(kMouseArea, withId("area")), control(kWaveTable, withId("wave"))}))),
              0)
        << parser_.GetErrorText();
    const designer::ControlRef b{&parser_, idOf("$b")};
    const designer::ControlRef l{&parser_, idOf("$l")};

    // 4294967296 is 2 to the 32nd, whose low 32 bits are 0; with 300 added they are 300. Clamping
    // to the int32 range would give 2147483647 instead.
    designer::controlParInt(b, designer::par::kWidth)(4294967296LL);
    EXPECT_EQ(par("$b", designer::par::kWidth), 0);
    designer::controlParInt(b, designer::par::kPosX)(4294967296LL + 300);
    EXPECT_EQ(par("$b", designer::par::kPosX), 300);

    designer::controlParInt(l, designer::par::kHide)(1);
    // The part action changes its own bit and leaves the rest. From 1, showing the value clears a
    // 4 that is not set and gives 1; hiding it gives 1 + 4 = 5.
    designer::hidePartAction(l, designer::kHideValue)(true);
    EXPECT_EQ(par("$l", designer::par::kHide), 1);
    designer::hidePartAction(l, designer::kHideValue)(false);
    EXPECT_EQ(par("$l", designer::par::kHide), 5);
    // visibilityAction writes the whole value rather than one bit: hiding gives 16 and loses the 5
    // set before, showing gives 0 and so brings the parts back too.
    designer::visibilityAction(l)(false);
    EXPECT_EQ(par("$l", designer::par::kHide), 16);
    designer::visibilityAction(l)(true);
    EXPECT_EQ(par("$l", designer::par::kHide), 0);

    // The enumerator mappings, read back from the controls that keep them.
    const designer::ControlRef area{&parser_, idOf("$area")};
    const designer::ControlRef wave{&parser_, idOf("$wave")};
    // index is the enumerator's position, mode and drop the values expected for it. Mode is 1 for
    // index 0 and 2 for the others listed; drop turns 1 into 1 and 2 into 512, and falls back to 0
    // for 3 and 5.
    const struct {
        uint32_t index;
        int32_t mode;
        int32_t drop;
    } enums[] = {{0, 1, 0}, {1, 2, 1}, {2, 2, 512}, {3, 2, 0}, {5, 2, 0}};
    for (const auto& e : enums) {
        SCOPED_TRACE(e.index);
        designer::twoStateModeAction(wave, designer::par::kWtVisMode)(e.index);
        EXPECT_EQ(par("$wave", designer::par::kWtVisMode), e.mode);
        designer::dropAcceptAction(area, designer::par::kDndAcceptAudio)(e.index);
        EXPECT_EQ(par("$area", designer::par::kDndAcceptAudio), e.drop);
    }
    host_.pictures.clear();
    designer::instPictureAction(parser_, designer::kInstWallpaperId)("");
    EXPECT_TRUE(host_.pictures.empty());
}

} // namespace
