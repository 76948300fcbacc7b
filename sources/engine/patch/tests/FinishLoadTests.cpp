/*
 * Checks the work done once an instrument has been read: OnAfterRead on one program, FinishLoad on
 * the engine, and the group functions that trim modulation targets and modules. The tests fill
 * programs by hand, call a finishing step and read back what it derived, such as reference zones,
 * the summary of synced effects, voice buffer sizes and the routing index. Writing a field updates
 * none of these by itself, so a change is followed by another call before it is checked. Rack
 * positions are program indices with 128 to a slot, so 3 * 128 is the first program of slot 3.
 */
#include "engine/core/BInstrument.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/editing/BSlotOperations.h"
#include "engine/units/BSoundObj.h"
#include "engine/modulation/BGlide.h"
#include "engine/modulation/BZEnvMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/tests/PatchTestPools.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/LoaderHeldOff.h"
#include "engine/units/BSoundObj.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class FinishLoad : public WithInstrument {
protected:
    void TearDown() override
    {
        WithInstrument::TearDown();
        // The loader is static and would stay set for later tests. Clearing it here also covers a
        // test that leaves early through an ASSERT.
        BProgram::SetImpulseResponseLoader(nullptr);
    }

    BBank& Rack() { return *engine_->GetRack(); }

    // Returns the block so that callers can set fields of the chosen kind in the same statement.
    // EXPECT is used because ASSERT cannot return from a function with a result.
    static BParFX& PutEffect(BParameterArraySer<BParFX, 8>& chain, int32_t slot, int32_t type)
    {
        BParFX* effect = chain.ResetSlot(slot);
        EXPECT_NE(effect, nullptr);
        effect->effectType = type;
        return *effect;
    }

    static void Touch(const std::filesystem::path& file)
    {
        // An output stream does not create missing folders, so they are made first. The temporary
        // stream closes at the end of its statement, leaving the file complete on return.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
};

TEST_F(FinishLoad, ReferenceZonesAndLoadedGroupSelection)
{
    BProgram& p = *Rack().CreateProgram(0);
    const int32_t g0 = p.AddGroup();
    const int32_t g1 = p.AddGroup();
    const int32_t a = p.AddZone(g0);
    const int32_t b = p.AddZone(g1);
    const int32_t c = p.AddZone(g1);
    p.GetZone(c)->isReferenceZone = 1;
    for (int32_t z : {a, b, c})
        p.GetZone(z)->selected = 1;
    // The instrument's selected zone lies in group 0, outside the group that is finished below, so
    // its mark must survive the clearing of group 1.
    p.selectedZoneIndex = a;

    // Loading group 1 alone clears the marks of its zones only; the selected
    // zone of the instrument is marked again.
    engine_->FinishLoad(0, false, g1, false);
    EXPECT_EQ(p.GetZone(a)->selected, 1);
    EXPECT_EQ(p.GetZone(b)->selected, 0);
    EXPECT_EQ(p.GetZone(c)->selected, 0);
    // No zone of this group is marked as reference, which is stored as -1; group 1 gets the index
    // of zone c.
    EXPECT_EQ(p.GetGroup(g0)->referenceZoneIndex, -1);
    EXPECT_EQ(p.GetGroup(g1)->referenceZoneIndex, c);
}

TEST_F(FinishLoad, EffectFlagSummaryFollowsSyncedEffects)
{
    BProgram& first = *Rack().CreateProgram(0);
    BProgram& second = *Rack().CreateProgram(3 * 128);
    // Passing -1 as program and as group finishes the whole rack. This first call sets the
    // baseline: two programs without effects leave the summary false.
    engine_->FinishLoad(-1, false, -1, false);
    EXPECT_FALSE(engine_->SlotOperations().GetEffectFlagSummary());

    // A kind without a sync flag never counts; a synced delay in a send slot
    // or a synced phaser on a bus of another slot does.
    PutEffect(first.sendEffects, 2, BParFX::kReverb);
    engine_->FinishLoad(-1, false, -1, false);
    EXPECT_FALSE(engine_->SlotOperations().GetEffectFlagSummary());

    BParFX& delay = PutEffect(first.sendEffects, 4, BParFX::kDelay);
    engine_->FinishLoad(-1, false, -1, false);
    // A delay can be synced but is not yet, so the presence of such an effect is not enough.
    EXPECT_FALSE(engine_->SlotOperations().GetEffectFlagSummary());
    delay.delay.timeSync.synced = true;
    engine_->FinishLoad(-1, false, -1, false);
    EXPECT_TRUE(engine_->SlotOperations().GetEffectFlagSummary());

    delay.delay.timeSync.synced = false;
    // The delay's flag was cleared just before, so a true summary can now come only from this
    // phaser, which sits on a bus in another slot.
    PutEffect(second.buses[7].effects, 0, BParFX::kPhaser).phaser.speedSync.synced = true;
    engine_->FinishLoad(-1, false, -1, false);
    EXPECT_TRUE(engine_->SlotOperations().GetEffectFlagSummary());
}

