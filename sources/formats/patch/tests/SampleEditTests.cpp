// The sample editor on real WAV files: each edit reads the zone's file,
// writes a new version beside it and points the zone there; the versions can
// be stepped through, pastes come from the clipboard as WAV images, and a
// folder that cannot be written leaves everything as it was.

#include "SampleEditingTest.h"
#include "engine/core/tests/BEngineTestAccess.h"

#include "engine/core/BFormManager.h"
#include "engine/core/BInstrument.h"
#include "engine/editing/BZoneEditor.h"
#include "engine/parameters/EngineQueries.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSampleEditHistory.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/SampleFileWriter.h"
#include "engine/patch/BStreamPage.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BFile.h"
#include "formats/files/UserFolders.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/SampleEditIO.h"
#include "formats/patch/tests/StreamPageWait.h"
#include "platform/Clipboard.h"
#include "testing/CommandOutput.h"
#include "testing/FilePermissions.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <chrono>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ValueOf = std::function<float(int32_t frame, int32_t channel)>;

// Binary mode keeps the bytes as they lie on disk, so two results can be compared for byte
// equality. A file that cannot be opened gives an empty string, not an error.
std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The fixture adds WAV files with known content, zones that play them and the clipboard to the
// base test. The clipboard is shared state outside the engine, so it is emptied on both sides of a
// test: a clip left by one test could otherwise let a paste succeed in the next.
class SampleEdit : public SampleEditingTest {
protected:
    void SetUp() override
    {
        SampleEditingTest::SetUp();
        platform::clipboard::clear("");
    }
    void TearDown() override
    {
        SampleEditingTest::TearDown();
        platform::clipboard::clear("");
    }

