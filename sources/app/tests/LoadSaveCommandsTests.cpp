// The panels' load and save commands and the form manager's documents over
// real instrument files with real WAV samples: which slot a load takes, the
// questions that protect unsaved work, damaged and vanished files that leave
// the rack as it was (and sounding), the failure messages, quick save and
// save-as through the program's file dialog run modally in SDL's headless
// video, and files saved that read back the same.

#include "app/tests/AnsweredFileDialogs.h"
#include "app/tests/ProgramRun.h"
#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/editing/BSlotOperations.h"
#include "engine/core/BEngineStateIO.h"
#include "memory/SampleMemory.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/SnapshotFiles.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/frontend/FileMenu.h"
#include "tessaroui/panels/Module.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/ProgramFileDialogs.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "uia/Application.h"
#include "uia/Menu.h"
#include "uia/WindowEvents.h"
#include "uia/NestedLoop.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/resource/ResourceManager.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace load_save_commands_tests {
namespace {

// The text expected for a file that has vanished. The damaged files only have to produce some
// message, because the engine words those itself.
constexpr const char* kFileNotFound = "File not found. Please make sure that external drives are connected!";
// Length of one rendered block in frames. LevelOfNote sizes its buffers by it and divides by it,
// so 40 blocks are 10240 frames, about 0.23 seconds at 44100 Hz.
constexpr int32_t kFrames = 256;

// A panel that edits no instrument, as the header bar.
class CommandPanel : public Module {
public:
    // Takes no control event. The tests call the inherited load and save methods directly instead
    // of clicking controls.
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }
};

// Wires a panel, its host and the form manager together over the instrument files in the temporary
// folder. The tests read the shown boxes from messages_ and set the button that answers them in
// answer_. The host has no engine yet at this level; the derived fixture hands it over.
class LoadSaveCommands : public PatchFileTest {
protected:
    // The base set-up runs first, because the files are written into its folder. The two settings
    // are stored last, before a test body can change them.
    void SetUp() override
    {
        PatchFileTest::SetUp();
        InstallHostStateIO();
        folder_.write("tone.wav", Pcm16WavBytes(44100, 1, 44100, [](int i, int) { return 9000.0 * std::sin(i * 0.05); }));
        folder_.write("low.wav", Pcm16WavBytes(22050, 1, 44100, [](int i, int) { return 6000.0 * std::sin(i * 0.02); }));
        // The name a loaded program reports is the file's stem, so the tests expect "one" and
        // "two", not the "One" and "Two" passed here. In the same way a file saved as copy.qzi
        // reads back as "copy".
        WriteOneZoneInstrument("one.qzi", "tone.wav", "One");
        WriteOneZoneInstrument("two.qzi", "low.wav", "Two");
        module_.SetHost(&host_);
        forms_.SetDocumentModule(&module_);
        // BAppSettings is shared by the whole process, so values a test sets would carry over into
        // the next one unless they are kept here and put back in TearDown.
        savedShowReplace_ = BAppSettings::Get().showReplaceMultiDialog;
        savedSaveMode_ = BAppSettings::Get().saveDlgMode;
    }
    // Undoes SetUp in reverse: the settings first, then the panel's link to its host, and the base
    // fixture last, since the engine goes with it.
    void TearDown() override
    {
        BAppSettings::Get().showReplaceMultiDialog = savedShowReplace_;
        BAppSettings::Get().saveDlgMode = savedSaveMode_;
        module_.SetHost(nullptr);
        PatchFileTest::TearDown();
        // The fixture's engine pools go with it; the program's tests after it
        // need fresh ones.
        ASSERT_EQ(InitSampleMemory(), 0);
    }