// The summary counts group insert chains too, and follows instruments out
// of the rack however they go.
TEST_F(FinishLoad, EffectFlagSummaryCountsGroupsAndGoesWithItsInstruments)
{
    BProgram& first = *Rack().CreateProgram(0);
    BProgram& grouped = *Rack().CreateProgram(3 * 128);
    const int32_t g = grouped.AddGroup();
    PutEffect(grouped.GetGroup(g)->insertEffects, 5, BParFX::kChorus).chorus.speedSync.synced = true;
    engine_->FinishLoad(-1, false, -1, false);
    EXPECT_TRUE(engine_->SlotOperations().GetEffectFlagSummary());
    // The index names the program at the start of slot 3. No finishing call follows, so the
    // removal itself has to bring the summary up to date.
    EXPECT_EQ(engine_->RemoveProgram(3 * 128), 0);
    EXPECT_FALSE(engine_->SlotOperations().GetEffectFlagSummary());

    BProgram& bused = *Rack().CreateProgram(5 * 128);
    PutEffect(bused.buses[2].effects, 0, BParFX::kFlanger).flanger.speedSync.synced = true;
    // Recomputes the summary without a full finishing pass.
    engine_->UpdateUsageFlag();
    EXPECT_TRUE(engine_->SlotOperations().GetEffectFlagSummary());
    // Takes the slot number 5, not the program index 640.
    EXPECT_EQ(engine_->ClearSlot(5), 0);
    EXPECT_FALSE(engine_->SlotOperations().GetEffectFlagSummary());

    // The program in slot 0 is still there: only slots 3 and 5 have been emptied, so `first`
    // remains valid until the whole rack is erased below.
    PutEffect(first.sendEffects, 1, BParFX::kDelay).delay.timeSync.synced = true;
    engine_->UpdateUsageFlag();
    EXPECT_TRUE(engine_->SlotOperations().GetEffectFlagSummary());
    EXPECT_EQ(engine_->EraseMulti(), 0);
    EXPECT_FALSE(engine_->SlotOperations().GetEffectFlagSummary());
}

TEST_F(FinishLoad, VoicePoolsFollowTheComputedCounts)
{
    BProgram& a = *Rack().CreateProgram(0);
    BProgram& b = *Rack().CreateProgram(128);
    a.GetVoiceLimit(0).maxNumVoices = 8;
    b.GetVoiceLimit(0).maxNumVoices = 10;
    a.GetGroup(a.AddGroup())->sampleChannelCount = 2;
    engine_->FinishLoad(-1, false, -1, false);
    // The two instruments allow 8 + 10 voices and 16 more are added, which makes 34 and lies above
    // the minimum of 32.
    EXPECT_EQ(engine_->GetVoiceCount(), 34);
    EXPECT_EQ(engine_->GetVoicePool().GetPoolSize(), 34);
    // max(8 x 2, 32) + 16 x 2 voice channels, two block-cache buffers each.
    EXPECT_EQ(engine_->GetVoicePool().GetBlockCacheBlocks(), 64);
    EXPECT_EQ(engine_->GetVoicePool().GetBlockCacheBufferCount(), 128);
    // Index 127 is the last of the 128 buffers, so the count is backed by real memory.
    ASSERT_NE(engine_->GetVoicePool().GetBlockCacheBuffer(127), nullptr);

    // A wider instrument moves the voices' caches into a larger area.
    b.GetGroup(b.AddGroup())->sampleChannelCount = 6;
    engine_->FinishLoad(-1, false, -1, false);
    // The first instrument needs 8 x 2 = 16 channels, the second 10 x 6 = 60, and the 16 extra
    // voices are sized for the widest group, 16 x 6 = 96. That makes 172 channels and, at two
    // buffers each, 344 buffers.
    EXPECT_EQ(engine_->GetVoicePool().GetBlockCacheBlocks(), 16 + 60 + 96);
    EXPECT_EQ(engine_->GetVoicePool().GetBlockCacheBufferCount(), 2 * (16 + 60 + 96));
    EXPECT_NE(engine_->GetVoicePool().GetBlockCacheBuffer(2 * (16 + 60 + 96) - 1), nullptr);

    // A group read from a file does not know its channel count yet: its zones'
    // samples give it (32 voices of 4 channels).
    BProgram& c = *Rack().CreateProgram(256);
    // The new group's channel count is deliberately not set, unlike those above.
    const int32_t zone = c.AddZone(c.AddGroup());
    ASSERT_GE(zone, 0);
    BSamplePoolItem quad(BPath(), 0);
    quad.info.channelCount = 4;
    // The zone gets a plain pointer to a local object, so the pointer has to be taken back before
    // `quad` goes out of scope.
    c.GetZone(zone)->sample = &quad;
    engine_->FinishLoad(-1, false, -1, false);
    {
        // The finishing queued the sample for the loader; it leaves the queue before it goes.
        engine_test::LoaderHeldOff loader;
        loader.Withdraw(quad);
        // Done while `loader` is still alive, so neither the queue nor the zone refers to `quad`
        // when the block ends.
        c.GetZone(zone)->sample = nullptr;
    }
    // The sample adds 32 x 4 = 128 channels. The extra voices still count 16 x 6 = 96, since 6
    // remains the widest, for a total of 300.
    EXPECT_EQ(engine_->GetVoicePool().GetBlockCacheBlocks(), 16 + 60 + 128 + 96);
}

