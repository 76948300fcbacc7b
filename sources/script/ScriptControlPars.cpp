// The control-parameter built-ins and the other statements that change a
// declared control, and the front end's writes of what the user did. Run on
// the thread that runs the script: nothing here allocates but the init-only
// menu items.
#include "script/BScriptParser.h"

#include "script/BScriptVariables.h"
#include "script/ScriptControlCodes.h"
#include "script/ScriptTree.h"
#include "script/ScriptUIControls.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace script_control_pars {

// Highest parameter number the setters and getters accept. A number below 0 or above it draws
// kBadParameter, while one inside the range that has no case for the control is dropped without a
// warning.
constexpr int32_t kLastParameter = 105;
constexpr const char* kNotDeclared = "control ID was not declared!";
constexpr const char* kBadParameter = "control parameter type is not valid!";
// The automation slots of script controls: a base per kind plus the
// control's index, 512 slots per script slot 0..4.
constexpr int32_t kKnobAutomationBase = 712;
// The four bases lie 2562 apart, which leaves room for 5 script slots of 512 automation slots,
// 2560 in all, before the next kind's base begins.
constexpr int32_t kSliderAutomationBase = 3274;
constexpr int32_t kSwitchAutomationBase = 5836;
constexpr int32_t kXYAutomationBase = 8398;
constexpr int32_t kAutomationSlotsPerScript = 512;
constexpr int32_t kAutomationScriptSlots = 5;
constexpr int32_t kMaxAutomationId = 1023;

// FindControl reports these numbers and GetControl takes them, so they must stay in step with the
// control lists. The static_casts below rest on them: a wrong kind would treat one control's
// memory as another type.
enum Kind : int32_t {
    kButton = 1, kKnob = 2, kMenu = 3, kValueEdit = 4, kLabel = 5, kTable = 6, kWaveForm = 7, kWaveTable = 8,
    kSlider = 9, kTextEdit = 10, kFileSelector = 11, kSwitch = 12, kXY = 13, kLevelMeter = 14, kMouseArea = 15,
    kPanel = 16,
};

// Lifts negative settings to 0 and leaves the rest as they are: -3 gives 0, 7 gives 7. There is no
// upper limit.
int32_t NonNegative(int32_t value)
{
    return value < 0 ? 0 : value;
}

// Any negative value gives opaque white, 0xFFFFFFFF. Other values are taken bit for bit, top byte
// included, so 0x00FF0000 keeps an alpha byte of 0.
uint32_t ColourOrWhite(int32_t value)
{
    return value < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// Cuts the text to size - 1 bytes and ends it with a zero. With a size of 4, "Knob" arrives as
// "Kno". The text must not be null, and a size of 0 leaves the buffer untouched.
void Copy(const char* text, char* out, size_t size)
{
    if (size == 0)
        return;
    const size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, length);
    out[length] = 0;
}

// Measures the text with strlen, so it must be zero-terminated and not null; the storing itself is
// left to StoreScriptText.
void StoreText(BPoolString& target, const char* text)
{
    StoreScriptText(target, text, std::strlen(text));
}

// Replaces the low 24 bits and keeps the alpha byte: 0x80112233 with 0x445566 gives 0x80445566.
// Whatever the caller has in the top byte of rgb is masked off.
uint32_t WithColour(uint32_t colour, int32_t rgb)
{
    return (colour & 0xFF000000u) | (static_cast<uint32_t>(rgb) & 0xFFFFFFu);
}

// The counterpart of WithColour: it keeps the low 24 bits and replaces the top byte. Just the low
// 8 bits of alpha survive the shift, so 128 gives 0x80 and 256 gives 0.
uint32_t WithAlpha(uint32_t colour, int32_t alpha)
{
    return (colour & 0xFFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
}

// A wavetable's two gradients: a start colour or alpha set carries the whole
// start over to the end; an end setting changes the end alone.
void SetWaveTablePar(BScriptParser::UIWaveTableControl& w, int32_t parameter, int32_t value)
{
    switch (parameter) {
    // The end colour takes the new start colour with the start's alpha. From a start of 0xFF102030
    // and an end of 0x40000000, the value 0xAABBCC makes both 0xFFAABBCC, and the end's own alpha
    // is gone. A script that wants a different end must therefore set it after the start.
    case 57: w.waveColour = w.waveEndColour = WithColour(w.waveColour, value); break;
    case 66: w.waveColour = w.waveEndColour = WithAlpha(w.waveColour, value); break;
    case 69: w.wavetableColour = w.wavetableEndColour = WithColour(w.wavetableColour, value); break;
    case 70: w.wavetableColour = w.wavetableEndColour = WithAlpha(w.wavetableColour, value); break;
    case 67: w.waveEndColour = WithColour(w.waveEndColour, value); break;
    case 68: w.waveEndColour = WithAlpha(w.waveEndColour, value); break;
    case 71: w.wavetableEndColour = WithColour(w.wavetableEndColour, value); break;
    case 72: w.wavetableEndColour = WithAlpha(w.wavetableEndColour, value); break;
    case 58: w.backgroundColour = WithAlpha(w.backgroundColour, value); break;
    case 61: w.parallaxX = value; break;
    case 62: w.parallaxY = value; break;
    case 63: w.zoneId = value; break;
    // SetControlPar sends a fixed list of numbers here, and 64 is the one left over for this
    // branch. A new number added to that list without a case above would overwrite the display
    // mode.
    default: w.displayMode = value; break;
    }
}

} // namespace script_control_pars