    // A WAV file of the folder in format 0 (float), 2 (16-bit) or 3 (24-bit).
    BPath WriteWav(const std::filesystem::path& name, int32_t channels, int32_t frames, int32_t format,
                   const ValueOf& value, int32_t rate = 44100)
    {
        // Samples are interleaved: frame f of channel c sits at f * channels + c, so frame 3 of
        // the right channel of a stereo file is element 7. The casts make the product a size_t
        // before it can overflow 32 bits.
        std::vector<float> data(size_t(frames) * size_t(channels));
        for (int32_t f = 0; f < frames; ++f)
            for (int32_t c = 0; c < channels; ++c)
                data[size_t(f) * size_t(channels) + size_t(c)] = value(f, c);
        BFile file;
        const BPath path = PathOf(name);
        // EXPECT, not ASSERT: gtest's ASSERT macros return without a value and so do not compile
        // in a function that returns a path. After a failure the helper goes on and the test is
        // marked failed.
        EXPECT_EQ(file.Open(path, true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        EXPECT_EQ(WriteWavFile(file, data.data(), channels, frames, rate, format), 0);
        // The file is closed before its path is handed out, because callers open it again at once,
        // to load it into a zone or to read its bytes.
        file.Close();
        return path;
    }

    // 1000 mono 16-bit frames whose file holds one until-release loop at
    // 100, 400 frames long.
    BPath WriteLoopedWav(const std::string& name = "looped.wav", int32_t rootKey = 60)
    {
        // The loop covers frames 100 to 499, so its boundaries are 100 and 500. Tests further down
        // count on these numbers, both for loops shifted by an edit and for slices set at the
        // loop's ends.
        BLoopArray fileLoops;
        fileLoops.GetLoop(0)->mode = BLoop::kModeUntilRelease;
        fileLoops.GetLoop(0)->start = 100;
        fileLoops.GetLoop(0)->length = 400;
        fileLoops.SetLoopCount(1);
        std::vector<float> data(1000, 0.25f);
        BFile file;
        const BPath path = PathOf(name);
        EXPECT_EQ(file.Open(path, true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        EXPECT_EQ(WriteWavFile(file, data.data(), 1, 1000, 44100, 2, rootKey, &fileLoops), 0);
        file.Close();
        return path;
    }

    // A zone of the program playing the file; its index.
    int32_t AddZone(const BPath& path)
    {
        // The new zone goes into group 0. Tests that want streaming therefore set that group's
        // source mode before they call this. The index is returned, not the zone, because the
        // engine's edit calls address zones by index.
        const int32_t index = program->AddZone(0);
        BZone* zone = program->GetZone(index);
        EXPECT_EQ(BEngine::LoadZoneSample(engine.get(), program, *zone, path, false, false, nullptr, nullptr, false),
                  BEngine::kZoneSampleLoaded);
        return index;
    }


    // There is no check for a missing zone, so the index must be one the program holds. Tests that
    // try an invalid index pass it to the engine alone.
    BZone& Zone(int32_t index) { return *program->GetZone(index); }
    // The fields are written as given, with no clamping. That lets tests set selections an edit
    // has to refuse or cut, such as a negative length or a start past the last frame.
    void Select(int32_t zone, int32_t start, int32_t length)
    {
        Zone(zone).editSelectionStart = start;
        Zone(zone).editSelectionLength = length;
    }
    std::string SamplePathText(int32_t zone) { return Zone(zone).GetSample()->path.ToString(); }

    void PutOnClipboard(const BPath& wav)
    {
        // The clipboard image is a complete WAV file, header included, so a test chooses a clip's
        // channels, bit depth and rate simply by writing a file with them.
        const std::string bytes = FileBytes(wav.ToFileSystemPath());
        platform::clipboard::setData(BEngine::kSampleClipboardFormat, bytes.data(), bytes.size());
    }

};

// Frames 96..111: a plateau of 0.5 for the fades; 200..204: a ramp to
// reverse; 1000..1999: steps with a peak of 0.25 to normalize; from 4000 on:
// a tone over an offset for the DC removal.
float TestSignal(int32_t f, int32_t c)
{
    // The second channel mirrors the first in the plateau and the steps, so an edit that mixed up
    // or copied channels would show as a wrong sign.
    const float sign = c == 0 ? 1.0f : -1.0f;
    if (f >= 96 && f < 112)
        return 0.5f * sign;
    // The left channel climbs from 1/8 at frame 200 to 5/8 at 204, and the right lies 1/16 above
    // it. Multiples of 1/16 are exact in 16-bit, 24-bit and float files, so the reversed ramp can
    // be compared without a tolerance.
    if (f >= 200 && f < 205)
        return float(f - 199) / 8.0f + float(c) / 16.0f;
    // The steps run through nine levels from -4/16 to 4/16. The peak is 0.25, which makes the
    // expected normalizing gain exactly 4.
    if (f >= 1000 && f < 2000)
        return sign * 0.0625f * float((f % 9) - 4);
    // At 44100 frames a second a 441 Hz tone repeats after 100 frames, so a mean over whole
    // hundreds leaves just the offset: 0.3 on the left, -0.2 on the right.
    if (f >= 4000)
        return float((c == 0 ? 0.3 : -0.2) + 0.4 * std::sin(2.0 * std::numbers::pi * 441.0 * f / 44100.0));
    return 0.0f;
}

// The parameter is the format code that WriteWav takes, so the whole chain of edits runs once per
// sample format.
class SampleEditFormats : public SampleEdit, public testing::WithParamInterface<int32_t> {};

TEST_P(SampleEditFormats, EditsWriteVersionsThatReadBackAndStepBackRepointsTheZone)
{
    const int32_t format = GetParam();
    // One step of the stored format: 2^-15 for 16-bit, 2^-23 for 24-bit. For float files it is 0,
    // which makes the EXPECT_NEAR checks below demand exact equality.
    const float lsb = format == 2 ? 0x1p-15f : format == 3 ? 0x1p-23f : 0.0f;
    constexpr int32_t kFrames = 48000;
    const BPath original = WriteWav("tone.wav", 2, kFrames, format, TestSignal);
    const std::string originalBytes = FileBytes(original.ToFileSystemPath());
    const int32_t z = AddZone(original);
    // Later checks compare with the file as read back, not with TestSignal, because the tone is
    // rounded when it is stored as integers and both sides must carry the same rounding.
    const std::unique_ptr<BSample> before = ReadBack(original);

    Select(z, 100, 4);
    ASSERT_EQ(engine->ApplySampleEdit(0, z, BEngine::kSampleFadeIn), 0);
    const std::string fadedPath = SamplePathText(z);
    EXPECT_NE(fadedPath, original.ToString());
    // Versions sit beside the sample under its name, numbered on.
    EXPECT_EQ(Zone(z).GetSample()->path.GetFileName().ToString(), "tone-[1].wav");
    std::unique_ptr<BSample> after = ReadBack(Zone(z).GetSample()->path);
    ASSERT_EQ(after->info.frameCount, kFrames);
    EXPECT_EQ(after->info.formatCode, format);
    // The fade's gain at frame j of n is (j / n)^3. With four frames selected the last gain is
    // (3/4)^3 = 27/64, so the plateau's 0.5 becomes 0.2109375 at frame 103. Full gain is first met
    // at 104, just outside the selection.
    const float cubes[] = {0.0f, 1.0f / 64, 8.0f / 64, 27.0f / 64};
    for (int32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(after->ReadFrameValue(100 + j, 0), 0.5f * cubes[j]) << j;
        EXPECT_EQ(after->ReadFrameValue(100 + j, 1), -0.5f * cubes[j]) << j;
    }
    EXPECT_EQ(after->ReadFrameValue(104, 0), 0.5f);

    Select(z, 200, 5);
    ASSERT_EQ(engine->ApplySampleEdit(0, z, BEngine::kSampleReverse), 0);
    EXPECT_EQ(Zone(z).GetSample()->path.GetFileName().ToString(), "tone-[2].wav");
    EXPECT_EQ(Zone(z).GetSample()->path.GetFolder(), original.GetFolder());
    after = ReadBack(Zone(z).GetSample()->path);
    // Frames 200 to 204 swap ends: 200 takes the old 204, 201 the old 203, and 202 stays. Channels
    // are reversed separately and keep their places.
    for (int32_t j = 0; j < 5; ++j)
        for (int32_t c = 0; c < 2; ++c)
            EXPECT_EQ(after->ReadFrameValue(200 + j, c), before->ReadFrameValue(204 - j, c)) << j;
    // The fade is still there: each version builds on the one before.
    EXPECT_EQ(after->ReadFrameValue(101, 0), 0.5f / 64);

    Select(z, 1000, 1000);
    ASSERT_EQ(engine->ApplySampleEdit(0, z, BEngine::kSampleNormalize), 0);
    after = ReadBack(Zone(z).GetSample()->path);
    // A stride of 7 shares no factor with the nine-step pattern, so the check visits all nine
    // levels. The tolerance is needed at the top one: 0.25 * 4 is 1.0, while the largest positive
    // integer sample lies one step below that.
    for (int32_t f = 1000; f < 2000; f += 7)
        for (int32_t c = 0; c < 2; ++c)
            EXPECT_NEAR(after->ReadFrameValue(f, c), 4.0f * before->ReadFrameValue(f, c), lsb) << f;
    EXPECT_EQ(after->ReadFrameValue(2000, 0), before->ReadFrameValue(2000, 0));

    Select(z, 4000, kFrames - 4000);
    ASSERT_EQ(engine->ApplySampleEdit(0, z, BEngine::kSampleRemoveDC), 0);
    after = ReadBack(Zone(z).GetSample()->path);
    // Measured away from the range's ends, where the filter rings.
    for (int32_t c = 0; c < 2; ++c) {
        double sum = 0.0;
        // The sum covers frames 18000 to 33999. That is 16000 frames, or 160 whole periods of the
        // tone, so the sine cancels out and what remains is the offset the edit should have taken
        // away.
        for (int32_t f = 18000; f < kFrames - 14000; ++f)
            sum += after->ReadFrameValue(f, c);
        EXPECT_NEAR(sum / (kFrames - 32000), 0.0, 1e-3) << c;
    }
    EXPECT_EQ(after->ReadFrameValue(3999, 0), before->ReadFrameValue(3999, 0));

    // The list starts with a leftover entry to show that the call replaces its content and does
    // not append to it.
    std::vector<std::string> names{"stale"};
    EXPECT_EQ(engine->GetSampleEditHistory(0, z, names), 4);
    EXPECT_EQ(names, (std::vector<std::string>{"fade-in", "reverse", "normalize", "dc removal"}));

    // The returned number is the current position in the history, while the list names the
    // versions, including those stepped back over. After this step the position is 3, and the zone
    // plays the normalized version, whose frame 4000 still has its offset.
    engine->StepSampleEditHistory(0, z, -1);
    EXPECT_EQ(engine->GetSampleEditHistory(0, z, names), 3);
    after = ReadBack(Zone(z).GetSample()->path);
    EXPECT_NEAR(after->ReadFrameValue(4000, 0), before->ReadFrameValue(4000, 0), lsb);
    // Past the first version the step is clamped: the zone plays the original.
    engine->StepSampleEditHistory(0, z, -10);
    EXPECT_EQ(engine->GetSampleEditHistory(0, z, names), 0);
    EXPECT_EQ(SamplePathText(z), original.ToString());
    // Going forward again finds the first version's own file: the path equals the one noted after
    // the fade, so stepping reuses files and writes no new ones. The four names are still listed
    // although the position was 0.
    engine->StepSampleEditHistory(0, z, 1);
    EXPECT_EQ(SamplePathText(z), fadedPath);
    EXPECT_EQ(names.size(), 4u);

    // Four edits and three steps later the original file has the same bytes, since edits write to
    // new files.
    EXPECT_EQ(FileBytes(original.ToFileSystemPath()), originalBytes);
    EXPECT_TRUE(messages_.empty());
}

INSTANTIATE_TEST_SUITE_P(FloatAnd16And24Bit, SampleEditFormats, testing::Values(0, 2, 3));

TEST_F(SampleEdit, NothingSelectedOrNoSampleGivesMinusOneAndNoFile)
{
    const BPath path = WriteWav("a.wav", 2, 100, 2, TestSignal);
    const int32_t z = AddZone(path);
    const int32_t empty = program->AddZone(0);
    const struct {
        // In order: an empty selection, a negative length, a start right at the end of the 100
        // frames, a start far behind it, a zone without a sample, and an index with no zone.
        int32_t zone, start, length;
    } cases[] = {{z, 10, 0}, {z, 10, -5}, {z, 100, 5}, {z, 500, 20}, {empty, 0, 10}, {99, 0, 10}};
    for (const auto& c : cases) {
        // Index 99 must not reach Select, which would dereference a zone that does not exist.
        if (c.zone == z || c.zone == empty)
            Select(c.zone, c.start, c.length);
        EXPECT_EQ(engine->ApplySampleEdit(0, c.zone, BEngine::kSampleSilence), -1) << c.zone << " " << c.start;
    }
    EXPECT_EQ(engine->ApplySampleEdit(5, z, BEngine::kSampleSilence), -1);
    // The folder still holds just a.wav. A refused edit therefore leaves no reserved name or
    // half-written version behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
    // A zone has no history object until a first edit is recorded, so null here means nothing was
    // recorded.
    EXPECT_EQ(Zone(z).editHistory, nullptr);
}

// A selection reaching past the end is cut to the sample first.
TEST_F(SampleEdit, ASelectionPastTheEndIsClampedToTheSample)
{
    const BPath path = WriteWav("a.wav", 1, 100, 0, [](int32_t, int32_t) { return 0.5f; });
    const int32_t z = AddZone(path);
    // From frame 90 a sample of 100 frames has 10 left, so the length becomes 10. The cursor may
    // stand behind the last frame, so 5000 is cut to 100 and not to 99.
    Select(z, 90, 1000);
    Zone(z).editCursor = 5000;
    ASSERT_EQ(engine->ApplySampleEdit(0, z, BEngine::kSampleSilence), 0);
    EXPECT_EQ(Zone(z).editSelectionLength, 10);
    EXPECT_EQ(Zone(z).editCursor, 100);
    const std::unique_ptr<BSample> after = ReadBack(Zone(z).GetSample()->path);
    EXPECT_EQ(after->ReadFrameValue(89, 0), 0.5f);
    EXPECT_EQ(after->ReadFrameValue(90, 0), 0.0f);
    EXPECT_EQ(after->ReadFrameValue(99, 0), 0.0f);
}

// Pasting 50 mono frames over 100 selected at 1000 of a stereo sample: the
// clip fills both channels, the loop shrinks by 100 and grows by 50, and a
// step back undoes both.
TEST_F(SampleEdit, PasteOverASelectionRecordsBothShiftsAndMovesTheLoops)
{
    // Multiples of 1/2048 and, in the clip, of 1/256 are exact in 16 bits, so the checks below can
    // demand equality. The right channel is negated to tell the target's frames from the pasted
    // ones, which are alike in both channels.
    const BPath target = WriteWav("target.wav", 2, 3000, 2, [](int32_t f, int32_t c) {
        return float(f % 1000) / 2048.0f * (c == 0 ? 1.0f : -1.0f);
    });
    const BPath clip = WriteWav("clip.wav", 1, 50, 2, [](int32_t f, int32_t) { return 0.75f - float(f) / 256.0f; });
    PutOnClipboard(clip);
    const int32_t z = AddZone(target);
    // The loop covers frames 500 to 2499 and so surrounds the selection at 1000. Its start lies
    // before the edit and must not move; its length goes from 2000 to 1900 with the removal and to
    // 1950 with the insertion.
    BLoop& loop = *Zone(z).loops.GetLoop(0);
    loop.mode = BLoop::kModeUntilRelease;
    loop.start = 500;
    loop.length = 2000;
    Select(z, 1000, 100);
    answer_ = OV::GP::kButtonYes;

    ASSERT_TRUE(engine->PasteIntoSample(0, z, false));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "You are about to paste a mismatching number of channels.\nIf you proceed, the pasted audio "
                            "will be adapted accordingly\n\nProceed?");
    const BSampleEditHistory* history = Zone(z).editHistory.get();
    ASSERT_NE(history, nullptr);
    // One paste gives a count of two, because record 0 stands for the sample as it was loaded.
    // Edits start at record 1.
    ASSERT_EQ(history->GetCount(), 2);
    const BSampleEditHistory::Record& record = *history->GetRecord(1);
    EXPECT_EQ(record.kind, BSampleEditHistory::kPaste);
    // A record holds two shifts, applied in order, as a position and a signed frame count. Here
    // 100 frames leave at 1000, then 50 enter at 1000. Stepping back has to undo both to bring the
    // loop to its old length.
    EXPECT_EQ(std::vector<int32_t>({record.firstPosition, record.firstCount, record.secondPosition, record.secondCount}),
              std::vector<int32_t>({1000, -100, 1000, 50}));
    // After a paste the selection covers the pasted frames, not the ones it replaced, so its
    // length is now 50.
    EXPECT_EQ(Zone(z).editSelectionStart, 1000);
    EXPECT_EQ(Zone(z).editSelectionLength, 50);
    EXPECT_EQ(Zone(z).editCursor, 1000);
    EXPECT_EQ(loop.start, 500);
    EXPECT_EQ(loop.length, 1950);

    const std::unique_ptr<BSample> after = ReadBack(Zone(z).GetSample()->path);
    ASSERT_EQ(after->info.frameCount, 2950);
    EXPECT_EQ(Zone(z).GetSample()->info.frameCount, 2950);
    for (int32_t j = 0; j < 50; j += 7) {
        EXPECT_EQ(after->ReadFrameValue(1000 + j, 0), 0.75f - float(j) / 256.0f) << j;
        EXPECT_EQ(after->ReadFrameValue(1000 + j, 1), 0.75f - float(j) / 256.0f) << j;
    }
    // Frame 999 is the last one before the paste. Frame 1050 is the first after it and was frame
    // 1100 before: 100 frames went and 50 came. The pattern restarts every 1000 frames, which
    // gives 100/2048, negated on the right.
    EXPECT_EQ(after->ReadFrameValue(999, 0), 999.0f / 2048.0f);
    EXPECT_EQ(after->ReadFrameValue(1050, 1), -100.0f / 2048.0f);

    engine->StepSampleEditHistory(0, z, -1);
    EXPECT_EQ(SamplePathText(z), target.ToString());
    EXPECT_EQ(Zone(z).GetSample()->info.frameCount, 3000);
    EXPECT_EQ(loop.start, 500);
    EXPECT_EQ(loop.length, 2000);
}

// Only the first mismatch is asked about; No leaves everything alone.
TEST_F(SampleEdit, PasteAsksAboutTheFirstMismatchAndADeclineChangesNothing)
{
    const BPath target = WriteWav("target.wav", 2, 300, 2, TestSignal);
    const int32_t z = AddZone(target);
    const struct {
        int32_t channels, format, rate;
        const char* question;
    } cases[] = {
        {1, 3, 22050,
         "You are about to paste a mismatching number of channels.\nIf you proceed, the pasted audio will be adapted "
         "accordingly\n\nProceed?"},
        {2, 3, 22050,
         "You are about to paste a mismatching bit depth.\nIf you proceed, the pasted audio will be adapted "
         "accordingly\n\nProceed?"},
        {2, 2, 48000,
         "You are about to paste a mismatching sample rate.\nIf you proceed, the pasted audio will sound\nhigher or "
         "lower pitched than intended\n\nProceed?"},
    };
    answer_ = OV::GP::kButtonNo;
    int32_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        const std::string name = "clip" + std::to_string(n++) + ".wav";
        PutOnClipboard(WriteWav(name, c.channels, 10, c.format, TestSignal, c.rate));
        messages_.clear();
        Select(z, 20, 5);
        EXPECT_FALSE(engine->PasteIntoSample(0, z, false));
        EXPECT_EQ(messages_, std::vector<std::string>{c.question});
        EXPECT_EQ(SamplePathText(z), target.ToString());
        EXPECT_EQ(Zone(z).editSelectionLength, 5);
        EXPECT_EQ(Zone(z).editHistory, nullptr);
    }
    // A clip that matches asks nothing; a rate mismatch pasted anyway is not converted.
    answer_ = OV::GP::kButtonYes;
    messages_.clear();
    // The clipboard still holds the last clip of the loop, stereo 16-bit at 48000, and 5 frames at
    // 20 are still selected. Its 10 frames replace those 5, so 300 becomes 305, and the sample
    // keeps its own rate.
    ASSERT_TRUE(engine->PasteIntoSample(0, z, false));
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(Zone(z).GetSample()->info.frameCount, 305);
    EXPECT_EQ(Zone(z).GetSample()->info.sampleRate, 44100);

    platform::clipboard::clear(BEngine::kSampleClipboardFormat);
    EXPECT_FALSE(engine->PasteIntoSample(0, z, false));
    // The data carries the RIFF and WAVE ids but no usable format or audio after them, so the
    // paste has to look further than the first bytes to refuse it.
    const std::string junk = "RIFF----WAVEjunk";
    platform::clipboard::setData(BEngine::kSampleClipboardFormat, junk.data(), junk.size());
    EXPECT_FALSE(engine->PasteIntoSample(0, z, false));
}

// The boxes' buttons, icon and caption: the question is the sample editor's,
// the failure a warning. A sample file gone from disk cannot be edited, and
// the name reserved for its version goes again.
TEST_F(SampleEdit, QuestionsAndFailuresShowTheirBoxes)
{
    struct Box {
        int32_t buttons, defaultButton, icon;
        std::string caption;
    };
    std::vector<Box> boxes;
    // This handler records how a box is presented, its buttons, icon and caption, and ignores the
    // text. Its answer is No, so the mono clip offered to the stereo sample is declined and the
    // paste returns false.
    OV::GP::setMessageBoxHandler([&](std::string_view, int32_t buttons, int32_t defaultButton, int32_t icon,
                                     const char* caption) {
        boxes.push_back({buttons, defaultButton, icon, caption != nullptr ? caption : "<none>"});
        return int32_t(OV::GP::kButtonNo);
    });
    const BPath path = WriteWav("a.wav", 2, 100, 2, TestSignal);
    const int32_t z = AddZone(path);
    PutOnClipboard(WriteWav("mono.wav", 1, 10, 2, TestSignal));
    Select(z, 0, 10);
    EXPECT_FALSE(engine->PasteIntoSample(0, z, false));
    // The zone keeps the sample it loaded, but an edit reads the frames from the file, so removing
    // the file is enough to make it fail.
    std::filesystem::remove(path.ToFileSystemPath());
    // The result is 0 although nothing was edited. -1 is the answer when there is nothing to work
    // on; an edit that starts and fails tells the user through a box instead.
    EXPECT_EQ(engine->ApplySampleEdit(0, z, BEngine::kSampleReverse), 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].buttons, OV::GP::kButtonsYesNo);
    EXPECT_EQ(boxes[0].icon, OV::GP::kIconWarning);
    EXPECT_EQ(boxes[0].caption, "Sample Editor");
    EXPECT_EQ(boxes[1].buttons, OV::GP::kButtonsOKCancel);
    EXPECT_EQ(boxes[1].defaultButton, OV::GP::kButtonOK);
    EXPECT_EQ(boxes[1].icon, OV::GP::kIconWarning);
    EXPECT_EQ(boxes[1].caption, "<none>");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"mono.wav"}));
    EXPECT_EQ(Zone(z).editHistory, nullptr);
}

