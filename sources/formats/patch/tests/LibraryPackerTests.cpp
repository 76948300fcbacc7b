// A source library packed into a destination: its instruments load from the
// destination with every sample read from the sample monoliths and sound
// the same through the host's render entry, even with the source gone.

#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "formats/files/BFolderIterator.h"
#include "formats/files/FileLibraries.h"
#include "engine/patch/BSnapshotMetaData.h"
#include "formats/patch/BLibraryPacker.h"
#include "formats/patch/LibraryPackJob.h"
#include "formats/patch/SnapshotFiles.h"

#include "formats/patch/tests/HostedPatchTest.h"
#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace library_packer_tests {

namespace fs = std::filesystem;
// The tones are written at the rate the engine is opened with, and frame counts derive from it:
// kRate / 2 is 22050 frames, half a second.
constexpr uint32_t kRate = 44100;

// Each test gets a fresh source library in the temporary folder, a packer working on the engine
// scratch_, and the hosted rack of the base class to play the result. The two instruments have one
// zone each, one with a sample in Samples and one with a sample in its subfolder.
class LibraryPacker : public hosted_patch_test::HostedPatchTest<> {
protected:
    void SetUp() override
    {
        HostedPatchTest::SetUp();
        // create_directories makes the parents too, so "Src/Samples/Sub" also gives "Src/Samples".
        // "Dest" has to exist beforehand: the packer refuses a destination folder that is missing.
        for (const char* folder : {"Src/Samples/Sub", "Src/Instruments/Keys", "Src/Resources/scripts", "Dest"})
            fs::create_directories(folder_.path() / folder);
        WriteTone("Src/Samples/tone.wav", 440.0, kRate / 2);
        WriteTone("Src/Samples/Sub/low.wav", 110.0, kRate / 4);
        folder_.write("Src/Resources/scripts/main.txt", "on init\nend on\n");
        folder_.write("Src/Lib.qzlb", "library");
        // A fatal failure inside a helper ends only that helper; the macro makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(WriteOneZoneInstrument("Src/Instruments/Keys/tone.qzi", "Src/Samples/tone.wav", "tone"));
        ASSERT_NO_FATAL_FAILURE(WriteOneZoneInstrument("Src/Instruments/low.qzi", "Src/Samples/Sub/low.wav", "low"));
        scratch_ = std::make_unique<BInstrument>(nullptr);
        packer_ = std::make_unique<packaging::BLibraryPacker>(*scratch_);
        packer_->SetSourceFolder(PathOf("Src"));
        packer_->SetDestinationFolder(PathOf("Dest"));
        // No monolith name is set here, so the container files take the library name: Lib_0.qzx
        // and Lib_RC.qzr.
        packer_->SetLibraryName("Lib");
    }
    void TearDown() override
    {
        // The packer was built on *scratch_, so it goes before that engine does.
        packer_.reset();
        scratch_.reset();
        HostedPatchTest::TearDown();
    }
    void WriteTone(const char* file, double frequency, int frames)
    {
        folder_.write(file, Pcm16WavBytes(frames, 1, kRate, [frequency](int i, int) {
                          // The peak of 9000 is about 0.27 of the 16-bit range: loud enough for
                          // the level checks, with no clipping.
                          return int(9000.0 * std::sin(2.0 * std::numbers::pi * frequency * i / kRate));
                      }));
    }
    std::vector<float> Play(const char* file)
    {
        OpenWithPatch(file, float(kRate));
        // Note on for key 60 at velocity 100. The note off follows once the audio is in out, so it
        // has no part in the result. The instrument is opened again on each call, which gives the
        // renders the same starting point and lets them be compared.
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        std::vector<float> out = RenderLeft(441, kRate / 8);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(17, 0, 0x80, 60, 0));
        return out;
    }
    // "name:size" of the entries of a container folder, through the container reader.
    std::vector<std::string> Listed(const char* container, const char* folder)
    {
        BPath inner;
        inner.AddElement(folder, kPathFolder);
        BPath path;
        EXPECT_TRUE(path.MakeMonolithPath(PathOf(container), inner));
        std::vector<std::string> names;
        BFolderIterator iterator;
        // A container that is missing or cannot be opened leaves the list empty, and the caller's
        // comparison fails.
        if (iterator.Start(path) == BFolderIterator::kOk)
            while (iterator.Next() == BFolderIterator::kOk)
                names.push_back(iterator.GetName());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<BInstrument> scratch_;
    std::unique_ptr<packaging::BLibraryPacker> packer_;
};