// Sets one integer parameter of one control. The checks run in order: instrument pseudo ids go
// elsewhere, an unknown control warns, then a bad parameter number warns. Cases that do not fit
// the control's kind return at once, so nothing is marked as changed; those that break out reach
// the marks at the end.
void BScriptParser::SetControlPar(int32_t uiId, int32_t parameter, int32_t value)
{
    using namespace script_control_pars;
    if (IsInstrumentPseudoId(uiId)) {
        SetInstrumentPar(uiId, parameter, value);
        return;
    }
    int32_t kind = 0;
    UIControl* c = FindControl(uiId, &kind);
    if (c == nullptr) {
        ReportRuntimeWarning(kNotDeclared);
        return;
    }
    if (parameter < 0 || parameter > kLastParameter) {
        ReportRuntimeWarning(kBadParameter);
        return;
    }
    const bool init = runKind_ == kInitCallback;
    // Two separate signals for the end of the method: changed leads to MarkValuesChanged and is on
    // unless a case turns it off, layout leads to MarkLayoutChanged and is off unless a case turns
    // it on.
    bool changed = true;
    bool layout = false;
    // Setting any pixel position or size switches the whole control to pixel placement. The grid
    // fields keep their former values, since the pixel cases do not convert back to the grid.
    const auto toPixels = [&] {
        c->pixelPlacement = true;
        layout = true;
    };
    // Switches the control back to the grid. The grid cases write both the grid field and the
    // pixel field derived from it, so the two agree for the dimension being set.
    const auto toGrid = [&] {
        c->pixelPlacement = false;
        layout = true;
    };
    switch (parameter) {
    case 1:
        c->x = std::clamp(value, 0, 1000);
        toPixels();
        break;
    case 2:
        c->y = std::clamp(value, 0, 750);
        toPixels();
        break;
    case 3:
        // Knobs ignore a width, and below also a height or a grid size. The return comes before
        // toPixels, so an ignored setting does not change the placement mode either.
        if (kind == kKnob)
            return;
        c->width = std::clamp(value, 0, 1000);
        toPixels();
        break;
    case 4:
        if (kind == kKnob || kind == kValueEdit)
            return;
        c->height = std::clamp(value, 0, 750);
        toPixels();
        break;
    case 5: {
        // The script counts columns from 1 and the control stores them from 0. A value of 3 gives
        // gridX 2 and x of two column widths; 0 and negative values are raised to 1 and end in the
        // first column.
        const int32_t n = std::clamp(value, 1, UIControl::kGridColumns);
        c->gridX = n - 1;
        c->x = (n - 1) * UIControl::kColumnWidth;
        toGrid();
        break;
    }
    case 6: {
        const int32_t n = std::clamp(value, 1, UIControl::kGridRows);
        c->gridY = n - 1;
        c->y = (n - 1) * UIControl::kRowHeight;
        toGrid();
        break;
    }
    case 7:
    case 8: {
        if (kind == kKnob)
            return;
        const int32_t n = std::clamp(value, 1, UIControl::kGridColumns);
        if (parameter == 8) {
            c->gridWidth = n;
            c->width = n * UIControl::kColumnWidth;
        } else {
            c->gridHeight = n;
            c->height = n * UIControl::kRowHeight;
        }
        toGrid();
        break;
    }
    case 9: {
        // Just the low byte counts, and anything above 32 in it hides the whole control: 40 and -1
        // (low byte 255) both do, while 256 has a low byte of 0 and hides nothing.
        const int32_t low = value & 0xFF;
        c->hideFlags = static_cast<uint8_t>(low > 32 ? UIControl::kHideWhole : low);
        layout = true;
        break;
    }
    // Stores the value under the rules of the control's kind. SetControlValueFromUI ends here too,
    // so a user's move and a script's write get the same limits. Kinds that are not listed return
    // without marking a change.
    case 12:
        switch (kind) {
        case kButton: case kSwitch: case kWaveForm: case kWaveTable:
            // Two-state kinds store 1 for any value above 0 and 0 otherwise, so 127 becomes 1 and
            // -1 becomes 0.
            c->value = value > 0 ? 1 : 0;
            break;
        case kMenu:
            // A menu's value is stored as given and is not compared with the values of its items.
            c->value = value;
            break;
        case kKnob: {
            const auto& k = static_cast<UIKnobControl&>(*c);
            // The min and max pair is defined even when the minimum is above the maximum, which a
            // control may have; std::clamp requires its bounds in order.
            c->value = std::min(std::max(value, k.minimum), k.maximum);
            break;
        }
        case kValueEdit: {
            const auto& e = static_cast<UIValueEditControl&>(*c);
            c->value = std::min(std::max(value, e.minimum), e.maximum);
            break;
        }
        case kSlider: {
            const auto& s = static_cast<UISliderControl&>(*c);
            c->value = std::min(std::max(value, s.minimum), s.maximum);
            break;
        }
        default:
            return;
        }
        break;
    case 13:
        // A new default does not move the control, so no value change is reported. A default
        // outside the range is dropped silently here, whereas SetKnobDefault warns and clamps.
        changed = false;
        if (kind == kKnob) {
            auto& k = static_cast<UIKnobControl&>(*c);
            if (value >= k.minimum && value <= k.maximum)
                k.defaultValue = value;
        } else if (kind == kSlider) {
            auto& s = static_cast<UISliderControl&>(*c);
            if (value >= s.minimum && value <= s.maximum)
                s.defaultValue = value;
        }
        break;
    case 18:
        // Units run from 0 to 6 and others are dropped without a warning. The set_knob_unit
        // statement replaces a bad unit with 0 before it calls this.
        if (kind != kKnob || value < 0 || value > 6)
            return;
        static_cast<UIKnobControl&>(*c).unit = value;
        break;
    case 19:
        if (kind != kSlider)
            return;
        static_cast<UISliderControl&>(*c).mouseBehaviour = std::clamp(value, -5000, 5000);
        break;
    case 20:
        switch (kind) {
        case kValueEdit: static_cast<UIValueEditControl&>(*c).pictureState = NonNegative(value); break;
        case kTable: static_cast<UITableControl&>(*c).pictureState = NonNegative(value); break;
        case kTextEdit: static_cast<UITextEditControl&>(*c).pictureState = NonNegative(value); break;
        case kXY: static_cast<UIXYControl&>(*c).pictureState = NonNegative(value); break;
        case kLabel: static_cast<UILabelControl&>(*c).pictureState = NonNegative(value); break;
        default: return;
        }
        break;
    case 21:
        switch (kind) {
        // Menus and switches are cast to the button type here and in the cases that follow, which
        // is valid because both derive from it. A kind that does not must have its own line.
        case kButton: case kMenu: case kSwitch: static_cast<UIButtonControl&>(*c).fontType = NonNegative(value); break;
        case kValueEdit: static_cast<UIValueEditControl&>(*c).fontType = NonNegative(value); break;
        case kTextEdit: static_cast<UITextEditControl&>(*c).fontType = NonNegative(value); break;
        case kFileSelector: static_cast<UIFileSelectorControl&>(*c).fontType = NonNegative(value); break;
        case kLabel: static_cast<UILabelControl&>(*c).fontType = NonNegative(value); break;
        default: return;
        }
        break;
    case 22:
        switch (kind) {
        case kButton: case kMenu: case kSwitch: static_cast<UIButtonControl&>(*c).textOffsetY = NonNegative(value); break;
        case kValueEdit: static_cast<UIValueEditControl&>(*c).textOffsetY = NonNegative(value); break;
        case kTextEdit: static_cast<UITextEditControl&>(*c).textOffsetY = NonNegative(value); break;
        case kLabel: static_cast<UILabelControl&>(*c).textOffsetY = NonNegative(value); break;
        default: return;
        }
        break;
    case 23:
        switch (kind) {
        case kButton: case kMenu: case kSwitch: static_cast<UIButtonControl&>(*c).textAlignment = NonNegative(value); break;
        case kTextEdit: static_cast<UITextEditControl&>(*c).textAlignment = NonNegative(value); break;
        case kLabel: static_cast<UILabelControl&>(*c).textAlignment = NonNegative(value); break;
        default: return;
        }
        break;
    case 24:
        if (kind != kValueEdit)
            return;
        static_cast<UIValueEditControl&>(*c).showArrows = value >= 1 ? 1 : 0;
        // Showing or hiding the arrows is stored without reporting a value change.
        changed = false;
        break;
    // What a colour means depends on the kind. Tables take whole colours with negative values as
    // white, level meters take the raw bits, and wavetables and waveform backgrounds keep their
    // alpha byte and change the rest. For tables and waveforms, just the background (25) reports a
    // change; the bar and zero line colours are stored quietly.
    case 25: case 26: case 27:
        if (kind == kTable) {
            auto& t = static_cast<UITableControl&>(*c);
            (parameter == 25 ? t.backgroundColour : parameter == 26 ? t.barColour : t.zeroLineColour) =
                ColourOrWhite(value);
            changed = parameter == 25;
        } else if (kind == kLevelMeter && parameter == 25) {
            static_cast<UILevelMeterControl&>(*c).backgroundColour = static_cast<uint32_t>(value);
        } else if (kind == kWaveTable && parameter == 25) {
            uint32_t& background = static_cast<UIWaveTableControl&>(*c).backgroundColour;
            background = WithColour(background, value);
        } else if (kind == kWaveForm && parameter != 27) {
            auto& w = static_cast<UIWaveFormControl&>(*c);
            if (parameter == 25)
                w.backgroundColour = (w.backgroundColour & 0xFF000000u) | (static_cast<uint32_t>(value) & 0xFFFFFFu);
            else
                w.barColour = ColourOrWhite(value);
            changed = parameter == 25;
        } else {
            return;
        }
        break;
    case 35:
        if (kind != kValueEdit)
            return;
        static_cast<UIValueEditControl&>(*c).valueOffsetY = NonNegative(value);
        break;
    case 34:
        // A control without automation data is passed over silently. This test comes before the
        // one for the init callback, so such a control draws no warning in other callbacks.
        if (c->GetAutomation() == nullptr)
            return;
        if (!init) {
            ReportRuntimeWarning("CONTROL_PAR_AUTOMATION_ONOFF: only allowed in the init callback!");
            return;
        }
        c->GetAutomation()->automationAllowed = value != 0;
        break;
    case 41: case 42: case 43: case 44: case 45: case 46: case 47: {
        if (kind != kLevelMeter)
            return;
        auto& m = static_cast<UILevelMeterControl&>(*c);
        switch (parameter) {
        case 41: m.vertical = value != 0; break;
        case 42: m.rangeMinimum = std::clamp(value, 0, 1000000); break;
        case 43: m.rangeMaximum = std::clamp(value, 0, 1000000); break;
        case 44: m.offColour = static_cast<uint32_t>(value); break;
        case 45: m.onColour = static_cast<uint32_t>(value); break;
        case 46: m.peakColour = static_cast<uint32_t>(value); break;
        default: m.overloadColour = static_cast<uint32_t>(value); break;
        }
        break;
    }
    case 37:
    case 48: {
        if (kind != kFileSelector)
            return;
        // File type and column width are fixed once the init callback has ended; later calls warn
        // and leave the selector as it was.
        if (!init) {
            ReportRuntimeWarning(parameter == 37 ? "$CONTROL_PAR_FILE_TYPE may only be called in the init-callback!"
                                                 : "$CONTROL_PAR_COLUMN_WIDTH may only be called in the init-callback!");
            return;
        }
        auto& selector = static_cast<UIFileSelectorControl&>(*c);
        if (parameter == 37)
            selector.fileType = NonNegative(value);
        else
            selector.columnWidth = value;
        // A new file type is reported as a change, a new column width is not.
        changed = parameter == 37;
        break;
    }
    case 56:
        if (!init) {
            ReportRuntimeWarning("The control parameter $CONTROL_PAR_Z_LAYER can only be used in the init callback!");
            return;
        }
        // Three layers exist: -1, 0 and 1. Values beyond them are pulled to the nearest one after
        // a warning, so 5 ends as 1, and the setting still takes effect.
        if (value < -1) {
            ReportRuntimeWarning("The z-layer value is smaller than -1. It will be clipped to -1 !");
            value = -1;
        } else if (value > 1) {
            ReportRuntimeWarning("The z-layer value is bigger than 1. It will be clipped to 1 !");
            value = 1;
        }
        c->zLayer = value;
        layout = true;
        break;
    case 73:
        if (kind != kButton && kind != kSwitch)
            return;
        {
            auto& b = static_cast<UIButtonControl&>(*c);
            // Disabling text shifting is one-way: once it is set, a 0 is refused with a warning. A
            // 0 sent while shifting is still enabled passes and changes nothing.
            if (b.textShiftingDisabled && value == 0) {
                ReportRuntimeWarning("Re-enabling text shifting is not allowed.");
                return;
            }
            b.textShiftingDisabled = value != 0;
        }
        break;
    case 78: case 79: case 80: case 81: case 82:
        if (kind != kButton && kind != kMenu && kind != kSwitch)
            return;
        // Parameters 78 to 82 map to elements 0 to 4, so stateFontTypes needs at least five
        // elements. Adding a case label above without enlarging it would write past its end.
        static_cast<UIButtonControl&>(*c).stateFontTypes[static_cast<size_t>(parameter - 78)] = NonNegative(value);
        break;
    case 29:
        // Passes -1 as the entry, since a plain set_control_par carries no element index. An XY
        // pad needs one and is turned away inside; its ids come through SetControlParArr.
        SetAutomationId(*c, kind, value, -1);
        return;
    case 83: {
        // A value of 0 takes the control out of its panel, so it skips the checks. Any other value
        // must name a declared variable that belongs to a panel.
        if (value != 0) {
            if (GetUserVariable(value) == nullptr) {
                ReportRuntimeWarning("The panel-id is not valid!");
                return;
            }
            int32_t targetKind = 0;
            const UIControl* target = FindControl(value, &targetKind);
            if (target == nullptr || targetKind != kPanel) {
                ReportRuntimeWarning("Control can only be added to a panel!");
                return;
            }
            // Climbs from the new parent towards the top. If panel B sits in A and A is now to go
            // into B, the walk visits B, then A, finds the control itself and refuses. Putting a
            // panel into itself is caught at the first step. The step limit ends the loop even if
            // the parent chain were already circular. Other kinds cannot be parents, so they need
            // no walk.
            if (kind == kPanel) {
                // A panel may not end up inside itself.
                for (int32_t walk = value, steps = 0; walk != 0 && steps <= kMaxControlsPerKind; ++steps) {
                    if (walk == c->uiId) {
                        ReportRuntimeWarning("This panel cannot be added! It's already a parent panel. A circle "
                                             "would be created then.");
                        return;
                    }
                    const UIControl* up = FindControl(walk);
                    walk = up != nullptr ? up->parentPanel : 0;
                }
            }
        }
        c->parentPanel = value;
        layout = true;
        break;
    }
    case 40:
        if (kind != kLabel)
            return;
        static_cast<UILabelControl&>(*c).dragBehaviour = value;
        break;
    case 104:
        if (kind != kLabel)
            return;
        static_cast<UILabelControl&>(*c).exportArea = value;
        break;
    case 74: case 75: case 76: case 77: {
        if (kind != kMouseArea)
            return;
        auto& a = static_cast<UIMouseArea&>(*c);
        if (parameter == 77)
            a.receiveDragEvents = value >= 1;
        else
            (parameter == 74 ? a.acceptAudio : parameter == 75 ? a.acceptMidi : a.acceptArrays) =
                std::clamp(value, 0, 512);
        break;
    }
    case 57: case 58: case 61: case 62: case 63: case 64: case 66: case 67: case 68: case 69: case 70: case 71:
    case 72:
        // A wavetable takes every number in this list. A waveform shares just 57 and 58 and falls
        // through to its own case; the other numbers mean nothing to it, and other kinds are
        // turned away there.
        if (kind == kWaveTable) {
            SetWaveTablePar(static_cast<UIWaveTableControl&>(*c), parameter, value);
            break;
        }
        if (parameter != 57 && parameter != 58)
            return;
        [[fallthrough]];
    case 59: case 60: case 65: {
        if (kind != kWaveForm)
            return;
        auto& w = static_cast<UIWaveFormControl&>(*c);
        const uint32_t rgb = static_cast<uint32_t>(value) & 0xFFFFFFu;
        switch (parameter) {
        case 57: w.waveColour = rgb; break;
        // For a waveform, 58 replaces the alpha byte of the background and leaves its colour, the
        // reverse of 25, which replaces the colour and leaves the alpha. The wave, cursor and
        // marker colours are stored with a top byte of 0.
        case 58: w.backgroundColour = (w.backgroundColour & 0xFFFFFFu) | (static_cast<uint32_t>(value) << 24); break;
        case 59: w.waveCursorColour = rgb; break;
        case 60: w.sliceMarkerColour = rgb; break;
        default: w.displayMode = value; break;
        }
        break;
    }
    case 49: case 50: case 51: case 53:
        // 52 is absent from this group because it is the cursor picture, a text that
        // SetControlParStr handles for each entry.
        if (kind == kXY) {
            auto& p = static_cast<UIXYControl&>(*c);
            (parameter == 49 ? p.mouseBehaviourX : parameter == 50 ? p.mouseBehaviourY
                                                 : parameter == 51 ? p.mouseMode : p.activeIndex) = value;
        } else {
            return;
        }
        break;
    default:
        // Parameters this kind does not take, and those of other built-ins.
        return;
    }
    // Reached by the cases that broke out of the switch. A position or size change sets both
    // marks, because changed stays on beside layout.
    if (layout)
        MarkLayoutChanged();
    if (changed)
        MarkValuesChanged();
}