// Crop keeps the selection, delete and cut take it out; each is one version,
// and the loops follow the frames that went.
TEST_F(SampleEdit, CropDeleteAndCutRemoveFramesAndRecordTheirRanges)
{
    const auto ramp = [](int32_t f, int32_t c) { return float(f) / 1024.0f - float(c) / 4.0f; };
    const struct {
        const char* name;
        int32_t start, length;
        int32_t kind;
        std::vector<int32_t> shifts;
        int32_t frames, firstFrame;
        int32_t loopStart, loopLength, loopMode;
    } cases[] = {
        {"crop", 100, 200, BSampleEditHistory::kCrop, {0, -100, 200, -200}, 200, 100, 50, 150, BLoop::kModeUntilRelease},
        {"crop", 0, 200, BSampleEditHistory::kCrop, {0, 0, 200, -300}, 200, 0, 150, 50, BLoop::kModeUntilRelease},
        // The loop lay in the frames that went: it is switched off where it was.
        {"delete", 100, 200, BSampleEditHistory::kDelete, {100, -200, 0, 0}, 300, 0, 150, 150, BLoop::kModeNone},
        {"cut", 400, 100, BSampleEditHistory::kCut, {400, -100, 0, 0}, 400, 0, 150, 150, BLoop::kModeUntilRelease},
    };
    int32_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.start);
        const int32_t z = AddZone(WriteWav("s" + std::to_string(n++) + ".wav", 2, 500, 3, ramp));
        BLoop& loop = *Zone(z).loops.GetLoop(0);
        loop.mode = BLoop::kModeUntilRelease;
        loop.start = 150;
        loop.length = 150;
        Select(z, c.start, c.length);
        // Cut and delete share one call and differ in its last argument; the recorded kind and the
        // name in the history tell them apart afterwards.
        const int32_t result = c.kind == BSampleEditHistory::kCrop
                                   ? engine->CropSample(0, z)
                                   : engine->DeleteSampleSelection(0, z, c.kind == BSampleEditHistory::kCut);
        ASSERT_EQ(result, 0);
        const BSampleEditHistory::Record& r = *Zone(z).editHistory->GetRecord(1);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(std::vector<int32_t>({r.firstPosition, r.firstCount, r.secondPosition, r.secondCount}), c.shifts);
        const std::unique_ptr<BSample> after = ReadBack(Zone(z).GetSample()->path);
        ASSERT_EQ(after->info.frameCount, c.frames);
        EXPECT_EQ(after->ReadFrameValue(0, 1), ramp(c.firstFrame, 1));
        EXPECT_EQ(loop.start, c.loopStart);
        EXPECT_EQ(loop.length, c.loopLength);
        EXPECT_EQ(loop.mode, c.loopMode);
        EXPECT_EQ(Zone(z).editSelectionLength, 0);
        // After a crop the cursor goes to the start of what was kept. After a delete or cut it
        // marks the place where the frames were taken out.
        EXPECT_EQ(Zone(z).editCursor, c.kind == BSampleEditHistory::kCrop ? 0 : c.start);
        std::vector<std::string> names;
        engine->GetSampleEditHistory(0, z, names);
        EXPECT_EQ(names, std::vector<std::string>{c.name});
    }
    // Nothing selected, or everything: refused before anything is read.
    const int32_t z = AddZone(WriteWav("whole.wav", 1, 50, 2, ramp));
    // Cropping to the whole sample would change nothing, and deleting the whole sample would leave
    // no frames. Both get the same -1 as an empty selection.
    for (int32_t length : {0, 50}) {
        Select(z, 0, length);
        EXPECT_EQ(engine->CropSample(0, z), -1);
        EXPECT_EQ(engine->DeleteSampleSelection(0, z, true), -1);
    }
    Select(z, 10, 0);
    EXPECT_EQ(engine->CopySampleSelection(0, z), -1);
    EXPECT_EQ(Zone(z).editHistory, nullptr);
    EXPECT_TRUE(messages_.empty());
}

