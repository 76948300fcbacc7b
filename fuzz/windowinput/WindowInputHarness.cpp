// A text edit on a form in a frame, fed window input as the window delivers
// it: presses, releases, double clicks and drags, keys with Shift and Ctrl,
// typed text, dead keys, an input method's composition (start, update,
// cancel; typed text commits it), Ctrl+V with a text of the input on the
// clipboard, and the loss of focus. After every event
// the text is valid UTF-8 and every position of the edit sits on a character
// of it; no event's handling throws.
//
// The first byte chooses the edit (multi-line, word wrap, password, read-only),
// the second the length of the text it starts with; then come events, each a
// kind byte and its operands.

#include "FuzzHarness.h"

#include "gp/TextEncoding.h"
#include "uia/ClipBoardFormat.h"
#include "uia/KeyCodes.h"
#include "uia/SystemClipboard.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Window.h"

#include <algorithm>
#include <string>

namespace {

namespace WindowEvent = OV::UIA::WindowEvent;
using MainFrame = OV::VUX::Window<OV::UIA::StandaloneWindow>;

enum Kind : uint8_t {
    kPress,
    kRelease,
    kDoubleClick,
    kDrag,
    kKey,
    kText,
    kDeadKey,
    kCompose,
    kCancel,
    kPaste,
    kFocusLost,
    kKinds,
};

// With Ctrl the letters are select all, copy and cut. Ctrl+V is a kind of its
// own: pasting what was copied could double the text at every step, and the
// clipboard would carry text from one input to the next.
constexpr uint32_t kKeys[] = {OV::UIA::kKeyEsc,    OV::UIA::kKeyBackspace, OV::UIA::kKeyTab,  OV::UIA::kKeyEnter,
                              OV::UIA::kKeyDelete, OV::UIA::kKeyHome,      OV::UIA::kKeyEnd,  OV::UIA::kKeyUp,
                              OV::UIA::kKeyDown,   OV::UIA::kKeyLeft,      OV::UIA::kKeyRight, 'A', 'C', 'X', 'a'};

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string text(size_t length)
    {
        length = std::min(length, size_ - std::min(at_, size_));
        std::string taken(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return taken;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

bool validUtf8(const std::string& text) { return OV::GP::sanitizeUTF8(text) == text; }

bool onCharacter(const std::string& text, int32_t position)
{
    if (position < 0 || position > static_cast<int32_t>(text.size())) return false;
    return position == static_cast<int32_t>(text.size()) || (static_cast<unsigned char>(text[position]) & 0xC0) != 0x80;
}

void checkEdit(const OV::VUX::TextEditControl& edit)
{
    const std::string& text = edit.text();
    fuzz::Require(validUtf8(text), "the text is valid UTF-8 after every event");
    fuzz::Require(edit.caret() < 0 || onCharacter(text, edit.caret()), "the caret sits on a character");
    const OV::UIA::TextInputBase::Range composition = edit.getComposition();
    fuzz::Require(composition.length == 0 ||
                      (onCharacter(text, composition.start) &&
                       onCharacter(text, static_cast<int32_t>(composition.start + composition.length))),
                  "the composition covers whole characters of the text");
    const OV::UIA::TextInputBase::Range selection = edit.getSelection();
    fuzz::Require(selection.start < 0 || (onCharacter(text, selection.start) &&
                                          onCharacter(text, static_cast<int32_t>(selection.start + selection.length))),
                  "the selection covers whole characters of the text");
}

class EditInFrame {
public:
    explicit EditInFrame(uint8_t options) : frame_(nullptr, nullptr, true)
    {
        auto& manager = static_cast<OV::VUX::FormManager&>(*frame_.getFormManager());
        manager.setOwnsForms(true);
        auto* form = new OV::VUX::Form();
        form->setSize({240, 80});
        manager.appendForm(form, true);
        edit_ = new OV::VUX::TextEditControl();
        edit_->setRect({0, 0, 200, (options & 1) != 0 ? 60 : 20});
        edit_->setMultiLine((options & 1) != 0);
        edit_->setWordWrap((options & 2) != 0);
        edit_->setPassword((options & 4) != 0);
        edit_->setEditMode((options & 0x18) == 0x18 ? 2 : 0);
        form->addControl(edit_);
        form->initialize();
    }

    OV::VUX::TextEditControl& edit() { return *edit_; }

    // One event of the input, as the window hands it to the frame.
    void deliver(Input& input)
    {
        const auto kind = static_cast<Kind>(input.byte() % kKinds);
        switch (kind) {
        case kPress:
        case kRelease:
        case kDoubleClick: {
            const int32_t clicks[] = {OV::UIA::kButtonDown, OV::UIA::kButtonUp, OV::UIA::kDoubleClick};
            const int32_t x = input.byte();
            const int32_t y = input.byte() % 80;
            OV::UIA::MouseButtonRecord record{x, y, 0, OV::UIA::kLeftButton, clicks[kind - kPress]};
            frame_.handleEvent(WindowEvent::kMouseButton, &record);
            break;
        }
        case kDrag: {
            const int32_t x = input.byte();
            OV::UIA::MouseMoveRecord record{x, input.byte() % 80, 0};
            frame_.handleEvent(WindowEvent::kMouseMove, &record);
            break;
        }
        case kKey: {
            const uint8_t which = input.byte();
            const uint32_t modifiers = ((which & 0x40) != 0 ? OV::UIA::kKeyShift : 0) |
                                       ((which & 0x80) != 0 ? OV::UIA::kKeyCtrl : 0);
            OV::UIA::KeyRecord record{kKeys[which % std::size(kKeys)] | modifiers, -1, 1};
            frame_.handleEvent(WindowEvent::kKeyDown, &record);
            break;
        }
        case kText:
        case kDeadKey: {
            std::string text = input.text(input.byte() % 16);
            frame_.handleEvent(kind == kText ? WindowEvent::kTextInput : WindowEvent::kDeadKey, text.data());
            break;
        }
        case kCompose:
        case kCancel: {
            const std::string text = kind == kCompose ? input.text(input.byte() % 16) : std::string();
            OV::UIA::CompositionRecord record{text.c_str(), 0, 0};
            frame_.handleEvent(WindowEvent::kComposition, &record);
            break;
        }
        case kPaste: {
            OV::UIA::TextClipBoardFormat format;
            format.setText(input.text(input.byte() % 16));
            OV::UIA::copyToClipboard(format);
            OV::UIA::KeyRecord record{OV::UIA::kKeyCtrl | 'V', -1, 1};
            frame_.handleEvent(WindowEvent::kKeyDown, &record);
            break;
        }
        case kFocusLost: frame_.handleEvent(WindowEvent::kFocusLost, nullptr); break;
        case kKinds: break;
        }
    }

private:
    MainFrame frame_;
    OV::VUX::TextEditControl* edit_ = nullptr;
};

std::vector<uint8_t> Events(uint8_t options, const std::string& text, std::initializer_list<uint8_t> events)
{
    std::vector<uint8_t> input{options, static_cast<uint8_t>(text.size())};
    input.insert(input.end(), text.begin(), text.end());
    input.insert(input.end(), events);
    return input;
}

} // namespace

void fuzz::Prepare() {}

std::vector<fuzz::Seed> fuzz::Seeds()
{
    // Key bytes index kKeys: 1 Backspace, 4 Delete, 5 Home, 6 End, 9 Left, 10 Right,
    // 11 A, 12 C, 13 X; +0x40 Shift, +0x80 Ctrl.
    return {
        {"typed-and-committed", Events(0, "", {kPress, 5, 5, kRelease, 5, 5, kText, 3, 'a', 'b', 'c', kKey, 3})},
        {"selection-by-shift-deleted",
         Events(0, "abc def", {kPress, 5, 5, kRelease, 5, 5, kKey, 0x40 + 9, kKey, 0x40 + 9, kKey, 4})},
        {"multi-line-wrapped",
         Events(3, "one two three four five six", {kPress, 9, 9, kRelease, 9, 9, kKey, 8, kKey, 3, kText, 1, 'x',
                                                   kKey, 7, kKey, 6, kDrag, 50, 30})},
        {"composition-updated-and-committed",
         Events(0, "a\xC3\xA9", {kPress, 1, 5, kRelease, 1, 5, kCompose, 1, 'n', kCompose, 2, 'n', 'i', kText, 3,
                                 0xE3, 0x81, 0xAB})},
        {"composition-cancelled", Events(0, "xyz", {kPress, 9, 5, kRelease, 9, 5, kCompose, 2, 'k', 'a', kCancel})},
        {"dead-key-then-letter",
         Events(0, "\xC3\xBC", {kPress, 1, 5, kRelease, 1, 5, kDeadKey, 2, 0xC2, 0xB4, kText, 1, 'e'})},
        {"copied-and-pasted",
         Events(0, "copy me", {kDoubleClick, 9, 5, kKey, 0x80 + 12, kKey, 6, kPaste, 4, 'a', '\r', 'b', 0xFF,
                               kFocusLost})},
        {"password-cut", Events(4, "secret", {kPress, 9, 5, kRelease, 9, 5, kKey, 0x80 + 11, kKey, 0x80 + 13})},
        {"read-only-drag", Events(0x18, "read only", {kPress, 2, 5, kDrag, 40, 5, kRelease, 40, 5, kKey, 0x80 + 12})},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    Input input(data, size);
    const uint8_t options = input.byte();
    EditInFrame window(options);
    // What the program puts in the field is its own, valid text.
    window.edit().setText(OV::GP::sanitizeUTF8(input.text(input.byte())));
    checkEdit(window.edit());
    // The control's event boundary catches what the text operations throw; here nothing may.
    const uint32_t failed = OV::VUX::Control::failedEventCount();
    while (!input.empty()) {
        window.deliver(input);
        fuzz::Require(OV::VUX::Control::failedEventCount() == failed, "no event's handling throws");
        checkEdit(window.edit());
    }
    return 0;
}
