#include "FolderTestEnvironment.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BUndoBufferStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Distinct bytes per state, so a restore of the wrong state shows.
std::string StateBytes(size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + static_cast<char>(i % 7));
    return bytes;
}

void WriteFile(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class UndoBufferStoreTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareUndoBufferFolder(); }

    fs::path Temp() const { return GetUndoTempPatchPath().ToFileSystemPath(); }
    fs::path Buffer(int32_t key) const { return GetUndoBufferPath(key).ToFileSystemPath(); }

    void StartWith(int32_t key, const std::string& bytes)
    {
        WriteFile(Temp(), bytes);
        store.Start(key, GetUndoTempPatchPath());
    }
    void Add(int32_t key, const std::string& bytes, int32_t action = 20, int32_t parameter = 0, int32_t value = 0)
    {
        WriteFile(Temp(), bytes);
        store.AddStep(GetUndoTempPatchPath(), action, parameter, value, key);
    }
    void Add(int32_t key, const std::string& bytes, int32_t action, int32_t parameter, int32_t value, bool merge)
    {
        WriteFile(Temp(), bytes);
        store.AddStep(GetUndoTempPatchPath(), action, parameter, value, key, merge);
    }
    // The restored bytes, or none when Restore answered false.
    std::optional<std::string> Restore(int32_t key, int32_t delta)
    {
        if (!store.Restore(key, GetUndoTempPatchPath(), delta)) return std::nullopt;
        return ReadFile(Temp());
    }
    std::vector<int64_t> Offsets(int32_t key) const
    {
        std::vector<int64_t> offsets;
        for (int32_t i = 0; i < store.GetStepCount(key); ++i) offsets.push_back(store.GetStep(key, i)->offset);
        return offsets;
    }

    FolderTestEnvironment env;
    BUndoBufferStore store;
    const std::string base = StateBytes(1000, 'a');
    const std::string s1 = StateBytes(1100, 'b');
    const std::string s2 = StateBytes(1200, 'c');
    const std::string s3 = StateBytes(1300, 'd');
};

TEST_F(UndoBufferStoreTest, FilesLieBelowTheDataFolder)
{
    const fs::path data = env.Root() / "data/Orvelle/Tessaro";
    EXPECT_EQ(Temp(), data / "Undo_tmp.qzi");
    EXPECT_EQ(Buffer(7), data / "UndoBuffers/UndoBuffer0007.bin");
    EXPECT_EQ(Buffer(8191), data / "UndoBuffers/UndoBuffer8191.bin");
    EXPECT_EQ(GetUndoBufferTempPath().ToFileSystemPath(), data / "UndoBuffer.tmp");
}

TEST_F(UndoBufferStoreTest, PrepareEmptiesTheFolderButNotItsSubfolders)
{
    const fs::path folder = Buffer(0).parent_path();
    WriteFile(folder / "UndoBuffer0003.bin", "old");
    fs::create_directories(folder / "keep");
    WriteFile(folder / "keep/inner", "x");
    PrepareUndoBufferFolder();
    EXPECT_FALSE(fs::exists(folder / "UndoBuffer0003.bin"));
    EXPECT_TRUE(fs::exists(folder / "keep/inner"));
}

TEST_F(UndoBufferStoreTest, StepsAppendAndRestoreWalksBothWays)
{
    StartWith(2, base);
    EXPECT_FALSE(fs::exists(Temp())) << "the source is consumed";
    Add(2, s1);
    Add(2, s2);
    Add(2, s3);
    EXPECT_EQ(fs::file_size(Buffer(2)), 4600u);
    EXPECT_EQ(Offsets(2), (std::vector<int64_t>{1000, 2100, 3300}));
    EXPECT_EQ(store.GetPosition(2), 3);
    EXPECT_EQ(ReadFile(Buffer(2)), base + s1 + s2 + s3);

    EXPECT_EQ(Restore(2, -1), s2);
    EXPECT_EQ(Restore(2, -2), base);
    EXPECT_EQ(store.GetPosition(2), 0);
    EXPECT_EQ(Restore(2, -1), std::nullopt);
    EXPECT_EQ(store.GetPosition(2), 0);
    EXPECT_EQ(Restore(2, 3), s3);
    EXPECT_EQ(Restore(2, 1), std::nullopt);
    EXPECT_EQ(Restore(2, 0), std::nullopt);
    EXPECT_EQ(store.GetPosition(2), 3);
    // Deltas that overflow a 32-bit sum are refused, not wrapped.
    EXPECT_EQ(Restore(2, INT32_MAX), std::nullopt);
    EXPECT_EQ(Restore(2, INT32_MIN), std::nullopt);
    EXPECT_EQ(store.GetPosition(2), 3);
}

