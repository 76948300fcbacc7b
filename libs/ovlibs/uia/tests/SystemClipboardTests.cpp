// Copy and paste with xclip as the other program, and the internal format
// between two runs of this program.

#include "uia/SystemClipboard.h"

#include "ChildProcess.h"
#include "XclipTest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace system_clipboard_test {

using namespace OV::UIA;

// Environment variable that carries the output path to the peer. In an ordinary run it is unset,
// and the peer test skips itself.
constexpr const char* kPeerOutput = "TESSARO_INTERNAL_FORMAT_PEER_OUTPUT";

// Stands for a format whose block cannot be made.
class UnwritableFormat : public RawDataClipBoardFormat {
public:
    UnwritableFormat() : RawDataClipBoardFormat(registerClipBoardFormat("tessaro.groups")) {}
    // The refusal that has to make copyToClipboard() give up.
    bool writeToHandle(MemoryBlock&) const override { return false; }
    bool fromBytes(const uint8_t*, size_t) override { return true; }
    void toBytes(uint8_t*) const override {}
    size_t byteSize() const override { return 0; }
};

class SystemClipboard : public testing_support::XclipTest {
protected:
    // Pastes into `format` until `arrived` sees what xclip put there.
    template <typename Format, typename Check>
    void xclipIn(const std::string& target, const std::string& bytes, Format& format, Check arrived) const
    {
        // Each try pastes anew, and `arrived` is asked only after a paste that succeeded. A
        // successful paste is not enough by itself, as it may still bring what was on the
        // clipboard before.
        XclipTest::xclipIn(target, bytes, [&] { return pasteFromClipboard(format) && arrived(); });
    }
};

TEST_F(SystemClipboard, TextGoesBothWaysAsUtf8)
{
    TextClipBoardFormat text;
    text.setText("abc");
    ASSERT_TRUE(copyToClipboard(text));
    EXPECT_EQ(xclipOut("UTF8_STRING"), "abc");
    EXPECT_EQ(xclipOut("text/plain;charset=utf-8"), "abc");
    TextClipBoardFormat pasted;
    ASSERT_TRUE(pasteFromClipboard(pasted));
    EXPECT_EQ(pasted.getText(), "abc");

    // `pasted` still holds "abc" from the copy above, so any other text means that xclip's bytes
    // have arrived.
    xclipIn("UTF8_STRING", "gr\xC3\xBC\xC3\x9F \xFF", pasted, [&] { return pasted.getText() != "abc"; });
    // The invalid byte arrives replaced.
    EXPECT_EQ(pasted.getText(), "gr\xC3\xBC\xC3\x9F \xEF\xBF\xBD");
}

TEST_F(SystemClipboard, FileListsAreFileUris)
{
    // The process id keeps runs side by side apart, and the spaces in the name make the URI need
    // escaping.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("clip files " + std::to_string(::getpid()));
    // Made on disk because the paste below has to recognise "drums" as a folder from a URI without
    // the final slash.
    std::filesystem::create_directories(folder / "drums");
    FileListClipBoardFormat list;
    list.files = {OV::GP::FilePath((folder / "drums").string() + "/"), OV::GP::FilePath("/tmp/take 1.wav")};
    ASSERT_TRUE(copyToClipboard(list));
    std::string encoded = "file://";
    // Escapes the spaces alone: "/tmp/clip files 123" becomes "/tmp/clip%20files%20123".
    for (const char c : folder.string())
        encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    EXPECT_EQ(xclipOut("text/uri-list"), encoded + "/drums/\r\nfile:///tmp/take%201.wav\r\n");

    // A folder from another program, named without its slash, gains one.
    FileListClipBoardFormat dropped;
    // The list copied above also has two files, so the count cannot tell the two apart; the second
    // path can. The line that begins with # is a remark and must not become a file.
    xclipIn("text/uri-list", "# from a file manager\r\n" + encoded + "/drums\r\nfile:///tmp/a.wav\r\n", dropped,
            [&] { return dropped.files.size() == 2 && dropped.files[1].text() == "/tmp/a.wav"; });
    ASSERT_EQ(dropped.files.size(), 2u);
    EXPECT_EQ(dropped.files[0].text(), (folder / "drums").string() + "/");
    EXPECT_EQ(dropped.files[1].text(), "/tmp/a.wav");
    std::filesystem::remove_all(folder);
}

TEST_F(SystemClipboard, AFailedCopyLeavesTheClipboardAsItWas)
{
    TextClipBoardFormat text;
    text.setText("kept");
    ASSERT_TRUE(copyToClipboard(text));
    EXPECT_FALSE(copyToClipboard(UnwritableFormat()));
    EXPECT_EQ(xclipOut("UTF8_STRING"), "kept");
    // A format the clipboard lacks pastes as absent, the format unchanged.
    InternalClipBoardFormat internal;
    // A marker value: it shows whether the failed paste wrote into the format.
    internal.dragObject = 7;
    EXPECT_FALSE(pasteFromClipboard(internal));
    EXPECT_EQ(internal.dragObject, 7u);
}

TEST_F(SystemClipboard, AnotherRunNamesItsInternalFormatOtherwiseAndCannotReadOurs)
{
    InternalClipBoardFormat internal;
    internal.dragObject = 99;
    ASSERT_TRUE(copyToClipboard(internal));
    InternalClipBoardFormat ours;
    // The same format does paste within this run, so the peer's "absent" below cannot come from a
    // copy that never worked.
    ASSERT_TRUE(pasteFromClipboard(ours));
    EXPECT_EQ(ours.dragObject, 99u);
    EXPECT_EQ(xclipOut(internalClipBoardFormatName()).size(), 16u);

    const std::string output = ::testing::TempDir() + "/internal-format-peer-" + std::to_string(::getpid());
    // A file left by an earlier run with the same process id would otherwise pass for the peer's
    // answer.
    std::filesystem::remove(output);
    // Starts this same test program again, with the filter narrowing it to the peer test.
    // runToEnd() returns before the file is read, so the answer is complete by then.
    ASSERT_EQ(testing_support::runToEnd({"/proc/self/exe", "--gtest_filter=InternalFormatPeer.*"},
                                        testing_support::peerEnvironmentWith(kPeerOutput, output)),
              0);
    std::ifstream in(output);
    std::string peerName, peerPasted;
    in >> peerName >> peerPasted;
    std::filesystem::remove(output);
    // Without this check, a peer that wrote nothing would pass the comparison of names below.
    EXPECT_NE(peerName, "");
    EXPECT_NE(peerName, internalClipBoardFormatName());
    EXPECT_EQ(peerPasted, "absent");
}

// Runs only as the peer started by the test above.
TEST(InternalFormatPeer, TellsItsNameAndWhetherItPasted)
{
    const char* output = std::getenv(kPeerOutput);
    if (output == nullptr)
        GTEST_SKIP() << "the peer of another run";
    InternalClipBoardFormat internal;
    // The parent has put its internal block on the clipboard under its own name, so a paste that
    // asks for this run's name should find nothing.
    const bool pasted = pasteFromClipboard(internal);
    std::ofstream(output) << internalClipBoardFormatName() << ' ' << (pasted ? "pasted" : "absent") << '\n';
}

} // namespace system_clipboard_test
