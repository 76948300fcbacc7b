// Patch loads run as progress jobs on the worker: the window set up for the
// load, the instrument in its slot and the load's result in the record.

#include "PatchFileTestSupport.h"

#include "engine/core/BEngineDialogs.h"
#include "engine/core/BEngineTypes.h"
#include "engine/core/tests/RecordingProgressFrontend.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchLoadJobs.h"
#include "formats/patch/SlotFileIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace patch_load_jobs_test {

class PatchLoadJobs : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        folder_.write("tone.wav", Pcm16WavBytes(2000, 1, 44100, [](int i, int) { return (i % 100) * 50; }));
        dialogs_.SetProgressFrontend(&progress_);
    }

    BEngineDialogs dialogs_;
    engine_test::RecordingProgressFrontend progress_;
};

// A file load and a binary load each place the instrument in their slot;
// only the binary load sets the window up (activity 9); a missing file
// gives the load's own result.
TEST_F(PatchLoadJobs, FileLoadsRunOnTheWorkerAndStoreTheLoadsResult)
{
    ASSERT_NO_FATAL_FAILURE(WriteOneZoneInstrument("piano.qzi", "tone.wav", "Piano"));
    PatchFileLoadJob job;
    job.engine = engine_.get();
    job.slotIndex = 0;
    job.path = PathOf("piano.qzi");
    job.quiet = true;
    dialogs_.RunWithProgress(RunPatchFileLoadJob, &job, "Progress");
    EXPECT_EQ(job.result, kLoadOk);
    ASSERT_NE(engine_->GetProgram(0), nullptr);
    EXPECT_EQ(engine_->GetProgram(0)->GetZoneCount(), 1);
    EXPECT_EQ(progress_.activity, 0);

    job.slotIndex = 128;
    dialogs_.RunWithProgress(RunBinaryPatchLoadJob, &job, "Progress");
    EXPECT_EQ(job.result, kLoadOk);
    ASSERT_NE(engine_->GetProgram(128), nullptr);
    EXPECT_EQ(progress_.activity, 9);
    const std::vector<std::string> calls = progress_.TakeCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "SetRowCount 1 1");
    EXPECT_EQ(calls[1], "SetTitle Loading Patch ...");

    job.slotIndex = 256;
    job.path = PathOf("gone.qzi");
    dialogs_.RunWithProgress(RunBinaryPatchLoadJob, &job, "Progress");
    EXPECT_NE(job.result, kLoadOk);
    EXPECT_EQ(engine_->GetProgram(256), nullptr);
}

// Bytes that hold no multi leave the rack as it was and say so; a record
// without bytes reads nothing.
TEST_F(PatchLoadJobs, AMemoryLoadOfNoMultiFailsAndChangesNothing)
{
    const std::string junk = "no multi in here";
    BTs2PatchParser parser(engine_.get());
    MemoryPatchLoadJob job;
    job.parser = &parser;
    job.data = junk.data();
    job.length = uint32_t(junk.size());
    dialogs_.RunWithProgress(RunMemoryPatchLoadJob, &job, "Tessaro");
    EXPECT_NE(job.result, 0);
    EXPECT_EQ(engine_->GetProgram(0), nullptr);
    constexpr int32_t kActivityLoadingMulti = 6;
    EXPECT_EQ(progress_.activity, kActivityLoadingMulti) << "the reader set the window up";
    EXPECT_EQ(parser.progress, nullptr) << "the window's progress is the job's only";

    job.data = nullptr;
    job.result = 0;
    RunMemoryPatchLoadJob(nullptr, &job);
    EXPECT_EQ(job.result, 2);
}

// An instrument file loaded into a slot as the browser and the load command
// load it: a current-format file runs as the binary load job, its reader's
// progress shows on the window's first bar, and the window's cancel stops
// the read with the slot left empty.
TEST_F(PatchLoadJobs, ALoadIntoASlotShowsTheReadersProgressAndStopsOnCancel)
{
    ASSERT_NO_FATAL_FAILURE(WriteOneZoneInstrument("piano.qzi", "tone.wav", "Piano"));
    InstallSlotFileIO();
    engine_->SetEngineDialogs(&dialogs_);
    EXPECT_EQ(engine_->LoadInstrument(0, 0, PathOf("piano.qzi"), BEngineTypes::kLoadAskingWithProgress), 0);
    ASSERT_NE(engine_->GetProgram(0), nullptr);
    EXPECT_EQ(engine_->GetProgram(0)->GetZoneCount(), 1);
    EXPECT_EQ(progress_.activity, 9);
    const std::vector<std::string> calls = progress_.TakeCalls();
    const auto shown = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
        return call.rfind("SetProgress 0:", 0) == 0 && call.find("piano") != std::string::npos;
    });
    EXPECT_NE(shown, calls.end()) << testing::PrintToString(calls);

    progress_.AnswerCancel({true});
    EXPECT_NE(engine_->LoadInstrument(128, 0, PathOf("piano.qzi"), BEngineTypes::kLoadAskingWithProgress), 0);
    EXPECT_EQ(engine_->GetProgram(128), nullptr);
    engine_->SetEngineDialogs(nullptr);
}

} // namespace patch_load_jobs_test
