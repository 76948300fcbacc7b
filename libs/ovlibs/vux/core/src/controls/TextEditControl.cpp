#include "vux/core/src/controls/TextEditControl.h"

#include "uia/ClipBoardFormat.h"
#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/KeyCodes.h"
#include "uia/SystemClipboard.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/detail/TextSelection.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/forms/FormContainer.h"
#include "vux/core/src/frames/WindowingFrame.h"
#include "vux/resource/Font.h"

#include <algorithm>

namespace OV::VUX {

namespace {

bool textEditDefaultDrag = true;

constexpr uint32_t kTextEditShift = 0x10000000;
constexpr uint32_t kTextEditCtrl = 0x20000000;
constexpr uint32_t kTextEditKeyMask = 0x0FFFFFFF;
constexpr int32_t kTextEditPixelsPerByte = 8;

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
    i = std::clamp(i, 0, textEditLength(text));
    while (i > 0 && i < textEditLength(text) && textEditIsContinuation(static_cast<unsigned char>(text[i]))) --i;
    return i;
}

int32_t textEditPrevious(const std::string& text, int32_t i)
{
    return i <= 0 ? 0 : textEditBoundary(text, i - 1);
}

int32_t textEditNext(const std::string& text, int32_t i)
{
    const int32_t length = textEditLength(text);
    if (i >= length) return length;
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
    if (lead >= 0xC2 && lead <= 0xDF) count = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) count = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) count = 4, code = lead & 0x07;
    else return 0;
    if (i + count > text.size()) return 0;
    for (size_t k = 1; k < count; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if (!textEditIsContinuation(byte)) return 0;
        code = (code << 6) | (byte & 0x3F);
    }
    const bool overlong = (count == 3 && code < 0x800) || (count == 4 && code < 0x10000);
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
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

bool textEditIsSeparator(char c)
{
    return c == ' ' || c == '\r' || c == '\n';
}

} // namespace

void TextEditControl::setDefaultTextDragEnabled(bool enabled)
{
    textEditDefaultDrag = enabled;
}

TextEditControl::TextEditControl() : textDragEnabled_(textEditDefaultDrag)
{
    canFocus_ = true;
}

void TextEditControl::attach(ControlParent* parent)
{
    ScrollablePaneControl::attach(parent);
    if (parent != nullptr && !timerRegistered_) {
        timerRegistered_ = true;
        startTimer(0, 10);
    }
}

void TextEditControl::setEnabled(bool enabled)
{
    ScrollablePaneControl::setEnabled(enabled);
    if (hasDisabledFrame_) invalidate(0);
}

void TextEditControl::stopEditing()
{
    if (state_ == 1) commit(0, nullptr);
}

void TextEditControl::onFocusNotice(bool /*focused*/)
{
    if (state_ == 1) commit(0, nullptr);
}

std::string TextEditControl::incomingText(const std::string& raw) const
{
    std::string text = textEditValidUtf8(raw);
    if (!multiLine_) {
        const size_t cut = text.find_first_of("\r\n");
        if (cut != std::string::npos) text.resize(cut);
    }
    return text;
}

bool TextEditControl::setText(const std::string& text)
{
    if (text == textItem_.text()) return false;
    textItem_.setText(text);
    const std::string& now = textItem_.text();
    if (state_ != 0) {
        caret_ = textEditBoundary(now, std::min(caret_, textEditLength(now)));
        if (compositionEnd_ > textEditLength(now)) compositionStart_ = compositionEnd_ = 0;
    }
    clearSelection();
    invalidate(0);
    return true;
}

void TextEditControl::setTextNotify(const std::string& text)
{
    if (state_ == 0 || editMode_ != 0) setText(text);
    if (text != textAtEditStart_) {
        setText(text);
        textChanged();
    }
}

void TextEditControl::setEditMode(int32_t mode)
{
    editMode_ = mode;
    if (mode != 0 && state_ == 1) commit(0, nullptr);
}

void TextEditControl::setMultiLine(bool multiLine)
{
    if (multiLine && password_) return;
    if (multiLine == multiLine_) return;
    multiLine_ = multiLine;
    invalidate(0);
}

void TextEditControl::textChanged()
{
    notifyListeners(kTextChanged, nullptr, false);
}

int32_t TextEditControl::insertText(std::string& text, const std::string& inserted, int32_t position)
{
    position = textEditBoundary(text, position);
    text.insert(static_cast<size_t>(position), inserted);
    textChanged();
    return position + textEditLength(inserted);
}

