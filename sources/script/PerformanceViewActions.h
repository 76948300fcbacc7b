#pragma once
// What the performance-view reader does with each value it reads: one small
// callable per kind of write into the script engine, bound to the control it
// writes (its UI id), the parameter and, for the automation of an XY pad's
// axes, the element. Integers reach the engine as their low 32 bits.

#include "script/BScriptParser.h"

#include "scrivo-common/data/Object.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace ov::scrivo::tessaro_designer {

// The control parameters the view sets, numbered as the script's constants.
namespace par {
inline constexpr int32_t kPosX = 1, kPosY = 2, kWidth = 3, kHeight = 4, kGridHeight = 7, kHide = 9;
inline constexpr int32_t kDefaultValue = 13, kPicture = 14, kText = 15, kUnit = 18, kMouseBehaviour = 19;
inline constexpr int32_t kPictureState = 20, kFontType = 21, kTextPosY = 22, kTextAlignment = 23;
inline constexpr int32_t kShowArrows = 24, kBgColor = 25, kBarColor = 26, kZeroLineColor = 27, kHelp = 28;
inline constexpr int32_t kAutomationId = 29, kAutomationName = 30, kAutomationOnOff = 34, kDndFileType = 40;
inline constexpr int32_t kVertical = 41, kOffColor = 44, kOnColor = 45, kPeakColor = 46, kOverloadColor = 47;
inline constexpr int32_t kColumnWidth = 48, kMouseBehaviourX = 49, kMouseBehaviourY = 50, kMouseMode = 51;
inline constexpr int32_t kCursorPicture = 52, kZLayer = 56, kWaveColor = 57, kBgAlpha = 58;
inline constexpr int32_t kWaveCursorColor = 59, kSliceMarkersColor = 60, kParallaxX = 61, kParallaxY = 62;
inline constexpr int32_t kWtVisMode = 64, kWfVisMode = 65, kWaveAlpha = 66, kWaveEndColor = 67;
inline constexpr int32_t kWaveEndAlpha = 68, kWavetableColor = 69, kWavetableAlpha = 70;
inline constexpr int32_t kWavetableEndColor = 71, kWavetableEndAlpha = 72, kDisableTextShifting = 73;
inline constexpr int32_t kDndAcceptAudio = 74, kDndAcceptMidi = 75, kDndAcceptArray = 76;
inline constexpr int32_t kReceiveDragEvents = 77, kFontOnType = 78, kFontHoverOffType = 79;
inline constexpr int32_t kFontHoverOnType = 80, kFontPressedOffType = 81, kFontPressedOnType = 82;
inline constexpr int32_t kParentPanel = 83, kMidiExportAreaIdx = 104;
} // namespace par

// The instrument's own elements the view sets.
inline constexpr int32_t kInstIconId = 16385;
inline constexpr int32_t kInstWallpaperId = 16386;
// The part flags of the hide value: background, value display, the whole control.
inline constexpr int32_t kHideBackground = 1, kHideValue = 4, kHideAll = 16;

inline int32_t low32(long long value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

// The action with a value beyond 32 bits held to their range, not wrapped.
template <class Action>
auto clampTo32(Action action)
{
    return [action](long long value) {
        action(std::clamp<long long>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
}

// Where an action writes: the script engine and the control's UI id.
struct ControlRef {
    BScriptParser* script;
    int32_t id;
};

// Only an XY pad keeps a value per element; the others take the plain call.
inline void setControlPar(const ControlRef& c, int32_t parameter, int32_t value, int32_t element)
{
    int32_t kind = 0;
    if (c.script->FindControl(c.id, &kind) != nullptr && kind == BScriptParser::kXYKind)
        c.script->SetControlParArr(c.id, parameter, value, element);
    else
        c.script->SetControlPar(c.id, parameter, value);
}

inline auto controlParInt(ControlRef c, int32_t parameter, int32_t element = 0)
{
    return [c, parameter, element](long long value) { setControlPar(c, parameter, low32(value), element); };
}
inline auto controlParBool(ControlRef c, int32_t parameter)
{
    return [c, parameter](bool value) { c.script->SetControlPar(c.id, parameter, value ? 1 : 0); };
}
inline auto controlParEnum(ControlRef c, int32_t parameter)
{
    return [c, parameter](uint32_t index) { c.script->SetControlPar(c.id, parameter, static_cast<int32_t>(index)); };
}
inline auto invertedControlPar(ControlRef c, int32_t parameter, int32_t element = 0)
{
    return [c, parameter, element](bool value) { setControlPar(c, parameter, value ? 0 : 1, element); };
}
inline auto visibilityAction(ControlRef c)
{
    return [c](bool shown) { c.script->SetControlPar(c.id, par::kHide, shown ? 0 : kHideAll); };
}
// Adds a part flag when the part is not shown; never takes one away.
inline auto hidePartAction(ControlRef c, int32_t flag)
{
    return [c, flag](bool shown) {
        if (shown)
            return;
        const int32_t hide = c.script->GetControlParInt(c.id, par::kHide, 0);
        c.script->SetControlPar(c.id, par::kHide, hide | flag);
    };
}
inline auto enumOffsetAction(ControlRef c, int32_t parameter)
{
    return [c, parameter](uint32_t index) {
        c.script->SetControlPar(c.id, parameter, static_cast<int32_t>(index) - 1);
    };
}
inline auto twoStateModeAction(ControlRef c, int32_t parameter)
{
    return [c, parameter](uint32_t index) { c.script->SetControlPar(c.id, parameter, index == 0 ? 1 : 2); };
}
inline auto dropAcceptAction(ControlRef c, int32_t parameter)
{
    return [c, parameter](uint32_t index) {
        c.script->SetControlPar(c.id, parameter, index == 1 ? 1 : index == 2 ? 512 : 0);
    };
}
inline auto controlParStr(ControlRef c, int32_t parameter, int32_t element = 0)
{
    return [c, parameter, element](const std::string& text) {
        c.script->SetControlParStr(c.id, parameter, text.c_str(), element);
    };
}
// An empty name keeps the picture the instrument has.
inline auto instPictureAction(BScriptParser& script, int32_t pseudoId)
{
    return [&script, pseudoId](const std::string& text) {
        if (!text.empty())
            script.SetControlParStr(pseudoId, par::kPicture, text.c_str(), 0);
    };
}
inline auto instIconVisibilityAction(BScriptParser& script)
{
    return [&script](bool shown) { script.SetInstrumentPar(kInstIconId, par::kHide, shown ? 0 : kHideAll); };
}
inline auto waveformPropertyAction(ControlRef c, int32_t property)
{
    return [c, property](long long value) { c.script->SetWaveformProperty(property, c.id, low32(value), 0); };
}
inline auto viewWidthAction(BScriptParser& script)
{
    return [&script](long long value) { script.SetUIWidth(low32(value)); };
}
inline auto viewHeightAction(BScriptParser& script)
{
    return [&script](long long value) { script.SetUIHeightPixels(low32(value)); };
}
inline auto viewColorAction(BScriptParser& script)
{
    return [&script](long long value) { script.SetUIColor(low32(value)); };
}

} // namespace ov::scrivo::tessaro_designer
