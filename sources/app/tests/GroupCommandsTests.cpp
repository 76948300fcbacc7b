// The group commands over the example piano and instruments the tests
// build: the edit flags from the selection, delete and purge, the group
// clipboard with and without samples (zones read back, sound rendered and
// measured), and group files exported and imported through the program's
// file dialog, run modally in SDL's headless video and answered as a user
// would; damaged group files and an empty clipboard change nothing and say so.

#include "app/tests/AnsweredFileDialogs.h"
#include "app/tests/ProgramRun.h"
#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/patch/GroupClipboard.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/UndoFileTest.h"
#include "platform/Clipboard.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/panels/GroupCommands.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/panels/Module.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/widgets/EasyPopupMenuControl.h"
#include "uia/Application.h"
#include "uia/NestedLoop.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/menus/MenuEntry.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace group_commands_tests {
namespace {

// Frames rendered by one ProcessBlock call, and the size of the buffers LevelOfNote hands it. At
// 44100 Hz a block lasts about 5.7 ms, so the default 16 blocks measure 4000 frames, about 91 ms.
constexpr int32_t kFrames = 250;
constexpr int32_t kPiano = 0;
// Program 640, well away from kPiano, so both instruments can be loaded at once and LevelOfNote
// can sound either one by its slot.
constexpr int32_t kOther = 5 * 128;

// The module the commands run on. It handles no control events of its own, so what a test sees
// comes from the command alone.
class CommandPanel : public Module {
public:
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }
};

// What a zone is, as far as the commands must keep it.
using ZoneFace = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, std::string, int64_t>;

// Each test starts with the example piano at kPiano and an empty clipboard. A command is judged by
// the groups and zones it leaves, the undo steps it records, the messages collected in messages_
// and, where it matters, the rendered level.
class GroupCommands : public UndoFileTest {
protected:
    void SetUp() override
    {
        UndoFileTest::SetUp();
        // The clipboard outlives a single test, so groups copied by an earlier one would otherwise
        // turn a paste that must fail into one that works.
        platform::clipboard::clear("");
        module_.SetHost(&host_);
        host_.SetEngine(engine_.get());
        ASSERT_NO_FATAL_FAILURE(dialogs_.Open(module_));
        // The settings object is shared by the whole process and the export test changes this
        // mode, so the old value is kept for TearDown.
        savedSaveMode_ = BAppSettings::Get().saveDlgMode;
        ASSERT_EQ(engine_->LoadInstrument(kPiano, 0, BPath::FromFileSystemPath(app_test::PianoPath()), 1), kLoadOk);
        ASSERT_NE(Piano(), nullptr);
        // Taken after the load, so that steps already in the history at this point are not counted
        // as the work of a command.
        loadedSteps_ = BUndoBufferStore::Instance().GetStepCount(kPiano);
    }
    // Runs even when SetUp stopped at a failed assertion. The dialogs are closed while the module
    // still has its host, and the base class goes last because SetUp started it first.
    void TearDown() override
    {
        BAppSettings::Get().saveDlgMode = savedSaveMode_;
        dialogs_.Close(module_);
        module_.SetHost(nullptr);
        platform::clipboard::clear("");
        UndoFileTest::TearDown();
    }

    BProgram* Piano() const { return engine_->GetProgram(kPiano); }
    // The undo steps recorded since the piano was loaded.
    int32_t Steps(int32_t programIndex) const
    {
        // Only the piano has a starting count to take off: with 1 step after loading and 3 now,
        // the result is 2. Any other program's count is returned as it stands.
        return BUndoBufferStore::Instance().GetStepCount(programIndex) - (programIndex == kPiano ? loadedSteps_ : 0);
    }
    void Run(GroupCommand command, int32_t programIndex = kPiano)
    {
        // True means only that the command was dealt with: a cancelled delete and a paste of
        // nothing pass here too. A failure ends this helper but not the test that called it.
        ASSERT_TRUE(RunGroupCommand(command, module_, programIndex));
    }

