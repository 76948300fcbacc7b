#include "scrivo-common/designer/DesignerTypes.h"

#include "scrivo-common/data/BoolTrait.h"
#include "scrivo-common/data/Identifier.h"
#include "scrivo-common/data/Interval.h"
#include "scrivo-common/data/Json.h"
#include "scrivo-common/data/StructTraits.h"
#include "scrivo-common/data/VectorTraits.h"
#include "scrivo-common/designer/ControlIdTrait.h"

namespace ov::scrivo::tessaro_designer {

namespace {

using namespace ov::scrivo::data;
using nlohmann::json;
using Fields = std::vector<StructField>;
using Names = std::vector<std::string>;

constexpr long long kInt32Min = -2147483648LL;
constexpr long long kInt32Max = 2147483647LL;

std::shared_ptr<IntScalar> intRange(std::string name, long long initial, long long minimum, long long maximum)
{
    return std::make_shared<IntScalar>(TypeInfo{std::move(name)},
                                       std::make_shared<traits::Interval<IntScalar>>(initial, minimum, maximum));
}

std::shared_ptr<BoolScalar> boolType(std::string name, bool initial, std::string falseText = "No",
                                     std::string trueText = "Yes")
{
    return std::make_shared<BoolScalar>(TypeInfo{std::move(name)},
                                        std::make_shared<traits::Bool>(initial, std::move(falseText), std::move(trueText)));
}

std::shared_ptr<Enum> enumType(std::string name, Names values, int32_t initial = 0)
{
    return std::make_shared<Enum>(TypeInfo{std::move(name)}, std::move(values), initial);
}

std::shared_ptr<Struct> structType(std::string name, Fields fields, std::shared_ptr<const StructTrait> trait = {})
{
    return std::make_shared<Struct>(TypeInfo{std::move(name)}, std::move(fields), std::move(trait));
}

std::shared_ptr<StructObject> initialObject(const std::shared_ptr<Struct>& type, const json& document)
{
    return objectCast<StructObject>(fromJson(type, document));
}

// The document with a copy of "common" in front of its own members.
json withCommon(const json& common, json document = json::object())
{
    document["common"] = common;
    return document;
}

void attachInitial(const std::shared_ptr<Struct>& type, const std::shared_ptr<StructObject>& initial)
{
    type->setTrait(std::make_shared<StructInitialTrait>(initial));
}

} // namespace

DesignerTypes::DesignerTypes()
{
    stringType = std::make_shared<StringScalar>(TypeInfo{"string"});
    intType = std::make_shared<IntScalar>(TypeInfo{"int"});
    realType = std::make_shared<RealScalar>(TypeInfo{"real"});
    cardinalType = intRange("Cardinal", 0, 0, kInt32Max);
    byteType = intRange("Byte", 0, 0, 255);
    colorRGBType = std::make_shared<IntScalar>(TypeInfo{"ColorRGB"});
    imageType = std::make_shared<StringScalar>(TypeInfo{"Image"});
    boolTrueType = boolType("BoolTrue", true);
    boolFalseType = boolType("BoolFalse", false);
    mouseScaleType = intRange("MouseScale", 1500, 0, 5000);
    intIntervalType = intRange("IntInterval", 0, kInt32Min, kInt32Max);
    intInterval100Type = intRange("IntInterval", 100, kInt32Min, kInt32Max);
    automationIdType = intRange("AutomationId", 0, 0, 511);
    valueZLayerType = enumType("ValueZLayer", {"Back", "Normal", "Front"}, 1);
    textAlignmentType = enumType("TextAlignment", {"Left", "Center", "Right"});
    cursorMouseModeType = enumType("CursorMouseMode", {"On cursor", "Anywhere (relative)", "Anywhere (absolute)"});
    fontPresetType = enumType("Type",
                              {"Custom",
                               "00: Standard 0755 (white)",
                               "01: Pragmatica (white, 11)",
                               "02: Standard 0755 (blue-gray)",
                               "03: Standard 0755 (gray 205)",
                               "04: Standard 0755 (gold)",
                               "05: Pragmatica (gold, 11)",
                               "06: Standard 0755 (wine)",
                               "07: Pragmatica (wine, 11)",
                               "08: Standard 0755 (choir)",
                               "09: Standard 0755 (black)",
                               "10: Standard 0755 (gray 218)",
                               "11: Standard 0755 (blue-gray)",
                               "12: Pragmatica (black, 10)",
                               "13: Pragmatica (light-blue, 10)",
                               "14: Pragmatica (light-gray, 10)",
                               "15: Pragmatica (gray, 10)",
                               "16: Raldo (gray, 12)",
                               "17: Raldo (white, 12)",
                               "18: Pragmatica (white, 10)",
                               "19: Pragmatica (black, 11)",
                               "20: Pragmatica (gray, 11)",
                               "21: Raldo (gray, 12)",
                               "22: Raldo (black, 11)",
                               "23: Raldo (gray, 11)",
                               "24: Raldo (white, 11)",
                               "25: Pragmatica (dark-blue, 10)"},
                              1);
    fileKindType = enumType("FileType", {"Midi", "Audio", "Array"});
    unitsType = enumType("Units", {"None", "Decibel", "Hertz", "Percent", "Milliseconds", "Octaves", "Semitones"});
    customFontType = std::make_shared<StringScalar>(TypeInfo{"Custom"});

    fontType = structType("Font", {StructField("type", fontPresetType), StructField("custom", customFontType)});
    controlIdType = std::make_shared<StringScalar>(
        TypeInfo{"ControlId"}, std::make_shared<traits::Identifier>(traits::IdentifierMode::WordCharacters));
    fontTypesType = structType("FontTypes", {StructField("off", fontType), StructField("on", fontType),
                                             StructField("hoverOff", fontType), StructField("hoverOn", fontType),
                                             StructField("pressedOff", fontType), StructField("pressedOn", fontType)});
    pointType = structType("Point", {StructField("x", intType), StructField("y", intType)});
    sizeType = structType("Size", {StructField("width", cardinalType), StructField("height", cardinalType)});
    valueRangeType = structType("ValueRange",
                                {StructField("min", intIntervalType), StructField("max", intInterval100Type),
                                 StructField("default", intIntervalType)},
                                std::make_shared<StructRange<IntScalar>>("default", "min", "max"));
    hostAutomationType =
        structType("HostAutomation", {StructField("on", boolFalseType), StructField("id", automationIdType)});
    automationType = structType("Automation", {StructField("name", stringType), StructField("hostAutomation", hostAutomationType),
                                               StructField("disableUserAssign", boolFalseType)});
    commonType = structType("Common", {StructField("id", controlIdType), StructField("show", boolTrueType),
                                       StructField("position", pointType), StructField("size", sizeType),
                                       StructField("zLayer", valueZLayerType), StructField("infoPaneText", stringType)});

    controlType = std::make_shared<Variant>(TypeInfo{"Control"});
    controlsType = std::make_shared<Vector>(TypeInfo{"Controls"}, controlType, std::make_shared<ControlIdTrait>(this));

    buttonTextType = structType("ButtonText", {StructField("string", stringType), StructField("fonts", fontTypesType),
                                               StructField("positionY", intType),
                                               StructField("horizontalAlignment", textAlignmentType),
                                               StructField("shiftOnPress", boolTrueType)});
    buttonType = structType("Button", {StructField("common", commonType), StructField("text", buttonTextType),
                                       StructField("image", imageType)});
    switchType = structType("Switch", {StructField("common", commonType), StructField("text", buttonTextType),
                                       StructField("image", imageType), StructField("automation", automationType)});
    menuEntryType = structType("MenuEntry", {StructField("string", stringType), StructField("value", cardinalType),
                                             StructField("show", boolTrueType)});
    menuEntriesType = std::make_shared<Vector>(TypeInfo{"MenuEntries"}, menuEntryType);
    menuType = structType("Menu", {StructField("common", commonType), StructField("text", buttonTextType),
                                   StructField("image", imageType), StructField("entries", menuEntriesType)});
    knobType = structType("Knob", {StructField("common", commonType), StructField("name", stringType),
                                   StructField("value", valueRangeType), StructField("ratio", intType),
                                   StructField("unit", unitsType), StructField("automation", automationType)});
    valueEditValueRangeType =
        structType("ValueEditValueRange", {StructField("min", intIntervalType), StructField("max", intInterval100Type)},
                   std::make_shared<StructRange<IntScalar>>("min", "max"));
    valueEditTextType = structType("ValueEditText", {StructField("string", stringType), StructField("font", fontType),
                                                     StructField("positionY", intType)});
    valueEditBackgroundType = structType("ValueEditBackground", {StructField("show", boolTrueType),
                                                                 StructField("image", imageType),
                                                                 StructField("frameIndex", intType)});
    valueEditType = structType("ValueEdit", {StructField("common", commonType), StructField("text", valueEditTextType),
                                             StructField("value", valueEditValueRangeType), StructField("ratio", intType),
                                             StructField("background", valueEditBackgroundType),
                                             StructField("showArrows", boolTrueType)});
    sliderMouseOrientationType = enumType("SliderMouseOrientation", {"Vertical", "Horizontal"}, 1);
    sliderMouseBehaviorType = structType("SliderMouseBehavior", {StructField("orientation", sliderMouseOrientationType),
                                                                 StructField("scale", mouseScaleType)});
    sliderType = structType("Slider", {StructField("common", commonType), StructField("value", valueRangeType),
                                       StructField("mouse", sliderMouseBehaviorType), StructField("image", imageType),
                                       StructField("automation", automationType)});
    dragAndDropType = boolType("DragAndDropType", false, "No Drag and Drop", "Allow Drag and Drop");
    labelTextType = structType("LabelText", {StructField("string", stringType), StructField("font", fontType),
                                             StructField("positionY", intType),
                                             StructField("horizontalAlignment", textAlignmentType)});
    labelBackgroundType = structType("LabelBackground", {StructField("show", boolFalseType), StructField("image", imageType),
                                                         StructField("frameIndex", intType)});
    labelType = structType("Label", {StructField("common", commonType), StructField("text", labelTextType),
                                     StructField("background", labelBackgroundType),
                                     StructField("enableDragAndDrop", dragAndDropType),
                                     StructField("midiExportAreaIndex", intType), StructField("multiLine", boolFalseType)});
    textEditTextType = structType("TextEditText", {StructField("string", stringType), StructField("font", fontType),
                                                   StructField("horizontalAlignment", textAlignmentType)});
    textEditBackgroundType =
        structType("TextEditBackground", {StructField("image", imageType), StructField("frameIndex", intType)});
    textEditType = structType("TextEdit", {StructField("common", commonType), StructField("text", textEditTextType),
                                           StructField("background", textEditBackgroundType)});
    fileSelectorType = structType("FileSelector", {StructField("common", commonType), StructField("columnWidth", intType)});
    waveformModeType = enumType("WaveformMode", {"MODE1", "MODE2", "MODE3"});
    waveformColorsType = structType("WaveformColors", {StructField("waveform", colorRGBType),
                                                       StructField("cursor", colorRGBType),
                                                       StructField("sliceMarkers", colorRGBType),
                                                       StructField("background", colorRGBType),
                                                       StructField("backgroundAlpha", byteType)});
    waveformType = structType("Waveform", {StructField("common", commonType), StructField("playCursorPosition", intType),
                                           StructField("sliceIndexHighlight", intType),
                                           StructField("colors", waveformColorsType),
                                           StructField("backgroundImage", imageType), StructField("dragStartNote", intType),
                                           StructField("mode", waveformModeType)});
    waveTableModeType = enumType("WaveTableMode", {"2D", "3D"}, 1);
    parallaxType = intRange("Parallax", 0, -1000000, 1000000);
    waveTableGradientColorsType = structType("WaveformColors", {StructField("waveTableEnd", colorRGBType),
                                                                StructField("waveTableEndAlpha", byteType),
                                                                StructField("cursorEnd", colorRGBType),
                                                                StructField("cursorEndAlpha", byteType)});
    waveTableColorsType = structType("WaveformColors", {StructField("background", colorRGBType),
                                                        StructField("backgroundAlpha", byteType),
                                                        StructField("wavetable", colorRGBType),
                                                        StructField("waveTableAlpha", byteType),
                                                        StructField("cursor", colorRGBType),
                                                        StructField("cursorAlpha", byteType),
                                                        StructField("gradient", waveTableGradientColorsType)});
    waveTableType = structType("WaveTable", {StructField("common", commonType), StructField("mode", waveTableModeType),
                                             StructField("parallaxX", parallaxType), StructField("parallaxY", parallaxType),
                                             StructField("colors", waveTableColorsType)});
    stepsRangeType = intRange("StepsRange", 16, 2, 128);
    tableStepsType = structType("TableSteps", {StructField("total", stepsRangeType), StructField("visible", stepsRangeType)},
                                std::make_shared<StructRange<IntScalar>>("visible", "total"));
    tableColorsType = structType("TableColors", {StructField("bars", colorRGBType), StructField("zeroLine", colorRGBType)});
    tableType = structType("Table", {StructField("common", commonType), StructField("steps", tableStepsType),
                                     StructField("maxValue", cardinalType), StructField("showValue", boolTrueType),
                                     StructField("bipolar", boolFalseType), StructField("colors", tableColorsType)});
    levelMeterAlignmentType = enumType("LevelMeterAlignment", {"Horizontal", "Vertical"});
    levelMeterColorsType = structType("LevelMeterColors", {StructField("background", colorRGBType),
                                                           StructField("active", colorRGBType),
                                                           StructField("inactive", colorRGBType),
                                                           StructField("overload", colorRGBType),
                                                           StructField("peak", colorRGBType)});
    levelMeterType = structType("LevelMeter", {StructField("common", commonType),
                                               StructField("orientation", levelMeterAlignmentType),
                                               StructField("colors", levelMeterColorsType)});
    xyPadMouseType = structType("XYPadMouse", {StructField("scaleX", mouseScaleType), StructField("scaleY", mouseScaleType),
                                               StructField("mode", cursorMouseModeType)});
    xyPadCursorAxisType =
        structType("XYPadCursorAxis", {StructField("value", realType), StructField("automation", automationType)});
    xyPadCursorType = structType("XYPadCursor", {StructField("x", xyPadCursorAxisType), StructField("y", xyPadCursorAxisType),
                                                 StructField("image", imageType)});
    xyPadCursorsType = std::make_shared<Vector>(TypeInfo{"XYPadCursors"}, xyPadCursorType,
                                                std::make_shared<MinMaxVectorSize>(1, 16));
    xyPadType = structType("XYPad", {StructField("common", commonType), StructField("mouse", xyPadMouseType),
                                     StructField("cursors", xyPadCursorsType), StructField("image", imageType)});
    dndAcceptedItemsEnumType = enumType("DnDAcceptedItemsEnum", {"None", "One", "Multiple"});
    dndAcceptedItemsType = structType("DnDAcceptedItems", {StructField("audio", dndAcceptedItemsEnumType),
                                                           StructField("midi", dndAcceptedItemsEnumType),
                                                           StructField("array", dndAcceptedItemsEnumType)});
    mouseAreaType = structType("MouseArea", {StructField("common", commonType),
                                             StructField("dragAndDropAccept", dndAcceptedItemsType),
                                             StructField("receiveDragEvents", boolFalseType)});
    panelType = structType("Panel", {StructField("common", commonType), StructField("controls", controlsType)});

    iconType = structType("Icon", {StructField("show", boolFalseType), StructField("image", imageType)});
    viewBackgroundType = structType("ViewBackground", {StructField("color", colorRGBType), StructField("image", imageType)});
    viewWidthType = intRange("ViewWidth", 633, 633, 1000);
    viewHeightType = intRange("ViewHeight", 50, 50, 750);
    viewSizeType = structType("ViewSize", {StructField("width", viewWidthType), StructField("height", viewHeightType)});
    viewType = structType("View", {StructField("controls", controlsType), StructField("size", viewSizeType),
                                   StructField("background", viewBackgroundType), StructField("icon", iconType)});
    uiType = structType("UI", {StructField("performanceView", viewType)});

    commonTemplate = {{"size", {{"width", 87}, {"height", 18}}}};
    buttonTemplate = withCommon(commonTemplate, {{"text", {{"fonts", {{"on", {{"type", 10}}},
                                                                      {"hoverOn", {{"type", 10}}},
                                                                      {"pressedOn", {{"type", 10}}}}}}}});

    const json white = 0xFFFFFF;
    const json dark = 0x1C1C1C;
    buttonInitial = initialObject(buttonType, buttonTemplate);
    switchInitial = initialObject(switchType, buttonTemplate);
    menuInitial = initialObject(menuType, buttonTemplate);
    knobInitial = initialObject(knobType, {{"value", {{"default", 1}}}, {"ratio", 1}});
    valueEditInitial = initialObject(valueEditType, withCommon(commonTemplate, {{"value", {{"max", 127}}}, {"ratio", 1}}));
    textEditInitial = initialObject(textEditType, withCommon(commonTemplate));
    labelInitial = initialObject(labelType, withCommon(commonTemplate));
    fileSelectorInitial = initialObject(fileSelectorType, withCommon(commonTemplate, {{"columnWidth", 87}}));
    tableInitial = initialObject(tableType, withCommon(commonTemplate, {{"maxValue", 100},
                                                                        {"colors", {{"bars", 0xD9DEE0}, {"zeroLine", 0xEEEEEE}}}}));
    levelMeterInitial = initialObject(
        levelMeterType, withCommon(commonTemplate, {{"colors", {{"background", 0x5E5E5E}, {"active", white},
                                                                {"inactive", 0x686868}, {"overload", 0xFF0000},
                                                                {"peak", white}}}}));
    xyPadInitial = initialObject(xyPadType, withCommon(commonTemplate, {{"mouse", {{"scaleX", 1000}, {"scaleY", 1000}}}}));
    mouseAreaInitial = initialObject(mouseAreaType, withCommon(commonTemplate));
    waveformInitial = initialObject(
        waveformType,
        withCommon(commonTemplate, {{"playCursorPosition", -1},
                                    {"sliceIndexHighlight", -1},
                                    {"dragStartNote", 60},
                                    {"colors", {{"waveform", white}, {"cursor", white}, {"sliceMarkers", white},
                                                {"background", dark}, {"backgroundAlpha", 255}}}}));
    waveTableInitial = initialObject(
        waveTableType,
        withCommon(commonTemplate,
                   {{"colors", {{"background", dark},
                                {"backgroundAlpha", 255},
                                {"wavetable", white},
                                {"waveTableAlpha", 80},
                                {"cursor", white},
                                {"cursorAlpha", 255},
                                {"gradient", {{"waveTableEnd", white}, {"waveTableEndAlpha", 80}, {"cursorEnd", white},
                                              {"cursorEndAlpha", 255}}}}}}));
    viewInitial = initialObject(viewType, {{"background", {{"color", 0xF0EFE4}}}});

    // Declared last: "Panel" holds a "Controls" of this variant.
    controlType->declare({panelType, buttonType, fileSelectorType, knobType, labelType, levelMeterType, menuType, sliderType,
                          switchType, tableType, textEditType, valueEditType, waveformType, waveTableType, xyPadType,
                          mouseAreaType});

    attachInitial(buttonType, buttonInitial);
    attachInitial(switchType, switchInitial);
    attachInitial(menuType, menuInitial);
    attachInitial(knobType, knobInitial);
    attachInitial(valueEditType, valueEditInitial);
    attachInitial(textEditType, textEditInitial);
    attachInitial(labelType, labelInitial);
    attachInitial(fileSelectorType, fileSelectorInitial);
    attachInitial(tableType, tableInitial);
    attachInitial(levelMeterType, levelMeterInitial);
    attachInitial(xyPadType, xyPadInitial);
    attachInitial(mouseAreaType, mouseAreaInitial);
    attachInitial(waveformType, waveformInitial);
    attachInitial(waveTableType, waveTableInitial);
    attachInitial(viewType, viewInitial);
}

} // namespace ov::scrivo::tessaro_designer
