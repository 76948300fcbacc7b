#pragma once
// The script editor's source edit: plain text in lines without word wrap, in
// a scrolled pane, with a caret, one selection, keyboard and mouse editing,
// the clipboard, a right-click menu, a marked error line and a second font
// for the text between braces. It keeps no undo. After every edit the
// listeners hear 100001 with an all-zero record; setting the text does not
// notify. The owner sets the fonts before the text. UI thread only.

#include "tessaroui/widgets/EasyPopupMenuControl.h"
#include "uia/TextInputBase.h"
#include "vux/core/src/controls/ScrollablePaneControl.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>
#include <string>
#include <vector>

class BPoolString;
namespace OV::VUX::DETAIL {
class BasicFont;
}

class MultiLineTextEdit : public OV::VUX::ScrollablePaneControl,
                          public OV::VUX::ControlListener,
                          public OV::UIA::TextInputBase {
public:
    static constexpr const char* kTypeName = "MultiLineTextEdit";
    static constexpr int32_t kContextMenuId = 100;
    // Only a line's first 4095 characters are measured, hit and drawn.
    static constexpr int32_t kLineLimit = 4095;
    static constexpr int32_t kTabWidth = 4;
    // Content is drawn this far into the view.
    static constexpr int32_t kContentInset = 2;
    static constexpr uint32_t kCaretColour = 0xF0000000;
    static constexpr uint32_t kErrorLineColour = 0x80FF0000;
    static constexpr uint32_t kSelectionColour = 0x60000000;
    // The scroll bars' look.
    static constexpr uint32_t kHorizontalThumbPicture = 185;
    static constexpr uint32_t kHorizontalTrackPicture = 181;
    static constexpr uint32_t kVerticalThumbPicture = 187;
    static constexpr uint32_t kVerticalTrackPicture = 182;
    static constexpr uint32_t kCornerPicture = 183;
    static constexpr int32_t kBarFillMode = 3;
    static constexpr int32_t kBarThickness = 11;
    // Context menu entries.
    enum MenuCommand : int32_t { kCutCommand = 0, kCopyCommand = 1, kPasteCommand = 2, kSelectAllCommand = 3 };

    MultiLineTextEdit();
    ~MultiLineTextEdit() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;
    void stopEditing() override;
    void getContentSize(int32_t& width, int32_t& height) override;
    // The context menu's choices.
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The text is UTF-8, the program's own text form; bytes that are no UTF-8
    // are dropped, and control characters other than tab and line feed
    // removed ("\r\n" becomes "\n"). Keeps the caret within the text, clears
    // `modified` and sends nothing.
    void SetText(const BPoolString& text);
    void SetText32(const std::u32string& text);
    BPoolString GetText() const;
    const std::u32string& GetText32() const { return text_; }
    // The answer is the font reference's: whether it tried to resolve.
    bool SetFontId(uint32_t id);
    bool SetBraceFontId(uint32_t id);
    // -1 removes the mark and leaves the caret; a line moves the caret to its
    // start and into view.
    void SetErrorLine(int32_t line);
    // The clipboard's text in place of the whole text; false, with nothing
    // changed, when the clipboard holds no text.
    bool PasteReplacingAll();
    void Copy();
    bool Cut();
    bool Paste();
    bool SelectAll();

    int32_t GetLineCount() const { return static_cast<int32_t>(lineLengths_.size()); }
    int32_t GetLineHeight() const;
    int32_t GetCaret() const { return caret_; }
    int32_t GetAnchor() const { return anchor_; }
    int32_t GetSelectionLength() const { return selectionLength_; }
    int32_t GetErrorLine() const { return errorLine_; }
    bool IsCaretShown() const { return caretShown_; }
    EasyPopupMenuControl& GetContextMenu() { return contextMenu_; }
    // Where the caret lies in content coordinates.
    OV::GP::Point PositionOfIndex(int32_t index) const;
    int32_t IndexAtPoint(int32_t x, int32_t y) const;
    int32_t LineOfIndex(int32_t index) const;

    // Input methods: the edit takes their committed text; it shows no composition.
    void setSelection(Range range) override;
    Range getSelection() const override;
    void selectAll() override { SelectAll(); }
    OV::UIA::Rect getCompositionRect() const override;
    void setComposition(Range /*range*/) override {}
    Range getComposition() const override { return {caret_, 0}; }

    using FontRef = OV::VUX::DETAIL::ResourceRef<OV::VUX::Font, OV::VUX::FontManager>;

    FontRef mainFont;
    FontRef braceFont;
    // Set by every edit, cleared by SetText; the owner may clear it.
    bool modified = false;
    bool editable = true;
    // Pixels added to the main font's line height.
    int32_t lineSpacing = 2;
    // While set, keyboard events are ignored.
    bool keysDisabled = false;

private:
    static constexpr char32_t kTab = 9;
    static constexpr char32_t kLineFeed = 10;

    // Bytes that are no UTF-8 are dropped, as the text layer drops them.
    static std::u32string DecodeUtf8(const std::string& bytes);
    // Every control character but tab and line feed: "\r\n" becomes "\n".
    static void RemoveControlCharacters(std::u32string& text);
    // What an input method or the keyboard commits: a lone "\r" is a line break too.
    static std::u32string TypedCharacters(const char* text);
    // Glyph advances of the main font added up, a tab as four spaces.
    struct Measure;
    // The width of drawn code points in a font.
    static int64_t WidthOfGlyphs(OV::VUX::DETAIL::BasicFont* font, const uint32_t* codePoints, size_t count);

    void LayOutLines();
    void UpdateLineStarts();
    void UpdateContentSize();
    void UpdateBraceStatesFrom(int32_t line);
    // The drawn part of a line into expandedLine_, each tab as four spaces.
    void ExpandLine(int32_t line);
    // Before the line's "\n", or the text's end on the last line.
    int32_t LineEnd(int32_t line) const;
    int32_t WidthOfColumns(int32_t line, int32_t columns) const;
    bool DeleteSelection();
    void InsertAtCaret(const std::u32string& characters);
    void MarkModified();
    void EnsureCaretVisible();
    void ClearSelection();
    void MoveToWordBoundary(bool forward);
    void SetSelectionFromAnchor();
    void AfterBlockEdit();

    bool HandleKey(int32_t event, void* record);
    bool HandleMovementKey(uint32_t key, bool ctrl, bool shift);
    bool DeleteKey(bool backward);
    bool TypeText(const std::u32string& typed);
    bool HandleMouse(int32_t event, void* record);
    void OpenContextMenu(OV::GP::Point point);
    bool RunMenuCommand(int32_t command);
    void TakeKeyboard(bool takes);
    OV::GP::Point ContentPoint(int32_t x, int32_t y) const;
    std::u32string ReadClipboardText() const;
    void DrawLine(OV::UIA::Picture& picture, int32_t line, int32_t y, bool& insideBraces);
    void DrawSelectionBand(OV::UIA::Picture& picture, int32_t line, int32_t y);

    std::u32string text_;
    int32_t contentWidth_ = 0;
    int32_t contentHeight_ = 0;
    std::vector<int32_t> lineLengths_{0};
    std::vector<int32_t> lineStarts_{0};
    std::vector<bool> braceStates_{false};
    std::vector<uint32_t> expandedLine_;
    int16_t blinkCountdown_ = 2;
    bool caretShown_ = true;
    int32_t caret_ = 0;
    int32_t anchor_ = -1;
    int32_t selectionLength_ = 0;
    bool attached_ = false;
    bool keyboardTaken_ = false;
    int32_t errorLine_ = -1;
    EasyPopupMenuControl contextMenu_;
};
