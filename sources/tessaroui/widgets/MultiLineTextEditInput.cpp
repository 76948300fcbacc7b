// The edit's events, keys, mouse, context menu and painting.

#include "tessaroui/widgets/MultiLineTextEdit.h"

#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/WindowingFrame.h"
#include "vux/core/src/menus/MenuHost.h"
#include "vux/core/src/menus/PopupMenuControl.h"
#include "vux/resource/Font.h"

#include <algorithm>

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;
using OV::GP::Point;
using OV::GP::Rect;

namespace {


// The key value may carry either case of the letter. In ASCII the small letter lies 32 above the
// capital, so 'A' matches 65 and 97.
bool IsLetter(uint32_t key, char upper)
{
    return key == static_cast<uint32_t>(upper) || key == static_cast<uint32_t>(upper + 32);
}

} // namespace

std::u32string MultiLineTextEdit::TypedCharacters(const char* text)
{
    if (text == nullptr) return {};
    std::u32string typed = DecodeUtf8(text);
    // This has to come before RemoveControlCharacters(), which drops a carriage return; the line
    // break of an Enter that arrives as "\r" would be lost.
    std::replace(typed.begin(), typed.end(), U'\r', kLineFeed);
    RemoveControlCharacters(typed);
    return typed;
}

// A disabled edit leaves everything to the pane. Otherwise the wheel, a lost capture and a focus
// change are dealt with before the pane sees the event, and the blink, mouse and keys come after
// it, so an event the pane consumes never reaches them.
bool MultiLineTextEdit::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (!isEnabled()) return ScrollablePaneControl::onEvent(event, record, extra);
    if (event == UIA::WindowEvent::kMouseWheel) {
        // Twice the pane's step: a script is long.
        ScrollablePane::handleEvent(event, record);
        if (ScrollablePane::handleEvent(event, record)) return true;
        invalidate(0);
        return false;
    }
    if (event == VUX::ToolkitEvent::kCaptureLost && hasCapture()) {
        releaseMouse();
        // A new anchor is set only while this one is negative, so one left over from a press that
        // selected nothing could become the start of a later selection.
        if (selectionLength_ == 0) anchor_ = -1;
        return true;
    }
    // The focus moves elsewhere.
    if (event == VUX::ToolkitEvent::kFocusChanged && record != this) TakeKeyboard(false);
    if (ScrollablePaneControl::onEvent(event, record, extra)) return true;
    switch (VUX::getEventFamily(event)) {
    case VUX::ToolkitEvent::kTick:
        // Counting down from 2, the caret changes between shown and hidden on every second tick
        // that gets here.
        if (--blinkCountdown_ <= 0) {
            blinkCountdown_ = 2;
            caretShown_ = !caretShown_;
            invalidate(0);
        }
        return false;
    case 1000: return HandleMouse(event, record);
    case 1100: return !keysDisabled && HandleKey(event, record);
    default: return false;
    }
}

void MultiLineTextEdit::stopEditing()
{
    // The form manager has let go of the keys already.
    if (!keyboardTaken_) return;
    // setKeyboardControl() is not called here, unlike in TakeKeyboard(); what remains is to clear
    // the flag and end text input, and that only if the frame still serves this edit and not one
    // that has begun since.
    keyboardTaken_ = false;
    auto* form = dynamic_cast<VUX::Form*>(parent_);
    VUX::WindowingFrame* frame = form != nullptr ? form->getWindowingFrame() : nullptr;
    if (frame != nullptr && frame->textInput() == this) frame->end();
}

// The focused edit has the keys and the input methods, so that typed letters are text.
void MultiLineTextEdit::TakeKeyboard(bool takes)
{
    auto* form = dynamic_cast<VUX::Form*>(parent_);
    // Asking for the state already held does nothing, so repeated clicks into the focused edit do
    // not begin text input again.
    if (form == nullptr || takes == keyboardTaken_) return;
    // The flag changes before the form is called, so that a stopEditing() arriving while the keys
    // are being given up finds it cleared and returns at once.
    keyboardTaken_ = takes;
    form->setKeyboardControl(this, takes);
    VUX::WindowingFrame* frame = form->getWindowingFrame();
    if (frame == nullptr) return;
    if (takes) frame->begin(this);
    else if (frame->textInput() == this) frame->end();
}

// Keyboard

