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

// The id of the top-level window of that title, "" when there is none
// (xdotool's search misses UTF-8 titles).
inline std::string findWindowByTitle(const XvfbServer& x, const std::string& title)
{
    std::istringstream tree(x.output({"xwininfo", "-root", "-tree"}));
    for (std::string line; std::getline(tree, line);)
        if (line.find(" \"" + title + "\":") != std::string::npos) {
            std::istringstream words(line);
            std::string id;
            words >> id;
            return id;
        }
    return {};
}

} // namespace testing_support
