/*
 * Shows one number as text and lets the user change it by dragging, by stepping with keys or by
 * typing. Changes from all three go through setValue, which holds the value inside the bounds,
 * formats it into textItem_ and can notify listeners. state_ decides how input is read: 0 at rest,
 * 1 typing, 2 selecting text with the mouse, 3 dragging the value. An edit or drag is bracketed by
 * beginPress and endPress, so listeners see one gesture around its value changes; commit parses
 * the typed text, while key 1 puts the old text back. The record is read by version, and save
 * writes the fields in the order in which load reads the newest one.
 */
#include "vux/core/src/controls/ValueEditControl.h"

#include "uia/ClipBoardFormat.h"
#include "uia/SystemClipboard.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlParent.h"
#include "vux/core/src/detail/RecordIO.h"
#include "vux/core/src/detail/TextSelection.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/resource/Font.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <strings.h>

namespace OV::VUX {

namespace {

constexpr uint32_t kValueEditShift = 0x10000000;
constexpr uint32_t kValueEditCtrl = 0x20000000;
constexpr int32_t kValueEditPixelsPerByte = 8;
constexpr float kValueEditFloatMax = 3.4028235e38f;
constexpr double kValueEditDoubleMax = 1.7976931348623157e308;
const char* const kValueEditUnknown = "???";
const char* const kValueEditNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Needs a note from 0 to 127, because a negative one would index before the table. Octaves count
// from -2: 60 gives "C" and 60 / 12 - 2 = 3, so "C3"; 0 is "C-2" and 127 is "G8".
std::string valueEditNoteName(int32_t note)
{
    return std::string(kValueEditNoteNames[note % 12]) + std::to_string(note / 12 - 2);
}

// One conversion of the wanted kind ('f' or 'd') and nothing else but "%%":
// only such a format may reach the printf engine.
bool valueEditFormatFits(const std::string& format, char kind)
{
    // "%5.1f dB" counts one conversion and passes for 'f'. "100%%" counts none and "%d/%d" two, so
    // both fail. A '*' width fails too, as it would take a second argument that the callers don't
    // pass.
    int32_t conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        // The increment happens even when the test fails, so i now stands behind the '%', where
        // the flags begin. A '%' at the very end leaves i at the size and is refused below.
        if (++i < format.size() && format[i] == '%') continue;
        while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        }
        // An 'l' changes nothing for a double, but before 'd' it would make printf read a long
        // where an int is passed. It is therefore skipped for 'f' only.
        if (kind == 'f' && i < format.size() && format[i] == 'l') ++i;
        if (i >= format.size()) return false;
        const std::string_view wanted = kind == 'f' ? "eEfFgG" : "diouxX";
        if (wanted.find(format[i]) == std::string_view::npos) return false;
        ++conversions;
    }
    return conversions == 1;
}

// A format that doesn't fit is replaced by "%g", so a value is still shown. The reference keeps
// the temporary string alive until the function returns.
std::string valueEditPrint(const std::string& format, double v)
{
    const std::string& use = valueEditFormatFits(format, 'f') ? format : std::string("%g");
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, use.c_str(), v);
    // snprintf returns the length the full text would have had, not what it stored. For "%600f"
    // that is 600, and the cut to 511 keeps the copy inside the buffer.
    return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

std::string valueEditPrint(const std::string& format, int32_t v)
{
    const std::string& use = valueEditFormatFits(format, 'd') ? format : std::string("%d");
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, use.c_str(), v);
    return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// Lets a number be followed by spaces or tabs but by nothing else: "12  " reads as 12, "12abc" is
// refused.
bool valueEditOnlyBlanks(const char* end)
{
    while (*end == ' ' || *end == '\t') ++end;
    return *end == 0;
}

bool valueEditReadDouble(const std::string& text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // When strtod finds no number it leaves end at the start of the text, so this comparison tells
    // "no digits" from a real 0.
    return end != text.c_str() && valueEditOnlyBlanks(end);
}

// Overflowing digits clamp to the int32 range rather than failing or wrapping.
bool valueEditReadInt(const std::string& text, int32_t& out)
{
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || !valueEditOnlyBlanks(end)) return false;
    out = static_cast<int32_t>(std::clamp<long long>(n, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
    return true;
}

} // namespace

ValueEditControl::ValueEditControl()
{
    canFocus_ = true;
    std::string text;
    formatValue(text, value_);
    textItem_.setText(text);
}

// Without a parent there are no managers to take the picture and the font from, so the rest is
// left out. timerRegistered_ keeps a second attach from starting another timer.
void ValueEditControl::attach(ControlParent* parent)
{
    Control::attach(parent);
    if (parent == nullptr) return;
    textItem_.setPictureId(textItem_.pictureId(), parent->getPictureManager(), getDefaultAlphaMode());
    textItem_.resolveFont(parent->getFontManager());
    if (!timerRegistered_) {
        timerRegistered_ = true;
        startTimer(0, 10);
    }
}

// The picture and the font are let go before the base class detaches, the reverse of the order in
// attach.
void ValueEditControl::detach()
{
    textItem_.releasePicture();
    textItem_.releaseFont();
    Control::detach();
}

void ValueEditControl::draw(UIA::Picture& picture)
{
    textItem_.draw(picture, rect_, 0, rect_, nullptr, false);
}

