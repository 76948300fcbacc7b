/*
 * Edits UTF-8 text on one line or several, with caret, selection, input method composition,
 * clipboard, text dragging and undo of a whole edit by Escape. Positions are byte offsets kept on
 * character starts. state_ is 0 when idle, 1 while editing and 2 while a mouse press selects;
 * editMode_ 0 allows editing, 1 refuses clicks and 2 allows selecting and copying. Events enter
 * through onEvent and go to handleMouse or handleKey, whose changes end in setText, which repairs
 * the stored offsets. An edit ends in commit, which reports the text, or in cancel, which restores
 * it.
 */
#include "vux/core/src/controls/TextEditControl.h"

#include "gp/Stream.h"
#include "uia/ClipBoardFormat.h"
#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/SystemClipboard.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/detail/RecordIO.h"
#include "vux/core/src/detail/TextSelection.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/forms/FormContainer.h"
#include "vux/core/src/frames/WindowingFrame.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/resource/Font.h"

#include <algorithm>

namespace OV::VUX {

namespace {

// Read by the constructor only, so a change reaches the controls made after it and leaves existing
// ones as they are.
bool textEditDefaultDrag = true;

// Modifiers share one number with the key: the top bits carry shift and ctrl, the low 28 bits the
// key code. 0x20000043 is ctrl with key 0x43, the letter C.
constexpr uint32_t kTextEditShift = 0x10000000;
constexpr uint32_t kTextEditCtrl = 0x20000000;
constexpr uint32_t kTextEditKeyMask = 0x0FFFFFFF;
constexpr uint32_t kTextEditDragDelay = 200;

// All these codes lie below 32, so they cannot collide with the letters that handleKey looks for
// in the same field.
enum TextEditKey : uint32_t {
    kTextEditEsc = 1,
    kTextEditBackspace = 2,
    kTextEditTab = 3,
    kTextEditEnter = 5,
    kTextEditDelete = 9,
    kTextEditHome = 10,
    kTextEditEnd = 11,
    kTextEditUp = 14,
    kTextEditDown = 15,
    kTextEditLeft = 16,
    kTextEditRight = 17,
};

// In UTF-8 the bytes after a character's first one have the form 10xxxxxx, so 0x82 is a
// continuation while 0x41 and 0xC3 start a character.
bool textEditIsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

int32_t textEditLength(const std::string& text)
{
    return static_cast<int32_t>(text.size());
}

// Moves back onto the start of the character that holds byte i.
int32_t textEditBoundary(const std::string& text, int32_t i)
{
    // The clamp has to come before text[i] is read. A position equal to the length is kept, since
    // the caret may stand behind the last character. In a text of one two-byte character, 1
    // becomes 0 and 2 stays 2.
    i = std::clamp(i, 0, textEditLength(text));
    while (i > 0 && i < textEditLength(text) && textEditIsContinuation(static_cast<unsigned char>(text[i]))) --i;
    return i;
}

int32_t textEditPrevious(const std::string& text, int32_t i)
{
    // One byte back may land inside a character, so the boundary search finishes the step: with a
    // one-byte and then a two-byte character, 3 goes to 2 and from there to 1.
    return i <= 0 ? 0 : textEditBoundary(text, i - 1);
}

int32_t textEditNext(const std::string& text, int32_t i)
{
    const int32_t length = textEditLength(text);
    if (i >= length) return length;
    // Leaves the current first byte, then passes the continuation bytes that belong to it. The
    // length is the upper stop, so a text cut off inside a character still ends the loop.
    ++i;
    while (i < length && textEditIsContinuation(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

// The length of the valid sequence at i, or 0.
size_t textEditSequence(const std::string& text, size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t count = 0;
    uint32_t code = 0;
    if (lead < 0x80) return 1;
    // The lead byte sets the length and gives the first bits of the code. 0xC0 and 0xC1 are left
    // out because they could only start overlong forms, which is why the overlong test below needs
    // no case for two bytes.
    if (lead >= 0xC2 && lead <= 0xDF) count = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) count = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) count = 4, code = lead & 0x07;
    else return 0;
    // A sequence cut off by the end of the text is invalid, and this test also keeps the loop from
    // reading past the end.
    if (i + count > text.size()) return 0;
    for (size_t k = 1; k < count; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if (!textEditIsContinuation(byte)) return 0;
        // Each continuation byte adds six bits. For E2 82 AC the code goes from 0x2 to 0x82 to
        // 0x20AC.
        code = (code << 6) | (byte & 0x3F);
    }
    const bool overlong = (count == 3 && code < 0x800) || (count == 4 && code < 0x10000);
    // Overlong forms, surrogates and codes above 0x10FFFF have well-formed bytes but are not valid
    // UTF-8, so they can only be told by the finished code.
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return count;
}

// Every byte that starts no valid sequence becomes U+FFFD.
std::string textEditValidUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = textEditSequence(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a valid character right behind a broken one survives:
            // C3 41 gives U+FFFD and then the letter A. The result can be longer than the input,
            // as one byte turns into three.
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

// Tabs and punctuation are not in the list, so a double click selects them as part of the word.
// All separators are single ASCII bytes, so a search byte by byte cannot stop inside a character.
bool textEditIsSeparator(char c)
{
    return c == ' ' || c == '\r' || c == '\n';
}

int32_t textEditAligned(int32_t alignment, int32_t room, int32_t extent)
{
    const int32_t free = room - extent;
    // Text that fills or exceeds the room starts at the near edge whatever the alignment. With a
    // room of 100 and an extent of 60, centring gives 20 and end alignment 40.
    if (free <= 0) return 0;
    if (alignment == DETAIL::TextItem::kCentre) return free / 2;
    if (alignment == DETAIL::TextItem::kEnd) return free;
    return 0;
}

// Characters before byte i: a password shows one star per character.
int32_t textEditCharacters(const std::string& text, int32_t i)
{
    // Counts the bytes that start a character, so the result is an index into the string of stars.
    // For a, a two-byte character and b, byte 3 gives 2.
    const auto end = text.begin() + std::clamp(i, 0, textEditLength(text));
    return static_cast<int32_t>(
        std::count_if(text.begin(), end, [](char c) { return !textEditIsContinuation(static_cast<unsigned char>(c)); }));
}

int32_t textEditByteOfCharacter(const std::string& text, int32_t characters)
{
    // The way back from a star index to a byte offset. A count beyond the last character ends at
    // the text's length.
    int32_t i = 0;
    for (; characters > 0 && i < textEditLength(text); --characters) i = textEditNext(text, i);
    return i;
}

Font* textEditFont(const DETAIL::TextItem& item)
{
    Font* font = item.getFont();
    // A font without a line height is treated like no font, so callers need a single null test for
    // both cases.
    return font != nullptr && font->getLineHeight() > 0 ? font : nullptr;
}

} // namespace

void TextEditControl::setDefaultTextDragEnabled(bool enabled)
{
    textEditDefaultDrag = enabled;
}

TextEditControl::TextEditControl(const UIA::MonotonicClock& clock)
    : UIA::DropSource(clock), textDragEnabled_(textEditDefaultDrag)
{
    canFocus_ = true;
    setDragDelay(kTextEditDragDelay);
}

void TextEditControl::attach(ControlParent* parent)
{
    ScrollablePaneControl::attach(parent);
    if (parent == nullptr) return;
    textItem_.setPictureId(textItem_.pictureId(), parent->getPictureManager(), getDefaultAlphaMode());
    textItem_.resolveFont(parent->getFontManager());
    // Set by load for version 2 records, which carry their own highlight and cursor look. The
    // values go into the Font object, so they must wait until attach has resolved one; with no
    // font found they stay pending for the next attach.
    if (fontOverridePending_) {
        if (Font* font = textItem_.getFont()) {
            font->setHighlightStripPictureId(pendingHighlightStripId_);
            font->backgroundColour = pendingSelectionColor_ | 0xFF000000;
            font->cursorColour = pendingSelectionColor_ | 0xFF000000;
            font->setCursorPictureId(pendingCursorPictureId_);
            fontOverridePending_ = false;
        }
    }
    // The flag keeps a second attach from starting the timer again. Its ticks make the caret blink
    // in onEvent.
    if (!timerRegistered_) {
        timerRegistered_ = true;
        startTimer(0, 10);
    }
    updateLayout();
}

void TextEditControl::detach()
{
    textItem_.releasePicture();
    textItem_.releaseFont();
    ScrollablePaneControl::detach();
}

void TextEditControl::setEnabled(bool enabled)
{
    ScrollablePaneControl::setEnabled(enabled);
    // With a disabled frame the change of state alters what backgroundFrame picks, so the control
    // has to be painted again.
    if (hasDisabledFrame_) invalidate(0);
}

void TextEditControl::stopEditing()
{
    // Ends an edit in progress only. A mouse press that is still selecting, state 2, is left to
    // its release.
    if (state_ == 1) commit(0, nullptr);
}

void TextEditControl::onFocusNotice(bool /*focused*/)
{
    if (state_ == 1) commit(0, nullptr);
}

std::string TextEditControl::incomingText(const std::string& raw) const
{
    // Repaired before it is cut, so what paste and drop insert is valid UTF-8. On a single line
    // the first line break ends the text: "ab\r\ncd" gives "ab".
    std::string text = textEditValidUtf8(raw);
    if (!multiLine_) {
        const size_t cut = text.find_first_of("\r\n");
        if (cut != std::string::npos) text.resize(cut);
    }
    return text;
}

bool TextEditControl::setText(const std::string& text)
{
    // Returns early on equal text, which keeps the selection and scroll position. Any real change
    // clears the selection.
    if (text == textItem_.text()) return false;
    textItem_.setText(text);
    const std::string& now = textItem_.text();
    if (state_ != 0) {
        // The new text can be shorter or have its characters elsewhere, so the caret and the
        // composition are pulled back inside it and onto character starts. A composition reaching
        // past the new end is dropped as a whole. Callers that know the right caret set it after
        // this call.
        caret_ = textEditBoundary(now, std::min(caret_, textEditLength(now)));
        if (compositionEnd_ > textEditLength(now)) compositionStart_ = compositionEnd_ = 0;
        compositionStart_ = textEditBoundary(now, compositionStart_);
        compositionEnd_ = textEditBoundary(now, compositionEnd_);
    }
    if (scrollStart_ > textEditLength(now)) scrollStart_ = textEditBoundary(now, textEditLength(now));
    updateLayout();
    clearSelection();
    invalidate(0);
    return true;
}

void TextEditControl::setTextNotify(const std::string& text)
{
    // While the user edits, a text equal to the one the edit began with is ignored, so repeating
    // the old value does not wipe what was typed. Any other text replaces it and is notified. The
    // second setText returns at once when the first has already stored the text.
    if (state_ == 0 || editMode_ != 0) setText(text);
    if (text != textAtEditStart_) {
        setText(text);
        textChanged();
    }
}

void TextEditControl::setEditMode(int32_t mode)
{
    editMode_ = mode;
    // Leaving mode 0 closes a running edit by committing it, so the typed text is kept and
    // reported.
    if (mode != 0 && state_ == 1) commit(0, nullptr);
}

void TextEditControl::setMultiLine(bool multiLine)
{
    // Password and several lines exclude each other here, with the password winning; load applies
    // the same rule.
    if (multiLine && password_) return;
    if (multiLine == multiLine_) return;
    multiLine_ = multiLine;
    invalidate(0);
}

void TextEditControl::setWordWrap(bool wrap)
{
    if (wrap == wordWrap_) return;
    wordWrap_ = wrap;
    updateLayout();
    invalidate(0);
}

void TextEditControl::setHasDisabledFrame(bool has)
{
    hasDisabledFrame_ = has;
    invalidate(0);
}

void TextEditControl::setHasFocusFrame(bool has)
{
    hasFocusFrame_ = has;
    invalidate(0);
}

void TextEditControl::setFrameOverride(int32_t frame)
{
    frameOverride_ = frame;
    invalidate(0);
}

// The shared end of the style setters. They call it only on a real change, because it drops the
// selection as well as laying out and painting again.
void TextEditControl::styleChanged()
{
    updateLayout();
    clearSelection();
    invalidate(0);
}

void TextEditControl::setHorizontalAlignment(int32_t alignment)
{
    if (textItem_.setHorizontalAlignment(alignment)) styleChanged();
}

void TextEditControl::setBackgroundMode(int32_t mode)
{
    if (textItem_.setFillMode(mode)) styleChanged();
}

void TextEditControl::setFontId(uint32_t id)
{
    // Before attach there is no font manager to pass. The id is handed over with null, and attach
    // resolves the font later.
    if (textItem_.setFontId(id, parent_ != nullptr ? parent_->getFontManager() : nullptr)) styleChanged();
}

void TextEditControl::setBackgroundPictureId(uint32_t id)
{
    if (setPartPicture(textItem_, id)) styleChanged();
}

void TextEditControl::setInsetLeft(int32_t inset)
{
    if (inset == textItem_.insetLeft()) return;
    textItem_.setInsetLeft(inset);
    styleChanged();
}

void TextEditControl::setInsetRight(int32_t inset)
{
    if (inset == textItem_.insetRight()) return;
    textItem_.setInsetRight(inset);
    styleChanged();
}

void TextEditControl::setInsetTop(int32_t inset)
{
    if (inset == textItem_.insetTop()) return;
    textItem_.setInsetTop(inset);
    styleChanged();
}

void TextEditControl::setInsetBottom(int32_t inset)
{
    if (inset == textItem_.insetBottom()) return;
    textItem_.setInsetBottom(inset);
    styleChanged();
}

void TextEditControl::setEllipsisMode(int32_t mode)
{
    if (textItem_.setElisionMode(mode)) styleChanged();
}

void TextEditControl::setEllipsisText(const std::string& text)
{
    if (textItem_.setSecondText(text)) styleChanged();
}

void TextEditControl::copyTextStyle(const DETAIL::TextPanelItem& style)
{
    bool changed = textItem_.setFontId(style.fontId(), parent_ != nullptr ? parent_->getFontManager() : nullptr);
    // The results are joined with |= and not ||, so each setter runs even after an earlier one has
    // reported a change. That way one styleChanged at the end covers them all. The text and the
    // ellipsis settings are not copied.
    changed |= textItem_.setHorizontalAlignment(style.horizontalAlignment());
    changed |= textItem_.setVerticalAlignment(style.verticalAlignment());
    changed |= textItem_.setFillMode(style.fillMode());
    changed |= setPartPicture(textItem_, style.pictureId());
    changed |= textItem_.setColour(style.colour());
    const int32_t insets[] = {style.insetLeft(), style.insetRight(), style.insetTop(), style.insetBottom()};
    const int32_t own[] = {textItem_.insetLeft(), textItem_.insetRight(), textItem_.insetTop(), textItem_.insetBottom()};
    if (!std::equal(std::begin(insets), std::end(insets), std::begin(own))) {
        textItem_.setInsetLeft(insets[0]);
        textItem_.setInsetRight(insets[1]);
        textItem_.setInsetTop(insets[2]);
        textItem_.setInsetBottom(insets[3]);
        changed = true;
    }
    if (changed) styleChanged();
}

void TextEditControl::textChanged()
{
    notifyListeners(kTextChanged, nullptr, false);
}

int32_t TextEditControl::insertText(std::string& text, const std::string& inserted, int32_t position)
{
    // The position may be moved back to a character start, so the caller learns the real place
    // from the result: the end of the inserted bytes, from which it subtracts their length. The
    // edit is made in the caller's string, and storing it is the caller's part.
    position = textEditBoundary(text, position);
    text.insert(static_cast<size_t>(position), inserted);
    textChanged();
    return position + textEditLength(inserted);
}

void TextEditControl::replaceText(int32_t from, int32_t removed, const std::string& inserted)
{
    std::string text = textItem_.text();
    text.replace(static_cast<size_t>(from), static_cast<size_t>(removed), inserted);
    // Has to run before setText, which checks the composition against the new text and needs
    // offsets that already fit it. The caret is not moved here; callers place it themselves. No
    // notice is sent either.
    followEdit(from, removed, textEditLength(inserted));
    setText(text);
}

void TextEditControl::insertAtCaret(const std::string& inserted)
{
    std::string text = textItem_.text();
    const int32_t after = insertText(text, inserted, caret_);
    followEdit(after - textEditLength(inserted), 0, textEditLength(inserted));
    setText(text);
    // Set last, because setText clamps whatever caret it finds and the old one means a place in
    // the old text.
    caret_ = after;
}

// Text inserted before the composition pushes it on, text inserted at its end
// stays outside it, and a removal that takes part of it leaves the rest.
void TextEditControl::followEdit(int32_t at, int32_t removed, int32_t inserted)
{
    // An empty composition has nothing to follow. The cases below, for one at 4 to 8: inserting 2
    // bytes at 4 gives 6 to 10, and inserting at 8 leaves it alone.
    if (compositionStart_ >= compositionEnd_) return;
    const int32_t end = at + removed;
    const int32_t shift = inserted - removed;
    // A start behind the removed part shifts with the text; a start inside it moves to where the
    // remaining text begins. Removing 4 bytes at 2 turns 4 to 8 into 2 to 4.
    if (compositionStart_ >= end) compositionStart_ += shift;
    else if (compositionStart_ >= at) compositionStart_ = at + inserted;
    // The second condition keeps text inserted exactly at the end outside the composition. An end
    // inside the removed part falls back to the cut: removing 3 bytes at 6 turns 4 to 8 into 4 to
    // 6.
    if (compositionEnd_ >= end && compositionEnd_ > at) compositionEnd_ += shift;
    else if (compositionEnd_ > at) compositionEnd_ = at;
    if (compositionStart_ >= compositionEnd_) compositionStart_ = compositionEnd_ = 0;
}

GP::Rect TextEditControl::textArea() const
{
    // Drawing, hit testing and wrapping all take their area from here, so that they agree on where
    // the text lies.
    const GP::Rect& view = getView();
    return {view.left + textItem_.insetLeft(), view.top + textItem_.insetTop(), view.right - textItem_.insetRight(),
            view.bottom - textItem_.insetBottom()};
}

void TextEditControl::setLineSpacing(int32_t spacing)
{
    if (spacing == lineSpacing_) return;
    lineSpacing_ = spacing;
    styleChanged();
}

int32_t TextEditControl::lineHeight() const
{
    const Font* font = textEditFont(textItem_);
    if (font == nullptr) return DETAIL::TextLines::kPixelsPerCharacter;
    const int32_t height = font->getLineHeight();
    // Three cases: the font's own height, the height plus a given spacing, or, for 0, a fifth more
    // but at least two pixels more. A height of 20 gives 24; a height of 8 gives 10, since 9 would
    // be too little.
    if (lineSpacing_ == kFontHeightSpacing) return height;
    if (lineSpacing_ != 0) return height + lineSpacing_;
    return std::max(height * 12 / 10, height + 2);
}

std::vector<DETAIL::TextLine> TextEditControl::lines() const
{
    // Laid out anew on each call, so the offsets fit the present text and go stale with the next
    // edit. Callers index the result without testing for empty, so the layout must yield a line
    // for an empty text too.
    return DETAIL::TextLines::layout(textItem_.text(), textEditFont(textItem_), textArea().width(), wordWrap_);
}

int32_t TextEditControl::lineOf(const std::vector<DETAIL::TextLine>& lines, int32_t position, bool atLineEnd) const
{
    // The last line is left out of the search and serves as the fallback, which also covers a
    // position at the very end of the text. With a wrap at 5, position 5 belongs to the second
    // line, or to the first when atLineEnd is set.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const DETAIL::TextLine& line = lines[i];
        if (position >= line.start && position < line.next) return static_cast<int32_t>(i);
        // The place where a wrapped line ends is also the next line's start.
        if (position == line.next && line.wrapped() && atLineEnd) return static_cast<int32_t>(i);
    }
    return static_cast<int32_t>(lines.size()) - 1;
}

int32_t TextEditControl::lineLeft(const DETAIL::TextLine& line, const GP::Rect& area) const
{
    const std::string_view text = std::string_view(textItem_.text()).substr(static_cast<size_t>(line.start),
                                                                             static_cast<size_t>(line.end - line.start));
    return area.left + textEditAligned(textItem_.horizontalAlignment(), area.width(),
                                       DETAIL::TextLines::widthOf(textEditFont(textItem_), text));
}

int32_t TextEditControl::indexAtPoint(GP::Point point, bool& atLineEnd) const
{
    atLineEnd = false;
    const std::string& text = textItem_.text();
    const Font* font = textEditFont(textItem_);
    const GP::Rect area = textArea();
    if (multiLine_) {
        const std::vector<DETAIL::TextLine> all = lines();
        const int32_t y = point.y - (area.top + getScrollOffset().y);
        const int32_t index = std::clamp(y < 0 ? 0 : y / lineHeight(), 0, static_cast<int32_t>(all.size()) - 1);
        const DETAIL::TextLine& line = all[static_cast<size_t>(index)];
        const std::string_view shown = std::string_view(text).substr(static_cast<size_t>(line.start),
                                                                     static_cast<size_t>(line.end - line.start));
        const int32_t at = line.start + DETAIL::TextLines::fit(font, shown, point.x - lineLeft(line, area));
        // Tells the two places apart that share one offset at a wrap, so a click behind a line's
        // end keeps the caret on the clicked line.
        atLineEnd = at >= line.end && line.wrapped() && index + 1 < static_cast<int32_t>(all.size());
        return textEditBoundary(text, std::min(at, line.end));
    }
    // A password is hit on its stars.
    const std::string stars = password_ ? std::string(static_cast<size_t>(textEditCharacters(text, textEditLength(text))), '*')
                                        : std::string();
    const std::string& shown = password_ ? stars : text;
    // The stars are one byte each while the text may not be, so for a password the scroll start is
    // turned into characters here and the hit back into bytes at the end.
    const int32_t scroll = password_ ? textEditCharacters(text, scrollStart_) : scrollStart_;
    int32_t origin = area.left;
    // A scrolled text starts at the left edge without alignment. paintText uses the same rule, and
    // both must change together or clicks miss the drawn characters.
    if (scrollStart_ == 0)
        origin += textEditAligned(textItem_.horizontalAlignment(), area.width(), DETAIL::TextLines::widthOf(font, shown));
    const int32_t x = point.x - origin;
    // Left of a scrolled text lies at least one hidden character, so the answer is the one just
    // before the first that shows.
    if (x < 0 && scrollStart_ > 0) return textEditPrevious(text, scrollStart_);
    const int32_t fitted =
        scroll + DETAIL::TextLines::fit(font, std::string_view(shown).substr(static_cast<size_t>(scroll)), x);
    return textEditBoundary(text, password_ ? textEditByteOfCharacter(text, fitted) : fitted);
}

void TextEditControl::scrollToLine(int32_t line)
{
    const int32_t height = lineHeight();
    const GP::Rect area = textArea();
    const int32_t top = line * height;
    const int32_t shownTop = -getScrollOffset().y;
    int32_t wanted = shownTop;
    if (top < shownTop) wanted = top;
    else if (top + height > shownTop + area.height()) wanted = top + height - area.height();
    if (wanted != shownTop) setScrollPosition({getScrollOffset().x, -wanted}, false);
}

void TextEditControl::scrollToCaretLine()
{
    // A negative caret means there is none, as commit and cancel leave it.
    if (caret_ < 0) return;
    scrollToLine(lineOf(lines(), caret_, caretAtLineEnd_));
}

std::pair<int32_t, int32_t> TextEditControl::getSelectionRange(bool relativeToScroll) const
{
    const int32_t shift = relativeToScroll ? scrollStart_ : 0;
    // The anchor is where selecting began and may lie behind the end, so the two are put in order
    // here.
    return {std::min(selectionAnchor_, selectionEnd_) - shift, std::max(selectionAnchor_, selectionEnd_) - shift};
}

void TextEditControl::setSelection(Range range)
{
    const std::string& text = textItem_.text();
    // Added in 64 bits, so a large start plus length cannot overflow before the clamp brings it
    // back into the text. The caret stays where it is.
    const int64_t end = std::clamp<int64_t>(int64_t{range.start} + range.length, 0, textEditLength(text));
    selectionAnchor_ = textEditBoundary(text, range.start);
    selectionEnd_ = textEditBoundary(text, static_cast<int32_t>(end));
    invalidate(0);
}

UIA::TextInputBase::Range TextEditControl::getSelection() const
{
    // No selection is reported as start -1, which no real selection can have.
    if (!hasSelection()) return {-1, 0};
    const auto selection = DETAIL::TextSelection::between(selectionAnchor_, selectionEnd_);
    return {selection.from, selection.length};
}

void TextEditControl::selectAll()
{
    const int32_t length = textEditLength(textItem_.text());
    if (selectionAnchor_ != 0 || selectionEnd_ != length) {
        selectionAnchor_ = 0;
        selectionEnd_ = length;
        // The caret goes to the front and not to the selection's end, so a long single line shows
        // its beginning once editing starts.
        caret_ = 0;
        invalidate(0);
    }
    endComposition();
}

UIA::Rect TextEditControl::getCompositionRect() const
{
    auto* form = dynamic_cast<Form*>(parent_);
    FormContainer* container = form != nullptr ? form->getOwner() : nullptr;
    if (container == nullptr) return {};
    // An empty rectangle is mapped to find the form's place in the window, then moved to the
    // control's lower left corner. It therefore follows the control and not the caret.
    UIA::Rect rect{};
    container->formRectToWindow(form, rect);
    rect.left += rect_.left;
    rect.right += rect_.left;
    rect.top += rect_.bottom;
    rect.bottom += rect_.bottom;
    return rect;
}

void TextEditControl::setComposition(Range range)
{
    const std::string& text = textItem_.text();
    const int64_t end = std::clamp<int64_t>(int64_t{range.start} + range.length, 0, textEditLength(text));
    compositionStart_ = textEditBoundary(text, range.start);
    // The end is never let before the start, so a negative length gives an empty composition.
    compositionEnd_ = std::max(compositionStart_, textEditBoundary(text, static_cast<int32_t>(end)));
}

UIA::TextInputBase::Range TextEditControl::getComposition() const
{
    if (compositionStart_ >= compositionEnd_) return {compositionStart_, 0};
    return {compositionStart_, compositionEnd_ - compositionStart_};
}

void TextEditControl::endComposition()
{
    // The frame is told only if a composition is open. The composed text stays in the control and
    // merely loses its mark; code that wants it gone must save the range first, as insertTyped
    // does.
    if (compositionStart_ < compositionEnd_) {
        auto* form = dynamic_cast<Form*>(parent_);
        FormContainer* container = form != nullptr ? form->getOwner() : nullptr;
        if (WindowingFrame* frame = container != nullptr ? container->getWindowingFrame() : nullptr)
            frame->endComposition();
    }
    compositionStart_ = compositionEnd_ = 0;
}

void TextEditControl::setFrameTextInput(bool active)
{
    auto* form = dynamic_cast<Form*>(parent_);
    FormContainer* container = form != nullptr ? form->getOwner() : nullptr;
    WindowingFrame* frame = container != nullptr ? container->getWindowingFrame() : nullptr;
    if (frame == nullptr) return;
    // The frame is released only while it still serves this control, so a late call does not cut
    // off another one that has taken over the text input.
    if (active) frame->begin(this);
    else if (frame->textInput() == this) frame->end();
}

void TextEditControl::beginPress(int32_t code, void* event)
{
    // Only the first press of an edit sends the notice. commit and cancelEdit set the count back
    // to 0 and send one matching end, however many presses there were.
    if (pressCount_++ == 0) {
        NoticeTrigger trigger{code, event};
        notifyListeners(ControlNotice::kGestureBegan, &trigger, false);
    }
}

bool TextEditControl::startEditingAt(GP::Point point)
{
    // The right and bottom edges do not belong to the control, so a point on the line shared by
    // two neighbours starts one of them.
    if (point.x < rect_.left || point.x >= rect_.right || point.y < rect_.top || point.y >= rect_.bottom) return false;
    if (state_ == 0) {
        // No mouse press came before, so what that would have prepared is done here: the text to
        // restore on Escape and the begin notice.
        textAtEditStart_ = textItem_.text();
        caretAtLineEnd_ = false;
        beginPress(0, nullptr);
    }
    if (state_ != 1) {
        selectAll();
        startEditing();
        invalidate(0);
    }
    // The release of the click that led here is still to come and would otherwise place the caret
    // and clear the new selection.
    ignoreNextRelease_ = true;
    return true;
}

void TextEditControl::setKeyboard(bool takes)
{
    if (auto* form = dynamic_cast<Form*>(parent_)) form->setKeyboardControl(this, takes);
}

void TextEditControl::startEditing()
{
    state_ = 1;
    // An edit takes the focus, the keyboard and the frame's text input. commit and cancel give
    // back the last two and leave the focus alone.
    if (parent_ != nullptr) parent_->setControlFocus(this, true);
    setKeyboard(true);
    setFrameTextInput(true);
}

void TextEditControl::commit(int32_t code, void* event)
{
    const bool editing = state_ != 0;
    if (editing) {
        // Set to idle before any notice goes out, so a listener that calls stopEditing or
        // setEditMode does not commit a second time. The earlier state is kept in a local for the
        // steps below.
        state_ = 0;
        if (parent_ != nullptr && parent_->getCaptureControl() == this) parent_->setCaptureControl(nullptr);
        setKeyboard(false);
    }
    // Outside an edit the value is still reported unless notifyOnlyWhenEditing_ is set.
    if (editing || !notifyOnlyWhenEditing_) {
        // The record holds a bare pointer into the text item's string. It is good during the
        // notice and until the text changes, so a listener that keeps the text must copy it.
        TextEditCommitRecord record{{code, event}, textItem_.text().c_str()};
        notifyListeners(ControlNotice::kValueChanged, &record, false);
    }
    if (editing) {
        caret_ = -1;
        scrollStart_ = 0;
        caretAtLineEnd_ = false;
        clearSelection();
        compositionStart_ = compositionEnd_ = 0;
        // The gesture ends after the value was reported, so listeners get the final text while the
        // gesture is still open.
        if (pressCount_ != 0) {
            pressCount_ = 0;
            NoticeTrigger trigger{code, event};
            notifyListeners(ControlNotice::kGestureEnded, &trigger, false);
        }
    }
    invalidate(0);
    setFrameTextInput(false);
}

void TextEditControl::cancel()
{
    // Goes to the text item directly instead of through setText: the caret, scroll, selection and
    // composition are reset here anyway, and no value notice is sent.
    textItem_.setText(textAtEditStart_);
    caret_ = -1;
    caretAtLineEnd_ = false;
    scrollStart_ = 0;
    clearSelection();
    endComposition();
    if (parent_ != nullptr && parent_->getCaptureControl() == this) parent_->setCaptureControl(nullptr);
    setKeyboard(false);
    state_ = 0;
    updateLayout();
    invalidate(0);
    setFrameTextInput(false);
}

void TextEditControl::cancelEdit(void* event)
{
    // A begun gesture must be closed even when the edit is dropped, so the end notice is sent
    // without a value notice.
    if (pressCount_ != 0) {
        pressCount_ = 0;
        NoticeTrigger trigger{UIA::WindowEvent::kKeyDown, event};
        notifyListeners(ControlNotice::kGestureEnded, &trigger, false);
    }
    cancel();
}

bool TextEditControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == ToolkitEvent::kCaptureLost) return ScrollablePaneControl::onEvent(event, record, extra);
    // The scrolling pane sees events only with several lines. A single line goes past it to
    // Control, so the pane cannot take the mouse or keys there.
    const bool base = multiLine_ ? ScrollablePaneControl::onEvent(event, record, extra)
                                 : Control::onEvent(event, record, extra);
    if (base) return true;
    if (event == ToolkitEvent::kTick) {
        if (state_ != 0) {
            // Each tick turns the caret on or off, and an idle control is not painted for it.
            // Mouse actions set the flag to true so the caret shows at once.
            caretVisible_ = !caretVisible_;
            invalidate(0);
        }
        return true;
    }
    const int32_t family = getEventFamily(event);
    if (family == 1000) return handleMouse(event, record);
    if (family == 1100) return handleKey(event, record);
    if (event == UIA::DragEvent::kOver || event == UIA::DragEvent::kDrop) {
        auto* drag = static_cast<UIA::Event*>(record);
        // A text that cannot be edited takes no drops, and neither does a drag that carries no
        // text. Both are refused already on the way over.
        if (drag == nullptr || editMode_ != 0) return false;
        std::optional<std::string> dropped = UIA::dragDropDelegate().getDragText(*drag);
        if (!dropped) return false;
        if (event == UIA::DragEvent::kOver) {
            drag->acceptDrop(this, UIA::Event::kDropCopy | UIA::Event::kDropMove);
            return true;
        }
        clearSelection();
        // The form's place in the window is subtracted to bring the drop point into the form's
        // coordinates: with the form at 100 and the drop at 130, the text is hit at 30.
        GP::Point offset{0, 0};
        if (parent_ != nullptr) parent_->formPointToWindow(offset);
        bool atLineEnd = false;
        caret_ = indexAtPoint({drag->x - offset.x, drag->y - offset.y}, atLineEnd);
        insertAtCaret(incomingText(*dropped));
        invalidate(0);
        return true;
    }
    return true;
}