// Registers a host automation id for one control, or for one entry of an XY pad. The slot number
// handed to the host is built from the kind's base, the script slot and the control's index, so
// all three are checked before the sum is formed.
void BScriptParser::SetAutomationId(UIControl& control, int32_t kind, int32_t id, int32_t entry)
{
    using namespace script_control_pars;
    // One warning covers both refusals: a callback other than init, and a script that is a multi
    // script.
    if (runKind_ != kInitCallback || IsMultiScript()) {
        ReportRuntimeWarning("CONTROL_PAR_AUTOMATION_ID: is only allowed in an init-callback in an instrument-script!");
        return;
    }
    int32_t base = 0;
    switch (kind) {
    case kKnob: base = kKnobAutomationBase; break;
    case kSlider: base = kSliderAutomationBase; break;
    case kSwitch: base = kSwitchAutomationBase; break;
    case kXY: base = kXYAutomationBase; break;
    default: return;
    }
    // The control's index in its list is what its variable holds.
    const VariableBase* variable = GetUserVariable(control.uiId);
    // SetControlPar may write the control's own value, but this variable must keep the list index.
    // If it held anything else, the id would land in another control's automation slot.
    const int32_t index = variable != nullptr ? static_cast<const Variable*>(variable)->value : 0;
    // Ids above 1023, the 999th control on and script slots the panels do not address have none.
    if (id < 0 || id > kMaxAutomationId || index >= kMaxControlsPerKind || ownerScriptSlot_ < 0 ||
        ownerScriptSlot_ >= kAutomationScriptSlots)
        return;
    if (kind == kXY) {
        auto& pad = static_cast<UIXYControl&>(control);
        // An XY pad has one id per entry, so the entry must lie in 0 to valueCount - 1. The id is
        // also kept in the pad itself, while for the other kinds it goes to the host alone.
        if (entry < 0 || entry >= pad.valueCount)
            return;
        pad.entries[static_cast<size_t>(entry)].automationId = id;
    } else {
        entry = -1;
    }
    // Knob 3 in script slot 1 gives 712 + 512 * 1 + 3 = 1227. Entries of one XY pad share this
    // number and are told apart by the entry argument, which is -1 for the other kinds.
    Host().AddScriptAutomation(ownerSlot_, ownerScriptSlot_, base + kAutomationSlotsPerScript * ownerScriptSlot_ + index,
                               id, entry);
}