// Ends the edit by commit rather than by cancelling: text that parses becomes the value, other
// text gives way to the formatted value.
void ValueEditControl::stopEditing()
{
    if (state_ != 0) commit(0, nullptr);
}

void ValueEditControl::onFocusNotice(bool /*focused*/)
{
    if (state_ != 0) commit(0, nullptr);
}

// Presses are counted so that nested ones report a single gesture: the notice goes out on the step
// from 0 to 1, and endPress sends its own on the way back to 0.
void ValueEditControl::beginPress(int32_t code, void* event)
{
    if (pressCount_++ == 0) {
        NoticeTrigger trigger{code, event};
        notifyListeners(ControlNotice::kGestureBegan, &trigger, false);
    }
}

void ValueEditControl::endPress(int32_t code, void* event)
{
    // An end without a beginning is ignored instead of wrapping the counter below zero, so commit
    // may call this when no gesture is open.
    if (pressCount_ == 0 || --pressCount_ != 0) return;
    NoticeTrigger trigger{code, event};
    notifyListeners(ControlNotice::kGestureEnded, &trigger, false);
}

// The repaint is asked for even if the text is the same; only the update of the text item is
// saved.
void ValueEditControl::setShownText(const std::string& text)
{
    if (text != textItem_.text()) textItem_.setText(text);
    invalidate(0);
}

// Goes by the type stored in the value, not by valueType_. The two can differ for a moment in
// setValueType, which rewrites the format before it converts value_.
void ValueEditControl::formatValue(std::string& out, const AlphaNumericalValue& value) const
{
    if (unknownValue_) {
        out = kValueEditUnknown;
        return;
    }
    const int32_t type = value.type;
    // Types 2 and 3 are left out because their 0 has a name of its own: "C-2" or "None", and
    // "omni".
    if (blankWhenZero_ && (type == 0 || type == 1 || type == 4) && value.toDouble() == 0) {
        out.clear();
        return;
    }
    switch (type) {
    case 0:
    // Without a format, "%G" gives six significant digits: 0.1234567 shows as 0.123457.
    case 4: out = valueEditPrint(format_.empty() ? std::string("%G") : format_, value.toDouble()); break;
    case 1: out = format_.empty() ? std::to_string(value.i) : valueEditPrint(format_, value.i); break;
    case 2:
        if (value.i >= 0 && value.i <= 127) {
            out = numberNames_ ? (value.i == 0 ? std::string("None") : std::to_string(value.i))
                               : valueEditNoteName(value.i);
        } else if (value.i < 0 && static_cast<size_t>(-1 - int64_t{value.i}) < listNames_.size()) {
            out = listNames_[static_cast<size_t>(-1 - value.i)];
        } else {
            out = kValueEditUnknown;
        }
        break;
    case 3:
        out = value.i == 0 ? std::string("omni")
                           : (value.i >= 1 && value.i <= 16 ? std::to_string(value.i) : kValueEditUnknown);
        break;
    default: out = kValueEditUnknown; break;
    }
}

// Takes a value of whatever type and stores it as valueType_ or as one of the bounds. The shown
// text is updated before listeners are told, so they find text and value in agreement. The final
// flag tells a finished change from a step of a running drag.
void ValueEditControl::setValue(const AlphaNumericalValue& v, bool notify, int32_t code, void* event, bool final)
{
    switch (valueType_) {
    case 0: {
        const float f = v.toFloat();
        if (f < minimum_.toFloat()) value_ = minimum_;
        else if (f > maximum_.toFloat()) value_ = maximum_;
        else value_ = AlphaNumericalValue::fromFloat(f);
        break;
    }
    case 1:
    case 2:
    case 3: {
        int32_t n = v.toInt();
        // The lower bound is tested first and wins if the bounds cross: with a minimum of 10 and a
        // maximum of 5, a 7 becomes 10.
        if (n < minimum_.toInt()) value_ = minimum_;
        else if (n > maximum_.toInt()) value_ = maximum_;
        else {
            // Holds even if the bounds are wider: with three names the lowest value is -3, the
            // last name. A name can only be reached when the minimum has been lowered below 0.
            if (valueType_ == 2) n = std::clamp(n, -static_cast<int32_t>(listNames_.size()), 127);
            if (valueType_ == 3) n = std::clamp(n, 0, 16);
            value_ = AlphaNumericalValue::fromTyped(n, valueType_);
        }
        break;
    }
    default: {
        const double d = v.toDouble();
        // Written as a negation so that NaN, which fails every comparison, ends up at the minimum.
        if (!(d >= minimum_.toDouble())) value_ = minimum_;
        else if (d > maximum_.toDouble()) value_ = maximum_;
        else value_ = AlphaNumericalValue::fromDouble(d);
        break;
    }
    }
    std::string text;
    formatValue(text, value_);
    setShownText(text);
    if (notify) {
        ValueEditNoticeRecord record{{code, event}, value_, final ? 1 : 0};
        notifyListeners(ControlNotice::kValueChanged, &record, false);
    }
}

// The current value is pulled into the new range without a notice: a value of 3 becomes 5 when the
// minimum rises to 5. setMaximum does the same from the other side.
void ValueEditControl::setMinimum(const AlphaNumericalValue& value)
{
    AlphaNumericalValue::assign(minimum_, value);
    setValue(value_, false, 0, nullptr, true);
}

