/*
 * The text is one flat UTF-32 string, and a line table beside it holds each line's start, length
 * and brace state. Edits change the string first, then rebuild the table, the content size and the
 * layout, and then scroll to the caret; positions looked up before the rebuild would be stale.
 * Measuring, hit testing and scrolling go through that table. The selection runs from anchor_ to
 * caret_ with a signed length, and caret_ equals anchor_ + selectionLength_ while there is one.
 */
#include "tessaroui/widgets/MultiLineTextEdit.h"

#include "gp/TextEncoding.h"
#include "memory/BPoolString.h"
#include "tessaroui/widgets/TranslateText.h"
#include "uia/ClipBoardFormat.h"
#include "uia/SystemClipboard.h"
#include "vux/resource/Font.h"

#include <algorithm>
#include <limits>

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;
using OV::GP::Point;
using OV::GP::Rect;

namespace {

constexpr int32_t kTimerId = 0;
// The edit's timer runs on every eleventh tick; the caret changes every second call.
constexpr int32_t kTimerPeriod = 10;
constexpr int16_t kBlinkCalls = 2;
constexpr int32_t kContentMargin = 3;

// Characters beyond ASCII count as separators, so a word jump in "café" stops before the last
// letter.
bool IsWordCharacter(char32_t c)
{
    if (c >= 0x80) return false;
    const char ascii = static_cast<char>(c);
    return (ascii >= 'a' && ascii <= 'z') || (ascii >= 'A' && ascii <= 'Z') || (ascii >= '0' && ascii <= '9') ||
           (ascii != 0 && std::string_view("!$%?@_~").find(ascii) != std::string_view::npos);
}

OV::VUX::DETAIL::BasicFont* GlyphsOf(const OV::VUX::Font* font)
{
    // Null while no font is resolved; Measure then leaves each width at 0.
    return font != nullptr ? font->normalFont.get() : nullptr;
}

int32_t Clamped(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

} // namespace

std::u32string MultiLineTextEdit::DecodeUtf8(const std::string& bytes)
{
    const std::string valid = OV::GP::sanitizeUTF8(bytes);
    std::u32string decoded;
    decoded.reserve(valid.size());
    // decodeUTF8 moves pos on itself, which is why the loop has no step. The byte count reserved
    // above is enough, as each code point takes at least one byte.
    for (size_t pos = 0; pos < valid.size();) decoded.push_back(OV::GP::decodeUTF8(valid, pos));
    return decoded;
}

void MultiLineTextEdit::RemoveControlCharacters(std::u32string& text)
{
    // Carriage returns go too, so a pasted "\r\n" becomes a single line feed; Copy puts the
    // carriage return back.
    std::erase_if(text, [](char32_t c) { return c < 32 && c != kTab && c != kLineFeed; });
}

// A running width over one line. Each glyph adds its kerning against the one before, so glyphs
// must be fed in order from the line's start, and a width in the middle of a line cannot be had by
// adding up single glyphs.
struct MultiLineTextEdit::Measure {
    explicit Measure(OV::VUX::DETAIL::BasicFont* glyphs) : font(glyphs) {}

    void Glyph(uint32_t c)
    {
        if (font == nullptr) return;
        width += font->fixedWidth != 0 ? font->cellWidth : font->getCharWidth(c);
        if (!first) width += font->getKerning(previous, c);
        first = false;
        previous = c;
    }
    void Character(char32_t c)
    {
        // A tab is a fixed run of spaces, whatever column it stands in; ExpandLine draws it the
        // same way, which keeps the caret on the glyphs.
        if (c != kTab) return Glyph(c);
        for (int32_t i = 0; i < kTabWidth; ++i) Glyph(' ');
    }

