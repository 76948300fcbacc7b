// Side files of samples and the numbered names of edited samples.

#include "formats/files/SampleSidePaths.h"

#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each kind is given outright instead of being worked out from text, so a case can hold
// combinations such as ".." stored as a folder name or a library placeholder with no name.
BPath Elements(std::initializer_list<std::pair<const char*, uint16_t>> elements)
{
    BPath path;
    for (const auto& [name, kind] : elements)
        path.AddElement(name, kind);
    return path;
}

BPath Windows(const char* text)
{
    BPath path;
    path.SetFromString(text, BPath::kStyleWindows);
    return path;
}

// An empty path becomes the visible text "(empty)", so a refusal can stand in the same expected
// column as a real path.
std::string WindowsText(const BPath& path)
{
    return path.IsEmpty() ? std::string("(empty)") : path.ToString(BPath::kStyleWindows);
}

TEST(SampleSideFilePath, PlainMonolithAndRefusedPaths)
{
    BPath inMonolith;
    ASSERT_TRUE(inMonolith.MakeMonolithPath(Windows("C:\\Lib\\Strings.qzi"), Windows("Samples\\a.wav")));
    BPath escaping;
    // MakeMonolithPath accepts these parent steps, so the refusal expected in the table has to
    // come from GetSampleSideFilePath.
    ASSERT_TRUE(escaping.MakeMonolithPath(Windows("C:\\Lib\\Strings.qzi"),
                                          Elements({{"..", kPathParent}, {"..", kPathParent}, {"a.wav", kPathFile}})));
    BPath dottedName;
    // Here ".." has the kind of an ordinary folder, so a check that looks at the element kind
    // alone would let it through.
    ASSERT_TRUE(dottedName.MakeMonolithPath(Windows("C:\\Lib\\Strings.qzi"),
                                            Elements({{"..", kPathFolder}, {"a.wav", kPathFile}})));

    struct Case {
        const char* what;
        BPath sample;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"plain", Windows("C:\\S\\piano.wav"), "ndx", "C:\\S\\__OV_SMPL_ADD__\\piano.ndx"},
        {"overview", Windows("C:\\S\\piano.aif"), "qov", "C:\\S\\__OV_SMPL_ADD__\\piano.qov"},
        {"no extension", Windows("C:\\S\\piano"), "qov", "C:\\S\\__OV_SMPL_ADD__\\piano.qov"},
        {"monolith", inMonolith, "ndx", "C:\\Lib\\__OV_SMPL_ADD__\\Strings.qzi\\Samples\\a.ndx"},
        {"folder", Elements({{"C", kPathRoot}, {"S", kPathFolder}}), "ndx", "(empty)"},
        {"empty extension", Windows("C:\\S\\piano.wav"), "", "(empty)"},
        {"parent steps in a monolith", escaping, "ndx", "(empty)"},
        {"a name of two dots", dottedName, "ndx", "(empty)"},
        {"library placeholder", Elements({{"", kPathLibrary}, {"a.wav", kPathFile}}), "ndx", "(empty)"},
    };
    // Side files go into a __OV_SMPL_ADD__ folder next to the sample, with the extension replaced
    // or added. For a sample in a monolith, that folder lies beside the monolith and holds the
    // monolith's name as a folder, followed by the inner path.
    for (const Case& c : cases)
        EXPECT_EQ(WindowsText(GetSampleSideFilePath(c.sample, c.extension)), c.expected) << c.what;
}

class UniqueSamplePath : public testing::Test {
protected:
    void Touch(const std::string& name) { std::ofstream(folder_.path() / name) << "x"; }
    // Returns just the file name, or "(none)" when the result has no file system form. The parent
    // check is an EXPECT, so a wrong folder is reported and the name is still compared.
    std::string NameFor(const std::string& wanted)
    {
        const BPath found = MakeUniqueSamplePath(BPath::FromFileSystemPath(folder_.path() / wanted));
        std::filesystem::path onDisk;
        if (!found.ToFileSystemPath(onDisk))
            return "(none)";
        EXPECT_EQ(onDisk.parent_path(), folder_.path());
        return onDisk.filename().string();
    }
    testing_support::TempFolder folder_;
};

TEST_F(UniqueSamplePath, NumbersFromOneAndReplacesAnOldNumber)
{
    EXPECT_EQ(NameFor("cello.wav"), "cello-[1].wav");  // even when cello.wav is not there
    Touch("cello.wav");
    Touch("cello-[1].wav");
    Touch("cello-[2].wav");
    EXPECT_EQ(NameFor("cello.wav"), "cello-[3].wav");
    // The old number is dropped before the search: "cello-[7]" is treated as "cello", 1 and 2 are
    // taken, so the answer is 3 and not 8.
    EXPECT_EQ(NameFor("cello-[7].wav"), "cello-[3].wav");
    EXPECT_EQ(NameFor("viola-[12].aif"), "viola-[1].aif");
    EXPECT_EQ(NameFor("a-b[x]"), "a-b[x]-[1]");  // no digit: the brackets are part of the name
    // A name still being written is not free.
    Touch("cello-[3].wav.~tmp__");
    // cello-[3].wav itself does not exist, but its temporary name does, which is enough to move on
    // to 4.
    EXPECT_EQ(NameFor("cello.wav"), "cello-[4].wav");
}

TEST(UniqueSamplePathInMonolith, GoesToAFolderNamedAfterTheMonolith)
{
    BPath inMonolith;
    ASSERT_TRUE(inMonolith.MakeMonolithPath(Windows("C:\\Lib\\Strings.qzi"), Windows("Samples\\Violins\\v.wav")));
    // The new sample cannot go inside the monolith, so it gets a folder beside it: the dot of
    // "Strings.qzi" turns into an underscore, "Samples" stays and "Violins" is left out.
    EXPECT_EQ(WindowsText(MakeUniqueSamplePath(inMonolith)), "C:\\Lib\\Strings_qzi\\Samples\\v-[1].wav");
}

} // namespace