    // Loads straight through the engine, past the panel, so no replace question is asked and no
    // notification is queued. A slot's first program has the index slot * 128, for example 384 for
    // slot 3.
    void Fill(int32_t slot, const std::string& file = "one.qzi")
    {
        ASSERT_EQ(engine_->LoadInstrument(slot * 128, 0, PathOf(file), 1), kLoadOk) << slot;
    }
    // The slot object exists also while nothing is loaded in it, so tests may ask a free slot for
    // IsInUse().
    BProgramContainer& Slot(int32_t slot) { return *engine_->GetRack()->GetSlot(slot); }
    // Gives an empty string for a slot without a program, so a comparison with a name fails
    // cleanly instead of reading through null.
    std::string NameAt(int32_t slot)
    {
        const BProgram* program = engine_->GetProgram(slot * 128);
        return program != nullptr ? program->name : std::string();
    }
    // Applies the damage to a copy of one.qzi's bytes and writes them under a new name, so one.qzi
    // itself stays whole for later loads. An existing file of that name would be replaced.
    std::filesystem::path Damaged(const std::string& name, const std::function<void(std::string&)>& damage)
    {
        std::ifstream in(folder_.path() / "one.qzi", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        damage(bytes);
        folder_.write(name, bytes);
        return folder_.path() / name;
    }
    // Reduces the queue to pairs of id and sender without emptying it. A test that makes several
    // loads must call TakeNotifications between them to see the entries of one load alone.
    std::vector<std::pair<int32_t, const Module*>> Queued()
    {
        std::vector<std::pair<int32_t, const Module*>> out;
        for (const ModuleHost::QueuedNotification& q : host_.QueuedNotifications())
            out.emplace_back(q.entry.id, q.sender);
        return out;
    }

    // The left output's level of `blocks` blocks with key 60 held.
    double LevelOfNote(int32_t blocks)
    {
        // The sample rate and voice capacity are set before Prepare, and the output channels
        // before PrepareRender, so that each preparation works with the values used for rendering.
        engine_->SetSampleRate(44100.0f);
        engine_->SetVoiceCapacity(64);
        EXPECT_EQ(engine_->Prepare(), 0);
        // Two channels match the two buffers passed to ProcessBlock; the other entries of the
        // pointer array stay null.
        engine_->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
        EXPECT_EQ(engine_->PrepareRender(), 0);
        // Puts every slot on channel 0, the channel in the status byte 0x90 below, so the note
        // reaches an instrument in whichever slot it was loaded.
        for (uint16_t& channel : engine_->GetRack()->slotNumbers) channel = 0;
        // Only queued here. No block is rendered until the wait below has ended, so the note does
        // not start while sample data is still missing.
        engine_->QueueMidiEvent(0x90, 60, 100, 0, 0);
        std::vector<float> left(kFrames), right(kFrames);
        // Renders one block and returns the sum of the squared left samples. The right channel is
        // rendered but not measured.
        const auto block = [&] {
            float* outputs[128] = {left.data(), right.data()};
            engine_->ProcessBlock(outputs, kFrames);
            double sum = 0.0;
            for (float v : left) sum += double(v) * v;
            return sum;
        };
        // The samples' data may still be on its way from the background loader.
        const uint64_t used = engine_->GetRack()->GetSlotsInUse();
        // Bit n of the mask stands for slot n: a mask of binary 1001 waits for slots 0 and 3 and
        // skips the others.
        for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
            if (((used >> slot) & 1u) == 0) continue;
            // Not purged is not yet resident: the data itself must have arrived.
            EXPECT_TRUE(app_test::WaitFor([&] {
                // The program is fetched anew on each try and a missing one counts as not ready,
                // so the wait never reads through null.
                const BProgram* program = engine_->GetProgram(slot * 128);
                // A load state of 1 is needed but not enough, so the loop after it also asks each
                // zone's sample whether its data is there. Zones without a sample do not hold up
                // the wait.
                if (program == nullptr || engine_->GetSampleLoadState(slot * 128, true) != 1) return false;
                for (int32_t z = 0; z < program->GetZoneCount(); ++z)
                    if (const BSample* sample = program->GetZone(z)->GetSample();
                        sample != nullptr && !sample->IsDataResident())
                        return false;
                return true;
            }));
        }
        // The first block is rendered outside the loop, which then starts at 1, so exactly
        // `blocks` blocks are summed. The caller must pass at least 1, because the count is also
        // the divisor below.
        double sum = block();
        for (int32_t b = 1; b < blocks; ++b) sum += block();
        engine_->QueueMidiEvent(0x80, 60, 0, 0, 0);
        // The root mean square over all frames of the left channel: a steady 0.5 would give 0.5
        // whatever the number of blocks, so calls of different lengths stay comparable.
        return std::sqrt(sum / double(blocks * kFrames));
    }

    // Declared before the host, which keeps a pointer to it. Members are destroyed in reverse
    // order, so the panel goes first, then the host, and the form manager last.
    TessaroFormManager forms_;
    ModuleHost host_{nullptr, &forms_};
    CommandPanel module_;
    // These two initial values are only placeholders; SetUp overwrites them with the settings in
    // force.
    bool savedShowReplace_ = true;
    int32_t savedSaveMode_ = 1;
};

// ModuleHost takes the engine after the fixture made it.
class LoadSaveCommandsWithEngine : public LoadSaveCommands {
protected:
    // The engine can only be handed over once the base SetUp has run, since the host was
    // constructed with a null engine pointer.
    void SetUp() override
    {
        LoadSaveCommands::SetUp();
        host_.SetEngine(engine_.get());
    }
};

// Slot -1 asks for an automatic choice. With slots 0 to 2 filled, slot 3 is taken, and it copies
// smallRackUnit from slot 2, the one directly before it.
TEST_F(LoadSaveCommandsWithEngine, AnAutomaticSlotIsThePagesFirstFreeOneWithItsNeighboursLook)
{
    for (int32_t s : {0, 1, 2}) Fill(s);
    Slot(2).smallRackUnit = 1;
    ASSERT_TRUE(module_.LoadFilesIntoSlot({PathOf("two.qzi")}, -1));
    EXPECT_EQ(NameAt(3), "two");
    EXPECT_EQ(Slot(3).smallRackUnit, 1);
    // The report: every panel, then the slot's own with the module as sender.
    EXPECT_EQ(Queued(), (std::vector<std::pair<int32_t, const Module*>>{{-1, nullptr}, {3 * 128, &module_}}));

    // On the second page the first slot has no neighbour: not small.
    forms_.SetRackPage(1);
    // A page holds 16 slots, so page 1 begins at slot 16. Slot 15 lies directly before it but on
    // the other page, and so does not count as a neighbour.
    ASSERT_TRUE(module_.LoadFilesIntoSlot({PathOf("two.qzi")}, -1));
    EXPECT_EQ(NameAt(16), "two");
    EXPECT_EQ(Slot(16).smallRackUnit, 0);
    EXPECT_TRUE(messages_.empty());
}