void TextEditControl::selectWordAt(int32_t index)
{
    const std::string& text = textItem_.text();
    const int32_t length = textEditLength(text);
    index = std::clamp(index, 0, length);
    // Searches back and forth from the index for separators. In "one two", index 5 selects 4 to 7.
    // Index 3, on the space, finds the word before it and selects 0 to 3.
    int32_t start = index;
    while (start > 0 && !textEditIsSeparator(text[static_cast<size_t>(start - 1)])) --start;
    auto findEnd = [&](int32_t from) {
        int32_t end = from;
        while (end < length && !textEditIsSeparator(text[static_cast<size_t>(end)])) ++end;
        return end;
    };
    int32_t end = findEnd(index);
    if (end < start) end = findEnd(start);
    selectionAnchor_ = start;
    caret_ = selectionEnd_ = std::min(end, length);
}

bool TextEditControl::canStartDrag(const UIA::MouseButtonRecord& press)
{
    if (!textDragEnabled_ || password_ || !hasSelection() || press.click != UIA::kButtonDown) return false;
    // A drag can start from a running edit, or from an idle control whose mode allows selecting
    // only. A plain press with a selection is required, and passwords are excluded so that they
    // cannot be dragged out.
    if (!((editMode_ == 0 && state_ == 1) || (editMode_ == 2 && state_ == 0))) return false;
    bool atLineEnd = false;
    const int32_t at = indexAtPoint({press.x, press.y}, atLineEnd);
    const auto [from, to] = getSelectionRange(false);
    // The end is not included: a press just behind the last selected character places the caret
    // instead of dragging.
    return at >= from && at < to;
}