TEST_F(FinishLoad, VoiceBufferSizesFromEveryLoadedInstrument)
{
    // One program to create: its rack index, its voice limit and the channel count of each of its
    // groups.
    struct Instrument {
        int32_t programIndex;
        int32_t voices;
        std::vector<int32_t> groupChannels;
    };
    struct Case {
        const char* name;
        std::vector<Instrument> instruments;
        int32_t voiceCount;
        int32_t voiceChannels;
    };
    // Both sizes have a floor of 32. In the last row 3 + 2 + 16 = 21 voices become 32, and 3 x 2 +
    // 2 x 1 = 8 channels become 32 before 16 x 2 are added for the extra voices, giving 64. The
    // floor does not hide the large row: 100 + 16 = 116 voices and 600 + 96 = 696 channels.
    const Case cases[] = {
        {"nothing loaded", {}, 32, 32},
        {"two stereo instruments of 8 voices", {{0, 8, {1, 2}}, {128, 8, {2, 1}}}, 32, 32 + 16 * 2},
        {"100 voices of a 6-channel group", {{0, 100, {6}}}, 116, 600 + 16 * 6},
        {"under the minimum", {{0, 3, {2}}, {256, 2, {1}}}, 32, 32 + 16 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Instrument& i : c.instruments) {
            BProgram& p = *Rack().CreateProgram(i.programIndex);
            p.GetVoiceLimit(0).maxNumVoices = i.voices;
            // An instrument counts with its widest group and not with the sum: the groups {1, 2}
            // and {2, 1} both give 2 channels per voice.
            for (int32_t channels : i.groupChannels)
                p.GetGroup(p.AddGroup())->sampleChannelCount = channels;
        }
        engine_->UpdateVoiceBufferSizes(2, true, false);
        EXPECT_EQ(engine_->GetVoiceCount(), c.voiceCount);
        // Only a lower bound is checked, because the storage may hold more records than there are
        // voices.
        EXPECT_GE(engine_->GetVoicePool().GetRecords().GetCapacity(), c.voiceCount);
        EXPECT_EQ(engine_->GetVoicePool().GetBlockCacheBlocks(), c.voiceChannels);
        EXPECT_EQ(engine_->GetVoicePool().GetBlockCacheBufferCount(), 2 * c.voiceChannels);
        // Empties the rack, so that the next row is sized from its own instruments alone.
        for (const Instrument& i : c.instruments)
            ASSERT_TRUE(Rack().RemoveProgram(i.programIndex));
    }

    // Channel buffers alone leave the voice count as it is (40 + 16 would be asked).
    BProgram& wide = *Rack().CreateProgram(512);
    wide.GetVoiceLimit(0).maxNumVoices = 40;
    wide.GetGroup(wide.AddGroup())->sampleChannelCount = 2;
    engine_->UpdateVoiceBufferSizes(1, false, false);
    EXPECT_EQ(engine_->GetVoiceCount(), 32);
    // The channel area grows to 80 + 32 = 112 although the voice count above is still the 32 left
    // by the last row.
    EXPECT_EQ(engine_->GetVoicePool().GetBlockCacheBlocks(), 40 * 2 + 16 * 2);
}

// Every instrument of a bank plays through the slot's voices: the widest of
// them sizes the ring, not the last one listed.
TEST_F(FinishLoad, ABanksWidestInstrumentSizesTheVoiceChannelRing)
{
    BProgram& wide = *Rack().CreateProgram(2 * 128);
    // The second place in slot 2. The narrow instrument comes last on purpose: taking the last
    // one's width would size the ring for one channel.
    BProgram& mono = *Rack().CreateProgram(2 * 128 + 1);
    Rack().GetSlot(2)->slotKind = BProgramContainer::kKindBank;
    // The limit is set on the slot and not on the two programs, because a bank's instruments share
    // the slot's voices.
    Rack().GetSlot(2)->GetVoiceLimit().maxNumVoices = 16;
    wide.GetGroup(wide.AddGroup())->sampleChannelCount = 8;
    mono.GetGroup(mono.AddGroup())->sampleChannelCount = 1;
    engine_->FinishLoad(-1, false, -1, false);
    // 16 shared voices at the widest 8 channels make 128, and 16 extra voices at the same width
    // another 128, so 256 in all.
    EXPECT_EQ(engine_->GetVoicePool().GetBlockCacheBlocks(), 16 * 8 + 16 * 8);

    // Every voice the bank allows starts with the first instrument's 8
    // channels, and the second instrument's voices start beside them.
    BSamplePoolItem octo(BPath(), 0);
    octo.info.channelCount = 8;
    BSamplePoolItem single(BPath(), 0);
    single.info.channelCount = 1;
    // Takes 32 voices without releasing any: the 16 the bank allows, with 8 channels each, then 16
    // more with one channel each. All of them must get buffers at the same time.
    for (int32_t k = 0; k < 2 * 16; ++k) {
        BVoice* voice = BEngineTestAccess::VoiceRenderer(*engine_).AcquireVoice();
        ASSERT_NE(voice, nullptr) << k;
        voice->sample = k < 16 ? &octo : &single;
        EXPECT_TRUE(engine_->GetVoicePool().AssignBlockCacheBuffers(voice, voice->sample->info.channelCount)) << k;
    }
    EXPECT_EQ(engine_->GetVoicePool().GetVoiceChannelBlockRefusals(), 0u);
    // Counted in buffers, two per channel: 16 voices x 8 x 2 = 256 and 16 x 1 x 2 = 32, so 288 of
    // the 512 available are in use.
    EXPECT_EQ(engine_->GetVoicePool().GetBlockCacheUsed(), 16 * 16 + 16 * 2);
}

