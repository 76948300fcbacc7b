#include "gp/FilePath.h"
#include "gp/FileURL.h"
#include "gp/FileType.h"
#include "gp/MemoryStream.h"

#include "FilePathBytesTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using OV::GP::FilePath;

namespace {

class FilePathStreamTest : public FilePathBytesTest {};

struct URLCase {
    const char* path;
    const char* url;
};

// The path's URL, and the URL read back to the path.
void expectURLRoundTrip(const URLCase& c)
{
    SCOPED_TRACE(c.path);
    EXPECT_EQ(OV::GP::pathTextToFileURL(c.path), c.url);
    std::string back;
    ASSERT_TRUE(OV::GP::fileURLToPath(c.url, back));
    EXPECT_EQ(back, c.path);
}

TEST_F(FilePathStreamTest, FileURLsOfPathTexts)
{
    const URLCase cases[] = {
        {"/Samples/Kick.wav", "file:///Samples/Kick.wav"},
        {"/a b<x>#%/\xC3\xA4.wav", "file:///a%20b%3Cx%3E%23%25/%C3%A4.wav"},
        {"/a\\b/~c_d-e.f", "file:///a%5Cb/~c_d-e.f"},
        {"/Samples/", "file:///Samples/"},
        {"//server/share/a.txt", "file://server/share/a.txt"},
        {"C:/Samples/Kick.wav", "file:///C:/Samples/Kick.wav"},
    };
    for (const URLCase& c : cases) {
        expectURLRoundTrip(c);
        EXPECT_EQ(FilePath(c.path).toFileURL(), c.url);
    }
    // Relative texts have no URL.
    EXPECT_EQ(OV::GP::pathTextToFileURL("Kick.wav"), "");
    EXPECT_EQ(OV::GP::pathTextToFileURL("C:Kick.wav"), "");
    EXPECT_EQ(OV::GP::pathTextToFileURL(""), "");

    std::string path = "unchanged";
    EXPECT_TRUE(OV::GP::fileURLToPath("file://localhost/x/y", path));
    EXPECT_EQ(path, "/x/y");
    EXPECT_TRUE(OV::GP::fileURLToPath("FILE:///x", path));
    EXPECT_EQ(path, "/x");
    for (const char* bad : {"http://host/x", "file:///a%2", "file:///a%G0", "file:///a%00b", "file:relative", "x"}) {
        SCOPED_TRACE(bad);
        path = "unchanged";
        EXPECT_FALSE(OV::GP::fileURLToPath(bad, path));
        EXPECT_EQ(path, "unchanged");
    }

    FilePath fromURL("/old.wav");
    EXPECT_TRUE(fromURL.setFromFileURL("file:///n%C3%A4w/x.wav"));
    EXPECT_EQ(fromURL.fullPath(), "/n\xC3\xA4w/x.wav");
    EXPECT_FALSE(fromURL.setFromFileURL("http://x/y"));
    EXPECT_EQ(fromURL.fullPath(), "/n\xC3\xA4w/x.wav");
}

// The escapes of the system's path-to-URL conversion: punctuation that a URL
// path may carry stays, so that the bytes equal those of files made on Windows.
TEST_F(FilePathStreamTest, WrittenURLsEscapeWhatWindowsEscapes)
{
    const URLCase cases[] = {
        {"/Drums (Live)/Kick+Snare, 2.wav", "file:///Drums%20(Live)/Kick+Snare,%202.wav"},
        {"/x;y=z@h!$'*~:_-.wav", "file:///x;y=z@h!$'*~:_-.wav"},
        {"/a&b/[1]/q?/h#/p%.wav", "file:///a%26b/%5B1%5D/q%3F/h%23/p%25.wav"},
        {"/{a}|b^c`d\"e\"<f>", "file:///%7Ba%7D%7Cb%5Ec%60d%22e%22%3Cf%3E"},
        {"/tab\there\x7F", "file:///tab%09here%7F"},
        {"C:/Program Files/S\xC3\xA4mples/Kick.wav", "file:///C:/Program%20Files/S%C3%A4mples/Kick.wav"},
        {"//server/share/Piano Samples/a.wav", "file://server/share/Piano%20Samples/a.wav"},
    };
    for (const URLCase& c : cases)
        expectURLRoundTrip(c);
    const std::string nul(1, '\0');
    EXPECT_EQ(written(FilePath("/Drums (Live)/Kick+Snare.wav")),
              header(3, 1, 1) + "file:///Drums%20(Live)/Kick+Snare.wav" + nul);
}

// URLs stored by the Windows program: drive letters (also the old "C|"), the
// "localhost" host, Windows-1252 escapes and escaped backslashes.
TEST_F(FilePathStreamTest, ReadsURLsStoredOnWindows)
{
    struct Case {
        const char* url;
        const char* path;
    };
    const Case cases[] = {
        {"file:///C:/Program%20Files/Tessaro/Kick.wav", "C:/Program Files/Tessaro/Kick.wav"},
        {"file://localhost/C:/x/y.wav", "C:/x/y.wav"},
        {"file:///C|/x/y.wav", "C:/x/y.wav"},
        {"file://D|/x", "D:/x"},
        {"file:///d:/Drums%20(Live)/Kick+Snare.wav", "d:/Drums (Live)/Kick+Snare.wav"},
        {"file:///C:/S%C3%A4mples/a.wav", "C:/S\xC3\xA4mples/a.wav"},
        {"file:///C:/S%E4mples/%80.wav", "C:/S\xC3\xA4mples/\xE2\x82\xAC.wav"},
        {"file:///C:/caf\xC3\xA9/a.wav", "C:/caf\xC3\xA9/a.wav"},
        {"file:///C:/a%5Cb%5Cc.wav", "C:/a/b/c.wav"},
        {"file://server/share/a%20b.wav", "//server/share/a b.wav"},
        // Not a drive: the bytes of a name made here stay as they are.
        {"file:///home/u/S%E4mples", "/home/u/S\xE4mples"},
        {"file:///C%7C/x", "/C|/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string path;
        ASSERT_TRUE(OV::GP::fileURLToPath(c.url, path));
        EXPECT_EQ(path, c.path);
    }

    // Through the stored form, with a container sub-path behind the URL.
    FilePath stored;
    ASSERT_TRUE(readFrom(header(3, 1, 1) + "file:///C:/Libraries/Grand%20Piano/pack.ovcnt<sounds" + std::string(1, '\0'),
                         stored));
    EXPECT_EQ(stored.fullPath(), "C:/Libraries/Grand Piano/pack.ovcnt");
    EXPECT_EQ(stored.subPath(), "<sounds");
}

TEST_F(FilePathStreamTest, URLTextHelpers)
{
    std::string text = "\xC3\xA4";
    OV::GP::percentEncodeNonASCII(text);
    EXPECT_EQ(text, "%C3%A4");
    text = "a\\b";
    OV::GP::percentEncodeNonASCII(text);
    EXPECT_EQ(text, "a/b");

    text = "file:///x";
    EXPECT_TRUE(OV::GP::toFileURLText(text));
    EXPECT_EQ(text, "file://localhost/x");
    text = "http://h/\xC3\xA4";
    OV::GP::toFileURLText(text);
    EXPECT_EQ(text, "http://h/%C3%A4");

    std::string url = "stale";
    EXPECT_TRUE(OV::GP::fileURLOfPathText(url, FilePath("/a b/c.wav")));
    EXPECT_EQ(url, "file://localhost/a%20b/c.wav");
    EXPECT_FALSE(OV::GP::fileURLOfPathText(url, FilePath()));
    EXPECT_EQ(url, "");

    EXPECT_TRUE(OV::GP::escapeURL(url, "file:///a b/\xC3\xA4.wav", false));
    EXPECT_EQ(url, "file://localhost/a%20b/%E4.wav"); // Windows-1252 bytes, as stored texts have them
    EXPECT_TRUE(OV::GP::escapeURL(url, "file:///a%20b", true));
    EXPECT_EQ(url, "file://localhost/a%20b");
    EXPECT_FALSE(OV::GP::escapeURL(url, "", false));
    EXPECT_FALSE(OV::GP::escapeURL(url, "%zz", true));

    std::string target;
    EXPECT_TRUE(OV::GP::setURLText(target, "file:///\xC3\xA4"));
    EXPECT_EQ(target, "file:///%C3%A4");
    EXPECT_FALSE(OV::GP::setURLText(target, std::string("a\0b", 3)));
}

TEST_F(FilePathStreamTest, StoredFormCarriesURLAndSubPath)
{
    const FilePath item("/lib/pack.ovcnt<sounds");
    const std::string bytes = written(item);
    EXPECT_EQ(bytes, header(3, 1, 1) + "file:///lib/pack.ovcnt<sounds" + std::string(1, '\0'));

    // The same paths come back, "<" in folder names included.
    const char* paths[] = {"/lib/pack.ovcnt<sounds", "/lib/x<y/z.wav", "/S\xC3\xA4mples/", "C:/a/b.wav",
                           "//server/share/a.txt", "/"};
    for (const char* text : paths) {
        SCOPED_TRACE(text);
        const FilePath original(text);
        FilePath back("/stale.wav");
        ASSERT_TRUE(readFrom(written(original), back));
        EXPECT_EQ(back, original);
        EXPECT_EQ(back.kind(), original.kind());
    }

    // A sub-path may hold separators: it starts at the first "<" of the stored text.
    FilePath nested;
    ASSERT_TRUE(readFrom(header(3, 1, 1) + "file:///lib/pack.ovcnt<sounds/kick" + std::string(1, '\0'), nested));
    EXPECT_EQ(nested.fullPath(), "/lib/pack.ovcnt");
    EXPECT_EQ(nested.subPath(), "<sounds/kick");

    // Paths without a URL are stored as empty ones.
    EXPECT_EQ(written(FilePath("relative.wav")), header(3, 1, 1) + std::string(1, '\0'));
    EXPECT_EQ(written(FilePath()), header(3, 1, 0) + std::string(1, '\0'));
    // A text the reader would refuse is not written.
    const FilePath huge("/" + std::string(5000, 'a') + ".wav");
    EXPECT_EQ(written(huge), header(3, 1, 1) + std::string(1, '\0'));
}

TEST_F(FilePathStreamTest, ReadsStoredTextsAndRefusesBadOnes)
{
    const std::string nul(1, '\0');
    FilePath path;
    // Kind 0 drops its text; a text that is no file URL leaves the path empty.
    EXPECT_TRUE(readFrom(header(3, 1, 0) + "file:///x.wav" + nul, path));
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(readFrom(header(3, 1, 1) + "C:\\x.wav" + nul, path));
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(readFrom(header(4, 1, 1) + "file://localhost/x.wav" + nul, path));
    EXPECT_EQ(path.fullPath(), "/x.wav");

    // At most 4095 bytes of text.
    EXPECT_TRUE(readFrom(header(3, 1, 1) + "file:///" + std::string(4087, 'a') + nul, path));
    EXPECT_EQ(path.fullPath().size(), 4088u);
    path.setPath("/stale.wav");
    EXPECT_FALSE(readFrom(header(3, 1, 1) + "file:///" + std::string(4088, 'a') + nul, path));
    EXPECT_TRUE(path.isEmpty());
    // Cut streams fail.
    EXPECT_FALSE(readFrom(header(3, 1, 1) + "file:///x.wav", path));
    EXPECT_FALSE(readFrom(header(3, 1, 1).substr(0, 5), path));
    EXPECT_TRUE(path.isEmpty());
}

TEST_F(FilePathStreamTest, ReadsOldForms)
{
    FilePath path;
    // Written on Windows: backslash folders below a drive letter.
    ASSERT_TRUE(readFrom(header(2, 1, 1) + counted("C:") + counted("\\Samples\\") + counted("Kick") + counted(".wav"),
                         path));
    EXPECT_EQ(path.fullPath(), "C:/Samples/Kick.wav");
    EXPECT_EQ(path.kind(), FilePath::kFile);

    // Classic Mac: ":" folders in the Mac code page; the volume has no counterpart.
    ASSERT_TRUE(readFrom(header(2, 2, 1) + counted("Macintosh HD") + counted(":Samples:Dr\x9Fms:") + counted("Kick") +
                             counted(""),
                         path));
    EXPECT_EQ(path.fullPath(), "/Samples/Dr\xC3\xBCms/Kick");
    // Version 1 with "/" separators counts as the Mac form.
    ASSERT_TRUE(readFrom(header(1, 3, 2) + counted("Disk") + counted(":Loops:"), path));
    EXPECT_EQ(path.fullPath(), "/Loops/");
    EXPECT_EQ(path.kind(), FilePath::kFolder);
    // "/" separators from version 2 on.
    ASSERT_TRUE(readFrom(header(2, 3, 2) + counted("Disk") + counted("/Loops/"), path));
    EXPECT_EQ(path.fullPath(), "/Loops/");

    // Kind 0 reads nothing further.
    OV::GP::MemoryStream stream;
    const std::string bytes = header(2, 1, 0) + "\x7F";
    ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    EXPECT_TRUE(path.read(stream));
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(stream.readUInt8(), 0x7F);

    EXPECT_FALSE(readFrom(header(2, 1, 1) + counted("C:") + counted("\\x\\"), path)); // cut
    EXPECT_FALSE(readFrom(header(2, 1, 9), path));                                    // no such kind
}

} // namespace
