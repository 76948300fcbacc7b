// What each control kind answers when a control parameter is read, and the
// lists the controls live in.
#include "script/ScriptUIControls.h"

#include <algorithm>

namespace script_ui_controls {

using Value = ControlParValue;

// Bit 28 shift, 29 control, 30 alt.
constexpr uint32_t kShiftBit = 1u << 28;
// The control bit sits below the alt bit, while ids 32 and 33 answer alt first and control second,
// so the ids cannot be turned into bits by a shift.
constexpr uint32_t kControlBit = 1u << 29;
constexpr uint32_t kAltBit = 1u << 30;

// Fills the top byte and leaves the low 24 bits alone: 0x50FFFFFF becomes 0xFFFFFFFF. The real
// alpha is lost here, so the kinds that answer a colour this way give its alpha under a second id
// through Alpha.
uint32_t OpaqueColour(uint32_t colour)
{
    return colour | 0xFF000000u;
}

// Keeps the 32 bits and changes only the type, because a parameter answer holds a signed integer.
// A colour with alpha 128 or more therefore reads as negative: 0xFF1C1C1C is -14935012.
int32_t Word(uint32_t colour)
{
    return static_cast<int32_t>(colour);
}

// The shift is done on the unsigned value, so zeros come in from the left and the result stays
// within 0..255: 0x50FFFFFF gives 80. Casting to signed first could give a negative alpha.
int32_t Alpha(uint32_t colour)
{
    return static_cast<int32_t>(colour >> 24);
}

// Automation names read as the caption until one is set.
Value AutomationName(bool set, const BPoolString& name, const BPoolString& caption)
{
    // The flag decides, not the text, so a name that was set to an empty text is answered as
    // empty. Both arguments are references and the choice makes no copy, which matters because
    // Text keeps only the character pointer: taking the strings by value would leave it pointing
    // into a destroyed temporary.
    return Value::Text(set ? name : caption);
}

} // namespace script_ui_controls

// Out-of-range sizes are pulled to the nearest bound instead of being refused: 0 columns become 1,
// 20 rows become 16. Only the grid size changes; the pixel width and height keep their values.
void BScriptParser::UIControl::SetLabelGridSize(int32_t columns, int32_t rows)
{
    gridWidth = std::clamp(columns, 1, kGridColumns);
    gridHeight = std::clamp(rows, 1, kGridRows);
}

// Overwrites both the current and the default value, so a value meant to survive must be set after
// the range: 20..80 leaves both at 20. The ratio is stored as given, unlike in SetValueEditRange.
void BScriptParser::UIKnobControl::SetKnobRange(int32_t low, int32_t high, int32_t ratio)
{
    minimum = low;
    maximum = high;
    displayRatio = ratio;
    defaultValue = value = low;
}

// As with the knob, the current and default values are both reset to the low end, so call this
// before setting either of them.
void BScriptParser::UISliderControl::SetSliderRange(int32_t low, int32_t high)
{
    minimum = low;
    maximum = high;
    defaultValue = value = low;
}

void BScriptParser::UITableControl::SetTableGridSize(int32_t columns, int32_t rows, int32_t valueRange)
{
    gridWidth = std::clamp(columns, 2, 6);
    // A single row is let through before the clamp, which would otherwise raise it to 2. Only
    // exactly 1 gets this: 0 or a negative count ends up as 2, and 9 as 6.
    gridHeight = rows == 1 ? 1 : std::clamp(rows, 2, 6);
    range = valueRange;
}

void BScriptParser::UIValueEditControl::SetValueEditRange(int32_t low, int32_t high, int32_t ratio)
{
    if (ratio < 0) {
        ratio = 1;
    } else if (ratio == 0) {
        // Cuts the range down to its overlap with 0..127: 100..200 becomes 100..127.
        high = std::min(high, 127);
        low = std::max(low, 0);
        // No overlap was left, so the full range is used. For 200..300 the cut gives low 200 and
        // high 127, which turns into 0..127; -50..-10 ends the same way. This check applies to
        // ratio 0 only.
        if (high < low) {
            low = 0;
            high = 127;
        }
    }
    minimum = low;
    maximum = high;
    displayRatio = ratio;
    // This kind has no default value to reset, and id 13 reads as none for it.
    value = low;
}

using script_ui_controls::Value;