void ValueEditControl::setMaximum(const AlphaNumericalValue& value)
{
    AlphaNumericalValue::assign(maximum_, value);
    setValue(value_, false, 0, nullptr, true);
}

void ValueEditControl::setUnknownValue(bool unknown)
{
    unknownValue_ = unknown;
    std::string text;
    formatValue(text, value_);
    setShownText(text);
}

// Rewrites the first conversion so that it suits valueType_; text before it and after it is kept
// as it is. For a float, "%5.2f" passes unchanged; for an int the same format becomes "%5d". Types
// 2 and 3 keep the format untouched, since formatValue doesn't use it for them.
void ValueEditControl::setFormat(const std::string& format)
{
    if (valueType_ == 2 || valueType_ == 3 || format.find('%') == std::string::npos) {
        format_ = format;
    } else {
        const size_t percent = format.find('%');
        std::string out = format.substr(0, percent + 1);
        const bool isInt = valueType_ == 1;
        // The state tells which part of the conversion has been read: 0 flags, 1 width, 2 just
        // after the point, 3 precision digits, 4 length letter, -1 finished. Each branch accepts a
        // character only in the states where it may stand.
        int32_t state = 0;
        bool width = false;
        size_t i = percent + 1;
        auto in = [&](std::initializer_list<int32_t> states) {
            return std::find(states.begin(), states.end(), state) != states.end();
        };
        for (; i < format.size() && state != -1; ++i) {
            const char c = format[i];
            if (c == ' ' || c == '#' || c == '+' || c == '-') {
                if (state == 0) out += c;
            } else if (c == '.') {
                if (in({0, 1})) {
                    // The state moves on for an int as well, though the point isn't copied.
                    // Otherwise the precision digits that follow would be taken for more width.
                    state = 2;
                    if (!isInt) out += c;
                }
            } else if (c == '0') {
                // A 0 before the width is a flag, or a later digit of the width; both are copied
                // without a change of state. The "0" in "%05d" therefore stays.
                if (in({0, 1})) out += c;
                else if (state == 2) {
                    state = 3;
                    if (!isInt) out += c;
                } else if (state == 3 && !isInt) out += c;
            } else if (c >= '1' && c <= '9') {
                if (state == 0) {
                    state = 1;
                    width = true;
                }
                if (in({0, 1})) out += c;
                else if (in({2, 3})) {
                    state = 3;
                    if (!isInt) out += c;
                }
            } else if (std::string_view("CScnps").find(c) != std::string_view::npos && in({0, 1, 3})) {
                // Strings, characters and pointers can't print a number. "%s" turns into "%?",
                // which valueEditFormatFits refuses, so printing falls back to "%g" or "%d".
                out += '?';
                state = -1;
            } else if (std::string_view("EGefg").find(c) != std::string_view::npos && in({0, 1, 3, 4})) {
                out += isInt ? 'd' : c;
                state = -1;
            } else if (std::string_view("Lhl").find(c) != std::string_view::npos && in({0, 1, 3})) {
                state = 4;
                out += c;
            } else if (std::string_view("Xdioux").find(c) != std::string_view::npos && in({0, 1, 3})) {
                // An integer conversion on a fractional type becomes 'f', with one decimal if a
                // width was given: "%d" turns into "%f" and "%5d" into "%5.1f".
                if (isInt) out += c;
                else out += width ? ".1f" : "f";
                state = -1;
            } else if (std::string_view("CScnpsEGefgLhlXdioux").find(c) != std::string_view::npos) {
                // a conversion letter out of place is dropped
            } else {
                out += c;
                state = -1;
            }
        }
        // The loop still steps i once after the conversion has ended, so i stands on the first
        // character behind it.
        out += format.substr(std::min(i, format.size()));
        format_ = out;
    }
    std::string text;
    formatValue(text, value_);
    setShownText(text);
}