TEST_F(LibraryPacker, PackedInstrumentsSoundTheSameFromTheMonoliths)
{
    // The reference is rendered from the source before packing. Two silent results would also be
    // equal, hence the level checks first.
    const std::vector<float> tone = Play("Src/Instruments/Keys/tone.qzi");
    const std::vector<float> low = Play("Src/Instruments/low.qzi");
    ASSERT_GT(*std::max_element(tone.begin(), tone.end()), 0.05f);
    ASSERT_GT(*std::max_element(low.begin(), low.end()), 0.05f);
    // A snapshot of the tone, and one of an instrument the library lacks.
    OpenWithPatch("Src/Instruments/Keys/tone.qzi", float(kRate));
    fs::create_directories(folder_.path() / "Src/Snapshots/tone");
    ASSERT_EQ(SaveSnapshot(*rack_, PathOf("Src/Snapshots/tone/Bright.qzsn"), 0), 0);
    // Only the path in the loaded program changes; no other.qzi is written, so the snapshot saved
    // next names an instrument the library does not hold.
    rack_->GetProgram(0)->filePath = PathOf("Src/Instruments/other.qzi");
    ASSERT_EQ(SaveSnapshot(*rack_, PathOf("Src/Snapshots/tone/Stray.qzsn"), 0), 0);
    std::vector<packaging::PackagingStatus> heard;
    packer_->SetStatusListener([&](const packaging::PackagingStatus& status) { heard.push_back(status); });
    // Stale parts of an earlier, larger run of the name go.
    folder_.write("Dest/Samples/Lib_4.qzx", "old");
    packer_->Pack();
    ASSERT_EQ(packer_->GetStatus().code, packaging::PackagingStatus::kSucceeded) << packer_->GetStatus().text;
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard.front().text, "Packaging started");
    EXPECT_EQ(heard.back().text, "Packaging successful");
    // The subfolder is gone inside the container: Src/Samples/Sub/low.wav lies beside tone.wav.
    // With one flat folder, two samples of one name would collide.
    EXPECT_EQ(Listed("Dest/Samples/Lib_0.qzx", "Samples"), (std::vector<std::string>{"low.wav", "tone.wav"}));
    EXPECT_EQ(Listed("Dest/Samples/Lib_RC.qzr", "Resources"), std::vector<std::string>{"scripts"});
    EXPECT_FALSE(fs::exists(folder_.path() / "Dest/Samples/Lib_4.qzx"));
    EXPECT_EQ(scratch_->GetProgram(0), nullptr);
    BSnapshotMetaData snapshot;
    ASSERT_TRUE(ReadSnapshotMetaData(*rack_, PathOf("Dest/Snapshots/tone/Bright.qzsn"), snapshot));
    EXPECT_EQ(snapshot.instrumentPath.ToFileSystemPath().filename(), "tone.qzi");
    EXPECT_FALSE(fs::exists(folder_.path() / "Dest/Snapshots/tone/Stray.qzsn"));

    // The source goes: the destination plays on its own.
    fs::rename(folder_.path() / "Src", folder_.path() / "Gone");
    // Compared without tolerance: each rendered value has to match, so a sample that lost
    // precision on the way into the container would fail here.
    EXPECT_EQ(Play("Dest/Instruments/Keys/tone.qzi"), tone);
    EXPECT_EQ(Play("Dest/Instruments/low.qzi"), low);
}

// The split rule with a smaller limit: the low sample (path order first,
// "Sub/low.wav" before "tone.wav") fills part 0, the tone opens part 1.
TEST_F(LibraryPacker, SamplesSplitIntoPartsByTheLimit)
{
    packer_->SetMonolithName("Keys");
    // The files are 16-bit mono, so low.wav holds 11025 * 2 = 22050 bytes of audio and tone.wav
    // 22050 * 2 = 44100. The limit is tone.wav's whole file size: low.wav fits part 0, adding
    // tone.wav would pass the limit, and tone.wav alone just reaches it in part 1.
    packer_->SetSampleMonolithLimit(fs::file_size(folder_.path() / "Src/Samples/tone.wav"));
    packer_->Pack();
    ASSERT_EQ(packer_->GetStatus().code, packaging::PackagingStatus::kSucceeded) << packer_->GetStatus().text;
    EXPECT_EQ(Listed("Dest/Samples/Keys_0.qzx", "Samples"), std::vector<std::string>{"low.wav"});
    EXPECT_EQ(Listed("Dest/Samples/Keys_1.qzx", "Samples"), std::vector<std::string>{"tone.wav"});
    EXPECT_TRUE(fs::exists(folder_.path() / "Dest/Samples/Keys_RC.qzr"));
}

