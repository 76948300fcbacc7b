// A path shown in the file manager: a sample inside a container asks the
// file manager to show the container file (its name's comma and blank
// percent-encoded, one item); with no file manager answering, the desktop
// opens the container's folder; a folder is opened as it is. Stand-ins for
// dbus-send and xdg-open record the argument vectors they got.

#include "tessaroui/dialogs/ShowInFileBrowser.h"

#include "RecordingOpener.h"
#include "formats/files/BPath.h"
#include "gp/FileURL.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace show_in_file_browser_test {

const char* const kFolder = "/samples/kits";

BPath SampleInContainer()
{
    BPath inner = BPath::FromFileSystemPath("drums/kick.wav");
    BPath contained;
    EXPECT_TRUE(contained.MakeContainerPath(BPath::FromFileSystemPath("/samples/kits/big, kit.ovc"), inner));
    return contained;
}

TEST(ShowInFileBrowser, AFileInAContainerShowsTheContainerFileSelectedInItsFolder)
{
    testing_support::RecordingOpener bus("dbus-send", 0);
    ShowInFileBrowser(SampleInContainer());
    EXPECT_EQ(bus.arguments(), "--session\n--print-reply\n--reply-timeout=2000\n--dest=org.freedesktop.FileManager1\n"
                               "--type=method_call\n/org/freedesktop/FileManager1\n"
                               "org.freedesktop.FileManager1.ShowItems\n"
                               "array:string:file:///samples/kits/big%2C%20kit.ovc\nstring:\n");
}

// The item is the file URL the library writes everywhere, which a file
// manager reads back to the same name: what a URL cannot carry is escaped,
// other punctuation stays.
TEST(ShowInFileBrowser, TheFileManagerIsGivenTheLibrarysFileURL)
{
    const struct {
        const char* path;
        const char* item;
    } cases[] = {
        {"/samples/50% (soft) #2?.wav", "file:///samples/50%25%20(soft)%20%232%3F.wav"},
        {"/samples/caf\xC3\xA9/a+b,c.qzi", "file:///samples/caf%C3%A9/a+b%2Cc.qzi"},
    };
    for (const auto& c : cases) {
        testing_support::RecordingOpener bus("dbus-send", 0);
        ShowInFileBrowser(BPath::FromFileSystemPath(c.path));
        EXPECT_NE(bus.arguments().find(std::string("\narray:string:") + c.item + "\n"), std::string::npos)
            << bus.arguments();
        std::string named;
        EXPECT_TRUE(OV::GP::fileURLToPath(c.item, named));
        EXPECT_EQ(named, c.path);
    }
}

TEST(ShowInFileBrowser, WithoutAFileManagerTheContainersFolderOpens)
{
    testing_support::RecordingOpener bus("dbus-send", 1);
    testing_support::RecordingOpener opener;
    ShowInFileBrowser(SampleInContainer());
    EXPECT_FALSE(bus.arguments().empty()) << "the file manager was asked first";
    EXPECT_EQ(opener.arguments(), std::string(kFolder) + "/\n");
}

TEST(ShowInFileBrowser, AFolderOpensAsItIs)
{
    testing_support::RecordingOpener opener;
    ShowInFileBrowser(BPath::FromFileSystemPath("/samples/kits", true));
    EXPECT_EQ(opener.arguments(), std::string(kFolder) + "/\n");
}

} // namespace show_in_file_browser_test
