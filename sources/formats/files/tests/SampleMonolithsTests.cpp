/*
 * Checks how samples are divided into numbered container parts, how a part is written, read back
 * and removed, and which pairs of source and destination folders are accepted. Planning only
 * splits a list of files by size; writing takes one list of samples and the path of one part.
 * WriteSampleMonolith and CheckPackFolders answer with a text that is empty on success, so the
 * tests compare against "" or call empty().
 */
#include "formats/files/BFolderIterator.h"
#include "formats/files/BMonolith.h"
#include "formats/files/SampleMonoliths.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path writeSample(const fs::path& file, size_t bytes)
{
    fs::create_directories(file.parent_path());
    // Only the length matters to these tests; a size of 0 still creates the file, with no content.
    std::ofstream(file, std::ios::binary) << std::string(bytes, 's');
    return file;
}

// The names in a part's "Samples" folder, read through the container reader.
std::vector<std::string> packedNames(const fs::path& part)
{
    BPath inner;
    inner.AddElement("Samples", kPathFolder);
    BPath folder;
    EXPECT_TRUE(folder.MakeMonolithPath(BPath::FromFileSystemPath(part), inner));
    // Names stay in the reader's order and carry their sizes, so a 12-byte a.wav appears as
    // "a.wav:12".
    std::vector<std::string> names;
    BFolderIterator iterator;
    if (iterator.Start(folder) == BFolderIterator::kOk)
        while (iterator.Next() == BFolderIterator::kOk)
            names.push_back(iterator.GetName() + ":" + std::to_string(iterator.GetFileSize()));
    return names;
}

} // namespace

// Sizes in units of the limit's tenth: 1500, 600 and 300 MiB against 2000 MiB
// are 15, 6 and 3 against 20, the same rule with small files.
TEST(SampleMonoliths, PartsCloseWhenTheNextSampleWouldPassTheLimit)
{
    // With a limit of 20, 15 + 6 = 21 closes part 0, and 6 + 3 = 9 stays in part 1. A 25 exceeds
    // the limit even on its own: it closes the still empty part 0, fills part 1, and 2 opens part
    // 2. 10 + 10 = 20 is not over the limit. No samples still give one empty part.
    const struct {
        const char* name;
        std::vector<size_t> sizes;
        std::vector<std::vector<size_t>> parts;
    } cases[] = {
        {"the total restarts with the sample opening a part", {15, 6, 3}, {{15}, {6, 3}}},
        {"the first sample over the limit leaves part 0 empty, and fills a part alone", {25, 2}, {{}, {25}, {2}}},
        {"exactly the limit stays in the part", {10, 10, 1}, {{10, 10}, {1}}},
        {"no sample", {}, {{}}},
    };
    for (const auto& c : cases) {
        testing_support::TempFolder temp;
        std::vector<fs::path> samples;
        for (size_t i = 0; i < c.sizes.size(); ++i)
            samples.push_back(writeSample(temp.path() / ("s" + std::to_string(i) + ".wav"), c.sizes[i]));
        const packaging::SamplePartPlan plan = packaging::PlanSampleParts(samples, 20);
        std::vector<std::vector<size_t>> sizes;
        for (const auto& part : plan.parts) {
            // A list is added even for a part without samples, so empty parts take part in the
            // comparison.
            sizes.emplace_back();
            for (const fs::path& sample : part)
                sizes.back().push_back(size_t(fs::file_size(sample)));
        }
        EXPECT_EQ(sizes, c.parts) << c.name;
        EXPECT_TRUE(plan.failures.empty()) << c.name;
    }
    // A sample that cannot be had is left out and said so.
    const packaging::SamplePartPlan missing = packaging::PlanSampleParts({"/nonexistent/a.wav"}, 20);
    EXPECT_EQ(missing.parts, std::vector<std::vector<fs::path>>{{}});
    ASSERT_EQ(missing.failures.size(), 1u);
    EXPECT_NE(missing.failures[0].find("a.wav"), std::string::npos);
}

TEST(SampleMonoliths, PartsAreWrittenReadBackAndStaleOnesRemoved)
{
    testing_support::TempFolder temp;
    const fs::path destination = temp.path() / "Packed";
    fs::create_directories(destination / "Samples");
    const fs::path a = writeSample(temp.path() / "Src/Samples/a.wav", 12);
    const fs::path b = writeSample(temp.path() / "Src/Samples/Sub/b.aif", 7);
    const fs::path zero = writeSample(temp.path() / "Src/Samples/z.qcw", 0);

    EXPECT_EQ(packaging::SampleMonolithPath(destination, "Lib", 3), destination / "Samples" / "Lib_3.qzx");
    const fs::path part0 = packaging::SampleMonolithPath(destination, "Lib", 0);
    ASSERT_EQ(packaging::WriteSampleMonolith({a, b, zero}, part0), "");
    // b.aif comes from the subfolder Sub but is listed directly in "Samples". Parts are flat,
    // which is why two samples with the same file name clash below.
    EXPECT_EQ(packedNames(part0), (std::vector<std::string>{"a.wav:12", "b.aif:7", "z.qcw:0"}));

    // Two samples of one name cannot share a part; the part is not written.
    const fs::path clash = writeSample(temp.path() / "Src/Samples/Other/a.wav", 3);
    EXPECT_NE(packaging::WriteSampleMonolith({a, clash}, packaging::SampleMonolithPath(destination, "Lib", 1)), "");
    EXPECT_FALSE(fs::exists(packaging::SampleMonolithPath(destination, "Lib", 1)));

    // An earlier run left parts 1 and 2; another name's parts stay.
    for (const char* name : {"Lib_1.qzx", "Lib_2.qzx", "Lib_x.qzx", "Other_1.qzx"})
        std::ofstream(destination / "Samples" / name) << "old";
    // With 1 as the last argument Lib_0 stays while Lib_1 and Lib_2 go, hence the result 2. Lib_x
    // survives because its suffix is not a number.
    EXPECT_EQ(packaging::RemoveStaleSampleParts(destination, "Lib", 1), 2);
    EXPECT_TRUE(fs::exists(part0));
    EXPECT_TRUE(fs::exists(destination / "Samples" / "Lib_x.qzx"));
    EXPECT_TRUE(fs::exists(destination / "Samples" / "Other_1.qzx"));

    // An empty part writes nothing and drops what was there.
    EXPECT_EQ(packaging::WriteSampleMonolith({}, part0), "");
    EXPECT_FALSE(fs::exists(part0));
}

TEST(SampleMonoliths, DestinationMustLieOutsideTheSource)
{
    testing_support::TempFolder temp;
    // Src2 is a sibling whose name merely begins with "Src"; comparing the paths as plain text
    // would wrongly place it inside the source.
    for (const char* folder : {"Src/Inner", "Dest", "Src2"})
        fs::create_directories(temp.path() / folder);
    const struct {
        const char* source;
        const char* destination;
        bool accepted;
    } cases[] = {
        {"Src", "Dest", true},        {"Src", "Src", false},          {"Src", "Src/Inner", false},
        {"Src", "Src/Inner/..", false}, {"Src/Inner", "Src", false},  {"Src", "Src2", true},
        {"Missing", "Dest", false},   {"Src", "Missing", false},      {"", "Dest", false},
    };
    for (const auto& c : cases) {
        // An empty source has to stay an empty path: appending "" to the temporary folder would
        // name that existing folder instead.
        const fs::path source = *c.source ? temp.path() / c.source : fs::path();
        EXPECT_EQ(packaging::CheckPackFolders(source, temp.path() / c.destination).empty(), c.accepted)
            << c.source << " -> " << c.destination;
    }
}
