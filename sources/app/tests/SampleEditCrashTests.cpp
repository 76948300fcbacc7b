// A process that edits a sample, records undo steps and saves its instrument,
// killed at many points of that work: the original stays as it was, every
// file under a final name is whole (read here and by sox), every saved
// instrument loads, and the program's next start-up leaves no temporary the
// killed runs left. The work runs in this test program itself, started again
// as a child with the work's test selected.

#include "app/tests/ProgramRun.h"

#include "engine/core/BEngine.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/SampleFileWriter.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BFile.h"
#include "formats/files/UserFolders.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/SampleEditIO.h"
#include "gp/MessageBox.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderVariable = "TESSARO_EDIT_CRASH_FOLDER";
constexpr const char* kDataVariable = "TESSARO_EDIT_CRASH_DATA";
constexpr int32_t kRounds = 12;
// Each step of the work: an edit, an undo step, a save of the instrument.
constexpr int32_t kSteps = 8;
constexpr int32_t kMarks = 3 * kSteps;

std::string Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// 1.5 s of a stereo 24-bit tone with a loop in its file.
void WriteOriginal(const fs::path& file)
{
    constexpr int32_t kFrames = 66150;
    std::vector<float> values(size_t(kFrames) * 2);
    for (int32_t f = 0; f < kFrames; ++f)
        for (int32_t c = 0; c < 2; ++c)
            values[size_t(f) * 2 + size_t(c)] = float(0.4 * std::sin(0.05 * f + c));
    BLoopArray loops;
    loops.GetLoop(0)->mode = BLoop::kModeUntilEnd;
    loops.GetLoop(0)->start = 20000;
    loops.GetLoop(0)->length = 30000;
    loops.SetLoopCount(1);
    BFile out;
    ASSERT_EQ(out.Open(BPath::FromFileSystemPath(file), true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
    ASSERT_EQ(WriteWavFile(out, values.data(), 2, kFrames, 44100, 3, 57, &loops), 0);
    out.Close();
}

void Mark(int32_t n)
{
    std::printf("mark %d\n", static_cast<int>(n));
    std::fflush(stdout);
}

// The work of a child: the edits through the engine's operations, each
// followed by its undo step and a save of the instrument beside the sample.
void EditAndSave(const fs::path& folder)
{
    OV::GP::setMessageBoxHandler([](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        std::fprintf(stderr, "box: %.*s\n", static_cast<int>(text.size()), text.data());
        return OV::GP::kButtonOK;
    });
    BAppSettings::Get().disableUndo = false;
    BAppSettings::Get().loadSamplesInBackground = false;
    BInstrument rack(nullptr);
    rack.SetSampleRate(44100.0f);
    rack.SetVoiceCapacity(8);
    ASSERT_EQ(rack.Prepare(), 0);
    rack.GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    ASSERT_EQ(rack.PrepareRender(), 0);
    BProgram* program = rack.GetRack()->CreateProgram(0);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->AddGroup(), 0);
    program->outputChannelCount = 2;
    BZone& zone = *program->GetZone(program->AddZone(0));
    ASSERT_EQ(LoadZoneSample(&rack, program, zone, BPath::FromFileSystemPath(folder / "tone.wav"), false, false,
                             nullptr, nullptr, false),
              BEngine::kZoneSampleLoaded);
    rack.ResetUndoHistory(0);
    for (int32_t step = 0; step < kSteps; ++step) {
        Mark(3 * step);
        zone.editSelectionStart = 1000 + 997 * step;
        zone.editSelectionLength = 4000;
        if (step % 4 == 3)
            ASSERT_EQ(rack.DeleteSampleSelection(0, 0, false), 0);
        else
            ASSERT_EQ(rack.ApplySampleEdit(0, 0, step % 4 == 0 ? BEngine::kSampleReverse : BEngine::kSampleFadeIn), 0);
        Mark(3 * step + 1);
        rack.RecordUndoStep(0, BEngine::kUndoUnspecified, step, 0);
        Mark(3 * step + 2);
        PatchSaverSettings save;
        save.engine = &rack;
        save.containerIndex = 0;
        save.programIndex = 0;
        save.target = BPath::FromFileSystemPath(folder / "tone.qzi");
        std::string error;
        ASSERT_EQ(SavePatch(save, &error), PatchSaver::kSaved) << error;
    }
    // A drag's steps merge: the second leaves its state file unstored.
    rack.RecordUndoStep(0, BEngine::kUndoSampleStart, 0, 0);
    rack.RecordUndoStep(0, BEngine::kUndoSampleStart, 0, 0);
    Mark(kMarks);
}

// The child's side: a test only when this program was started as the child.
TEST(SampleEditCrashChild, EditsRecordsAndSaves)
{
    const char* folder = std::getenv(kFolderVariable);
    const char* data = std::getenv(kDataVariable);
    if (folder == nullptr || data == nullptr)
        GTEST_SKIP() << "the work of SampleEditCrash's children";
    // The data folder all runs share, in place of the test environment's own.
    setenv("XDG_DATA_HOME", data, 1);
    ForgetUserFolders();
    EditAndSave(folder);
}

// This test program again, running the child's test, its output in a pipe.
class WorkRun {
public:
    WorkRun(const fs::path& folder, const fs::path& data, const fs::path& scratch)
    {
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        std::vector<std::string> args = {self, "--gtest_filter=SampleEditCrashChild.EditsRecordsAndSaves"};
        std::vector<std::string> env = {std::string(kFolderVariable) + "=" + folder.string(),
                                        std::string(kDataVariable) + "=" + data.string(),
                                        // Whatever a killed run's own test folders leave stays in ours.
                                        "TMPDIR=" + scratch.string()};
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            if (entry.rfind("TESSARO_EDIT_CRASH_", 0) != 0 && entry.rfind("TMPDIR=", 0) != 0 &&
                entry.rfind("GTEST_", 0) != 0)
                env.emplace_back(*e);
        }
        std::vector<char*> argv = app_test::NullTerminated(args);
        std::vector<char*> envp = app_test::NullTerminated(env);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (folder / "child.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        output_ = fdopen(fds[0], "r");
    }
    ~WorkRun()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ != nullptr)
            std::fclose(output_);
    }

    bool Started() const { return pid_ > 0 && output_ != nullptr; }
    // Killed as soon as it tells that mark `at` begins; without that mark it
    // runs to its end. The last mark seen.
    int32_t KillAtMark(int32_t at)
    {
        int32_t last = -1;
        char line[256];
        while (std::fgets(line, sizeof line, output_) != nullptr) {
            int mark = 0;
            if (std::sscanf(line, "mark %d", &mark) != 1) {
                text_ += line;
                continue;
            }
            last = mark;
            if (mark == at) {
                kill(pid_, SIGKILL);
                break;
            }
        }
        waitpid(pid_, &status_, 0);
        ended_ = true;
        return last;
    }
    bool ExitedCleanly() const { return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }
    // What it printed besides its marks (its test's report).
    const std::string& Text() const { return text_; }