// The form with an element index, open to menus, tables and XY pads. Which parameters use the
// index depends on the kind: for a table it is the value (12), for a pad the automation id (29)
// and the hide flags (9).
void BScriptParser::SetControlParArr(int32_t uiId, int32_t parameter, int32_t value, int32_t index)
{
    using namespace script_control_pars;
    int32_t kind = 0;
    UIControl* c = FindControl(uiId, &kind);
    if (c == nullptr) {
        ReportRuntimeWarning(kNotDeclared);
        return;
    }
    if (kind != kMenu && kind != kTable && kind != kXY) {
        ReportRuntimeWarning("set_control_par_arr() is not allowed here!");
        return;
    }
    if (parameter < 0 || parameter > kLastParameter) {
        ReportRuntimeWarning(kBadParameter);
        return;
    }
    if (kind == kXY) {
        if (parameter == 29) {
            SetAutomationId(*c, kind, value, index);
            return;
        }
        // Other pad parameters act on the pad as a whole. SetControlPar applies them first; hide
        // flags then continue below to reach the single entry.
        SetControlPar(uiId, parameter, value);
        auto& pad = static_cast<UIXYControl&>(*c);
        if (parameter == 9 && index >= 0 && index < pad.valueCount) {
            int32_t& flags = pad.entries[static_cast<size_t>(index)].flags;
            // Just bit 0x20 belongs to the entry. A value of 32 sets it, 0 clears it, and the
            // entry's remaining flags are kept.
            flags = (flags & ~0x20) | (value & 0x20);
            MarkValuesChanged();
        }
        return;
    }
    if (kind == kTable && parameter == 12) {
        auto& table = static_cast<UITableControl&>(*c);
        if (index < 0 || index >= table.size)
            return;
        // A range of 100 allows 0 to 100; a negative range of -50 stands for both directions and
        // allows -50 to 50. SetControlValueFromUI uses the same rule, so the two must change
        // together.
        const int32_t low = table.range >= 0 ? 0 : table.range;
        const int32_t high = table.range >= 0 ? table.range : -table.range;
        table.columns[static_cast<size_t>(index)] = std::clamp(value, low, high);
        MarkValuesChanged();
    }
}

// Sets one text parameter. An undeclared id and a declared variable that is no control draw
// separate warnings. A parameter that does not fit the kind is ignored silently, as are numbers
// outside 14 to 55, the span the cases below cover.
void BScriptParser::SetControlParStr(int32_t uiId, int32_t parameter, const char* text, int32_t index)
{
    using namespace script_control_pars;
    if (IsInstrumentPseudoId(uiId)) {
        SetInstrumentParStr(uiId, parameter, text);
        return;
    }
    if (uiId < kFirstUserVariableId || GetUserVariable(uiId) == nullptr) {
        ReportRuntimeWarning("control ID was not declared");
        return;
    }
    int32_t kind = 0;
    UIControl* c = FindControl(uiId, &kind);
    if (c == nullptr) {
        ReportRuntimeWarning(kNotDeclared);
        return;
    }
    if (parameter < 14 || parameter > 55)
        return;
    bool changed = true;
    switch (parameter) {
    case 14: {
        // The switch just picks which picture field to write, so the storing happens in one place.
        // Kinds without a case leave the method before the null pointer could be used.
        BPoolString* picture = nullptr;
        switch (kind) {
        case kButton: case kMenu: case kSwitch: picture = &static_cast<UIButtonControl&>(*c).picture; break;
        case kValueEdit: picture = &static_cast<UIValueEditControl&>(*c).picture; break;
        case kTable: picture = &static_cast<UITableControl&>(*c).picture; break;
        case kSlider: picture = &static_cast<UISliderControl&>(*c).picture; break;
        case kTextEdit: picture = &static_cast<UITextEditControl&>(*c).picture; break;
        case kXY: picture = &static_cast<UIXYControl&>(*c).picture; break;
        case kLabel: picture = &static_cast<UILabelControl&>(*c).picture; break;
        case kWaveForm: picture = &static_cast<UIWaveFormControl&>(*c).picture; break;
        default: return;
        }
        StoreText(*picture, text);
        break;
    }
    case 15:
    case 16: {
        // 15 replaces the text and 16 adds a line to it. Which field receives it depends on the
        // kind and is settled in the called method.
        SetControlTextByStatement(*c, kind, text, parameter == 16);
        break;
    }
    case 17:
        if (kind == kKnob)
            StoreText(static_cast<UIKnobControl&>(*c).label, text);
        else if (kind == kSlider)
            StoreText(static_cast<UISliderControl&>(*c).label, text);
        else if (kind == kSwitch)
            StoreText(static_cast<UISwitchControl&>(*c).label, text);
        else if (kind == kXY && index >= 0 && index < static_cast<UIXYControl&>(*c).valueCount)
            StoreText(static_cast<UIXYControl&>(*c).entries[static_cast<size_t>(index)].label, text);
        else
            return;
        break;
    case 30: {
        changed = false;
        const auto rename = [&](BPoolString& name, bool& set) {
            // An unchanged name is not stored again. The flag is tested as well, because a name
            // given for the first time must count as set by the script even if it equals the text
            // already there.
            if (set && std::strcmp(name.c_str(), text) == 0)
                return;
            StoreText(name, text);
            set = true;
        };
        if (UIAutomatable* automation = c->GetAutomation())
            rename(automation->automationName, automation->automationNameSet);
        else if (kind == kXY && index >= 0 && index < static_cast<UIXYControl&>(*c).valueCount) {
            auto& entry = static_cast<UIXYControl&>(*c).entries[static_cast<size_t>(index)];
            rename(entry.automationName, entry.automationNameSet);
        }
        break;
    }
    case 28:
        // The help text goes to the host rather than into the control, so the method returns
        // without marking a change.
        SetControlHelpText(*c, kind, text);
        return;
    case 36:
        if (kind != kFileSelector)
            return;
        // The panel lists only the instrument's own folders. The check reads
        // the disk, which the init callback may: it runs off the audio thread.
        if (runKind_ == kInitCallback && Host().ResolveScriptPanelPath(ownerSlot_, text).empty()) {
            ReportRuntimeWarning(script_controls::kSelectorFolderRefused);
            return;
        }
        StoreText(static_cast<UIFileSelectorControl&>(*c).basePath, text);
        // Stays set until TakeFileSelectorChanged reads it, so setting the path several times in
        // between is reported as one change.
        static_cast<UIFileSelectorControl&>(*c).basePathChanged = true;
        MarkLayoutChanged();
        changed = false;
        break;
    case 55: {
        if (kind != kFileSelector)
            return;
        if (runKind_ != kInitCallback) {
            ReportRuntimeWarning("$CONTROL_PAR_FILEPATH may only be used in the init-callback!");
            return;
        }
        // A file outside the instrument's folders is, for the script, none.
        const std::filesystem::path file = Host().ResolveScriptPanelPath(ownerSlot_, text);
        // The error code overload makes a failed disk query come back as false instead of an
        // exception, so an unreadable file ends in the warning below.
        std::error_code error;
        if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
            ReportRuntimeWarning("$CONTROL_PAR_FILEPATH: file does not exist!");
            return;
        }
        auto& selector = static_cast<UIFileSelectorControl&>(*c);
        // The path is kept as the script wrote it, while name and stem come from the resolved
        // file. For a file Kick.wav the name is "Kick.wav" and the stem "Kick". The three are
        // written together so that they describe the same file.
        StoreText(selector.filePath, text);
        StoreText(selector.fileName, file.filename().string().c_str());
        StoreText(selector.fileStem, file.stem().string().c_str());
        fileSelectorsReselect_ = true;
        return;
    }
    case 52:
        if (kind != kXY || index < 0 || index >= static_cast<UIXYControl&>(*c).valueCount)
            return;
        StoreText(static_cast<UIXYControl&>(*c).entries[static_cast<size_t>(index)].cursorPicture, text);
        break;
    default:
        return;
    }
    if (changed)
        MarkValuesChanged();
}

