#pragma once
// An X server of the test program's own: Xvfb on a free display number
// (chosen by the server, -displayfd), 24-bit colour, with the XTEST
// extension that xdotool drives. While it runs, DISPLAY names it, so SDL,
// Xlib and the X tools the test runs all reach it. Stopped with the object;
// DISPLAY is then restored.

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class XvfbServer {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 1024;

    // Null when Xvfb is missing or does not come up; `reason` then says why,
    // for the test's skip message. The screen is width x height pixels.
    static std::unique_ptr<XvfbServer> start(std::string& reason, int width = kWidth, int height = kHeight);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N".
    const std::string& display() const { return display_; }
    // Runs an X tool (xdotool, setxkbmap, xwd, xprop ...) on this server to
    // its end; its exit code.
    int run(const std::vector<std::string>& arguments) const;
    // Like run, with the tool's standard output.
    std::string output(const std::vector<std::string>& arguments) const;

private:
    XvfbServer() = default;

    std::string display_;
    std::string previousDisplay_;
    bool hadDisplay_ = false;
    int pid_ = -1;
};

} // namespace testing_support