// The search stays within the shown page: slots 0 to 15 are full, and slot 16 on the next page is
// free but must not be taken.
TEST_F(LoadSaveCommandsWithEngine, AFullPageRefusesAndChangesNothing)
{
    for (int32_t s = 0; s < 16; ++s) Fill(s);
    EXPECT_FALSE(module_.LoadFilesIntoSlot({PathOf("two.qzi")}, -1));
    EXPECT_EQ(messages_, (std::vector<std::string>{"no free instrument slots available!"}));
    EXPECT_FALSE(Slot(16).IsInUse());
    for (int32_t s = 0; s < 16; ++s) EXPECT_EQ(NameAt(s), "one") << s;
}

// A refused load must leave the very same program object in place, which is why the pointer is
// compared and not just the name.
TEST_F(LoadSaveCommandsWithEngine, AModifiedSlotIsReplacedOnlyForYes)
{
    Fill(4);
    BProgram* old = engine_->GetProgram(4 * 128);
    old->modified = 1;
    answer_ = OV::GP::kButtonNo;
    EXPECT_FALSE(module_.LoadFilesIntoSlot({PathOf("two.qzi")}, 4));
    EXPECT_EQ(messages_, (std::vector<std::string>{"Really replace? (changes will be lost)"}));
    EXPECT_EQ(engine_->GetProgram(4 * 128), old);
    // Fill queues nothing, so an empty queue shows that the refused load did not ask any panel to
    // refresh.
    EXPECT_TRUE(host_.QueuedNotifications().empty());

    answer_ = OV::GP::kButtonYes;
    ASSERT_TRUE(module_.LoadFilesIntoSlot({PathOf("two.qzi")}, 4));
    EXPECT_EQ(NameAt(4), "two");
    // One question for each of the two tries. A third entry would mean that the successful load
    // had also reported something.
    EXPECT_EQ(messages_.size(), 2u);
}

// Each bad file is loaded over the same sounding instrument. The slot must keep its program, zone
// and sample, and the note must sound as loud afterwards as before.
TEST_F(LoadSaveCommandsWithEngine, ADamagedOrVanishedFileLeavesTheOldInstrumentSounding)
{
    Fill(0);
    const double before = LevelOfNote(40);
    // Guards the comparison at the end: with a silent start the tolerance there would be zero, and
    // two silent readings would pass as equal.
    ASSERT_GT(before, 0.01);
    struct Row {
        const char* name;
        std::filesystem::path file;
        bool ourMessage; // else the engine's own
    };
    // The first three files exist but cannot be read as instruments. The last was never written,
    // and it alone must give the command's own "not found" text.
    const std::vector<Row> rows = {
        {"truncated", Damaged("truncated.qzi", [](std::string& b) { b.resize(b.size() / 2); }), false},
        {"bit-flipped", Damaged("flipped.qzi", [](std::string& b) {
             // Leaves the first 24 bytes intact and then changes every seventh byte, at 24, 31, 38
             // and so on. The file keeps its length and its beginning, so the damage shows only
             // further in.
             for (size_t i = 24; i < b.size(); i += 7) b[i] = char(b[i] ^ 0x5A);
         }), false},
        {"empty", Damaged("empty.qzi", [](std::string& b) { b.clear(); }), false},
        {"vanished", folder_.path() / "gone.qzi", true},
    };
    BProgram* old = engine_->GetProgram(0);
    for (const Row& row : rows) {
        messages_.clear();
        // Empties the queue, so the exact list checked at the end of the pass holds this row's
        // notifications alone.
        host_.TakeNotifications();
        EXPECT_FALSE(module_.LoadFilesIntoSlot({BPath::FromFileSystemPath(row.file)}, 0)) << row.name;
        EXPECT_EQ(engine_->GetProgram(0), old) << row.name;
        ASSERT_EQ(old->GetZoneCount(), 1) << row.name;
        EXPECT_TRUE(old->GetZone(0)->HasSample()) << row.name;
        ASSERT_FALSE(messages_.empty()) << row.name << ": the failure must be told";
        if (row.ourMessage) {
            EXPECT_EQ(messages_.back(), kFileNotFound);
        }
        // The report queues its notifications also for a failure.
        EXPECT_EQ(Queued(), (std::vector<std::pair<int32_t, const Module*>>{{-1, nullptr}, {0, &module_}}))
            << row.name;
    }
    // Allows 5 percent either way: a level of 0.100 before may come back as 0.095 to 0.105.
    EXPECT_NEAR(LevelOfNote(40), before, before * 0.05);
}