TEST_F(LibraryPacker, RefusedRunsSayWhyAndWriteNothing)
{
    const auto destinationFiles = [&] {
        size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder_.path() / "Dest"))
            count += entry.is_regular_file() ? 1 : 0;
        return count;
    };
    // A sample outside the library's Samples folder.
    WriteTone("Src/stray.wav", 220.0, 100);
    ASSERT_NO_FATAL_FAILURE(WriteOneZoneInstrument("Src/Instruments/stray.qzi", "Src/stray.wav", "stray"));
    packer_->Pack();
    EXPECT_EQ(packer_->GetStatus().code, packaging::PackagingStatus::kFailed);
    EXPECT_EQ(packer_->GetStatus().text, "checkCorrectness_prePack() failed.");
    ASSERT_EQ(packer_->GetFailures().size(), 1u);
    EXPECT_NE(packer_->GetFailures()[0].find("stray.wav"), std::string::npos);
    EXPECT_EQ(destinationFiles(), 0u);
    // Each cause is removed before the next is tried, so that a later refusal cannot come from an
    // earlier one. The stray.wav left behind is used by no instrument.
    fs::remove(folder_.path() / "Src/Instruments/stray.qzi");

    // Two sample files of one name, even with one unused.
    WriteTone("Src/Samples/Sub/tone.qcw", 220.0, 100);
    // The name without its extension decides: tone.qcw collides with tone.wav, though it lies in
    // another folder.
    packer_->Pack();
    EXPECT_EQ(packer_->GetStatus().text, "checkCorrectness_prePack() failed.");
    fs::remove(folder_.path() / "Src/Samples/Sub/tone.qcw");

    // No name to build file names from, or one that would climb out.
    for (const char* name : {"", "../Lib"}) {
        // "../Lib" would give file names such as "../Lib_0.qzx", which lead out of the Samples
        // folder.
        packer_->SetLibraryName(name);
        packer_->Pack();
        EXPECT_EQ(packer_->GetStatus().code, packaging::PackagingStatus::kFailed) << name;
    }
    packer_->SetLibraryName("Lib");

    // A destination inside the source, or none.
    packer_->SetDestinationFolder(PathOf("Src/Instruments"));
    packer_->Pack();
    EXPECT_NE(packer_->GetStatus().text.find("checkCorrectness_init() failed."), std::string::npos);
    packer_->SetDestinationFolder(PathOf("Missing"));
    packer_->Pack();
    EXPECT_NE(packer_->GetStatus().text.find("checkCorrectness_init() failed."), std::string::npos);
    EXPECT_EQ(destinationFiles(), 0u);
    // The refused destination must not have been given a Samples folder either.
    EXPECT_FALSE(fs::exists(folder_.path() / "Src/Instruments/Samples"));
}

