#pragma once
// Clipboard tests against xclip, the other program on the clipboard, on the
// test program's one X server.

#include "ChildProcess.h"
#include "HangGuard.h"
#include "SharedXvfbServer.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace testing_support {

class XclipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string reason;
        server_ = sharedXvfbServer(reason);
        if (server_ == nullptr)
            GTEST_SKIP() << reason;
        if (!onPath("xclip"))
            GTEST_SKIP() << "xclip is not installed";
    }

    std::string xclipOut(const std::string& target) const
    {
        return server_->output({"xclip", "-o", "-selection", "clipboard", "-t", target});
    }

    // xclip stays in the background as the clipboard's owner and takes the
    // clipboard some time after its first process ended: waits until
    // `arrived` sees the bytes.
    void xclipIn(const std::string& target, const std::string& bytes, const std::function<bool()>& arrived) const
    {
        // A folder of its own: test programs run side by side.
        const TempFolder folder;
        const std::string file = (folder.path() / "xclip-in").string();
        std::ofstream(file, std::ios::binary) << bytes;
        ASSERT_EQ(server_->run({"xclip", "-i", "-selection", "clipboard", "-t", target, file}), 0);
        const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
        while (!arrived() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    XvfbServer* server_ = nullptr;
};

} // namespace testing_support
