/*
 * Tests that write samples and whole patches to disk through the real engine, then compare the
 * files, the zones and the engine's counters with what is expected. The first fixture loads
 * generated WAV files into zones, collects them in a write list and writes them to an "out"
 * folder; a recording progress object notes the reports and can ask to cancel. The second fixture
 * reuses those helpers for the save entry points and checks result codes, busy and lock counts,
 * and what a cancelled or failed save leaves behind. Engine, settings and usage counts outlive
 * single steps, so tests restore settings or compare with values read beforehand.
 */
#include "formats/patch/SampleWriting.h"

#include "engine/core/BEngine.h"
#include "engine/core/BEngineGuards.h"
#include "engine/processing/BWorkerThread.h"
#include "engine/core/VUXProgressDialogFrontend.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/codec/tests/CompressedCodecTestSupport.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/tests/PatchFileTestSupport.h"
#include "formats/serialization/ProgressGlue.h"
#include "testing/CommandOutput.h"
#include "usagedata/UsageTimeTracker.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace sample_writing_tests {

namespace fs = std::filesystem;

// A mono sawtooth whose values stay between -15000 and 14999, so nothing clips. Different steps
// give different content: at step 23, frame 1 is -14977 and frame 1299 is 29877 - 15000 = 14877.
std::string ToneWav(int frames, int step) { return Pcm16WavBytes(frames, 1, 44100, [step](int i, int) { return (i * step) % 30000 - 15000; }); }

// The 16-bit frames sox decodes from a file, as raw bytes.
std::string SoxFrames(const fs::path& file)
{
    // A command that yields no value becomes an empty string, so a comparison of two results
    // should be backed by a length check on at least one of them.
    return testing_support::CommandOutput("sox -q \"" + file.string() + "\" -t raw -e signed -b 16 - 2>/dev/null")
        .value_or(std::string{});
}

// Records what the writer reports; asks to cancel at the given poll (1-based, 0 never).
class RecordingProgress : public VUXProgressDialogFrontend {
public:
    void AddPathLine(const BPath& path) override { lines.push_back(PatchSaver::LastName(path)); }
    void SetProgress(const double values[kRows], const char* const texts[kRows], int32_t) override
    {
        // The text may be null and is then skipped, while the fraction is stored on each call. The
        // two lists can therefore differ in length.
        if (texts[0] != nullptr)
            reports.emplace_back(texts[0]);
        fractions.push_back(values[0]);
    }
    // Only polls for row 0 are counted, because the && stops before the increment for other rows.
    // The equality makes the request true exactly once, and with cancelAtPoll at 0 it is never
    // true, since the first counted poll is already 1.
    bool TakeCancelRequest(int32_t row) override { return row == 0 && ++polls == cancelAtPoll; }

    int32_t cancelAtPoll = 0;
    int32_t polls = 0;
    std::vector<std::string> lines;
    std::vector<std::string> reports;
    std::vector<double> fractions;
};

class SampleWritingTest : public PatchFileTest {
protected:
    void TearDown() override
    {
        // A test may change these settings, which would otherwise carry over into later tests of
        // the same process.
        BAppSettings::Get().saveVolatileSamples = true;
        BAppSettings::Get().volatileSamplesPath = "@";
        PatchFileTest::TearDown();
    }

    // A zone of a new group of the instrument at slot 0 playing the file.
    BZone* AddZone(const std::string& sample)
    {
        // The instrument is created on the first call and reused afterwards, so several calls
        // build one instrument with one group per zone.
        BProgram* program = engine_->GetRack()->GetProgram(0);
        if (program == nullptr)
            program = engine_->GetRack()->CreateProgram(0);
        const int32_t group = program->AddGroup();
        BZone* zone = program->GetZone(program->AddZone(group));
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. The zone is returned even when loading failed.
        EXPECT_EQ(LoadZoneSample(nullptr, nullptr, *zone, PathOf(sample), false, true, nullptr, nullptr, false), 0)
            << sample;
        return zone;
    }

    int32_t Write(BSampleWriteList& list, VUXProgressDialogFrontend* progress, bool compress = false)
    {
        // Impulse responses and wallpapers stay empty here, so the result depends on the entries
        // of the list alone.
        std::vector<BSampleWriteList::IrReference*> irs;
        std::vector<BProgram*> wallpapers;
        return WriteSampleFiles(PathOf("out/"), false, list, irs, wallpapers, progress, compress, false);
    }