    // The zones of one group in the program's own order, so comparing two results also compares
    // the order of their zones.
    static std::vector<ZoneFace> ZonesOf(const BProgram& program, int32_t group)
    {
        std::vector<ZoneFace> zones;
        for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
            const BZone& zone = *program.GetZone(z);
            if (zone.groupIndex != group) continue;
            const BSample* sample = zone.GetSample();
            // The sample is known by its file name without the folder and by its length in frames.
            // A zone without a sample gets an empty name and -1, which no loaded sample can match
            // by length.
            zones.emplace_back(zone.lowKey, zone.highKey, zone.lowVelocity, zone.highVelocity, zone.rootKey,
                               sample != nullptr ? sample->path.ToFileSystemPath().filename().string() : "",
                               sample != nullptr ? int64_t(sample->info.frameCount) : -1);
        }
        return zones;
    }

    // A new empty group at the end, as "Create Empty Group" makes one.
    int32_t AddEmptyGroup(int32_t programIndex, const std::string& name)
    {
        // The lock is held until the return, so the group is added, named and announced to the
        // engine as one change. No command is involved and no undo step is recorded, which lets
        // tests prepare groups and still count steps from zero.
        BEngine::EditLock lock(*engine_, BBank::SlotOfProgram(programIndex));
        BProgram* program = engine_->GetProgram(programIndex);
        const int32_t g = program->AddGroup();
        program->GetGroup(g)->name = name;
        engine_->OnGroupCountChanged(*program);
        return g;
    }

    // The RMS of the left output over `blocks` blocks with key `key` held in
    // the slot of `programIndex` alone.
    double LevelOfNote(int32_t programIndex, int32_t key, int32_t blocks = 16)
    {
        // The engine is prepared at the first note of a test and only once; tests that render
        // nothing skip it.
        if (!prepared_) {
            engine_->SetSampleRate(44100.0f);
            engine_->SetVoiceCapacity(64);
            EXPECT_EQ(engine_->Prepare(), 0);
            // Two channels, to match the two buffers passed to ProcessBlock below; set before
            // PrepareRender is called.
            engine_->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
            EXPECT_EQ(engine_->PrepareRender(), 0);
            prepared_ = true;
        }
        // Every slot is moved to channel 15 and the wanted one to channel 0. The note events 0x90
        // and 0x80 are on channel 0, so the other loaded instrument stays silent.
        for (uint16_t& channel : engine_->GetRack()->slotNumbers) channel = 15;
        engine_->GetRack()->slotNumbers[size_t(BBank::SlotOfProgram(programIndex))] = 0;
        std::vector<float> left(kFrames), right(kFrames);
        // Only the first two of the 128 pointers are set; the rest are null.
        float* outputs[128] = {left.data(), right.data()};
        // Renders one block and returns the sum of the squares of the left channel, not yet a
        // mean, so that sums of several blocks can be added up.
        const auto block = [&] {
            engine_->ProcessBlock(outputs, kFrames);
            double sum = 0.0;
            for (float v : left) sum += double(v) * v;
            return sum;
        };
        // The same velocity of 100 for each note, so two levels differ only by what the instrument
        // does with the key.
        engine_->QueueMidiEvent(0x90, uint8_t(key), 100, 0, 0);
        double sum = 0.0;
        for (int32_t b = 0; b < blocks; ++b) sum += block();
        engine_->QueueMidiEvent(0x80, uint8_t(key), 0, 0, 0);
        // Let the release die away before the next note.
        for (int32_t b = 0; b < 400; ++b) block();
        // Only the blocks with the key held count. The 400 release blocks, 100000 frames or about
        // 2.3 seconds, are rendered but their sums are dropped.
        return std::sqrt(sum / double(blocks * kFrames));
    }
    // Level ratio in decibels: twice the amplitude gives 20 * log10(2), or 6.02. The reference
    // must not be zero, which is why tests first check that the original note is audible.
    static double Db(double level, double reference) { return 20.0 * std::log10(level / reference); }

    static void Type(CustomFileDialog& dialog, const std::filesystem::path& path)
    {
        app_test::AnsweredFileDialogs::Type(dialog, path.string());
    }

    TessaroFormManager forms_;
    // Holds a pointer to forms_, so it is declared after it and destroyed before it.
    ModuleHost host_{nullptr, &forms_};
    CommandPanel module_;
    app_test::AnsweredFileDialogs dialogs_;
    // The value TearDown writes back if SetUp stops before it has read the setting.
    int32_t savedSaveMode_ = 1;
    bool prepared_ = false;
    int32_t loadedSteps_ = 0;
};