private:
    pid_t pid_ = -1;
    std::FILE* output_ = nullptr;
    int status_ = 0;
    bool ended_ = false;
    std::string text_;
};

// The frames sox finds in the file; -1 when it cannot read it.
int64_t SoxFrames(const fs::path& file)
{
    const std::string command = "soxi -s '" + file.string() + "' 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    long long frames = -1;
    if (std::fscanf(pipe, "%lld", &frames) != 1)
        frames = -1;
    pclose(pipe);
    return frames;
}

// A WAV file under a final name: its header's sizes are the file's, and both
// readers take every frame.
void ExpectWholeWav(const fs::path& file)
{
    SCOPED_TRACE(file.string());
    const std::string bytes = Bytes(file);
    ASSERT_GE(bytes.size(), 44u);
    const uint32_t riff = uint8_t(bytes[4]) | uint32_t(uint8_t(bytes[5])) << 8 | uint32_t(uint8_t(bytes[6])) << 16 |
                          uint32_t(uint8_t(bytes[7])) << 24;
    EXPECT_EQ(size_t(riff) + 8, bytes.size());
    BSample read(BPath::FromFileSystemPath(file), BSample::kFileWav);
    BFile in;
    ASSERT_EQ(in.Open(BPath::FromFileSystemPath(file), false, false, BFileBase::kAnyType, nullptr, nullptr), 0);
    ASSERT_TRUE(ReadSampleForEditing(in, BSample::kFileWav, read));
    EXPECT_EQ(SoxFrames(file), read.info.frameCount);
}