// A sample shorter than the window of 4 frames: its window is the whole
// sample, in the editor and in the instrument read back alike.
TEST_F(SampleEdit, ACropToTwoFramesKeepsTheWindowInsideTheSampleThroughASave)
{
    const auto ramp = [](int32_t f, int32_t) { return float(f) / 16.0f; };
    const int32_t z = AddZone(WriteWav("short.wav", 1, 10, 2, ramp));
    Select(z, 3, 2);
    ASSERT_EQ(engine->CropSample(0, z), 0);
    ASSERT_EQ(ReadBack(Zone(z).GetSample()->path)->info.frameCount, 2);
    // sampleEnd counts from the sample's last frame backwards, as zero or a negative number, so 0
    // and 0 together mean the whole sample: here the two frames that are left.
    EXPECT_EQ(Zone(z).sampleStart, 0);
    EXPECT_EQ(Zone(z).sampleEnd, 0);
    Save(*engine, "short.qzi", 0, 0);

    // The saved file is loaded into an instrument of its own, so the window checked here comes
    // from the file and not from the zone that was edited.
    BInstrument reread(nullptr);
    ASSERT_EQ(LoadPatch(&reread, 0, -1, PathOf("short.qzi"), true, false, false, false, false, nullptr), kLoadOk);
    const BZone& zone = *reread.GetProgram(0)->GetZone(0);
    ASSERT_NE(zone.GetSample(), nullptr);
    EXPECT_EQ(zone.GetSample()->info.frameCount, 2);
    EXPECT_EQ(zone.sampleStart, 0);
    EXPECT_EQ(zone.sampleEnd, 0);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SampleEdit, DuplicateCopiesTheSelectionRightAfterItself)
{
    const BPath path = WriteWav("a.wav", 2, 100, 3, [](int32_t f, int32_t c) { return float(f + c) / 256.0f; });
    const int32_t z = AddZone(path);
    // Frames 10 to 14 are copied to 15 to 19, and what stood at 15 moves to 20. With values of (f
    // + c) / 256 the copy's first right-hand sample is 11/256 and the left one at 20 is 15/256.
    Select(z, 10, 5);
    ASSERT_EQ(engine->DuplicateSampleSelection(0, z), 0);
    EXPECT_TRUE(messages_.empty());
    const std::unique_ptr<BSample> after = ReadBack(Zone(z).GetSample()->path);
    ASSERT_EQ(after->info.frameCount, 105);
    for (int32_t j = 0; j < 5; ++j)
        EXPECT_EQ(after->ReadFrameValue(15 + j, 1), float(10 + j + 1) / 256.0f) << j;
    EXPECT_EQ(after->ReadFrameValue(20, 0), 15.0f / 256.0f);
    std::vector<std::string> names;
    EXPECT_EQ(engine->GetSampleEditHistory(0, z, names), 1);
    EXPECT_EQ(names, std::vector<std::string>{"duplicate"});
    // The clipboard holds the selection as a WAV image.
    std::vector<uint8_t> image;
    // Duplicating also replaces what the clipboard held, since the selection is placed there as a
    // clip.
    ASSERT_TRUE(platform::clipboard::getData(BEngine::kSampleClipboardFormat, image));
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "RIFF");
}

// As root the folder's mode alone would not stop the write: the edit runs on
// a thread that obeys file permissions.
TEST_F(SampleEdit, AWriteProtectedFolderTellsTheUserAndChangesNothing)
{
    std::filesystem::create_directory(folder_.path() / "locked");
    // The sample is written while the folder still accepts files. Read and execute permission, set
    // below, lets the sample be found and read but stops new files from being created beside it.
    const BPath path = WriteWav("locked/a.wav", 2, 200, 2, TestSignal);
    const std::string bytes = FileBytes(path.ToFileSystemPath());
    const int32_t z = AddZone(path);
    std::filesystem::permissions(folder_.path() / "locked", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_exec);
    PutOnClipboard(WriteWav("clip.wav", 2, 10, 2, TestSignal));

    // The starting value is neither of the results an edit gives in these tests, 0 and -1, so the
    // check below also shows that the lambda ran.
    int32_t result = 99;
    bool pasted = false;
    ASSERT_TRUE(testing_support::RunObeyingFilePermissions([&] {
        Select(z, 100, 4);
        result = engine->ApplySampleEdit(0, z, BEngine::kSampleFadeOut);
        Select(z, 50, 10);
        // A paste moves the cursor and the selection. The cursor is set to a place of its own,
        // away from the selection start at 50, so that a marker not put back would be noticed.
        Zone(z).editCursor = 7;
        pasted = engine->PasteIntoSample(0, z, false);
    }));
    // Write permission comes back before the checks, because deleting a file needs it on the
    // folder that holds the file.
    std::filesystem::permissions(folder_.path() / "locked", std::filesystem::perms::owner_all);

    // Both calls report that they ran, 0 and true, although neither could write. The failure
    // reaches the user as a message, one per attempt, hence two equal texts.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(pasted);
    EXPECT_EQ(messages_, std::vector<std::string>(2, "Could not perform editing. Write protected?"));
    EXPECT_EQ(SamplePathText(z), path.ToString());
    EXPECT_EQ(Zone(z).editHistory, nullptr);
    // The paste's markers are put back.
    EXPECT_EQ(Zone(z).editSelectionStart, 50);
    EXPECT_EQ(Zone(z).editSelectionLength, 10);
    EXPECT_EQ(Zone(z).editCursor, 7);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path() / "locked"), {}), 1);
    EXPECT_EQ(FileBytes(path.ToFileSystemPath()), bytes);
}

// The engine's sample-edit hook runs once per edit that changed the zone's
// file, after the zone plays the new version; an edit that did nothing does
// not call it.
TEST_F(SampleEdit, TheSampleEditHookRunsAfterEachEditThatChangedTheSample)
{
    const BPath path = WriteWav("hooked.wav", 2, 400, 2, TestSignal);
    const int32_t z = AddZone(path);
    std::vector<std::string> seen;
    // The hook notes the zone's path at the moment it runs. Had it been called before the zone was
    // switched, the first entry would still be the original path and the check below would fail.
    SetSampleEditHook([&] { seen.push_back(SamplePathText(z)); });
    Select(z, 0, 0);
    EXPECT_EQ(engine->ApplySampleEdit(0, z, BEngine::kSampleReverse), -1);
    EXPECT_TRUE(seen.empty());
    Select(z, 100, 50);
    ASSERT_EQ(engine->ApplySampleEdit(0, z, BEngine::kSampleReverse), 0);
    // The selection of 50 frames at 100 survives the reversal, and the crop works on it. It leaves
    // 50 frames, so the later selection of 20 frames from 0 is valid.
    ASSERT_EQ(engine->CropSample(0, z), 0);
    SetSampleEditHook({});
    Select(z, 0, 20);
    ASSERT_EQ(engine->ApplySampleEdit(0, z, BEngine::kSampleFadeIn), 0);
    // Two entries for four calls: the refused edit did not reach the hook, and the last fade ran
    // after an empty function had taken the hook's place.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0], path.ToString());
    EXPECT_NE(seen[1], seen[0]);
    EXPECT_NE(SamplePathText(z), seen[1]) << "no hook once it was taken away";
}