// The bounds are converted first and written directly, since setMinimum would clamp value_ against
// a half-changed range. valueType_ has to be set before setFormat and setValue, because both
// branch on it. Precision is lost on the way through an int: "%.2f" becomes "%d", and going back
// to a float gives "%f".
void ValueEditControl::setValueType(int32_t type)
{
    if (type == valueType_) return;
    const int32_t from = valueType_;
    switch (type) {
    case 0:
        if (from == 4) {
            const double lo = minimum_.d;
            const double hi = maximum_.d;
            // A double outside the float range has no defined conversion to float, so the limit is
            // put in its place before the cast.
            minimum_ = AlphaNumericalValue::fromFloat(lo > -kValueEditFloatMax ? static_cast<float>(lo) : -kValueEditFloatMax);
            maximum_ = AlphaNumericalValue::fromFloat(hi < kValueEditFloatMax ? static_cast<float>(hi) : kValueEditFloatMax);
        } else {
            minimum_ = AlphaNumericalValue::fromFloat(0);
            maximum_ = AlphaNumericalValue::fromFloat(1.0f);
        }
        break;
    case 1:
        // A range of 0 to 1 would leave an int only two values, so it is widened to 0 to 100.
        // Other ranges keep their numbers, converted to int.
        if (minimum_.toInt() == 0 && maximum_.toInt() == 1) {
            minimum_ = AlphaNumericalValue::fromInt(0);
            maximum_ = AlphaNumericalValue::fromInt(100);
        } else {
            minimum_ = AlphaNumericalValue::fromInt(minimum_.toInt());
            maximum_ = AlphaNumericalValue::fromInt(maximum_.toInt());
        }
        break;
    case 2:
        minimum_ = AlphaNumericalValue::fromTyped(0, 2);
        maximum_ = AlphaNumericalValue::fromTyped(127, 2);
        break;
    case 3:
        minimum_ = AlphaNumericalValue::fromTyped(0, 3);
        maximum_ = AlphaNumericalValue::fromTyped(16, 3);
        break;
    default:
        if (from == 0) {
            const float lo = minimum_.f;
            const float hi = maximum_.f;
            // A float bound at the float limit means an open end, so it moves to the double limit;
            // copied as a number it would become a real bound for a double. Other bounds keep
            // their value.
            minimum_ = AlphaNumericalValue::fromDouble(lo == -kValueEditFloatMax ? -kValueEditDoubleMax : lo);
            maximum_ = AlphaNumericalValue::fromDouble(hi == kValueEditFloatMax ? kValueEditDoubleMax : hi);
        } else {
            minimum_ = AlphaNumericalValue::fromDouble(0);
            maximum_ = AlphaNumericalValue::fromDouble(1.0);
        }
        break;
    }
    valueType_ = type;
    setFormat(format_);
    setValue(value_, false, 0, nullptr, true);
}

// Returns whether the text could be read. If so, the value is set and listeners are told, even if
// it was clamped or is the same as before. Empty or unreadable text leaves value_ alone and shows
// it again, without a notice.
bool ValueEditControl::parseText(const std::string& text, int32_t code, void* event)
{
    bool ok = false;
    AlphaNumericalValue parsed;
    if (!text.empty()) {
        switch (valueType_) {
        case 0:
        case 4: {
            double d = 0;
            ok = valueEditReadDouble(text, d);
            parsed = valueType_ == 0 ? AlphaNumericalValue::fromFloat(static_cast<float>(d)) : AlphaNumericalValue::fromDouble(d);
            break;
        }
        case 1: {
            int32_t n = 0;
            ok = valueEditReadInt(text, n);
            parsed = AlphaNumericalValue::fromInt(n);
            break;
        }
        case 2: {
            // Names are tried before numbers and without regard to case, so "c3" gives note 60.
            // The loop condition on ok stops at the first match.
            for (int32_t note = 0; note <= 127 && !ok; ++note) {
                const std::string name = numberNames_ ? (note == 0 ? std::string("None") : std::to_string(note))
                                                      : valueEditNoteName(note);
                if (strcasecmp(name.c_str(), text.c_str()) == 0) ok = true, parsed = AlphaNumericalValue::fromTyped(note, 2);
            }
            // The reverse of the mapping in formatValue: entry 0 becomes -1 and entry 2 becomes
            // -3. A list name that equals a note name is never reached, as the notes come first.
            for (size_t k = 0; k < listNames_.size() && !ok; ++k)
                if (strcasecmp(listNames_[k].c_str(), text.c_str()) == 0)
                    ok = true, parsed = AlphaNumericalValue::fromTyped(-1 - static_cast<int32_t>(k), 2);
            // Plain numbers work even when notes are shown by name: "60" is read as the same note
            // as "C3".
            int32_t n = 0;
            if (!ok && valueEditReadInt(text, n)) {
                ok = true;
                parsed = AlphaNumericalValue::fromTyped(std::clamp(n, -static_cast<int32_t>(listNames_.size()), 127), 2);
            }
            break;
        }
        case 3: {
            int32_t n = 0;
            if (strcasecmp(text.c_str(), "omni") == 0) ok = true, parsed = AlphaNumericalValue::fromTyped(0, 3);
            else if (valueEditReadInt(text, n)) ok = true, parsed = AlphaNumericalValue::fromChannel(n);
            break;
        }
        default: break;
        }
    }
    if (ok) {
        setValue(parsed, true, code, event, true);
        return true;
    }
    std::string shown;
    formatValue(shown, value_);
    setShownText(shown);
    return false;
}

// The capture is given up only if this control holds it, so that another control's capture isn't
// taken away.
void ValueEditControl::leaveKeyboard()
{
    if (parent_ != nullptr && parent_->getCaptureControl() == this) parent_->setCaptureControl(nullptr);
}

// Saves the shown text as the one that key 1 brings back. The press is counted only when coming
// from another state, so that the single endPress in commit balances it.
void ValueEditControl::startTextEntry(int32_t code, void* event)
{
    textAtEditStart_ = textItem_.text();
    const int32_t was = state_;
    state_ = 1;
    if (parent_ != nullptr) parent_->setControlFocus(this, true);
    if (was != 1) beginPress(code, event);
}

void ValueEditControl::commit(int32_t code, void* event)
{
    // Parsing comes first, while the gesture is still open, so listeners get the value change
    // before the end of the gesture.
    parseText(textItem_.text(), code, event);
    // The state is back at 0 before the capture is let go. If that leads to stopEditing or a focus
    // notice, those find nothing to commit a second time.
    state_ = 0;
    caret_ = 0;
    scrollStart_ = 0;
    leaveKeyboard();
    clearSelection();
    invalidate(0);
    endPress(code, event);
}