    std::vector<std::string> FilesIn(const std::string& folder)
    {
        std::vector<std::string> names;
        // With the error code, a folder that doesn't exist gives an empty list instead of an
        // exception.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder_.path() / folder, ec))
            names.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Two files share the name kick.wav but differ in length and content, and a third zone plays the
// first file again. This covers both the renaming of clashing targets and the sharing of one
// source.
TEST_F(SampleWritingTest, SamplesOfOneNameKeepApartAndTheZonesPlayTheCopies)
{
    fs::create_directories(folder_.path() / "a");
    fs::create_directories(folder_.path() / "b");
    fs::create_directories(folder_.path() / "out");
    folder_.write("a/kick.wav", ToneWav(300, 37));
    folder_.write("b/kick.wav", ToneWav(500, 91));
    BZone* first = AddZone("a/kick.wav");
    BZone* second = AddZone("b/kick.wav");
    BZone* shared = AddZone("a/kick.wav");
    BSampleWriteList list;
    for (BZone* zone : {first, second, shared})
        list.AddZone(zone, zone->GetSample()->path);
    // Three zones give two entries: the list groups zones by source path, so first and shared end
    // up in the same one.
    ASSERT_EQ(list.Entries().size(), 2u);

    RecordingProgress progress;
    ASSERT_EQ(Write(list, &progress), 0);
    EXPECT_EQ(progress.activity, 14);
    EXPECT_EQ(progress.reports, (std::vector<std::string>{"writing sample 1 / 2", "writing sample 2 / 2"}));
    // Progress is the count of finished samples over the total, given before each sample: 0 / 2,
    // then 1 / 2. No closing 1.0 is reported.
    EXPECT_EQ(progress.fractions, (std::vector<double>{0.0, 0.5}));
    EXPECT_EQ(progress.lines, (std::vector<std::string>{"kick.wav", "kick 1.wav"}));
    // "kick 1.wav" sorts first because a space comes before a dot.
    EXPECT_EQ(FilesIn("out"), (std::vector<std::string>{"kick 1.wav", "kick.wav"}));
    // Plain copies decode as their sources do.
    EXPECT_EQ(SoxFrames(folder_.path() / "out/kick.wav"), SoxFrames(folder_.path() / "a/kick.wav"));
    EXPECT_EQ(SoxFrames(folder_.path() / "out/kick 1.wav"), SoxFrames(folder_.path() / "b/kick.wav"));
    // 500 mono frames of 2 bytes make 1000 bytes. This also shows that sox really decoded
    // something and that the comparison above isn't between two empty strings.
    EXPECT_EQ(SoxFrames(folder_.path() / "out/kick 1.wav").size(), 1000u);
    EXPECT_EQ(list.Entries()[1].resultPath, PathOf("out/kick 1.wav"));
    EXPECT_EQ(first->GetSample()->path, PathOf("out/kick.wav"));
    // Both zones must end up on the same pool item, not on two items with equal paths.
    EXPECT_EQ(shared->GetSample(), first->GetSample());
    EXPECT_EQ(second->GetSample()->path, PathOf("out/kick 1.wav"));
    EXPECT_EQ(second->GetSample()->info.frameCount, 500);
}

// Checks how result codes combine: 1 when a source was missing, 2 when the run was cancelled.
TEST_F(SampleWritingTest, MissingSamplesAndCancelling)
{
    struct Case {
        const char* name;
        bool secondMissing;
        int32_t cancelAtPoll;
        int32_t result;
        std::vector<std::string> written;
    };
    // In the second case the first poll already stops the run, yet one.wav exists, so polling
    // comes after a sample is written. In the third case a request set for the second poll doesn't
    // keep three.wav from being written, and the result stays 1 for the missing source.
    const Case cases[] = {
        {"a missing source still writes the others", true, 0, 1, {"one.wav", "three.wav"}},
        {"cancel after the first sample", false, 1, 2, {"one.wav"}},
        {"cancel after a missing sample", true, 2, 1, {"one.wav", "three.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from an empty target folder and an empty slot 0. Otherwise files and
        // zones of the round before would be counted again; the sources are rewritten too, since a
        // round may delete two.wav.
        fs::remove_all(folder_.path() / "out");
        fs::create_directories(folder_.path() / "out");
        fs::create_directories(folder_.path() / "src");
        engine_->GetRack()->RemoveProgram(0);
        BSampleWriteList list;
        for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
            folder_.write(std::string("src/") + name, ToneWav(64, 5));
            BZone* zone = AddZone(std::string("src/") + name);
            list.AddZone(zone, zone->GetSample()->path);
        }
        // Removed only after loading, so the zone holds a sample whose file is gone by the time of
        // writing.
        if (c.secondMissing)
            fs::remove(folder_.path() / "src/two.wav");
        RecordingProgress progress;
        progress.cancelAtPoll = c.cancelAtPoll;
        EXPECT_EQ(Write(list, &progress), c.result);
        EXPECT_EQ(FilesIn("out"), [&] {
            std::vector<std::string> sorted = c.written;
            std::sort(sorted.begin(), sorted.end());
            return sorted;
        }());
        // A zone whose sample was not written keeps its source.
        EXPECT_EQ(list.Entries()[1].zones[0]->GetSample()->path, PathOf("src/two.wav"));
    }
}

// Source and target are the same path here. The file must not be rewritten, shown by its unchanged
// write time, nor copied under a second name such as "edit 1.wav", and the zone must keep its pool
// item.
TEST_F(SampleWritingTest, SampleAtItsTargetOnlyLosesItsVolatileMark)
{
    fs::create_directories(folder_.path() / "out");
    folder_.write("out/edit.wav", ToneWav(64, 9));
    BZone* zone = AddZone("out/edit.wav");
    BSamplePoolItem* sample = zone->GetSample();
    sample->isVolatile = 1;
    const auto before = fs::last_write_time(folder_.path() / "out/edit.wav");
    BSampleWriteList list;
    list.AddZone(zone, sample->path);
    ASSERT_EQ(Write(list, nullptr), 0);
    EXPECT_EQ(zone->GetSample(), sample);
    EXPECT_EQ(sample->isVolatile, 0);
    EXPECT_EQ(fs::last_write_time(folder_.path() / "out/edit.wav"), before);
    EXPECT_EQ(FilesIn("out"), (std::vector<std::string>{"edit.wav"}));
}

TEST_F(SampleWritingTest, NamesFollowTheStoredFormat)
{
    fs::create_directories(folder_.path() / "out");
    folder_.write("snare", ToneWav(80, 11));
    folder_.write("tone.wav", ToneWav(1300, 23));
    BZone* bare = AddZone("snare");
    BZone* tone = AddZone("tone.wav");
    if (bare->GetSample() == nullptr)
        GTEST_SKIP() << "a WAV file without extension does not load";
    BSampleWriteList list;
    list.AddZone(bare, bare->GetSample()->path);
    ASSERT_EQ(Write(list, nullptr), 0);
    // The source has no extension, so the writer adds the one that fits the content.
    EXPECT_EQ(FilesIn("out"), (std::vector<std::string>{"snare.wav"}));

    // Compressed copies are named for their format and decode to the source's frames.
    BSampleWriteList compressed;
    compressed.AddZone(tone, tone->GetSample()->path);
    RecordingProgress progress;
    ASSERT_EQ(Write(compressed, &progress, true), 0);
    // Compressing reports activity 15, where the plain write in the test above reports 14.
    EXPECT_EQ(progress.activity, 15);
    EXPECT_EQ(progress.reports, (std::vector<std::string>{"compressing & writing sample 1 / 1"}));
    const DecodedFile decoded = DecodeWholeFile(folder_.path() / "out/tone.qcw");
    ASSERT_EQ(decoded.status, 0);
    ASSERT_EQ(decoded.channels.size(), 1u);
    // The decoder may return more frames than went in, so only the first 1300 are compared.
    ASSERT_GE(decoded.channels[0].size(), 1300u);
    // Exact equality is intended: a 16-bit value divided by 32768 fits a float without rounding.
    // Frame 0, for instance, must be -15000 / 32768.
    for (int i = 0; i < 1300; ++i)
        ASSERT_EQ(decoded.channels[0][size_t(i)], float((i * 23) % 30000 - 15000) / 32768.0f) << "frame " << i;
    EXPECT_EQ(tone->GetSample()->path, PathOf("out/tone.qcw"));
    EXPECT_EQ(tone->GetSample()->sampleType, BSample::kFileCompressed);
}

// A true result means volatile samples were left unsaved; false covers both having nothing to do
// and having saved them all.
TEST_F(SampleWritingTest, VolatileSamplesMoveToTheirFolder)
{
    EXPECT_FALSE(SaveVolatileSamples(*engine_)); // nothing volatile
    fs::create_directories(folder_.path() / "tmp");
    folder_.write("tmp/take.wav", ToneWav(64, 3));
    BZone* zone = AddZone("tmp/take.wav");
    zone->GetSample()->isVolatile = 1;

    BAppSettings::Get().saveVolatileSamples = false;
    // With saving switched off, the sample stays where it is and the call gives true.
    EXPECT_TRUE(SaveVolatileSamples(*engine_));
    EXPECT_EQ(zone->GetSample()->path, PathOf("tmp/take.wav"));

    BAppSettings::Get().saveVolatileSamples = true;
    BPath kept = PathOf("kept/");
    kept.MakeFolder();
    BAppSettings::Get().volatileSamplesPath = kept.GetPersistentText().c_str();
    EXPECT_FALSE(SaveVolatileSamples(*engine_)); // did not fail
    EXPECT_EQ(zone->GetSample()->path, PathOf("kept/take.wav"));
    EXPECT_EQ(zone->GetSample()->isVolatile, 0);
    EXPECT_EQ(folder_.read("kept/take.wav"), ToneWav(64, 3));
    // The mark was cleared by the save above, so a second call finds nothing to do.
    EXPECT_FALSE(SaveVolatileSamples(*engine_));
}

// --- The save entry.

class SaveEntryTest : public SampleWritingTest {};

TEST_F(SaveEntryTest, UnknownKindFailsWithTheBusyCountAsItWas)
{
    AddOneZoneInstrument(*engine_, 0, "none.wav");
    // The count is read before the call and compared afterwards, so the failing path must give
    // back whatever busy state it took.
    const int32_t busy = BLoadSaveActivity::Count();
    EXPECT_EQ(SavePatch(*engine_, 0, -1, PathOf("x.qzi"), BPath(), 3, 0, 1, -1, 0, 0, nullptr), -1);
    EXPECT_EQ(BLoadSaveActivity::Count(), busy);
    EXPECT_FALSE(fs::exists(folder_.path() / "x.qzi"));
}

TEST_F(SaveEntryTest, OnlyWholeContainersCountAsSaves)
{
    folder_.write("a.wav", ToneWav(64, 5));
    BProgram* first = AddOneZoneInstrument(*engine_, 0, "a.wav");
    ASSERT_NE(first, nullptr);
    // Programs 1 to 5 join the one at 0, so program 5 can be saved on its own as part of the bank
    // in slot 0.
    for (int32_t e = 1; e <= 5; ++e)
        ASSERT_NE(engine_->GetRack()->CreateProgram(e), nullptr);
    BProgramContainer* slot = engine_->GetRack()->GetSlot(0);
    slot->slotKind = BProgramContainer::kKindBank;
    UsageTimeTracker& usage = UsageTimeTracker::instance();
    // Usage counts are shared by the whole process, so the checks below look at differences from
    // these values.
    const uint64_t banks = usage.getSaveCount(2);
    const uint64_t instruments = usage.getSaveCount(1);
    const uint64_t multis = usage.getSaveCount(0);

    // A single program out of a bank raises neither the bank nor the instrument count. Program
    // index -1 below means the whole slot, and -1 for both indices the whole rack.
    EXPECT_EQ(SavePatch(*engine_, 0, 5, PathOf("p5.qzi"), BPath(), 0, 0, 1, -1, 0, 0, nullptr), 0);
    EXPECT_EQ(usage.getSaveCount(2), banks);
    EXPECT_EQ(usage.getSaveCount(1), instruments);
    EXPECT_EQ(SavePatch(*engine_, 0, -1, PathOf("bank.qzb"), BPath(), 0, 0, 1, -1, 0, 0, nullptr), 0);
    EXPECT_EQ(usage.getSaveCount(2), banks + 1);
    EXPECT_EQ(SavePatch(*engine_, -1, -1, PathOf("all.qzm"), BPath(), 0, 0, 1, -1, 0, 0, nullptr), 0);
    EXPECT_EQ(usage.getSaveCount(0), multis + 1);
    EXPECT_EQ(usage.getSaveCount(1), instruments);
}

TEST_F(SaveEntryTest, CancelledSampleMapSaveGivesMinusTwo)
{
    folder_.write("a.wav", ToneWav(64, 5));
    ASSERT_NE(AddOneZoneInstrument(*engine_, 0, "a.wav"), nullptr);
    // A monolith at the target: declining to overwrite it cancels the save.
    PatchSaverSettings monolith;
    monolith.engine = engine_.get();
    monolith.containerIndex = 0;
    monolith.programIndex = 0;
    monolith.sampleMode = 2;
    monolith.target = PathOf("kit.qzi");
    ASSERT_EQ(SavePatch(monolith), PatchSaver::kSaved);
    const std::string before = folder_.read("kit.qzi");
    // The question comes while the save holds the process busy.
    std::vector<int32_t> busyAtQuestion;
    // Answers No to each question and notes the busy count at that moment. The expected {1, 1}
    // shows one question per save, each asked under a single busy scope.
    OV::GP::setMessageBoxHandler([&](std::string_view, int32_t, int32_t, int32_t, const char*) {
        busyAtQuestion.push_back(BLoadSaveActivity::Count());
        return OV::GP::kButtonNo;
    });

    EXPECT_EQ(SaveProgramWithSampleMap(*engine_, {PathOf("a.wav")}, {PathOf("dest/a.wav")}, 0, PathOf("kit.qzi"), false),
              -2);
    EXPECT_EQ(SavePatch(*engine_, 0, -1, PathOf("kit.qzi"), BPath(), 1, 0, 1, -1, 0, 0, nullptr), PatchSaver::kCancelled);
    EXPECT_EQ(folder_.read("kit.qzi"), before);
    EXPECT_FALSE(fs::exists(folder_.path() / "dest"));
    EXPECT_EQ(busyAtQuestion, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(BLoadSaveActivity::Count(), 0);
    {
        // Scopes nest by counting: the inner one raises the count to 2, and leaving it must bring
        // it back to 1, not to 0.
        GlobalBusyScope outer;
        {
            GlobalBusyScope inner;
            EXPECT_EQ(BLoadSaveActivity::Count(), 2);
        }
        EXPECT_EQ(BLoadSaveActivity::Count(), 1);
    }
    EXPECT_EQ(BLoadSaveActivity::Count(), 0);
}

TEST_F(SaveEntryTest, SampleMapSavePutsSamplesAtTheirDestinations)
{
    fs::create_directories(folder_.path() / "src");
    folder_.write("src/a.wav", ToneWav(64, 5));
    ASSERT_NE(AddOneZoneInstrument(*engine_, 0, "src/a.wav"), nullptr);
    // Sources and destinations are paired by position. The destination folders don't exist yet, so
    // the save has to create them, and no "kit Samples" folder may appear beside the patch.
    EXPECT_EQ(SaveProgramWithSampleMap(*engine_, {PathOf("src/a.wav")}, {PathOf("dest/Drums/a.wav")}, 0,
                                       PathOf("kit.qzi"), false),
              0);
    EXPECT_EQ(folder_.read("dest/Drums/a.wav"), ToneWav(64, 5));
    EXPECT_FALSE(fs::exists(folder_.path() / "kit Samples"));
    EXPECT_TRUE(fs::exists(folder_.path() / "kit.qzi"));
}

// A write cut short by the file-size limit leaves the earlier file and no temporary.
TEST_F(SaveEntryTest, WriteFailingHalfWayKeepsTheEarlierFile)
{
    folder_.write("keep.bin", std::string(100, 'k'));
    const fs::path target = folder_.path() / "keep.bin";
    // The file-size limit applies to a whole process, so it is set in a child to leave the test
    // runner's own writes alone.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Ignored, it lets the write fail with an error
        // that the function has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        // 1 MiB against a limit of 64 KiB, so the write fails after a sixteenth of the data.
        const std::vector<char> bytes(1 << 20, 'n');
        std::string error;
        // _exit skips exit handlers and stream flushing, which belong to the parent. The code is 1
        // when the write claims success and 0 when it reports failure.
        _exit(PatchSaver::ReplaceFileWithBytes(target, bytes.data(), bytes.size(), error) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write was reported as done";
    EXPECT_EQ(folder_.read("keep.bin"), std::string(100, 'k'));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"keep.bin"}));
}

// --- What an unfinished save undoes.

// Asks to stop from the given poll on (1-based).
class AbortFromPoll : public SER::UserAbortRequest {
public:
    explicit AbortFromPoll(int32_t poll) : poll_(poll) {}
    // Stays true once reached, unlike the single request of RecordingProgress: with 2, the first
    // poll gives false and each later one true.
    bool IsAbortRequested() override { return ++polls_ >= poll_; }

private:
    int32_t poll_;
    int32_t polls_ = 0;
};

TEST_F(SaveEntryTest, CancelledSaveWithSamplesTakesBackItsFilesAndZones)
{
    fs::create_directories(folder_.path() / "src");
    fs::create_directories(folder_.path() / "kit Samples");
    folder_.write("kit Samples/old.txt", "an earlier file");
    BProgram* program = nullptr;
    // The first file creates the instrument with its zone, the others add zones to group 0. Zones
    // 0, 1 and 2 thus follow the order of the names, which the last loop relies on.
    for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
        folder_.write(std::string("src/") + name, ToneWav(64, 7));
        if (program == nullptr) {
            program = AddOneZoneInstrument(*engine_, 0, std::string("src/") + name);
            ASSERT_NE(program, nullptr);
            continue;
        }
        BZone* zone = program->GetZone(program->AddZone(0));
        ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, PathOf(std::string("src/") + name), false, true, nullptr,
                                 nullptr, false),
                  0);
    }
    PatchSaverSettings s;
    s.engine = engine_.get();
    s.containerIndex = 0;
    s.programIndex = 0;
    s.sampleMode = 1;
    s.target = PathOf("kit.qzi");
    AbortFromPoll abort(2); // after two samples were written
    s.abortRequest = &abort;
    EXPECT_EQ(SavePatch(s), PatchSaver::kCancelled);
    // Undoing removes just the files this save wrote; the folder and the file that was there
    // before stay.
    EXPECT_EQ(FilesIn("kit Samples"), (std::vector<std::string>{"old.txt"}));
    EXPECT_FALSE(fs::exists(folder_.path() / "kit.qzi"));
    const char* names[] = {"one.wav", "two.wav", "three.wav"};
    for (int32_t z = 0; z < 3; ++z)
        EXPECT_EQ(program->GetZone(z)->GetSample()->path, PathOf(std::string("src/") + names[z])) << z;
    // A cancelled save must also release its hold on the engine, or processing would stay stopped.
    EXPECT_EQ(engine_->GetRenderState().processingLockCount.load(), 0);
}