// The end of the lookup chain: the overrides answer their own ids first and pass the rest down to
// here. An id that nobody knows gives kind none, which a caller can tell apart from an integer 0.
ControlParValue BScriptParser::UIControl::GetControlPar(int32_t id) const
{
    using namespace script_ui_controls;
    switch (id) {
    case 1: return Value::Int(x);
    case 2: return Value::Int(y);
    case 3: return Value::Int(width);
    case 4: return Value::Int(height);
    case 5: return Value::Int(gridX);
    case 6: return Value::Int(gridY);
    // The grid size is answered height first, the reverse of the pixel size under 3 and 4.
    case 7: return Value::Int(gridHeight);
    case 8: return Value::Int(gridWidth);
    // The whole flag set, while id 85 tests a single bit of it: flags of 17 read as 17 here and as
    // true there.
    case 9: return Value::Int(hideFlags);
    case 31: return Value::Int((modifiers & kShiftBit) != 0 ? 1 : 0);
    case 32: return Value::Int((modifiers & kAltBit) != 0 ? 1 : 0);
    case 33: return Value::Int((modifiers & kControlBit) != 0 ? 1 : 0);
    // Stays at kLayerNotSet, 2147483647, until a layer is stored, and is answered as that number.
    case 56: return Value::Int(zLayer);
    case 83: return Value::Int(parentPanel);
    case 84: return Value::Bool(pixelPlacement);
    case 85: return Value::Bool((hideFlags & kHideWhole) != 0);
    default: return Value::None();
    }
}

ControlParValue BScriptParser::UIButtonControl::GetControlPar(int32_t id) const
{
    switch (id) {
    // Folds the stored value to 0 or 1: 5 reads as 1, -3 as 0. Kinds built on the button that need
    // the raw value must catch id 12 before passing on, as the menu and the switch do.
    case 12: return Value::Int(value > 0 ? 1 : 0);
    case 14: return Value::Text(picture);
    case 15:
    case 86: return Value::Text(name);
    case 21: return Value::Int(fontType);
    case 22: return Value::Int(textOffsetY);
    case 23: return Value::Int(textAlignment);
    case 73: return Value::Bool(textShiftingDisabled);
    // Ids 78..82 map to entries 0..4. The case labels are the only bounds check, so another id
    // here needs a larger stateFontTypes as well.
    case 78: case 79: case 80: case 81: case 82:
        return Value::Int(stateFontTypes[static_cast<size_t>(id - 78)]);
    default: return UIControl::GetControlPar(id);
    }
}

ControlParValue BScriptParser::UIMenuControl::GetControlPar(int32_t id) const
{
    switch (id) {
    case 12:
    case 38: return Value::Int(value);
    // Counts the stored items, hidden ones included, so it is also the upper bound for the index
    // in GetControlParAt.
    case 39: return Value::Int(static_cast<int32_t>(items.size()));
    default: return UIButtonControl::GetControlPar(id);
    }
}

ControlParValue BScriptParser::UIMenuControl::GetControlParAt(int32_t id, int32_t index) const
{
    // Checked before the id, so the item reference below is valid for whichever id follows. The
    // index is the position in the stored list; hidden items keep their places and can still be
    // read.
    if (index < 0 || index >= static_cast<int32_t>(items.size()))
        return Value::None();
    const Item& item = items[static_cast<size_t>(index)];
    switch (id) {
    case 87: return Value::Text(item.text);
    case 88: return Value::Int(item.value);
    case 89: return Value::Bool(item.visible);
    default: return Value::None();
    }
}

ControlParValue BScriptParser::UIKnobControl::GetControlPar(int32_t id) const
{
    switch (id) {
    case 10: return Value::Int(minimum);
    case 11: return Value::Int(maximum);
    case 12: return Value::Int(value);
    case 13: return Value::Int(defaultValue);
    case 15:
    case 86: return Value::Text(name);
    case 17: return Value::Text(label);
    case 18: return Value::Int(unit);
    // The knob's own name serves as the caption until an automation name is set.
    case 30: return script_ui_controls::AutomationName(automationNameSet, automationName, name);
    case 34: return Value::Bool(automationAllowed);
    case 91: return Value::Int(displayRatio);
    default: return UIControl::GetControlPar(id);
    }
}

ControlParValue BScriptParser::UIValueEditControl::GetControlPar(int32_t id) const
{
    switch (id) {
    case 10: return Value::Int(minimum);
    case 11: return Value::Int(maximum);
    case 12: return Value::Int(value);
    case 14: return Value::Text(picture);
    case 15:
    case 86: return Value::Text(name);
    case 20: return Value::Int(pictureState);
    case 21: return Value::Int(fontType);
    case 22: return Value::Int(textOffsetY);
    case 24: return Value::Int(showArrows);
    case 35: return Value::Int(valueOffsetY);
    case 91: return Value::Int(displayRatio);
    default: return UIControl::GetControlPar(id);
    }
}

