// The script's detect built-ins end to end: real scripts compiled into an
// instrument of a real engine, zones holding WAV files that sox made, the
// requests run at once in init and queued from a note callback, drained as
// the UI thread's timer would.

#include "engine/core/BEngineNotificationQueue.h"
#include "engine/core/BInstrument.h"
#include "engine/core/BSampleAnalysisRequest.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/processing/tests/RenderingAudioThread.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/SampleFileReader.h"
#include "engine/patch/SamplePlainData.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/scripting/BScriptBridge.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "formats/files/BFile.h"
#include "formats/files/BPath.h"
#include "script/BScriptParser.h"
#include "TempFolder.h"

#include "engine/processing/tests/RenderedOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sample_analysis_request_test {

constexpr int32_t kRate = 48000;

class SampleAnalysisRequests : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineWithSamples::SetUp();
        SetThreads(1);
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program, float(kRate)));
        engine_test::MakeUnityPath(*engine, *program);
    }

    // A WAV file of 32-bit floats that sox synthesises (`synth` its effect).
    std::string SoxWav(const std::string& name, int32_t rate, int32_t channels, const std::string& synth)
    {
        const std::string file = folder.file(name);
        const std::string command = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                    " -e floating-point -b 32 " + file + " " + synth + " 2>" +
                                    folder.file("sox.log");
        EXPECT_EQ(std::system(command.c_str()), 0) << command << ": " << folder.read("sox.log");
        return file;
    }

    // A zone playing the file, its frames read into memory when `resident`
    // (else read from the file on each access); the zone's id.
    int32_t FileZone(const std::string& file, bool resident = true)
    {
        const BPath path = BPath::FromFileSystemPath(file);
        samples.push_back(std::make_unique<BSamplePoolItem>(path, BSample::kFileWav));
        BSamplePoolItem& sample = *samples.back();
        BFile reader;
        EXPECT_EQ(reader.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr), 0);
        EXPECT_EQ(ReadSampleFileInfo(sample.info, reader, BSample::kFileWav, nullptr), kSampleLoaded);
        sample.flags = BSample::kFlagInfoPresent;
        if (resident) {
            EXPECT_EQ(reader.Seek(sample.info.dataOffset, kFileSeekBegin), 0);
            EXPECT_EQ(ReadSamplePlainData(sample, reader), kSampleLoaded);
            sample.flags |= BSample::kFlagDataResident;
        }
        return AddZone(&sample);
    }

    int32_t AddZone(BSamplePoolItem* sample)
    {
        BZone* zone = sample != nullptr ? engine_test::AddSampleZone(*program, *sample) : nullptr;
        if (zone == nullptr) {
            const int32_t index = program->AddZone(0);
            zone = program->GetZone(index);
        }
        program->AssignZoneId(*zone);
        program->RebuildKeyZoneTable();
        return zone->uniqueID;
    }

    void Compile(const std::string& text)
    {
        program->GetScriptSlot(0)->text = text.c_str();
        program->GetScriptSlot(0)->applyPending = true;
        engine->RecompileScripts(program->GetProgramIndex(), false);
        ASSERT_NE(Script(), nullptr);
        ASSERT_EQ(program->GetScriptSlot(0)->compileError, "") << text;
    }

    BScriptParser* Script() { return program->GetScriptEngine(0); }

    double Real(const char* name, int32_t index = 0)
    {
        double value = 0.0;
        EXPECT_TRUE(Script()->ReadRealByName(name, index, value)) << name;
        return value;
    }
    int32_t Int(const char* name, int32_t index = 0)
    {
        int32_t value = 0;
        EXPECT_TRUE(Script()->ReadIntByName(name, index, value)) << name;
        return value;
    }

    // One note played through the host's buffer entry: the note callback runs.
    void PlayNote(int32_t key = 60)
    {
        engine->QueueMidiEvent(0x90, key, 100, 0, 0);
        rendered_output::RenderLeft(*engine, 441, 441);
    }

    // The UI thread's drain, then the analyses it handed on, while this
    // thread goes on rendering as the audio thread: their results reach the
    // script between two blocks.
    void Drain()
    {
        engine->GetNotificationQueue()->Drain();
        WaitForAnalyses();
    }
    void WaitForAnalyses()
    {
        while (!BEngineTestAccess::SampleAnalysesDone(*engine))
            rendered_output::RenderLeft(*engine, 64, 64);
    }

    testing_support::TempFolder folder;
};

std::string Id(int32_t zoneId)
{
    return std::to_string(zoneId);
}