TEST_F(UndoBufferStoreTest, AStepAfterUndoCutsOffTheRedoStates)
{
    StartWith(0, base);
    Add(0, s1);
    Add(0, s2);
    Add(0, s3);
    ASSERT_EQ(Restore(0, -2), s1);
    const std::string fresh = StateBytes(500, 'x');
    Add(0, fresh);
    EXPECT_EQ(store.GetStepCount(0), 2);
    EXPECT_EQ(Offsets(0), (std::vector<int64_t>{1000, 2100}));
    EXPECT_EQ(store.GetPosition(0), 2);
    EXPECT_EQ(ReadFile(Buffer(0)), base + s1 + fresh);
    EXPECT_EQ(Restore(0, -1), s1);
    EXPECT_EQ(Restore(0, 1), fresh);
}

// A drag is one step holding its last state: undo goes back to before the
// drag and redo to where it ended, never to a state the user passed.
TEST_F(UndoBufferStoreTest, RepeatedSmallActionsCoalesceIntoTheLastState)
{
    struct Case {
        int32_t action;
        int32_t secondParameter;
        int32_t expectedSteps;
    };
    const Case cases[] = {{3, 5, 1}, {3, 6, 2}, {9, 5, 1}, {10, 5, 2}, {12, 5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " parameter " << c.secondParameter);
        StartWith(1, base);
        Add(1, s1, c.action, 5, 7);
        Add(1, s2, c.action, c.secondParameter, 7);
        EXPECT_EQ(store.GetStepCount(1), c.expectedSteps);
        EXPECT_EQ(store.GetPosition(1), c.expectedSteps);
        EXPECT_FALSE(fs::exists(Temp())) << "the source is consumed";
        EXPECT_EQ(ReadFile(Buffer(1)), c.expectedSteps == 1 ? base + s2 : base + s1 + s2);
        EXPECT_EQ(Restore(1, -c.expectedSteps), base);
        EXPECT_EQ(Restore(1, c.expectedSteps), s2);
    }
}

TEST_F(UndoBufferStoreTest, AMergedStepOverwritesTheNewestStateOnly)
{
    StartWith(3, base);
    Add(3, s1, 20);
    Add(3, s3, 0, 4, 1);
    // A shorter last state leaves nothing of the longer one behind.
    Add(3, s2, 0, 4, 1);
    EXPECT_EQ(Offsets(3), (std::vector<int64_t>{1000, 2100}));
    EXPECT_EQ(store.GetStep(3, 1)->size, 1200);
    EXPECT_EQ(ReadFile(Buffer(3)), base + s1 + s2);

    // After an undo the redo state goes first; the drag then merges into the
    // step it went back to only when that is the same drag.
    ASSERT_EQ(Restore(3, -1), s1);
    Add(3, s3, 0, 4, 1);
    EXPECT_EQ(store.GetStepCount(3), 2);
    EXPECT_EQ(ReadFile(Buffer(3)), base + s1 + s3);

    // Any action merges when the caller says so; none does when it says not.
    Add(3, s1, 13, 2, 1, true);
    Add(3, s2, 13, 2, 1, true);
    Add(3, s3, 3, 0, 0, false);
    Add(3, s1, 3, 0, 0, false);
    EXPECT_EQ(store.GetStepCount(3), 5);
    EXPECT_EQ(ReadFile(Buffer(3)), base + s1 + s3 + s2 + s3 + s1);
}

// Each drag is one step: its events merge until it ends, and a state walked
// back to by an undo is finished as well.
TEST_F(UndoBufferStoreTest, AClosedStepTakesNoMoreOfTheSameDrag)
{
    StartWith(4, base);
    Add(4, s1, 0, 4, 1);
    Add(4, s2, 0, 4, 1);
    store.CloseNewestStep(4);
    Add(4, s3, 0, 4, 1);
    EXPECT_EQ(store.GetStepCount(4), 2) << "the second drag of the same knob is a step of its own";
    Add(4, s1, 0, 4, 1);
    EXPECT_EQ(store.GetStepCount(4), 2) << "its own events still merge";
    EXPECT_EQ(ReadFile(Buffer(4)), base + s2 + s1);

    ASSERT_EQ(Restore(4, -1), s2);
    Add(4, s3, 0, 4, 1);
    EXPECT_EQ(store.GetStepCount(4), 2);
    EXPECT_EQ(ReadFile(Buffer(4)), base + s2 + s3) << "the undone-to state stays; the redo state went";
    EXPECT_EQ(Restore(4, -1), s2);

    store.CloseNewestStep(5);
    StartWith(5, base);
    store.CloseNewestStep(5);
    Add(5, s1, 0, 4, 1);
    EXPECT_EQ(store.GetStepCount(5), 1) << "nothing to close at the base";
}

