// "Drag Midi to Host" on the wave editor's "Sync / Slice" tab, pressed as a
// user does: eight slices written as a MIDI file that a decoder of this test
// reads note for note, mapped to eight keys heard starting where their
// slices do; every question asked before anything changes and with nothing
// of the engine held; a file of the same name replaced only when the user
// says so; a sample name that is no UTF-8 still gives a file.

#include "engine/patch/BGroup.h"
#include "engine/patch/BZoneLevelEnv.h"
#include "engine/processing/BProcessingLocks.h"
#include "gp/MessageBox.h"
#include "testing/StandardMidiDecoder.h"
#include "tessaroui/editor/SliceGridControls.h"
#include "tessaroui/frontend/tests/rack/SampleEditorSyncSliceTestSetUp.h"
#include "vux/core/src/controls/LabelControl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace sample_editor_sync_slice_test {
namespace {

using testing_support::DecodedMidi;
using testing_support::DecodeMidi;
using testing_support::FileNote;

// Two seconds at 44100 Hz: one bar of 4/4 at 120 beats a minute, which the
// grid of eighth notes cuts into eight slices of 11025 frames. Slice k is
// silent for kOnsets[k] frames, then sounds 4000 frames of 600 Hz.
constexpr int32_t kEighth = 11025;
constexpr int32_t kOnsets[] = {1000, 1250, 1500, 1750, 2000, 2250, 2500, 2750};
constexpr int32_t kBurst = 4000;

class SampleEditorSliceExportTest : public SampleEditorSyncSliceTest {
protected:
    void SetUp() override
    {
        gridDenominator_ = 8;
        sampleName_ = "beats";
        SampleEditorSyncSliceTest::SetUp();
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            messages.emplace_back(text);
            // Nothing of the engine is held while a question waits.
            lockedWhileAsked = lockedWhileAsked || engine->GetProcessingLocks().IsSlotLocked(0);
            return answer;
        });
    }
    sample_signals::Signal Sample() const override
    {
        sample_signals::Signal signal(1, std::vector<float>(size_t(8 * kEighth)));
        for (size_t k = 0; k < std::size(kOnsets); ++k)
            for (int32_t f = 0; f < kBurst; ++f)
                signal[0][size_t(int32_t(k) * kEighth + kOnsets[k] + f)] =
                    float(0.5 * std::cos(2.0 * M_PI * 600.0 * f / kFileRate));
        return signal;
    }
    // The grid on, keys from `baseKey` (auto-find off), the button pressed.
    void PressDragWithBaseKey(int32_t baseKey)
    {
        ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
        ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kGridId));
        Tick();
        ASSERT_EQ(Program().GetZone(0)->slices.GetCount(), 9) << "eight eighths and the end";
        ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kFindFreeKeysId));
        ASSERT_NO_FATAL_FAILURE(TypeOnPage(SETempoSync::kBaseKeyEditId, baseKey));
        ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDragMidiId));
        Tick();
    }
    // The first frame after the note-on of `key` louder than -26 dB, heard
    // in buffers of `length`; -1 when none.
    int64_t Onset(int32_t key, uint32_t length, std::vector<float>* heard = nullptr)
    {
        const std::vector<float> left = Strike(key, length, size_t(kEighth + 1000));
        for (size_t f = 0; f < left.size(); ++f)
            if (std::fabs(left[f]) > 0.05f) {
                if (heard != nullptr) *heard = left;
                return int64_t(f);
            }
        return -1;
    }

    int32_t answer = OV::GP::kButtonOK;
    bool lockedWhileAsked = false;
};