int32_t TextEditControl::indexAtPoint(GP::Point point, bool& atLineEnd) const
{
    atLineEnd = false;
    const std::string& text = textItem_.text();
    const int32_t x = point.x - rect_.left - textItem_.insetLeft();
    if (x <= 0) return scrollStart_;
    const std::string_view shown = std::string_view(text).substr(static_cast<size_t>(scrollStart_));
    int32_t index = 0;
    if (Font* font = textItem_.getFont(); font != nullptr && font->getLineHeight() > 0)
        index = font->fitText(shown, x, false);
    else
        index = (x + kTextEditPixelsPerByte / 2) / kTextEditPixelsPerByte;
    return textEditBoundary(text, scrollStart_ + index);
}

void TextEditControl::setSelection(Range range)
{
    const std::string& text = textItem_.text();
    const int64_t end = std::clamp<int64_t>(int64_t{range.start} + range.length, 0, textEditLength(text));
    selectionAnchor_ = textEditBoundary(text, range.start);
    selectionEnd_ = textEditBoundary(text, static_cast<int32_t>(end));
    invalidate(0);
}

UIA::TextInputBase::Range TextEditControl::getSelection() const
{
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
    compositionEnd_ = std::max(compositionStart_, textEditBoundary(text, static_cast<int32_t>(end)));
}

UIA::TextInputBase::Range TextEditControl::getComposition() const
{
    if (compositionStart_ >= compositionEnd_) return {compositionStart_, 0};
    return {compositionStart_, compositionEnd_ - compositionStart_};
}

void TextEditControl::endComposition()
{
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
    if (active) frame->begin(this);
    else if (frame->textInput() == this) frame->end();
}

void TextEditControl::beginPress(int32_t code, void* event)
{
    if (pressCount_++ == 0) {
        NoticeTrigger trigger{code, event};
        notifyListeners(ControlNotice::kGestureBegan, &trigger, false);
    }
}

bool TextEditControl::startEditingAt(GP::Point point)
{
    if (point.x < rect_.left || point.x >= rect_.right || point.y < rect_.top || point.y >= rect_.bottom) return false;
    if (state_ == 0) {
        textAtEditStart_ = textItem_.text();
        caretAtLineEnd_ = false;
        beginPress(0, nullptr);
    }
    if (state_ != 1) {
        selectAll();
        startEditing();
        invalidate(0);
    }
    ignoreNextRelease_ = true;
    return true;
}

void TextEditControl::startEditing()
{
    state_ = 1;
    if (parent_ != nullptr) parent_->setControlFocus(this, true);
    setFrameTextInput(true);
}

