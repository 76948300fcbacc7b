// Reads a performance-view document against the designer schema and
// declares its controls, kind by kind, in document order. The whole document
// is read before anything is applied, so a document that fails changes
// nothing.
#include "script/PerformanceView.h"

#include "script/BScriptParser.h"
#include "script/PerformanceViewActions.h"
#include "script/PerformanceViewGroups.h"
#include "script/ScriptControlCodes.h"
#include "script/ScriptUIControls.h"

#include "scrivo-common/data/Json.h"
#include "scrivo-common/data/Paths.h"
#include "scrivo-common/data/VariantObject.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/designer/ControlIdTrait.h"
#include "scrivo-common/designer/DesignerTypes.h"

#include <spdlog/spdlog.h>

#include <functional>
#include <optional>
#include <utility>

namespace ov::scrivo::tessaro_designer {

namespace {

using data::Object;
using ControlId = std::optional<int32_t>;
using ControlReader = ControlId (*)(const DesignerTypes&, BScriptParser&, const std::string&,
                                    const std::shared_ptr<Object>&);

// The front end's control kinds; the script is told the declaration type
// each stands for (one table, shared with the engine's control queries).
enum Kind : int32_t {
    // The numbers are written out because they are handed to UIControlKindToDeclareType; changing
    // one would declare a different control type.
    kButton = 1, kKnob = 2, kMenu = 3, kValueEdit = 4, kLabel = 5, kTable = 6, kWaveform = 7, kWaveTable = 8,
    kSlider = 9, kTextEdit = 10, kFileSelector = 11, kSwitch = 12, kXYPad = 13, kLevelMeter = 14, kMouseArea = 15,
    kPanel = 16
};

// The id stays empty when no control was created. The path is filled in either way and, for a
// panel, becomes the prefix of its children's names.
struct Declared {
    ControlId id;
    std::string path;
};

// Declared ahead because the two call each other: parsePanel reads its children through
// parseControls, whose table in turn names parsePanel.
std::vector<int32_t> parseControls(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                                   const std::shared_ptr<data::VectorObject>& controls);

// A missing id and an empty one give the same result, an empty string, which declareControl takes
// as a reason to leave the control out.
std::string readControlId(const DesignerTypes&, const ControlObject& control)
{
    const auto id = data::objectCast<data::StringObject>(data::resolvePath(control, "/common/id"));
    return id != nullptr ? id->value() : std::string();
}

// Creates the control and writes its common properties, or returns an empty id with nothing
// written. The size is handed to CreateUIControl: 1 for most kinds, the total number of steps for
// a table, and two per cursor for an XY pad.
Declared declareControl(int32_t kind, char typeCharacter, const DesignerTypes& t, BScriptParser& script,
                        const std::string& parentPath, const ControlObject& control, int32_t size)
{
    const std::string id = readControlId(t, control);
    Declared declared{std::nullopt, parentPath + id};
    // A control without an id is passed over without a log entry; only a malformed id is reported.
    if (id.empty())
        return declared;
    // A "/" would read as a panel that is not there, a blank as no variable.
    if (!isValidControlId(id)) {
        spdlog::error("performance view: control id \"{}\" is not a script name, the control is left out", id);
        return declared;
    }
    // Controls are created only while the init callback is the current one; in any other callback
    // the result stays empty.
    if (script.GetCurrentCallbackType() != BScriptParser::kInitCallback)
        return declared;
    // The type character leads the full path: '$', a parent path of "main/" and the id "cutoff"
    // give "$main/cutoff". Text edits use '@', tables '%' and XY pads '?'; the other kinds use
    // '$'.
    const std::string name = typeCharacter + declared.path;
    const BScriptParser::UIControl* created =
        script.CreateUIControl(name.c_str(), script_controls::UIControlKindToDeclareType(kind), size);
    // The engine may still refuse the control, and its id can be read only after this test.
    if (created == nullptr)
        return declared;
    declared.id = created->uiId;
    // Common properties go in before the kind's own fields, so that a part hidden later adds its
    // flag to the hide value instead of having it overwritten here.
    readCommon(t, script, control, *declared.id);
    return declared;
}

// Most kinds: declare, then read the kind's own fields.
template <class Fields>
ControlId declareAndRead(int32_t kind, char typeCharacter, const DesignerTypes& t, BScriptParser& script,
                         const std::string& parentPath, const std::shared_ptr<Object>& value, int32_t size,
                         Fields&& fields)
{
    // The callable runs before this function returns, so the readers can let their lambdas capture
    // locals by reference.
    const auto control = data::asStruct(value);
    const Declared declared = declareControl(kind, typeCharacter, t, script, parentPath, control, size);
    // For a control that was left out, its own fields are not read, and the empty id keeps it off
    // the parent's list.
    if (declared.id)
        fields(control, *declared.id);
    return declared.id;
}

// A panel that could not be declared takes its whole subtree with it, since its children are read
// only after this check.
ControlId parsePanel(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                     const std::shared_ptr<Object>& value)
{
    const auto panel = data::asStruct(value);
    const Declared declared = declareControl(kPanel, '$', t, script, parentPath, panel, 1);
    if (!declared.id)
        return std::nullopt;
    // Children are named under the panel: in "main", a child "cutoff" becomes "$main/cutoff". The
    // list holds direct children only, so a control in a nested panel gets that inner panel as its
    // parent, set by the inner call, and not this one.
    if (const auto controls = panel->findVector("controls"))
        for (const int32_t child : parseControls(t, script, declared.path + "/", controls))
            script.SetControlPar(child, par::kParentPanel, *declared.id);
    return declared.id;
}

ControlId parseButton(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                      const std::shared_ptr<Object>& value)
{
    return declareAndRead(kButton, '$', t, script, parentPath, value, 1, [&](const ControlObject& c, int32_t id) {
        readText(t, script, c, id);
        readImage(t, script, c, id);
    });
}

ControlId parseSwitch(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                      const std::shared_ptr<Object>& value)
{
    return declareAndRead(kSwitch, '$', t, script, parentPath, value, 1, [&](const ControlObject& c, int32_t id) {
        readText(t, script, c, id);
        // Element 0 because a switch has a single value to automate; only the axes of an XY pad
        // use other elements.
        readAutomation(t, script, c, id, 0);
        readImage(t, script, c, id);
    });
}

ControlId parseMenu(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                    const std::shared_ptr<Object>& value)
{
    return declareAndRead(kMenu, '$', t, script, parentPath, value, 1, [&](const ControlObject& c, int32_t id) {
        readText(t, script, c, id);
        readImage(t, script, c, id);
        // The entries come as one vector and are added by a callable that runs inside readPath,
        // while the captured id and script are still valid.
        c->readPath("/entries", t.menuEntriesType, [&](const std::vector<std::shared_ptr<Object>>& entries) {
            readMenuEntries(t, script, id, entries);
        });
    });
}

ControlId parseFileSelector(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                            const std::shared_ptr<Object>& value)
{
    return declareAndRead(kFileSelector, '$', t, script, parentPath, value, 1,
                          [&](const ControlObject& c, int32_t id) {
                              c->readPath("/columnWidth", t.intType,
                                          controlParInt(ControlRef{&script, id}, par::kColumnWidth));
                          });
}

// Turns an optional field into the plain number the engine calls take: 0 when the field is
// missing, otherwise the value clamped to its own type and then narrowed.
int32_t valueOf(const IntHandle& value)
{
    return value != nullptr ? low32(clampToType(value)) : 0;
}

ControlId parseKnob(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                    const std::shared_ptr<Object>& value)
{
    // Range and ratio are fetched before the declaration but reach the engine only inside the
    // callable, once there is an id to write to.
    const auto knob = data::asStruct(value);
    const ValueRange range = readValueRange(t, knob);
    const auto ratio = data::objectCast<data::IntObject>(data::resolvePath(knob, "/ratio"));
    return declareAndRead(kKnob, '$', t, script, parentPath, value, 1, [&](const ControlObject& c, int32_t id) {
        const ControlRef ref{&script, id};
        // The engine call takes minimum, maximum, ratio, whereas ValueRange lists default,
        // maximum, minimum; the members are therefore named one by one.
        script.InitUIControl(id, valueOf(range.minimum), valueOf(range.maximum), valueOf(ratio));
        // Once more after the range, as a script sets them after its declaration.
        readCommon(t, script, c, id);
        // The default follows the range so that it is set on a control whose limits are already
        // known. A document without a default gives 0.
        script.SetControlPar(id, par::kDefaultValue, valueOf(range.defaultValue));
        readAutomation(t, script, c, id, 0);
        // A knob takes its caption from "/name" and does not go through readText, so it has no
        // font or text position to read here.
        c->readPaths("/name", t.stringType, controlParStr(ref, par::kText),
                     "/unit", t.unitsType, controlParEnum(ref, par::kUnit));
    });
}

ControlId parseSlider(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                      const std::shared_ptr<Object>& value)
{
    // As for a knob, but without a ratio: the third number of the range set-up is a constant 0.
    const ValueRange range = readValueRange(t, data::asStruct(value));
    return declareAndRead(kSlider, '$', t, script, parentPath, value, 1, [&](const ControlObject& c, int32_t id) {
        script.InitUIControl(id, valueOf(range.minimum), valueOf(range.maximum), 0);
        script.SetControlPar(id, par::kDefaultValue, valueOf(range.defaultValue));
        readAutomation(t, script, c, id, 0);
        readImage(t, script, c, id);
        // The drag direction travels as the sign of the mouse scale, and the parameter is left
        // alone unless the document has both orientation and scale.
        readSliderMouse(t, script, c, id);
    });
}

ControlId parseValueEdit(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                         const std::shared_ptr<Object>& value)
{
    const auto edit = data::asStruct(value);
    const ValueRange range = readValueRange(t, edit);
    const auto ratio = data::objectCast<data::IntObject>(data::resolvePath(edit, "/ratio"));
    return declareAndRead(kValueEdit, '$', t, script, parentPath, value, 1,
                          [&](const ControlObject& c, int32_t id) {
                              // The range is set up first, then the text and background are
                              // applied to the finished control. Missing limits or a missing ratio
                              // count as 0.
                              script.InitUIControl(id, valueOf(range.minimum), valueOf(range.maximum), valueOf(ratio));
                              readText(t, script, c, id);
                              // May add the background flag to the hide value, which readCommon
                              // has already written by the time this callable runs.
                              readBackground(t, script, c, id, t.boolTrueType);
                              c->readPath("/showArrows", t.boolTrueType,
                                          controlParBool(ControlRef{&script, id}, par::kShowArrows));
                          });
}

ControlId parseLabel(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                     const std::shared_ptr<Object>& value)
{
    return declareAndRead(kLabel, '$', t, script, parentPath, value, 1, [&](const ControlObject& c, int32_t id) {
        const ControlRef ref{&script, id};
        readText(t, script, c, id);
        // Read with boolFalseType, where a value edit uses boolTrueType.
        readBackground(t, script, c, id, t.boolFalseType);
        c->readPaths("/enableDragAndDrop", t.dragAndDropType, controlParBool(ref, par::kDndFileType),
                     "/midiExportAreaIndex", t.intType, controlParInt(ref, par::kMidiExportAreaIdx));
        // The multi-line part has to stay last, because a label without the field, or with it set
        // to false, leaves the callable here.
        const auto multiLine = c->findBool("multiLine");
        if (multiLine == nullptr || !multiLine->value())
            return;
        // The height was already written once by readCommon; it is read a second time below
        // because this write changes it.
        script.SetControlPar(id, par::kGridHeight, 2);
        // Two grid rows set their own height: the document's wins.
        c->readPath("/common/size/height", t.cardinalType, controlParInt(ref, par::kHeight));
    });
}

ControlId parseTextEdit(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                        const std::shared_ptr<Object>& value)
{
    // The '@' becomes the first character of the declared name, in place of the '$' most kinds
    // have.
    return declareAndRead(kTextEdit, '@', t, script, parentPath, value, 1, [&](const ControlObject& c, int32_t id) {
        readText(t, script, c, id);
        readBackground(t, script, c, id, t.boolFalseType);
    });
}

ControlId parseLevelMeter(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                          const std::shared_ptr<Object>& value)
{
    return declareAndRead(kLevelMeter, '$', t, script, parentPath, value, 1,
                          [&](const ControlObject& c, int32_t id) {
                              // The shared colour reader also looks up paths that belong to other
                              // kinds, such as the wave table colours.
                              readColors(t, script, c, id);
                              c->readPath("/orientation", t.levelMeterAlignmentType,
                                          controlParEnum(ControlRef{&script, id}, par::kVertical));
                          });
}

ControlId parseWaveform(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                        const std::shared_ptr<Object>& value)
{
    return declareAndRead(kWaveform, '$', t, script, parentPath, value, 1, [&](const ControlObject& c, int32_t id) {
        const ControlRef ref{&script, id};
        // Colours first, then the waveform's own fields. The mode and picture are control
        // parameters, while the cursor, slice and drag fields go through SetWaveformProperty,
        // which takes the property number ahead of the control's id.
        readColors(t, script, c, id);
        c->readPaths("/mode", t.waveformModeType, controlParEnum(ref, par::kWfVisMode),
                     "/playCursorPosition", t.intType, waveformPropertyAction(ref, 1),
                     "/sliceIndexHighlight", t.intType, waveformPropertyAction(ref, 4),
                     "/backgroundImage", t.imageType, controlParStr(ref, par::kPicture),
                     "/dragStartNote", t.intType, waveformPropertyAction(ref, 5));
    });
}

ControlId parseWaveTable(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                         const std::shared_ptr<Object>& value)
{
    return declareAndRead(kWaveTable, '$', t, script, parentPath, value, 1, [&](const ControlObject& c, int32_t id) {
        const ControlRef ref{&script, id};
        // Has to come before the fields below: it writes kWaveColor from "/colors/waveform", and
        // the cursor colour is then written to the same parameter. The mode is stored as 1 for
        // position 0 and as 2 for any other.
        readColors(t, script, c, id);
        // The engine takes a wave table's cursor colour as its wave colour only.
        c->readPaths("/mode", t.waveTableModeType, twoStateModeAction(ref, par::kWtVisMode),
                     "/parallaxX", t.parallaxType, controlParInt(ref, par::kParallaxX),
                     "/parallaxY", t.parallaxType, controlParInt(ref, par::kParallaxY),
                     "/colors/cursor", t.colorRGBType, controlParInt(ref, par::kWaveColor));
    });
}

ControlId parseTable(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                     const std::shared_ptr<Object>& value)
{
    const auto table = data::asStruct(value);
    // Steps and range are read before the control exists because the total number of steps is its
    // size and must be known at creation. A missing total gives size 0.
    const TableSteps steps = readTableSteps(t, table);
    const int32_t range = readTableRange(t, table);
    return declareAndRead(kTable, '%', t, script, parentPath, value, valueOf(steps.total),
                          [&](const ControlObject& c, int32_t id) {
                              const ControlRef ref{&script, id};
                              // The range may be negative: a bipolar table with a maximum of 100
                              // passes -100 here.
                              script.InitUIControl(id, 2, 2, range);
                              // The visible steps are set separately from the total, which was
                              // fixed as the size at creation.
                              script.SetTableStepsShown(id, valueOf(steps.visible));
                              // With "/showValue" false, flag 4 is added to the hide value and
                              // what is already hidden stays hidden.
                              c->readPaths("/colors/bars", t.colorRGBType, controlParInt(ref, par::kBarColor),
                                           "/colors/zeroLine", t.colorRGBType, controlParInt(ref, par::kZeroLineColor),
                                           "/showValue", t.boolTrueType, hidePartAction(ref, kHideValue));
                          });
}

ControlId parseXYPad(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                     const std::shared_ptr<Object>& value)
{
    const auto pad = data::asStruct(value);
    // The cursors are counted first because each one takes two elements, one per axis: three
    // cursors declare a control of size 6. Without a cursor list the count is 0 and the loop below
    // does not run.
    const auto cursors = data::objectCast<data::VectorObject>(data::resolvePath(pad, "/cursors"));
    const int32_t count = cursors != nullptr ? static_cast<int32_t>(cursors->size()) : 0;
    return declareAndRead(kXYPad, '?', t, script, parentPath, value, 2 * count,
                          [&](const ControlObject& c, int32_t id) {
                              readXYMouse(t, script, c, id);
                              readImage(t, script, c, id);
                              for (int32_t i = 0; i < count; ++i) {
                                  const auto cursor = data::asStruct(cursors->at(static_cast<uint64_t>(i)));
                                  const std::string image = cursor->getString("image")->value();
                                  // A cursor has one picture, stored at the element of its x axis:
                                  // 0 for the first cursor, 2 for the second, 4 for the third.
                                  script.SetControlParStr(id, par::kCursorPicture, image.c_str(), 2 * i);
                                  // Cursor i owns elements 2i and 2i + 1, so the second cursor has
                                  // x at 2 and y at 3. Automation and value of an axis use the
                                  // same element.
                                  readXYCursorAxis(t, script, cursor, "x", id, 2 * i);
                                  readXYCursorAxis(t, script, cursor, "y", id, 2 * i + 1);
                              }
                          });
}

ControlId parseMouseArea(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                         const std::shared_ptr<Object>& value)
{
    return declareAndRead(kMouseArea, '$', t, script, parentPath, value, 1, [&](const ControlObject& c, int32_t id) {
        const ControlRef ref{&script, id};
        // The three kinds of dropped item share one mapping from enum position to engine value: 1
        // stays 1, 2 becomes 512 and anything else is 0.
        c->readPaths("/dragAndDropAccept/audio", t.dndAcceptedItemsEnumType, dropAcceptAction(ref, par::kDndAcceptAudio),
                     "/dragAndDropAccept/midi", t.dndAcceptedItemsEnumType, dropAcceptAction(ref, par::kDndAcceptMidi),
                     "/dragAndDropAccept/array", t.dndAcceptedItemsEnumType,
                     dropAcceptAction(ref, par::kDndAcceptArray),
                     "/receiveDragEvents", t.boolFalseType, controlParBool(ref, par::kReceiveDragEvents));
    });
}

// Returns the ids of the controls declared at this level, in document order. Those left out are
// missing from the list, so its length can be smaller than the number of elements.
std::vector<int32_t> parseControls(const DesignerTypes& t, BScriptParser& script, const std::string& parentPath,
                                   const std::shared_ptr<data::VectorObject>& controls)
{
    // Ties each schema type to the function that reads it; a new control kind needs a row here as
    // well as its reader.
    const std::pair<std::shared_ptr<data::Struct>, ControlReader> readers[] = {
        {t.panelType, parsePanel},         {t.buttonType, parseButton},       {t.fileSelectorType, parseFileSelector},
        {t.knobType, parseKnob},           {t.labelType, parseLabel},         {t.levelMeterType, parseLevelMeter},
        {t.menuType, parseMenu},           {t.sliderType, parseSlider},       {t.switchType, parseSwitch},
        {t.tableType, parseTable},         {t.textEditType, parseTextEdit},   {t.valueEditType, parseValueEdit},
        {t.waveformType, parseWaveform},   {t.waveTableType, parseWaveTable}, {t.xyPadType, parseXYPad},
        {t.mouseAreaType, parseMouseArea}};
    std::vector<int32_t> declared;
    data::VariantObject::Handlers table;
    // The handlers capture this call's locals by reference and may be used only until it returns.
    // The reader is copied through an init capture, since it is a structured binding, which a
    // C++17 lambda cannot capture directly.
    for (const auto& [type, reader] : readers)
        table[type] = [&, reader = reader](std::shared_ptr<Object> value) {
            // Nested controls do not show up here: a panel's reader handles its own children and
            // returns the panel's id alone.
            if (const ControlId id = reader(t, script, parentPath, value))
                declared.push_back(*id);
        };
    // Visiting element by element keeps the document's order, which is also the order in which the
    // script's controls are created.
    for (const auto& element : controls->elements())
        data::asVariant(element)->visit(table);
    return declared;
}

// Sets the view's own size, pictures and colour before any control is declared. A width of
// 5000000000 is held at 2147483647, where narrowing alone would give 705032704; the colour is
// simply narrowed to its low 32 bits.
void parseView(const DesignerTypes& t, BScriptParser& script, const ControlObject& view)
{
    // The engine reports a size outside its range; only a wrap past 32 bits is kept from it.
    view->readPaths("/size/width", t.viewWidthType, clampTo32(viewWidthAction(script)),
                    "/size/height", t.viewHeightType, clampTo32(viewHeightAction(script)),
                    "/background/image", t.imageType, instPictureAction(script, kInstWallpaperId),
                    "/background/color", t.colorRGBType, viewColorAction(script),
                    "/icon/show", t.boolFalseType, instIconVisibilityAction(script),
                    "/icon/image", t.imageType, instPictureAction(script, kInstIconId));
    // The empty parent path gives top-level controls names without a "/". Their ids are not
    // needed, as no panel has to be set as their parent.
    if (const auto controls = view->findVector("controls"))
        parseControls(t, script, std::string(), controls);
}

// The root is a struct that holds the view under "performanceView"; the other functions work from
// the view, not from the root.
void parseUI(const DesignerTypes& t, BScriptParser& script, const std::shared_ptr<Object>& root)
{
    const auto view = data::asStruct(data::asStruct(root)->find("performanceView"));
    parseView(t, script, view);
}

} // namespace

// Works in three steps: parse the text, read the result against the schema, then apply it to the
// script. An exception derived from std::exception is logged and turned into false.
bool loadPerformanceView(const DesignerTypes& types, BScriptParser& script, std::string text)
{
    try {
        const nlohmann::json document = data::parseJsonText(text);
        // The parsed document holds its own copies of the strings, so the text is no longer
        // needed.
        text.clear();
        // The last step before anything is applied: if the document does not fit the schema and
        // this throws, control goes to the handler with the script untouched.
        const data::VersionedObject read = data::readVersionedJson(types.uiType, document);
        parseUI(types, script, read.object);
        return true;
    } catch (const std::exception& error) {
        // The message is passed as an argument and not as the format, so braces in it are not
        // taken for placeholders.
        SPDLOG_ERROR("{}", error.what());
        return false;
    }
}

} // namespace ov::scrivo::tessaro_designer