void TextEditControl::startTextDrag()
{
    std::string dragged = DETAIL::TextSelection::between(selectionAnchor_, selectionEnd_).of(textItem_.text());
    // Line breaks are taken out of the carried text as well as of the picture, so lines are joined
    // without a space between them.
    dragged.erase(std::remove_if(dragged.begin(), dragged.end(), [](char c) { return c == '\r' || c == '\n'; }),
                  dragged.end());
    const Font* font = textEditFont(textItem_);
    const int32_t width = std::max(1, font != nullptr ? font->getTextWidth(dragged)
                                                      : DETAIL::TextLines::kPixelsPerCharacter * textEditLength(dragged));
    const int32_t height = font != nullptr ? font->getLineHeight() : DETAIL::TextLines::kPixelsPerCharacter;
    auto picture = std::make_shared<UIA::Picture>();
    auto image = std::make_shared<UIA::DragDropSupport::DragImage>();
    // If the picture cannot be made, the drag still starts, only without an image. Half the size
    // puts the pointer in the middle of it.
    if (picture->setSize(width, height, true)) {
        picture->clear(0);
        if (font != nullptr) font->drawText(*picture, 0, 0, width, height, dragged);
        image->picture = picture.get();
        image->x = width / 2;
        image->y = height / 2;
    }
    // The picture lives until the drag has started with it.
    UIA::dragDropDelegate().startTextDrag(dragged, UIA::Event::kDropCopy, image, [picture] {});
}