TEST_F(FinishLoad, KeyboardAndModulationRoutingAreRefreshed)
{
    BKeyboardModel::SetKeyboardDisplayEnabled(true);
    BProgram& p = *Rack().CreateProgram(0);
    BGroup& group = *p.GetGroup(p.AddGroup());
    // Both keys of the criterion are 24, and that same key must read as a key switch after the
    // finishing.
    group.startCriteria[0].kind = BParStartCriteria::kOnKey;
    group.startCriteria[0].keys[0] = 24;
    group.startCriteria[0].keys[1] = 24;
    BParInternalMod* active = group.internalModulators.ResetSlot(3);
    BParInternalMod* bypassed = group.internalModulators.ResetSlot(5);
    ASSERT_NE(active, nullptr);
    ASSERT_NE(bypassed, nullptr);
    active->modulatorKind = BParInternalMod::kLFO;
    bypassed->modulatorKind = BParInternalMod::kEnvelope;
    // A modulator with a target but no kind is emptied by the finishing.
    BParInternalMod* kindless = group.internalModulators.ResetSlot(8);
    ASSERT_NE(kindless, nullptr);
    // The kind is cleared while the target and a full amount stay, so only the missing kind can be
    // the reason for emptying this block.
    kindless->modulatorKind = BParInternalMod::kNone;
    kindless->assignmentCount = 1;
    kindless->assignments[0].targetKind = 7;
    kindless->assignments[0].intensity = 1.0f;
    active->assignmentCount = 2;
    active->assignments[0].targetKind = 7;
    active->assignments[0].intensity = 0.5f;
    active->assignments[1].targetKind = 9;
    active->assignments[1].intensity = 0.0f; // not routed
    bypassed->bypassed = 1;
    bypassed->assignmentCount = 1;
    bypassed->assignments[0].targetKind = 7;
    bypassed->assignments[0].intensity = 1.0f;

    engine_->FinishLoad(0, false, -1, false);
    EXPECT_EQ(p.GetKeyboardModel().GetKeyType(24), BKeyboardModel::kTypeKeySwitch);
    EXPECT_FALSE(kindless->HasAssignedTarget());
    // The modulator in use keeps its target, which shows that the clean-up above does not empty
    // every block.
    EXPECT_TRUE(active->HasAssignedTarget());
    // Nothing listens to an outside source yet.
    EXPECT_TRUE(p.GetModulationRouting().Routes().empty());
}

// The routing index names the external sources a controller change must
// reach: controllers by number, then group and slot; poly pressure, zone
// envelopes and sources without a target are left out.
TEST_F(FinishLoad, TheRoutingIndexListsTheGroupsThatListenToOutsideSources)
{
    BProgram& p = *Rack().CreateProgram(0);
    // Fills one external modulator with a single entry. A target kind of 0 means no target; the
    // amount is always 1, so an entry is never dropped for a zero amount. The ASSERT inside
    // returns only from the lambda.
    auto source = [](BGroup& group, int32_t slot, int32_t sourceClass, int32_t kind, int32_t number, bool target) {
        BParExternalMod* block = group.externalModulators.ResetSlot(slot);
        ASSERT_NE(block, nullptr);
        block->sourceClass = sourceClass;
        block->sourceKind = kind;
        block->controllerNumber = number;
        block->assignmentCount = 1;
        block->assignments[0].targetKind = target ? 7 : 0;
        block->assignments[0].intensity = 1.0f;
    };
    BGroup& first = *p.GetGroup(p.AddGroup());
    BGroup& second = *p.GetGroup(p.AddGroup());
    // Of the four blocks in the first group only this one is expected in the index. The next three
    // each miss one condition: poly pressure, another source class, and no target.
    source(first, 4, BParExternalMod::kSource, BParExternalMod::kController, 7, true);
    source(first, 5, BParExternalMod::kSource, BParExternalMod::kPolyAftertouch, 0, true);
    source(first, 6, BParExternalMod::kOtherClass, BParExternalMod::kController, 7, true);
    source(first, 7, BParExternalMod::kSource, BParExternalMod::kController, 9, false);
    source(second, 0, BParExternalMod::kSource, BParExternalMod::kController, 3, true);
    source(second, 1, BParExternalMod::kSource, BParExternalMod::kPitchBend, 0, true);
    source(second, 2, BParExternalMod::kSource, BParExternalMod::kController, 7, true);
    engine_->FinishLoad(0, false, -1, false);

    using Route = BModulationRouting::Route;
    // A route reads as slot, group, key and kind. Pitch bend sorts before the controllers, then
    // controller 3 before 7, and within 7 group 0 comes first although its slot 4 is higher than
    // slot 2 of group 1.
    const std::vector<Route> expected = {{1, 1, 0, BParExternalMod::kPitchBend},
                                         {0, 1, 3, BParExternalMod::kController},
                                         {4, 0, 7, BParExternalMod::kController},
                                         {2, 1, 7, BParExternalMod::kController}};
    EXPECT_EQ(p.GetModulationRouting().Routes(), expected);
    // Because routes are sorted, all listeners to one controller lie side by side. The lookup
    // returns that run, here the last two entries.
    const auto seven = p.GetModulationRouting().Listeners(BParExternalMod::kController, 7);
    EXPECT_EQ(std::vector<Route>(seven.begin(), seven.end()), std::vector<Route>(expected.begin() + 2, expected.end()));
    EXPECT_TRUE(p.GetModulationRouting().Listeners(BParExternalMod::kController, 9).empty());

    // One route patched in and out; a second add or remove, or a kind of 6
    // and more, changes nothing. A key only counts for controllers.
    BAudioTaskQueue* queue = &engine_->GetAudioTaskQueue();
    // The arguments are kind, key, group and slot. The key 55 is stored as 0 because this kind is
    // not a controller, which is why the next call, with key 0, finds the same route and adds
    // nothing.
    EXPECT_TRUE(p.AddModulationRoute(BParExternalMod::kChannelAftertouch, 55, 0, 3, queue));
    EXPECT_FALSE(p.AddModulationRoute(BParExternalMod::kChannelAftertouch, 0, 0, 3, queue));
    EXPECT_FALSE(p.AddModulationRoute(6, 0, 0, 3, queue));
    EXPECT_EQ(p.GetModulationRouting().Routes().size(), expected.size() + 1);
    // The new route is inserted in sorted position, between pitch bend and the first controller,
    // instead of being appended.
    EXPECT_EQ(p.GetModulationRouting().Routes()[1], (Route{3, 0, 0, BParExternalMod::kChannelAftertouch}));
    EXPECT_TRUE(p.RemoveModulationRoute(BParExternalMod::kChannelAftertouch, 0, 0, 3, queue));
    EXPECT_FALSE(p.RemoveModulationRoute(BParExternalMod::kChannelAftertouch, 0, 0, 3, queue));
    EXPECT_FALSE(p.RemoveModulationRoute(7, 0, 1, 1, queue));
    // After the removal the index equals the original list again, order included.
    EXPECT_EQ(p.GetModulationRouting().Routes(), expected);
}