    OV::VUX::DETAIL::BasicFont* font;
    uint32_t previous = 0;
    bool first = true;
    int64_t width = 0;
};

int64_t MultiLineTextEdit::WidthOfGlyphs(OV::VUX::DETAIL::BasicFont* font, const uint32_t* codePoints, size_t count)
{
    // Expects tabs to be expanded already; a tab code here would be measured as a glyph of its
    // own.
    Measure measure(font);
    for (size_t i = 0; i < count; ++i) measure.Glyph(codePoints[i]);
    return measure.width;
}

MultiLineTextEdit::MultiLineTextEdit()
{
    // Room for a whole drawn line, so that painting never allocates.
    expandedLine_.reserve(size_t(kLineLimit) * kTabWidth);
    contextMenu_.setId(kContextMenuId);
    contextMenu_.addListener(this);
}

MultiLineTextEdit::~MultiLineTextEdit()
{
    // The menu is a member and outlives this body, so it is closed and unhooked here, before it
    // could call a listener that is half destroyed.
    contextMenu_.close();
    contextMenu_.removeListener(this);
}

void MultiLineTextEdit::attach(VUX::ControlParent* parent)
{
    ScrollablePaneControl::attach(parent);
    VUX::FontManager* fonts = parent != nullptr ? parent->getFontManager() : nullptr;
    mainFont.resolve(fonts);
    braceFont.resolve(fonts);
    setBarsFillMode(kBarFillMode);
    setPartsFillMode(kBarFillMode);
    setPart0PictureId(kHorizontalThumbPicture);
    setHorizontalBarPictureId(kHorizontalTrackPicture);
    setPart2PictureId(kVerticalThumbPicture);
    setVerticalBarPictureId(kVerticalTrackPicture);
    setPart8PictureId(kCornerPicture);
    setBarEndInsets(0);
    setBarThickness(kBarThickness);
    // Must come before the layout at the end, since getContentSize answers 0 until it is set.
    attached_ = true;
    startTimer(kTimerId, kTimerPeriod);
    setCanFocus(true);
    contextMenu_.close();
    // The control can be attached more than once; without clearing, each time would add the four
    // commands again.
    contextMenu_.clearMenu();
    contextMenu_.addEntry({}, TranslateText("Cut"), "", kCutCommand);
    contextMenu_.addEntry({}, TranslateText("Copy"), "", kCopyCommand);
    contextMenu_.addEntry({}, TranslateText("Paste"), "", kPasteCommand);
    contextMenu_.addEntry({}, TranslateText("Select all"), "", kSelectAllCommand);
    // The text may have been set before the font could measure it.
    UpdateContentSize();
    updateLayout();
}

void MultiLineTextEdit::detach()
{
    cancelTimer(kTimerId);
    TakeKeyboard(false);
    contextMenu_.close();
    mainFont.release();
    braceFont.release();
    ScrollablePaneControl::detach();
}

void MultiLineTextEdit::getContentSize(int32_t& width, int32_t& height)
{
    width = attached_ ? contentWidth_ : 0;
    height = attached_ ? contentHeight_ : 0;
}

// Text

void MultiLineTextEdit::SetText(const BPoolString& text)
{
    SetText32(DecodeUtf8(text.c_str()));
}

void MultiLineTextEdit::SetText32(const std::u32string& text)
{
    text_ = text;
    RemoveControlCharacters(text_);
    // Comes before the size and layout steps, which read the line table.
    LayOutLines();
    UpdateContentSize();
    updateLayout();
    const int32_t length = Clamped(int64_t(text_.size()));
    // The caret stays where it was if the new text is long enough. With a selection from 2 to 8
    // and a new length of 5, the caret moves to 5, and 5 - 6 no longer equals the anchor 2, so the
    // selection is dropped.
    caret_ = std::clamp(caret_, 0, length);
    // A selection reaching past the new text goes.
    if (anchor_ > length || caret_ - selectionLength_ != anchor_) ClearSelection();
    modified = false;
    invalidate(0);
}

BPoolString MultiLineTextEdit::GetText() const
{
    return BPoolString(OV::GP::toUTF8(text_).c_str());
}

bool MultiLineTextEdit::SetFontId(uint32_t id)
{
    return mainFont.set(id, parent_ != nullptr ? parent_->getFontManager() : nullptr, 0);
}

bool MultiLineTextEdit::SetBraceFontId(uint32_t id)
{
    return braceFont.set(id, parent_ != nullptr ? parent_->getFontManager() : nullptr, 0);
}

void MultiLineTextEdit::SetErrorLine(int32_t line)
{
    errorLine_ = line;
    // A negative line takes the mark away and leaves the caret; a line past the end puts the caret
    // at the end of the text.
    if (line >= 0) {
        caret_ = line < GetLineCount() ? lineStarts_[size_t(line)] : Clamped(int64_t(text_.size()));
        EnsureCaretVisible();
    }
    invalidate(0);
}

int32_t MultiLineTextEdit::GetLineHeight() const
{
    // At least 1 even without a font or with negative spacing, because IndexAtPoint divides by it.
    const VUX::Font* font = mainFont.get();
    return std::max(1, (font != nullptr ? font->getLineHeight() : 0) + lineSpacing);
}

// Line table

void MultiLineTextEdit::LayOutLines()
{
    // Lengths include the line feed, so they add up to the text's length: "ab\ncd" gives 3 and 2.
    // The last line is added after the loop, so an empty text has one line of length 0, and so
    // does the end of a text that closes with a line feed. The brace state is the one at the
    // line's end.
    lineLengths_.clear();
    braceStates_.clear();
    bool inside = false;
    int32_t count = 0;
    for (const char32_t c : text_) {
        ++count;
        if (c == '{') inside = true;
        else if (c == '}') inside = false;
        else if (c == kLineFeed) {
            lineLengths_.push_back(count);
            braceStates_.push_back(inside);
            count = 0;
        }
    }
    lineLengths_.push_back(count);
    braceStates_.push_back(inside);
    UpdateLineStarts();
}

void MultiLineTextEdit::UpdateLineStarts()
{
    lineStarts_.resize(lineLengths_.size());
    int32_t start = 0;
    for (size_t i = 0; i < lineLengths_.size(); ++i) {
        lineStarts_[i] = start;
        start += lineLengths_[i];
    }
}

void MultiLineTextEdit::UpdateContentSize()
{
    // Multiplied in 64 bits, so a very long text is limited rather than overflowing.
    contentHeight_ = Clamped(int64_t(GetLineHeight()) * GetLineCount() + kContentMargin);
    int64_t widest = 0;
    for (int32_t line = 0; line < GetLineCount(); ++line) {
        Measure measure(GlyphsOf(mainFont.get()));
        const auto start = size_t(lineStarts_[size_t(line)]);
        for (size_t i = start; i < size_t(LineEnd(line)); ++i) measure.Character(text_[i]);
        widest = std::max(widest, measure.width);
    }
    contentWidth_ = Clamped(kContentMargin + widest);
}

// From a line whose text changed on: once a line ends in the state it had, the rest keep theirs.
void MultiLineTextEdit::UpdateBraceStatesFrom(int32_t line)
{
    bool inside = line > 0 && braceStates_[size_t(line - 1)];
    for (int32_t l = line; l < GetLineCount(); ++l) {
        for (int32_t i = lineStarts_[size_t(l)]; i < lineStarts_[size_t(l)] + lineLengths_[size_t(l)]; ++i) {
            if (text_[size_t(i)] == '{') inside = true;
            else if (text_[size_t(i)] == '}') inside = false;
        }
        const bool unchanged = braceStates_[size_t(l)] == inside;
        braceStates_[size_t(l)] = inside;
        if (unchanged) break;
    }
}

int32_t MultiLineTextEdit::LineOfIndex(int32_t index) const
{
    const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), index);
    const auto line = static_cast<int32_t>(after - lineStarts_.begin()) - 1;
    return std::clamp(line, 0, GetLineCount() - 1);
}