TEST_F(SampleAnalysisRequests, InInitThePitchOfAn440HzSineIsMidiNote69AtOnce)
{
    const int32_t zone = FileZone(SoxWav("a4.wav", 44100, 2, "synth 0.6 sine 440"));
    ASSERT_NO_FATAL_FAILURE(Compile("on init\ndeclare ~pitch := -1.0\ndetect_pitch(" + Id(zone) +
                                    ", ~pitch)\nend on\n"));
    EXPECT_NEAR(Real("~pitch"), 69.0, 0.01);
}

TEST_F(SampleAnalysisRequests, InInitTheThreeLevelsOfAFullScale1kHzSine)
{
    const int32_t zone = FileZone(SoxWav("1k.wav", 48000, 1, "synth 1 sine 1000"));
    ASSERT_NO_FATAL_FAILURE(Compile("on init\ndeclare ~rms\ndeclare ~peak := -100.0\ndeclare ?loud[2]\n"
                                    "detect_rms(" + Id(zone) + ", ~rms)\n"
                                    "detect_peak(" + Id(zone) + ", ~peak)\n"
                                    "detect_loudness(" + Id(zone) + ", ?loud[1])\nend on\n"));
    EXPECT_NEAR(Real("~rms"), -3.0103, 0.001);
    EXPECT_NEAR(Real("~peak"), 0.0, 0.001);
    EXPECT_NEAR(Real("?loud", 1), -3.04, 0.05);
    EXPECT_EQ(Real("?loud", 0), 0.0);
}

// In a note callback the call answers an id at once; the variable keeps its
// value until the UI thread's drain, then async_complete runs once with the id.
TEST_F(SampleAnalysisRequests, InANoteCallbackTheResultArrivesAtTheDrainThenAsyncCompleteRunsOnce)
{
    const int32_t zone = FileZone(SoxWav("a4.wav", 44100, 2, "synth 0.6 sine 440"));
    ASSERT_NO_FATAL_FAILURE(Compile("on init\ndeclare ~pitch := 5.0\ndeclare $id := 0\ndeclare $done := 0\n"
                                    "declare $doneId := 0\ndeclare $status := -1\nend on\n"
                                    "on note\n$id := detect_pitch(" + Id(zone) + ", ~pitch)\nend on\n"
                                    "on async_complete\ninc($done)\n$doneId := $OV_ASYNC_ID\n"
                                    "$status := $OV_ASYNC_EXIT_STATUS\nend on\n"));
    PlayNote();
    const int32_t id = Int("$id");
    EXPECT_GT(id, 0);
    EXPECT_EQ(Real("~pitch"), 5.0);
    EXPECT_EQ(Int("$done"), 0);

    Drain();
    EXPECT_NEAR(Real("~pitch"), 69.0, 0.01);
    EXPECT_EQ(Int("$done"), 1);
    EXPECT_EQ(Int("$doneId"), id);
    EXPECT_EQ(Int("$status"), 1);
    Drain();
    EXPECT_EQ(Int("$done"), 1);

    // A second note: a new id.
    PlayNote(62);
    EXPECT_GT(Int("$id"), id);
    Drain();
    EXPECT_EQ(Int("$done"), 2);
    EXPECT_EQ(Int("$doneId"), Int("$id"));
}