TEST_F(GroupCommands, TheMenuListsTheCommandsInItsOrderWithSeparators)
{
    EasyPopupMenuControl menu;
    // Each entry's id is 1000 plus its GroupCommand value. The menu does not follow the order of
    // those values: the first entry is 1002 and the duplicate entry, 1009, stands in the middle.
    AddGroupCommandMenu(menu, {}, 1000);
    std::vector<std::pair<std::string, int32_t>> entries;
    OV::VUX::DETAIL::MenuDataTreeNode& root = menu.treeRoot();
    for (int32_t i = 0; i < root.childCount(); ++i) {
        // A separator is not a CommonMenuEntry, so the cast gives null and the line is noted as
        // "-" with id -1.
        const auto* entry = dynamic_cast<const OV::VUX::DETAIL::CommonMenuEntry*>(root.child(i).entry());
        entries.emplace_back(entry != nullptr ? entry->label : "-", entry != nullptr ? entry->getCommandId() : -1);
    }
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"Set Edit flag for selected group(s)", 1002}, {"-", -1},
        {"Delete selected group(s)", 1000},           {"Purge empty groups", 1001},
        {"-", -1},                                    {"Copy selected group(s)", 1003},
        {"Cut selected group(s)", 1004},              {"Duplicate group(s)", 1009},
        {"Paste group(s) with samples   ", 1005},     {"Paste group(s) w/o samples   ", 1006},
        {"-", -1},                                    {"Export edited group", 1007},
        {"Import group", 1008}};
    EXPECT_EQ(entries, expected);
    // The count is one past the last command, so it stands for a value that names none.
    EXPECT_FALSE(RunGroupCommand(kGroupCommandCount, module_, kPiano));
    EXPECT_FALSE(RunGroupCommand(kCopySelectedGroups, module_, 7 * 128)) << "no instrument there";
}

TEST_F(GroupCommands, EditFlagsFollowTheSelectionAndNoneSelectedClearsThemAll)
{
    AddEmptyGroup(kPiano, "b");
    AddEmptyGroup(kPiano, "c");
    BProgram& piano = *Piano();
    // All flags start set, so the test shows that the command clears the flags of unselected
    // groups as well as setting those of selected ones.
    for (BGroup* group : piano.GetGroups()) group->selectedForEdit = 1;
    piano.GetGroup(2)->selectedInGroupEditor = 1;
    Run(kSetEditFlagFromSelection);
    EXPECT_EQ(piano.GetGroup(0)->selectedForEdit, 0);
    EXPECT_EQ(piano.GetGroup(1)->selectedForEdit, 0);
    EXPECT_EQ(piano.GetGroup(2)->selectedForEdit, 1);

    // With nothing selected the command does not leave the flags alone: group 2, flagged a moment
    // ago, loses its flag too.
    piano.GetGroup(2)->selectedInGroupEditor = 0;
    Run(kSetEditFlagFromSelection);
    for (int32_t g = 0; g < 3; ++g) EXPECT_EQ(piano.GetGroup(g)->selectedForEdit, 0) << g;
    EXPECT_EQ(Steps(kPiano), 0) << "no undo step";
    EXPECT_TRUE(messages_.empty());
}

TEST_F(GroupCommands, PasteWithSamplesDoublesTheSoundAndWithoutAddsAnEmptyGroup)
{
    const double alone = LevelOfNote(kPiano, 60);
    // Guards the decibel comparisons below, which would mean nothing against a silent original.
    ASSERT_GT(alone, 1e-3);
    const std::vector<ZoneFace> zones = ZonesOf(*Piano(), 0);
    ASSERT_FALSE(zones.empty());

    Run(kCopySelectedGroups);
    Run(kPasteGroupsWithSamples);
    ASSERT_EQ(Piano()->GetGroupCount(), 2);
    EXPECT_EQ(ZonesOf(*Piano(), 1), zones);
    EXPECT_EQ(Piano()->GetGroup(1)->name, Piano()->GetGroup(0)->name);
    EXPECT_EQ(Steps(kPiano), 1);
    // Two copies of the same voice in phase: 6 dB louder.
    EXPECT_NEAR(Db(LevelOfNote(kPiano, 60), alone), 6.02, 0.1);

    // The clipboard still holds the copied group after the first paste, so the same copy is pasted
    // again, this time without its zones.
    Run(kPasteGroupsWithoutSamples);
    ASSERT_EQ(Piano()->GetGroupCount(), 3);
    EXPECT_TRUE(ZonesOf(*Piano(), 2).empty());
    EXPECT_EQ(Steps(kPiano), 2);
    EXPECT_NEAR(Db(LevelOfNote(kPiano, 60), alone), 6.02, 0.1) << "a group without zones adds no sound";
    EXPECT_TRUE(messages_.empty());
}