bool TextEditControl::handleMouse(int32_t code, void* record)
{
    bool atLineEnd = false;
    // The drag logic must see the event first, because the press handling below clears the very
    // selection that would be dragged.
    const int32_t answer = UIA::DropSource::handleEvent(code, record);
    if (answer == UIA::DropSource::kStartDrag) {
        startTextDrag();
        return true;
    }
    if (answer == UIA::DropSource::kConsumed) return true;
    if (code == UIA::WindowEvent::kMouseButton) {
        const auto* mouse = static_cast<const UIA::MouseButtonRecord*>(record);
        if (editMode_ == 1 || mouse->button != UIA::kLeftButton) return false;
        const GP::Point point{mouse->x, mouse->y};
        if (mouse->click == UIA::kButtonDown) {
            textAtEditStart_ = textItem_.text();
            // The press captures the mouse, so moves and the release arrive even outside the
            // control. Editing itself begins with the release, after any selecting is done.
            state_ = 2;
            captureMouse();
            caret_ = indexAtPoint(point, atLineEnd);
            caretAtLineEnd_ = atLineEnd;
            caretVisible_ = true;
            ignoreNextRelease_ = false;
            endComposition();
            clearSelection();
            invalidate(0);
            return true;
        }
        if (mouse->click == UIA::kDoubleClick) {
            // Taken only from idle: during an edit the text to restore has been remembered
            // already.
            if (state_ == 0) textAtEditStart_ = textItem_.text();
            if (doubleClickSelects_ == 0) {
                selectionAnchor_ = 0;
                caret_ = selectionEnd_ = textEditLength(textItem_.text());
            } else {
                selectWordAt(indexAtPoint(point, atLineEnd));
            }
            if (editMode_ == 0) startEditing();
            invalidate(0);
            // The release that follows a double click would otherwise clear the selection just
            // made.
            ignoreNextRelease_ = true;
            return true;
        }
        if (state_ == 2) {
            releaseMouse();
            // When only selecting is allowed, the control returns to idle and keeps its selection
            // for copying. Otherwise the release starts the edit, or resumes one that the press
            // had interrupted; then the press count rises without a second begin notice.
            if (editMode_ != 0) state_ = 0;
            else {
                startEditing();
                beginPress(code, record);
            }
            return true;
        }
        if (state_ == 1) {
            // A release in state 1 had no press handled above, which can happen when the drag
            // logic consumed it. It then acts as a plain click, unless a double click or
            // startEditingAt asked for it to be skipped.
            if (ignoreNextRelease_) {
                ignoreNextRelease_ = false;
                return true;
            }
            caret_ = indexAtPoint(point, atLineEnd);
            caretAtLineEnd_ = atLineEnd;
            caretVisible_ = true;
            clearSelection();
            invalidate(0);
            return true;
        }
        const bool ignored = ignoreNextRelease_;
        ignoreNextRelease_ = false;
        return ignored;
    }
    if ((code == UIA::WindowEvent::kMouseMove || code == UIA::WindowEvent::kMouseDrag) && state_ == 2 &&
        editMode_ != 1) {
        const auto* move = static_cast<const UIA::MouseMoveRecord*>(record);
        endComposition();
        // The anchor is set at the first move and not at the press, so a click without moving
        // leaves no selection. caret_ still holds the pressed place at that point.
        if (selectionAnchor_ < 0) selectionAnchor_ = caret_;
        const int32_t to = indexAtPoint({move->x, move->y}, atLineEnd);
        selectionEnd_ = to;
        if (to != caret_) {
            caret_ = to;
            caretAtLineEnd_ = atLineEnd;
            if (multiLine_) scrollToCaretLine();
            invalidate(0);
        }
        return true;
    }
    return false;
}