// The drain hands a queued request on and returns: the UI thread never waits
// for a sample to be read and analysed, here not even for an editor that
// holds the instrument's slot.
TEST_F(SampleAnalysisRequests, TheDrainReturnsWhileTheAnalysisWaitsForTheSlot)
{
    const int32_t zone = FileZone(SoxWav("a4.wav", 44100, 2, "synth 0.6 sine 440"));
    ASSERT_NO_FATAL_FAILURE(Compile("on init\ndeclare ~pitch := 5.0\ndeclare $id := 0\ndeclare $done := 0\nend on\n"
                                    "on note\n$id := detect_pitch(" + Id(zone) + ", ~pitch)\nend on\n"
                                    "on async_complete\ninc($done)\nend on\n"));
    PlayNote();
    ASSERT_GT(Int("$id"), 0);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread editor([&] {
        BProcessingLocks::SlotGuard guard(engine->GetProcessingLocks(),
                                          BProcessingLocks::GuardedSlotOf(program->GetProgramIndex()));
        held = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    engine->GetNotificationQueue()->Drain();
    EXPECT_EQ(Real("~pitch"), 5.0);
    EXPECT_EQ(Int("$done"), 0);
    release = true;
    editor.join();
    WaitForAnalyses();
    EXPECT_NEAR(Real("~pitch"), 69.0, 0.01);
    EXPECT_EQ(Int("$done"), 1);
}

// The drain on the UI thread while the audio thread renders: the result and
// the completion reach the script between two of its blocks.
TEST_F(SampleAnalysisRequests, TheDrainBesideARunningAudioThreadCompletesBetweenBlocks)
{
    const int32_t zone = FileZone(SoxWav("a4.wav", 44100, 2, "synth 0.6 sine 440"));
    ASSERT_NO_FATAL_FAILURE(Compile("on init\ndeclare ~pitch := 5.0\ndeclare $id := 0\ndeclare $done := 0\n"
                                    "declare $doneId := 0\nend on\n"
                                    "on note\n$id := detect_pitch(" + Id(zone) + ", ~pitch)\nend on\n"
                                    "on async_complete\ninc($done)\n$doneId := $OV_ASYNC_ID\nend on\n"));
    PlayNote();
    const int32_t id = Int("$id");
    ASSERT_GT(id, 0);

    engine_test::RenderingAudioThread audio(*engine);
    audio.WaitForBlocks(2);
    // The UI thread drains; the audio thread above serves the analysis.
    engine->GetNotificationQueue()->Drain();
    while (!BEngineTestAccess::SampleAnalysesDone(*engine))
        std::this_thread::yield();
    audio.WaitForBlocks(2);
    audio.Stop();

    EXPECT_NEAR(Real("~pitch"), 69.0, 0.01);
    EXPECT_EQ(Int("$done"), 1);
    EXPECT_EQ(Int("$doneId"), id);
}

// What the handler answers and stores for the cases a script can meet.
TEST_F(SampleAnalysisRequests, ZonesWithoutUsableSamplesStoreTheSentinels)
{
    const int32_t empty = AddZone(nullptr);
    const std::string gone = SoxWav("gone.wav", 48000, 1, "synth 0.5 sine 440");
    const int32_t vanished = FileZone(gone, false);
    std::filesystem::remove(gone);
    // The file readers refuse a file without frames: a sample of 0 frames held in memory.
    BSamplePoolItem& none = NewSample();
    none.info.channelCount = 1;
    none.info.sampleRate = kRate;
    none.info.frameCount = 0;
    const int32_t silent = AddZone(&none);
    ASSERT_NO_FATAL_FAILURE(Compile("on init\ndeclare ?pitch[3]\ndeclare ?rms[3]\ndeclare %kind[3] := (5, 5, 5)\n"
                                    "detect_pitch(" + Id(empty) + ", ?pitch[0])\n"
                                    "detect_rms(" + Id(empty) + ", ?rms[0])\n"
                                    "detect_instrument_type(" + Id(empty) + ", %kind[0])\n"
                                    "detect_pitch(" + Id(vanished) + ", ?pitch[1])\n"
                                    "detect_drum_type(" + Id(vanished) + ", %kind[1])\n"
                                    "detect_rms(" + Id(silent) + ", ?rms[2])\n"
                                    "detect_sample_type(" + Id(silent) + ", %kind[2])\nend on\n"));
    for (int32_t i : {0, 1})
        EXPECT_EQ(Real("?pitch", i), 1000000.0) << i;
    for (int32_t i : {0, 2})
        EXPECT_EQ(Real("?rms", i), 1000000.0) << i;
    for (int32_t i : {0, 1, 2})
        EXPECT_EQ(Int("%kind", i), -1) << i;

    const int32_t variable = Script()->FindVariable("?pitch");
    const int32_t index = program->GetProgramIndex();
    EXPECT_FALSE(RunSampleAnalysisRequest(*engine, 513, index, 0, -1, 0, variable, 2));
    EXPECT_FALSE(RunSampleAnalysisRequest(*engine, 513, index, 0, -1, 1, variable, 2));
}

TEST_F(SampleAnalysisRequests, AnArrayElementOutsideTheArrayStoresNothing)
{
    const int32_t zone = FileZone(SoxWav("1k.wav", 48000, 1, "synth 1 sine 1000"));
    ASSERT_NO_FATAL_FAILURE(
        Compile("on init\ndeclare ?peak[5] := (7.0, 7.0, 7.0, 7.0, 7.0)\ndeclare $kind := 5\nend on\n"));
    const int32_t variable = Script()->FindVariable("?peak");
    const int32_t index = program->GetProgramIndex();
    const int32_t zoneIndex = 0;
    ASSERT_EQ(program->GetZone(zoneIndex)->uniqueID, zone);
    EXPECT_FALSE(RunSampleAnalysisRequest(*engine, 515, index, 0, -1, zoneIndex, variable, 5));
    EXPECT_FALSE(RunSampleAnalysisRequest(*engine, 515, index, 0, -1, zoneIndex, variable, -2));
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Real("?peak", i), 7.0) << i;
    EXPECT_TRUE(RunSampleAnalysisRequest(*engine, 515, index, 0, -1, zoneIndex, variable, 4));
    EXPECT_NEAR(Real("?peak", 4), 0.0, 0.001);
    EXPECT_EQ(Real("?peak", 3), 7.0);
    // The multi scripts have no zones; an integer variable takes no level.
    EXPECT_FALSE(RunSampleAnalysisRequest(*engine, 515, -1, 0, -1, zoneIndex, variable, 4));
    EXPECT_FALSE(RunSampleAnalysisRequest(*engine, 515, index, 0, -1, zoneIndex, Script()->FindVariable("$kind"), -1));
}

// The class requests in init: a sounding sample gets a class of each
// classifier's range, a silent one none.
TEST_F(SampleAnalysisRequests, InInitTheClassRequestsAnswerAClassOfTheirRangeAndNoneForSilence)
{
    const int32_t tone = FileZone(SoxWav("tone.wav", 44100, 2, "synth 1 sawtooth 220 fade 0.01 1 0.3"));
    const int32_t silent = FileZone(SoxWav("silent.wav", 44100, 1, "trim 0 1"));
    ASSERT_NO_FATAL_FAILURE(Compile("on init\ndeclare %kind[6] := (9, 9, 9, 9, 9, 9)\n"
                                    "detect_instrument_type(" + Id(tone) + ", %kind[0])\n"
                                    "detect_drum_type(" + Id(tone) + ", %kind[1])\n"
                                    "detect_sample_type(" + Id(tone) + ", %kind[2])\n"
                                    "detect_instrument_type(" + Id(silent) + ", %kind[3])\n"
                                    "detect_drum_type(" + Id(silent) + ", %kind[4])\n"
                                    "detect_sample_type(" + Id(silent) + ", %kind[5])\nend on\n"));
    const int32_t classes[3] = {12, 10, 2};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_GE(Int("%kind", i), 0) << i;
        EXPECT_LT(Int("%kind", i), classes[i]) << i;
        EXPECT_EQ(Int("%kind", i + 3), -1) << i;
    }
}

