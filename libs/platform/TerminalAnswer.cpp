/*
 * Gets one button code for a message box from a typed line, while another thread may break off the
 * wait. operator() first settles boxes that need no reading, then readLine waits on the input and
 * on an eventfd that quit writes to. A finished line goes to answerForTypedLine. The quitting_
 * flag, not the result of readLine, decides whether the declining button is the answer.
 */
#include "platform/TerminalAnswer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>

namespace platform {

bool hasAnsweringTerminal() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1; }

int32_t answerForTypedLine(const ConsoleMessageBoxRequest& request, std::string_view line)
{
    if (request.buttons.empty())
        return 0;
    const size_t defaultIndex = request.defaultIndex < request.buttons.size() ? request.defaultIndex : 0;
    const int32_t fallback = request.buttons[defaultIndex].code;
    // The cast matters for bytes above 127: isspace and tolower are undefined for the negative
    // values a signed char would give.
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.remove_suffix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
        line.remove_prefix(1);
    if (line.empty())
        return fallback;
    // The first match in button order wins: if two labels begin with "n", typing "n" picks the
    // earlier one.
    for (const ConsoleMessageBoxButton& button : request.buttons) {
        if (line.size() > button.label.size())
            continue;
        bool matches = true;
        for (size_t i = 0; i < line.size() && matches; ++i)
            matches = std::tolower(static_cast<unsigned char>(line[i])) ==
                      std::tolower(static_cast<unsigned char>(button.label[i]));
        if (matches)
            return button.code;
    }
    return fallback;
}

TerminalAnswer::TerminalAnswer(std::FILE* input) : input_(input), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TerminalAnswer::~TerminalAnswer()
{
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void TerminalAnswer::quit()
{
    // Set before the write, so the thread that the descriptor wakes already finds the flag.
    // Nothing reads the eventfd back, so it stays readable and later polls return at once too.
    quitting_.store(true);
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }
}

int32_t TerminalAnswer::operator()(const ConsoleMessageBoxRequest& request)
{
    if (request.buttons.empty())
        return 0;
    const size_t defaultIndex = request.defaultIndex < request.buttons.size() ? request.defaultIndex : 0;
    // Nothing to choose: nobody is kept waiting for an OK.
    if (request.buttons.size() == 1 || input_ == nullptr)
        return isQuitting() ? request.buttons[decliningButton(request)].code : request.buttons[defaultIndex].code;
    std::string line;
    const bool read = !isQuitting() && readLine(line);
    // Asked again because a quit may come during the read; it then wins even over a complete line.
    if (isQuitting())
        return request.buttons[decliningButton(request)].code;
    return read ? answerForTypedLine(request, line) : request.buttons[defaultIndex].code;
}

bool TerminalAnswer::readLine(std::string& line)
{
    // Read byte by byte from the descriptor, so that nothing waits in a
    // stream buffer while poll sees an empty descriptor. A stream without
    // one (in memory) never blocks.
    const int fd = ::fileno(input_);
    if (fd < 0) {
        for (int c = std::fgetc(input_); c != EOF; c = std::fgetc(input_)) {
            if (c == '\n')
                return true;
            line.push_back(char(c));
        }
        return !line.empty();
    }
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, wakeFd_ >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (wakeFd_ >= 0 && fds[1].revents != 0)
            return false;
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // An end of input or a read error still delivers what was typed: "ye" without a newline
        // counts as a line, nothing typed does not.
        if (got <= 0)
            return !line.empty();
        if (c == '\n')
            return true;
        line.push_back(c);
    }
}

} // namespace platform