void TextEditControl::deleteSelection()
{
    if (!hasSelection()) return;
    const auto selection = DETAIL::TextSelection::between(selectionAnchor_, selectionEnd_);
    // The range is read and the caret placed before the text changes, since setText clears the
    // selection. No notice is sent, so callers that delete without inserting call textChanged
    // themselves.
    caret_ = selection.from;
    replaceText(selection.from, selection.length, {});
    clearSelection();
}

void TextEditControl::copySelection() const
{
    // A password does not reach the clipboard, whether by copying or by cutting.
    if (password_ || !hasSelection()) return;
    DETAIL::copyToClipboard(textItem_.text(), DETAIL::TextSelection::between(selectionAnchor_, selectionEnd_));
}

void TextEditControl::paste()
{
    if (state_ != 1) return;
    UIA::TextClipBoardFormat format;
    // The clipboard is read before anything is deleted, so a failed read leaves the selection and
    // the text untouched.
    if (!UIA::pasteFromClipboard(format)) return;
    const std::string inserted = incomingText(format.getText());
    deleteSelection();
    insertAtCaret(inserted);
    clearSelection();
    if (!multiLine_ && scrollStart_ > caret_) scrollStart_ = caret_;
    invalidate(0);
}

void TextEditControl::moveCaret(int32_t to, bool shift)
{
    endComposition();
    if (!shift) clearSelection();
    else if (selectionAnchor_ < 0) selectionAnchor_ = caret_;
    caret_ = to;
    if (shift) selectionEnd_ = caret_;
}