TEST_F(FinishLoad, LibraryIconComesFromTheLibraryFolderWhenTheInfoFileHasNone)
{
    FolderTestEnvironment env;
    RefreshLibraryRegistry(true);
    const std::filesystem::path folder = env.Root() / "Strings Library";
    Touch(folder / "Info" / "InstIcon.png");
    ASSERT_TRUE(AddUserLibrary(0x0104, "", "Strings", BPath::FromFileSystemPath(folder, true)));

    BProgram& p = *Rack().CreateProgram(0);
    // The icon is found through this number: it matches the library registered above, whose folder
    // holds the image.
    p.libraryID = 0x0104;
    engine_->FinishLoad(0, false, -1, false);
    EXPECT_EQ(p.iconPath, BPath::FromFileSystemPath(folder / "Info" / "InstIcon.png"));

    // A library without any icon still names the last place looked at.
    std::filesystem::remove(folder / "Info" / "InstIcon.png");
    engine_->FinishLoad(0, false, -1, false);
    EXPECT_EQ(p.iconPath, BPath::FromFileSystemPath(folder / "Info" / "InstIcon.png"));

    // Outside a library there is no icon.
    p.libraryID = 0;
    // The path found earlier is still stored in the program, so it must be cleared here and not
    // merely left unset.
    engine_->FinishLoad(0, false, -1, false);
    EXPECT_TRUE(p.iconPath.IsEmpty());
    // The registry is shared, and the library added here would otherwise be visible to later
    // tests.
    ClearLibraryRegistry();
}

TEST_F(FinishLoad, AfterReadScalesOldSendReturnsAndResolvesResources)
{
    testing_support::TempFolder temp;
    const std::filesystem::path instruments = temp.path() / "Instruments";
    std::filesystem::create_directories(instruments / "Resources");
    std::filesystem::create_directories(instruments / "ir");
    std::ofstream(instruments / "ir" / "hall.wav") << "RIFF";

    // Static so that a lambda without captures can reach it. It is emptied first because statics
    // keep their contents when a test is repeated in one process.
    static std::vector<BPath> loaded;
    loaded.clear();
    BProgram::SetImpulseResponseLoader([](BProgram&, const BParFXIRC& block) {
        loaded.push_back(block.impulseResponse);
        return true;
    });

    // One version on each side of the change at 160, each read into a program in a slot of its
    // own.
    for (uint16_t version : {uint16_t{146}, uint16_t{160}}) {
        BProgram& p = *Rack().CreateProgram(version == 146 ? 0 : 128);
        p.volume = 0.5f;
        p.sourceFile = BPath::FromFileSystemPath(instruments / "Piano.qzi");
        BParFX& plain = PutEffect(p.sendEffects, 0, BParFX::kDelay);
        plain.outputLevel = 0.8f;
        BParFX& addressed = PutEffect(p.sendEffects, 1, BParFX::kChorus);
        addressed.outputLevel = 0.8f;
        // Gives the effect a header index, which exempts its return level from the scaling: it
        // stays at 0.8 for both versions, unlike the plain effect beside it.
        addressed.selector = 2;
        BParFX& convolution = PutEffect(p.buses[4].effects, 0, BParFX::kIRC);
        BPath relative;
        // Relative to the folder of the source file: beside "Piano.qzi" the path resolves to the
        // "hall.wav" created above.
        relative.SetFromString("ir/hall.wav");
        convolution.irc.impulseResponse = relative;

        p.OnAfterRead(version, nullptr);
        // Before 160 the returns of effects without a header index carried
        // the instrument volume separately.
        EXPECT_FLOAT_EQ(plain.outputLevel, version < 160 ? 0.4f : 0.8f) << version;
        EXPECT_FLOAT_EQ(addressed.outputLevel, 0.8f) << version;
        EXPECT_EQ(convolution.irc.impulseResponse, BPath::FromFileSystemPath(instruments / "ir" / "hall.wav"));
        EXPECT_EQ(p.resourcesPath, BPath::FromFileSystemPath(instruments / "Resources", true));
    }
    // One convolution block in each of the two programs, so the loader is called once per program.
    EXPECT_EQ(loaded.size(), 2u);

    // No "Resources" beside the source file and no library: none.
    std::filesystem::remove(instruments / "Resources");
    BProgram& p = *Rack().CreateProgram(256);
    p.sourceFile = BPath::FromFileSystemPath(instruments / "Piano.qzi");
    p.OnAfterRead(BProgram::kVersion, nullptr);
    EXPECT_TRUE(p.resourcesPath.IsEmpty());
}

