#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/tests/PatchTestPools.h"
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
        BProgram::SetImpulseResponseLoader(nullptr);
    }

    BBank& Rack() { return *engine_->GetRack(); }

    static BParFX& PutEffect(BParameterArraySer<BParFX, 8>& chain, int32_t slot, int32_t type)
    {
        BParFX* effect = chain.ResetSlot(slot);
        EXPECT_NE(effect, nullptr);
        effect->effectType = type;
        return *effect;
    }

    static void Touch(const std::filesystem::path& file)
    {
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
    p.selectedZoneIndex = a;

    // Loading group 1 alone clears the marks of its zones only; the selected
    // zone of the instrument is marked again.
    engine_->FinishLoad(0, false, g1, false);
    EXPECT_EQ(p.GetZone(a)->selected, 1);
    EXPECT_EQ(p.GetZone(b)->selected, 0);
    EXPECT_EQ(p.GetZone(c)->selected, 0);
    EXPECT_EQ(p.GetGroup(g0)->referenceZoneIndex, -1);
    EXPECT_EQ(p.GetGroup(g1)->referenceZoneIndex, c);
}

TEST_F(FinishLoad, EffectFlagSummaryFollowsSyncedEffects)
{
    BProgram& first = *Rack().CreateProgram(0);
    BProgram& second = *Rack().CreateProgram(3 * 128);
    engine_->FinishLoad(-1, false, -1, false);
    EXPECT_FALSE(engine_->GetEffectFlagSummary());

    // A kind without a sync flag never counts; a synced delay in a send slot
    // or a synced phaser on a bus of another slot does.
    PutEffect(first.sendEffects, 2, BParFX::kReverb);
    engine_->FinishLoad(-1, false, -1, false);
    EXPECT_FALSE(engine_->GetEffectFlagSummary());

    BParFX& delay = PutEffect(first.sendEffects, 4, BParFX::kDelay);
    engine_->FinishLoad(-1, false, -1, false);
    EXPECT_FALSE(engine_->GetEffectFlagSummary());
    delay.delay.timeSync.synced = true;
    engine_->FinishLoad(-1, false, -1, false);
    EXPECT_TRUE(engine_->GetEffectFlagSummary());

    delay.delay.timeSync.synced = false;
    PutEffect(second.buses[7].effects, 0, BParFX::kPhaser).phaser.speedSync.synced = true;
    engine_->FinishLoad(-1, false, -1, false);
    EXPECT_TRUE(engine_->GetEffectFlagSummary());
}

TEST_F(FinishLoad, VoicePoolsFollowTheComputedCounts)
{
    BProgram& a = *Rack().CreateProgram(0);
    BProgram& b = *Rack().CreateProgram(128);
    a.GetVoiceLimit(0).maxNumVoices = 8;
    b.GetVoiceLimit(0).maxNumVoices = 10;
    a.GetGroup(a.AddGroup())->sampleChannelCount = 2;
    engine_->FinishLoad(-1, false, -1, false);
    EXPECT_EQ(engine_->GetVoiceCount(), 34);
    EXPECT_EQ(engine_->GetVoicePoolSize(), 34);
    // max(8 x 2, 32) + 16 x 2 per-channel voice buffers, two entries each.
    EXPECT_EQ(engine_->GetVoiceChannelCount(), 64);
    EXPECT_EQ(engine_->GetVoiceChannelPoolEntries(), 128);
    const void* installed = engine_->GetVoiceChannelPool();
    ASSERT_NE(installed, nullptr);

    // A wider instrument exchanges the pool for a larger one.
    b.GetGroup(b.AddGroup())->sampleChannelCount = 6;
    engine_->FinishLoad(-1, false, -1, false);
    EXPECT_EQ(engine_->GetVoiceChannelCount(), 16 + 60 + 96);
    EXPECT_EQ(engine_->GetVoiceChannelPoolEntries(), 2 * (16 + 60 + 96));
    EXPECT_NE(engine_->GetVoiceChannelPool(), nullptr);
}

TEST_F(FinishLoad, KeyboardAndModulationRoutingAreRefreshed)
{
    BKeyboardModel::SetKeyboardDisplayEnabled(true);
    BProgram& p = *Rack().CreateProgram(0);
    BGroup& group = *p.GetGroup(p.AddGroup());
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
    EXPECT_TRUE(active->HasAssignedTarget());
    const std::vector<BProgram::ModulationRoute>& routes = p.GetModulationRouting();
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].group, 0);
    EXPECT_EQ(routes[0].modulator, 3);
    EXPECT_EQ(routes[0].targetKind, 7);
    EXPECT_FLOAT_EQ(routes[0].intensity, 0.5f);
}