void BScriptParser::SetControlHelpText(const UIControl& c, int32_t kind, const char* text)
{
    if (runKind_ != kInitCallback) {
        ReportRuntimeWarning("set_control_help(): only allowed in the init callback!");
        return;
    }
    // The host knows help texts by kind and list index, not by control, so the index is found by
    // comparing addresses. The kind must be the control's own, or nothing matches and the text is
    // dropped.
    for (int32_t index = 0; index < GetControlCount(kind); ++index)
        if (GetControl(kind, index) == &c) {
            Host().SetScriptControlHelp(ownerSlot_, ownerScriptSlot_, kind, index, text);
            return;
        }
}

// Serves set_text, add_text_line and the text edits coming from the panel. Labels and text edits
// have a text field; buttons, switches, knobs and value edits show their name, so that is what
// changes. Other kinds return without marking anything.
void BScriptParser::SetControlTextByStatement(UIControl& c, int32_t kind, const char* text, bool addLine)
{
    using namespace script_control_pars;
    switch (kind) {
    case kLabel: {
        auto& label = static_cast<UILabelControl&>(c);
        // Adding a line works just for labels more than one grid row high. On a one-row label, and
        // on the other kinds, it replaces the text.
        if (addLine && label.gridHeight > 1) {
            // A multi-line label gathers its lines.
            char joined[MPrsStringExpr::kMaxText + 1];
            const char* old = label.text.c_str();
            // The lines are joined in a local buffer because old points into the label's own text,
            // which StoreText is about to overwrite. "One" and "Two" become "One\nTwo", 7 bytes;
            // an empty label gets no leading line break. Text beyond kMaxText bytes is cut off,
            // and at never passes sizeof(joined) - 1, so the subtraction below cannot wrap.
            const size_t used = std::min(std::strlen(old), sizeof(joined) - 1);
            std::memcpy(joined, old, used);
            size_t at = used;
            if (used > 0 && at < sizeof(joined) - 1)
                joined[at++] = '\n';
            const size_t more = std::min(std::strlen(text), sizeof(joined) - 1 - at);
            std::memcpy(joined + at, text, more);
            joined[at + more] = 0;
            StoreText(label.text, joined);
        } else {
            StoreText(label.text, text);
        }
        break;
    }
    case kTextEdit:
        StoreText(static_cast<UITextEditControl&>(c).text, text);
        break;
    case kButton:
    case kSwitch:
    case kKnob:
    case kValueEdit:
        StoreText(c.name, text);
        break;
    default:
        return;
    }
    MarkValuesChanged();
}

// Reads a parameter as an integer. Failures warn and give 0, and so does a parameter that holds
// text or has no value, though without a warning.
int32_t BScriptParser::GetControlParInt(int32_t uiId, int32_t parameter, int32_t index)
{
    using namespace script_control_pars;
    if (IsInstrumentPseudoId(uiId))
        return GetInstrumentPar(uiId, parameter);
    const UIControl* c = FindControl(uiId);
    if (c == nullptr) {
        ReportRuntimeWarning(kNotDeclared);
        return 0;
    }
    if (parameter < 0 || parameter > kLastParameter) {
        ReportRuntimeWarning(kBadParameter);
        return 0;
    }
    // An index of 0 or more asks for the element first. If the control has nothing for that
    // element, the value of the whole control is used instead, so an index given to a parameter
    // without elements does no harm.
    ControlParValue value = index >= 0 ? c->GetControlParAt(parameter, index) : ControlParValue::None();
    if (value.kind == ControlParValue::kNone)
        value = c->GetControlPar(parameter);
    switch (value.kind) {
    case ControlParValue::kBool:
    case ControlParValue::kInt: return value.integer;
    // The fraction is cut towards zero: 0.75 reads as 0 and 2.9 as 2.
    case ControlParValue::kReal: return static_cast<int32_t>(value.real);
    default: return 0;
    }
}

void BScriptParser::GetControlParStr(int32_t uiId, int32_t parameter, int32_t index, char* out, size_t size)
{
    using namespace script_control_pars;
    // Emptied first, so each early return below leaves a valid empty string instead of whatever
    // the buffer held.
    Copy("", out, size);
    if (IsInstrumentPseudoId(uiId)) {
        GetInstrumentParStr(uiId, parameter, out, size);
        return;
    }
    const UIControl* c = FindControl(uiId);
    if (c == nullptr) {
        ReportRuntimeWarning(kNotDeclared);
        return;
    }
    if (parameter < 0 || parameter > kLastParameter) {
        ReportRuntimeWarning(kBadParameter);
        return;
    }
    // Help texts live in the host, so GetControlPar is not asked for them. They are gathered in a
    // std::string, which may allocate, and are readable in the init callback alone.
    if (parameter == 28) {
        if (runKind_ != kInitCallback) {
            ReportRuntimeWarning("get_control_par_str(.., $CONTROL_PAR_HELP) is only allowed in the init callback!");
            return;
        }
        int32_t kind = 0;
        FindControl(uiId, &kind);
        std::string help;
        for (int32_t at = 0; at < GetControlCount(kind); ++at)
            if (GetControl(kind, at) == c && Host().FindScriptControlHelp(ownerSlot_, ownerScriptSlot_, kind, at, help))
                Copy(help.c_str(), out, size);
        return;
    }
    ControlParValue value = index >= 0 ? c->GetControlParAt(parameter, index) : ControlParValue::None();
    if (value.kind == ControlParValue::kNone)
        value = c->GetControlPar(parameter);
    // Numbers are not turned into text here: a parameter that is not text leaves the empty string.
    if (value.kind == ControlParValue::kText && value.text != nullptr)
        Copy(value.text, out, size);
}