TEST_F(FinishLoad, AfterReadDropsUnknownAssignmentsAndReportsTheInstrument)
{
    struct Report {
        int32_t programIndex;
        uint32_t libraryId;
        std::string path;
        int64_t time;
    };
    // Static for the same reason as the loader's list: the reporter lambda captures nothing.
    static std::vector<Report> reports;
    reports.clear();
    BProgram::SetLoadedReporter([](int32_t index, uint32_t library, const std::string& path, int64_t time) {
        reports.push_back({index, library, path, time});
    });

    testing_support::TempFolder temp;
    Touch(temp.path() / "Organ.qzi");
    // Index 261, place 5 in slot 2. Using a place other than the first shows that the report
    // carries the full program index and not just the slot.
    BProgram& p = *Rack().CreateProgram(2 * 128 + 5);
    p.libraryID = 0x0310;
    p.sourceFile = BPath::FromFileSystemPath(temp.path() / "Organ.qzi");
    BGroup& group = *p.GetGroup(p.AddGroup());
    // The instrument's own list and the group's get the same contents, because both have to be
    // cleaned.
    for (BHeapArray<BAutomationObject>* records : {&p.GetAutomation(), &group.automation}) {
        ASSERT_EQ(records->Resize(3), 0);
        (*records)[0].parameterId = 10;
        (*records)[1].parameterId = -1; // a name this version does not know
        (*records)[2].parameterId = 12;
    }

    p.OnAfterRead(BProgram::kVersion, nullptr);
    for (BHeapArray<BAutomationObject>* records : {&p.GetAutomation(), &group.automation}) {
        // The list is closed up: the ids 10, -1, 12 become 10, 12, with the order kept and the
        // count reduced.
        ASSERT_EQ(records->GetCount(), 2);
        EXPECT_EQ((*records)[0].parameterId, 10);
        EXPECT_EQ((*records)[1].parameterId, 12);
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].programIndex, 2 * 128 + 5);
    EXPECT_EQ(reports[0].libraryId, 0x0310u);
    EXPECT_EQ(reports[0].path, p.sourceFile.ToString());
    // The value varies from run to run, so only its being set is checked.
    EXPECT_GT(reports[0].time, 0);
    // The reporter is static and is taken out again, so later tests do not add to this list.
    BProgram::SetLoadedReporter(nullptr);
}

// Entry `a` of a modulator: its target kind and target slot byte.
void Aim(BParModBase& block, int32_t a, int32_t kind, uint8_t slot, const char* name)
{
    block.assignments[a].targetKind = kind;
    block.assignments[a].qualifier = slot;
    // Any amount other than zero would do; an entry with a zero amount does not count as routed.
    block.assignments[a].intensity = 0.5f;
    block.assignmentNames[a] = name;
    // Raises the count to cover this entry and never lowers it: filling entry 5 gives a count of
    // 6, and rewriting entry 0 afterwards leaves it at 6.
    block.assignmentCount = std::max(block.assignmentCount, a + 1);
}

BParInternalMod& PutModulator(BGroup& group, int32_t slot, int32_t kind = BParInternalMod::kLFO)
{
    // Resetting the slot gives a block whose only setting is its kind, and which has no targets
    // until Aim adds one.
    BParInternalMod* block = group.internalModulators.ResetSlot(slot);
    EXPECT_NE(block, nullptr);
    block->modulatorKind = kind;
    return *block;
}

std::vector<std::string> NamesOf(const BParModBase& block)
{
    // Stops at the assignment count, so names left behind in freed places would not show up here.
    return std::vector<std::string>(block.assignmentNames, block.assignmentNames + block.assignmentCount);
}