bool MultiLineTextEdit::HandleKey(int32_t event, void* record)
{
    if (!isFocused() || record == nullptr) return false;
    if (event == UIA::WindowEvent::kTextInput) {
        if (!editable) return false;
        const std::u32string typed = TypedCharacters(static_cast<const char*>(record));
        // Ctrl+Enter may also arrive as text; it is refused here just as the key branch below
        // refuses Enter with Ctrl.
        const bool ctrl = (UIA::currentModifiers() & UIA::kKeyCtrl) != 0;
        if (typed.empty() || (ctrl && typed.find(kLineFeed) != std::u32string::npos)) return false;
        return TypeText(typed);
    }
    if (event != UIA::WindowEvent::kKeyDown) return false;
    const uint32_t value = static_cast<const UIA::KeyRecord*>(record)->key;
    const uint32_t key = value & UIA::kKeyPartMask;
    // Ctrl together with Alt does not count as Ctrl, because AltGr is reported as that pair on
    // Windows. AltGr+V therefore does not paste, and whatever character it makes comes in as text
    // input.
    const bool ctrl = (value & UIA::kKeyCtrl) != 0 && (value & UIA::kKeyAlt) == 0;
    const bool shift = (value & UIA::kKeyShift) != 0;
    switch (key) {
    case UIA::kKeyBackspace: return DeleteKey(true);
    case UIA::kKeyDelete: return DeleteKey(false);
    case UIA::kKeyTab: return editable && TypeText(U"\t");
    case UIA::kKeyEnter: return editable && !ctrl && TypeText(U"\n");
    default: break;
    }
    if (ctrl && IsLetter(key, 'A')) return SelectAll();
    // Copying needs no editable text, and the key counts as handled whether or not anything was
    // selected. Paste and Cut on a read-only edit return false instead.
    if (ctrl && IsLetter(key, 'C')) return Copy(), true;
    if (ctrl && IsLetter(key, 'V')) return editable && Paste();
    if (ctrl && IsLetter(key, 'X')) return editable && Cut();
    return HandleMovementKey(key, ctrl, shift);
}

// Works out the target first and touches the selection afterwards, so a key that returns false,
// such as Left at index 0 or Up on the first line, leaves caret and selection as they were.
bool MultiLineTextEdit::HandleMovementKey(uint32_t key, bool ctrl, bool shift)
{
    const int32_t line = LineOfIndex(caret_);
    const int32_t length = static_cast<int32_t>(text_.size());
    const int32_t height = GetLineHeight();
    int32_t target = caret_;
    switch (key) {
    case UIA::kKeyHome: target = ctrl ? 0 : lineStarts_[size_t(line)]; break;
    case UIA::kKeyEnd: target = ctrl ? length : LineEnd(line); break;
    case UIA::kKeyUp:
        if (line == 0) return false;
        // The x is taken afresh from the caret on each press; no wished-for column is remembered
        // between presses.
        target = IndexAtPoint(PositionOfIndex(caret_).x, (line - 1) * height);
        break;
    case UIA::kKeyDown:
        target = IndexAtPoint(PositionOfIndex(caret_).x, std::min(line + 1, GetLineCount() - 1) * height);
        break;
    case UIA::kKeyLeft:
        if (caret_ == 0) return false;
        target = caret_ - 1;
        break;
    case UIA::kKeyRight:
        if (caret_ >= length) return false;
        target = caret_ + 1;
        break;
    default: return false;
    }
    if (!shift) ClearSelection();
    else if (anchor_ < 0) anchor_ = caret_;
    caret_ = target;
    // The caret has already gone one character in the key's direction, so the search for a
    // boundary does not begin at the place it is leaving.
    if (ctrl && (key == UIA::kKeyLeft || key == UIA::kKeyRight)) MoveToWordBoundary(key == UIA::kKeyRight);
    if (shift) SetSelectionFromAnchor();
    EnsureCaretVisible();
    invalidate(0);
    return true;
}

// Backspace at the start and Delete at the end change nothing, yet count as
// an edit: the script editor takes the notice as the user's.
bool MultiLineTextEdit::DeleteKey(bool backward)
{
    // A read-only edit swallows the key, whereas Tab and Enter are passed back as not handled.
    if (!editable) return true;
    errorLine_ = -1;
    if (!DeleteSelection()) {
        // The caret steps back first and the character it then stands before goes: with the caret
        // at 5, index 4 is erased and the caret ends at 4.
        if (backward && caret_ > 0) text_.erase(size_t(--caret_), 1);
        else if (!backward && size_t(caret_) < text_.size()) text_.erase(size_t(caret_), 1);
    }
    AfterBlockEdit();
    return true;
}

