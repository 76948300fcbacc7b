#pragma once
// The one X server of a test program, started by the first test that needs a
// display and kept until the program ends, and the windows on it by title.

#include "XvfbServer.h"

#include <memory>
#include <sstream>
#include <string>

namespace testing_support {

// Null when Xvfb cannot run here; `reason` says why (for GTEST_SKIP).
inline XvfbServer* sharedXvfbServer(std::string& reason)
{
    static std::string whyNot;
    static const std::unique_ptr<XvfbServer> server = XvfbServer::start(whyNot);
    reason = whyNot;
    return server.get();
}

// Whether the window is mapped: a program names a window before it shows it,
// and a click or a focus request sent to it in between is lost.
inline bool isViewable(const XvfbServer& x, const std::string& window)
{
    return x.output({"xwininfo", "-id", window}).find("Map State: IsViewable") != std::string::npos;
}

// The id of the shown top-level window of that title, "" when there is none
// (xdotool's search misses UTF-8 titles).
inline std::string findWindowByTitle(const XvfbServer& x, const std::string& title)
{
    std::istringstream tree(x.output({"xwininfo", "-root", "-tree"}));
    for (std::string line; std::getline(tree, line);)
        if (line.find(" \"" + title + "\":") != std::string::npos) {
            std::istringstream words(line);
            std::string id;
            words >> id;
            if (isViewable(x, id))
                return id;
        }
    return {};
}

} // namespace testing_support