// Each file is loaded twice: first directly by the engine into free slot 5, to learn its result
// and its own messages, then through the panel over slot 1. The panel must repeat the engine's
// messages and add its own text only for certain results.
TEST_F(LoadSaveCommandsWithEngine, FailedLoadsTellTheirResultOrLeaveItToTheEngine)
{
    Fill(1);
    folder_.write("notes.txt", "just text\n");
    folder_.write("bad.qzi", std::string(64, 'x'));
    Damaged("half.qzi", [](std::string& b) { b.resize(b.size() / 2); });
    // Drops the first 16 bytes and keeps the rest, the opposite of half.qzi, which keeps its
    // beginning and loses its end.
    Damaged("headless.qzb", [](std::string& b) { b.erase(0, 16); });
    // A folder with an instrument's extension: the path exists, but there is no file to read
    // behind it.
    std::filesystem::create_directories(folder_.path() / "folder.qzi");
    for (const std::string file : {"notes.txt", "bad.qzi", "half.qzi", "headless.qzb", "folder.qzi"}) {
        // What the engine says itself for the file, and its result.
        messages_.clear();
        // The result decides which text is expected below, so the test does not fix a particular
        // code for each kind of damage.
        const int32_t result = engine_->LoadInstrument(5 * 128, 0, PathOf(file), 0);
        ASSERT_NE(result, 0) << file;
        std::vector<std::string> expected = messages_;
        // 3 and 2, 4 to 6 (or a failure without a code of its own) add the
        // command's message; 1 and 7 and above leave it to the engine.
        if (result == 3)
            expected.push_back("The patch could not be loaded (invalid filename)");
        else if (result != 1 && result < 7)
            expected.push_back("\"" + file + "\" could not be loaded.\n\nThe file format is not supported or corrupt.");
        // Cleared again, or the engine's messages from the direct load would be counted together
        // with those of the panel's load.
        messages_.clear();
        EXPECT_FALSE(module_.LoadFilesIntoSlot({PathOf(file)}, 1)) << file;
        EXPECT_EQ(messages_, expected) << file << " gave " << result;
        EXPECT_FALSE(messages_.empty()) << file << ": a failure is always told";
        EXPECT_EQ(NameAt(1), "one") << file;
    }
}

// A single sample is spread over the whole keyboard, keys 0 to 127. Several samples get one key
// each, counting up from 36.
TEST_F(LoadSaveCommandsWithEngine, SampleFilesBecomeANewInstrumentOnlyWhenEveryOneReads)
{
    ASSERT_TRUE(module_.LoadFilesIntoSlot({PathOf("tone.wav")}, 0));
    const BProgram* one = engine_->GetProgram(0);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->GetZoneCount(), 1);
    EXPECT_EQ(one->GetZone(0)->lowKey, 0);
    EXPECT_EQ(one->GetZone(0)->highKey, 127);
    EXPECT_EQ(one->GetZone(0)->GetSample()->info.frameCount, 44100);

    ASSERT_TRUE(module_.LoadFilesIntoSlot({PathOf("tone.wav"), PathOf("low.wav")}, 1));
    const BProgram* two = engine_->GetProgram(128);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->GetZoneCount(), 2);
    for (int32_t z = 0; z < 2; ++z) {
        // With two files the zones lie on keys 36 and 37, each with its own key as root, so each
        // sample plays at its original pitch there.
        EXPECT_EQ(two->GetZone(z)->lowKey, 36 + z);
        EXPECT_EQ(two->GetZone(z)->highKey, 36 + z);
        EXPECT_EQ(two->GetZone(z)->rootKey, 36 + z);
    }
    // A sample that does not read leaves the slot as it was.
    folder_.write("broken.wav", "RIFF....WAVEjunk");
    // The readable file comes first in the list, so the failure is met only after one sample could
    // have been taken. The slot must still hold the earlier program object.
    EXPECT_FALSE(module_.LoadFilesIntoSlot({PathOf("low.wav"), PathOf("broken.wav")}, 1));
    EXPECT_EQ(engine_->GetProgram(128), two);
    EXPECT_FALSE(messages_.empty());
}