// One sample played by two selected zones is processed once, and both play
// the result; no version is recorded.
TEST_F(SampleEdit, DcRemovalOfWholeSamplesProcessesASharedFileOnce)
{
    const BPath shared = WriteWav("shared.wav", 1, 88200, 0, [](int32_t f, int32_t) {
        return float(0.25 + 0.5 * std::sin(2.0 * std::numbers::pi * 882.0 * f / 44100.0));
    });
    const BPath other = WriteWav("other.wav", 1, 100, 0, [](int32_t, int32_t) { return 0.5f; });
    const int32_t a = AddZone(shared);
    const int32_t b = AddZone(shared);
    const int32_t c = AddZone(other);
    // With -1 as the zone the call works on the selected zones, so the third one, not selected,
    // keeps its file.
    Zone(a).selected = Zone(b).selected = 1;
    engine->RemoveDCFromSamples(0, -1);
    EXPECT_NE(SamplePathText(a), shared.ToString());
    EXPECT_EQ(SamplePathText(a), SamplePathText(b));
    EXPECT_EQ(SamplePathText(c), other.ToString());
    EXPECT_EQ(Zone(a).editHistory, nullptr);
    // Two source files and one new version. A version written per zone instead of per file would
    // make four.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 3);
    const std::unique_ptr<BSample> after = ReadBack(Zone(a).GetSample()->path);
    // Measured away from the sample's ends, where the filter rings.
    double sum = 0.0;
    // The range holds 44100 frames. The 882 Hz tone repeats every 50 frames, so these are 882
    // whole periods and the mean is the remaining offset alone.
    for (int32_t f = 22050; f < 66150; ++f)
        sum += after->ReadFrameValue(f, 0);
    EXPECT_NEAR(sum / 44100, 0.0, 1e-3);

    // A zone index names that zone only.
    engine->RemoveDCFromSamples(0, c);
    EXPECT_NE(SamplePathText(c), other.ToString());
    EXPECT_EQ(SamplePathText(a), SamplePathText(b));
}

// A sample file that comes with the system, copied so that the edit writes
// beside the copy.
TEST_F(SampleEdit, NormalizeOfASystemSoundReachesFullScale)
{
    std::filesystem::path found;
    // With an error code the iterator reports a missing or unreadable folder by ending the loop
    // instead of throwing, and the test is then skipped.
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it("/usr/share/sounds", ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".wav") {
            found = it->path();
            break;
        }
    if (found.empty())
        GTEST_SKIP() << "no WAV file under /usr/share/sounds";
    std::filesystem::copy_file(found, folder_.path() / "system.wav");
    const BPath path = PathOf("system.wav");
    const int32_t z = AddZone(path);
    const std::unique_ptr<BSample> before = ReadBack(path);
    const int64_t frames = before->info.frameCount;
    ASSERT_GT(frames, 0);
    float peak = 0.0f;
    for (int64_t f = 0; f < frames; ++f)
        for (int32_t ch = 0; ch < before->info.channelCount; ++ch)
            peak = std::max(peak, std::fabs(before->ReadFrameValue(f, ch)));
    ASSERT_GT(peak, 0.0f);
    // The peak must lie between 0 and 1: a silent sound has no finite gain, and one already at
    // full scale would not show whether the edit did anything.
    ASSERT_LT(peak, 1.0f);

    Select(z, 0, int32_t(frames));
    ASSERT_EQ(engine->ApplySampleEdit(0, z, BEngine::kSampleNormalize), 0);
    const std::unique_ptr<BSample> after = ReadBack(Zone(z).GetSample()->path);
    ASSERT_EQ(after->info.frameCount, frames);
    // One step of the file's depth, 2^(1 - bits): a 16-bit file gives 2^-15. Gain and rounding may
    // move a sample by that much.
    const float lsb = std::ldexp(1.0f, 1 - GetSampleFormatBitDepth(before->info.formatCode));
    float newPeak = 0.0f;
    for (int64_t f = 0; f < frames; ++f)
        for (int32_t ch = 0; ch < after->info.channelCount; ++ch) {
            newPeak = std::max(newPeak, std::fabs(after->ReadFrameValue(f, ch)));
            // The new peak takes in all frames, while the comparison frame by frame is made at
            // every 997th to keep the number of assertions small.
            if (f % 997 == 0) {
                ASSERT_NEAR(after->ReadFrameValue(f, ch), before->ReadFrameValue(f, ch) / peak, lsb) << f;
            }
        }
    EXPECT_NEAR(newPeak, 1.0f, lsb);
    EXPECT_EQ(FileBytes(found), FileBytes(folder_.path() / "system.wav"));
}

TEST_F(SampleEdit, SliceRemovalKeepsTheEdgesAndWithTheFlagTheUnflagged)
{
    const int32_t z = AddZone(WriteWav("a.wav", 1, 1000, 2, TestSignal));
    using S = BZone::Slice;
    // The third value of a slice is its flag. The slices at 0 and 999 are the table's edges and
    // stay although they are flagged 1. The one at 300 carries 4, which shows that a nonzero flag
    // alone does not make a slice removable.
    const std::vector<S> table{{0, 0, 1}, {100, 0, 0}, {200, 0, 1}, {300, 0, 4}, {999, 0, 1}};
    const struct {
        bool flaggedOnly;
        // Without the restriction the three inner slices go. With it just the one at 200 does, the
        // sole inner slice flagged 1.
        std::vector<int32_t> kept;
    } cases[] = {{false, {0, 999}}, {true, {0, 100, 300, 999}}};
    for (const auto& c : cases) {
        // Removal changes the zone's table in place, so each case starts from a fresh copy.
        Zone(z).slices = table;
        ASSERT_EQ(engine->RemoveZoneSlices(0, z, c.flaggedOnly), 0);
        std::vector<int32_t> kept;
        for (const S& s : Zone(z).slices)
            kept.push_back(s.position);
        EXPECT_EQ(kept, c.kept) << c.flaggedOnly;
    }
    Zone(z).slices = {{0, 0, 1}, {999, 0, 1}};
    // A table of nothing but edges has nothing to lose, yet the call succeeds with 0. The -1 below
    // is for a zone with no slices at all.
    EXPECT_EQ(engine->RemoveZoneSlices(0, z, true), 0);
    EXPECT_EQ(Zone(z).slices.size(), 2u);
    Zone(z).slices.clear();
    EXPECT_EQ(engine->RemoveZoneSlices(0, z, false), -1);
    EXPECT_EQ(engine->RemoveZoneSlices(0, program->AddZone(0), false), -1);
}

// The file's loops come back into the zone, for the zone asked for or for
// every selected zone.
TEST_F(SampleEdit, LoopsAreReadAgainFromTheFile)
{
    const BPath path = WriteLoopedWav();
    const int32_t a = AddZone(path);
    const int32_t b = AddZone(WriteWav("plain.wav", 1, 1000, 2, TestSignal));
    for (int32_t z : {a, b}) {
        // Values that neither file holds show whether a loop was read again or left alone.
        Zone(z).loops.GetLoop(0)->start = 7;
        Zone(z).loops.GetLoop(0)->length = 9;
    }
    // This file holds no loops, and reading it leaves the zone's own loops as they were: the last
    // check still finds 7. Naming this zone also leaves the other one untouched, selected or not.
    engine->ReadZoneLoopsFromFile(0, b);
    EXPECT_EQ(Zone(a).loops.GetLoop(0)->start, 7);
    Zone(a).selected = 1;
    engine->ReadZoneLoopsFromFile(0, -1);
    EXPECT_EQ(Zone(a).loops.GetLoop(0)->start, 100);
    EXPECT_EQ(Zone(a).loops.GetLoop(0)->length, 400);
    // The live length has to follow as well, or it would disagree with the length just read.
    EXPECT_EQ(Zone(a).loops.GetLoop(0)->liveLength, 400);
    EXPECT_EQ(Zone(b).loops.GetLoop(0)->start, 7);
}