TEST_F(UndoBufferStoreTest, AddStepWithoutEntryAndTheRestoringMarkChangeNothing)
{
    Add(4, s1);
    EXPECT_EQ(store.GetStepCount(4), 0);
    EXPECT_FALSE(fs::exists(Buffer(4)));

    StartWith(4, base);
    Add(4, s1);
    store.SetRestoring(true);
    Add(4, s2);
    StartWith(4, s3);
    store.Remove(4);
    EXPECT_EQ(store.GetStepCount(4), 1);
    EXPECT_EQ(ReadFile(Buffer(4)), base + s1);
    // Restore and the accessors still work while restoring.
    EXPECT_EQ(Restore(4, -1), base);
    EXPECT_EQ(store.GetStep(4, 0)->size, 1100);
    EXPECT_EQ(store.GetStep(4, 1), std::nullopt);
    EXPECT_EQ(store.GetStep(4, -1), std::nullopt);
    EXPECT_EQ(store.GetStep(9, 0), std::nullopt);
    store.Clear();
    EXPECT_FALSE(fs::exists(Buffer(4)));
    store.SetRestoring(false);
}

TEST_F(UndoBufferStoreTest, KeysOutsideTheProgramRangeGetNoBuffer)
{
    for (const int32_t key : {-1, BUndoBufferStore::kKeyLimit}) {
        StartWith(key, base);
        EXPECT_EQ(store.GetPosition(key), 0);
        EXPECT_TRUE(fs::exists(Temp()));
    }
    EXPECT_TRUE(fs::is_empty(Buffer(0).parent_path()));
}

TEST_F(UndoBufferStoreTest, RemoveOneOrEveryKey)
{
    for (const int32_t key : {1, 2, 3}) StartWith(key, base);
    store.Remove(2);
    EXPECT_FALSE(fs::exists(Buffer(2)));
    EXPECT_TRUE(fs::exists(Buffer(1)));
    EXPECT_EQ(Restore(2, 1), std::nullopt);
    store.Remove(-1);
    EXPECT_TRUE(fs::is_empty(Buffer(0).parent_path()));
    EXPECT_EQ(Restore(1, 1), std::nullopt);
}

TEST_F(UndoBufferStoreTest, SwapKeysExchangesEntriesAndFiles)
{
    // Key 1 has a buffer, key 5 has none: the file takes the other name.
    StartWith(1, base);
    Add(1, s1);
    store.SwapKeys(1, 5);
    EXPECT_FALSE(fs::exists(Buffer(1)));
    EXPECT_EQ(ReadFile(Buffer(5)), base + s1);
    EXPECT_EQ(store.GetStepCount(5), 1);
    EXPECT_EQ(store.GetStepCount(1), 0);

    // Both have buffers: they trade places.
    StartWith(1, s3);
    store.SwapKeys(5, 1);
    EXPECT_EQ(ReadFile(Buffer(5)), s3);
    EXPECT_EQ(ReadFile(Buffer(1)), base + s1);
    EXPECT_EQ(Restore(1, -1), base);
    EXPECT_FALSE(fs::exists(GetUndoBufferTempPath().ToFileSystemPath()));

    // The exchange cannot go through its temporary name: files and keys stay together.
    const fs::path blocker = GetUndoBufferTempPath().ToFileSystemPath();
    fs::create_directories(blocker / "inner");
    store.SwapKeys(1, 5);
    EXPECT_EQ(ReadFile(Buffer(5)), s3);
    EXPECT_EQ(ReadFile(Buffer(1)), base + s1);
    EXPECT_EQ(store.GetStepCount(1), 1);
    EXPECT_EQ(store.GetStepCount(5), 0);
}

// Only the second buffer on disk: it moves to the first's name. With neither,
// a stale temporary a crash left never becomes anyone's buffer.
TEST_F(UndoBufferStoreTest, SwapKeysMovesALoneSecondBufferAndLeavesAStaleTemporary)
{
    StartWith(7, base);
    store.SwapKeys(2, 7);
    EXPECT_EQ(ReadFile(Buffer(2)), base);
    EXPECT_FALSE(fs::exists(Buffer(7)));
    EXPECT_TRUE(store.HasHistory(2));
    EXPECT_FALSE(store.HasHistory(7));

    const fs::path stale = GetUndoBufferTempPath().ToFileSystemPath();
    { std::ofstream(stale, std::ios::binary) << "stale"; }
    store.SwapKeys(3, 4);
    EXPECT_FALSE(fs::exists(Buffer(3)));
    EXPECT_FALSE(fs::exists(Buffer(4)));
    EXPECT_EQ(ReadFile(stale), "stale");
}

