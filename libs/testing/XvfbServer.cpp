/*
 * Starts Xvfb, learns its display number through a pipe and points DISPLAY at it until the object
 * ends. The number is complete once its newline has come, which also shows that the server accepts
 * clients. Tools run through the object get that display in their environment explicitly.
 */
#include "XvfbServer.h"

#include "ChildProcess.h"

#include <cstdlib>
#include <poll.h>
#include <unistd.h>

namespace testing_support {

namespace {

// Xvfb writes the display number once it accepts clients.
constexpr int kStartTimeoutMs = 20000;

} // namespace

std::unique_ptr<XvfbServer> XvfbServer::start(std::string& reason, int width, int height)
{
    if (!onPath("Xvfb")) {
        reason = "Xvfb is not installed (package xvfb)";
        return nullptr;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        reason = "no pipe for Xvfb's display number";
        return nullptr;
    }
    std::unique_ptr<XvfbServer> server(new XvfbServer);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Xvfb picks a free display itself and writes its number to the pipe end named here.
    server->pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                          "-noreset", "+extension", "XTEST"},
                         environmentWith("DISPLAY", ""));
    // With this copy closed, the read below sees the end of the pipe when Xvfb exits early, rather
    // than waiting out the limit.
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    // The number may come in pieces, so reading goes on to the newline. The time limit applies to
    // each wait.
    while (number.find('\n') == std::string::npos && poll(&wait, 1, kStartTimeoutMs) == 1) {
        char buffer[32];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, size_t(got));
    }
    close(fds[0]);
    if (server->pid_ <= 0 || number.find('\n') == std::string::npos) {
        reason = "Xvfb did not start";
        return nullptr;
    }
    // "99" and a newline become ":99".
    number.erase(number.find('\n'));
    server->display_ = ":" + number;
    // Remembered before DISPLAY is overwritten. The flag tells an unset variable from an empty
    // one.
    if (const char* previous = std::getenv("DISPLAY")) {
        server->hadDisplay_ = true;
        server->previousDisplay_ = previous;
    }
    setenv("DISPLAY", server->display_.c_str(), 1);
    return server;
}

XvfbServer::~XvfbServer()
{
    // The server is stopped before DISPLAY changes back.
    stopChild(pid_);
    if (hadDisplay_)
        setenv("DISPLAY", previousDisplay_.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

int XvfbServer::run(const std::vector<std::string>& arguments) const
{
    return runClientToEnd(arguments, environmentWith("DISPLAY", display_));
}

std::string XvfbServer::output(const std::vector<std::string>& arguments) const
{
    std::string text;
    runClientToEnd(arguments, environmentWith("DISPLAY", display_), &text);
    return text;
}

} // namespace testing_support