// What the file says of itself beyond its frames (its root key and loops)
// goes into every version, the loops moved with the frames the edit moved.
TEST_F(SampleEdit, VersionsKeepTheFilesRootKeyAndLoopsMovedByTheEdit)
{
    const struct {
        const char* name;
        int32_t start, length;
        int32_t loopStart, loopLength;
    } cases[] = {
        {"fade-in", 600, 10, 100, 400},
        {"delete", 0, 50, 50, 400},
        {"crop", 20, 700, 80, 400},
    };
    int32_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Root key 48 differs from the helper's default of 60, so a version written with that
        // default would be noticed.
        const BPath path = WriteLoopedWav("rooted" + std::to_string(n++) + ".wav", 48);
        const int32_t z = AddZone(path);
        // The zone's loops are emptied before the edit, so loops found in the version must have
        // come from the source file and not from the zone.
        Zone(z).loops.Reset();
        Select(z, c.start, c.length);
        if (std::string(c.name) == "fade-in")
            ASSERT_EQ(engine->ApplySampleEdit(0, z, BEngine::kSampleFadeIn), 0);
        else if (std::string(c.name) == "delete")
            ASSERT_EQ(engine->DeleteSampleSelection(0, z, false), 0);
        else
            ASSERT_EQ(engine->CropSample(0, z), 0);
        ASSERT_NE(SamplePathText(z), path.ToString());

        EXPECT_EQ(ReadBack(Zone(z).GetSample()->path)->info.rootKey, 48);
        // Emptied once more, so that what is checked next can only have been read from the
        // version's file.
        Zone(z).loops.Reset();
        engine->ReadZoneLoopsFromFile(0, z);
        const BLoop& loop = *Zone(z).loops.GetLoop(0);
        EXPECT_NE(loop.mode, BLoop::kModeNone);
        EXPECT_EQ(loop.start, c.loopStart);
        EXPECT_EQ(loop.length, c.loopLength);
    }
    EXPECT_TRUE(messages_.empty());
}

// A RIFF chunk as it stands in a file: id, little-endian size, body, pad byte.
std::string RiffChunk(const char* id, const std::string& body)
{
    std::string chunk(id, 4);
    const uint32_t size = uint32_t(body.size());
    // The size goes out lowest byte first and leaves out the header and the pad: 13 is written as
    // 0D 00 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        chunk.push_back(char((size >> shift) & 0xFF));
    chunk += body;
    // RIFF chunks start at even offsets, so an odd body gets one more byte that its size does not
    // count. A body of 13 bytes takes 8 + 13 + 1 = 22 bytes in the file.
    if (body.size() & 1)
        chunk.push_back('\0');
    return chunk;
}

// The chunks of a WAV file other than its format, data and sampler chunks,
// each as it stands, in file order.
std::string ChunksBesideTheAudio(const std::string& wav)
{
    std::string chunks;
    // The walk begins behind the RIFF id, the file size and the WAVE type, 12 bytes in all, and
    // needs a full 8-byte header to go on.
    for (size_t at = 12; at + 8 <= wav.size();) {
        uint32_t size = 0;
        // The bytes pass through uint8_t first, because a plain char may be signed and a value
        // above 7F would otherwise spread ones into the higher bits.
        for (int b = 0; b < 4; ++b)
            size |= uint32_t(uint8_t(wav[at + 4 + size_t(b)])) << (8 * b);
        // The pad is stepped over and also copied, so a version that dropped it, or wrote another
        // byte there, would differ from the expected text.
        const size_t whole = 8 + size + (size & 1);
        const std::string id = wav.substr(at, 4);
        if (id != "fmt " && id != "data" && id != "smpl")
            chunks += wav.substr(at, whole);
        at += whole;
    }
    return chunks;
}

// The frame count sox reads from a file; -1 when it cannot read it.
int64_t SoxFrameCount(const std::filesystem::path& file)
{
    // A reader independent of the engine confirms that the file is well formed and counts its
    // frames. Error text is discarded, so a failed call shows up as empty output and becomes -1.
    const std::optional<std::string> out = testing_support::CommandOutput("soxi -s '" + file.string() + "' 2>/dev/null");
    return out && !out->empty() ? std::stoll(*out) : -1;
}

TEST_F(SampleEdit, VersionsCarryTheSliceTempoAndUnknownChunksOfTheirFileByteForByte)
{
    // Tempo (acid) and text before the audio, an odd-sized slice chunk and an
    // unknown one after it: 1000 mono 16-bit frames.
    std::string acid;
    for (int i = 0; i < 24; ++i)
        acid.push_back(char(0x10 + i));
    const std::string slices("\x05slice\x01\x02\x03\x04\xFF\x7F\x09", 13); // odd: padded
    // The explicit lengths matter, since these bodies contain zero bytes and a string made from a
    // bare literal would end at the first one. The body of three bytes is odd too, so two of the
    // four chunks are padded.
    const std::string kept = RiffChunk("acid", acid) + RiffChunk("LIST", std::string("INFOINAM") +
                                                                             std::string("\x06\0\0\0loop!\0", 10)) +
                             RiffChunk("strc", slices) + RiffChunk("zq9x", std::string("\0\x01\x02", 3));
    std::string fmt("\x01\x00\x01\x00\x44\xAC\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00", 16);
    std::string data;
    for (int f = 0; f < 1000; ++f) {
        const int16_t v = int16_t((f % 50) * 300 - 7000);
        data.push_back(char(v & 0xFF));
        data.push_back(char((v >> 8) & 0xFF));
    }
    // The split point, 8 + 24 + 8 + 18 = 58, is the end of the second kept chunk: two headers of 8
    // bytes with bodies of 24 and 18. The first two chunks thus go before the audio and the other
    // two after it.
    const std::string body = "WAVE" + RiffChunk("fmt ", fmt) + kept.substr(0, 8 + 24 + 8 + 18) +
                             RiffChunk("data", data) + kept.substr(8 + 24 + 8 + 18);
    const BPath original = PathOf("sliced.wav");
    // The stream is a temporary, destroyed at the end of the statement, so the file is written out
    // and closed before the next line reads it.
    std::ofstream(original.ToFileSystemPath(), std::ios::binary) << RiffChunk("RIFF", body);
    // This tests the chunk walk itself on the input: if it missed a chunk here, the comparisons
    // after the edits would prove little.
    ASSERT_EQ(ChunksBesideTheAudio(FileBytes(original.ToFileSystemPath())), kept);

    const int32_t z = AddZone(original);
    const struct {
        const char* name;
        int64_t frames;
    } edits[] = {{"fade-in", 1000}, {"crop", 600}, {"reverse", 600}};
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        const std::string before = SamplePathText(z);
        // The same selection serves all three edits. On the 600 frames left by the crop it reaches
        // past the end, so the reversal works on the 500 frames from 100 on.
        Select(z, 100, 600);
        if (std::string(edit.name) == "fade-in")
            ASSERT_EQ(engine->ApplySampleEdit(0, z, BEngine::kSampleFadeIn), 0);
        else if (std::string(edit.name) == "crop")
            ASSERT_EQ(engine->CropSample(0, z), 0);
        else
            ASSERT_EQ(engine->ApplySampleEdit(0, z, BEngine::kSampleReverse), 0);
        ASSERT_NE(SamplePathText(z), before);
        const std::filesystem::path version = Zone(z).GetSample()->path.ToFileSystemPath();
        // Each version builds on the one before, chunks and all.
        EXPECT_EQ(ChunksBesideTheAudio(FileBytes(version)), kept);
        EXPECT_EQ(SoxFrameCount(version), edit.frames);
        EXPECT_EQ(ReadBack(Zone(z).GetSample()->path)->info.frameCount, edit.frames);
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SampleEdit, EditTabAndViewResetFollowTheZone)
{
    const int32_t z = AddZone(WriteWav("a.wav", 1, 1000, 2, TestSignal));
    EXPECT_FALSE(engine->IsZoneOnEditTab(0, z));
    Zone(z).curEditorTab = 3;
    EXPECT_TRUE(engine->IsZoneOnEditTab(0, z));
    EXPECT_FALSE(engine->IsZoneOnEditTab(0, 50));
    BEngineTestAccess::ZoneEditor(*engine).SetSampleViewZone(0, z);
    // The reset does two things: it takes the zone off the edit tab and clears the remembered view
    // zone, whose program and zone then both read -1.
    EXPECT_EQ(engine->ResetZoneSampleView(0, z), 0);
    EXPECT_FALSE(engine->IsZoneOnEditTab(0, z));
    // Both start at 0, the program index set above, so a getter that wrote nothing could not pass
    // for a cleared view.
    int32_t p = 0;
    int32_t view = 0;
    BEngineTestAccess::ZoneEditor(*engine).GetSampleViewZone(p, view);
    EXPECT_EQ(p, -1);
    EXPECT_EQ(view, -1);
    EXPECT_EQ(engine->ResetZoneSampleView(0, program->AddZone(0)), -1);
}

