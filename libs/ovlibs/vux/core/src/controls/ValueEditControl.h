/*
 * Declares an editable number held as an AlphaNumericalValue together with its limits, its text
 * and the state of an edit in progress. The mouse, key and text handlers take a code and an event
 * pointer, and setValue, startTextEntry, commit, beginPress and endPress accept such a pair too,
 * so the cause of a change can travel with it. A drag has its starting point and value to refer
 * back to; text entry has the earlier text, a caret and two selection ends.
 */
#pragma once
// Shows a typed number as formatted text; dragging vertically, keys, a double
// click that resets to zero, or typed text change it. UI thread only.

#include "vux/core/src/controls/Control.h"
#include "vux/core/src/controls/AlphaNumericalValue.h"
#include "vux/core/src/detail/TextPanelItem.h"

#include <string>
#include <vector>

namespace OV::VUX {

struct ValueEditNoticeRecord {
    NoticeTrigger trigger;
    AlphaNumericalValue value;
    // A record built as {trigger, value} leaves this at 0; setValue takes its own final argument
    // as a bool.
    int32_t final = 0;
};

class ValueEditControl : public Control {
public:
    static constexpr const char* kTypeName = "ValueEdit";
    static constexpr float kFineFactor = 0.2f;

    ValueEditControl();

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(ControlParent* parent) override;
    void detach() override;
    void draw(UIA::Picture& picture) override;
    void stopEditing() override;
    // Versions 1 to 5; the newest is written.
    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) override;

    virtual void formatValue(std::string& out, const AlphaNumericalValue& value) const;
    virtual bool handleMouse(int32_t code, void* record);
    virtual bool handleKey(int32_t code, void* record);
    virtual bool parseText(const std::string& text, int32_t code, void* event);

    void onFocusNotice(bool focused);
    void setValue(const AlphaNumericalValue& value, bool notify, int32_t code, void* event, bool final);
    void setMinimum(const AlphaNumericalValue& value);
    void setMaximum(const AlphaNumericalValue& value);
    void setValueType(int32_t type);
    void setFormat(const std::string& format);
    void setUnknownValue(bool unknown);
    // From here to setListNames the setters store the option and do nothing more: the call itself
    // neither rebuilds the shown text nor notifies anyone.
    void setPixelStep(float step) { pixelStep_ = step; }
    void setDragMode(int32_t mode) { dragMode_ = mode; }
    void setTextEntry(bool on) { textEntry_ = on; }
    void setKeyStepping(bool on) { keyStepping_ = on; }
    void setBlankWhenZero(bool on) { blankWhenZero_ = on; }
    void setHasDisabledFrame(bool on) { hasDisabledFrame_ = on; }
    void setListNames(std::vector<std::string> names) { listNames_ = std::move(names); }
    void startTextEntry(int32_t code, void* event);
    void commit(int32_t code, void* event);

    // These three return references into the control, so they show later changes; copy a value
    // that must survive the next change.
    const AlphaNumericalValue& value() const { return value_; }
    const AlphaNumericalValue& minimum() const { return minimum_; }
    const AlphaNumericalValue& maximum() const { return maximum_; }
    int32_t valueType() const { return valueType_; }
    const std::string& format() const { return format_; }
    const std::string& shownText() const { return textItem_.text(); }
    // Hands out the item itself, so text changed through it bypasses setShownText and leaves
    // caret_ and the selection ends as they were.
    DETAIL::TextPanelItem& getTextItem() { return textItem_; }
    bool textEntry() const { return textEntry_; }
    bool blankWhenZero() const { return blankWhenZero_; }
    bool keyStepping() const { return keyStepping_; }
    bool hasDisabledFrame() const { return hasDisabledFrame_; }
    int32_t dragMode() const { return dragMode_; }
    float pixelStep() const { return pixelStep_; }
    int32_t state() const { return state_; }

protected:
    void setShownText(const std::string& text);
    void selectAllText();
    void startSelecting(int32_t x);
    int32_t byteAtX(int32_t x) const;
    void insertAtCaret(const std::string& text);
    void deleteSelection();
    // The ends are not ordered: anchor 2 with end 5 and anchor 5 with end 2 both count as a
    // selection, so code that uses the range must sort them. Equal ends, such as 3 and 3, select
    // nothing.
    bool hasSelection() const { return selectionAnchor_ >= 0 && selectionAnchor_ != selectionEnd_; }
    void clearSelection() { selectionAnchor_ = selectionEnd_ = -1; }
    void leaveKeyboard();
    void beginPress(int32_t code, void* event);
    void endPress(int32_t code, void* event);

    DETAIL::TextPanelItem textItem_;
    std::string format_ = "%g";
    std::string textAtEditStart_;
    int32_t state_ = 0;
    int32_t caret_ = -1;
    int32_t scrollStart_ = 0;
    int32_t selectionAnchor_ = -1;
    int32_t selectionEnd_ = -1;
    bool caretVisible_ = false;
    bool timerRegistered_ = false;
    bool keyStepping_ = false;
    bool textEntry_ = false;
    bool hasDisabledFrame_ = false;
    bool hasFocusFrame_ = false;
    int32_t valueType_ = 0;
    AlphaNumericalValue value_;
    AlphaNumericalValue minimum_;
    AlphaNumericalValue maximum_ = AlphaNumericalValue::fromFloat(1.0f);
    bool fine_ = false;
    GP::Point dragStartPoint_;
    AlphaNumericalValue dragStartValue_;
    int32_t dragMode_ = 1;
    bool blankWhenZero_ = false;
    float pixelStep_ = 0.2f;
    // Starts as a copy of the class constant, so one control's factor can change without affecting
    // the others.
    float fineFactor_ = kFineFactor;
    bool unknownValue_ = false;
    bool numberNames_ = false;
    std::vector<std::string> listNames_;
    uint32_t pressCount_ = 0;
};

} // namespace OV::VUX
