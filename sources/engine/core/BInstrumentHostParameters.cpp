// The host's parameter list: number n is the first automation assignment of
// host number n in the rack. Its name, range, unit and texts are the
// engine's for the parameter or script control it drives.

#include "engine/core/BInstrument.h"

#include "engine/control/BEngineServices.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"

#include <cstdio>
#include <mutex>

namespace instrumenthostparameters {

constexpr int32_t kLastEngineId = 480;
constexpr int32_t kDynamicParameterId = 415;
constexpr int32_t kPropertyValue = 1;
constexpr int32_t kPropertyUnit = 15;

// A knob's text by its unit code.
std::string KnobText(const char* text, int32_t value, int32_t unit)
{
    if (text == nullptr || text[0] == '\0')
        return std::to_string(value);
    static constexpr const char* kSuffixes[] = {"", " dB", " Hz", " %", " ms", " oc", " st"};
    return std::string(text) + (unit >= 0 && unit < 7 ? kSuffixes[unit] : "");
}

} // namespace instrumenthostparameters

using namespace instrumenthostparameters;

bool BInstrument::FindHostAssignment(int32_t index, BAutomationObject& found)
{
    BBank* rack = GetRack();
    if (rack == nullptr || index < 0 || index >= BProgramContainer::kAutomationListCount)
        return false;
    for (int32_t s = 0; s < BBank::kSlotCount; ++s) {
        BProgramContainer* container = rack->GetSlot(s);
        if (container == nullptr)
            continue;
        std::unique_lock<std::recursive_mutex> lock(container->GetLock(), std::try_to_lock);
        if (!lock.owns_lock())
            continue;
        for (const BAutomationObject* r = container->automationLists[index].first; r != nullptr; r = r->listNext) {
            if (r->kind != BAutomationObject::kKindHostAutomation)
                continue;
            found.programIndex = r->programIndex;
            found.groupIndex = r->groupIndex;
            found.slot = r->slot;
            found.genericIndex = r->genericIndex;
            found.parameterId = r->parameterId;
            found.scriptSlot = r->scriptSlot;
            found.rangeMin = r->rangeMin;
            found.rangeMax = r->rangeMax;
            return true;
        }
    }
    return false;
}

void BInstrument::getParameterName(int32_t index, int32_t /*maxLength*/, std::string& name)
{
    BAutomationObject found;
    if (!FindHostAssignment(index, found)) {
        char text[16];
        std::snprintf(text, sizeof text, "#%03d", index);
        name = text;
        return;
    }
    char text[128] = {};
    if (found.parameterId == kDynamicParameterId) {
        const std::string dynamic = GuardedDynamicParameterName(found.programIndex, found.slot);
        std::snprintf(text, sizeof text, "%s", dynamic.empty() ? "DynParam" : dynamic.c_str());
    } else {
        BScriptControlAddress control;
        const bool scripted = DecodeScriptControlId(found.parameterId, found.slot, control);
        const int32_t scriptSlot = scripted ? control.scriptSlot : found.scriptSlot;
        // Each coordinate of an XY pad has a name of its own.
        const int32_t element = scripted && control.kind == kScriptXYPad ? found.genericIndex : 0;
        HostParameters().GetHostParameterName(text, sizeof text, found.parameterId, found.programIndex, scriptSlot,
                                              element);
    }
    name = text;
    if (const std::string programName = GuardedProgramName(found.programIndex); !programName.empty())
        name += " - " + programName;
}

void BInstrument::getParameterInfo(int32_t index, OV::AB::ParameterInfo& info)
{
    IInstrument::getParameterInfo(index, info);
    info.defaultValue = 0.5f;
    info.maximum = 1.0f;
    info.minimum = 0.0f;
    info.stepCount = 0;
    info.stepped = 0;
    BAutomationObject found;
    if (!FindHostAssignment(index, found)) {
        info.flags |= kParameterNotAssigned;
        return;
    }
    if (info.maxNameLength != 0)
        getParameterName(index, info.maxNameLength, info.name);
    info.flagA = true;
    info.valueA = 0;
    int32_t minimum = 0, maximum = 0, third = 0;
    char unit[32] = {};
    HostParameters().GetHostParameterRange(found.parameterId, found.programIndex, minimum, maximum, third, unit,
                                           sizeof unit);
    info.defaultValue = maximum != minimum ? float(third - minimum) / float(maximum - minimum) : float(third);
    info.unit = unit;
}

bool BInstrument::getParameterText(int32_t index, double normalised, std::string& text)
{
    BAutomationObject found;
    if (!FindHostAssignment(index, found)) {
        text = "n/a";
        return true;
    }
    const int32_t id = found.parameterId;
    BScriptControlAddress control;
    if (DecodeScriptControlId(id, found.slot, control)) {
        const BEngineServices& services = GetServices();
        const char* shown = services.GetScriptControlText(found.programIndex, control.scriptSlot, control.kind,
                                                          control.control);
        const auto property = [&](int32_t code) {
            return services.GetScriptControlValue(found.programIndex, control.scriptSlot, control.kind,
                                                  control.control, code, 0);
        };
        switch (control.kind) {
        case kScriptKnob: text = KnobText(shown, property(kPropertyValue), property(kPropertyUnit)); return true;
        case kScriptSlider: text = shown != nullptr ? shown : ""; return true;
        case kScriptSwitch:
            text = shown != nullptr && shown[0] != '\0' ? shown : property(kPropertyValue) > 0 ? "On" : "Off";
            return true;
        case kScriptXYPad:
            text = services.GetScriptXYLabel(found.programIndex, control.scriptSlot, control.control,
                                             found.genericIndex);
            if (text.empty()) {
                BParameterCell cell;
                GetEngineParameter(&cell, found.programIndex, id, kValueText, found.slot, -1, found.genericIndex);
                text = cell.GetText() != nullptr ? cell.GetText() : "";
            }
            return true;
        default: text = "n/a"; return false;
        }
    }
    if (id > kLastEngineId)
        return IInstrument::getParameterText(index, normalised, text);
    const float position = found.rangeMin + (found.rangeMax - found.rangeMin) * float(normalised);
    char shown[64] = {};
    HostParameters().ConvertParameterValue(shown, sizeof shown, id, kValueText, position, found.programIndex,
                                           found.groupIndex, found.slot, found.genericIndex);
    int32_t minimum = 0, maximum = 0, third = 0;
    char unit[32] = {};
    HostParameters().GetHostParameterRange(id, found.programIndex, minimum, maximum, third, unit, sizeof unit);
    text = std::string(shown) + unit;
    return true;
}
