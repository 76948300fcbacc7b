// The designer schema: its distinct types of one name, the controls' initial
// objects, the unique control ids of a view, and documents read against "UI".

#include "scrivo-common/data/Json.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VariantObject.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/designer/ControlIdTrait.h"
#include "scrivo-common/designer/DesignerTypes.h"

#include <gtest/gtest.h>

namespace designer_types_tests {

using namespace ov::scrivo::data;
using ov::scrivo::tessaro_designer::DesignerTypes;
using nlohmann::json;

template <class Run>
std::string thrown(Run&& run)
{
    try {
        run();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

std::shared_ptr<StructObject> control(const std::shared_ptr<Object>& element)
{
    return asStruct(asVariant(element)->value());
}

std::string idOf(const std::shared_ptr<Object>& element)
{
    return asStruct(control(element)->get("common"))->getString("id")->value();
}

class DesignerTypesTest : public testing::Test {
protected:
    // A control element holding a new control of the type, its id set.
    std::shared_ptr<VariantObject> element(const std::shared_ptr<Struct>& kind, const std::string& id = "id")
    {
        auto value = asStruct(kind->createObject());
        asStruct(value->get("common"))->getString("id")->setValue(id);
        auto variant = asVariant(types.controlType->createObject());
        variant->setValue(value);
        return variant;
    }

    const DesignerTypes types;
};

TEST_F(DesignerTypesTest, TypesOfOneNameAreDistinct)
{
    EXPECT_NE(types.intIntervalType, types.intInterval100Type);
    EXPECT_EQ(types.intIntervalType->name(), types.intInterval100Type->name());
    const auto range = asStruct(types.valueRangeType->createObject());
    EXPECT_EQ(range->getInt("min")->value(), 0);
    EXPECT_EQ(range->getInt("max")->value(), 100);
    EXPECT_EQ(range->getInt("default")->value(), 0);
    EXPECT_EQ(types.waveformColorsType->fieldCount(), 5u);
    EXPECT_EQ(types.waveTableColorsType->fieldCount(), 7u);
    EXPECT_EQ(types.waveTableGradientColorsType->fieldCount(), 4u);
    EXPECT_NE(types.waveformColorsType, types.waveTableColorsType);
    EXPECT_EQ(thrown([&] { types.controlType->declare({types.knobType}); }), "type already declared");
    EXPECT_EQ(types.controlType->alternatives().count(), 16u);
    EXPECT_EQ(types.controlType->alternatives().indexOf(*types.mouseAreaType), 15u);
}

TEST_F(DesignerTypesTest, ControlsStartFromTheirKindsInitialObjects)
{
    const auto button = asStruct(fromJson(types.buttonType, {{"text", {{"string", "Play"}}}}));
    const auto size = asStruct(asStruct(button->get("common"))->get("size"));
    EXPECT_EQ(size->getInt("width")->value(), 87);
    EXPECT_EQ(size->getInt("height")->value(), 18);
    const auto fonts = asStruct(asStruct(button->get("text"))->get("fonts"));
    EXPECT_EQ(asStruct(fonts->get("on"))->getEnum("type")->toString(), "09: Standard 0755 (black)");
    EXPECT_EQ(asStruct(fonts->get("off"))->getEnum("type")->toString(), "00: Standard 0755 (white)");

    const auto knob = asStruct(types.knobType->createObject());
    EXPECT_EQ(asStruct(asStruct(knob->get("common"))->get("size"))->getInt("width")->value(), 0);
    EXPECT_EQ(asStruct(knob->get("value"))->getInt("default")->value(), 1);
    EXPECT_EQ(knob->getInt("ratio")->value(), 1);
    const auto slider = asStruct(types.sliderType->createObject());
    EXPECT_EQ(asStruct(slider->get("common"))->getString("id")->value(), "id");

    const auto pad = asStruct(types.xyPadType->createObject());
    const auto cursors = pad->getVector("cursors");
    EXPECT_EQ(cursors->size(), 1u);
    cursors->resize(16);
    EXPECT_EQ(thrown([&] { cursors->resize(17); }), "requested vector size out of limits, max. size: 16");
    EXPECT_EQ(thrown([&] { cursors->resize(0); }), "requested vector size out of limits, min. size: 1");

    const auto view = asStruct(fromJson(types.viewType, json::object()));
    EXPECT_EQ(asStruct(view->get("size"))->getInt("width")->value(), 633);
    EXPECT_EQ(asStruct(view->get("size"))->getInt("height")->value(), 50);
    EXPECT_EQ(asStruct(view->get("background"))->getInt("color")->value(), 0xF0EFE4);
    EXPECT_NE(thrown([&] { asStruct(view->get("size"))->getInt("height")->setValue(751); }), "");
}

TEST_F(DesignerTypesTest, EveryControlKindsInitialDocumentReadsBackEqual)
{
    for (size_t i = 0; i < types.controlType->alternatives().count(); ++i) {
        const auto kind = types.controlType->alternative(i);
        const auto made = kind->createObject();
        const auto read = fromJson(kind, parseJsonText(toJson(*made).dump()));
        EXPECT_TRUE(read->equals(*made)) << kind->name();
    }
    const auto view = fromJson(types.viewType, nullptr);
    EXPECT_TRUE(fromJson(types.viewType, toJson(*view))->equals(*view));
}

TEST_F(DesignerTypesTest, ControlIdsStayUnique)
{
    struct Case {
        std::vector<std::string> held;
        std::string added;
        std::string given;
    };
    for (const Case& c : {Case{{"Knob1", "Knob2"}, "Knob1", "Knob3"}, Case{{"Knob1", "Knob3"}, "Knob1", "Knob2"},
                          Case{{}, "id", "id"}, Case{{"id"}, "id", "id1"}}) {
        auto controls = asStruct(types.viewType->createObject())->getVector("controls");
        for (const std::string& id : c.held)
            controls->append(element(types.knobType, id));
        controls->append(element(types.knobType, c.added));
        EXPECT_EQ(idOf(controls->at(controls->size() - 1)), c.given) << c.added;
    }

    auto controls = asStruct(types.viewType->createObject())->getVector("controls");
    controls->append(element(types.labelType, "Label1"));
    controls->append(element(types.labelType, "Label2"));
    // A new knob placed into an element whose control still has the default id.
    const auto empty = asVariant(types.controlType->createObject());
    controls->append(empty);
    asVariant(controls->at(2))->setValue(types.knobType->createObject());
    EXPECT_EQ(idOf(controls->at(2)), "Knob1");

    const auto second = asStruct(control(controls->at(1))->get("common"))->getString("id");
    EXPECT_EQ(thrown([&] { second->setValue("Label1"); }), "Control-ID already used");
    EXPECT_EQ(second->value(), "Label2");

    EXPECT_TRUE(ov::scrivo::tessaro_designer::isValidControlId("1knob"));
    for (const char* bad : {"a/b", "a b", " knob", ""})
        EXPECT_FALSE(ov::scrivo::tessaro_designer::isValidControlId(bad)) << bad;
}

TEST_F(DesignerTypesTest, PerformanceViewDocumentsReadAgainstUI)
{
    // Written by hand as the tool writes it; the second knob repeats the first's id.
    const std::string text = R"({
      "formatVersion": 0,
      "type": {"name": "UI", "version": 0},
      "value": {"performanceView": {
        "size": {"width": 800, "height": 300},
        "controls": [
          {"index": 3, "value": {"common": {"id": "Cutoff"}, "name": "Cutoff"}},
          {"index": 3, "value": {"common": {"id": "Cutoff"}}},
          {"index": 0, "value": {"common": {"id": "Group"},
            "controls": [{"index": 1, "value": {"common": {"id": "Play"}}}]}}
        ]}}})";
    const VersionedObject read = readVersionedJson(types.uiType, parseJsonText(text));
    const auto view = asStruct(asStruct(read.object)->get("performanceView"));
    EXPECT_EQ(asStruct(view->get("size"))->getInt("width")->value(), 800);
    const auto controls = view->getVector("controls");
    ASSERT_EQ(controls->size(), 3u);
    EXPECT_EQ(idOf(controls->at(0)), "Cutoff");
    EXPECT_EQ(idOf(controls->at(1)), "Cutoff1");
    const auto nested = control(controls->at(2))->getVector("controls");
    EXPECT_EQ(idOf(nested->at(0)), "Play");
    EXPECT_EQ(asStruct(asStruct(control(nested->at(0))->get("common"))->get("size"))->getInt("width")->value(), 87);

    json other = parseJsonText(text);
    other["type"]["version"] = 1;
    EXPECT_EQ(thrown([&] { readVersionedJson(types.uiType, other); }), "Invalid version, expected 0, got 1");
    other = parseJsonText(text);
    other["value"]["performanceView"]["controls"][0]["value"]["colours"] = 1;
    EXPECT_EQ(thrown([&] { readVersionedJson(types.uiType, other); }), "invalid name, expected existing, got colours");
    other = parseJsonText(text);
    other["value"]["performanceView"]["controls"][0]["index"] = 16;
    EXPECT_EQ(thrown([&] { readVersionedJson(types.uiType, other); }), "invalid index, size is 16, got 16");
}

// The ids a list gives stay those of comparing each control with every one
// before it, whatever order controls come, go and are replaced in.
TEST_F(DesignerTypesTest, ControlIdsOfAReadListAndItsLaterEdits)
{
    json entries = json::array();
    const auto add = [&](int kind, const char* id) {
        json value = json::object();
        if (id != nullptr) value["common"] = {{"id", id}};
        entries.push_back({{"index", kind}, {"value", value}});
    };
    for (const char* id : {"Knob1", "Knob1", "Knob2", "Knob", "Knob"}) add(3, id);
    add(3, nullptr);
    add(4, nullptr);
    add(4, "Knob");
    for (int i = 0; i < 6; ++i) add(1, "b");
    add(1, "b3");
    add(1, "007");
    add(1, "7");
    const auto controls = asStruct(types.viewType->createObject())->getVector("controls");
    assignFromJson(*controls, entries);
    controls->resize(controls->size() - 1);
    controls->append(element(types.knobType, "b"));
    controls->set(0, element(types.labelType, "Knob"));
    controls->append(element(types.buttonType, "7"));
    controls->append(element(types.buttonType, "7"));
    // A renamed control frees its id; a new control in an element takes a fresh one.
    asStruct(control(controls->at(8))->get("common"))->getString("id")->setValue("zz");
    controls->append(element(types.buttonType, "b"));
    asVariant(controls->at(1))->setValue(types.knobType->createObject());
    EXPECT_EQ(thrown([&] { asStruct(control(controls->at(2))->get("common"))->getString("id")->setValue("zz"); }),
              "Control-ID already used");
    controls->append(element(types.buttonType, "Knob3"));
    std::vector<std::string> ids;
    for (uint64_t i = 0; i < controls->size(); ++i)
        ids.push_back(idOf(controls->at(i)));
    // The first knob is given its fresh id while the one it replaces still holds "Knob1".
    EXPECT_EQ(ids, std::vector<std::string>({"Knob6", "Knob1", "Knob3", "Knob", "Knob4", "id", "id1", "Knob5", "zz",
                                             "b1", "b2", "b3", "b4", "b5", "b6", "007", "b7", "7", "1", "b", "Knob2"}));
}

} // namespace designer_types_tests