TEST_F(LoadSaveCommandsWithEngine, ANameThatIsNotUtf8LoadsAndReloads)
{
    // The bytes ff and fe never occur in valid UTF-8. The hex escape ends at the dot because a dot
    // is no hex digit; a letter from a to f directly after it would be read as part of the escape.
    const std::filesystem::path odd = folder_.path() / "inst\xff\xfe.qzi";
    std::filesystem::copy_file(folder_.path() / "one.qzi", odd);
    ASSERT_TRUE(module_.LoadFilesIntoSlot({BPath::FromFileSystemPath(odd)}, 2));
    const BProgram* program = engine_->GetProgram(2 * 128);
    ASSERT_NE(program, nullptr);
    std::filesystem::path back;
    // Converting the stored path back must give the same bytes. If the odd ones were replaced on
    // the way, the instrument could not be found again from its program.
    ASSERT_TRUE(program->filePath.ToFileSystemPath(back));
    EXPECT_EQ(back, odd);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(LoadSaveCommandsWithEngine, OpenDocumentGoesByTheExtension)
{
    Fill(0);
    // An instrument goes to the multi's first free slot.
    EXPECT_TRUE(forms_.OpenDocument(PathOf("two.qzi")));
    EXPECT_EQ(NameAt(1), "two");
    // A multi replaces the rack without the replace question.
    ASSERT_EQ(Save(*engine_, "both.qzm", -1, -1), PatchSaver::kSaved);
    // Filled after the multi was saved, so the file does not contain slot 5. Finding that slot
    // free after opening shows that the rack was replaced and not merged.
    Fill(5, "two.qzi");
    // Switched on so that the question would appear if opening a document asked it. The check
    // further down makes sure that the setting is still on afterwards.
    BAppSettings::Get().showReplaceMultiDialog = true;
    messages_.clear();
    EXPECT_TRUE(forms_.OpenDocument(PathOf("both.qzm")));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(NameAt(0), "one");
    EXPECT_EQ(NameAt(1), "two");
    EXPECT_FALSE(Slot(5).IsInUse());
    EXPECT_TRUE(BAppSettings::Get().showReplaceMultiDialog);
    // Other kinds, missing files and a busy engine open nothing.
    folder_.write("notes.txt", "x");
    EXPECT_FALSE(forms_.OpenDocument(PathOf("notes.txt")));
    EXPECT_FALSE(forms_.OpenDocument(PathOf("missing.qzi")));
    forms_.SetEngineBusy(true);
    EXPECT_FALSE(forms_.OpenDocument(PathOf("two.qzi")));
    forms_.SetEngineBusy(false);
    // Slot 2 is the next free one, where two.qzi would have landed if the busy engine had not
    // stopped the load.
    EXPECT_FALSE(Slot(2).IsInUse());
}

TEST_F(LoadSaveCommandsWithEngine, ASnapshotBringsItsInstrumentOnceAndIsAppliedToIt)
{
    ASSERT_TRUE(module_.LoadFilesIntoSlot({PathOf("one.qzi")}, 0));
    // Taken while one.qzi is in slot 0. Later the snapshot has to find that instrument again,
    // first on disk and then in the rack.
    ASSERT_EQ(SaveSnapshot(*engine_, PathOf("one.qzsn"), 0), 0);
    ASSERT_TRUE(std::filesystem::exists(folder_.path() / "one.qzsn"));
    engine_->ClearSlot(0);
    // Puts a different instrument into slot 0, so the snapshot cannot be applied there and its own
    // instrument has to go to slot 1.
    Fill(0, "two.qzi");
    // Its instrument is not in the rack: loaded into the first free slot.
    EXPECT_TRUE(forms_.OpenDocument(PathOf("one.qzsn")));
    EXPECT_EQ(NameAt(1), "one");
    // Now it is: applied there, nothing loaded again.
    EXPECT_TRUE(forms_.OpenDocument(PathOf("one.qzsn")));
    // A second copy would have gone into slot 2, so its staying free shows that the instrument in
    // slot 1 was reused.
    EXPECT_FALSE(Slot(2).IsInUse());
    // A snapshot whose instrument vanished loads nothing.
    engine_->ClearSlot(1);
    // With slot 1 cleared and the file renamed, the instrument is neither in the rack nor at the
    // path it was loaded from.
    std::filesystem::rename(folder_.path() / "one.qzi", folder_.path() / "moved.qzi");
    EXPECT_FALSE(forms_.OpenDocument(PathOf("one.qzsn")));
    EXPECT_FALSE(Slot(1).IsInUse());
}

// An unmodified rack may be left without a word. Once one program is marked modified, the answer
// decides, and only Yes lets the program quit.
TEST_F(LoadSaveCommandsWithEngine, QuittingAsksOnlyWhenSomethingIsModified)
{
    Fill(6);
    EXPECT_TRUE(forms_.ConfirmQuit());
    EXPECT_TRUE(messages_.empty());
    engine_->GetProgram(6 * 128)->modified = 1;
    answer_ = OV::GP::kButtonNo;
    EXPECT_FALSE(forms_.ConfirmQuit());
    EXPECT_EQ(messages_, (std::vector<std::string>{"Really quit? (changes will be lost)"}));
    answer_ = OV::GP::kButtonYes;
    EXPECT_TRUE(forms_.ConfirmQuit());
    // The close box asks the same way, and not at all while the engine works.
    answer_ = OV::GP::kButtonNo;
    EXPECT_FALSE(forms_.MayClose());
    forms_.SetEngineBusy(true);
    messages_.clear();
    // False here without a box: the refusal comes from the busy engine, not from the No that is
    // still set as the answer.
    EXPECT_FALSE(forms_.MayClose());
    EXPECT_TRUE(messages_.empty());
    forms_.SetEngineBusy(false);
}

// Cancel gives up, No merges and Yes replaces. The file holds one instrument, so a merge keeps
// slot 0 and puts the second copy into slot 1.
TEST_F(LoadSaveCommandsWithEngine, AMultiAsksReplaceOrMergeAndANegativeResultFails)
{
    Fill(0);
    ASSERT_EQ(Save(*engine_, "solo.qzm", -1, -1), PatchSaver::kSaved);
    BAppSettings::Get().showReplaceMultiDialog = true;
    answer_ = OV::GP::kButtonCancel;
    EXPECT_FALSE(module_.LoadMultiFile(PathOf("solo.qzm")));
    EXPECT_FALSE(Slot(1).IsInUse());
    answer_ = OV::GP::kButtonNo; // merge
    EXPECT_TRUE(module_.LoadMultiFile(PathOf("solo.qzm")));
    EXPECT_EQ(NameAt(0), "one");
    EXPECT_EQ(NameAt(1), "one");
    // Every occupied slot is refreshed.
    EXPECT_EQ(Queued(), (std::vector<std::pair<int32_t, const Module*>>{{-1, nullptr}, {0, nullptr}, {128, nullptr}}));

    // Without the patch layer the engine answers -1: a failure, told.
    BEngineStateIO::SetSlotFileIO(nullptr);
    messages_.clear();
    answer_ = OV::GP::kButtonYes;
    EXPECT_FALSE(module_.LoadMultiFile(PathOf("solo.qzm")));
    // Two boxes: the replace question, answered Yes, and then the failure.
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_.back(), "\"solo.qzm\" could not be loaded.\n\nThe file format is not supported or corrupt.");
    // The handler is set on the class and not on this engine, so it is put back before the fixture
    // is torn down.
    InstallHostStateIO();
}

