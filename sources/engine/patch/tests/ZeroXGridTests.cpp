/*
 * Checks which wav file a grid on disk leads to, and that a damaged grid leads to none. Each test
 * writes its grid and any wav files into the fixture's own folder, then compares the path that
 * comes back. An empty path stands for failure, so the wav files present decide what an empty
 * result proves.
 */
#include "engine/patch/ZeroXGrid.h"
#include "TempFolder.h"
#include "ZeroXGridTestFile.h"

#include <gtest/gtest.h>

namespace {

class ZeroXGrid : public testing::Test {
protected:
    std::filesystem::path Grid(const ZeroXGridTestFile& grid, const std::string& name = "loop.zgr")
    {
        folder_.write(name, grid.Bytes());
        return folder_.path() / name;
    }
    // Four bytes are no playable wav; the tests need only a file of that name.
    void Touch(const std::string& name) { folder_.write(name, "RIFF"); }

    testing_support::TempFolder folder_;
};

TEST_F(ZeroXGrid, StoredFolderIsIgnored)
{
    Touch("beat.wav");
    ZeroXGridTestFile grid;
    // No loop.wav exists here, so the fallback to the grid's name cannot produce this result.
    EXPECT_EQ(ReadZeroXGridWavPath(Grid(grid)), folder_.path() / "beat.wav");
    grid.wavPath = "/elsewhere/deep/beat.wav";
    grid.peaks = false;
    EXPECT_EQ(ReadZeroXGridWavPath(Grid(grid)), folder_.path() / "beat.wav");
}

TEST_F(ZeroXGrid, MissingWavFallsBackToTheGridName)
{
    ZeroXGridTestFile grid;
    const auto path = Grid(grid, "groove.zgr");
    EXPECT_TRUE(ReadZeroXGridWavPath(path).empty()); // neither beat.wav nor groove.wav
    Touch("groove.wav");
    EXPECT_EQ(ReadZeroXGridWavPath(path), folder_.path() / "groove.wav");
}

TEST_F(ZeroXGrid, BrokenGridsGiveNoPath)
{
    // Both the stored name and the grid's own name have a wav here, so an empty result comes from
    // the grid's content and not from a missing file.
    Touch("beat.wav");
    Touch("loop.wav");
    struct Case {
        const char* what;
        void (*change)(ZeroXGridTestFile&);
    };
    const Case cases[] = {
        {"mask 0", [](ZeroXGridTestFile& g) { g.mask = 0; }},
        {"reserved word", [](ZeroXGridTestFile& g) { g.reserved = 1; }},
        {"header length", [](ZeroXGridTestFile& g) { g.headerLength = 52; }},
        {"tag", [](ZeroXGridTestFile& g) { g.tag = "Zero-Y Grid"; }},
        {"no wav path", [](ZeroXGridTestFile& g) { g.hasWavPath = false; }},
        {"empty wav path", [](ZeroXGridTestFile& g) { g.wavPath.clear(); }},
        {"folder only", [](ZeroXGridTestFile& g) { g.wavPath = "C:\\Loops\\"; }},
        {"parent name", [](ZeroXGridTestFile& g) { g.wavPath = "x/.."; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZeroXGridTestFile grid;
        c.change(grid);
        EXPECT_TRUE(ReadZeroXGridWavPath(Grid(grid)).empty());
    }
}

TEST_F(ZeroXGrid, CountsPastTheEndAreNotTrusted)
{
    Touch("beat.wav");
    ZeroXGridTestFile grid;
    std::string bytes = grid.Bytes();
    // The position count (after the 55-byte header and the tag) claims 2^30 entries.
    bytes[55 + 9 + 3] = 0x40;
    // The count's top byte turns 3 into 0x40000003. Times 4 bytes that is 2^32 + 12, which in 32
    // bits wraps to 12, the true size of the three positions.
    folder_.write("huge.zgr", bytes);
    EXPECT_TRUE(ReadZeroXGridWavPath(folder_.path() / "huge.zgr").empty());

    const std::string full = grid.Bytes();
    // The cuts fall inside the tag, inside the word "Positions" (55 + 5), and in the wav path,
    // which keeps 14 of its 17 characters.
    for (size_t cut : {size_t{10}, size_t{60}, full.size() - 3}) {
        folder_.write("short.zgr", full.substr(0, cut));
        EXPECT_TRUE(ReadZeroXGridWavPath(folder_.path() / "short.zgr").empty()) << cut;
    }
    EXPECT_TRUE(ReadZeroXGridWavPath(folder_.path() / "absent.zgr").empty());
}

} // namespace