// Typing scrolls nothing; a character within a line updates the line table in place.
bool MultiLineTextEdit::TypeText(const std::u32string& typed)
{
    errorLine_ = -1;
    const bool deleted = DeleteSelection();
    // The line is looked up before the insertion, while the line table still fits the text. After
    // a deletion the value is not used, since everything is laid out again.
    const int32_t line = LineOfIndex(caret_);
    InsertAtCaret(typed);
    if (deleted || typed.find(kLineFeed) != std::u32string::npos) {
        LayOutLines();
        UpdateContentSize();
    } else {
        // With lines of 3 and 4 characters, typing "ab" in the first makes it 5, and
        // UpdateLineStarts() moves the second line's start on by two. The number of lines, and so
        // the content height, stays the same.
        lineLengths_[size_t(line)] += static_cast<int32_t>(typed.size());
        UpdateLineStarts();
        contentWidth_ = std::max(contentWidth_, WidthOfColumns(line, lineLengths_[size_t(line)]));
        // Other characters cannot change which lines end inside braces, so the states are
        // recomputed only for a typed brace, from this line on.
        if (typed.find_first_of(U"{}") != std::u32string::npos) UpdateBraceStatesFrom(line);
    }
    updateLayout();
    MarkModified();
    invalidate(0);
    return true;
}

// Mouse

Point MultiLineTextEdit::ContentPoint(int32_t x, int32_t y) const
{
    // The reverse of the sum used for drawing. The offset is negative once scrolled: with the
    // view's left at 10, an offset of -30 and the mouse at 52, the content x is 52 - 10 + 30 - 2 =
    // 70.
    const Point offset = getScrollOffset();
    return {x - getView().left - offset.x - kContentInset, y - getView().top - offset.y - kContentInset};
}

bool MultiLineTextEdit::HandleMouse(int32_t event, void* record)
{
    if (record == nullptr) return false;
    if (event == UIA::WindowEvent::kMouseButton) {
        const auto& mouse = *static_cast<const UIA::MouseButtonRecord*>(record);
        if (mouse.button == UIA::kRightButton) {
            // The menu opens on release, and the right button never moves the caret or clears the
            // selection, so Cut and Copy act on what was selected before.
            if (mouse.click == UIA::kButtonUp) OpenContextMenu({mouse.x, mouse.y});
            return true;
        }
        const Point at = ContentPoint(mouse.x, mouse.y);
        switch (mouse.click) {
        case UIA::kButtonDown:
            // The press has asked for the focus; the focused edit takes the keys.
            if (isFocused()) TakeKeyboard(true);
            // The capture marks a drag: without it, moves and the button's release are ignored
            // further down.
            captureMouse();
            caret_ = IndexAtPoint(at.x, at.y);
            ClearSelection();
            break;
        case UIA::kButtonUp:
            if (!hasCapture()) return false;
            releaseMouse();
            if (selectionLength_ == 0) anchor_ = -1;
            return true;
        case UIA::kDoubleClick:
            caret_ = IndexAtPoint(at.x, at.y);
            // Back to the word's start, which becomes the anchor, then one character on so that
            // the forward search starts past that boundary. A word starting at 4 gives anchor 4
            // and a search from 5; at the text's end the step is held to the length.
            MoveToWordBoundary(false);
            if (anchor_ < 0) anchor_ = caret_;
            caret_ = std::min(caret_ + 1, static_cast<int32_t>(text_.size()));
            MoveToWordBoundary(true);
            SetSelectionFromAnchor();
            break;
        default: return false;
        }
    } else if (event == UIA::WindowEvent::kMouseMove || event == UIA::WindowEvent::kMouseDrag) {
        if (!hasCapture()) return false;
        const auto& mouse = *static_cast<const UIA::MouseMoveRecord*>(record);
        const Point at = ContentPoint(mouse.x, mouse.y);
        // On the first move of a drag the caret still stands where the button went down, so the
        // anchor has to be taken before the caret follows the mouse.
        if (anchor_ < 0) anchor_ = caret_;
        caret_ = IndexAtPoint(at.x, at.y);
        SetSelectionFromAnchor();
    } else {
        return false;
    }
    caretShown_ = true;
    EnsureCaretVisible();
    invalidate(0);
    return true;
}

// Context menu

void MultiLineTextEdit::OpenContextMenu(Point point)
{
    VUX::FormManager* manager = VUX::DETAIL::formManagerOf(dynamic_cast<VUX::Form*>(parent_));
    if (manager == nullptr) return;
    // The point is converted in place from the edit's coordinates to the window's, in which the
    // menu is shown.
    pointToWindow(point);
    contextMenu_.close();
    contextMenu_.showAtPoint(point, manager);
}

bool MultiLineTextEdit::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId != kContextMenuId || code != VUX::MenuControlNotice::kActivated || data == nullptr) return false;
    return RunMenuCommand(getEventEntryId(contextMenu_, *static_cast<const VUX::MenuPathNoticeRecord*>(data)));
}

// Cut and Paste stay offered on a read-only edit and do nothing there.
bool MultiLineTextEdit::RunMenuCommand(int32_t command)
{
    switch (command) {
    case kCutCommand:
        if (editable) Cut();
        return true;
    case kCopyCommand: Copy(); return true;
    case kPasteCommand:
        if (editable) Paste();
        return true;
    case kSelectAllCommand: return SelectAll();
    default: return false;
    }
}