// The folder holds just two instruments, one.qzi and two.qzi, so stepping past either end comes
// back to the other. A request names the program and the direction, true for the next file;
// LoadAdjacentInstrument then carries it out.
TEST_F(LoadSaveCommandsWithEngine, TheAdjacentInstrumentAsksBeforeAModifiedOneGoes)
{
    ASSERT_TRUE(module_.LoadFilesIntoSlot({PathOf("one.qzi")}, 3));
    // A channel chosen by the user belongs to the slot. It is set here to show below that the
    // neighbour takes it over.
    engine_->SetSlotMidiChannel(3, 7);
    BProgram* old = engine_->GetProgram(3 * 128);
    old->modified = 1;
    answer_ = OV::GP::kButtonNo;
    forms_.SetAdjacentInstrumentRequest(3 * 128, true);
    forms_.LoadAdjacentInstrument();
    EXPECT_EQ(engine_->GetProgram(3 * 128), old);
    EXPECT_EQ(messages_, (std::vector<std::string>{"Really replace? (changes will be lost)"}));

    answer_ = OV::GP::kButtonYes;
    // The request is made again, because the refused attempt has already used up the first one.
    forms_.SetAdjacentInstrumentRequest(3 * 128, true);
    forms_.LoadAdjacentInstrument();
    EXPECT_EQ(NameAt(3), "two");
    EXPECT_EQ(engine_->GetSlotMidiChannel(3), 7);
    // Back again; before the first file comes the folder's last, and after
    // the last its first.
    forms_.SetAdjacentInstrumentRequest(3 * 128, false);
    forms_.LoadAdjacentInstrument();
    EXPECT_EQ(NameAt(3), "one");
    forms_.SetAdjacentInstrumentRequest(3 * 128, false);
    forms_.LoadAdjacentInstrument();
    EXPECT_EQ(NameAt(3), "two");
    forms_.SetAdjacentInstrumentRequest(3 * 128, true);
    forms_.LoadAdjacentInstrument();
    EXPECT_EQ(NameAt(3), "one");
    // A taken request is gone.
    forms_.LoadAdjacentInstrument();
    // No new request was made before this call. If the old one were still pending, the slot would
    // have stepped on to "two".
    EXPECT_EQ(NameAt(3), "one");
    // An instrument whose file has gone has no neighbours: the arrows leave it.
    const BProgram* shown = engine_->GetProgram(3 * 128);
    // The new name has a different extension, so two.qzi is the only instrument left in the
    // folder. It must still not be loaded, because the current file's place in the order is
    // unknown.
    std::filesystem::rename(folder_.path() / "one.qzi", folder_.path() / "one.moved");
    for (const bool next : {true, false}) {
        forms_.SetAdjacentInstrumentRequest(3 * 128, next);
        forms_.LoadAdjacentInstrument();
        EXPECT_EQ(engine_->GetProgram(3 * 128), shown) << next;
    }
}

// With sampleMode 1 a quick save asks first: No writes the patch without samples, and Cancel
// writes nothing.
TEST_F(LoadSaveCommandsWithEngine, QuickSaveInModeOneAnsweredNoSavesThePatchOnly)
{
    ASSERT_TRUE(module_.LoadFilesIntoSlot({PathOf("one.qzi")}, 0));
    Slot(0).saveSettings.sampleMode = 1;
    engine_->GetProgram(0)->modified = 1;
    answer_ = OV::GP::kButtonNo;
    const auto before = std::filesystem::last_write_time(folder_.path() / "one.qzi");
    // Sets the file's time back by an hour, so a rewrite shows as a later time even if the file
    // system's clock is too coarse to tell two quick writes apart.
    std::filesystem::last_write_time(folder_.path() / "one.qzi", before - std::chrono::hours(1));
    EXPECT_EQ(module_.QuickSaveInstrument(0, -1), 0);
    EXPECT_EQ(messages_, (std::vector<std::string>{"Do you really want to save the instrument with samples?\n"
                                                   "Pressing 'No' will save the patch only"}));
    EXPECT_GT(std::filesystem::last_write_time(folder_.path() / "one.qzi"), before - std::chrono::hours(1));
    // Patch only: no samples were copied anywhere.
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path()))
        files += entry.is_regular_file() ? 1 : 0;
    // The four files are the two samples and two instruments from SetUp. One more would be a
    // copied sample.
    EXPECT_EQ(files, 4u);
    EXPECT_FALSE(engine_->IsProgramModified(0));

    // Cancel saves nothing.
    answer_ = OV::GP::kButtonCancel;
    engine_->GetProgram(0)->modified = 1;
    // Cancel also returns 0 here, while a cancelled SaveAs returns -1. Only the modified mark,
    // still set, shows that nothing was saved.
    EXPECT_EQ(module_.QuickSaveInstrument(0, -1), 0);
    EXPECT_TRUE(engine_->IsProgramModified(0));
}

