// Linux file names are bytes: every stored form must give back the very name it was
// given, whether or not the bytes are valid UTF-8.

#include "gp/FilePath.h"
#include "gp/FileStorage.h"
#include "gp/FileType.h"
#include "gp/FileURL.h"
#include "gp/MemoryStream.h"
#include "gp/Registry.h"
#include "gp/RegistryBackEnd.h"
#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"
#include "platform/SettingsStore.h"

#include "TempFolder.h"

#include "FilePathBytesTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using OV::GP::FilePath;

namespace {

// what is the label shown in a failure message, as the bytes themselves may not be printable.
struct LinuxName {
    const char* what;
    std::string bytes;
};

// The names are used both as real file names and behind "/Samples/", so a new entry must contain
// neither a slash nor a zero byte. A hex escape runs on through following hex digits, so the
// character after one must not be such a digit.
const LinuxName kLinuxNames[] = {
    {"plain ASCII", "Kick 01.wav"},
    {"valid UTF-8", "Caf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x8E\xB9.wav"},
    {"Latin-1 byte", "caf\xE9.wav"},
    {"bytes that are never UTF-8", "a\xFF\xFE.wav"},
    {"lone continuation byte", "x\x80y.wav"},
    {"overlong slash", "o\xC0\xAFo.wav"},
    {"encoded surrogate", "s\xED\xA0\x80.wav"},
    {"cut sequence at the end", "cut\xE2\x82"},
};

class FileNameBytesTest : public FilePathBytesTest {};

TEST_F(FileNameBytesTest, EveryNameSurvivesUTF16)
{
    for (const LinuxName& name : kLinuxNames) {
        SCOPED_TRACE(name.what);
        // The way back is tried through both overloads, the string and the zero-terminated
        // pointer. They agree here because no name contains a zero.
        const std::u16string wide = OV::GP::utf8ToWide(name.bytes);
        EXPECT_EQ(OV::GP::toUTF8(wide), name.bytes);
        EXPECT_EQ(OV::GP::toUTF8(wide.c_str()), name.bytes);

        const FilePath path("/Samples/" + name.bytes);
        EXPECT_EQ(path.toWideString(), OV::GP::utf8ToWide(path.fullPath()));
        EXPECT_EQ(FilePath(path.toWideString()).fullPath(), path.fullPath());
    }
    // Undecodable bytes become lone surrogates U+DC80..U+DCFF, one for each byte.
    EXPECT_EQ(OV::GP::utf8ToWide(std::string("caf\xE9")), u"caf\xDCE9");
    // Decoded as one sequence, these bytes would give U+D800, which is not a valid character. Each
    // byte is kept by itself instead, as 0xDC00 plus its value: 0xED becomes 0xDCED.
    EXPECT_EQ(OV::GP::utf8ToWide(std::string("\xED\xA0\x80")), u"\xDCED\xDCA0\xDC80");
    // A broken lead byte costs only itself: the character after it is kept.
    EXPECT_EQ(OV::GP::utf8ToWide(std::string("\xE2" "\xC3\xA9")), u"\xDCE2\u00E9");
    // Other unpaired surrogates still carry no byte.
    EXPECT_EQ(OV::GP::toUTF8(std::u16string(u"a\xD800" "b\xDC7F" "c")), "abc");
}

TEST_F(FileNameBytesTest, EveryNameOpensItsOwnFileOnDisk)
{
    testing_support::TempFolder folder;
    for (size_t i = 0; i < std::size(kLinuxNames); ++i) {
        SCOPED_TRACE(kLinuxNames[i].what);
        // Each file holds its own number, so opening another entry's file by mistake would show in
        // the content.
        const std::string content = "file " + std::to_string(i);
        folder.write(kLinuxNames[i].bytes, content);
        // Containers and storages open files through the path's UTF-16 form.
        OV::GP::FileStorage storage;
        ASSERT_TRUE(storage.open(FilePath(folder.file(kLinuxNames[i].bytes)).toWideString(), OV::GP::kModeRead));
        std::string read(content.size(), '\0');
        EXPECT_EQ(storage.read(read.data(), read.size()), read.size());
        EXPECT_EQ(read, content);
    }
}

TEST_F(FileNameBytesTest, EveryNameSurvivesTheStoredFormAndItsURL)
{
    for (const LinuxName& name : kLinuxNames) {
        SCOPED_TRACE(name.what);
        const std::string text = "/Samples/" + name.bytes;
        const FilePath original(text);
        // The path must take the text unchanged, or the comparisons with text below would mean
        // nothing.
        ASSERT_EQ(original.fullPath(), text);

        std::string back;
        ASSERT_TRUE(OV::GP::fileURLToPath(original.toFileURL(), back));
        EXPECT_EQ(back, text);

        // A known number placed directly behind the stored path. It reads back correctly only if
        // read() consumes exactly the bytes that write() produced, neither stopping early nor
        // going past the end.
        const uint32_t next = 0xC0FFEEu;
        std::string bytes = written(original);
        bytes.append(reinterpret_cast<const char*>(&next), 4);
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
        // Starts with another path to show that read() replaces the old value.
        FilePath read("/stale.wav");
        ASSERT_TRUE(read.read(stream));
        EXPECT_EQ(read.fullPath(), text);
        EXPECT_EQ(read.kind(), FilePath::kFile);
        EXPECT_EQ(stream.readUInt32(), next);
    }
}

TEST_F(FileNameBytesTest, StoredFormBytesOfAnUndecodableName)
{
    // Built by count, because appending the literal "\0" as a C string would add nothing.
    const std::string nul(1, '\0');
    // The text is a URL in which the two undecodable bytes and the space are percent-escaped one
    // by one: 0xE9 as %E9, the space as %20, 0xFF as %FF. A zero byte ends it.
    const std::string golden = header(3, 1, 1) + "file:///Samples/caf%E9%20%FF.wav" + nul;
    EXPECT_EQ(written(FilePath("/Samples/caf\xE9 \xFF.wav")), golden);

    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(golden.data(), golden.size()));
    FilePath path;
    ASSERT_TRUE(path.read(stream));
    EXPECT_EQ(path.fullPath(), "/Samples/caf\xE9 \xFF.wav");
}

