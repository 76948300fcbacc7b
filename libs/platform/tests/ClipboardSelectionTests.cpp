// The clipboard on the X server: blocks served to xclip, xclip's text read
// back, and a block copied here pasted by another run of this program.

#include "platform/Clipboard.h"

#include "ChildProcess.h"
#include "XclipTest.h"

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

class ClipboardSelection : public testing_support::XclipTest {
protected:
    // Waits until the clipboard holds what xclip put there.
    void xclipIn(const std::string& target, const std::string& bytes) const
    {
        std::vector<uint8_t> held;
        XclipTest::xclipIn(target, bytes, [&] { return cb::getData(target, held) && text(held) == bytes; });
    }

    static std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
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
    const std::string pasted = ::testing::TempDir() + "/clipboard-peer-" + std::to_string(::getpid());
    std::filesystem::remove(pasted);
    const int code = testing_support::runToEnd(
        {"/proc/self/exe", "--gtest_filter=ClipboardPeer.PastesTheSampleImage"},
        testing_support::peerEnvironmentWith(kPeerOutput, pasted));
    ASSERT_EQ(code, 0);
    std::ifstream in(pasted, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    std::filesystem::remove(pasted);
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