ControlParValue BScriptParser::UILabelControl::GetControlPar(int32_t id) const
{
    switch (id) {
    // For a label, 12 and 15 are the shown text, not the integer value or the name; the name is
    // under 86 only.
    case 12:
    case 15: return Value::Text(text);
    case 14: return Value::Text(picture);
    case 20: return Value::Int(pictureState);
    case 21: return Value::Int(fontType);
    case 22: return Value::Int(textOffsetY);
    case 23: return Value::Int(textAlignment);
    case 40: return Value::Int(dragBehaviour);
    case 86: return Value::Text(name);
    case 104: return Value::Int(exportArea);
    default: return UIControl::GetControlPar(id);
    }
}

ControlParValue BScriptParser::UILevelMeterControl::GetControlPar(int32_t id) const
{
    using script_ui_controls::Word;
    switch (id) {
    // The meter's colours are answered with their alpha byte in place, so the opaque defaults read
    // as negative numbers.
    case 25: return Value::Int(Word(backgroundColour));
    case 41: return Value::Int(vertical ? 1 : 0);
    case 42: return Value::Int(rangeMinimum);
    case 43: return Value::Int(rangeMaximum);
    case 44: return Value::Int(Word(offColour));
    case 45: return Value::Int(Word(onColour));
    case 46: return Value::Int(Word(peakColour));
    case 47: return Value::Int(Word(overloadColour));
    case 93: return Value::Int(sourceGroup);
    case 94: return Value::Int(sourceSlot);
    case 95: return Value::Int(sourceBus);
    case 96: return Value::Int(sourceChannel);
    default: return UIControl::GetControlPar(id);
    }
}

ControlParValue BScriptParser::UISliderControl::GetControlPar(int32_t id) const
{
    switch (id) {
    case 10: return Value::Int(minimum);
    case 11: return Value::Int(maximum);
    case 12: return Value::Int(value);
    case 13: return Value::Int(defaultValue);
    case 14: return Value::Text(picture);
    case 17: return Value::Text(label);
    case 19: return Value::Int(mouseBehaviour);
    case 30: return script_ui_controls::AutomationName(automationNameSet, automationName, name);
    case 34: return Value::Bool(automationAllowed);
    case 86: return Value::Text(name);
    default: return UIControl::GetControlPar(id);
    }
}

ControlParValue BScriptParser::UISwitchControl::GetControlPar(int32_t id) const
{
    switch (id) {
    // The range and default of a switch are constants, as the record has no fields for them.
    case 10: return Value::Int(0);
    case 11: return Value::Int(1);
    // Must be caught here: the button's case would fold the value to 0 or 1.
    case 12: return Value::Int(value);
    case 13: return Value::Int(0);
    case 17: return Value::Text(label);
    case 30: return script_ui_controls::AutomationName(automationNameSet, automationName, name);
    case 34: return Value::Bool(automationAllowed);
    default: return UIButtonControl::GetControlPar(id);
    }
}

ControlParValue BScriptParser::UITableControl::GetControlPar(int32_t id) const
{
    using script_ui_controls::Word;
    switch (id) {
    case 14: return Value::Text(picture);
    case 20: return Value::Int(pictureState);
    case 25: return Value::Int(Word(backgroundColour));
    case 26: return Value::Int(Word(barColour));
    case 27: return Value::Int(Word(zeroLineColour));
    case 39: return Value::Int(shownColumns);
    case 53: return Value::Int(activeIndex);
    case 86: return Value::Text(name);
    case 92: return Value::Int(range);
    default: return UIControl::GetControlPar(id);
    }
}

ControlParValue BScriptParser::UITableControl::GetControlParAt(int32_t id, int32_t index) const
{
    // The bound is the full storage of 128 columns, not shownColumns, so a column beyond the shown
    // ones still answers its stored value. Ids 12 and 88 read the same array.
    if ((id != 12 && id != 88) || index < 0 || index >= kMaxColumns)
        return Value::None();
    return Value::Int(columns[static_cast<size_t>(index)]);
}

ControlParValue BScriptParser::UIWaveFormControl::GetControlParAt(int32_t id, int32_t index) const
{
    if (id != 88 || index < 0 || index >= kTableSize)
        return Value::None();
    return Value::Int(tableValues[static_cast<size_t>(index)]);
}