void ValueEditControl::selectAllText()
{
    selectionAnchor_ = 0;
    selectionEnd_ = static_cast<int32_t>(textItem_.text().size());
    caret_ = 0;
}

// Turns an x position into a byte offset in the shown text. The text is measured from
// scrollStart_, which must not lie beyond the text's end, as substr throws there. Points left of
// the text give scrollStart_, points right of it the text's size at most.
int32_t ValueEditControl::byteAtX(int32_t x) const
{
    const std::string& text = textItem_.text();
    const int32_t relative = x - rect_.left - textItem_.insetLeft();
    if (relative <= 0) return scrollStart_;
    const std::string_view shown = std::string_view(text).substr(static_cast<size_t>(scrollStart_));
    int32_t index = 0;
    // Without a usable font each byte counts as 8 pixels, rounded to the nearest boundary: 19
    // pixels give (19 + 4) / 8 = 2, 20 pixels give 3.
    if (Font* font = textItem_.getFont(); font != nullptr && font->getLineHeight() > 0)
        index = font->fitText(shown, relative, false);
    else
        index = (relative + kValueEditPixelsPerByte / 2) / kValueEditPixelsPerByte;
    return std::min(scrollStart_ + index, static_cast<int32_t>(text.size()));
}

// The caret marks where the press began. The selection's anchor is set only at the first mouse
// move, which takes it from this caret.
void ValueEditControl::startSelecting(int32_t x)
{
    state_ = 2;
    caret_ = byteAtX(x);
    clearSelection();
    captureMouse();
    invalidate(0);
}

// The button part is split by state_, then moves are handled for states 2 and 3 only. The result
// tells onEvent whether the event was used.
bool ValueEditControl::handleMouse(int32_t code, void* record)
{
    if (code == UIA::WindowEvent::kMouseButton) {
        const auto* mouse = static_cast<const UIA::MouseButtonRecord*>(record);
        const bool left = mouse->button == UIA::kLeftButton;
        switch (state_) {
        case 0:
            if (dragMode_ != 0) {
                // This has to come before the drag test, which accepts a double click too and
                // would start a drag instead of typing.
                if (left && mouse->click == UIA::kDoubleClick && textEntry_) {
                    selectAllText();
                    startTextEntry(1000, record);
                    invalidate(0);
                    return true;
                }
                if (mouse->click == UIA::kButtonDown || mouse->click == UIA::kDoubleClick) {
                    state_ = 3;
                    captureMouse();
                    dragStartValue_ = value_;
                    dragStartPoint_ = {mouse->x, mouse->y};
                    fine_ = false;
                    beginPress(1000, record);
                }
                return true;
            }
            if (!textEntry_) {
                // A double click resets to zero only where zero lies strictly between the bounds
                // and the value isn't zero already. It is built in the control's own type.
                if (left && mouse->click == UIA::kDoubleClick && valueType_ != 2 && valueType_ != 3 &&
                    minimum_.toDouble() < 0 && maximum_.toDouble() > 0 && value_.toDouble() != 0) {
                    const AlphaNumericalValue zero = valueType_ == 0   ? AlphaNumericalValue::fromFloat(0)
                                           : valueType_ == 1 ? AlphaNumericalValue::fromInt(0)
                                                             : AlphaNumericalValue::fromDouble(0);
                    setValue(zero, true, 1000, record, true);
                }
                return true;
            }
            if (mouse->click == UIA::kButtonDown) startSelecting(mouse->x);
            return true;
        case 1:
            if (!left) return false;
            if (mouse->click == UIA::kDoubleClick) selectAllText(), invalidate(0);
            else if (mouse->click == UIA::kButtonDown) startSelecting(mouse->x);
            return true;
        case 2:
            if (left && mouse->click == UIA::kDoubleClick) {
                selectAllText();
                // With a gesture open, text entry was already running when the mouse went down.
                // Going straight back to state 1 keeps the text saved at its start and doesn't
                // count a second press.
                if (pressCount_ != 0) state_ = 1;
                else startTextEntry(1000, record);
                invalidate(0);
            } else if (mouse->click == UIA::kButtonUp) {
                selectionEnd_ = caret_;
                releaseMouse();
                if (pressCount_ != 0) state_ = 1;
                else startTextEntry(1000, record);
            }
            return true;
        default:
            if (mouse->click == UIA::kButtonUp) {
                // The moves of a drag are reported with final 0. This last notice repeats the
                // value with final 1, also when the mouse never moved, and comes before the end of
                // the gesture.
                ValueEditNoticeRecord notice{{1000, record}, value_, 1};
                notifyListeners(ControlNotice::kValueChanged, &notice, false);
                releaseMouse();
                state_ = 0;
                endPress(1000, record);
            }
            return true;
        }
    }
    if (code != UIA::WindowEvent::kMouseMove) return false;
    const auto* move = static_cast<const UIA::MouseMoveRecord*>(record);
    if (state_ == 2) {
        // The anchor is fixed once, at the position of the press; later moves shift only the other
        // end and the caret.
        if (selectionAnchor_ < 0) selectionAnchor_ = caret_;
        const int32_t to = byteAtX(move->x);
        if (to != caret_) invalidate(0);
        caret_ = selectionEnd_ = to;
        return true;
    }
    if (state_ != 3) return false;
    const bool shift = (move->modifiers & kValueEditShift) != 0;
    // When Shift goes down or up, the drag starts anew from the current value and point. Without
    // that, the new factor would apply to the whole distance covered so far and the value would
    // jump.
    if (shift != fine_) {
        dragStartValue_ = value_;
        dragStartPoint_ = {move->x, move->y};
        fine_ = shift;
    }
    const float step = pixelStep_ * (fine_ ? fineFactor_ : 1.0f);
    const float dy = static_cast<float>(move->y - dragStartPoint_.y);
    float result = value_.toFloat();
    if (dragMode_ == 1) {
        // y grows downwards, so moving up raises the value. Starting at 0.5 with a pixelStep_ of
        // 0.01, 20 pixels up give 0.5 + 20 * 0.01 = 0.7; with a fineFactor_ of 0.1 they give 0.52.
        if (dy * step != 0) result = dragStartValue_.toFloat() - dy * step;
    } else if (dragMode_ == 2) {
        // A range that reaches 0 or below has no logarithm: the drag starts from the smallest positive float.
        const auto logOf = [](float v) { return std::log10(std::max(v, std::numeric_limits<float>::min())); };
        const float x = std::clamp(logOf(value_.toFloat()) - dy * step, logOf(minimum_.toFloat()),
                                   logOf(maximum_.toFloat()));
        result = std::pow(10.0f, x);
    }
    // The result goes in as a float whatever the control's type is; setValue converts it and
    // applies the bounds.
    setValue(AlphaNumericalValue::fromFloat(result), true, 1002, record, false);
    return true;
}