TEST_F(FinishLoad, RemovingTargetsDropsOnlyTheClassAndSlotAndKeepsTheRestInOrder)
{
    struct Case {
        int32_t slot;
        int32_t targetClass;
        std::vector<std::string> kept;
    };
    // A slot byte of 255 matches any modulator slot, so "anyMod" goes with slot 2 and also with
    // slot 3. Effect targets are told apart from modulator targets: "fx2" stays when modulator 2
    // goes. The whole source-mode class removes both 12 and 17, while the part class removes 12
    // and keeps 17.
    const Case cases[] = {
        {2, BGroup::kInternalModulatorTargets, {"mod3", "fx2", "src", "part"}},
        {3, BGroup::kInternalModulatorTargets, {"mod2", "fx2", "src", "part"}},
        {2, BGroup::kEffectSlotTargets, {"mod2", "mod3", "anyMod", "src", "part"}},
        {5, BGroup::kEffectSlotTargets, {"mod2", "mod3", "anyMod", "fx2", "src", "part"}},
        {-1, BGroup::kSourceModeTargets, {"mod2", "mod3", "anyMod", "fx2"}},
        {-1, BGroup::kSourceModePartTargets, {"mod2", "mod3", "anyMod", "fx2", "part"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " class " << c.targetClass);
        // A new group for each row, since the removal changes the entries.
        BGroup group;
        BParInternalMod& lfo = PutModulator(group, 0);
        Aim(lfo, 0, 131, 2, "mod2");
        Aim(lfo, 1, 140, 3, "mod3");
        Aim(lfo, 2, 21, 255, "anyMod");
        Aim(lfo, 3, 40, 2, "fx2");
        Aim(lfo, 4, 12, 255, "src");
        Aim(lfo, 5, 17, 255, "part");
        lfo.assignments[3].UseCurve();
        // Remembering the address allows the check below to prove that the shape itself moved with
        // its entry and was not built anew.
        const BModTransformation* fxShape = lfo.assignments[3].CurrentShape();

        const int32_t before = lfo.assignmentCount;
        // Returns the number of entries removed. In the first row "mod2" and "anyMod" go, 6 - 4 =
        // 2.
        EXPECT_EQ(group.RemoveModulationTargets(c.slot, c.targetClass), before - int32_t(c.kept.size()));
        // At least one target remains in every row, so the block must stay in its slot.
        ASSERT_EQ(group.internalModulators.Get(0), &lfo);
        EXPECT_EQ(NamesOf(lfo), c.kept);
        // Shapes travel with their entries; the freed places are reset.
        for (int32_t a = 0; a < lfo.assignmentCount; ++a)
            EXPECT_EQ(lfo.assignments[a].CurrentShape(), lfo.assignmentNames[a] == "fx2" ? fxShape : nullptr);
        // Entries beyond the new count must be empty: a stale shape there would belong to two
        // entries at once.
        for (int32_t a = lfo.assignmentCount; a < BParModBase::kMaxAssignments; ++a) {
            EXPECT_EQ(lfo.assignments[a].targetKind, 0);
            EXPECT_EQ(lfo.assignments[a].CurrentShape(), nullptr);
            EXPECT_EQ(lfo.assignmentNames[a], BParModBase::kNoneName);
        }
    }
}

TEST_F(FinishLoad, AModulatorLeftWithoutTargetsGoesWithTheTargetsAimedAtIt)
{
    BGroup group;
    // 1 modulates only a parameter of 4; 4 modulates only a source-mode
    // parameter; 0 modulates 1 and a plain target. External 2 aims at 1 only.
    Aim(PutModulator(group, 4), 0, 12, 255, "src");
    // Aimed at a parameter of modulator 4, so this entry loses its purpose as soon as that
    // modulator goes.
    Aim(PutModulator(group, 1), 0, 150, 4, "mod4");
    BParInternalMod& first = PutModulator(group, 0);
    Aim(first, 0, 131, 1, "mod1");
    Aim(first, 1, 7, 255, "volume");
    BParExternalMod* external = group.externalModulators.ResetSlot(2);
    ASSERT_NE(external, nullptr);
    external->sourceClass = BParExternalMod::kOtherClass;
    Aim(*external, 0, 131, 1, "mod1");

    // The removals chain: "src" empties modulator 4, so "mod4" goes and empties modulator 1, and
    // then both "mod1" entries go, one in modulator 0 and one in external 2. That is 1 + 1 + 2 =
    // 4, the later ones included in the count.
    EXPECT_EQ(group.RemoveModulationTargets(-1, BGroup::kSourceModeTargets), 4);
    EXPECT_EQ(group.internalModulators.Get(4), nullptr);
    EXPECT_EQ(group.internalModulators.Get(1), nullptr);
    EXPECT_EQ(group.externalModulators.Get(2), nullptr);
    ASSERT_NE(group.internalModulators.Get(0), nullptr);
    // Modulator 0 loses one of its two entries and survives, so `first` still refers to a live
    // block.
    EXPECT_EQ(NamesOf(first), std::vector<std::string>{"volume"});
}

TEST_F(FinishLoad, TargetsOfIdleModulatorsAndMissingSourceParametersAreRemoved)
{
    struct Case {
        int32_t sourceMode;
        bool sourceTargetsKept;
    };
    // The source mode decides whether the "source" entry has anything to act on. Two of these
    // modes keep it and three drop it; everything else in the setup is the same for each.
    for (const Case c : {Case{BParSrcMode::kSampler, false}, Case{BParSrcMode::kToneMachine, true},
                         Case{BParSrcMode::kDFD, false}, Case{BParSrcMode::kTimeMachine2, true}, Case{10, false}}) {
        SCOPED_TRACE(c.sourceMode);
        BProgram& p = *Rack().CreateProgram(0);
        BGroup& group = *p.GetGroup(p.AddGroup());
        group.sourceMode.sourceMode = c.sourceMode;
        BParInternalMod& lfo = PutModulator(group, 0);
        Aim(lfo, 0, 131, 2, "idle");     // modulator 2 is bypassed
        Aim(lfo, 1, 131, 3, "silent");   // modulator 3 has only a zero amount
        Aim(lfo, 2, 131, 6, "absent");   // nothing in slot 6
        Aim(lfo, 3, 131, 4, "playing");  // modulator 4 plays
        Aim(lfo, 4, 13, 255, "source");
        Aim(lfo, 5, 7, 255, "volume");
        BParInternalMod& idle = PutModulator(group, 2);
        Aim(idle, 0, 7, 255, "volume");
        // Its own target is valid and has an amount, so the bypass alone makes it idle.
        idle.bypassed = 1;
        BParInternalMod& silent = PutModulator(group, 3);
        Aim(silent, 0, 7, 255, "volume");
        // Set after Aim, which writes 0.5.
        silent.assignments[0].intensity = 0.0f;
        Aim(PutModulator(group, 4, BParInternalMod::kEnvelope), 0, 7, 255, "volume");

        engine_->FinishLoad(0, false, -1, false);
        // Built in the order of the entries, since the clean-up must close the gaps without
        // reordering what stays.
        std::vector<std::string> expected{"playing"};
        if (c.sourceTargetsKept)
            expected.push_back("source");
        expected.push_back("volume");
        EXPECT_EQ(NamesOf(lfo), expected);
        // Frees the index for the next mode's program.
        Rack().RemoveProgram(0);
    }
}

// A module of the kind its block asks for that counts its destruction.
template <class Base>
struct DestructionCountedModule : Base {
    // The counter is borrowed and has to outlive the module, which writes to it while being
    // destroyed.
    explicit DestructionCountedModule(int* counter) : counter_(counter) {}
    // Overrides a virtual destructor, so a deletion through a base pointer is counted too.
    ~DestructionCountedModule() override { ++*counter_; }
    int* counter_;
};

TEST_F(FinishLoad, RebuildReleasesTheObjectsOfBlocksThatNoLongerCount)
{
    int destroyed = 0; // outlives the group, whose destructor releases what is left
    BGroup group;
    // Each slot holds a live module of `code`; -2 takes the code its block
    // asks for, so only the slots whose blocks no longer count misfit.
    constexpr int32_t kAsked = -2;
    // Built from the kind directly, because the slots that use it have no block that could be
    // asked for a code.
    constexpr int32_t kGlideCode = (BParInternalMod::kGlide | 0x100) << 8;
    // The module type cannot be deduced from the arguments, so the calls below name it through
    // operator().
    auto fill = [&]<class T>(BModuleSlot& slot, int32_t index, int32_t code) {
        slot.Create<T>(GetGlobalEnginePool(), &destroyed);
        slot.object->typeCode = code == kAsked ? group.GetRequestedTypeCode(index) : code;
        slot.keep = 1;
    };
    using Glide = DestructionCountedModule<BContModTargets<BGlide, 1>>;
    using ZoneEnvelope = DestructionCountedModule<BContModTargets<BZEnvMod, 1>>;
    Aim(PutModulator(group, 0, BParInternalMod::kGlide), 0, 7, 255, "volume"); // plays
    Aim(PutModulator(group, 1, BParInternalMod::kGlide), 0, 7, 255, "volume");
    group.internalModulators.Get(1)->bypassed = 1; // switched off: kept, disabled
    BParExternalMod* external = group.externalModulators.ResetSlot(0);
    ASSERT_NE(external, nullptr);
    external->sourceClass = BParExternalMod::kOtherClass;
    Aim(*external, 0, 7, 255, "volume"); // plays
    PutEffect(group.insertEffects, 3, BParFX::kDelay);
    for (int32_t m : {0, 1})
        fill.operator()<Glide>(group.modulatorInstances[m], m, kAsked);
    fill.operator()<Glide>(group.modulatorInstances[2], 2, kGlideCode);
    // The instance array holds the internal modulators first, and the external ones follow from
    // this index on.
    const int32_t firstExternal = BGroup::kInternalModulators;
    fill.operator()<ZoneEnvelope>(group.modulatorInstances[firstExternal], firstExternal, kAsked);
    fill.operator()<ZoneEnvelope>(group.modulatorInstances[firstExternal + 1], firstExternal + 1, kGlideCode);
    // The effect has index 3 in its own array but kFirstEffectSlot + 3 in the numbering that
    // GetRequestedTypeCode uses.
    fill.operator()<DestructionCountedModule<BSoundObj>>(group.effectInstances[3], BGroup::kFirstEffectSlot + 3, kAsked);
    fill.operator()<DestructionCountedModule<BSoundObj>>(group.effectInstances[4], BGroup::kFirstEffectSlot + 4, 0x40200);

    group.RebuildModulation(false, false, false, true);
    // The three are modulator 2, the second external modulator and effect 4: each had a live
    // module but no block that counts.
    EXPECT_EQ(destroyed, 3);
    EXPECT_NE(group.modulatorInstances[0].object, nullptr);
    ASSERT_NE(group.modulatorInstances[1].object, nullptr);
    // Bypassing keeps the module and only disables it, unlike a missing block, which releases it.
    EXPECT_EQ(group.modulatorInstances[1].object->disabled, 1);
    EXPECT_EQ(group.modulatorInstances[2].object, nullptr);
    EXPECT_NE(group.modulatorInstances[firstExternal].object, nullptr);
    EXPECT_EQ(group.modulatorInstances[firstExternal + 1].object, nullptr);
    EXPECT_NE(group.effectInstances[3].object, nullptr);
    EXPECT_EQ(group.effectInstances[4].object, nullptr);
}

} // namespace
