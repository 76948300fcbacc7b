/*
 * Copies the property groups that several control kinds share out of a document's struct and into
 * the parameters of one declared control, addressed by its UI id. Most of the functions pair a
 * path with a type and an action, and the action makes the call into the script engine; nothing is
 * remembered between calls. The readers of value ranges, table steps and table ranges write
 * nothing and hand their result back for the caller's own set-up calls. Order matters where two
 * reads write one parameter, as with the fonts and the hide value.
 */
#include "script/PerformanceViewGroups.h"

#include "script/PerformanceViewActions.h"

#include "scrivo-common/data/Enum.h"
#include "scrivo-common/data/EnumObject.h"
#include "scrivo-common/data/Paths.h"
#include "scrivo-common/data/VectorObject.h"

#include <utility>

namespace ov::scrivo::tessaro_designer {

namespace {

// The action with the value held to the type's range first.
template <class Action>
auto clamped(const std::shared_ptr<data::IntScalar>& type, Action action)
{
    // The clamp works on the full 64-bit value, before the action narrows it. With an upper limit
    // of 1000, 4294967297 arrives as 1000; narrowed first it would have become 1. A type without a
    // trait has no limits and lets the value through. The type is captured by value, so the action
    // keeps it alive.
    return [type, action](long long value) { action(type->trait() ? type->trait()->clamp(value) : value); };
}

// An empty result stands for a field that could not be had as a T, so a caller tests it or passes
// the empty handle on.
template <class T>
std::shared_ptr<T> resolveAs(const ControlObject& control, const std::string& path)
{
    return data::objectCast<T>(data::resolvePath(control, path));
}

} // namespace

// The handle is dereferenced untested, so callers check for null first. The limits come from the
// type the value itself carries, which is why no schema type is passed in.
long long clampToType(const IntHandle& value)
{
    const auto type = std::static_pointer_cast<const data::IntScalar>(value->type());
    return type->trait() ? type->trait()->clamp(value->value()) : value->value();
}

// Must run before any action that hides a part: the visibility action overwrites the whole hide
// value with 0 or 16, and so would wipe part flags set earlier. In the right order they add up: a
// hidden control whose background is hidden too ends at 16 | 1 = 17.
void readCommon(const DesignerTypes& t, BScriptParser& script, const ControlObject& control, int32_t id)
{
    const ControlRef c{&script, id};
    // Positions may be negative and are only narrowed, while width and height are held to their
    // type's range. The layer goes in one lower than its enum position: 0 becomes -1, 1 becomes 0
    // and 2 becomes 1.
    control->readPaths("/common/show", t.boolTrueType, visibilityAction(c),
                       "/common/position/x", t.intType, controlParInt(c, par::kPosX),
                       "/common/position/y", t.intType, controlParInt(c, par::kPosY),
                       "/common/size/width", t.cardinalType, clamped(t.cardinalType, controlParInt(c, par::kWidth)),
                       "/common/size/height", t.cardinalType, clamped(t.cardinalType, controlParInt(c, par::kHeight)),
                       "/common/zLayer", t.valueZLayerType, enumOffsetAction(c, par::kZLayer),
                       "/common/infoPaneText", t.stringType, controlParStr(c, par::kHelp));
}

void readText(const DesignerTypes& t, BScriptParser& script, const ControlObject& control, int32_t id)
{
    const ControlRef c{&script, id};
    // The per-state fonts come first because "/text/fonts/off" and the single "/text/font" below
    // both write kFontType; when a document has both, the single font is written last.
    readFonts(t, script, control, id);
    // The document says whether the text shifts, the engine whether shifting is disabled, hence
    // the inverted action: true is stored as 0.
    control->readPaths("/text/string", t.stringType, controlParStr(c, par::kText),
                       "/text/positionY", t.intType, controlParInt(c, par::kTextPosY),
                       "/text/horizontalAlignment", t.textAlignmentType, controlParEnum(c, par::kTextAlignment),
                       "/text/shiftOnPress", t.boolTrueType, invertedControlPar(c, par::kDisableTextShifting));
    if (const auto font = data::resolvePath(control, "/text/font"))
        readFont(t, script, font, id, par::kFontType);
}

// Each state's font is looked up separately, and a state without one leaves its parameter as it
// was.
void readFonts(const DesignerTypes& t, BScriptParser& script, const ControlObject& control, int32_t id)
{
    static const std::pair<const char*, int32_t> kFonts[] = {
        {"/text/fonts/off", par::kFontType},           {"/text/fonts/on", par::kFontOnType},
        {"/text/fonts/hoverOff", par::kFontHoverOffType}, {"/text/fonts/hoverOn", par::kFontHoverOnType},
        {"/text/fonts/pressedOff", par::kFontPressedOffType}, {"/text/fonts/pressedOn", par::kFontPressedOnType}};
    for (const auto& [path, parameter] : kFonts)
        if (const auto font = data::resolvePath(control, path))
            readFont(t, script, font, id, parameter);
}

// The font record holds a preset position and a custom name; the name counts only at position 0.
// Both forms end as one number in the same parameter.
void readFont(const DesignerTypes&, BScriptParser& script, const std::shared_ptr<data::Object>& font, int32_t id,
              int32_t parameter)
{
    const auto record = data::asStruct(font);
    const uint32_t preset = record->getEnum("type")->value();
    // Position 0 is "Custom"; the presets follow as fonts 0, 1, ...
    if (preset != 0) {
        // Preset position 3, for example, is stored as font 2.
        script.SetControlPar(id, parameter, static_cast<int32_t>(preset) - 1);
        return;
    }
    const std::string name = record->getString("custom")->value();
    // The number that registering the name returns is used as the font, in place of a preset's.
    script.SetControlPar(id, parameter, script.RegisterFontName(name.c_str()));
}

// The caller picks the type "show" is read with: value edits pass boolTrueType, labels and text
// edits boolFalseType. Hiding the background only adds a bit to the hide value, so this has to
// follow readCommon.
void readBackground(const DesignerTypes& t, BScriptParser& script, const ControlObject& control, int32_t id,
                    const std::shared_ptr<data::BoolScalar>& showType)
{
    const ControlRef c{&script, id};
    control->readPaths("/background/show", showType, hidePartAction(c, kHideBackground),
                       "/background/image", t.imageType, controlParStr(c, par::kPicture),
                       "/background/frameIndex", t.intType, controlParInt(c, par::kPictureState));
}

void readImage(const DesignerTypes& t, BScriptParser& script, const ControlObject& control, int32_t id)
{
    // Writes the same picture parameter as readBackground, so a control kind uses one of the two,
    // not both.
    control->readPath("/image", t.imageType, controlParStr(ControlRef{&script, id}, par::kPicture));
}

// The paths are resolved from the struct passed in, which may be a whole control or one axis of an
// XY cursor. The element tells the axes of an XY pad apart; other kinds pass 0.
void readAutomation(const DesignerTypes& t, BScriptParser& script, const ControlObject& control, int32_t id,
                    int32_t element)
{
    const ControlRef c{&script, id};
    const auto on = resolveAs<data::BoolObject>(control, "/automation/hostAutomation/on");
    // The id is written only when host automation is present and switched on; otherwise the
    // engine's automation id stays untouched.
    if (on != nullptr && on->value())
        control->readPath("/automation/hostAutomation/id", t.automationIdType,
                          clamped(t.automationIdType, controlParInt(c, par::kAutomationId, element)));
    // Disabling user assignment is stored inverted: true turns kAutomationOnOff to 0.
    control->readPaths("/automation/name", t.stringType, controlParStr(c, par::kAutomationName, element),
                       "/automation/disableUserAssign", t.boolFalseType,
                       invertedControlPar(c, par::kAutomationOnOff, element));
}

void readColors(const DesignerTypes& t, BScriptParser& script, const ControlObject& control, int32_t id)
{
    const ControlRef c{&script, id};
    // Builds the action for an alpha value, clamped to the byte type. The colours beside it are
    // passed on by their low 32 bits without a clamp.
    const auto byte = [&](int32_t parameter) { return clamped(t.byteType, controlParInt(c, parameter)); };
    control->readPaths("/colors/background", t.colorRGBType, controlParInt(c, par::kBgColor),
                       "/colors/backgroundAlpha", t.byteType, byte(par::kBgAlpha),
                       "/colors/active", t.colorRGBType, controlParInt(c, par::kOnColor),
                       "/colors/inactive", t.colorRGBType, controlParInt(c, par::kOffColor),
                       "/colors/overload", t.colorRGBType, controlParInt(c, par::kOverloadColor),
                       "/colors/peak", t.colorRGBType, controlParInt(c, par::kPeakColor),
                       "/colors/waveform", t.colorRGBType, controlParInt(c, par::kWaveColor),
                       "/colors/wavetable", t.colorRGBType, controlParInt(c, par::kWavetableColor),
                       "/colors/waveTableAlpha", t.byteType, byte(par::kWavetableAlpha),
                       "/colors/cursor", t.colorRGBType, controlParInt(c, par::kWaveCursorColor),
                       "/colors/cursorAlpha", t.byteType, byte(par::kWaveAlpha),
                       "/colors/sliceMarkers", t.colorRGBType, controlParInt(c, par::kSliceMarkersColor),
                       "/colors/gradient/waveTableEnd", t.colorRGBType, controlParInt(c, par::kWavetableEndColor),
                       "/colors/gradient/waveTableEndAlpha", t.byteType, byte(par::kWavetableEndAlpha),
                       "/colors/gradient/cursorEnd", t.colorRGBType, controlParInt(c, par::kWaveEndColor),
                       "/colors/gradient/cursorEndAlpha", t.byteType, byte(par::kWaveEndAlpha));
}

// The order is that of ValueRange: default, maximum, minimum. The three handles share one type, so
// a swap would compile unnoticed.
ValueRange readValueRange(const DesignerTypes&, const ControlObject& control)
{
    return {resolveAs<data::IntObject>(control, "/value/default"), resolveAs<data::IntObject>(control, "/value/max"),
            resolveAs<data::IntObject>(control, "/value/min")};
}

// Either handle may be empty; the caller decides what that means.
TableSteps readTableSteps(const DesignerTypes&, const ControlObject& control)
{
    return {resolveAs<data::IntObject>(control, "/steps/visible"), resolveAs<data::IntObject>(control, "/steps/total")};
}

// One number carries both facts: a maximum of 100 gives 100, or -100 for a bipolar table. Without
// a maximum the result is 0.
int32_t readTableRange(const DesignerTypes&, const ControlObject& control)
{
    const auto maximum = resolveAs<data::IntObject>(control, "/maxValue");
    const auto bipolar = resolveAs<data::BoolObject>(control, "/bipolar");
    const int32_t range = maximum != nullptr ? low32(clampToType(maximum)) : 0;
    // The engine takes a bipolar table as a negative range.
    return bipolar != nullptr && bipolar->value() ? -range : range;
}

void readSliderMouse(const DesignerTypes&, BScriptParser& script, const ControlObject& control, int32_t id)
{
    const auto orientation = resolveAs<data::EnumObject>(control, "/mouse/orientation");
    const auto scale = resolveAs<data::IntObject>(control, "/mouse/scale");
    // Direction and amount share one parameter, so with either missing nothing is written.
    if (orientation == nullptr || scale == nullptr)
        return;
    // A scale of 500 becomes -500 at orientation 0 and stays 500 at any other position.
    const int32_t amount = low32(clampToType(scale));
    // Position 0 is "Vertical": dragging up and down, which the engine takes as negative.
    script.SetControlPar(id, par::kMouseBehaviour, orientation->value() == 0 ? -amount : amount);
}

// For an XY pad the two scales go through the per-element call with element 0, since controlParInt
// looks up the control's kind; the mode takes the plain call.
void readXYMouse(const DesignerTypes& t, BScriptParser& script, const ControlObject& control, int32_t id)
{
    const ControlRef c{&script, id};
    control->readPaths("/mouse/scaleX", t.mouseScaleType, clamped(t.mouseScaleType, controlParInt(c, par::kMouseBehaviourX)),
                       "/mouse/scaleY", t.mouseScaleType, clamped(t.mouseScaleType, controlParInt(c, par::kMouseBehaviourY)),
                       "/mouse/mode", t.cursorMouseModeType, controlParEnum(c, par::kMouseMode));
}

void readXYCursorAxis(const DesignerTypes& t, BScriptParser& script, const ControlObject& cursor,
                      const std::string& field, int32_t id, int32_t element)
{
    // The axis struct stands in for a control below, so its "/automation/..." paths are resolved
    // inside the axis.
    const auto axis = data::asStruct(cursor->get(field));
    readAutomation(t, script, axis, id, element);
    script.SetXYValue(id, element, axis->getReal("value")->value());
}

// Entries are added in document order. Each value is clamped to its type before it is narrowed to
// 32 bits.
void readMenuEntries(const DesignerTypes&, BScriptParser& script, int32_t menuId,
                     const std::vector<std::shared_ptr<data::Object>>& entries)
{
    for (const auto& element : entries) {
        const auto entry = data::asStruct(element);
        const std::string text = entry->getString("string")->value();
        script.AddMenuEntry(menuId, text.c_str(), low32(clampToType(entry->getInt("value"))),
                            entry->getBool("show")->value());
    }
}

} // namespace ov::scrivo::tessaro_designer