// Does nothing without a selection, so callers need not check. Afterwards the caret stands where
// the removed text began.
void ValueEditControl::deleteSelection()
{
    if (!hasSelection()) return;
    std::string text = textItem_.text();
    const auto selection = DETAIL::TextSelection::between(selectionAnchor_, selectionEnd_);
    selection.eraseFrom(text);
    textItem_.setText(text);
    caret_ = selection.from;
    clearSelection();
}

// The selection is deleted first because that moves the caret to the place where the new text
// belongs. The clamp then makes sure that insert, which throws past the end, gets a valid offset.
void ValueEditControl::insertAtCaret(const std::string& inserted)
{
    deleteSelection();
    std::string text = textItem_.text();
    caret_ = std::clamp(caret_, 0, static_cast<int32_t>(text.size()));
    text.insert(static_cast<size_t>(caret_), inserted);
    textItem_.setText(text);
    caret_ += static_cast<int32_t>(inserted.size());
    if (scrollStart_ > caret_) scrollStart_ = caret_;
    invalidate(0);
}

bool ValueEditControl::handleKey(int32_t code, void* record)
{
    // Outside text entry, keys step the value. This needs keyStepping_ and the focus, and leaves
    // other events to the caller.
    if (state_ == 0 || state_ == 3) {
        if (!keyStepping_ || !focused_ || code != UIA::WindowEvent::kKeyDown) return false;
        const auto* key = static_cast<const UIA::KeyRecord*>(record);
        const float v = value_.toFloat();
        const float small = valueType_ == 0 ? 5 * pixelStep_ : 1.0f;
        // The large step is 12 for type 2, one octave of notes, and 10 for the other types besides
        // float. A float counts in pixels of a drag: 5 for a small step, 50 for a large one.
        const float large = valueType_ == 0 ? 50 * pixelStep_ : (valueType_ == 2 ? 12.0f : 10.0f);
        float result = v;
        // The key is compared with its modifier bits still in it, so a step key with Shift or Ctrl
        // held is not taken.
        switch (key->key) {
        case 10: result = maximum_.toFloat(); break;
        case 11: result = minimum_.toFloat(); break;
        case 12: result = v + large; break;
        case 13: result = v - large; break;
        case 14: result = v + small; break;
        case 15: result = v - small; break;
        default: return false;
        }
        result = std::clamp(result, minimum_.toFloat(), maximum_.toFloat());
        // At a bound the key still counts as handled, but no notice goes out. An int at 95 with a
        // maximum of 100 goes to 100 on a large step, and the next one changes nothing.
        if (result != v) setValue(AlphaNumericalValue::fromFloat(result), true, 1100, record, true);
        return true;
    }
    if (code == UIA::WindowEvent::kTextInput) {
        if (state_ != 1) return false;
        std::string typed = record != nullptr ? static_cast<const char*>(record) : "";
        const auto bad = std::find_if(typed.begin(), typed.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b < 32 || b > 127;
        });
        // Everything from the first byte outside 32 to 127 on is dropped, not just that byte: a
        // line break after "12" also removes what follows it.
        typed.erase(bad, typed.end());
        if (!typed.empty()) insertAtCaret(typed);
        invalidate(0);
        return true;
    }
    if (code != UIA::WindowEvent::kKeyDown) return false;
    const auto* keyRecord = static_cast<const UIA::KeyRecord*>(record);
    // The top four bits carry the modifiers: 0x10000010 is key 16 with Shift.
    const uint32_t key = keyRecord->key & 0x0FFFFFFF;
    const bool shift = (keyRecord->key & kValueEditShift) != 0;
    const int32_t length = static_cast<int32_t>(textItem_.text().size());
    if (state_ == 1 && (keyRecord->key & kValueEditCtrl) != 0) {
        // Without a selection the clipboard is left as it is, though the key still counts as
        // handled.
        const auto copy = [&] {
            if (!hasSelection()) return;
            DETAIL::copyToClipboard(textItem_.text(), DETAIL::TextSelection::between(selectionAnchor_, selectionEnd_));
        };
        if (key == 'C' || key == 'c') return copy(), true;
        if (key == 'X' || key == 'x') return copy(), deleteSelection(), invalidate(0), true;
        if (key == 'V' || key == 'v') {
            UIA::TextClipBoardFormat format;
            if (UIA::pasteFromClipboard(format)) {
                std::string text = format.getText();
                // The control has a single line, so pasted text ends at its first line break:
                // "1.5" followed by a break and "2.5" inserts "1.5".
                const size_t cut = text.find_first_of("\r\n");
                if (cut != std::string::npos) text.resize(cut);
                insertAtCaret(text);
            }
            return true;
        }
    }
    // The cases below use the caret as an offset into the text, so it is brought into 0 to length
    // first.
    caret_ = std::clamp(caret_, 0, length);
    switch (key) {
    case 1: {
        // Cancelling puts back only the text and skips parseText: value_ stays and no value change
        // is sent. The gesture still has to end, or the press counted in startTextEntry would stay
        // open.
        const int32_t was = state_;
        setShownText(textAtEditStart_);
        state_ = 0;
        caret_ = -1;
        scrollStart_ = 0;
        clearSelection();
        leaveKeyboard();
        if (was != 0 && pressCount_ != 0 && --pressCount_ == 0) {
            NoticeTrigger trigger{1100, record};
            notifyListeners(ControlNotice::kGestureEnded, &trigger, false);
        }
        break;
    }
    case 2:
    case 9:
        if (!hasSelection()) {
            // Without a selection, the byte before or after the caret is selected and then deleted
            // the same way. In "125" with the caret at 2, key 2 selects 1 to 2 and leaves "15"
            // with the caret at 1. At the edge of the text nothing is selected and nothing goes.
            if (key == 2 && caret_ > 0) selectionAnchor_ = caret_ - 1, selectionEnd_ = caret_;
            if (key == 9 && caret_ < length) selectionAnchor_ = caret_, selectionEnd_ = caret_ + 1;
        }
        deleteSelection();
        break;
    case 3:
    case 5: commit(1100, record); break;
    case 10:
    case 16:
    case 11:
    case 17: {
        const bool back = key == 10 || key == 16;
        // The caret can't move further. A plain key then first drops a selection; with none, or
        // with Shift, moving back at the start counts as handled, while moving forward at the end
        // is reported as not handled.
        if (back ? caret_ == 0 : caret_ == length) {
            if (shift) return back;
            if (hasSelection()) {
                clearSelection();
                break;
            }
            return back;
        }
        const int32_t to = key == 10 ? 0 : key == 11 ? length : back ? caret_ - 1 : caret_ + 1;
        // The anchor has to be taken before the caret moves. From offset 3, Shift with key 16
        // gives the anchor 3 and the end 2; the next press keeps the anchor and moves the end to
        // 1.
        if (!shift) clearSelection();
        else if (selectionAnchor_ < 0) selectionAnchor_ = caret_;
        caret_ = to;
        if (shift) selectionEnd_ = caret_;
        break;
    }
    default: return false;
    }
    invalidate(0);
    return true;
}