// Takes a change made by the user, addressed by kind and list index instead of by the script's id.
// Tables and waveforms are written one element at a time; other kinds go through the value
// parameter of SetControlPar.
void BScriptParser::SetControlValueFromUI(int32_t kind, int32_t index, int32_t value, int32_t element)
{
    using namespace script_control_pars;
    UIControl* c = GetControl(kind, index);
    if (c == nullptr)
        return;
    if (kind == kTable) {
        auto& table = static_cast<UITableControl&>(*c);
        if (element < 0 || element >= table.size)
            return;
        const int32_t low = table.range >= 0 ? 0 : table.range;
        const int32_t high = table.range >= 0 ? table.range : -table.range;
        table.columns[static_cast<size_t>(element)] = std::clamp(value, low, high);
        MarkValuesChanged();
        return;
    }
    if (kind == kWaveForm) {
        auto& wave = static_cast<UIWaveFormControl&>(*c);
        // Past the table: the edited slice's index.
        if (element == UIWaveFormControl::kTableSize)
            wave.value = value;
        else if (element >= 0 && element < UIWaveFormControl::kTableSize)
            wave.tableValues[static_cast<size_t>(element)] = value;
        else
            return;
        MarkValuesChanged();
        return;
    }
    // The limits of the kind are applied there. XY pads have no value under that parameter, so
    // their moves must come through SetXYValueFromUI.
    SetControlPar(c->uiId, 12, value);
}

// Takes text from the panel. A text edit has the single field 0. For a file selector, field 0 is
// the path, 1 the name and 2 the stem, each stored by its own call.
void BScriptParser::SetControlTextFromUI(int32_t kind, int32_t index, const char* text, int32_t field)
{
    UIControl* c = GetControl(kind, index);
    if (c == nullptr || text == nullptr)
        return;
    if (kind == script_control_pars::kTextEdit && field == 0)
        SetControlTextByStatement(*c, kind, text, false);
    if (kind != script_control_pars::kFileSelector || field < 0 || field > 2)
        return;
    auto& selector = static_cast<UIFileSelectorControl&>(*c);
    script_control_pars::StoreText(field == 0 ? selector.filePath : field == 1 ? selector.fileName : selector.fileStem, text);
    MarkValuesChanged();
}

void BScriptParser::GetFileSelectorText(int32_t uiId, int32_t mode, char* out, size_t size)
{
    using namespace script_control_pars;
    if (size > 0)
        out[0] = 0;
    const auto* selector = static_cast<const UIFileSelectorControl*>(FindControlOfKind(
        uiId, kFileSelector, "control ID was not declared",
        "the controlID in fs_get_filename() control is not a file selector!"));
    if (selector == nullptr)
        return;
    if (mode < 0 || mode > 2) {
        ReportRuntimeWarning("fs_get_filename() has no valid mode!");
        return;
    }
    // The modes run opposite to the fields of SetControlTextFromUI: here 0 is the stem and 2 the
    // path, there 0 is the path and 2 the stem. A caller that passes one number on as the other
    // would swap them.
    const BPoolString& text = mode == 0 ? selector->fileStem : mode == 1 ? selector->fileName : selector->filePath;
    Copy(text.c_str(), out, size);
}

int32_t BScriptParser::TakeFileSelectorMoves(int32_t index)
{
    auto* selector = static_cast<UIFileSelectorControl*>(GetControl(script_control_pars::kFileSelector, index));
    if (selector == nullptr)
        return 0;
    // Hands over the net count and resets it in one step, so each move is delivered once. Two
    // steps forward and one back, taken together, arrive as 1.
    return std::exchange(selector->navigation, 0);
}

bool BScriptParser::TakeFileSelectorChanged(int32_t index)
{
    auto* selector = static_cast<UIFileSelectorControl*>(GetControl(script_control_pars::kFileSelector, index));
    // Reading clears the flag, so a second call returns false until the script sets a new base
    // path. A missing selector also gives false.
    return selector != nullptr && std::exchange(selector->basePathChanged, false);
}

void BScriptParser::SetXYValueFromUI(int32_t index, int32_t entry, double value)
{
    UIControl* c = GetControl(script_control_pars::kXY, index);
    if (c == nullptr)
        return;
    auto& pad = static_cast<UIXYControl&>(*c);
    if (entry < 0 || entry >= pad.valueCount)
        return;
    // Pad values lie between 0.0 and 1.0; SetXYValue applies the same limits to values from the
    // script. Cursor positions beyond the pad's edge therefore stop at the edge.
    pad.entries[static_cast<size_t>(entry)].value = std::clamp(value, 0.0, 1.0);
    MarkValuesChanged();
}

// Appends one item to a menu. The push_back may allocate, so this belongs in the init callback;
// the add_menu_item statement checks that before it calls.
void BScriptParser::AddMenuEntry(int32_t uiId, const char* text, int32_t value, bool visible)
{
    using namespace script_control_pars;
    int32_t kind = 0;
    UIControl* c = FindControl(uiId, &kind);
    if (c == nullptr || kind != kMenu)
        return;
    auto& menu = static_cast<UIMenuControl&>(*c);
    if (menu.placeholder) {
        menu.items.clear();
        menu.placeholder = false;
    }
    UIMenuControl::Item item;
    // The pool must be set before the room is reserved, and the room reserved before the text is
    // stored. If the reservation fails, the text is assigned directly, without the spare room.
    item.text.SetPool(scriptPool_);
    // Room for the longest text: set_menu_item_str may rename the item
    // from a callback, where no storage can be taken.
    if (ReserveScriptText(item.text))
        StoreText(item.text, text);
    else
        item.text = text;
    item.value = value;
    item.visible = visible;
    menu.items.push_back(std::move(item));
    MarkLayoutChanged();
}

// The script's way to move one pad entry, found by control id. An unknown control, another kind or
// an entry out of range is ignored without a warning.
void BScriptParser::SetXYValue(int32_t uiId, int32_t element, double value)
{
    int32_t kind = 0;
    UIControl* c = FindControl(uiId, &kind);
    if (c == nullptr || kind != script_control_pars::kXY)
        return;
    auto& pad = static_cast<UIXYControl&>(*c);
    if (element < 0 || element >= pad.valueCount)
        return;
    pad.entries[static_cast<size_t>(element)].value = std::clamp(value, 0.0, 1.0);
    MarkValuesChanged();
}

// Looks up a control that must be of one kind and lets the caller word both warnings: one for an
// id that is not declared, one for a declared variable that is no such control. Callers cast the
// result straight to the type of that kind, so the kind they pass and the cast must match.
BScriptParser::UIControl* BScriptParser::FindControlOfKind(int32_t uiId, int32_t kind, const char* notDeclared,
                                                           const char* notOfKind)
{
    using namespace script_control_pars;
    if (uiId < kFirstUserVariableId || GetUserVariable(uiId) == nullptr) {
        ReportRuntimeWarning(notDeclared);
        return nullptr;
    }
    int32_t found = 0;
    UIControl* c = FindControl(uiId, &found);
    if (c == nullptr || found != kind) {
        ReportRuntimeWarning(notOfKind);
        return nullptr;
    }
    return c;
}

BScriptParser::UIMenuControl* BScriptParser::FindMenu(int32_t uiId, const char* notDeclared, const char* notMenu)
{
    return static_cast<UIMenuControl*>(FindControlOfKind(uiId, script_control_pars::kMenu, notDeclared, notMenu));
}