void ExpectInstrumentLoads(const fs::path& file)
{
    SCOPED_TRACE(file.string());
    BInstrument rack(nullptr);
    ASSERT_EQ(LoadPatch(&rack, 0, -1, BPath::FromFileSystemPath(file), true, false, false, false, false, nullptr),
              kLoadOk);
    EXPECT_TRUE(GetSamplesNotFound().empty());
    const BProgram* program = rack.GetProgram(0);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->GetZone(0), nullptr);
    EXPECT_NE(program->GetZone(0)->GetSample(), nullptr);
}

// Files a run leaves only while it works: temporaries, undo buffers and
// journals of files being written. The scratch folder of the children's own
// test folders is not the program's.
std::vector<fs::path> Leftovers(const fs::path& home, const fs::path& scratch)
{
    std::vector<fs::path> found;
    for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == scratch) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file())
            continue;
        const std::string name = it->path().filename().string();
        const bool temporary = name.size() > 7 && name.compare(name.size() - 7, 7, ".~tmp__") == 0;
        if (temporary || name == "Undo_tmp.qzi" || name == "UndoBuffer.tmp" || it->path().extension() == ".journal" ||
            it->path().parent_path().filename() == "UndoBuffers")
            found.push_back(it->path());
    }
    return found;
}

TEST(SampleEditCrash, KilledRunsLeaveOriginalsAndSavesWholeAndTheNextStartUpCleansUp)
{
    testing_support::TempFolder home;
    const fs::path data = home.path() / "data";
    const fs::path scratch = home.path() / "scratch";
    fs::create_directories(scratch);
    for (int32_t round = 0; round < kRounds; ++round) {
        // Marks spread over edits, undo steps and saves alike.
        const int32_t killAt = (round * 7 + round / 4) % kMarks + 1;
        SCOPED_TRACE(testing::Message() << "round " << round << ", killed at mark " << killAt);
        const fs::path folder = home.path() / ("round" + std::to_string(round));
        fs::create_directories(folder);
        ASSERT_NO_FATAL_FAILURE(WriteOriginal(folder / "tone.wav"));
        const std::string original = Bytes(folder / "tone.wav");
        {
            WorkRun run(folder, data, scratch);
            ASSERT_TRUE(run.Started());
            ASSERT_EQ(run.KillAtMark(killAt), killAt) << run.Text() << Bytes(folder / "child.err");
        }
        EXPECT_EQ(Bytes(folder / "tone.wav"), original);
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".wav")
                ExpectWholeWav(entry.path());
            else if (entry.path().extension() == ".qzi")
                ExpectInstrumentLoads(entry.path());
        }
    }

    app_test::ProgramRun startUp(home.path(), {"--list-devices"}, app_test::ProgramRun::Input::kNone, "start-up");
    ASSERT_EQ(startUp.Wait(), 0) << startUp.err();
    EXPECT_EQ(Leftovers(home.path(), scratch), std::vector<fs::path>{});
}

// A run that ends by itself takes its undo histories and state files with it.
TEST(SampleEditCrash, AnEndedRunLeavesNoUndoBuffers)
{
    testing_support::TempFolder home;
    const fs::path scratch = home.path() / "scratch";
    fs::create_directories(scratch);
    ASSERT_NO_FATAL_FAILURE(WriteOriginal(home.path() / "tone.wav"));
    WorkRun run(home.path(), home.path() / "data", scratch);
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.KillAtMark(-1), kMarks) << run.Text();
    EXPECT_TRUE(run.ExitedCleanly()) << run.Text() << Bytes(home.path() / "child.err");
    EXPECT_EQ(Leftovers(home.path(), scratch), std::vector<fs::path>{});
}

} // namespace