// A lost capture is dealt with before the base class sees the event. For the others the base goes
// first, and its answer is combined with this control's own.
bool ValueEditControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == ToolkitEvent::kCaptureLost) {
        if (parent_ != nullptr) parent_->setCaptureControl(nullptr);
        return true;
    }
    bool handled = Control::onEvent(event, record, extra);
    if (event == ToolkitEvent::kTick) {
        // The timer runs from attach on, so ticks arrive at rest as well; the caret flips and a
        // repaint is asked for only in a nonzero state.
        if (state_ != 0) {
            caretVisible_ = !caretVisible_;
            invalidate(0);
        }
        return true;
    }
    const int32_t family = getEventFamily(event);
    // The handler stands on the left of the "or" so that it runs even if the base class has
    // already handled the event.
    if (family == 1000) handled = handleMouse(event, record) || handled;
    if (family == 1100) handled = handleKey(event, record) || handled;
    return handled;
}

namespace {

constexpr uint32_t kValueEditRecordVersion = 5;

// The bounds of versions 4 and 5 are written in their type's own encoding;
// the MIDI types are kept as plain integers.
bool valueEditReadBound(GP::Stream& stream, int32_t type, AlphaNumericalValue& bound)
{
    switch (type) {
    case AlphaNumericalValue::kFloat: bound = AlphaNumericalValue::fromFloat(stream.readFloat()); return true;
    case AlphaNumericalValue::kInt:
    case AlphaNumericalValue::kMidiValue:
    case AlphaNumericalValue::kMidiChannel: bound = AlphaNumericalValue::fromInt(stream.readInt32()); return true;
    case AlphaNumericalValue::kDouble: bound = AlphaNumericalValue::fromDouble(stream.readDouble()); return true;
    // An unknown type reads no bytes and leaves the bound alone, which matches valueEditWriteBound
    // writing none.
    default: return false;
    }
}

void valueEditWriteBound(GP::Stream& stream, int32_t type, const AlphaNumericalValue& bound)
{
    switch (type) {
    case AlphaNumericalValue::kFloat: stream.writeFloat(bound.toFloat()); break;
    case AlphaNumericalValue::kInt:
    case AlphaNumericalValue::kMidiValue:
    case AlphaNumericalValue::kMidiChannel: stream.writeInt32(bound.toInt()); break;
    case AlphaNumericalValue::kDouble: stream.writeDouble(bound.toDouble()); break;
    default: break;
    }
}

} // namespace