// Save-as through the file dialog, run modally in SDL's headless video; the
// nested loop gives the dialog its answer as a user would.
class SaveAsThroughTheDialog : public LoadSaveCommandsWithEngine {
protected:
    // The file dialogs are attached last, when the panel already has its host and the host its
    // engine.
    void SetUp() override
    {
        LoadSaveCommandsWithEngine::SetUp();
        ASSERT_NO_FATAL_FAILURE(dialogs_.Open(module_));
    }
    void TearDown() override
    {
        // Detached while the panel and the engine still exist, before the base TearDown takes them
        // away.
        dialogs_.Close(module_);
        LoadSaveCommandsWithEngine::TearDown();
    }
    static void Type(CustomFileDialog& dialog, const std::string& path) { app_test::AnsweredFileDialogs::Type(dialog, path); }

    // Calls the test's `answer` for each dialog that opens and counts the openings in `shown`.
    app_test::AnsweredFileDialogs dialogs_;
};

TEST_F(SaveAsThroughTheDialog, SavedFilesReadBackAsTheSameInstrument)
{
    ASSERT_TRUE(module_.LoadFilesIntoSlot({PathOf("one.qzi")}, 0));
    BAppSettings::Get().saveDlgMode = 0;
    std::string proposed;
    dialogs_.answer = [&](CustomFileDialog& dialog) {
        // Read before Type replaces the edit's text, so it holds the name the dialog proposed by
        // itself.
        proposed = dialog.pathEdit()->getText();
        EXPECT_EQ(dialog.GetKind(), CustomFileDialog::kKindSaveInstrument);
        Type(dialog, (folder_.path() / "copy").string());
    };
    ASSERT_EQ(module_.SaveAs(0, false, false), 0);
    EXPECT_EQ(proposed, "one.qzi");
    // Only "copy" was typed; the extension was added by the save.
    ASSERT_TRUE(std::filesystem::exists(folder_.path() / "copy.qzi"));
    ASSERT_TRUE(module_.LoadFilesIntoSlot({PathOf("copy.qzi")}, 9));
    const BProgram* a = engine_->GetProgram(0);
    const BProgram* b = engine_->GetProgram(9 * 128);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->GetZoneCount(), b->GetZoneCount());
    const BZone* za = a->GetZone(0);
    const BZone* zb = b->GetZone(0);
    EXPECT_EQ(za->lowKey, zb->lowKey);
    EXPECT_EQ(za->highKey, zb->highKey);
    EXPECT_EQ(za->rootKey, zb->rootKey);
    ASSERT_TRUE(zb->HasSample());
    EXPECT_EQ(za->GetSample()->info.frameCount, zb->GetSample()->info.frameCount);
    // Both programs name the same sample file, so this save wrote the patch alone and did not copy
    // the sample.
    EXPECT_EQ(za->GetSample()->path, zb->GetSample()->path);
    // Cancel saves nothing and says -1.
    dialogs_.answer = [](CustomFileDialog& dialog) { dialog.finish(false); };
    EXPECT_EQ(module_.SaveAs(0, false, false), -1);
}

// The locate questions of the form manager and the missing-samples dialog's
// browse buttons ask through the same file dialog, as folder and sample kinds.
TEST_F(SaveAsThroughTheDialog, TheProgramsLocateQuestionsAskThroughItsFileDialog)
{
    InstallProgramFileDialogs(forms_, dialogs_.resources());
    std::vector<int32_t> kinds;
    std::string typed;
    // Captures `typed` by reference, so one answer serves both questions, provided the text is set
    // before each is asked.
    dialogs_.answer = [&](CustomFileDialog& dialog) {
        kinds.push_back(dialog.GetKind());
        Type(dialog, typed);
    };
    typed = folder_.path().string();
    BPath folder;
    forms_.LocateFolder(folder, PathOf("one.qzi"));
    EXPECT_EQ(folder, BPath::FromFileSystemPath(folder_.path(), true));
    typed = (folder_.path() / "tone.wav").string();
    BPath sample;
    forms_.LocateSample(sample, PathOf("gone.wav"));
    EXPECT_EQ(sample, PathOf("tone.wav"));
    EXPECT_EQ(kinds, (std::vector<int32_t>{CustomFileDialog::kKindLocateFolder, CustomFileDialog::kKindLocateSample}));

    RemoveProgramFileDialogs(forms_);
    forms_.LocateFolder(folder, PathOf("one.qzi"));
    // The variable still held the folder from the first question, so an empty path shows that the
    // call clears its result when no dialog is installed.
    EXPECT_TRUE(folder.IsEmpty());
    EXPECT_EQ(kinds.size(), 2u);
}

