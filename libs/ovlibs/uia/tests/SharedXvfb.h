#pragma once
// The one X server of this test program, started by the first test that
// needs a display and kept until the program ends.

#include "testing/XvfbServer.h"

#include <memory>
#include <string>

namespace uia_test {

// Null when Xvfb cannot run here; `reason` says why (for GTEST_SKIP).
inline testing_support::XvfbServer* sharedXvfb(std::string& reason)
{
    static std::string whyNot;
    static const std::unique_ptr<testing_support::XvfbServer> server = testing_support::XvfbServer::start(whyNot);
    reason = whyNot;
    return server.get();
}

} // namespace uia_test