// A run stopped part way, by a cancel or by the source going, leaves the
// destination as it was: no staged file, no part of the library.
TEST_F(LibraryPacker, StoppedRunsLeaveTheDestinationAsItWas)
{
    fs::create_directories(folder_.path() / "Dest/Samples");
    folder_.write("Dest/Samples/Lib_0.qzx", "earlier");
    // Unlike the file count in the test above, this lists folders too, so a staging folder left
    // behind would show. Sorting makes two listings comparable.
    const auto destinationEntries = [&] {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(folder_.path() / "Dest"))
            entries.push_back(entry.path().lexically_relative(folder_.path()).string());
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const std::vector<std::string> before = destinationEntries();
    // A run is stopped when the progress text equals stopAt: with cancel set by a request,
    // otherwise by moving the source folder away. status is the start of the text expected.
    struct Case {
        const char* stopAt;
        bool cancel;
        const char* status;
    };
    // The case that moves the source comes last, since nothing brings the folder back until the
    // loop is over.
    for (const Case& run : {Case{"Writing sample monolith 1 of 1", true, packaging::BLibraryPacker::kCancelledText},
                            Case{"Saving instrument 2 of 2", true, packaging::BLibraryPacker::kCancelledText},
                            Case{"Saving instrument 1 of 2", false, "Packaging failed: the source library folder"}}) {
        std::vector<std::string> steps;
        // The listener captures run and steps by reference, both locals of the loop, so each round
        // installs its own, and nullptr replaces the last one before Pack runs again.
        packer_->SetProgressListener([&](double, const std::string& step) {
            steps.push_back(step);
            if (step != run.stopAt)
                return;
            if (run.cancel)
                packer_->RequestCancel();
            else
                fs::rename(folder_.path() / "Src", folder_.path() / "Gone");
        });
        packer_->Pack();
        EXPECT_EQ(packer_->GetStatus().code, packaging::PackagingStatus::kFailed) << run.stopAt;
        EXPECT_TRUE(packer_->GetStatus().text.starts_with(run.status)) << packer_->GetStatus().text;
        // The stop takes effect before another step is announced.
        EXPECT_EQ(steps.back(), run.stopAt);
        EXPECT_EQ(destinationEntries(), before) << run.stopAt;
        // The listing holds names only; the content shows that the earlier part was not
        // overwritten.
        EXPECT_EQ(folder_.read("Dest/Samples/Lib_0.qzx"), "earlier");
        EXPECT_EQ(scratch_->GetProgram(0), nullptr);
    }
    // The source back: the next run packs and replaces the earlier part.
    fs::rename(folder_.path() / "Gone", folder_.path() / "Src");
    packer_->SetProgressListener(nullptr);
    packer_->Pack();
    ASSERT_EQ(packer_->GetStatus().code, packaging::PackagingStatus::kSucceeded) << packer_->GetStatus().text;
    EXPECT_EQ(Listed("Dest/Samples/Lib_0.qzx", "Samples"), (std::vector<std::string>{"low.wav", "tone.wav"}));
    EXPECT_FALSE(fs::exists(folder_.path() / "Dest" / packaging::BLibraryPacker::kStagingFolder));
}

// The job packs on its own thread and engine from the four settings texts;
// the rack's engine is not touched.
TEST_F(LibraryPacker, JobPacksOnItsOwnThreadFromTheSettingsTexts)
{
    // Loaded so that the later check of slot 0 can tell that the job left this rack alone.
    OpenWithPatch("Src/Instruments/low.qzi", float(kRate));
    packaging::LibraryPackJob job;
    packaging::LibraryCreationSettings settings;
    settings.libraryName = "Lib";
    settings.monolithName = "Keys";
    settings.sourceFolder = (folder_.path() / "Src").string();
    settings.destinationFolder = (folder_.path() / "Dest").string();
    // The interface looks the library's record up while the run registers it.
    ClearFileLibraries();
    ASSERT_TRUE(job.Start(settings));
    // Looks the record up from this thread for as long as the job's thread runs, so that both use
    // the library list at the same time.
    while (job.GetProgress().running)
        FindFileLibrary(PathOf("Src/Lib.qzlb"));
    job.Wait();
    const packaging::PackProgress progress = job.GetProgress();
    EXPECT_FALSE(progress.running);
    EXPECT_EQ(progress.state.state, packaging::PackagingStatus::kSucceeded) << progress.state.message;
    EXPECT_EQ(progress.state.message, "Packaging successful");
    EXPECT_EQ(progress.done, 1.0);
    EXPECT_TRUE(progress.failures.empty());
    EXPECT_EQ(Listed("Dest/Samples/Keys_0.qzx", "Samples"), (std::vector<std::string>{"low.wav", "tone.wav"}));
    ASSERT_NE(rack_->GetProgram(0), nullptr);

    // A missing destination is refused with the reason.
    settings.destinationFolder = (folder_.path() / "Missing").string();
    // One job can be started again after Wait. Start accepts these settings; the refusal arrives
    // as the final state of the run.
    ASSERT_TRUE(job.Start(settings));
    job.Wait();
    EXPECT_EQ(job.GetProgress().state.state, packaging::PackagingStatus::kFailed);
    EXPECT_NE(job.GetProgress().state.message.find("checkCorrectness_init() failed."), std::string::npos);
}

} // namespace library_packer_tests
