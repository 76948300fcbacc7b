#pragma once
// Edits one or several lines of UTF-8 text in place. Every position (caret,
// selection, composition, scroll start) is a byte offset that sits on a
// character boundary. UI thread only.

#include "uia/DropSource.h"
#include "uia/TextInputBase.h"
#include "vux/core/src/controls/ScrollablePaneControl.h"
#include "vux/core/src/detail/TextLines.h"
#include "vux/core/src/detail/TextPanelItem.h"

#include <string>
#include <utility>
#include <vector>

namespace OV::VUX {

// The record of 100001: what ended the edit and the text it left.
struct TextEditCommitRecord {
    NoticeTrigger trigger;
    const char* text = nullptr;
};

class TextEditControl : public ScrollablePaneControl, public UIA::TextInputBase, public UIA::DropSource {
public:
    static constexpr const char* kTypeName = "TextEdit";
    static constexpr int32_t kTextChanged = 100006;
    static constexpr uint32_t kRecordVersion = 6;
    // The line spacing that makes lines exactly as high as the font.
    static constexpr int32_t kFontHeightSpacing = -999;

    class TextPanelItem : public DETAIL::TextPanelItem {
    public:
        explicit TextPanelItem(TextEditControl* owner) : owner_(owner) {}
        TextEditControl* owner() const { return owner_; }

    private:
        TextEditControl* owner_;
    };

    explicit TextEditControl(const UIA::MonotonicClock& clock = UIA::MonotonicClock::system());

    using ScrollablePaneControl::handleEvent;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(ControlParent* parent) override;
    void detach() override;
    void setEnabled(bool enabled) override;
    void draw(UIA::Picture& picture) override;
    void stopEditing() override;
    void getContentSize(int32_t& width, int32_t& height) override;
    int32_t getVerticalLineStep() override { return lineHeight(); }
    // The text edit record; the pane's margins travel as the text's insets.
    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) override;
    bool canStartDrag(const UIA::MouseButtonRecord& press) override;

    virtual bool handleMouse(int32_t code, void* record);
    virtual bool handleKey(int32_t code, void* record);
    virtual void textChanged();
    virtual int32_t insertText(std::string& text, const std::string& inserted, int32_t position);
    virtual int32_t indexAtPoint(GP::Point point, bool& atLineEnd) const;

    void setSelection(Range range) override;
    Range getSelection() const override;
    void selectAll() override;
    UIA::Rect getCompositionRect() const override;
    void setComposition(Range range) override;
    Range getComposition() const override;

    void onFocusNotice(bool focused);
    bool setText(const std::string& text);
    bool setTextCStr(const char* text) { return setText(text != nullptr ? text : ""); }
    void setTextNotify(const std::string& text);
    void setEditMode(int32_t mode);
    void setMultiLine(bool multiLine);
    void setPassword(bool password) { password_ = password && !multiLine_; }
    void setWordWrap(bool wrap);
    void setDoubleClickSelects(int32_t what) { doubleClickSelects_ = what; }
    void setTextDragEnabled(bool enabled) { textDragEnabled_ = enabled; }
    void setHasDisabledFrame(bool has);
    void setHasFocusFrame(bool has);
    void setFrameOverride(int32_t frame);
    // 0: a fifth of the font's height more, at least 2 pixels; else added to the font's height.
    void setLineSpacing(int32_t spacing);
    bool startEditingAt(GP::Point point);
    void startEditing();
    void commit(int32_t code, void* event);
    void commit() { commit(0, nullptr); }
    void cancel();
    // The Esc path: the gesture ends, then the text as it was comes back.
    void cancelEdit(void* event = nullptr);

    // The look; each lays the text out again, clears the selection and repaints on a change.
    void setHorizontalAlignment(int32_t alignment);
    void setBackgroundMode(int32_t mode);
    void setFontId(uint32_t id);
    uint32_t getFontId() const { return textItem_.fontId(); }
    void setBackgroundPictureId(uint32_t id);
    void setInsetLeft(int32_t inset);
    void setInsetRight(int32_t inset);
    void setInsetTop(int32_t inset);
    void setInsetBottom(int32_t inset);
    void setEllipsisMode(int32_t mode);
    void setEllipsisText(const std::string& text);
    void copyTextStyle(const DETAIL::TextPanelItem& style);