TEST_F(GroupCommands, DuplicateCopiesTheSelectedGroupsAndTheCurrentOneInOneStep)
{
    const int32_t empty = AddEmptyGroup(kPiano, "spare");
    // Only the spare group is flagged here; the piano's group 0 is still the current one. Both are
    // expected to be copied.
    Piano()->GetGroup(empty)->selectedForEdit = 1;
    const std::vector<ZoneFace> zones = ZonesOf(*Piano(), 0);
    Run(kDuplicateSelectedGroups);
    // Two groups become four, the copies at the end in the order of their originals: group 2 is
    // the copy of group 0 and group 3 that of the spare.
    ASSERT_EQ(Piano()->GetGroupCount(), 4);
    EXPECT_EQ(ZonesOf(*Piano(), 2), zones);
    EXPECT_EQ(Piano()->GetGroup(3)->name, "spare");
    EXPECT_EQ(Steps(kPiano), 1);
    EXPECT_TRUE(messages_.empty());
}

// A paste of nothing says so and is no step of the history; the
// instrument stays as it was.
TEST_F(GroupCommands, PastingAnEmptyClipboardSaysPastingFailedAndRecordsNothing)
{
    for (const GroupCommand command : {kPasteGroupsWithSamples, kPasteGroupsWithoutSamples}) {
        // Otherwise the message of the first paste would still be there when the second one is
        // checked.
        messages_.clear();
        Run(command);
        EXPECT_EQ(messages_, std::vector<std::string>{kPastingFailed});
        EXPECT_EQ(Piano()->GetGroupCount(), 1);
        EXPECT_EQ(Steps(kPiano), 0);
    }
}

// A clipboard of groups none of which can be read pastes nothing: no group,
// no undo step.
TEST_F(GroupCommands, APasteOfUnreadableGroupsAddsNoGroupAndRecordsNothing)
{
    // The block around the two images is well formed, so the clipboard is not empty. It is the
    // images themselves, 40 bytes of 0xee and 3 bytes of 1, that cannot be read as groups.
    const std::vector<uint8_t> block = EncodeGroupImages({std::vector<uint8_t>(40, 0xee), std::vector<uint8_t>(3, 1)});
    platform::clipboard::setData(kGroupsClipBoardFormatName, block.data(), block.size());
    const std::vector<ZoneFace> zones = ZonesOf(*Piano(), 0);
    Run(kPasteGroupsWithSamples);
    EXPECT_EQ(Piano()->GetGroupCount(), 1);
    EXPECT_EQ(ZonesOf(*Piano(), 0), zones);
    EXPECT_EQ(Steps(kPiano), 0);
    EXPECT_EQ(messages_, std::vector<std::string>{kPastingFailed});
}

TEST_F(GroupCommands, CutTakesTheGroupAwayAndAPasteBringsItBack)
{
    const int32_t second = AddEmptyGroup(kPiano, "second");
    // The second group becomes current and carries the piano's zones away.
    {
        BEngine::EditLock lock(*engine_, 0);
        // Moving a zone changes its group but not the number of zones, so the index can run over
        // all of them while they move.
        for (int32_t z = 0; z < Piano()->GetZoneCount(); ++z) Piano()->MoveZoneToGroup(z, second);
    }
    Piano()->activeGroupIdx = second;
    // Flags are cleared everywhere first, so that the second group is the only one the cut may
    // take and group 0 stays behind.
    for (BGroup* group : Piano()->GetGroups()) group->selectedForEdit = 0;
    Piano()->GetGroup(second)->selectedForEdit = 1;
    const std::vector<ZoneFace> zones = ZonesOf(*Piano(), second);
    ASSERT_FALSE(zones.empty());
    const double before = LevelOfNote(kPiano, 60);

    answer_ = OV::GP::kButtonOK;
    Run(kCutSelectedGroups);
    EXPECT_EQ(messages_.size(), 1u) << "asked before zones go";
    ASSERT_EQ(Piano()->GetGroupCount(), 1);
    // The cut removes the zones together with their group; none is handed to the group that
    // remains.
    EXPECT_EQ(Piano()->GetZoneCount(), 0);
    EXPECT_LT(LevelOfNote(kPiano, 60), 1e-6);

    Run(kPasteGroupsWithSamples);
    ASSERT_EQ(Piano()->GetGroupCount(), 2);
    // The pasted group goes behind the one that stayed, so it has index 1 again.
    EXPECT_EQ(ZonesOf(*Piano(), 1), zones);
    EXPECT_NEAR(Db(LevelOfNote(kPiano, 60), before), 0.0, 0.05);
    // One step for the cut and one for the paste.
    EXPECT_EQ(Steps(kPiano), 2);
}

