/*
 * Shows a modal box or queues it, and answers with a button code. showMessageBox settles the text,
 * then under the lock either stores a one-button box or picks up the installed handler; without a
 * handler the built-in box tries the display and then the console. One mutex guards the caption,
 * the handler and the queue. It is released before a box is shown, because the built-in box locks
 * it again to fetch the caption.
 */
#include "gp/MessageBox.h"

#include "gp/TextEncoding.h"
#include "platform/ConsoleMessageBox.h"
#include "platform/DisplayMessageBox.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace OV::GP {

namespace {

constexpr size_t kMaxCaptionLength = 255;

std::mutex stateMutex;
std::string caption = "Orvelle";
// Shared so that a call in progress keeps its handler alive while another thread replaces it.
std::shared_ptr<const MessageBoxHandler> handler;

// Owns copies, since the caller's text and caption may be gone by the time the box is shown.
struct HeldBox {
    std::string text;
    int32_t icon = kIconNone;
    // Empty: the process-wide caption when it is shown.
    std::optional<std::string> caption;
};
bool holding = false;
std::vector<HeldBox> heldBoxes;

using Button = platform::ConsoleMessageBoxButton;
constexpr Button kOK{"OK", kButtonOK};
constexpr Button kCancel{"Cancel", kButtonCancel};
constexpr Button kYes{"Yes", kButtonYes};
constexpr Button kNo{"No", kButtonNo};
constexpr Button kAbort{"Abort", kButtonAbort};
constexpr Button kRetry{"Retry", kButtonRetry};
constexpr Button kIgnore{"Ignore", kButtonIgnore};

constexpr std::array<Button, 1> kSetOK{kOK};
constexpr std::array<Button, 2> kSetOKCancel{kOK, kCancel};
constexpr std::array<Button, 2> kSetYesNo{kYes, kNo};
constexpr std::array<Button, 3> kSetYesNoCancel{kYes, kNo, kCancel};
constexpr std::array<Button, 2> kSetRetryCancel{kRetry, kCancel};
constexpr std::array<Button, 3> kSetAbortRetryIgnore{kAbort, kRetry, kIgnore};

// The result is never empty, so its first entry can serve as the fallback default. The spans refer
// to constants that live as long as the program.
std::span<const Button> buttonSet(int32_t buttons)
{
    switch (buttons) {
    case kButtonsOKCancel: return kSetOKCancel;
    case kButtonsYesNo: return kSetYesNo;
    case kButtonsYesNoCancel: return kSetYesNoCancel;
    case kButtonsRetryCancel: return kSetRetryCancel;
    case kButtonsAbortRetryIgnore: return kSetAbortRetryIgnore;
    default: return kSetOK;
    }
}

// For Yes/No, kButtonNo gives 1, while kButtonCancel or kNoDefaultButton gives 0.
size_t defaultIndexIn(std::span<const Button> set, int32_t defaultButton)
{
    for (size_t i = 0; i < set.size(); ++i)
        if (set[i].code == defaultButton)
            return i;
    return 0;
}

// At most kMaxCaptionLength bytes, never half a UTF-8 sequence.
std::string_view cutCaption(std::string_view text)
{
    if (text.size() <= kMaxCaptionLength)
        return text;
    // A three-byte character at bytes 254 to 256 makes text[255] a continuation byte, so the cut
    // moves back to 254.
    size_t end = kMaxCaptionLength;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string_view iconName(int32_t icon)
{
    switch (icon) {
    case kIconError: return "Error";
    case kIconWarning: return "Warning";
    case kIconQuestion: return "Question";
    case kIconInformation: return "Information";
    default: return {};
    }
}

} // namespace

int32_t showMessageBox(const char* text, size_t length, int32_t buttons, int32_t defaultButton, int32_t icon,
                       const char* captionText)
{
    if (text == nullptr)
        length = 0;
    else if (length == kNulTerminated)
        length = std::strlen(text);
    const std::string_view message(length > 0 ? text : "", length);

    std::shared_ptr<const MessageBoxHandler> installed;
    {
        std::lock_guard lock(stateMutex);
        // Counting the buttons also catches a set out of range, which falls back to OK. Boxes with
        // a choice go on at once, since their caller needs the real answer.
        if (holding && buttonSet(buttons).size() == 1) {
            heldBoxes.push_back({std::string(message), icon,
                                 captionText != nullptr ? std::optional<std::string>(captionText) : std::nullopt});
            return kButtonOK;
        }
        installed = handler;
    }
    if (installed)
        return (*installed)(message, buttons, defaultButton, icon, captionText);
    return showBuiltInMessageBox(message, buttons, defaultButton, icon, captionText);
}

int32_t showBuiltInMessageBox(std::string_view message, int32_t buttons, int32_t defaultButton, int32_t icon,
                              const char* captionText)
{
    const std::span<const Button> set = buttonSet(buttons);
    // The box shows what a UTF-16 window would: invalid sequences are dropped.
    const std::string shownText = sanitizeUTF8(std::string(message));
    // The copy has to be made within this statement, because the cut view may point into the
    // temporary returned by messageBoxCaption.
    const std::string shownCaption =
        sanitizeUTF8(std::string(cutCaption(captionText != nullptr ? captionText : messageBoxCaption())));
    platform::ConsoleMessageBoxRequest request;
    request.text = shownText;
    request.caption = shownCaption;
    request.icon = iconName(icon);
    request.buttons = set;
    request.defaultIndex = defaultIndexIn(set, defaultButton);
    const std::optional<int32_t> onDisplay = platform::showDisplayMessageBox(request);
    const int32_t pressed = onDisplay ? *onDisplay : platform::showConsoleMessageBox(request);
    // A code outside the range, such as kNoDefaultButton (7), becomes OK.
    return pressed >= kButtonOK && pressed <= kButtonIgnore ? pressed : kButtonOK;
}

// Retry/Cancel with kNoDefaultButton answers kButtonRetry.
int32_t defaultAnswer(int32_t buttons, int32_t defaultButton)
{
    const std::span<const Button> set = buttonSet(buttons);
    return set[defaultIndexIn(set, defaultButton)].code;
}

void setMessageBoxCaption(const char* captionText)
{
    // Looks one byte past the limit, so that cutCaption notices an overlong caption and can find
    // the character boundary. A null caption becomes empty.
    const std::string_view cut =
        captionText == nullptr ? std::string_view() : cutCaption({captionText, strnlen(captionText, kMaxCaptionLength + 1)});
    std::lock_guard lock(stateMutex);
    caption.assign(cut);
}

std::string messageBoxCaption()
{
    std::lock_guard lock(stateMutex);
    return caption;
}

void setMessageBoxHandler(MessageBoxHandler newHandler)
{
    // An empty function is stored as null, since showMessageBox tests the pointer and not the
    // function in it.
    auto shared = newHandler ? std::make_shared<const MessageBoxHandler>(std::move(newHandler)) : nullptr;
    std::lock_guard lock(stateMutex);
    handler = std::move(shared);
}

MessageBoxHandler messageBoxHandler()
{
    std::lock_guard lock(stateMutex);
    return handler ? *handler : MessageBoxHandler();
}

void holdMessageBoxes()
{
    std::lock_guard lock(stateMutex);
    holding = true;
}

void showHeldMessageBoxes()
{
    std::vector<HeldBox> boxes;
    {
        std::lock_guard lock(stateMutex);
        // Holding ends before the boxes are shown, or showMessageBox would queue them again. The
        // swap lets them be shown without the lock, which showMessageBox takes itself.
        holding = false;
        boxes.swap(heldBoxes);
    }
    for (const HeldBox& box : boxes)
        showMessageBox(box.text.data(), box.text.size(), kButtonsOK, kButtonOK, box.icon,
                       box.caption ? box.caption->c_str() : nullptr);
}

} // namespace OV::GP
