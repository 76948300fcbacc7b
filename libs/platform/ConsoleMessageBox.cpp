/*
 * Prints a request to stderr and returns a button code: the installed answer's result, or the
 * default button's code when none is installed. The installed answer is the state that calls
 * share; a mutex guards it, and each call works with its own reference to it.
 */
#include "platform/ConsoleMessageBox.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

namespace {

std::mutex answerMutex;
std::shared_ptr<const ConsoleMessageBoxAnswer> installedAnswer;

std::string describe(const ConsoleMessageBoxRequest& request, size_t defaultIndex)
{
    std::string text;
    text.append("== ").append(request.caption);
    if (!request.icon.empty())
        text.append(" (").append(request.icon).append(")");
    text.append(" ==\n").append(request.text).append("\n");
    // A lone button is no question.
    if (request.buttons.size() < 2)
        return text;
    for (size_t i = 0; i < request.buttons.size(); ++i) {
        if (i > 0)
            text.push_back(' ');
        const bool isDefault = i == defaultIndex;
        text.append(isDefault ? "<" : "[").append(request.buttons[i].label).append(isDefault ? ">" : "]");
    }
    return text + "\n";
}

} // namespace

int32_t showConsoleMessageBox(const ConsoleMessageBoxRequest& request)
{
    const size_t defaultIndex = request.defaultIndex < request.buttons.size() ? request.defaultIndex : 0;
    const std::string text = describe(request, defaultIndex);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);

    // The answer runs after the lock is released, so it may show another box or install another
    // answer; this reference keeps it alive meanwhile.
    std::shared_ptr<const ConsoleMessageBoxAnswer> answer;
    {
        std::lock_guard lock(answerMutex);
        answer = installedAnswer;
    }
    int32_t code = request.buttons.empty() ? 0 : request.buttons[defaultIndex].code;
    if (answer && *answer)
        code = (*answer)(request);

    // A code that belongs to no button is still returned, only without this echo. When two buttons
    // share a code, the first is named.
    for (const ConsoleMessageBoxButton& button : request.buttons)
        if (button.code == code && request.buttons.size() > 1) {
            std::fprintf(stderr, "-> %.*s\n", static_cast<int>(button.label.size()), button.label.data());
            std::fflush(stderr);
            break;
        }
    return code;
}

size_t decliningButton(const ConsoleMessageBoxRequest& request)
{
    // The label's rank counts before the button's place: for "No", "Cancel" the result is 1.
    for (const std::string_view label : {"Cancel", "No", "Abort"})
        for (size_t i = 0; i < request.buttons.size(); ++i)
            if (request.buttons[i].label == label)
                return i;
    return request.defaultIndex < request.buttons.size() ? request.defaultIndex : 0;
}

void setConsoleMessageBoxAnswer(ConsoleMessageBoxAnswer answer)
{
    // An empty function is stored as a null pointer, which selects the default button.
    auto shared = answer ? std::make_shared<const ConsoleMessageBoxAnswer>(std::move(answer)) : nullptr;
    std::lock_guard lock(answerMutex);
    installedAnswer = std::move(shared);
}

} // namespace platform