TEST_F(GroupCommands, DeleteAsksAndCancelKeepsTheGroups)
{
    AddEmptyGroup(kPiano, "second");
    Piano()->activeGroupIdx = 1;
    // Group 0, flagged here, owns the piano's zones, while the current group 1 is empty.
    Piano()->GetGroup(0)->selectedForEdit = 1;
    answer_ = OV::GP::kButtonCancel;
    Run(kDeleteSelectedGroups);
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(Piano()->GetGroupCount(), 2);
    EXPECT_EQ(Steps(kPiano), 0);

    // The cancelled delete left everything in place, so the same command can be run again, now
    // with the other answer.
    answer_ = OV::GP::kButtonOK;
    Run(kDeleteSelectedGroups);
    ASSERT_EQ(Piano()->GetGroupCount(), 1);
    EXPECT_EQ(Piano()->GetGroup(0)->name, "second") << "the current group stays";
    EXPECT_EQ(Steps(kPiano), 1);
}

TEST_F(GroupCommands, PurgeTakesOnlyTheEmptyGroupsInOneStep)
{
    // The piano's only group has zones, so there is nothing to purge yet.
    Run(kPurgeEmptyGroups);
    EXPECT_EQ(Piano()->GetGroupCount(), 1);
    EXPECT_EQ(Steps(kPiano), 0) << "nothing purged, nothing recorded";

    const std::vector<ZoneFace> zones = ZonesOf(*Piano(), 0);
    AddEmptyGroup(kPiano, "a");
    AddEmptyGroup(kPiano, "b");
    Run(kPurgeEmptyGroups);
    ASSERT_EQ(Piano()->GetGroupCount(), 1);
    EXPECT_EQ(ZonesOf(*Piano(), 0), zones);
    // Two groups were purged, yet the history grew by a single step, so one undo covers both.
    EXPECT_EQ(Steps(kPiano), 1);
    EXPECT_GT(LevelOfNote(kPiano, 60), 1e-3);
}

// Exported through the save dialog and imported through the open dialog
// into an instrument of one empty group: the group arrives with the same
// zones and plays the same.
TEST_F(GroupCommands, AnExportedGroupImportsIntoAnotherInstrumentIdentically)
{
    Piano()->GetGroup(0)->name = "Piano";
    BAppSettings::Get().saveDlgMode = CustomFileDialog::kPatchOnly;
    std::string proposed;
    // The dialog is modal: this runs inside the Run call below, so the proposed name is filled in
    // by the time Run returns.
    dialogs_.answer = [&](CustomFileDialog& dialog) {
        EXPECT_EQ(dialog.GetKind(), CustomFileDialog::kKindSaveGroup);
        proposed = dialog.pathEdit()->getText();
        // Typed without an ending, yet the file is expected as Exported.qzg: the export has to add
        // the ending itself.
        Type(dialog, folder_.path() / "Exported");
    };
    Run(kExportEditedGroup);
    EXPECT_EQ(proposed, "Piano.qzg");
    ASSERT_TRUE(std::filesystem::exists(folder_.path() / "Exported.qzg"));
    EXPECT_TRUE(messages_.empty());

    {
        BProgram* other = engine_->GetRack()->CreateProgram(kOther);
        ASSERT_NE(other, nullptr);
        // The empty group takes index 0, so the imported one must arrive at index 1.
        ASSERT_EQ(other->AddGroup(), 0);
        engine_->FinishLoad(BBank::SlotOfProgram(kOther), false, -1, false);
    }
    dialogs_.answer = [&](CustomFileDialog& dialog) {
        EXPECT_EQ(dialog.GetKind(), CustomFileDialog::kKindLoadGroup);
        Type(dialog, folder_.path() / "Exported.qzg");
    };
    Run(kImportGroup, kOther);
    // One save dialog and one open dialog, so neither command asked twice or skipped its dialog.
    EXPECT_EQ(dialogs_.shown, 2);
    const BProgram* other = engine_->GetProgram(kOther);
    ASSERT_EQ(other->GetGroupCount(), 2);
    EXPECT_EQ(other->GetGroup(1)->name, "Piano");
    EXPECT_EQ(ZonesOf(*other, 1), ZonesOf(*Piano(), 0));
    EXPECT_TRUE(messages_.empty());
    for (const int32_t key : {48, 60, 72}) {
        const double original = LevelOfNote(kPiano, key);
        // Two silent notes would prove nothing, so each key must sound in the original before its
        // copy is compared.
        ASSERT_GT(original, 1e-4) << key;
        EXPECT_NEAR(Db(LevelOfNote(kOther, key), original), 0.0, 0.05) << key;
    }
    // Cancel exports nothing.
    dialogs_.answer = [](CustomFileDialog& dialog) { dialog.finish(false); };
    // Called directly, since RunGroupCommand returns only whether the command ran, while this
    // result of -1 tells that nothing was exported.
    EXPECT_EQ(ExportEditedGroup(module_, kPiano), -1);
}