TEST_F(FileNameBytesTest, WindowsStoredTextsReadAsBefore)
{
    const std::string nul(1, '\0');
    FilePath path;
    {
        // A URL written on Windows carries the UTF-8 escapes of its name.
        const std::string bytes = header(3, 1, 1) + "file:///C:/Samples/Caf%C3%A9.wav" + nul;
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
        ASSERT_TRUE(path.read(stream));
        // The slash before the drive letter belongs to the URL and is dropped from the path.
        EXPECT_EQ(path.fullPath(), "C:/Samples/Caf\xC3\xA9.wav");
    }
    {
        // The older form: code-page names with backslash folders.
        const std::string bytes =
            header(2, 1, 1) + counted("C:") + counted("\\Samples\\") + counted("Caf\xE9") + counted(".wav");
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
        ASSERT_TRUE(path.read(stream));
        // Here the single byte 0xE9 is a code-page character and becomes the two UTF-8 bytes C3
        // A9, while an escaped %E9 in the URL form stays one raw byte. The four counted texts are
        // joined, and the backslashes turn into slashes.
        EXPECT_EQ(path.fullPath(), "C:/Samples/Caf\xC3\xA9.wav");
    }
    // Names stored as UTF-16 on Windows convert as they always did.
    EXPECT_EQ(FilePath(std::u16string(u"C:/Caf\u00E9 \U0001F3B9.wav")).fullPath(),
              "C:/Caf\xC3\xA9 \xF0\x9F\x8E\xB9.wav");
}

TEST_F(FileNameBytesTest, EveryNameSurvivesASettingsValue)
{
    testing_support::TempFolder folder;
    // The order matters: the registry is shut down, the folders are redirected and the stores
    // reset before initRegistry() runs, so that it works in the temp folder and not on the user's
    // real settings.
    OV::GP::shutdownRegistry();
    platform::SettingsStore::setFolderOverrides(folder.file("user"), folder.file("machine"));
    OV::GP::DETAIL::resetRegistryStores();
    OV::GP::initRegistry("Tessaro Application");
    for (size_t i = 0; i < std::size(kLinuxNames); ++i)
        ASSERT_TRUE(OV::GP::writeRegistryString("path" + std::to_string(i), "/Samples/" + kLinuxNames[i].bytes, 0));
    // Flushed before the shutdown below, so that the values are in the file when the stores are
    // reset.
    ASSERT_TRUE(OV::GP::flushRegistry());

    // A fresh process reads what the file holds.
    OV::GP::shutdownRegistry();
    OV::GP::DETAIL::resetRegistryStores();
    OV::GP::initRegistry("Tessaro Application");
    for (size_t i = 0; i < std::size(kLinuxNames); ++i) {
        SCOPED_TRACE(kLinuxNames[i].what);
        std::string text;
        EXPECT_TRUE(OV::GP::readRegistryString("path" + std::to_string(i), "", text, 2));
        EXPECT_EQ(text, "/Samples/" + kLinuxNames[i].bytes);
    }
    // Undone in the same order, since the override is set for the process while the temp folder
    // object ends with this test.
    OV::GP::shutdownRegistry();
    platform::SettingsStore::setFolderOverrides("", "");
    OV::GP::DETAIL::resetRegistryStores();
}

TEST_F(FileNameBytesTest, RootAndEmptyServerPathsMakeReadableURLs)
{
    // The root, an empty server name with and without a file, a server alone, and a full server
    // path. After two leading slashes the next part is the server, which the URL carries as its
    // host.
    for (const char* text : {"/", "//", "///x.wav", "//server", "//server/share/a.wav"}) {
        SCOPED_TRACE(text);
        const std::string url = OV::GP::pathTextToFileURL(text);
        std::string back;
        ASSERT_TRUE(OV::GP::fileURLToPath(url, back)) << url;
        EXPECT_EQ(back, text);

        const FilePath original(text);
        const std::string bytes = written(original);
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
        FilePath read;
        ASSERT_TRUE(read.read(stream));
        // The stored form must give back the kind as well as the text.
        EXPECT_EQ(read, original);
        EXPECT_EQ(read.kind(), original.kind());
    }
    EXPECT_EQ(OV::GP::pathTextToFileURL("/"), "file:///");
    EXPECT_EQ(OV::GP::pathTextToFileURL("//server/share"), "file://server/share");
}

TEST_F(FileNameBytesTest, OverlongStoredTextIsSkippedWhole)
{
    const std::string nul(1, '\0');
    // 5000 characters are more than the reader accepts for one text.
    std::string bytes = header(3, 1, 1) + "file:///" + std::string(5000, 'a') + nul;
    const uint32_t next = 0x12345678u;
    bytes.append(reinterpret_cast<const char*>(&next), 4);

    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    FilePath path("/stale.wav");
    // The read fails and leaves the path empty rather than at its old value. The stream stays good
    // and stands behind the closing zero, so whatever is stored next can still be read.
    EXPECT_FALSE(path.read(stream));
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(stream.isGood());
    EXPECT_EQ(stream.readUInt32(), next);
}

} // namespace