// Samples streamed from disk are loaded again: the edited mark stays, and a
// zone of another file or playing from memory is left alone.
TEST_F(SampleEdit, ReapplyingStreamingReloadsTheStreamedSamplesOfThePath)
{
    const BPath a = WriteWav("a.wav", 2, 50000, 2, TestSignal);
    const BPath b = WriteWav("b.wav", 2, 50000, 2, TestSignal);
    // The mode is set before the zones are added, so that their samples are already loaded for
    // streaming; the assertion below confirms it.
    program->GetGroup(0)->sourceMode.sourceMode = BParSrcMode::kDFD;
    const int32_t za = AddZone(a);
    const int32_t zb = AddZone(b);
    ASSERT_NE(Zone(za).GetSample()->streaming, 0);
    Zone(za).GetSample()->edited = 1;
    // The other zone's pool item is remembered by address: the same pointer afterwards means that
    // its sample was not loaded again.
    const BSamplePoolItem* other = Zone(zb).GetSample();
    EXPECT_EQ(engine->ReapplyDFDSettings(a, 0), 0);
    // The sample is fetched from the zone again instead of through an old pointer, because
    // reloading may have replaced the pool item.
    ASSERT_NE(Zone(za).GetSample(), nullptr);
    EXPECT_EQ(SamplePathText(za), a.ToString());
    EXPECT_NE(Zone(za).GetSample()->streaming, 0);
    EXPECT_EQ(Zone(za).GetSample()->edited, 1);
    EXPECT_EQ(Zone(zb).GetSample(), other);

    EXPECT_EQ(engine->ReapplyDFDSettings(BPath(), -1), 0);
    ASSERT_NE(Zone(zb).GetSample(), nullptr);
    EXPECT_EQ(SamplePathText(zb), b.ToString());
    EXPECT_TRUE(messages_.empty());
}