TEST_F(SaveEntryTest, OnlyASaverThatStoppedTheEngineResumesIt)
{
    folder_.write("a.wav", ToneWav(64, 5));
    ASSERT_NE(AddOneZoneInstrument(*engine_, 0, "a.wav"), nullptr);
    engine_->LockProcessing(false);
    // The test's own lock is part of this value, so a saver that releases more than it took shows
    // up as a lower count.
    const int32_t held = engine_->GetRenderState().processingLockCount.load();
    {
        PatchSaverSettings s;
        s.engine = engine_.get();
        s.containerIndex = 0;
        s.programIndex = 0;
        s.target = PathOf("plain.qzi");
        PatchSaver plain(s);
        ASSERT_EQ(plain.Save(), PatchSaver::kSaved);
        // Checked while the saver is alive and again after its destruction, since a hold could be
        // taken or released at either point.
        EXPECT_EQ(engine_->GetRenderState().processingLockCount.load(), held);
    }
    EXPECT_EQ(engine_->GetRenderState().processingLockCount.load(), held);
    // A saver with samples holds the engine while it lives, and lets go of its own hold only.
    EXPECT_EQ(SavePatch(*engine_, 0, 0, PathOf("kit.qzi"), BPath(), 1, 0, 1, -1, 0, 0, nullptr), 0);
    EXPECT_EQ(engine_->GetRenderState().processingLockCount.load(), held);
    engine_->UnlockProcessing();
}

} // namespace sample_writing_tests