TEST_F(FinishLoad, LibraryIconComesFromTheLibraryFolderWhenTheInfoFileHasNone)
{
    FolderTestEnvironment env;
    RefreshLibraryRegistry(true);
    const std::filesystem::path folder = env.Root() / "Strings Library";
    Touch(folder / "Info" / "InstIcon.png");
    ASSERT_TRUE(AddUserLibrary(0x0104, "", "Strings", BPath::FromFileSystemPath(folder, true)));

    BProgram& p = *Rack().CreateProgram(0);
    p.libraryID = 0x0104;
    engine_->FinishLoad(0, false, -1, false);
    EXPECT_EQ(p.iconPath, BPath::FromFileSystemPath(folder / "Info" / "InstIcon.png"));

    // A library without any icon still names the last place looked at.
    std::filesystem::remove(folder / "Info" / "InstIcon.png");
    engine_->FinishLoad(0, false, -1, false);
    EXPECT_EQ(p.iconPath, BPath::FromFileSystemPath(folder / "Info" / "InstIcon.png"));

    // Outside a library there is no icon.
    p.libraryID = 0;
    engine_->FinishLoad(0, false, -1, false);
    EXPECT_TRUE(p.iconPath.IsEmpty());
    ClearLibraryRegistry();
}

TEST_F(FinishLoad, AfterReadScalesOldSendReturnsAndResolvesResources)
{
    testing_support::TempFolder temp;
    const std::filesystem::path instruments = temp.path() / "Instruments";
    std::filesystem::create_directories(instruments / "Resources");

    static std::vector<BPath> loaded;
    loaded.clear();
    BProgram::SetImpulseResponseLoader([](BProgram&, const BParFXIRC& block) {
        loaded.push_back(block.impulseResponse);
        return true;
    });

    for (uint16_t version : {uint16_t{146}, uint16_t{160}}) {
        BProgram& p = *Rack().CreateProgram(version == 146 ? 0 : 128);
        p.volume = 0.5f;
        p.sourceFile = BPath::FromFileSystemPath(instruments / "Piano.qzi");
        BParFX& plain = PutEffect(p.sendEffects, 0, BParFX::kDelay);
        plain.outputLevel = 0.8f;
        BParFX& addressed = PutEffect(p.sendEffects, 1, BParFX::kChorus);
        addressed.outputLevel = 0.8f;
        addressed.selector = 2;
        BParFX& convolution = PutEffect(p.buses[4].effects, 0, BParFX::kIRC);
        BPath relative;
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
    static std::vector<Report> reports;
    reports.clear();
    BProgram::SetLoadedReporter([](int32_t index, uint32_t library, const std::string& path, int64_t time) {
        reports.push_back({index, library, path, time});
    });

    testing_support::TempFolder temp;
    Touch(temp.path() / "Organ.qzi");
    BProgram& p = *Rack().CreateProgram(2 * 128 + 5);
    p.libraryID = 0x0310;
    p.sourceFile = BPath::FromFileSystemPath(temp.path() / "Organ.qzi");
    BGroup& group = *p.GetGroup(p.AddGroup());
    for (BHeapArray<BAutomationObject>* records : {&p.GetAutomation(), &group.automation}) {
        ASSERT_EQ(records->Resize(3), 0);
        (*records)[0].parameterId = 10;
        (*records)[1].parameterId = -1; // a name this version does not know
        (*records)[2].parameterId = 12;
    }

    p.OnAfterRead(BProgram::kVersion, nullptr);
    for (BHeapArray<BAutomationObject>* records : {&p.GetAutomation(), &group.automation}) {
        ASSERT_EQ(records->GetCount(), 2);
        EXPECT_EQ((*records)[0].parameterId, 10);
        EXPECT_EQ((*records)[1].parameterId, 12);
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].programIndex, 2 * 128 + 5);
    EXPECT_EQ(reports[0].libraryId, 0x0310u);
    EXPECT_EQ(reports[0].path, p.sourceFile.ToString());
    EXPECT_GT(reports[0].time, 0);
    BProgram::SetLoadedReporter(nullptr);
}

} // namespace