// Connects a level meter to a signal source. The values are checked and stored one after another,
// so a late refusal keeps the earlier ones: a bad channel leaves the new slot and group with the
// old channel, a bad generic index leaves the new channel with the old bus.
void BScriptParser::AttachLevelMeter(int32_t uiId, int32_t slot, int32_t group, int32_t channel, int32_t genericIndex)
{
    using namespace script_control_pars;
    auto* meter = static_cast<UILevelMeterControl*>(FindControlOfKind(
        uiId, kLevelMeter, "control ID was not declared", "attach_level_meter(): control ID is not valid!"));
    if (meter == nullptr)
        return;
    meter->sourceSlot = slot;
    meter->sourceGroup = group;
    MarkValuesChanged();
    if (channel > 15) {
        ReportRuntimeWarning("attach_level_meter(): channel index is not valid");
        return;
    }
    meter->sourceChannel = channel;
    if (genericIndex < -2 || genericIndex > 15) {
        ReportRuntimeWarning("attach_level_meter(): generic index is not valid");
        return;
    }
    // The main output, -2 to the script, is 20 to the panel.
    meter->sourceBus = genericIndex == -2 ? 20 : genericIndex;
}

void BScriptParser::GetMenuItemText(int32_t uiId, int32_t index, char* out, size_t size)
{
    if (size == 0)
        return;
    // The result is empty unless an item is found. An index outside the list gives the empty text
    // with no warning, unlike the getters for an item's value and visibility.
    out[0] = 0;
    const UIMenuControl* menu =
        FindMenu(uiId, "control ID was not declared", "the controlID in get_menu_item_str() control is not a menu!");
    if (menu != nullptr && index >= 0 && index < static_cast<int32_t>(menu->items.size()))
        script_control_pars::Copy(menu->items[static_cast<size_t>(index)].text.c_str(), out, size);
}

// Sets the default of a knob or a slider; other controls and unknown ids are ignored silently.
// Values out of range are moved to the nearest end after a warning.
void BScriptParser::SetKnobDefault(int32_t uiId, int32_t value)
{
    using namespace script_control_pars;
    int32_t kind = 0;
    UIControl* c = FindControl(uiId, &kind);
    int32_t first = 0;
    int32_t second = 0;
    if (c != nullptr && kind == kKnob) {
        first = static_cast<const UIKnobControl&>(*c).minimum;
        second = static_cast<const UIKnobControl&>(*c).maximum;
    } else if (c != nullptr && kind == kSlider) {
        first = static_cast<const UISliderControl&>(*c).minimum;
        second = static_cast<const UISliderControl&>(*c).maximum;
    } else {
        return;
    }
    // A control may run from a high minimum to a low maximum.
    const int32_t low = std::min(first, second);
    const int32_t high = std::max(first, second);
    if (value < low || value > high) {
        ReportRuntimeWarning("wrong parameter value in set_knob_defval()!");
        value = std::clamp(value, low, high);
    }
    if (kind == kKnob)
        static_cast<UIKnobControl&>(*c).defaultValue = value;
    else
        static_cast<UISliderControl&>(*c).defaultValue = value;
    MarkValuesChanged();
}

// Returns whether the id was a table, not whether the count was good: a count out of range is
// corrected with a warning and still gives true.
bool BScriptParser::SetTableStepsShown(int32_t uiId, int32_t count)
{
    using namespace script_control_pars;
    int32_t kind = 0;
    UIControl* c = FindControl(uiId, &kind);
    if (c == nullptr || kind != kTable)
        return false;
    auto& table = static_cast<UITableControl&>(*c);
    if (count < 1 || count > table.size) {
        ReportRuntimeWarning("wrong parameter value in set_table_steps_shown()!");
        // For a table of 16 columns, 20 becomes 16 and 0 becomes 1. The inner max keeps the upper
        // bound from falling below the lower one, which std::clamp does not allow.
        count = std::clamp(count, 1, std::max(table.size, 1));
    }
    table.shownColumns = count;
    MarkValuesChanged();
    return true;
}

// --- Statements.

bool BScriptParser::IsControlBuiltin(int32_t kind) const
{
    using namespace ScriptKind;
    // Lists the same statement kinds as the switch in ExecuteControlBuiltin. A new built-in must
    // be added to both: a kind listed just here would run into the empty default there and do
    // nothing.
    switch (kind) {
    case kControlDeclaration: case kSetControlPar: case kSetControlParArr: case kSetControlParStr:
    case kGetControlPar: case kGetControlParArr: case kAddMenuItem: case kSetText: case kAddTextLine:
    case kMoveControl: case kMoveControlPx: case kHidePart: case kSetUiHeight: case kSetUiHeightPx:
    case kSetKnobLabel: case kSetKnobDefval: case kSetKnobUnit: case kSetTableStepsShown:
    case kSetMenuItemVisibility: case kSetMenuItemValue: case kSetMenuItemStr:
    case kGetMenuItemValue: case kGetMenuItemVisibility:
    case kSetUiWfProperty: case kGetUiWfProperty: case kAttachZone: case kSetControlHelp:
    case kAttachLevelMeter: case kFsNavigate: case kSetSkinOffset:
        return true;
    default:
        return false;
    }
}