// A wrapped line's end and the next line's start are two caret places: crossing
// between them takes a press of its own.
void TextEditControl::moveHorizontally(int32_t to, bool shift, bool forward)
{
    if (!multiLine_) {
        moveCaret(to, shift);
        return;
    }
    const auto all = lines();
    const int32_t line = lineOf(all, caret_, caretAtLineEnd_);
    const DETAIL::TextLine& current = all[static_cast<size_t>(line)];
    const bool last = line + 1 == static_cast<int32_t>(all.size());
    // With a wrap at 5, moving right from 4 shows the caret at the first line's end. The next
    // press changes only the flag and shows it at the second line's start, and the one after that
    // goes on to 6.
    if (forward && caretAtLineEnd_ && caret_ == current.next && current.wrapped() && !last) {
        moveCaret(caret_, shift);
        caretAtLineEnd_ = false;
    } else if (!forward && !caretAtLineEnd_ && line > 0 && caret_ == current.start &&
               all[static_cast<size_t>(line - 1)].wrapped()) {
        moveCaret(caret_, shift);
        caretAtLineEnd_ = true;
    } else {
        moveCaret(to, shift);
        // Arriving at a wrap going forward stops at the line's end first. Going back, or reaching
        // a real line break, never sets the flag.
        caretAtLineEnd_ = forward && current.wrapped() && !last && to == current.next;
    }
    scrollToCaretLine();
}

bool TextEditControl::moveVertically(int32_t direction, bool shift)
{
    const auto all = lines();
    const int32_t line = lineOf(all, caret_, caretAtLineEnd_);
    const int32_t target = line + direction;
    // There is no line to go to. The caret stays, and handleKey still counts the key as used.
    if (target < 0 || target >= static_cast<int32_t>(all.size())) return false;
    const std::string& text = textItem_.text();
    const Font* font = textEditFont(textItem_);
    const GP::Rect area = textArea();
    const DETAIL::TextLine& from = all[static_cast<size_t>(line)];
    const DETAIL::TextLine& to = all[static_cast<size_t>(target)];
    // The caret keeps its distance in pixels, not its character count, so it moves straight even
    // with proportional fonts or centred lines. The distance is taken anew on each press, so no
    // column is remembered across a shorter line.
    const int32_t x = lineLeft(from, area) +
                      DETAIL::TextLines::widthOf(font, std::string_view(text).substr(static_cast<size_t>(from.start),
                                                                                     static_cast<size_t>(caret_ - from.start)));
    const std::string_view shown =
        std::string_view(text).substr(static_cast<size_t>(to.start), static_cast<size_t>(to.end - to.start));
    const int32_t at = std::min(to.end, to.start + DETAIL::TextLines::fit(font, shown, x - lineLeft(to, area)));
    moveCaret(at, shift);
    caretAtLineEnd_ = at == to.end && to.wrapped() && target + 1 < static_cast<int32_t>(all.size());
    scrollToLine(target);
    return true;
}

void TextEditControl::insertTyped(const char* typed, bool composing)
{
    std::string incoming = textEditValidUtf8(typed != nullptr ? typed : "");
    // Enter may arrive as a carriage return, while the text keeps line feeds. A single line is cut
    // at the first break.
    std::replace(incoming.begin(), incoming.end(), '\r', '\n');
    if (!multiLine_) {
        const size_t cut = incoming.find('\n');
        if (cut != std::string::npos) incoming.resize(cut);
    }
    for (size_t i = 0; i < incoming.size(); ++i) {
        const auto byte = static_cast<unsigned char>(incoming[i]);
        // The first control character ends the input, and what follows it is dropped too. A line
        // feed passes only with several lines.
        if (byte < 32 && !(multiLine_ && byte == '\n')) {
            incoming.resize(i);
            break;
        }
    }
    if (composing) {
        int32_t start = 0;
        int32_t end = 0;
        // Composed text replaces the selection if there is one, else the composition so far, else
        // nothing at the caret. Each event brings the whole composition: at caret 4, "k" gives 4
        // to 5, and "ka" then replaces it and gives 4 to 6.
        if (hasSelection()) {
            start = std::min(selectionAnchor_, selectionEnd_);
            end = std::max(selectionAnchor_, selectionEnd_);
            clearSelection();
        } else if (compositionStart_ < compositionEnd_) {
            start = compositionStart_;
            end = compositionEnd_;
        } else {
            start = end = caret_;
        }
        replaceText(start, end - start, incoming);
        // Set after replaceText, whose followEdit and setText have adjusted the old range. No
        // change notice goes out while composing.
        compositionStart_ = start;
        compositionEnd_ = start + textEditLength(incoming);
        caret_ = compositionEnd_;
    } else {
        if (compositionStart_ < compositionEnd_) {
            // The range is saved first because endComposition sets it to zero. The provisional
            // text is removed before the final text goes in, so it does not appear twice; an empty
            // final text just removes it.
            const int32_t start = compositionStart_;
            const int32_t length = compositionEnd_ - start;
            endComposition();
            replaceText(start, length, {});
            caret_ = start;
        }
        if (!incoming.empty()) {
            deleteSelection();
            insertAtCaret(incoming);
        }
        invalidate(0);
    }
    caretAtLineEnd_ = false;
    if (multiLine_) scrollToCaretLine();
}