// Edits while the audio thread plays the zone: each waits for the slot's
// voices to end, every suspension is released, and the edited sample plays.
TEST_F(SampleEdit, EditsWhileTheAudioThreadPlaysReleaseEverySuspension)
{
    engine_test::MakeUnityPath(*engine, *program);
    const BPath path = WriteWav("tone.wav", 2, 88200, 2, [](int32_t f, int32_t) {
        return float(0.3 * std::sin(f * 0.05));
    });
    const int32_t z = AddZone(path);
    Zone(z).lowKey = 0;
    // The zone answers to the whole keyboard and to velocities from 1 up. The key table has to be
    // rebuilt after such a change, because the ranges are written straight into the zone.
    Zone(z).highKey = 127;
    Zone(z).lowVelocity = 1;
    Zone(z).highVelocity = 127;
    program->RebuildKeyZoneTable();
    engine->FinishLoad(-1, false, -1, false);
    // The clip has the sample's channels, depth and rate, so the pastes ask nothing and the list
    // of messages can be expected to stay empty.
    PutOnClipboard(WriteWav("clip.wav", 2, 1000, 2, [](int32_t, int32_t) { return 0.25f; }));

    std::vector<float> left(256), right(256);
    float* outputs[128] = {left.data(), right.data()};
    std::atomic<bool> stop{false};
    std::atomic<float> loudest{0.0f};
    // MIDI is queued on the thread that renders, as a host does: packed
    // status << 8 | key, 0 when none waits.
    std::atomic<int32_t> pendingMidi{0};
    // A mailbox for one event: the caller waits until the audio thread has emptied it, so a
    // note-on is not overwritten by the note-off after it. Note-on for key 60 is packed as 903C in
    // hex. The status bits are never zero here, so an event cannot be mistaken for the empty
    // value.
    auto queueOnAudioThread = [&](int32_t status, int32_t key) {
        while (pendingMidi.load() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pendingMidi.store(status << 8 | key);
    };
    std::thread audio([&] {
        while (!stop.load()) {
            if (const int32_t midi = pendingMidi.load()) {
                const int32_t status = midi >> 8;
                engine->QueueMidiEvent(status, midi & 0xFF, status == 0x90 ? 100 : 0, 0, 0);
                pendingMidi.store(0);
            }
            engine->ProcessBlock(outputs, 256);
            float peak = 0.0f;
            for (float v : left)
                peak = std::max(peak, std::fabs(v));
            loudest.store(std::max(loudest.load(), peak));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int32_t round = 0; round < 2; ++round) {
        queueOnAudioThread(0x90, 60);
        // A paste changes the selection, so it is set anew in each round.
        Select(z, 1000 + round, 500);
        EXPECT_EQ(engine->ApplySampleEdit(0, z, BEngine::kSampleFadeOut), 0);
        EXPECT_TRUE(engine->PasteIntoSample(0, z, false));
        engine->StepSampleEditHistory(0, z, -1);
        engine->StepSampleEditHistory(0, z, 1);
        // This replaces the sample but records no version. The history therefore grows by two per
        // round, the fade and the paste, which gives the 4 expected at the end.
        engine->RemoveDCFromSamples(0, z);
        queueOnAudioThread(0x80, 60);
    }
    // The peak is reset after the edits, so that the final check speaks of sound made from here
    // on. The wait is limited to 500 turns of 2 ms, about a second, so a silent engine fails the
    // test instead of hanging it.
    loudest = 0.0f;
    queueOnAudioThread(0x90, 64);
    for (int32_t wait = 0; wait < 500 && loudest.load() == 0.0f; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The thread uses locals of this test by reference and works on the engine, so it has to be
    // joined before the counters are read and before the test returns.
    stop = true;
    audio.join();

    EXPECT_GT(loudest.load(), 0.01f);
    EXPECT_TRUE(messages_.empty());
    // Each edit suspends the slot or the processing and has to release it. A count above zero
    // would mean that a suspension was left behind.
    EXPECT_EQ(engine->GetRack()->GetSlot(0)->lockCount.load(), 0);
    EXPECT_EQ(engine->GetRenderState().processingLockCount.load(), 0);
    std::vector<std::string> names;
    EXPECT_EQ(engine->GetSampleEditHistory(0, z, names), 4);
}

// A paste before the start of a sample streamed from disk moves the start:
// the zone streams the new file from its new start.
TEST_F(SampleEdit, APasteBeforeAStreamedStartStreamsTheNewFileFromTheMovedStart)
{
    program->GetGroup(0)->sourceMode.sourceMode = BParSrcMode::kDFD;
    const BPath path = WriteWav("long.wav", 2, 60000, 2, TestSignal);
    const int32_t z = AddZone(path);
    ASSERT_NE(Zone(z).GetSample()->streaming, 0);
    Zone(z).sampleStart = 20000;
    PutOnClipboard(WriteWav("clip.wav", 2, 100, 2, [](int32_t, int32_t) { return 0.5f; }));
    // With nothing selected the paste inserts at the cursor and removes nothing. The 100 frames
    // enter at 500, ahead of the start at 20000, which becomes 20100 and returns to 20000 on the
    // step back.
    Select(z, 500, 0);
    Zone(z).editCursor = 500;
    ASSERT_TRUE(engine->PasteIntoSample(0, z, false));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(Zone(z).sampleStart, 20100);
    const BSamplePoolItem* sample = Zone(z).GetSample();
    ASSERT_NE(sample, nullptr);
    EXPECT_NE(sample->path.ToString(), path.ToString());
    EXPECT_NE(sample->streaming, 0);
    EXPECT_EQ(sample->info.frameCount, 60100);
    EXPECT_EQ(sample->edited, 1);
    engine->StepSampleEditHistory(0, z, -1);
    EXPECT_EQ(Zone(z).sampleStart, 20000);
    EXPECT_EQ(SamplePathText(z), path.ToString());
}

// The wait cursor's shows and hides, as the front end would see them.
class CountingForms : public BFormManager {
public:
    int32_t shown = 0;
    int32_t hidden = 0;

protected:
    // The conditional picks one of the two counters itself, not its value, so the increment lands
    // in the member. Equal counts mean that each show was followed by a hide.
    void ShowWaitCursor(bool on) override { ++(on ? shown : hidden); }
};

// A new start of a sample streamed from disk takes effect once the drag ends:
// under the wait cursor, with the slot suspended, the sample streams again
// and the next note plays from there. The new start lies inside the preload:
// the pool holds a streamed sample's first frames only.
TEST_F(SampleEdit, AStreamedZonePlaysFromItsNewStartOnceTheDragEnds)
{
    engine_test::MakeUnityPath(*engine, *program);
    program->GetGroup(0)->sourceMode.sourceMode = BParSrcMode::kDFD;
    // Four times as loud from frame 6000 on.
    const BPath path = WriteWav("steps.wav", 2, 60000, 2, [](int32_t f, int32_t) { return f < 6000 ? 0.2f : 0.8f; });
    const int32_t z = AddZone(path);
    ASSERT_NE(Zone(z).GetSample()->streaming, 0);
    Zone(z).lowKey = 0;
    Zone(z).highKey = 127;
    Zone(z).lowVelocity = 1;
    Zone(z).highVelocity = 127;
    // Played at its root key the sample is not transposed. The 2048 frames measured from the old
    // start stay below the step at 6000, and those from the new start at 8000 lie wholly above it.
    Zone(z).rootKey = 60;
    program->RebuildKeyZoneTable();
    engine->FinishLoad(-1, false, -1, false);
    CountingForms forms;
    engine->SetFormManager(&forms);

    std::vector<float> left(256), right(256);
    float* outputs[128] = {left.data(), right.data()};
    // The loudest frame of the note's first 2048 frames.
    const auto play = [&] {
        engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
        float peak = 0.0f;
        for (int32_t block = 0; block < 8; ++block) {
            engine->ProcessBlock(outputs, 256);
            // Streaming fills its pages from disk in the background. Waiting for them after each
            // block makes the measured peak independent of how fast the disk answers.
            stream_page_wait::WaitForHeldPages(*Zone(z).GetSample());
            for (float v : left)
                peak = std::max(peak, std::fabs(v));
        }
        engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
        // After the note-off 64 blocks, 16384 frames, are rendered so that this note has faded
        // before the zone is changed or played again.
        for (int32_t block = 0; block < 64; ++block)
            engine->ProcessBlock(outputs, 256);
        return peak;
    };
    const float fromStart = play();
    ASSERT_GT(fromStart, 0.01f);

    // While the marker is dragged the voices keep the old start.
    const BSamplePoolItem* before = Zone(z).GetSample();
    // The fourth argument says that the drag is still going on. The call succeeds but changes
    // neither the start nor the pool item, and no wait cursor appears.
    ASSERT_EQ(engine->SetZoneSampleStart(0, z, 8000, true, false), 0);
    EXPECT_EQ(Zone(z).sampleStart, 0);
    EXPECT_EQ(Zone(z).GetSample(), before);
    EXPECT_EQ(forms.shown, 0);

    ASSERT_EQ(engine->SetZoneSampleStart(0, z, 8000, false, false), 0);
    EXPECT_EQ(Zone(z).sampleStart, 8000);
    ASSERT_NE(Zone(z).GetSample(), nullptr);
    EXPECT_NE(Zone(z).GetSample()->streaming, 0);
    EXPECT_EQ(forms.shown, 1);
    EXPECT_EQ(forms.hidden, 1);
    EXPECT_EQ(forms.GetWaitCursorDepth(), 0);
    EXPECT_EQ(engine->GetRack()->GetSlot(0)->lockCount.load(), 0);
    EXPECT_EQ(engine->GetRenderState().processingLockCount.load(), 0);

    const float fromNewStart = play();
    // The levels 0.8 and 0.2 differ by a factor of four, so the ratio tells which side of the step
    // the note began on without relying on the engine's absolute gain.
    EXPECT_NEAR(fromNewStart / fromStart, 4.0f, 0.2f);

    // The end likewise, through the absolute position of the range setter.
    engine->SetZoneRangeValue(0, z, BEngine::kZoneSampleEnd, 50000, false, &BEngine::NormalizeZoneRange);
    EXPECT_EQ(Zone(z).sampleEnd, -10000);
    EXPECT_EQ(forms.shown, 2);
    EXPECT_EQ(engine->GetRack()->GetSlot(0)->lockCount.load(), 0);
    EXPECT_EQ(engine->GetRenderState().processingLockCount.load(), 0);
    EXPECT_TRUE(messages_.empty());
    // The form manager is a local of this test, so the engine has to let go of it before it is
    // destroyed.
    engine->SetFormManager(nullptr);
}

// With the grid on, the slices follow what the file and the removal leave:
// boundaries at the file's loop and at the sample start come back.
TEST_F(SampleEdit, LoopReadsAndSliceRemovalRebuildTheSlices)
{
    const BPath path = WriteLoopedWav();
    const int32_t z = AddZone(path);
    BZone& zone = Zone(z);
    zone.gridMode = BZone::kGridAuto;
    zone.loops.Reset();
    // The slice at 700 is flagged 1 and lies on no loop boundary. It outlives the rebuild caused
    // by reading the loops, which adds 100 and 500, the start and end of the file's loop.
    zone.slices = {{0, 0, 0}, {700, 700, 1}, {1000, 1000, 0}};
    engine->ReadZoneLoopsFromFile(0, z);
    std::vector<int32_t> positions;
    for (const BZone::Slice& s : zone.slices)
        positions.push_back(s.position);
    EXPECT_EQ(positions, (std::vector<int32_t>{0, 100, 500, 700, 1000}));

    zone.sampleStart = 50;
    // Here the slice at 700 goes. The rebuild that follows puts the loop's boundaries back and
    // adds one at the new sample start, 50.
    ASSERT_EQ(engine->RemoveZoneSlices(0, z, false), 0);
    positions.clear();
    for (const BZone::Slice& s : zone.slices)
        positions.push_back(s.position);
    EXPECT_EQ(positions, (std::vector<int32_t>{0, 50, 100, 500, 1000}));
    EXPECT_EQ(engine->GetRack()->GetSlot(0)->lockCount.load(), 0);
}

// Slice and region edits while the audio thread plays the zone: every
// rebuilt table reaches the zone between two blocks, each suspension is
// released, and the zone still sounds.
TEST_F(SampleEdit, SliceAndRegionEditsBesideTheAudioThreadReleaseEverySuspension)
{
    engine_test::MakeUnityPath(*engine, *program);
    const int32_t z = AddZone(WriteWav("tone.wav", 2, 44100, 2, [](int32_t f, int32_t) {
        return float(0.3 * std::sin(f * 0.05));
    }));
    BZone& zone = Zone(z);
    zone.lowKey = 0;
    zone.highKey = 127;
    zone.lowVelocity = 1;
    zone.highVelocity = 127;
    BLoop& loop = *zone.loops.GetLoop(0);
    loop.mode = BLoop::kModeUntilEnd;
    // The loop ends at 50000, beyond the 44100 frames of the sample. It has to be shortened to
    // 14100 frames, which the check on its end further down relies on.
    loop.start = loop.liveStart = 30000;
    loop.length = loop.liveLength = 20000;
    program->RebuildKeyZoneTable();
    engine->FinishLoad(-1, false, -1, false);

    std::vector<float> left(256), right(256);
    float* outputs[128] = {left.data(), right.data()};
    std::atomic<bool> stop{false};
    std::atomic<int32_t> blocks{0};
    std::thread audio([&] {
        int32_t key = 0;
        while (!stop.load()) {
            engine->QueueMidiEvent(0x90, 48 + key % 24, 100, 0, 0);
            // The key released runs 11 steps ahead in a circle of 24, so a note ends 13 blocks
            // after it began. Several voices therefore sound at once while the tables are
            // exchanged.
            engine->QueueMidiEvent(0x80, 48 + (key + 11) % 24, 0, 0, 0);
            ++key;
            engine->ProcessBlock(outputs, 256);
            blocks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int32_t i = 0; i < 60; ++i) {
        // Every third round turns the grid off, so tables are dropped and built again and not just
        // changed. The last round, 59, leaves a remainder of 2 and ends with the fixed grid that
        // is checked below.
        ASSERT_EQ(engine->SetZoneGridMode(0, z, i % 3 == 0 ? BZone::kGridNone : BZone::kGridFixed), 0);
        engine->SetZoneFixedGridUnit(0, z, 1, i % 2 == 0 ? 8 : 16);
        // The multipliers move start and end to a different place in each round, within the first
        // 3000 and the last 5000 frames, so the window does not close.
        engine->SetZoneRangeValue(0, z, BEngine::kZoneSampleStart, (i * 37) % 3000, false,
                                  &BEngine::NormalizeZoneRange);
        engine->SetZoneSampleEnd(0, z, -((i * 53) % 5000), false, false);
        engine->MoveSlice(0, z, 1, 2000 + i * 10, false);
        if (i % 10 == 9)
            engine->RemoveZoneSlices(0, z, true);
    }
    // The edits may finish before the audio thread has done much. Waiting for ten blocks makes
    // sure that it really rendered before it is stopped.
    while (blocks.load() < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    // After the join this thread alone uses the engine, which lets it queue a note and render
    // directly below.
    audio.join();

    EXPECT_EQ(engine->GetRack()->GetSlot(0)->lockCount.load(), 0);
    EXPECT_EQ(engine->GetRenderState().processingLockCount.load(), 0);
    ASSERT_EQ(zone.gridMode, BZone::kGridFixed);
    ASSERT_FALSE(zone.slices.empty());
    EXPECT_TRUE(std::is_sorted(zone.slices.begin(), zone.slices.end(),
                               [](const BZone::Slice& a, const BZone::Slice& b) { return a.position < b.position; }));
    bool atStart = false;
    // The rebuilt table must hold a boundary exactly at the sample start left by the last round:
    // 59 * 37 = 2183.
    for (const BZone::Slice& s : zone.slices)
        atStart = atStart || s.position == zone.sampleStart;
    EXPECT_TRUE(atStart);
    // The loop was cut to the sample by the first rebuild.
    EXPECT_EQ(loop.start + loop.length, 44100);
    EXPECT_TRUE(messages_.empty());

    float peak = 0.0f;
    engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
    for (int32_t block = 0; block < 8; ++block) {
        engine->ProcessBlock(outputs, 256);
        for (float v : left)
            peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.01f);
}

} // namespace