ControlParValue BScriptParser::UIWaveFormControl::GetControlPar(int32_t id) const
{
    using namespace script_ui_controls;
    switch (id) {
    case 12: return Value::Int(value);
    case 14: return Value::Text(picture);
    case 20: return Value::Int(pictureState);
    // The background is split over two ids: the colour made opaque here, its alpha under 58. The
    // other colours of this kind go out as stored, so the default barColour 0x003690FF reads as
    // 3576063.
    case 25: return Value::Int(Word(OpaqueColour(backgroundColour)));
    case 26: return Value::Int(Word(barColour));
    case 53: return Value::Int(activeIndex);
    case 57: return Value::Int(Word(waveColour));
    case 58: return Value::Int(Alpha(backgroundColour));
    case 59: return Value::Int(Word(waveCursorColour));
    case 60: return Value::Int(Word(sliceMarkerColour));
    case 63: return Value::Int(zoneId);
    case 65: return Value::Int(displayMode);
    case 86: return Value::Text(name);
    case 97: return Value::Int(flags);
    case 98: return Value::Int(playCursor);
    case 99: return Value::Int(dragStartNote);
    default: return UIControl::GetControlPar(id);
    }
}

// The five colours are each split into an opaque word and a separate alpha. The default
// wavetableColour 0x50FFFFFF gives -1 under 69 and 80 under 70. Ids depend on the kind: 59 is the
// wave colour here but the cursor colour of a waveform, and the display mode is 64 here but 65
// there.
ControlParValue BScriptParser::UIWaveTableControl::GetControlPar(int32_t id) const
{
    using namespace script_ui_controls;
    switch (id) {
    case 12: return Value::Int(value);
    case 25: return Value::Int(Word(OpaqueColour(backgroundColour)));
    case 59: return Value::Int(Word(OpaqueColour(waveColour)));
    case 67: return Value::Int(Word(OpaqueColour(wavetableEndColour)));
    case 69: return Value::Int(Word(OpaqueColour(wavetableColour)));
    case 102: return Value::Int(Word(OpaqueColour(waveEndColour)));
    case 58: return Value::Int(Alpha(backgroundColour));
    case 101: return Value::Int(Alpha(waveColour));
    case 68: return Value::Int(Alpha(wavetableEndColour));
    case 70: return Value::Int(Alpha(wavetableColour));
    case 103: return Value::Int(Alpha(waveEndColour));
    case 61: return Value::Int(parallaxX);
    case 62: return Value::Int(parallaxY);
    case 63: return Value::Int(zoneId);
    case 64: return Value::Int(displayMode);
    case 86: return Value::Text(name);
    default: return UIControl::GetControlPar(id);
    }
}

ControlParValue BScriptParser::UIFileSelectorControl::GetControlPar(int32_t id) const
{
    switch (id) {
    case 21: return Value::Int(fontType);
    case 36: return Value::Text(basePath);
    case 37: return Value::Int(fileType);
    case 48: return Value::Int(columnWidth);
    // Both ids give the file path, so the control's name is not readable through this method.
    case 55:
    case 86: return Value::Text(filePath);
    default: return UIControl::GetControlPar(id);
    }
}

ControlParValue BScriptParser::UITextEditControl::GetControlPar(int32_t id) const
{
    switch (id) {
    case 12: return Value::Int(value);
    case 14: return Value::Text(picture);
    // The name ids answer the edited text here, not the name field.
    case 15:
    case 86: return Value::Text(text);
    case 21: return Value::Int(fontType);
    case 22: return Value::Int(textOffsetY);
    case 23: return Value::Int(textAlignment);
    default: return UIControl::GetControlPar(id);
    }
}

ControlParValue BScriptParser::UIXYControl::GetControlPar(int32_t id) const
{
    switch (id) {
    case 14: return Value::Text(picture);
    case 20: return Value::Int(pictureState);
    case 39: return Value::Int(valueCount);
    case 49: return Value::Int(mouseBehaviourX);
    case 50: return Value::Int(mouseBehaviourY);
    case 51: return Value::Int(mouseMode);
    case 53: return Value::Int(activeIndex);
    case 86: return Value::Text(name);
    default: return UIControl::GetControlPar(id);
    }
}

ControlParValue BScriptParser::UIXYControl::GetControlParAt(int32_t id, int32_t index) const
{
    // Bounded by valueCount, not by the array, so with the default count of 2 an index of 2 gives
    // none although the entry exists. valueCount must never exceed kMaxValues, or the access below
    // would leave the array.
    if (index < 0 || index >= valueCount)
        return Value::None();
    const Entry& entry = entries[static_cast<size_t>(index)];
    switch (id) {
    // The flags of this one entry; without an index, id 9 gives the hide flags of the whole
    // control.
    case 9: return Value::Int(entry.flags);
    case 12: return Value::Real(entry.value);
    // An empty label or automation name counts as not set and falls back to the control's name.
    // Both choices are existing strings, so the pointer in the answer does not refer to a
    // temporary.
    case 17: return Value::Text(entry.label.IsEmpty() ? name : entry.label);
    case 30: return Value::Text(entry.automationName.IsEmpty() ? name : entry.automationName);
    case 52: return Value::Text(entry.cursorPicture);
    default: return Value::None();
    }
}

