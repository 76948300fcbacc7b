// A real instrument whose sample moved: the search finds the file and the load
// plays the found one.

#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/patch/LoadPatch.h"
#include "tessaroui/dialogs/MissingSamplesSearch.h"
#include "tessaroui/dialogs/MissingSamplesSearchThread.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The user half of the load as the missing-samples dialog does it with the
// Browse for folder search, without the dialog.
class MissingLoadSearchingResolver : public MissingFileResolver {
public:
    explicit MissingLoadSearchingResolver(BPath folder)
        : folder_(std::move(folder))
    {
    }
    bool MayShowDialog() override { return true; }
    // Does the whole search before it returns: the thread is started and joined at once, and the
    // found paths go straight into the load's own table. The result tells the load whether every
    // file now has a path. The start folder is not used; the search begins at folder_.
    bool ShowMissingFileDialog(const BPath&, MissingFileTable& table) override
    {
        ++shown;
        MissingSamplesSearch search;
        search.SetEntries(table);
        // Set before the thread starts, since the end of the run clears it.
        search.searching = true;
        MissingSamplesSearchThread thread(&search, 3, folder_, BPath(), false);
        thread.Start();
        thread.Join();
        return search.allResolved;
    }
    void SetLoadCancelled() override { cancelled = true; }

    int shown = 0;
    bool cancelled = false;

private:
    BPath folder_;
};

class MissingSamplesLoadTest : public PatchFileTest {
protected:
    void TearDown() override
    {
        // The resolver is a local of the test, so the load must not keep a pointer to it. Clearing
        // it here also covers a test stopped by an ASSERT.
        SetLoadMissingFileResolver(nullptr);
        PatchFileTest::TearDown();
    }
};

TEST_F(MissingSamplesLoadTest, TheLoadPlaysTheSampleTheSearchFound)
{
    std::filesystem::create_directories(folder_.path() / "samples");
    // The length of 777 frames serves as a mark: the check at the end shows that the moved file's
    // own data was loaded.
    folder_.write("samples/kick.wav", Pcm16WavBytes(777, 1, 44100, [](int i, int) { return (i % 50) * 400; }));
    WriteOneZoneInstrument("solo.qzi", "samples/kick.wav", "solo");
    std::filesystem::create_directories(folder_.path() / "moved/deep");
    // Moved only after the instrument was written, so the instrument still names samples/kick.wav,
    // which is no longer there.
    std::filesystem::rename(folder_.path() / "samples/kick.wav", folder_.path() / "moved/deep/kick.wav");

    MissingLoadSearchingResolver resolver(BPath::FromFileSystemPath(folder_.path() / "moved", true));
    SetLoadMissingFileResolver(&resolver);
    ASSERT_EQ(LoadPatch(engine_.get(), 0, -1, PathOf("solo.qzi"), false, false, false, false, false, nullptr),
              kLoadOk);
    EXPECT_EQ(resolver.shown, 1);
    EXPECT_FALSE(resolver.cancelled);
    BProgram* loaded = engine_->GetRack()->GetProgram(0);
    ASSERT_NE(loaded, nullptr);
    const BSamplePoolItem* sample = loaded->GetZone(0)->GetSample();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->path, PathOf("moved/deep/kick.wav"));
    EXPECT_EQ(sample->info.frameCount, 777);
}

} // namespace