// Reads records of versions 1 to 5. Version 1 ends after the text item; versions 2 and 3 have
// float bounds and the format up front; version 3 adds the type; version 4 moves bounds and format
// behind it, and version 5 adds the frame flag.
bool ValueEditControl::load(GP::Stream& stream)
{
    if (!Control::load(stream)) return false;
    unknownValue_ = false;
    // Back to float first, as the old records hold float bounds and setValueType below converts
    // from the type set here.
    if (valueType_ != AlphaNumericalValue::kFloat) setValueType(AlphaNumericalValue::kFloat);
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    DETAIL::checkRecordVersion(version, kValueEditRecordVersion, "libs/ovlibs/vux/core/src/controls/ValueEditControl",
                               __LINE__, "Invalid ValueEdit control resource version!");
    if (version == 0) return false;
    if (!textItem_.load(stream)) return false;
    if (version == 1) return stream.isGood();

    // The settings are gathered in locals and stored only after the last read has succeeded, so a
    // record that breaks off leaves these fields as they were. The base class, the text item, the
    // type and unknownValue_ have changed by then.
    AlphaNumericalValue minimum = minimum_;
    AlphaNumericalValue maximum = maximum_;
    std::string format;
    if (version <= 3) {
        minimum = AlphaNumericalValue::fromFloat(stream.readFloat());
        maximum = AlphaNumericalValue::fromFloat(stream.readFloat());
        format = DETAIL::readRecordText(stream);
    }
    const bool textEntry = stream.readUInt8() != 0;
    const bool blankWhenZero = stream.readUInt8() != 0;
    const int32_t dragMode = stream.readInt32();
    const float pixelStep = stream.readFloat();
    const bool keyStepping = stream.readUInt8() != 0;
    const auto type = static_cast<int32_t>(version >= 3 ? stream.readUInt32() : 0);
    bool typedBounds = false;
    if (version >= 4) {
        typedBounds = valueEditReadBound(stream, type, minimum);
        valueEditReadBound(stream, type, maximum);
        format = DETAIL::readRecordText(stream);
    }
    const bool disabledFrame = version >= 5 ? stream.readUInt8() != 0 : hasDisabledFrame_;
    if (!stream.isGood()) return false;

    textEntry_ = textEntry;
    blankWhenZero_ = blankWhenZero;
    dragMode_ = dragMode;
    pixelStep_ = pixelStep;
    keyStepping_ = keyStepping;
    hasDisabledFrame_ = disabledFrame;
    // setValueType would alter bounds that are already right: an int range of 0 to 1 would become
    // 0 to 100, and a type 2 range of -3 to 127 would be reset to 0 to 127.
    if (typedBounds) {
        // Already in the type's encoding: converting them again would lose them.
        minimum_ = minimum;
        maximum_ = maximum;
        valueType_ = type;
    } else {
        minimum_ = minimum;
        maximum_ = maximum;
        // Older bounds are floats and valueType_ is still float here, so this converts them: an
        // int record with 0 to 1 gets 0 to 100.
        setValueType(type);
    }
    // Only now, since the rewriting of the format depends on the type. The setValue after it
    // brings the current value into the loaded range without telling listeners.
    setFormat(format);
    setValue(value_, false, 0, nullptr, true);
    return true;
}

// The order has to stay the one load expects for the newest version; a new field needs a higher
// version and its own test there. The type goes before the bounds because it decides how they are
// encoded. value_, listNames_, numberNames_ and fineFactor_ aren't written here.
bool ValueEditControl::save(GP::Stream& stream)
{
    if (!Control::save(stream)) return false;
    stream.writeUInt32(kValueEditRecordVersion);
    if (!textItem_.save(stream)) return false;
    stream.writeUInt8(textEntry_ ? 1 : 0);
    stream.writeUInt8(blankWhenZero_ ? 1 : 0);
    stream.writeInt32(dragMode_);
    stream.writeFloat(pixelStep_);
    stream.writeUInt8(keyStepping_ ? 1 : 0);
    stream.writeUInt32(static_cast<uint32_t>(valueType_));
    valueEditWriteBound(stream, valueType_, minimum_);
    valueEditWriteBound(stream, valueType_, maximum_);
    stream.writeString(format_);
    stream.writeUInt8(hasDisabledFrame_ ? 1 : 0);
    return stream.isGood();
}

} // namespace OV::VUX