// A name no file may carry is proposed with the characters a file name
// cannot hold replaced.
TEST_F(GroupCommands, AGroupNamedWithPathCharactersIsProposedAsAValidFileName)
{
    Piano()->GetGroup(0)->name = "A/B:C";
    std::string proposed;
    dialogs_.answer = [&](CustomFileDialog& dialog) {
        proposed = dialog.pathEdit()->getText();
        dialog.finish(false);
    };
    EXPECT_EQ(ExportEditedGroup(module_, kPiano), -1);
    EXPECT_EQ(proposed.find_first_of("/\\:*?\"<>|"), std::string::npos) << proposed;
    EXPECT_EQ(proposed.substr(0, 1), "A");
    // A name of four characters or fewer is compared whole, because size() - 4 would wrap around
    // below zero and make substr throw.
    EXPECT_EQ(proposed.size() > 4 ? proposed.substr(proposed.size() - 4) : proposed, ".qzg");
}

// A group file of no bytes, one cut short and one whose count is huge: the
// format message with the file's name, and the instrument as it was.
TEST_F(GroupCommands, ADamagedGroupFileSaysSoByNameAndAddsNoGroup)
{
    dialogs_.answer = [&](CustomFileDialog& dialog) { Type(dialog, folder_.path() / "Good.qzg"); };
    Run(kExportEditedGroup);
    std::ifstream in(folder_.path() / "Good.qzg", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    // Long enough for the loop below to overwrite its whole range.
    ASSERT_GT(good.size(), 64u);
    std::string huge = good;
    // Overwrites the twelve four-byte words from byte 16 to 63 and leaves the first 16 bytes as
    // they were. Read as a little-endian signed number, each becomes 2147483647, so a count stored
    // in one of them is far beyond what the file can hold.
    for (size_t at = 16; at + 4 <= huge.size() && at < 64; at += 4) huge.replace(at, 4, "\xff\xff\xff\x7f");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Empty.qzg", ""}, {"Short.qzg", good.substr(0, good.size() / 2)}, {"Huge.qzg", huge}};
    const std::vector<ZoneFace> zones = ZonesOf(*Piano(), 0);
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        folder_.write(name, bytes);
        messages_.clear();
        // Imports by path without the dialog, so one message per file is all that is expected.
        ImportGroupFile(PathOf(name), module_, kPiano);
        // The load names the damage itself, or the format message names the file.
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_TRUE(messages_[0] == Module::FormatFailureText(PathOf(name)) ||
                    messages_[0] == "This patch is corrupt and cannot be loaded.")
            << messages_[0];
        EXPECT_EQ(Piano()->GetGroupCount(), 1);
        EXPECT_EQ(ZonesOf(*Piano(), 0), zones);
    }
    // After three failed imports the instrument must still play, not just list the same zones.
    EXPECT_GT(LevelOfNote(kPiano, 60), 1e-3);
}

} // namespace
} // namespace group_commands_tests