void TextEditControl::commit(int32_t code, void* event)
{
    const bool editing = state_ != 0;
    if (editing) {
        state_ = 0;
        if (parent_ != nullptr && parent_->getCaptureControl() == this) parent_->setCaptureControl(nullptr);
    }
    if (editing || !notifyOnlyWhenEditing_) {
        TextEditCommitRecord record{{code, event}, textItem_.text().c_str()};
        notifyListeners(ControlNotice::kValueChanged, &record, false);
    }
    if (editing) {
        caret_ = -1;
        scrollStart_ = 0;
        caretAtLineEnd_ = false;
        clearSelection();
        compositionStart_ = compositionEnd_ = 0;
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
    textItem_.setText(textAtEditStart_);
    caret_ = -1;
    caretAtLineEnd_ = false;
    scrollStart_ = 0;
    clearSelection();
    endComposition();
    if (parent_ != nullptr && parent_->getCaptureControl() == this) parent_->setCaptureControl(nullptr);
    state_ = 0;
    invalidate(0);
    setFrameTextInput(false);
}

bool TextEditControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == ToolkitEvent::kCaptureLost) return ScrollablePaneControl::onEvent(event, record, extra);
    const bool base = multiLine_ ? ScrollablePaneControl::onEvent(event, record, extra)
                                 : Control::onEvent(event, record, extra);
    if (base) return true;
    if (event == ToolkitEvent::kTick) {
        if (state_ != 0) {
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
        if (drag == nullptr || editMode_ != 0) return false;
        std::optional<std::string> dropped = UIA::dragDropDelegate().getDragText(*drag);
        if (!dropped) return false;
        if (event == UIA::DragEvent::kOver) {
            drag->acceptDrop(this, UIA::Event::kDropCopy | UIA::Event::kDropMove);
            return true;
        }
        clearSelection();
        GP::Point offset{0, 0};
        if (parent_ != nullptr) parent_->formPointToWindow(offset);
        bool atLineEnd = false;
        caret_ = indexAtPoint({drag->x - offset.x, drag->y - offset.y}, atLineEnd);
        std::string text = textItem_.text();
        const int32_t at = insertText(text, incomingText(*dropped), caret_);
        setText(text);
        caret_ = at;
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

bool TextEditControl::handleMouse(int32_t code, void* record)
{
    bool atLineEnd = false;
    if (code == UIA::WindowEvent::kMouseButton) {
        const auto* mouse = static_cast<const UIA::MouseButtonRecord*>(record);
        if (editMode_ == 1 || mouse->button != UIA::kLeftButton) return false;
        const GP::Point point{mouse->x, mouse->y};
        if (mouse->click == UIA::kButtonDown) {
            textAtEditStart_ = textItem_.text();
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
            textAtEditStart_ = textItem_.text();
            if (doubleClickSelects_ == 0) {
                selectionAnchor_ = 0;
                caret_ = selectionEnd_ = textEditLength(textItem_.text());
            } else {
                selectWordAt(indexAtPoint(point, atLineEnd));
            }
            if (editMode_ == 0) startEditing();
            invalidate(0);
            ignoreNextRelease_ = true;
            return true;
        }
        if (state_ == 2) {
            releaseMouse();
            if (editMode_ != 0) state_ = 0;
            else {
                startEditing();
                beginPress(code, record);
            }
            return true;
        }
        if (state_ == 1) {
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
    if (code == UIA::WindowEvent::kMouseMove && state_ == 2 && editMode_ != 1) {
        const auto* move = static_cast<const UIA::MouseMoveRecord*>(record);
        endComposition();
        if (selectionAnchor_ < 0) selectionAnchor_ = caret_;
        const int32_t to = indexAtPoint({move->x, move->y}, atLineEnd);
        if (to != caret_) {
            caret_ = selectionEnd_ = to;
            invalidate(0);
        }
        selectionEnd_ = to;
        return true;
    }
    return false;
}

void TextEditControl::deleteSelection()
{
    if (!hasSelection()) return;
    std::string text = textItem_.text();
    const auto selection = DETAIL::TextSelection::between(selectionAnchor_, selectionEnd_);
    selection.eraseFrom(text);
    caret_ = selection.from;
    setText(text);
    caret_ = selection.from;
    clearSelection();
}

void TextEditControl::copySelection() const
{
    if (password_ || !hasSelection()) return;
    DETAIL::copyToClipboard(textItem_.text(), DETAIL::TextSelection::between(selectionAnchor_, selectionEnd_));
}

void TextEditControl::paste()
{
    if (state_ != 1) return;
    UIA::TextClipBoardFormat format;
    if (!UIA::pasteFromClipboard(format)) return;
    const std::string inserted = incomingText(format.getText());
    deleteSelection();
    std::string text = textItem_.text();
    const int32_t at = insertText(text, inserted, caret_);
    setText(text);
    caret_ = at;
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

void TextEditControl::insertTyped(const char* typed, bool composing)
{
    std::string incoming = textEditValidUtf8(typed != nullptr ? typed : "");
    std::replace(incoming.begin(), incoming.end(), '\r', '\n');
    if (!multiLine_) {
        const size_t cut = incoming.find('\n');
        if (cut != std::string::npos) incoming.resize(cut);
    }
    const std::string& before = textItem_.text();
    const bool afterBreak = multiLine_ && caret_ > 0 && caret_ == textEditLength(before) && before.back() == '\n';
    for (size_t i = 0; i < incoming.size(); ++i) {
        const auto byte = static_cast<unsigned char>(incoming[i]);
        if (byte < 32 && !(multiLine_ && byte == '\n')) {
            incoming.resize(i);
            break;
        }
    }
    if (composing) {
        std::string text = textItem_.text();
        int32_t start = 0;
        int32_t end = 0;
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
        text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), incoming);
        setText(text);
        compositionStart_ = start;
        compositionEnd_ = start + textEditLength(incoming);
        caret_ = compositionEnd_;
    } else {
        if (compositionStart_ < compositionEnd_) {
            std::string text = textItem_.text();
            text.erase(static_cast<size_t>(compositionStart_), static_cast<size_t>(compositionEnd_ - compositionStart_));
            const int32_t start = compositionStart_;
            setText(text);
            caret_ = start;
            endComposition();
        }
        if (!incoming.empty()) {
            deleteSelection();
            std::string text = textItem_.text();
            const int32_t at = insertText(text, incoming, caret_);
            setText(text);
            caret_ = at;
        }
        invalidate(0);
    }
    caretAtLineEnd_ = false;
    if (afterBreak) caret_ = textEditPrevious(textItem_.text(), caret_);
}

bool TextEditControl::handleKey(int32_t code, void* record)
{
    if (code == UIA::WindowEvent::kTextInput || code == UIA::WindowEvent::kDeadKey) {
        if (editMode_ != 0 || state_ == 0) return false;
        caret_ = std::clamp(caret_, 0, textEditLength(textItem_.text()));
        insertTyped(static_cast<const char*>(record), code == UIA::WindowEvent::kDeadKey);
        return true;
    }
    if (code != UIA::WindowEvent::kKeyDown) return false;
    const auto* keyRecord = static_cast<const UIA::KeyRecord*>(record);
    const uint32_t key = keyRecord->key & kTextEditKeyMask;
    const bool ctrl = (keyRecord->key & kTextEditCtrl) != 0;
    const bool shift = (keyRecord->key & kTextEditShift) != 0;
    const auto letter = [&](char c) { return ctrl && (key == static_cast<uint32_t>(c) || key == static_cast<uint32_t>(c + 32)); };

    if (editMode_ != 1 && state_ == 0 && keyRecord->firstPress != 0 && hasSelection() && letter('C')) {
        copySelection();
        return true;
    }
    if (editMode_ != 0 || state_ == 0) return false;
    const std::string& text = textItem_.text();
    const int32_t length = textEditLength(text);
    caret_ = std::clamp(caret_, 0, length);

    if (state_ == 1 && ctrl) {
        if (letter('A')) return selectAll(), true;
        if (letter('C')) return copySelection(), true;
        if (letter('V')) return paste(), true;
        if (letter('X')) {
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
        if (keyRecord->firstPress != 0) {
            if (pressCount_ != 0) {
                pressCount_ = 0;
                NoticeTrigger trigger{UIA::WindowEvent::kKeyDown, record};
                notifyListeners(ControlNotice::kGestureEnded, &trigger, false);
            }
            cancel();
        }
        return true;
    case kTextEditBackspace:
        caretAtLineEnd_ = false;
        if (!hasSelection() && caret_ > 0) {
            selectionAnchor_ = caret_;
            selectionEnd_ = caret_ = textEditPrevious(text, caret_);
        }
        deleteSelection();
        invalidate(0);
        textChanged();
        return true;
    case kTextEditEnter:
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
    case kTextEditLeft:
        if (caret_ == 0) {
            if (!shift && hasSelection()) clearSelection(), invalidate(0);
            return true;
        }
        moveCaret(key == kTextEditHome ? 0 : textEditPrevious(text, caret_), shift);
        invalidate(0);
        return true;
    case kTextEditEnd:
    case kTextEditRight:
        if (caret_ == length) {
            if (shift || !hasSelection()) return false;
            clearSelection();
            invalidate(0);
            return true;
        }
        moveCaret(key == kTextEditEnd ? length : textEditNext(text, caret_), shift);
        invalidate(0);
        return true;
    default:
        return false;
    }
}

// One line per line break at the font's height; the lines are as wide as the view.
void TextEditControl::getContentSize(int32_t& width, int32_t& height)
{
    const std::string& text = textItem_.text();
    Font* font = textItem_.getFont();
    const int32_t lineHeight = font != nullptr ? font->getLineHeight() : 0;
    width = rect_.width() - textItem_.insetLeft() - textItem_.insetRight();
    height = static_cast<int32_t>(std::count(text.begin(), text.end(), '\n') + 1) * lineHeight;
}

void TextEditControl::draw(UIA::Picture& picture)
{
    int32_t frame = frameOverride_;
    const std::string& text = textItem_.text();
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) {
        return !textEditIsContinuation(static_cast<unsigned char>(c));
    });
    const std::string stars = password_ ? std::string(static_cast<size_t>(characters), '*') : std::string();
    textItem_.draw(picture, rect_, frame, rect_, password_ ? &stars : nullptr, false);
    ScrollablePaneControl::draw(picture);
}

} // namespace OV::VUX