int32_t MultiLineTextEdit::LineEnd(int32_t line) const
{
    const int32_t start = lineStarts_[size_t(line)];
    const int32_t length = lineLengths_[size_t(line)];
    // The last line has no line feed, so the character has to be looked at.
    const bool broken = length > 0 && text_[size_t(start + length - 1)] == kLineFeed;
    return start + length - (broken ? 1 : 0);
}

void MultiLineTextEdit::ExpandLine(int32_t line)
{
    expandedLine_.clear();
    const int32_t start = lineStarts_[size_t(line)];
    // At most kLineLimit characters, each widened to kTabWidth at most, fit the room reserved in
    // the constructor.
    const int32_t end = std::min(LineEnd(line), start + kLineLimit);
    for (int32_t i = start; i < end; ++i) {
        const char32_t c = text_[size_t(i)];
        if (c == kTab) expandedLine_.insert(expandedLine_.end(), kTabWidth, ' ');
        else expandedLine_.push_back(c);
    }
}

int32_t MultiLineTextEdit::WidthOfColumns(int32_t line, int32_t columns) const
{
    const int32_t start = lineStarts_[size_t(line)];
    // Columns count characters of the text, not expanded spaces. Past kLineLimit the width stops
    // growing.
    const int32_t end = std::min({LineEnd(line), start + kLineLimit, start + std::max(0, columns)});
    Measure measure(GlyphsOf(mainFont.get()));
    for (int32_t i = start; i < end; ++i) measure.Character(text_[size_t(i)]);
    return Clamped(measure.width);
}

Point MultiLineTextEdit::PositionOfIndex(int32_t index) const
{
    const int32_t line = LineOfIndex(index);
    return {WidthOfColumns(line, index - lineStarts_[size_t(line)]), Clamped(int64_t(line) * GetLineHeight())};
}