// Base key 36: the file holds eight notes on keys 36 to 43, an eighth note
// (half the file's beat) apart at the zone's 120 beats a minute; eight zones
// in the new group, key k playing slice k alone: its sound starts kOnsets[k]
// frames after the note-on at every buffer length, and nothing of the next
// slice follows.
TEST_F(SampleEditorSliceExportTest, EightSlicesAtBaseKey36AreEightNotesAndEightZonesStartingWhereTheirSlicesDo)
{
    ASSERT_NO_FATAL_FAILURE(PressDragWithBaseKey(36));
    EXPECT_TRUE(messages.empty()) << messages.front();
    const std::optional<DecodedMidi> midi = DecodeMidi(MidiPath("beats"));
    ASSERT_TRUE(midi.has_value()) << MidiPath("beats");
    EXPECT_EQ(midi->trackName, "beats");
    EXPECT_NEAR(midi->tempo, 120.0, 0.01);
    std::vector<std::string> notes;
    std::vector<std::string> expected;
    for (const FileNote& note : midi->notes)
        notes.push_back((note.on ? "on " : "off ") + std::to_string(note.key) + " at " + std::to_string(note.tick));
    for (int32_t k = 0; k < 8; ++k) {
        expected.push_back("on " + std::to_string(36 + k) + " at " + std::to_string(k * midi->division / 2));
        expected.push_back("off " + std::to_string(36 + k) + " at " + std::to_string((k + 1) * midi->division / 2));
    }
    EXPECT_EQ(notes, expected);

    ASSERT_EQ(Program().GetGroupCount(), 2);
    const BGroup& mapped = *Program().GetGroup(1);
    EXPECT_EQ(mapped.name, "slices mapped");
    ASSERT_EQ(mapped.zoneCount, 8);
    const auto* status = dynamic_cast<const VUX::LabelControl*>(
        panel->GetWaveView()->findControl(WaveFormForm::kStatusLabelId));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->getText(), "Slices have been mapped to keys");

    // The page's 4.0 ms, as milliseconds: full level 176 frames into a slice.
    const int32_t fade = int32_t(std::lround(4.0 * kFileRate / 1000.0));
    for (int32_t k = 0; k < 8; ++k) {
        const BZone& sliceZone = *Program().GetZone(1 + k);
        ASSERT_EQ(sliceZone.groupIndex, 1);
        EXPECT_EQ(sliceZone.lowKey, 36 + k);
        const BZoneLevelEnv& envelope = sliceZone.levelEnvelopes[sliceZone.zleIdxDisplayed];
        const double start = double(k * kEighth);
        EXPECT_NEAR(envelope.GetValue(start + fade / 2), 0.5, 0.05) << "slice " << k;
        EXPECT_FLOAT_EQ(envelope.GetValue(start + fade), 1.0f) << "slice " << k;
    }

    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        std::string heard;
        for (int32_t k = 0; k < 8; ++k) {
            SCOPED_TRACE("key " + std::to_string(36 + k) + ", buffers of " + std::to_string(length));
            std::vector<float> left;
            const int64_t onset = Onset(36 + k, length, &left);
            heard += " " + std::to_string(onset);
            EXPECT_EQ(onset, kOnsets[k]);
            float after = 0.0f;
            for (size_t f = size_t(kOnsets[k] + kBurst + 50); f < left.size(); ++f)
                after = std::max(after, std::fabs(left[f]));
            EXPECT_LT(after, 1e-3f) << "the slice alone";
        }
        std::printf("slice onsets in frames, buffers of %u:%s\n", length, heard.c_str());
    }
    EXPECT_FALSE(lockedWhileAsked);
}

// Too few keys: with auto-find on a keyboard the zone fills, the question
// whether to move zones, answered No; from key 125 (auto-find off) the
// message that there is no room. Either way nothing is written or mapped.
class SampleEditorSliceExportFullKeyboardTest : public SampleEditorSliceExportTest {
protected:
    void WriteInstrument() override
    {
        lowKey_ = 0;
        SampleEditorSliceExportTest::WriteInstrument();
    }
};

TEST_F(SampleEditorSliceExportFullKeyboardTest, TooFewKeysAskOrSaySoAndChangeNothing)
{
    answer = OV::GP::kButtonNo;
    const BZone& zone = *Program().GetZone(0);
    ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kGridId));
    Tick();
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDragMidiId));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Insufficient key space!\n\nShould Tessaro automatically adjust existing zones?", 0),
              0u)
        << messages[0];
    EXPECT_EQ(zone.lowKey, 0) << "No moves nothing";

    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kFindFreeKeysId));
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SETempoSync::kBaseKeyEditId, 125));
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDragMidiId));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].rfind("Insufficient key space!\n\nPlease reduce the number of slices", 0), 0u)
        << messages[1];
    EXPECT_FALSE(std::filesystem::exists(MidiPath("beats")));
    EXPECT_EQ(Program().GetGroupCount(), 1);
    EXPECT_FALSE(lockedWhileAsked);
}

