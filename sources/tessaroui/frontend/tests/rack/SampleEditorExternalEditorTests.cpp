// The wave editor's "Ext. Editor" on the loop page, on a rack a host plays:
// the options' wave editor program (here a small script standing in for
// one) is started on the zone's sample file while the instrument plays on;
// the interface's ticks watch it, and when it has ended the zone reads the
// file it wrote. Refused, with a message, without an editor set and for a
// sample packed into a monolith.

#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"
#include "tessaroui/editor/SESampleLoop.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/frontend/tests/rack/WaveEditorTestSetUp.h"

#include "testing/FifoLine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace sample_editor_external_editor_test {
namespace {


constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 6000;
constexpr int32_t kEditedFrames = 2500;
constexpr const char* kNoEditorSet =
    "you did not yet configure an external wave editor.\nyou can set an external wave editor in the options dialog";

class SampleEditorExternalEditorTest : public rack_test::WaveEditorTest {
protected:
    void SetUp() override
    {
        savedEditor_ = BAppSettings::Get().waveEditorAppPath;
        WaveEditorTest::SetUp();
    }
    void TearDown() override
    {
        // An editor still waiting ends with its line.
        if (editorWaits_) testing_support::sendFifoLine(Fifo().string());
        WaveEditorTest::TearDown();
        BAppSettings::Get().waveEditorAppPath = savedEditor_;
    }
    void WriteInstrument() override
    {
        SaveLoopedZoneInstrument(sample_signals::MakeSignal(kFrames), kRate, "take.wav", "Take", 0, 0);
    }

    std::filesystem::path Fifo() const { return folder.path() / "go"; }
    // The "editor": waits for the test's line, then writes a shorter take
    // over the file it was given.
    void SetScriptAsEditor()
    {
        sample_signals::WriteWav(folder.path() / "edited.wav", sample_signals::MakeSignal(kEditedFrames, 0.25), kRate);
        ASSERT_EQ(mkfifo(Fifo().c_str(), 0600), 0);
        const std::filesystem::path script = folder.path() / "editor.sh";
        std::ofstream(script) << "#!/bin/sh\nread line < '" << Fifo().string() << "'\ncp '"
                              << (folder.path() / "edited.wav").string() << "' \"$1\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        SetWaveEditorAppPath(BPath::FromFileSystemPath(script));
    }
    void OpenLoopPage()
    {
        ASSERT_NO_FATAL_FAILURE(OpenWaveEditorLoopsOff());
        ASSERT_NE(panel->GetLoopPage(), nullptr);
    }
    // Ticks until the panel says the editor is done; a bound for a hung one.
    void TickUntilTheEditorIsDone()
    {
        for (int32_t pass = 0; pass < 4000 && panel->IsExternalEditorRunning(); ++pass) {
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(panel->IsExternalEditorRunning());
    }
    size_t NoteLength(uint32_t length) { return SoundingFrames(size_t(kFrames) + 1000, length); }

    std::string savedEditor_;
    bool editorWaits_ = false;
};

// While the editor is open the instrument plays its old take; once the
// editor ended, the next tick reads the file it wrote: the note plays the
// new, shorter take, and the view says "Sample Updated".
TEST_F(SampleEditorExternalEditorTest, TheTakeTheEditorWroteIsPlayedOnceItEnded)
{
    ASSERT_NO_FATAL_FAILURE(SetScriptAsEditor());
    ASSERT_NO_FATAL_FAILURE(OpenLoopPage());
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel->GetLoopPage(), SESampleLoop::kExternalEditorId));
    editorWaits_ = panel->IsExternalEditorRunning();
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(panel->IsExternalEditorRunning());
    for (int32_t k = 0; k < 5; ++k) Tick();
    EXPECT_TRUE(panel->IsExternalEditorRunning()) << "the editor waits for its line";
    // Heard meanwhile: nothing is held while the editor is open.
    for (const uint32_t length : {1u, 33u, 441u}) EXPECT_NEAR(double(NoteLength(length)), kFrames - 1, 2.0) << length;
    EXPECT_EQ(Program().GetZone(0)->GetSample()->info.frameCount, kFrames);

    testing_support::sendFifoLine(Fifo().string());
    editorWaits_ = false;
    ASSERT_NO_FATAL_FAILURE(TickUntilTheEditorIsDone());
    EXPECT_EQ(Program().GetZone(0)->GetSample()->info.frameCount, kEditedFrames);
    EXPECT_EQ(Program().GetZone(0)->sampleMissing, 0);
    for (const uint32_t length : {1u, 17u, 100u}) EXPECT_NEAR(double(NoteLength(length)), kEditedFrames - 1, 2.0) << length;
    EXPECT_TRUE(messages.empty());
}

// Without a wave editor in the options the user is told where to set one;
// a sample packed into a monolith has no file an editor could open.
TEST_F(SampleEditorExternalEditorTest, WithoutAnEditorOrForAPackedSampleNothingStarts)
{
    ASSERT_NO_FATAL_FAILURE(OpenLoopPage());
    SetWaveEditorAppPath(BPath());
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel->GetLoopPage(), SESampleLoop::kExternalEditorId));
    EXPECT_EQ(messages, std::vector<std::string>{kNoEditorSet});
    EXPECT_FALSE(panel->IsExternalEditorRunning());

    SetWaveEditorAppPath(BPath::FromFileSystemPath("/bin/true"));
    BSamplePoolItem& sample = *Program().GetZone(0)->GetSample();
    const BPath file = sample.path;
    BPath packed;
    ASSERT_TRUE(packed.MakeMonolithPath(BPath::FromFileSystemPath(folder.path() / "Take.qzi"), file.GetFileName()));
    sample.path = packed;
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel->GetLoopPage(), SESampleLoop::kExternalEditorId));
    sample.path = file;
    EXPECT_EQ(messages, std::vector<std::string>{"external editing is not possible for this sample"});
    EXPECT_FALSE(panel->IsExternalEditorRunning());
}

} // namespace
} // namespace sample_editor_external_editor_test