// A queued request whose script went away or was compiled anew answers
// nothing into whatever runs there now.
TEST_F(SampleAnalysisRequests, AQueuedRequestOfAReplacedScriptStoresNothing)
{
    const int32_t zone = FileZone(SoxWav("a4.wav", 44100, 1, "synth 0.6 sine 440"));
    const std::string text = "on init\ndeclare ~pitch := 5.0\ndeclare $id := 0\ndeclare $done := 0\nend on\n"
                             "on note\n$id := detect_pitch(" + Id(zone) + ", ~pitch)\nend on\n"
                             "on async_complete\ninc($done)\nend on\n";
    ASSERT_NO_FATAL_FAILURE(Compile(text));
    PlayNote();
    ASSERT_GT(Int("$id"), 0);
    // The same text compiled again: a new script with the same variables.
    ASSERT_NO_FATAL_FAILURE(Compile(text));
    Drain();
    EXPECT_EQ(Real("~pitch"), 5.0);
    EXPECT_EQ(Int("$done"), 0);

    PlayNote();
    ASSERT_GT(Int("$id"), 0);
    // The instrument's slot emptied before the drain.
    const int32_t index = program->GetProgramIndex();
    ASSERT_EQ(engine->RemoveProgram(index), 0);
    program = nullptr;
    ASSERT_EQ(engine->GetProgram(index), nullptr);
    Drain();
}

TEST_F(SampleAnalysisRequests, ARequestThatFindsTheRingFullAnswersMinusOne)
{
    const int32_t zone = FileZone(SoxWav("a4.wav", 44100, 1, "synth 0.6 sine 440"));
    ASSERT_NO_FATAL_FAILURE(Compile("on init\ndeclare ~pitch := 5.0\ndeclare $id := 0\ndeclare $done := 0\nend on\n"
                                    "on note\n$id := detect_pitch(" + Id(zone) + ", ~pitch)\nend on\n"
                                    "on async_complete\ninc($done)\nend on\n"));
    BEngineNotification filler;
    filler.kind = 401;
    while (engine->GetNotificationQueue()->Push(filler)) {
    }
    PlayNote();
    EXPECT_EQ(Int("$id"), -1);
    Drain();
    EXPECT_EQ(Real("~pitch"), 5.0);
    EXPECT_EQ(Int("$done"), 0);
}

} // namespace sample_analysis_request_test