    void scrollToLine(int32_t line);
    void scrollToCaretLine();
    // The selection's ends, smaller first, optionally counted from the scroll start.
    std::pair<int32_t, int32_t> getSelectionRange(bool relativeToScroll) const;

    const std::string& text() const { return textItem_.text(); }
    const std::string& getText() const { return textItem_.text(); }
    const TextPanelItem& getTextItem() const { return textItem_; }
    bool wordWrap() const { return wordWrap_; }
    bool hasDisabledFrame() const { return hasDisabledFrame_; }
    bool caretAtLineEnd() const { return caretAtLineEnd_; }
    int32_t scrollStart() const { return scrollStart_; }
    bool fontOverridePending() const { return fontOverridePending_; }
    // The lines as laid out now in the text area, each lineHeight high.
    std::vector<DETAIL::TextLine> lines() const;
    int32_t lineHeight() const;
    int32_t editMode() const { return editMode_; }
    bool multiLine() const { return multiLine_; }
    bool password() const { return password_; }
    int32_t state() const { return state_; }
    int32_t caret() const { return caret_; }
    int32_t selectionAnchor() const { return selectionAnchor_; }
    int32_t selectionEnd() const { return selectionEnd_; }
    bool caretVisible() const { return caretVisible_; }

    // A new control's textDragEnabled; the form manager clears it when it starts.
    static void setDefaultTextDragEnabled(bool enabled);

protected:
    bool hasSelection() const { return selectionAnchor_ >= 0 && selectionAnchor_ != selectionEnd_; }
    void clearSelection() { selectionAnchor_ = selectionEnd_ = -1; }
    void endComposition();
    void deleteSelection();
    // Every edit of the text goes through these two: bytes [from, from +
    // removed) become `inserted`, or `inserted` goes in at the caret (through
    // insertText) and the caret after it; the composition moves with the text.
    void replaceText(int32_t from, int32_t removed, const std::string& inserted);
    void insertAtCaret(const std::string& inserted);
    void followEdit(int32_t at, int32_t removed, int32_t inserted);
    void copySelection() const;
    void paste();
    void insertTyped(const char* text, bool composing);
    void selectWordAt(int32_t index);
    void moveCaret(int32_t to, bool shift);
    void beginPress(int32_t code, void* event);
    void setFrameTextInput(bool active);
    void setKeyboard(bool takes);
    // Where the text is laid out and drawn: the pane's view inside the item's insets.
    GP::Rect textArea() const;
    // The line that holds the caret position.
    int32_t lineOf(const std::vector<DETAIL::TextLine>& lines, int32_t position, bool atLineEnd) const;
    int32_t lineLeft(const DETAIL::TextLine& line, const GP::Rect& area) const;
    bool moveVertically(int32_t direction, bool shift);
    void moveHorizontally(int32_t to, bool shift, bool forward);
    void startTextDrag();
    void paintText(UIA::Picture& picture);
    void paintLines(UIA::Picture& picture);
    int32_t backgroundFrame() const;
    void styleChanged();
    // Text from outside (clipboard, drops, input methods) as it may enter.
    std::string incomingText(const std::string& raw) const;

    TextPanelItem textItem_{this};
    int32_t editMode_ = 0;
    bool multiLine_ = false;
    bool password_ = false;
    bool textDragEnabled_;
    bool hasDisabledFrame_ = false;
    bool hasFocusFrame_ = false;
    std::string textAtEditStart_;
    int32_t state_ = 0;
    int32_t doubleClickSelects_ = 1;
    int32_t caret_ = -1;
    int32_t scrollStart_ = 0;
    int32_t selectionAnchor_ = -1;
    int32_t selectionEnd_ = -1;
    int32_t compositionStart_ = 0;
    int32_t compositionEnd_ = 0;
    int32_t frameOverride_ = 0;
    bool caretVisible_ = false;
    bool caretAtLineEnd_ = false;
    bool ignoreNextRelease_ = false;
    bool wordWrap_ = false;
    int32_t lineSpacing_ = 0;
    bool notifyOnlyWhenEditing_ = true;
    bool fontOverridePending_ = false;
    uint32_t pendingHighlightStripId_ = 0;
    uint32_t pendingSelectionColor_ = 0;
    uint32_t pendingCursorPictureId_ = 0;
    bool timerRegistered_ = false;
    uint32_t pressCount_ = 0;
};

} // namespace OV::VUX