// A volatile sample cannot be left to a patch-only save, so the stored choice is overridden for
// this one save and the user is told before the file dialog opens.
TEST_F(SaveAsThroughTheDialog, VolatileSamplesForcePatchAndSamplesAndSaySo)
{
    ASSERT_TRUE(module_.LoadFilesIntoSlot({PathOf("one.qzi")}, 0));
    engine_->GetProgram(0)->GetZone(0)->GetSample()->isVolatile = 1;
    ASSERT_TRUE(engine_->HasVolatileSamples(0));
    BAppSettings::Get().saveDlgMode = 0;
    // Told first; Cancel there saves nothing.
    answer_ = OV::GP::kButtonCancel;
    EXPECT_EQ(module_.SaveAs(0, false, false), -1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "You must save your patch with samples because\nit contains volatile samples from an "
                            "import or destructive edit.");
    // Cancel in the message must end the command before any file dialog is opened.
    EXPECT_EQ(dialogs_.shown, 0);

    answer_ = OV::GP::kButtonOK;
    bool patchOnlyGreyed = false;
    int32_t modeShown = -1;
    dialogs_.answer = [&](CustomFileDialog& dialog) {
        // The button and the mode are read inside the answer, while the dialog is open, and
        // checked once SaveAs has returned.
        patchOnlyGreyed = !dialog.button(CustomFileDialog::kPatchOnlyId)->isEnabled();
        modeShown = dialog.GetSaveMode();
        Type(dialog, (folder_.path() / "kept").string());
    };
    ASSERT_EQ(module_.SaveAs(0, false, false), 0);
    EXPECT_TRUE(patchOnlyGreyed);
    EXPECT_EQ(modeShown, CustomFileDialog::kPatchAndSamples);
    EXPECT_TRUE(std::filesystem::exists(folder_.path() / "kept.qzi"));
    // The restriction is not remembered as the user's choice.
    EXPECT_EQ(BAppSettings::Get().saveDlgMode, 0);
    // Saving with samples gave the sample a file of its own, so the next save is free to be patch
    // only again.
    EXPECT_FALSE(engine_->HasVolatileSamples(0));
}

// The slot's save chosen in the menu bar's File menu, and its reopening from
// the recent files there.
TEST_F(SaveAsThroughTheDialog, TheFileMenusSlotSaveWritesAFileThatReloadsIdentically)
{
    namespace E = OV::UIA::WindowEvent;
    OV::UIA::HMenuBar bar;
    bar.createMenuBar();
    forms_.BuildMenuBar(bar);
    // Walks the File menu by the texts of its items, one per level, and sends the command of the
    // last one. It returns false if a text is missing, the item is disabled or the command is not
    // handled. The path must hold at least one text.
    const auto choose = [&](const std::vector<std::string>& path) {
        OV::UIA::HMenu menu(bar.item(0)->subMenu);
        OV::UIA::MenuRecord opening{-1, &menu};
        // Sent before the items are read, as when a user opens the menu, since entries such as the
        // slots and the recent files depend on the program's current state.
        forms_.handleEvent(E::kMenuOpening, &opening);
        std::optional<OV::UIA::MenuItem> found;
        for (const std::string& text : path) {
            found.reset();
            for (int32_t i = 0; i < menu.itemCount() && !found; ++i)
                if (menu.item(i)->text == text) found = menu.item(i);
            if (!found) return false;
            // Goes down one level, so the next text is searched in the submenu. For {"Save as",
            // "Instrument #1 - one..."} the second text is looked up among the entries of "Save
            // as".
            if (found->kind == OV::UIA::MenuItem::Kind::kSubMenu) menu = OV::UIA::HMenu(found->subMenu);
        }
        OV::UIA::CommandRecord record{found->command};
        // A disabled item sends no command, just as it could not be clicked.
        return found->isEnabled() && forms_.handleEvent(E::kCommand, &record);
    };
    ASSERT_TRUE(module_.LoadFilesIntoSlot({PathOf("one.qzi")}, 0));
    BAppSettings::Get().saveDlgMode = 0;
    dialogs_.answer = [&](CustomFileDialog& dialog) {
        EXPECT_EQ(dialog.GetKind(), CustomFileDialog::kKindSaveInstrument);
        Type(dialog, (folder_.path() / "copy").string());
    };
    ASSERT_TRUE(choose({"Save as", "Instrument #1 - one..."}));
    ASSERT_TRUE(std::filesystem::exists(folder_.path() / "copy.qzi"));
    // Works only after the save above, which put copy.qzi among the recent files. It loads into
    // slot 1, the first free one, whose first program is 128.
    ASSERT_TRUE(choose({"Load recent", "copy.qzi"}));
    const BProgram* a = engine_->GetProgram(0);
    const BProgram* b = engine_->GetProgram(128);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name, "copy");
    ASSERT_EQ(a->GetZoneCount(), b->GetZoneCount());
    const BZone* za = a->GetZone(0);
    const BZone* zb = b->GetZone(0);
    EXPECT_EQ(za->lowKey, zb->lowKey);
    EXPECT_EQ(za->highKey, zb->highKey);
    EXPECT_EQ(za->rootKey, zb->rootKey);
    ASSERT_TRUE(zb->HasSample());
    EXPECT_EQ(za->GetSample()->path, zb->GetSample()->path);
    EXPECT_EQ(za->GetSample()->info.frameCount, zb->GetSample()->info.frameCount);
    // The bar was created by hand and not handed to a window, so the test destroys it itself.
    OV::UIA::destroyMenu(bar.handle());
}

TEST_F(SaveAsThroughTheDialog, TheLoadDialogLoadsATypedPathIntoTheNextFreeSlot)
{
    Fill(0);
    dialogs_.answer = [&](CustomFileDialog& dialog) {
        EXPECT_EQ(dialog.GetKind(), CustomFileDialog::kKindLoadPatch);
        Type(dialog, (folder_.path() / "two.qzi").string());
    };
    // Returns no result, so the outcome is read from the rack: the new instrument in slot 1, the
    // old one untouched in slot 0.
    module_.ShowLoadDialog();
    EXPECT_EQ(NameAt(1), "two");
    EXPECT_EQ(NameAt(0), "one");
}

} // namespace
} // namespace load_save_commands_tests