// A second press finds the file of the first: No keeps what is there and
// maps nothing again; Yes writes it anew and maps the slices once more.
TEST_F(SampleEditorSliceExportTest, AFileOfTheSameNameIsReplacedOnlyWhenTheUserSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(PressDragWithBaseKey(36));
    ASSERT_TRUE(messages.empty());
    ASSERT_EQ(Program().GetGroupCount(), 2);
    std::ofstream(MidiPath("beats"), std::ios::trunc) << "the user's own";

    answer = OV::GP::kButtonNo;
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDragMidiId));
    Tick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The MIDI file \"beats.mid\" exists already.\n\nDo you want to replace it?");
    std::string kept;
    std::getline(std::ifstream(MidiPath("beats")), kept);
    EXPECT_EQ(kept, "the user's own");
    EXPECT_EQ(Program().GetGroupCount(), 2);

    answer = OV::GP::kButtonYes;
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDragMidiId));
    Tick();
    ASSERT_EQ(messages.size(), 2u);
    const std::optional<DecodedMidi> midi = DecodeMidi(MidiPath("beats"));
    ASSERT_TRUE(midi.has_value());
    EXPECT_EQ(midi->notes.size(), 16u);
    EXPECT_EQ(Program().GetGroupCount(), 3);
    EXPECT_FALSE(lockedWhileAsked);
}

// A sample whose name holds a byte of no UTF-8 sequence: the file takes the
// name with that byte made '_', in the cache folder.
class SampleEditorSliceExportNameTest : public SampleEditorSliceExportTest {
protected:
    void WriteInstrument() override
    {
        sampleName_ = "t\xE9ne";
        SampleEditorSliceExportTest::WriteInstrument();
    }
};

TEST_F(SampleEditorSliceExportNameTest, ASampleNameThatIsNoUtf8GivesAFileInTheCacheFolder)
{
    ASSERT_NO_FATAL_FAILURE(PressDragWithBaseKey(36));
    EXPECT_TRUE(messages.empty());
    const std::optional<DecodedMidi> midi = DecodeMidi(MidiPath("t_ne"));
    ASSERT_TRUE(midi.has_value());
    EXPECT_EQ(midi->trackName, "t_ne");
    EXPECT_EQ(midi->notes.size(), 16u);
    EXPECT_EQ(Program().GetGroupCount(), 2);
}

// A sample of three frames: the grid row and the length edits work on it
// without harm, and its one slice, the whole sample, is exported and mapped.
class SampleEditorSliceExportTinyTest : public SampleEditorSliceExportTest {
protected:
    sample_signals::Signal Sample() const override { return sample_signals::Signal(1, {0.1f, -0.2f, 0.3f}); }
};

TEST_F(SampleEditorSliceExportTinyTest, AThreeFrameSampleIsSlicedAndExportedWithoutHarm)
{
    namespace grid = slice_grid_controls;
    ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kGridId));
    Tick();
    for (int32_t id : {grid::kTempoDoubleId, grid::kTempoHalfId, grid::kWidthDoubleId, grid::kWidthHalfId})
        ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), id));
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SETempoSync::kBarsEditId, 999));
    const int32_t groups = Program().GetGroupCount();
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDragMidiId));
    Tick();
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_EQ(Program().GetZone(0)->slices.GetCount(), 2) << "one slice, the whole sample";
    ASSERT_EQ(Program().GetGroupCount(), groups + 1);
    ASSERT_EQ(Program().GetZoneCount(), 2);
    const BZone& mapped = *Program().GetZone(1);
    EXPECT_EQ(std::vector<int32_t>({mapped.sampleStart, mapped.sampleEnd}), std::vector<int32_t>({0, 0}));
    const std::optional<DecodedMidi> midi = DecodeMidi(MidiPath("beats"));
    ASSERT_TRUE(midi.has_value());
    ASSERT_EQ(midi->notes.size(), 2u);
    EXPECT_EQ(midi->notes[0].key, mapped.lowKey);
}

} // namespace
} // namespace sample_editor_sync_slice_test
