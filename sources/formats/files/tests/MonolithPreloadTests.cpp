// Preloading reads the directories of the known sample containers into the
// index, and only theirs.
#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/MonolithIndex.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <shared_mutex>
#include <string>

namespace {

// Asks the index under its shared lock, which is held just for this call so that it can't block
// the indexing between two checks.
bool preloadIndexHolds(const std::string& file)
{
    std::shared_lock lock(MonolithIndex::Lock());
    return MonolithIndex::HasFile(BPath::FromFileSystemPath(file));
}

} // namespace

TEST(MonolithPreloadTest, LoadsTheDirectoriesOfKnownSampleContainersOnly)
{
    MonolithIndex::Clear();
    ClearContainerPaths();
    testing_support::TempFolder folder;
    folder.write("a", std::string(10, 'a'));
    // All four are valid containers, but "unknown.qzx" is never registered below. It shows that
    // preloading follows the list of known paths and not the folder's contents.
    for (const char* name : {"one.qzx", "two.QZX", "kit.qzs", "unknown.qzx"}) {
        BMonolithWriter writer;
        ASSERT_NE(writer.Root().AddItem(BMonolith::kKindSample, "A.wav", folder.file("a"), BMonolith::kRecordWav),
                  nullptr);
        ASSERT_EQ(writer.Write(folder.file(name), nullptr, 0), BMonolithWriter::kOk);
    }
    folder.write("damaged.qzx", "not a monolith");
    MonolithIndex::Clear(); // the writer indexed what it wrote
    // The registered names include one of another extension, one with bytes that are no container
    // and one that doesn't exist; none of these may enter the index.
    for (const char* name : {"one.qzx", "two.QZX", "kit.qzs", "damaged.qzx", "missing.qzx"})
        RegisterContainerPath(BPath::FromFileSystemPath(folder.file(name)), 1);

    IndexRegisteredContainers();
    EXPECT_TRUE(preloadIndexHolds(folder.file("one.qzx")));
    // The extension is matched without regard to case.
    EXPECT_TRUE(preloadIndexHolds(folder.file("two.QZX")));
    EXPECT_FALSE(preloadIndexHolds(folder.file("kit.qzs")));     // not a sample container
    EXPECT_FALSE(preloadIndexHolds(folder.file("unknown.qzx"))); // not known
    EXPECT_FALSE(preloadIndexHolds(folder.file("damaged.qzx")));
    EXPECT_FALSE(preloadIndexHolds(folder.file("missing.qzx")));

    // A second run leaves what is there.
    IndexRegisteredContainers();
    EXPECT_TRUE(preloadIndexHolds(folder.file("one.qzx")));
    // The index and the known paths outlive this test, so they are emptied for the ones after it.
    MonolithIndex::Clear();
    ClearContainerPaths();
}