// Painting

void MultiLineTextEdit::draw(UIA::Picture& picture)
{
    ScrollablePaneControl::draw(picture);
    const Rect& view = getView();
    if (view.isEmpty()) return;
    UIA::PictureStateGuard guard(picture, view);
    const Point offset = getScrollOffset();
    const int32_t height = GetLineHeight();
    if (isFocused() && caretShown_) {
        const Point caret = PositionOfIndex(caret_);
        // The sums are made in 64 bits, so a far-off caret cannot overflow; it is narrowed to 32
        // bits only once known to lie in the view.
        const int64_t x = int64_t(view.left) + offset.x + caret.x + kContentInset;
        const int64_t y = int64_t(view.top) + offset.y + caret.y + kContentInset;
        if (x >= view.left && x < view.right && y >= view.top && y < view.bottom)
            picture.fillRect(int32_t(x), int32_t(y), 2, height, kCaretColour);
    }
    const int32_t first = std::max(0, -(offset.y / height));
    const VUX::Font* font = mainFont.get();
    const int32_t fontHeight = font != nullptr ? font->getLineHeight() : 0;
    // A braceStates_ entry tells whether its line ends inside braces, so the line above the first
    // drawn one gives the starting state. The bound covers an offset past the last line.
    bool inside = first > 0 && first <= GetLineCount() && braceStates_[size_t(first - 1)];
    int64_t y = int64_t(view.top) - ((-offset.y) % height) + kContentInset;
    for (int32_t line = first; line < GetLineCount(); ++line, y += height) {
        if (line == errorLine_) picture.fillRect(view.left, int32_t(y), view.width(), height, kErrorLineColour);
        if (y >= view.bottom) break;
        if (y + fontHeight >= view.top) {
            DrawLine(picture, line, int32_t(y), inside);
            DrawSelectionBand(picture, line, int32_t(y));
        }
        // Taken from the table and not from what DrawLine() left behind, because that stops at the
        // view's right edge and may not have met the line's later braces.
        inside = braceStates_[size_t(line)];
    }
}

// Segments alternate between the main font and, from a "{" up to the next
// "}", the brace font (the main font while there is none).
void MultiLineTextEdit::DrawLine(UIA::Picture& picture, int32_t line, int32_t y, bool& insideBraces)
{
    ExpandLine(line);
    const Rect& view = getView();
    int64_t x = int64_t(view.left) + getScrollOffset().x + kContentInset;
    const int32_t top = y + lineSpacing / 2;
    const size_t count = expandedLine_.size();
    for (size_t from = 0; from < count && x < view.right;) {
        const VUX::Font* font = insideBraces && braceFont.get() != nullptr ? braceFont.get() : mainFont.get();
        OV::VUX::DETAIL::BasicFont* glyphs = font != nullptr ? font->normalFont.get() : nullptr;
        // "a{b}c" is drawn as "a", "{b" and "}c": the opening brace belongs to the brace font, the
        // closing one to the main font. A line starting with "{" first gives an empty segment that
        // only flips the state; the next search is for the other brace, so the loop moves on.
        const auto end = std::find(expandedLine_.begin() + std::ptrdiff_t(from), expandedLine_.end(),
                                   insideBraces ? uint32_t('}') : uint32_t('{'));
        const auto to = static_cast<size_t>(end - expandedLine_.begin());
        if (glyphs != nullptr && to > from) {
            glyphs->drawText32(picture, int32_t(x), top, int32_t(view.right - x), GetLineHeight(), font->textColour,
                               expandedLine_.data() + from, to - from);
            x += WidthOfGlyphs(glyphs, expandedLine_.data() + from, to - from);
        }
        if (to < count) insideBraces = !insideBraces;
        from = to;
    }
}

void MultiLineTextEdit::DrawSelectionBand(UIA::Picture& picture, int32_t line, int32_t y)
{
    if (anchor_ < 0 || selectionLength_ == 0) return;
    const int32_t start = lineStarts_[size_t(line)];
    // The selection is cut to this line: for a line from 10 to 15, anchor 12 and caret 20 give
    // columns 2 to 5. The line feed is left out, so an empty line within a selection shows no
    // band.
    const int32_t from = std::max(std::min(anchor_, caret_), start);
    const int32_t to = std::min(std::max(anchor_, caret_), LineEnd(line));
    if (to <= from) return;
    const int32_t left = WidthOfColumns(line, from - start);
    const int32_t right = WidthOfColumns(line, to - start);
    const int64_t x = int64_t(getView().left) + getScrollOffset().x + kContentInset + left;
    if (x >= getView().right) return;
    picture.fillRect(int32_t(x), y, right - left, GetLineHeight(), kSelectionColour);
}
