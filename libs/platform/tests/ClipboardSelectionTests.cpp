// The clipboard on the X server: blocks served to xclip, xclip's text read
// back, and a block copied here pasted by another run of this program.

#include "platform/Clipboard.h"

#include "../../testing/ChildProcess.h"
#include "../../testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace clipboard_selection_test {

namespace cb = platform::clipboard;

// The peer run of the test program writes what it pasted here.
constexpr const char* kPeerOutput = "TESSARO_CLIPBOARD_PEER_OUTPUT";

class ClipboardSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string reason;
        server_ = testing_support::sharedXvfbServer(reason);
        if (server_ == nullptr)
            GTEST_SKIP() << reason;
        if (!testing_support::onPath("xclip"))
            GTEST_SKIP() << "xclip is not installed";
    }

    std::string xclipOut(const std::string& target) const
    {
        return server_->output({"xclip", "-o", "-selection", "clipboard", "-t", target});
    }

    // xclip stays in the background as the clipboard's owner; it takes the
    // clipboard some time after its first process ended.
    void xclipIn(const std::string& target, const std::string& bytes) const
    {
        const std::string file = ::testing::TempDir() + "/clipboard-in";
        std::ofstream(file, std::ios::binary) << bytes;
        ASSERT_EQ(server_->run({"xclip", "-i", "-selection", "clipboard", "-t", target, file}), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::vector<uint8_t> held;
        while (!(cb::getData(target, held) && text(held) == bytes) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    static std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

    testing_support::XvfbServer* server_ = nullptr;
};

TEST_F(ClipboardSelection, OtherProgramsReadEveryTargetAndTheListOfThem)
{
    ASSERT_TRUE(cb::setContent({{"UTF8_STRING", {'a', 'b', 'c'}}, {"tessaro.zones", {'z', 0, 'z'}}}));
    EXPECT_EQ(xclipOut("UTF8_STRING"), "abc");
    EXPECT_EQ(xclipOut("tessaro.zones"), std::string("z\0z", 3));
    const std::string targets = xclipOut("TARGETS");
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
    EXPECT_NE(targets.find("tessaro.zones"), std::string::npos) << targets;
    // A target the content lacks is refused, not answered empty.
    EXPECT_EQ(xclipOut("tessaro.groups"), "");

    // One more block joins the content; the others stay.
    cb::setData("tessaro.sample", "RIFF", 4);
    EXPECT_EQ(xclipOut("tessaro.sample"), "RIFF");
    EXPECT_EQ(xclipOut("UTF8_STRING"), "abc");
}

TEST_F(ClipboardSelection, ABlockLargerThanOneRequestGoesInPieces)
{
    std::string large(3 << 20, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 7919) >> 3);
    cb::setData("tessaro.sample", nullptr, 0);
    ASSERT_TRUE(cb::setContent({{"tessaro.sample", std::vector<uint8_t>(large.begin(), large.end())}}));
    EXPECT_TRUE(xclipOut("tessaro.sample") == large);
}

TEST_F(ClipboardSelection, WhatAnotherProgramCopiedReplacesOurs)
{
    ASSERT_TRUE(cb::setContent({{"tessaro.sample", {1, 2, 3}}}));
    xclipIn("UTF8_STRING", "h\xC3\xA9llo");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(cb::getData("UTF8_STRING", bytes));
    EXPECT_EQ(text(bytes), "h\xC3\xA9llo");
    // xclip answers every target with its text: our block is gone.
    cb::getData("tessaro.sample", bytes);
    EXPECT_EQ(text(bytes), "h\xC3\xA9llo");
}

TEST_F(ClipboardSelection, ABlockCopiedInOneRunPastesInAnother)
{
    std::string image = "RIFF....WAVEfmt ";
    image.resize(1 << 20, 'w');
    ASSERT_TRUE(cb::setContent({{"tessaro.sample", std::vector<uint8_t>(image.begin(), image.end())}}));
    const std::string pasted = ::testing::TempDir() + "/clipboard-peer";
    std::filesystem::remove(pasted);
    const int code = testing_support::runToEnd(
        {"/proc/self/exe", "--gtest_filter=ClipboardPeer.PastesTheSampleImage"},
        testing_support::environmentWith(kPeerOutput, pasted));
    ASSERT_EQ(code, 0);
    std::ifstream in(pasted, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_TRUE(got.str() == image) << got.str().size() << " bytes";
}

TEST_F(ClipboardSelection, WithoutAClipboardManagerNothingIsHandedOn)
{
    ASSERT_TRUE(cb::setContent({{"UTF8_STRING", {'x'}}}));
    EXPECT_FALSE(cb::flush());
    EXPECT_EQ(xclipOut("UTF8_STRING"), "x");
}

// Runs only as the peer started by the test above.
TEST(ClipboardPeer, PastesTheSampleImage)
{
    const char* output = std::getenv(kPeerOutput);
    if (output == nullptr)
        GTEST_SKIP() << "the peer of another run";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(cb::getData("tessaro.sample", bytes));
    std::ofstream(output, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
}

} // namespace clipboard_selection_test