TEST_F(UndoBufferStoreTest, AFailedRestoreKeepsThePosition)
{
    StartWith(3, base);
    Add(3, s1);
    Add(3, s2);
    // The buffer lost its tail: the state of the last step cannot be read whole.
    fs::resize_file(Buffer(3), 2500);
    EXPECT_EQ(Restore(3, -1), s1);
    EXPECT_EQ(Restore(3, 1), std::nullopt);
    EXPECT_EQ(store.GetPosition(3), 1);

    // A target that cannot be created is refused too.
    const BPath folderTarget = BPath::FromFileSystemPath(env.Root(), false);
    EXPECT_FALSE(store.Restore(3, folderTarget, -1));
    EXPECT_EQ(store.GetPosition(3), 1);
}

TEST_F(UndoBufferStoreTest, AFailedCutBackKeepsTheBufferAndItsSteps)
{
    StartWith(6, base);
    Add(6, s1);
    Add(6, s2);
    ASSERT_EQ(Restore(6, -1), s1);
    // The buffer cannot be opened for the cut (a folder stands in its place,
    // which refuses even a root user).
    const fs::path saved = env.Root() / "saved.bin";
    fs::rename(Buffer(6), saved);
    fs::create_directory(Buffer(6));
    Add(6, s3);
    fs::remove(Buffer(6));
    fs::rename(saved, Buffer(6));
    EXPECT_EQ(store.GetStepCount(6), 2);
    EXPECT_EQ(store.GetPosition(6), 1);
    EXPECT_EQ(ReadFile(Buffer(6)), base + s1 + s2);
    EXPECT_EQ(Restore(6, 1), s2);
}

TEST_F(UndoBufferStoreTest, AMissingSourceAddsNoStep)
{
    StartWith(0, base);
    fs::remove(Temp());
    store.AddStep(GetUndoTempPatchPath(), 20, 0, 0, 0);
    EXPECT_EQ(store.GetStepCount(0), 0);
    EXPECT_EQ(fs::file_size(Buffer(0)), 1000u);
}

// Past the bound in steps or in bytes the oldest states go, the oldest kept
// one becoming the base; the newest state always stays.
TEST_F(UndoBufferStoreTest, TheHistoryKeepsWithinItsBoundDroppingTheOldestFirst)
{
    BAppSettings& settings = BAppSettings::Get();
    const int32_t savedSteps = settings.undoHistorySteps;
    const int32_t savedMegabytes = settings.undoHistoryMegabytes;
    const std::string big = StateBytes(700 * 1024, 'e');
    const std::string bigger = StateBytes(701 * 1024, 'g');
    const std::string huge = StateBytes(1536 * 1024, 'f');
    const struct {
        const char* name;
        int32_t steps, megabytes;
        std::vector<std::string> states; // base, then the steps
        std::vector<std::string> kept;
    } cases[] = {
        {"steps", 2, 1024, {base, s1, s2, s3}, {s1, s2, s3}},
        {"bytes", 1000, 1, {base, big, bigger, s2}, {bigger, s2}},
        {"a state past the bound alone", 1000, 1, {base, s1, huge}, {huge}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.undoHistorySteps = c.steps;
        settings.undoHistoryMegabytes = c.megabytes;
        StartWith(1, c.states[0]);
        for (size_t i = 1; i < c.states.size(); ++i)
            Add(1, c.states[i]);
        std::string file;
        for (const std::string& state : c.kept)
            file += state;
        // Sizes first: a mismatch of megabytes is no message to print.
        const std::string kept = ReadFile(Buffer(1));
        ASSERT_EQ(kept.size(), file.size());
        EXPECT_TRUE(kept == file);
        ASSERT_EQ(store.GetStepCount(1), static_cast<int32_t>(c.kept.size()) - 1);
        EXPECT_EQ(store.GetPosition(1), store.GetStepCount(1));
        // Undo walks back through what is kept down to the new base, no further.
        for (size_t i = c.kept.size() - 1; i-- > 0;)
            EXPECT_TRUE(Restore(1, -1) == c.kept[i]) << i;
        EXPECT_EQ(Restore(1, -1), std::nullopt);
        if (c.kept.size() > 1) {
            EXPECT_TRUE(Restore(1, static_cast<int32_t>(c.kept.size()) - 1) == c.kept.back());
        }
        EXPECT_FALSE(fs::exists(GetUndoBufferTempPath().ToFileSystemPath()));
    }
    settings.undoHistorySteps = savedSteps;
    settings.undoHistoryMegabytes = savedMegabytes;
}

// Start-up begins with no history and no temporary of an earlier run.
TEST_F(UndoBufferStoreTest, PrepareAlsoRemovesTheTemporariesACrashLeft)
{
    WriteFile(Temp(), base);
    WriteFile(GetUndoBufferTempPath().ToFileSystemPath(), s1);
    PrepareUndoBufferFolder();
    EXPECT_FALSE(fs::exists(Temp()));
    EXPECT_FALSE(fs::exists(GetUndoBufferTempPath().ToFileSystemPath()));
}

} // namespace