int32_t MultiLineTextEdit::IndexAtPoint(int32_t x, int32_t y) const
{
    // A point above the first line or below the last is taken to that line.
    const int32_t line = std::clamp(y / GetLineHeight(), 0, GetLineCount() - 1);
    const int32_t start = lineStarts_[size_t(line)];
    const int32_t count = LineEnd(line) - start;
    if (count <= 0 || x < 0) return start;
    Measure measure(GlyphsOf(mainFont.get()));
    for (int32_t i = 1; i <= std::min(count, kLineLimit); ++i) {
        const int64_t before = measure.width;
        measure.Character(text_[size_t(start + i - 1)]);
        // The nearer edge of the glyph wins, and the middle goes to the right one: for a glyph
        // from 10 to 18, x = 13 gives the index before it and x = 14 the index after it.
        if (x >= before && x < measure.width) return x - before < measure.width - x ? start + i - 1 : start + i;
    }
    return start + count;
}

// Editing primitives

void MultiLineTextEdit::ClearSelection()
{
    anchor_ = -1;
    selectionLength_ = 0;
}

void MultiLineTextEdit::SetSelectionFromAnchor()
{
    // Negative when the caret lies before the anchor: anchor 8 and caret 3 give -5. An empty
    // selection is turned back into the form without an anchor.
    selectionLength_ = caret_ - anchor_;
    if (selectionLength_ == 0) anchor_ = -1;
}

// Changes the text and caret but not the line table; the caller must rebuild it, as AfterBlockEdit
// and SetText32 do. The same holds for InsertAtCaret.
bool MultiLineTextEdit::DeleteSelection()
{
    if (anchor_ < 0 || selectionLength_ == 0) return false;
    const int32_t from = std::min(anchor_, caret_);
    const int32_t to = std::max(anchor_, caret_);
    text_.erase(size_t(from), size_t(to - from));
    caret_ = from;
    ClearSelection();
    return true;
}

void MultiLineTextEdit::InsertAtCaret(const std::u32string& characters)
{
    text_.insert(size_t(caret_), characters);
    caret_ += Clamped(int64_t(characters.size()));
}

void MultiLineTextEdit::MarkModified()
{
    // Set before listeners are told, so that they already see it.
    modified = true;
    VUX::NoticeTrigger record;
    notifyListeners(VUX::ControlNotice::kValueChanged, &record, false);
}

// What every edit that may change more than one line ends with.
void MultiLineTextEdit::AfterBlockEdit()
{
    LayOutLines();
    UpdateContentSize();
    updateLayout();
    EnsureCaretVisible();
    MarkModified();
    invalidate(0);
}

void MultiLineTextEdit::EnsureCaretVisible()
{
    const Rect& view = getView();
    Point offset = getScrollOffset();
    const Point caret = PositionOfIndex(caret_);
    const int32_t height = GetLineHeight();
    // The scroll offset is added, so it is negative once the content is scrolled: a caret at 300
    // with an offset of -100 shows at 200.
    const int64_t cx = int64_t(view.left) + offset.x + caret.x;
    const int64_t cy = int64_t(view.top) + offset.y + caret.y;
    if (view.width() > 4 && !view.isEmpty() && cx >= view.left && cx < view.right - 4 && cy >= view.top &&
        cy < view.bottom)
        return;
    int64_t x = offset.x;
    int64_t y = offset.y;
    if (cx < view.left) x += view.left - cx;
    // Keeps 4 pixels free at the right edge besides the caret's own 2. In a view from 0 to 200, a
    // caret at 250 shifts the content by 196 - 250 - 2 = -56 and ends up at 194.
    if (cx + 2 > view.right - 4) x += (view.right - 4) - cx - 2;
    if (cy < view.top) y += view.top - cy;
    if (cy + height > view.bottom) y += view.bottom - cy - height;
    constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
    constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
    // Limited before the narrowing, as the sums above are 64-bit.
    setScrollPosition({int32_t(std::clamp(x, kLow, kHigh)), int32_t(std::clamp(y, kLow, kHigh))}, false);
    invalidate(0);
}