bool TextEditControl::handleKey(int32_t code, void* record)
{
    if (code == UIA::WindowEvent::kTextInput || code == UIA::WindowEvent::kDeadKey ||
        code == UIA::WindowEvent::kComposition) {
        if (editMode_ != 0 || state_ == 0) return false;
        // The text may have been set from outside since the last key, so the caret is put on a
        // character start again before it is used.
        caret_ = textEditBoundary(textItem_.text(), caret_);
        // What an input method composes so far shows as a dead key's text does.
        const char* text = code != UIA::WindowEvent::kComposition ? static_cast<const char*>(record)
                           : record != nullptr ? static_cast<const UIA::CompositionRecord*>(record)->text
                                               : nullptr;
        insertTyped(text, code != UIA::WindowEvent::kTextInput);
        return true;
    }
    if (code != UIA::WindowEvent::kKeyDown) return false;
    const auto* keyRecord = static_cast<const UIA::KeyRecord*>(record);
    const uint32_t key = keyRecord->key & kTextEditKeyMask;
    const bool ctrl = (keyRecord->key & kTextEditCtrl) != 0;
    const bool shift = (keyRecord->key & kTextEditShift) != 0;
    // Accepts both cases of a letter, whose codes differ by 32: C is 67 and c is 99. Without ctrl
    // it does not match.
    const auto letter = [&](char c) { return ctrl && (key == static_cast<uint32_t>(c) || key == static_cast<uint32_t>(c + 32)); };

    // Copying from an idle control, for a selection left by selecting without editing. It must
    // stand before the next test, which refuses keys when idle.
    if (editMode_ != 1 && state_ == 0 && keyRecord->firstPress != 0 && hasSelection() && letter('C')) {
        copySelection();
        return true;
    }
    if (editMode_ != 0 || state_ == 0) return false;
    const std::string& text = textItem_.text();
    const int32_t length = textEditLength(text);
    caret_ = textEditBoundary(text, caret_);

    if (state_ == 1 && ctrl) {
        if (letter('A')) return selectAll(), true;
        if (letter('C')) return copySelection(), true;
        if (letter('V')) return paste(), true;
        if (letter('X')) {
            // Cutting a password does nothing, but the key still counts as used.
            if (!password_ && hasSelection()) {
                copySelection();
                deleteSelection();
                textChanged();
            }
            return true;
        }
    }
    switch (key) {
    case kTextEditEsc:
        // Repeats of a held key are swallowed and do nothing, so holding Escape does not cancel
        // again.
        if (keyRecord->firstPress != 0) cancelEdit(record);
        return true;
    case kTextEditBackspace:
        caretAtLineEnd_ = false;
        if (!hasSelection() && caret_ > 0) {
            // Without a selection the character before the caret is selected first, so both cases
            // are deleted by the same code and a character of several bytes goes as a whole.
            selectionAnchor_ = caret_;
            selectionEnd_ = caret_ = textEditPrevious(text, caret_);
        }
        deleteSelection();
        if (multiLine_) scrollToCaretLine();
        invalidate(0);
        textChanged();
        return true;
    case kTextEditEnter:
        // Enter makes a new line only with several lines and without ctrl. In the other cases it
        // falls through and commits as Tab does.
        if (multiLine_ && !ctrl) {
            insertTyped("\n", false);
            return true;
        }
        [[fallthrough]];
    case kTextEditTab:
        if (keyRecord->firstPress != 0) commit(UIA::WindowEvent::kKeyDown, record);
        return true;
    case kTextEditDelete:
        caretAtLineEnd_ = false;
        if (!hasSelection() && caret_ < length) {
            selectionAnchor_ = caret_;
            selectionEnd_ = textEditNext(text, caret_);
        }
        deleteSelection();
        invalidate(0);
        textChanged();
        return true;
    case kTextEditHome:
        // Already at the front: the key can still drop a selection, and it counts as used either
        // way.
        if (caret_ == 0) {
            if (!shift && hasSelection()) clearSelection(), invalidate(0);
            return true;
        }
        if (multiLine_ && ctrl) {
            moveCaret(0, shift);
            caretAtLineEnd_ = false;
            scrollToLine(0);
        } else if (multiLine_) {
            const auto all = lines();
            moveCaret(all[static_cast<size_t>(lineOf(all, caret_, caretAtLineEnd_))].start, shift);
            caretAtLineEnd_ = false;
            scrollToCaretLine();
        } else {
            moveCaret(0, shift);
        }
        invalidate(0);
        return true;
    case kTextEditLeft:
        if (caret_ == 0) {
            if (!shift && hasSelection()) clearSelection(), invalidate(0);
            return true;
        }
        moveHorizontally(textEditPrevious(text, caret_), shift, false);
        invalidate(0);
        return true;
    case kTextEditEnd:
        if (caret_ == length) {
            // At the end of the text with nothing to drop, the key is reported as unused, so it
            // can serve something else.
            if (shift || !hasSelection()) return false;
            clearSelection();
            invalidate(0);
            return true;
        }
        if (multiLine_ && !ctrl) {
            const auto all = lines();
            moveCaret(all[static_cast<size_t>(lineOf(all, caret_, caretAtLineEnd_))].end, shift);
            // At a wrap the line's end is also the next line's start. Without the flag, the caret
            // would jump down one line.
            caretAtLineEnd_ = true;
            scrollToCaretLine();
        } else {
            moveCaret(length, shift);
            if (multiLine_) scrollToCaretLine();
        }
        invalidate(0);
        return true;
    case kTextEditRight:
        if (caret_ == length) {
            if (shift || !hasSelection()) return false;
            clearSelection();
            invalidate(0);
            return true;
        }
        moveHorizontally(textEditNext(text, caret_), shift, true);
        invalidate(0);
        return true;
    case kTextEditUp:
    case kTextEditDown:
        if (!multiLine_) return false;
        moveVertically(key == kTextEditUp ? -1 : 1, shift);
        invalidate(0);
        return true;
    default:
        return false;
    }
}

// A single line never needs the bars. The text's insets lie inside the pane's view.
void TextEditControl::getContentSize(int32_t& width, int32_t& height)
{
    // The width stays 1, so there is nothing to scroll sideways. Three lines of 12 without insets
    // ask for a height of 36.
    width = 1;
    height = 1;
    if (!multiLine_) return;
    const auto count = static_cast<int32_t>(lines().size());
    if (count > 1) height = count * lineHeight() + textItem_.insetTop() + textItem_.insetBottom();
}

int32_t TextEditControl::backgroundFrame() const
{
    // An override of 0 means none, so frame 0 cannot be forced this way.
    if (frameOverride_ != 0) return frameOverride_;
    const UIA::Picture* picture = textItem_.picture();
    const auto frames = picture != nullptr ? static_cast<int32_t>(picture->effectiveFrameCount()) : 1;
    // The special frames are counted from the end: disabled is the last, and focus the last or,
    // with a disabled frame, the one before. With four frames and both flags, disabled is 3 and
    // focus 2. A picture with too few falls back to 0.
    if (hasDisabledFrame_ && !isEnabled()) return frames >= 2 ? frames - 1 : 0;
    if (hasFocusFrame_ && isFocused() && picture != nullptr) {
        const int32_t frame = hasDisabledFrame_ ? frames - 2 : frames - 1;
        return std::max(frame, 0);
    }
    return 0;
}

void TextEditControl::draw(UIA::Picture& picture)
{
    // The qualified call paints the background part alone; the text needs its own code for the
    // selection and caret. With several lines, the pane draws after the text so that its bars lie
    // on top.
    textItem_.PanelItem::draw(picture, rect_, backgroundFrame(), rect_);
    if (multiLine_) {
        paintLines(picture);
        ScrollablePaneControl::draw(picture);
        return;
    }
    paintText(picture);
}

void TextEditControl::paintText(UIA::Picture& picture)
{
    const Font* font = textEditFont(textItem_);
    if (font == nullptr) return;
    const std::string& text = textItem_.text();
    const GP::Rect area = textArea();
    const bool caretShown = state_ == 1 && caret_ >= 0;
    // Drawing also moves the scroll start: back to the caret when that lies before it, and further
    // down forward until the caret fits.
    if (caretShown && caret_ < scrollStart_) scrollStart_ = caret_;
    const std::string stars =
        password_ ? std::string(static_cast<size_t>(textEditCharacters(text, textEditLength(text))), '*') : std::string();
    const std::string& shown = password_ ? stars : text;
    const auto map = [&](int32_t byte) { return password_ ? textEditCharacters(text, byte) : byte; };
    // The ellipsis is shown only for an idle, unscrolled text, since an edit needs the real
    // characters under the caret.
    if (state_ == 0 && scrollStart_ == 0 && textItem_.elides()) {
        textItem_.TextItem::draw(picture, area, password_ ? &stars : nullptr, false);
        return;
    }
    if (caretShown) {
        // Drops one character at a time from the left until the part up to the caret fits the
        // area. It stops at the caret at the latest.
        while (scrollStart_ < caret_ &&
               font->getTextWidth(std::string_view(shown).substr(static_cast<size_t>(map(scrollStart_))),
                                  map(caret_) - map(scrollStart_)) > area.width())
            scrollStart_ = textEditNext(text, scrollStart_);
    }
    const int32_t scroll = map(scrollStart_);
    const std::string_view visible = std::string_view(shown).substr(static_cast<size_t>(scroll));
    const int32_t height = font->getLineHeight();
    int32_t x = area.left;
    if (scrollStart_ == 0) x += textEditAligned(textItem_.horizontalAlignment(), area.width(), font->getTextWidth(visible));
    int32_t y = area.top;
    if (textItem_.verticalAlignment() == DETAIL::TextItem::kCentre) y += (area.height() - height) / 2;
    else if (textItem_.verticalAlignment() == DETAIL::TextItem::kEnd) y += area.height() - height;
    UIA::PictureStateGuard guard(picture, area);
    // Descenders reach below the line height (the baseline lies the font's
    // size below y): the text is clipped by the area, not by the line.
    const int32_t glyphRows = std::max(height, area.bottom - y);
    if (!hasSelection()) {
        font->drawText(picture, x, y, area.right - x, glyphRows, visible);
    } else {
        const auto [from, to] = getSelectionRange(false);
        // The selection is cut to the visible part. With a scroll of 3 and a selection from 1 to
        // 6, before is 0 and selected is 3; one that is scrolled out entirely gives two zeros.
        const auto before = static_cast<size_t>(std::max(map(from), scroll) - scroll);
        const auto selected = static_cast<size_t>(std::max(map(to), scroll) - scroll) - before;
        int32_t at = x;
        const std::string_view parts[] = {visible.substr(0, before), visible.substr(before, selected),
                                          visible.substr(before + selected)};
        for (size_t part = 0; part < 3 && at < area.right; ++part) {
            const int32_t width = font->getTextWidth(parts[part]);
            if (part == 1)
                font->drawHighlightedText(picture, at, y, std::min(width, area.right - at), height, parts[part]);
            else
                font->drawText(picture, at, y, area.right - at, glyphRows, parts[part]);
            at += width;
        }
    }
    if (caretShown && caretVisible_)
        font->drawCursor(picture, x + font->getTextWidth(visible, map(caret_) - scroll), y);
}

