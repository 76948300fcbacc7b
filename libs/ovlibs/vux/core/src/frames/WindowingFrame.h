#pragma once
// The parts of a frame that are the same for every window kind: the mouse
// buttons and cursors of the system, clipboard text, the one control that
// takes text input, and the window events that concern the forms. Window<T>
// adds the window. UI thread.

#include "vux/core/src/frames/Frame.h"

namespace OV::UIA {
class TextInputBase;
struct CompositionRecord;
} // namespace OV::UIA

namespace OV::VUX {

class FormManager;
class MenuBarStrip;

class WindowingFrame : public Frame {
public:
    // Registers with the form manager as its frame.
    WindowingFrame(ManagerContainer* parent, FormContainer* formManager, bool owns);
    ~WindowingFrame() override;

    void setFormManager(FormContainer* formManager, bool owns) override;

    uint32_t getMouseButtons() const override;
    bool isTextInputActive() const override;
    void setTextInputActive(bool active) override;
    int32_t getCursor(int32_t index) const override;
    UIA::WindowBase* setWindowData(void* data) override;
    UIA::WindowBase* clearWindowData() override;
    UIA::WindowBase* getWindowOf() override { return getWindow(); }
    std::optional<std::string> getClipboardText() override;
    void setClipboardText(const std::string& text) override;
    Translation translateWindowEvent(int32_t code) override;
    WindowEventAnswer handleWindowEvent(int32_t code, void* record) override;

    // The control's text input starts: it hears the input method's
    // composition, whose candidates show at its composition rectangle.
    void begin(UIA::TextInputBase* input);
    void end();
    // Drops what the input method composes; the control's text stays.
    void endComposition();
    // From the window: what the input method composes so far, which the
    // control that takes text input shows. False when no control takes it.
    bool compositionChanged(UIA::CompositionRecord& composition);
    UIA::TextInputBase* textInput() const { return textInput_; }

    // The drawn menu bar above the forms: the frame's client area is what
    // lies below it. Not owned; null for none.
    void setMenuBarStrip(MenuBarStrip* strip) { menuBarStrip_ = strip; }
    MenuBarStrip* menuBarStrip() const { return menuBarStrip_; }
    int32_t menuBarHeight() const;

protected:
    // Null when the container is not a window's form manager.
    FormManager* formManager() const;

private:
    void placeCandidates();

    UIA::TextInputBase* textInput_ = nullptr;
    MenuBarStrip* menuBarStrip_ = nullptr;
};

} // namespace OV::VUX