ControlParValue BScriptParser::UIMouseArea::GetControlPar(int32_t id) const
{
    switch (id) {
    case 74: return Value::Int(acceptAudio);
    case 75: return Value::Int(acceptMidi);
    case 76: return Value::Int(acceptArrays);
    case 77: return Value::Bool(receiveDragEvents);
    default: return UIControl::GetControlPar(id);
    }
}

ControlParValue BScriptParser::UIPanelControl::GetControlPar(int32_t id) const
{
    switch (id) {
    case 86: return Value::Text(name);
    // The base holds uiId for all kinds, but only the panel answers it as a parameter.
    case 90: return Value::Int(uiId);
    default: return UIControl::GetControlPar(id);
    }
}

// --- The lists.

namespace script_ui_controls {

// Calls `use` with the list of a front-end kind; false for a kind outside 1..16.
template <typename Lists, typename Use>
bool WithList(Lists& l, int32_t kind, Use&& use)
{
    // The one place that ties kind numbers to lists. Lists is deduced as const or not, so the
    // readers and the writers share this switch, and `use` must accept a vector of whichever
    // record type is picked. It is not called for an unknown kind, so callers set their fallback
    // result beforehand.
    switch (kind) {
    case 1: use(l.buttons); return true;
    case 2: use(l.knobs); return true;
    case 3: use(l.menus); return true;
    case 4: use(l.valueEdits); return true;
    case 5: use(l.labels); return true;
    case 6: use(l.tables); return true;
    case 7: use(l.waveForms); return true;
    case 8: use(l.waveTables); return true;
    case 9: use(l.sliders); return true;
    case 10: use(l.textEdits); return true;
    case 11: use(l.fileSelectors); return true;
    case 12: use(l.switches); return true;
    case 13: use(l.xyPads); return true;
    case 14: use(l.levelMeters); return true;
    case 15: use(l.mouseAreas); return true;
    case 16: use(l.panels); return true;
    default: return false;
    }
}

} // namespace script_ui_controls

BScriptParser::UIControlLists::UIControlLists() = default;

BScriptParser::UIControl* BScriptParser::UIControlLists::At(int32_t kind, int32_t index)
{
    // The cast to const selects the other overload; without it this method would call itself
    // without end. Removing const from the result is valid because this object is not const here.
    return const_cast<UIControl*>(static_cast<const UIControlLists&>(*this).At(kind, index));
}

// The pointer refers into a vector, so it holds only until that list grows or is cleared; keep
// kind and index to find a control again later.
const BScriptParser::UIControl* BScriptParser::UIControlLists::At(int32_t kind, int32_t index) const
{
    const UIControl* found = nullptr;
    script_ui_controls::WithList(*this, kind, [&](const auto& list) {
        // The index is applied to the vector of the concrete type and only then converted to the
        // base pointer. Stepping through a base pointer would use the wrong record size.
        if (index >= 0 && index < static_cast<int32_t>(list.size()))
            found = &list[static_cast<size_t>(index)];
    });
    return found;
}

// An unknown kind counts as 0, the same as an empty list.
int32_t BScriptParser::UIControlLists::Count(int32_t kind) const
{
    int32_t count = 0;
    script_ui_controls::WithList(*this, kind, [&](const auto& list) { count = static_cast<int32_t>(list.size()); });
    return count;
}

// The first record of a kind gets index 0, the next 1; an unknown kind gives -1 and adds nothing.
// Growth may move the records of that list, so pointers from At for the same kind become invalid
// while the indexes stay good.
int32_t BScriptParser::UIControlLists::Append(int32_t kind)
{
    int32_t index = -1;
    script_ui_controls::WithList(*this, kind, [&](auto& list) {
        list.emplace_back();
        index = static_cast<int32_t>(list.size()) - 1;
    });
    return index;
}

void BScriptParser::UIControlLists::Clear()
{
    // The bound must match the last case of WithList: a list added there as 17 would keep its
    // records. Clearing destroys the records but not the callbacks they point to, which they do
    // not own.
    for (int32_t kind = 1; kind <= 16; ++kind)
        script_ui_controls::WithList(*this, kind, [](auto& list) { list.clear(); });
}