void TextEditControl::paintLines(UIA::Picture& picture)
{
    const Font* font = textEditFont(textItem_);
    if (font == nullptr) return;
    const std::string_view text(textItem_.text());
    const GP::Rect area = textArea();
    const int32_t height = lineHeight();
    const auto all = lines();
    // The value -1 matches no line, so no caret is drawn outside an edit.
    const int32_t caretLine = state_ == 1 && caret_ >= 0 ? lineOf(all, caret_, caretAtLineEnd_) : -1;
    const auto [from, to] = hasSelection() ? getSelectionRange(false) : std::pair<int32_t, int32_t>{0, 0};
    UIA::PictureStateGuard guard(picture, area);
    for (size_t i = 0; i < all.size(); ++i) {
        const int32_t y = area.top + getScrollOffset().y + static_cast<int32_t>(i) * height;
        // Lines fully above the area are skipped, and the first one below it ends the loop, so a
        // long text costs glyph drawing only for what shows.
        if (y + height <= area.top) continue;
        if (y >= area.bottom) break;
        const DETAIL::TextLine& line = all[i];
        const int32_t x = lineLeft(line, area);
        const auto piece = [&](int32_t a, int32_t b) {
            return text.substr(static_cast<size_t>(a), static_cast<size_t>(std::max(0, b - a)));
        };
        const int32_t selectedFrom = std::clamp(from, line.start, line.end);
        const int32_t selectedTo = std::clamp(to, line.start, line.end);
        int32_t at = x;
        const std::string_view parts[] = {piece(line.start, selectedFrom), piece(selectedFrom, selectedTo),
                                          piece(selectedTo, line.end)};
        for (size_t part = 0; part < 3; ++part) {
            const int32_t width = font->getTextWidth(parts[part]);
            if (part == 1 && width > 0) font->drawHighlightedText(picture, at, y, width, height, parts[part]);
            else if (part != 1) font->drawText(picture, at, y, area.right - at, height, parts[part]);
            at += width;
        }
        if (static_cast<int32_t>(i) == caretLine && caretVisible_)
            font->drawCursor(picture, x + font->getTextWidth(piece(line.start, caret_)), y);
    }
}

bool TextEditControl::load(GP::Stream& stream)
{
    if (!Control::load(stream)) return false;
    fontOverridePending_ = false;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood() || version == 0) return false;
    DETAIL::checkRecordVersion(version, kRecordVersion, "libs/ovlibs/vux/core/src/controls/TextEditControl", __LINE__,
                               "Invalid TextEdit control resource version!");
    bool multiLine = false;
    bool password = false;
    uint32_t fontId = 0;
    std::string oldText;
    uint8_t alignments[2] = {0, 0};
    // From version 4 on the text item reads its own data. Older records list the fields singly:
    // version 3 has one more number that is skipped, and version 2 has three values for the font's
    // look, kept until attach.
    if (version >= 4) {
        if (!textItem_.load(stream)) return false;
    } else {
        if (version == 3) stream.readUInt32();
        if (version == 2) fontOverridePending_ = true;
        fontId = stream.readUInt32();
        if (version == 2) {
            pendingHighlightStripId_ = stream.readUInt32();
            pendingSelectionColor_ = stream.readUInt32();
            pendingCursorPictureId_ = stream.readUInt32();
        }
        oldText = stream.readString();
        alignments[0] = stream.readUInt8();
        alignments[1] = stream.readUInt8();
    }
    if (version >= 5) {
        multiLine = stream.readUInt8() != 0;
        editMode_ = stream.readUInt8() != 0 ? 1 : 0;
        password = stream.readUInt8() != 0;
        wordWrap_ = stream.readUInt8() != 0;
        if (version >= 6) hasDisabledFrame_ = stream.readUInt8() != 0;
    }
    if (!stream.isGood()) return false;
    password_ = password;
    // A record with both flags set becomes a single password line, the same rule as in
    // setMultiLine.
    multiLine_ = multiLine && !password;
    setBarEndInsets(0);
    setViewInsetLeft(0);
    setViewInsetTop(0);
    setViewInsetRight(0);
    setViewInsetBottom(0);
    // The record stores the distances as text insets, but the control uses them as margins.
    // Negative values are ignored, and equal ones cause no setter call.
    const auto take = [](int32_t inset, int32_t margin, auto set) {
        if (inset >= 0 && inset != margin) set(inset);
    };
    take(textItem_.insetLeft(), getMargins().left, [this](int32_t v) { setMarginLeft(v); });
    take(textItem_.insetTop(), getMargins().top, [this](int32_t v) { setMarginTop(v); });
    take(textItem_.insetRight(), getMargins().right, [this](int32_t v) { setMarginRight(v); });
    take(textItem_.insetBottom(), getMargins().bottom, [this](int32_t v) { setMarginBottom(v); });
    // Cleared once the margins have them, or the distance would count twice. A stored left inset
    // of 4 ends as margin 4 and inset 0.
    textItem_.setInsetLeft(0);
    textItem_.setInsetRight(0);
    textItem_.setInsetTop(0);
    textItem_.setInsetBottom(0);
    if (version <= 3) {
        textItem_.setText(oldText);
        setFontId(fontId);
        textItem_.setHorizontalAlignment(alignments[0]);
        textItem_.setVerticalAlignment(alignments[1]);
    }
    updateLayout();
    return true;
}

bool TextEditControl::save(GP::Stream& stream)
{
    if (!Control::save(stream)) return false;
    stream.writeUInt32(kRecordVersion);
    const int32_t insets[] = {textItem_.insetLeft(), textItem_.insetRight(), textItem_.insetTop(), textItem_.insetBottom()};
    const Edges& margins = getMargins();
    // The reverse of load: the margins are put into the insets for the moment of writing. The old
    // insets come back before the result is tested, so a failed save leaves the control unchanged.
    textItem_.setInsetLeft(margins.left);
    textItem_.setInsetRight(margins.right);
    textItem_.setInsetTop(margins.top);
    textItem_.setInsetBottom(margins.bottom);
    const bool saved = textItem_.save(stream);
    textItem_.setInsetLeft(insets[0]);
    textItem_.setInsetRight(insets[1]);
    textItem_.setInsetTop(insets[2]);
    textItem_.setInsetBottom(insets[3]);
    if (!saved) return false;
    // One byte each, in the order in which load reads them; a new flag has to go at the end,
    // behind a higher record version.
    for (const int32_t flag : {int32_t{multiLine_}, editMode_, int32_t{password_}, int32_t{wordWrap_}, int32_t{hasDisabledFrame_}})
        stream.writeUInt8(static_cast<uint8_t>(flag));
    return stream.isGood();
}

} // namespace OV::VUX
