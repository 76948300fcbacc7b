// An instrument whose sample lives in a library container (.qzx) is saved and
// loaded back through the load entry point: the load indexes the container and
// writes its side-car, under the progress window when one can be shown.

#include "engine/core/BEngineDialogs.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/MonolithIndex.h"
#include "formats/patch/LoadPatch.h"

#include "formats/patch/tests/PatchFileTestSupport.h"
#include "formats/patch/tests/WindowedDialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <shared_mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace container_index_after_load_tests {

using patch_test::WindowedDialogs;

// Prepares a container holding one sample and an instrument that refers to it, with neither index
// nor side-car present at the start of a test. MonolithIndex and the container paths are shared
// beyond a single engine, so they are cleared on the way in and on the way out to keep tests
// apart.
class ContainerIndexAfterLoad : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        MonolithIndex::Clear();
        ClearContainerPaths();
        // A sine of 0.06 radians per frame, about 421 Hz at 44100, with peak 9000. The 2000 frames
        // are the count a test expects in the loaded sample's info.
        folder_.write("tone.wav", Pcm16WavBytes(2000, 1, 44100, [](int i, int) { return 9000.0 * std::sin(i * 0.06); }));
        BMonolithWriter writer;
        BMonolithFolder* drums = writer.Root().AddFolder("Drums");
        ASSERT_NE(drums, nullptr);
        ASSERT_NE(drums->AddItem(BMonolith::kKindSample, "tone.wav", folder_.path() / "tone.wav", BMonolith::kRecordWav),
                  nullptr);
        ASSERT_EQ(writer.Write(folder_.path() / "lib.qzx", nullptr, 0), BMonolithWriter::kOk);

        BPath inner;
        inner.SetFromString("Drums/tone.wav");
        BPath inside;
        // Joins the container's path with the path inside it, so the zone refers to Drums/tone.wav
        // within lib.qzx and not to the loose tone.wav beside it.
        ASSERT_TRUE(inside.MakeMonolithPath(PathOf("lib.qzx"), inner));
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, inside);
        ASSERT_NE(program, nullptr);
        program->name = "tone";
        scratch.FinishLoad(-1, false, -1, false);
        ASSERT_EQ(Save(scratch, "tone.qzi", 0, 0), PatchSaver::kSaved);

        // As on a machine where the library was just installed: nothing indexed.
        fs::remove(SideCar());
        MonolithIndex::Clear();
        ClearContainerPaths();
    }
    void TearDown() override
    {
        // The dialogs object is a local of the test body and is already destroyed here, so the
        // engine must drop its pointer first. The base TearDown comes last because engine_ is
        // still used above it.
        engine_->SetEngineDialogs(nullptr);
        MonolithIndex::Clear();
        ClearContainerPaths();
        PatchFileTest::TearDown();
    }

    fs::path SideCar() const { return folder_.path() / "lib.qzc"; }
    bool Indexed() const
    {
        // The index is read under its shared lock, which is released on return.
        std::shared_lock lock(MonolithIndex::Lock());
        return MonolithIndex::HasFile(PathOf("lib.qzx"));
    }
    int32_t Load(bool quiet)
    {
        return LoadPatch(engine_.get(), 0, -1, PathOf("tone.qzi"), quiet, false, false, false, false, nullptr);
    }
    // The loaded zone's sample, or null.
    const BSample* LoadedSample() const
    {
        BProgram* program = engine_->GetRack()->GetProgram(0);
        // Null also covers a program whose zone count is not one, so a non-null result confirms
        // the expected shape of the instrument.
        return program != nullptr && program->GetZoneCount() == 1 ? program->GetZone(0)->GetSample() : nullptr;
    }
};

TEST_F(ContainerIndexAfterLoad, AQuietLoadIndexesTheContainerAndWritesItsSideCar)
{
    ASSERT_FALSE(fs::exists(SideCar()));
    ASSERT_EQ(Load(true), kLoadOk);
    ASSERT_NE(LoadedSample(), nullptr);
    EXPECT_EQ(LoadedSample()->path.GetType(), BPath::kTypeMonolith);
    EXPECT_EQ(LoadedSample()->info.frameCount, 2000u);
    EXPECT_TRUE(Indexed());
    EXPECT_TRUE(fs::exists(SideCar()));
    EXPECT_TRUE(IsMonolithIndexCacheCurrent(PathOf("lib.qzx")));
    EXPECT_FALSE(AnyContainerIndexStale());
}

TEST_F(ContainerIndexAfterLoad, WithAWindowTheIndexIsMadeUnderTheProgressWindowOnlyWhenASideCarIsMissing)
{
    WindowedDialogs dialogs;
    engine_->SetEngineDialogs(&dialogs);
    ASSERT_EQ(Load(false), kLoadOk);
    // Comparing the whole list shows that one window was opened, not merely that one was among
    // them.
    EXPECT_EQ(dialogs.titles, std::vector<std::string>{"Progress"});
    EXPECT_TRUE(fs::exists(SideCar()));

    // The side-car is current now: the next load makes none and shows nothing.
    dialogs.titles.clear();
    // The index in memory is dropped but the side-car stays on disk. The missing window is
    // therefore due to the current side-car and not to an index left over from the first load.
    MonolithIndex::Clear();
    ASSERT_EQ(Load(false), kLoadOk);
    EXPECT_TRUE(dialogs.titles.empty());
    EXPECT_NE(LoadedSample(), nullptr);
}

TEST_F(ContainerIndexAfterLoad, ASideCarOlderThanItsContainerIsRewrittenAtTheNextLoad)
{
    ASSERT_EQ(Load(true), kLoadOk);
    const auto container = fs::last_write_time(folder_.path() / "lib.qzx");
    // One minute older than the container is enough to make the side-car stale, which the next
    // assertion confirms before the second load relies on it.
    fs::last_write_time(SideCar(), container - std::chrono::seconds(60));
    ASSERT_FALSE(IsMonolithIndexCacheCurrent(PathOf("lib.qzx")));
    MonolithIndex::Clear();
    ASSERT_EQ(Load(true), kLoadOk);
    EXPECT_TRUE(Indexed());
    EXPECT_TRUE(IsMonolithIndexCacheCurrent(PathOf("lib.qzx")));
    // Equal times are allowed, since the check is that the side-car is no longer older than its
    // container.
    EXPECT_GE(fs::last_write_time(SideCar()), container);
}

} // namespace container_index_after_load_tests