// Stays within the caret's line and tests the caret's own column first, so a caret already on a
// boundary does not move. In "foo bar", forward from column 1 goes to 3, and backward from 5 goes
// to 4.
void MultiLineTextEdit::MoveToWordBoundary(bool forward)
{
    const int32_t line = LineOfIndex(caret_);
    const int32_t start = lineStarts_[size_t(line)];
    // This length includes the line feed, so separators at a line's end can carry the caret on to
    // the start of the next line.
    const int32_t count = std::min(lineLengths_[size_t(line)], kLineLimit);
    int32_t column = caret_ - start;
    if (column < 0 || column > count) return;
    // Past the copied part lies the terminator, a separator.
    const auto at = [&](int32_t i) { return i < count ? text_[size_t(start + i)] : char32_t(0); };
    const auto boundary = [&](int32_t i) { return IsWordCharacter(at(i - 1)) != IsWordCharacter(at(i)); };
    if (!forward) {
        while (column > 0 && !boundary(column)) --column;
    } else {
        // Column 0 has no character before it for the boundary test to read.
        if (column == 0 || column >= count) return;
        while (column < count && !boundary(column)) ++column;
    }
    caret_ = start + column;
}

// Clipboard

std::u32string MultiLineTextEdit::ReadClipboardText() const
{
    UIA::TextClipBoardFormat format;
    if (!UIA::pasteFromClipboard(format)) return {};
    std::u32string text = DecodeUtf8(format.getText());
    RemoveControlCharacters(text);
    return text;
}

void MultiLineTextEdit::Copy()
{
    if (anchor_ < 0 || selectionLength_ == 0) return;
    const auto from = size_t(std::min(anchor_, caret_));
    const auto to = size_t(std::max(anchor_, caret_));
    std::string copied;
    for (size_t i = from; i < to; ++i) {
        // A line feed goes out as a carriage return and line feed pair.
        if (text_[i] == kLineFeed) copied += '\r';
        OV::GP::appendCodePoint(copied, text_[i]);
    }
    UIA::TextClipBoardFormat format;
    format.setText(copied);
    if (UIA::copyToClipboard(format)) UIA::flushClipboard();
}

bool MultiLineTextEdit::Cut()
{
    // The marked line may shift or vanish with the edit, so the mark goes first.
    errorLine_ = -1;
    // Must come before DeleteSelection, which clears the range that Copy reads.
    Copy();
    DeleteSelection();
    AfterBlockEdit();
    return true;
}

bool MultiLineTextEdit::Paste()
{
    // Read before anything is changed: if the clipboard has no text, the selection stays as it
    // was.
    const std::u32string pasted = ReadClipboardText();
    if (pasted.empty()) return false;
    errorLine_ = -1;
    DeleteSelection();
    InsertAtCaret(pasted);
    AfterBlockEdit();
    return true;
}

bool MultiLineTextEdit::PasteReplacingAll()
{
    const std::u32string pasted = ReadClipboardText();
    if (pasted.empty()) return false;
    errorLine_ = -1;
    DeleteSelection();
    // Lays out the lines itself and resets modified, so MarkModified has to follow it.
    SetText32(pasted);
    EnsureCaretVisible();
    MarkModified();
    return true;
}

bool MultiLineTextEdit::SelectAll()
{
    anchor_ = 0;
    caret_ = Clamped(int64_t(text_.size()));
    selectionLength_ = caret_;
    // In an empty text there is nothing to select, and an anchor of 0 would break the rule that no
    // selection means -1.
    if (caret_ == 0) anchor_ = -1;
    EnsureCaretVisible();
    invalidate(0);
    return true;
}

// Input methods

void MultiLineTextEdit::setSelection(Range range)
{
    const int32_t length = Clamped(int64_t(text_.size()));
    // Both ends are brought into the text: in one of 10 characters, start 8 with length 5 selects
    // 8 to 10.
    anchor_ = std::clamp(range.start, 0, length);
    caret_ = Clamped(std::min<int64_t>(int64_t(anchor_) + range.length, length));
    SetSelectionFromAnchor();
    invalidate(0);
}

UIA::TextInputBase::Range MultiLineTextEdit::getSelection() const
{
    // Without a selection the range is the caret with length 0; otherwise it starts at the lower
    // end, whichever way the selection was made.
    if (anchor_ < 0 || selectionLength_ == 0) return {caret_, 0};
    return {std::min(anchor_, caret_), std::abs(selectionLength_)};
}

UIA::Rect MultiLineTextEdit::getCompositionRect() const
{
    const Point caret = PositionOfIndex(caret_);
    const Point offset = getScrollOffset();
    // From content to control coordinates by way of the scroll offset, then to the window's,
    // giving a box 2 wide and one line high at the caret.
    Point corner{getView().left + offset.x + caret.x + kContentInset, getView().top + offset.y + caret.y + kContentInset};
    pointToWindow(corner);
    return {corner.x, corner.y, corner.x + 2, corner.y + GetLineHeight()};
}