// Evaluates a statement's arguments and hands them to the methods above. Only the getters write
// result; the other statements leave it as the caller set it.
void BScriptParser::ExecuteControlBuiltin(MPrsStatement* p, int32_t& result)
{
    using namespace ScriptKind;
    using namespace script_control_pars;
    // An argument the statement does not have counts as 0, so the cases need no null checks of
    // their own.
    const auto arg = [&](int32_t i) { return p->e[i] != nullptr ? EvalInt(p->e[i]) : 0; };
    char text[MPrsStringExpr::kMaxText + 1] = {};
    switch (p->kind) {
    case kControlDeclaration:
        RunControlDeclaration(*p);
        break;
    case kSetControlPar: {
        // Arguments are first read into locals because C++ does not fix the order in which the
        // arguments of one call are evaluated. With at most one arg() left inside the call, the
        // script's expressions run from left to right.
        const int32_t id = arg(0);
        const int32_t parameter = arg(1);
        SetControlPar(id, parameter, arg(2));
        break;
    }
    case kSetControlParArr: {
        const int32_t id = arg(0);
        const int32_t parameter = arg(1);
        const int32_t value = arg(2);
        SetControlParArr(id, parameter, value, arg(3));
        break;
    }
    case kSetControlParStr: {
        const int32_t id = arg(0);
        const int32_t parameter = arg(1);
        const int32_t index = arg(2);
        EvalString(p->s1, text);
        SetControlParStr(id, parameter, text, index);
        break;
    }
    case kGetControlPar: {
        const int32_t id = arg(0);
        result = GetControlParInt(id, arg(1));
        break;
    }
    case kGetControlParArr: {
        const int32_t id = arg(0);
        const int32_t parameter = arg(1);
        result = GetControlParInt(id, parameter, arg(2));
        break;
    }
    case kAddMenuItem: {
        EvalString(p->s1, text);
        const int32_t value = arg(0);
        // Outside the init callback the item is dropped without a warning, but its text and value
        // have been evaluated by then, so side effects of those expressions still happen.
        if (runKind_ == kInitCallback)
            AddMenuEntry(p->var, text, value, true);
        break;
    }
    case kSetControlHelp: {
        EvalString(p->s1, text);
        int32_t kind = 0;
        if (const UIControl* c = FindControl(p->var, &kind))
            SetControlHelpText(*c, kind, text);
        break;
    }
    case kSetText:
    case kAddTextLine: {
        // The text is evaluated before the control is looked up, so its expression runs even when
        // the control is unknown and nothing is written.
        EvalString(p->s1, text);
        int32_t kind = 0;
        if (UIControl* c = FindControl(p->var, &kind))
            SetControlTextByStatement(*c, kind, text, p->kind == kAddTextLine);
        break;
    }
    case kMoveControl: {
        const int32_t column = arg(0);
        const int32_t row = arg(1);
        UIControl* c = FindControl(p->var);
        if (c == nullptr)
            break;
        // The last row follows the panel's height, two grid rows per height row: a height of 4
        // allows rows up to 8. Without a height set, 6 is the limit.
        const int32_t lastRow = uiHeightRows_ > 0 ? 2 * uiHeightRows_ : 6;
        if (column > UIControl::kGridColumns)
            ReportRuntimeWarning("move_control(): wrong x-position (must be btw. 0 and 6)");
        if (row < 0 || row > lastRow)
            ReportRuntimeWarning("move_control(): wrong y-position");
        // Column or row 0 hides the control, as the placement leaves it.
        if (column <= 0 || row <= 0) {
            // Adds to the flags without clearing others, and leaves the position alone. Moving the
            // control to a real cell later removes just this part, so pieces hidden by hide_part
            // stay hidden.
            c->hideFlags = static_cast<uint8_t>(c->hideFlags | UIControl::kHideWhole);
        } else {
            c->hideFlags = static_cast<uint8_t>(c->hideFlags & ~UIControl::kHideWhole);
            // A column too far right has drawn its warning above and is now pulled back to the
            // last one. The max around lastRow keeps the clamp's bounds in order.
            const int32_t n = std::clamp(column, 1, UIControl::kGridColumns);
            const int32_t m = std::clamp(row, 1, std::max(lastRow, 1));
            c->gridX = n - 1;
            c->x = (n - 1) * UIControl::kColumnWidth;
            c->gridY = m - 1;
            c->y = (m - 1) * UIControl::kRowHeight;
            c->pixelPlacement = false;
        }
        MarkLayoutChanged();
        MarkValuesChanged();
        break;
    }
    case kMoveControlPx: {
        const int32_t x = arg(0);
        const int32_t y = arg(1);
        UIControl* c = FindControl(p->var);
        if (c == nullptr)
            break;
        if (x < 0 || x > 1000)
            ReportRuntimeWarning("move_control_px(): wrong x-position");
        if (y < 0 || y > 750)
            ReportRuntimeWarning("move_control_px(): wrong y-position");
        // Unlike the grid form, 0 is a real position here, and a negative coordinate hides the
        // control. Its old position is kept.
        if (x < 0 || y < 0) {
            c->hideFlags = static_cast<uint8_t>(c->hideFlags | UIControl::kHideWhole);
            MarkLayoutChanged();
            break;
        }
        c->hideFlags = static_cast<uint8_t>(c->hideFlags & ~UIControl::kHideWhole);
        // Clamped to the panel's pixels by the position setters.
        SetControlPar(c->uiId, 1, x);
        SetControlPar(c->uiId, 2, y);
        break;
    }
    case kHidePart: {
        int32_t flags = arg(0);
        // Negative parts count as large ones.
        if (static_cast<uint32_t>(flags) > 32) {
            ReportRuntimeWarning("wrong parameter value in hide_part()!");
            flags = 0;
        }
        if (const UIControl* c = FindControl(p->var))
            SetControlPar(c->uiId, 9, flags);
        break;
    }
    case kSetTableStepsShown:
        SetTableStepsShown(p->var, arg(0));
        break;
    case kSetMenuItemVisibility: case kSetMenuItemValue: case kSetMenuItemStr: {
        const int32_t id = arg(0);
        const int32_t index = arg(1);
        // The three setters share their messages.
        UIMenuControl* menu = FindMenu(id, "control ID was not declared",
                                       "set_menu_item_visibility() control is not a menu!");
        // An index outside the list is ignored without a warning. The third argument has not been
        // evaluated at this point, so its expression does not run in that case.
        if (menu == nullptr || index < 0 || index >= static_cast<int32_t>(menu->items.size()))
            break;
        UIMenuControl::Item& item = menu->items[static_cast<size_t>(index)];
        if (p->kind == kSetMenuItemVisibility) {
            // Visibility and text change how the menu is drawn and mark the layout; an item's
            // value marks the values instead.
            item.visible = arg(2) > 0;
            MarkLayoutChanged();
        } else if (p->kind == kSetMenuItemValue) {
            item.value = arg(2);
            MarkValuesChanged();
        } else {
            EvalString(p->s1, text);
            StoreText(item.text, text);
            MarkLayoutChanged();
        }
        break;
    }
    case kGetMenuItemValue: case kGetMenuItemVisibility: {
        const bool value = p->kind == kGetMenuItemValue;
        const int32_t id = arg(0);
        const int32_t index = arg(1);
        const char* invalid = value ? "get_menu_item_value() had no valid parameters!"
                                    : "get_menu_item_visibility() had no valid parameters!";
        // Set before the lookups, so each failure below returns 0 to the script. A wrong kind and
        // a bad index share one message.
        result = 0;
        const UIMenuControl* menu =
            FindMenu(id,
                     value ? "get_menu_item_value(): control ID was not declared"
                           : "get_menu_item_visibility(): control ID was not declared",
                     invalid);
        if (menu == nullptr)
            break;
        if (index < 0 || index >= static_cast<int32_t>(menu->items.size())) {
            ReportRuntimeWarning(invalid);
            break;
        }
        const UIMenuControl::Item& item = menu->items[static_cast<size_t>(index)];
        result = value ? item.value : (item.visible ? 1 : 0);
        break;
    }
    case kSetUiHeight:
        SetUIHeightRows(arg(0));
        break;
    case kSetUiHeightPx:
        SetUIHeightPixels(arg(0));
        break;
    case kSetSkinOffset: {
        const int32_t offset = arg(0);
        if (offset < 0)
            ReportRuntimeWarning("set_skin_offset(): wrong parameter");
        // A negative offset warns and is stored as 0, so the former offset does not survive a bad
        // call.
        skinOffset_ = std::max(offset, 0);
        MarkLayoutChanged();
        break;
    }
    case kSetUiWfProperty: {
        // The script gives the index before the value.
        const int32_t property = arg(0);
        const int32_t index = arg(1);
        SetWaveformProperty(property, p->var, arg(2), index);
        break;
    }
    case kGetUiWfProperty: {
        const int32_t property = arg(0);
        result = GetWaveformProperty(property, p->var, arg(1));
        break;
    }
    case kAttachZone: {
        const int32_t zoneId = arg(0);
        const int32_t flags = arg(1);
        int32_t kind = 0;
        UIControl* c = FindControl(p->var, &kind);
        // Anything but a waveform is passed over silently, after both arguments have been
        // evaluated.
        if (c == nullptr || kind != kWaveForm)
            break;
        auto& wave = static_cast<UIWaveFormControl&>(*c);
        wave.zoneId = zoneId;
        wave.flags = flags;
        MarkLayoutChanged();
        MarkValuesChanged();
        break;
    }
    case kFsNavigate: {
        const int32_t id = arg(0);
        const int32_t direction = arg(1);
        // The same text serves for an undeclared id and for a control of another kind.
        auto* selector = static_cast<UIFileSelectorControl*>(FindControlOfKind(
            id, kFileSelector, "file selector ID was not declared!", "file selector ID was not declared!"));
        if (selector == nullptr)
            break;
        // Counted for the panel, which takes them on its next tick.
        selector->navigation += direction < 1 ? -1 : 1;
        MarkValuesChanged();
        break;
    }
    case kAttachLevelMeter: {
        const int32_t id = arg(0);
        const int32_t slot = arg(1);
        const int32_t group = arg(2);
        const int32_t channel = arg(3);
        AttachLevelMeter(id, slot, group, channel, arg(4));
        break;
    }
    case kSetKnobLabel: {
        EvalString(p->s1, text);
        if (const UIControl* c = FindControl(p->var))
            SetControlParStr(c->uiId, 17, text);
        break;
    }
    case kSetKnobDefval:
        SetKnobDefault(p->var, arg(0));
        break;
    case kSetKnobUnit: {
        int32_t value = arg(0);
        // The cast sends negative units the same way as those above 6. They become 0 after the
        // warning, so the range check in SetControlPar does not drop the call and the unit is
        // reset instead of left alone.
        if (static_cast<uint32_t>(value) > 6) {
            ReportRuntimeWarning("wrong parameter value in set_knob_unit()!");
            value = 0;
        }
        if (const UIControl* c = FindControl(p->var))
            SetControlPar(c->uiId, 18, value);
        break;
    }
    default:
        break;
    }
}
