// Every effect type in every chain, as a file saved by the program's saver
// carries it (a group's inserts, the instrument's insert, second and send
// chains, a bus) or as the output section's edit puts it there: loaded into
// a running rack, the slot holds the type's class where the chain offers it
// and nothing where it does not, and a noise note through it is heard
// changed.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/effects/BEffectCreation.h"
#include "engine/effects/tests/EffectBlockValues.h"
#include "engine/parameters/EffectTypeMenuLists.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/HostedRack.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/PatchFileTestSupport.h"
#include "gp/FeatureSwitches.h"
#include "gp/Registry.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace effect_chains_round_trip {

constexpr uint32_t kRoundTripRate = 44100;
constexpr uint32_t kRoundTripFrames = 4410;

enum class Chain { GroupInsert, InstrumentInsert, SecondChain, Send, Bus };

const char* chainName(Chain chain)
{
    switch (chain) {
    case Chain::GroupInsert:
        return "group insert";
    case Chain::InstrumentInsert:
        return "instrument insert";
    case Chain::SecondChain:
        return "second chain";
    case Chain::Send:
        return "send";
    case Chain::Bus:
        return "bus 0";
    }
    return "";
}

BParameterArraySer<BParFX, 8>& blocksOf(BProgram& program, Chain chain)
{
    switch (chain) {
    case Chain::GroupInsert:
        return program.GetGroup(0)->insertEffects;
    case Chain::InstrumentInsert:
        return program.GetMainBus().effects;
    case Chain::SecondChain:
        return program.GetAuxBus().effects;
    case Chain::Send:
        return program.sendEffects;
    case Chain::Bus:
        break;
    }
    return program.GetBus(0)->effects;
}

const BModuleSlot& slotOf(BProgram& program, Chain chain)
{
    switch (chain) {
    case Chain::GroupInsert:
        return program.GetGroup(0)->effectInstances[0];
    case Chain::InstrumentInsert:
        return program.GetMainBus().effectInstances[0];
    case Chain::SecondChain:
        return program.GetAuxBus().effectInstances[0];
    case Chain::Send:
        return *program.GetSendEffectInstance(0);
    case Chain::Bus:
        break;
    }
    return program.GetBus(0)->effectInstances[0];
}

// A filter slot names its filter: the menus' first low pass.
int32_t SubtypeOf(int32_t type)
{
    return type == BParFX::kFilter ? GetFilterTypeMenuList(0).front() : 0;
}
void GiveSubtype(BParFX& block)
{
    if (block.effectType == BParFX::kFilter)
        block.filter.filterType = SubtypeOf(block.effectType);
}

class EffectChainsRoundTrip : public HostedPatchFileTest {
protected:
    void SetUp() override
    {
        HostedPatchFileTest::SetUp();
        std::mt19937 random(5);
        std::uniform_real_distribution<double> value(-12000.0, 12000.0);
        std::vector<double> noise(kRoundTripRate);
        for (double& x : noise)
            x = value(random);
        folder_.write("noise.wav", Pcm16WavBytes(int(kRoundTripRate), 2, kRoundTripRate,
                                                 [&noise](int i, int) { return noise[size_t(i)]; }));
        ASSERT_NO_FATAL_FAILURE(OpenHost(float(kRoundTripRate)));
    }

    // One zone of noise; `type` (0: none) in slot 0 of `chain`, fully wet,
    // its settings moved off their defaults when asked.
    void SaveWithEffect(const std::string& file, Chain chain, int32_t type, bool moved = false)
    {
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "noise.wav");
        ASSERT_NE(program, nullptr);
        engine_test::MakeUnityPath(scratch, *program);
        if (chain == Chain::Send) {
            // The group feeds send 0 at full level.
            BParFX* levels = program->GetGroup(0)->insertEffects.ResetSlot(7);
            ASSERT_NE(levels, nullptr);
            levels->effectType = BParFX::kSendLevels;
            std::fill(std::begin(levels->sendLevels.values), std::end(levels->sendLevels.values), 0.0f);
            levels->sendLevels.values[0] = 1.0f;
        }
        if (chain == Chain::Bus)
            program->GetGroup(0)->output = 1024;
        if (type != BParFX::kNone) {
            BParFX* block = blocksOf(*program, chain).ResetSlot(0);
            ASSERT_NE(block, nullptr);
            block->effectType = type;
            block->outputLevel = 1.0f;
            if (moved)
                *block = effect_block_values::BlockOf(type, true);
            GiveSubtype(*block);
        }
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, file, 0, 0);
    }

    // Loads over slot 0 and plays key 60 in host buffers of 441 frames.
    std::vector<float> LoadAndPlay(const std::string& file)
    {
        Load(*rack_, file);
        return Play(*host_, *rack_);
    }
    void Load(BInstrument& rack, const std::string& file)
    {
        EXPECT_EQ(LoadPatch(&rack, 0, -1, PathOf(file), true, false, false, false, false, nullptr), kLoadOk);
        rack.GetRack()->slotNumbers[0] = 0;
    }
    static std::vector<float> Play(OV::AB::InterfaceBase& host, BInstrument& rack)
    {
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(5, 0, 0x90, 60, 127));
        std::vector<float> out;
        for (uint32_t done = 0; done < kRoundTripFrames; done += 441) {
            EXPECT_TRUE(host.renderBuffer(441));
            const OV::AB::AudioBlock& bus = *rack.getOutputBuses().at(0);
            out.insert(out.end(), bus.getChannel(0), bus.getChannel(0) + 441);
        }
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        host.renderBuffer(441);
        return out;
    }

};

// What the type makes in a bus when nothing excludes it.
bool hasClass(int32_t type)
{
    BParFX block;
    block.SetDefaults();
    block.effectType = type;
    GiveSubtype(block);
    BModuleSlot slot;
    CreateBusEffect(slot, block);
    return slot.object != nullptr;
}

// Types whose default settings leave the signal as it was, and the delays,
// whose first repeat comes after the frames played.
bool passesAtDefaults(int32_t type)
{
    switch (type) {
    case BParFX::kInverter:
    case BParFX::kShaper:
    case BParFX::kStereoSpread:
    case BParFX::kSendLevels:
    case BParFX::kDIVOVA:
    case BParFX::kEchoraDelay:
    case BParFX::kDelay:
    // Without a response file the convolution passes its input.
    case BParFX::kIRC:
        return true;
    default:
        return false;
    }
}

double rmsDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return std::sqrt(sum / double(std::max<size_t>(a.size(), 1)));
}

EffectChainKind kindOf(Chain chain)
{
    switch (chain) {
    case Chain::GroupInsert:
        return EffectChainKind::GroupInsert;
    case Chain::Send:
        return EffectChainKind::Send;
    default:
        return EffectChainKind::InstrumentInsert;
    }
}

// The Zeze DED is not read without its switch (its own test below); 35 and
// 36 are stored as empty slots.
bool skipped(int32_t type)
{
    return type == BParFX::kCoreCell || type == 35 || type == 36;
}

TEST_F(EffectChainsRoundTrip, EveryTypeLoadsIntoEveryChainAsItsListSays)
{
    for (const Chain chain : {Chain::GroupInsert, Chain::InstrumentInsert, Chain::SecondChain, Chain::Send, Chain::Bus}) {
        SaveWithEffect("dry.qzi", chain, BParFX::kNone);
        const std::vector<float> dry = LoadAndPlay("dry.qzi");
        ASSERT_GT(rmsDifference(dry, std::vector<float>(dry.size())), 1e-2) << chainName(chain) << ": the dry note sounds";
        for (int32_t type = BParFX::kCompressor; type <= BParFX::kLastType; ++type) {
            if (skipped(type))
                continue;
            SCOPED_TRACE(testing::Message() << chainName(chain) << ", type " << type);
            const std::string file = "fx" + std::to_string(type) + ".qzi";
            SaveWithEffect(file, chain, type);
            testing::internal::CaptureStderr();
            const std::vector<float> heard = LoadAndPlay(file);
            const std::string log = testing::internal::GetCapturedStderr();
            BProgram* program = rack_->GetRack()->GetProgram(0);
            ASSERT_NE(program, nullptr);
            const BParFX* block = blocksOf(*program, chain).Get(0);
            const bool offered = IsEffectTypeAllowedIn(kindOf(chain), type);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(block->effectType, type);
            const bool made = slotOf(*program, chain).object != nullptr;
            // The morph effect lives in groups only: no bus holds it.
            const bool groupMorph = chain == Chain::GroupInsert && type == BParFX::kDYX;
            EXPECT_EQ(made, offered && (groupMorph || hasClass(type)));
            if (!offered) {
                EXPECT_NE(log.find("is not offered"), std::string::npos) << log;
            }
            const double difference = rmsDifference(heard, dry);
            if (!made || passesAtDefaults(type))
                EXPECT_LT(difference, 1e-6);
            else
                EXPECT_GT(difference, 1e-3);
        }
    }
}

// Largest difference of two renders, relative to the larger peak.
double relativeDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double peak = 1e-12, difference = 0.0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        peak = std::max({peak, std::fabs(double(a[i])), std::fabs(double(b[i]))});
        const double d = std::fabs(double(a[i]) - double(b[i]));
        difference = std::isnan(d) ? 1e9 : std::max(difference, d);
    }
    return difference / peak;
}

// The amp models whose running instance takes a rate change by gliding its
// coefficients there, its signal kept.
bool glidesToANewRate(int32_t type)
{
    return type == BParFX::kBounder || type == BParFX::kMako62 || type == BParFX::kEmberline;
}

// Saved with every setting off its default, each type that a chain makes
// keeps its settings through the load and through the device's change of
// rate: its next note sounds as the same file loaded at the new rate, the
// copies of its instance (each voice's, a bus slot's sounding one) included.
// Prints the types made in each chain ("~": heard after the glide).
TEST_F(EffectChainsRoundTrip, EveryTypeInEveryChainKeepsItsSettingsAcrossARateChange)
{
    std::unique_ptr<OV::AB::InterfaceBase> host48;
    BInstrument* rack48 = engine_test::HostRack(host48, 48000.0f);
    ASSERT_NE(rack48, nullptr);
    host48->setInstrumentSampleRate(48000);
    host48->setDeviceSampleRate(48000);
    ASSERT_TRUE(host48->open());
    ASSERT_EQ(rack48->GetSampleRate(), 48000.0f);
    int32_t cases = 0;
    for (const Chain chain : {Chain::GroupInsert, Chain::InstrumentInsert, Chain::SecondChain, Chain::Send, Chain::Bus}) {
        std::string made;
        for (int32_t type = BParFX::kCompressor; type <= BParFX::kLastType; ++type) {
            const bool groupMorph = chain == Chain::GroupInsert && type == BParFX::kDYX;
            if (skipped(type) || !IsEffectTypeAllowedIn(kindOf(chain), type) || !(groupMorph || hasClass(type)))
                continue;
            SCOPED_TRACE(testing::Message() << chainName(chain) << ", type " << type);
            SaveWithEffect("moved.qzi", chain, type, true);
            BParFX expected = effect_block_values::BlockOf(type, true);
            GiveSubtype(expected);
            host_->setDeviceSampleRate(44100);
            ASSERT_EQ(rack_->GetSampleRate(), 44100.0f);
            Load(*rack_, "moved.qzi");
            host_->setDeviceSampleRate(48000);
            ASSERT_EQ(rack_->GetSampleRate(), 48000.0f);
            const std::vector<float> rerated = Play(*host_, *rack_);
            BParFX* kept = blocksOf(*rack_->GetRack()->GetProgram(0), chain).Get(0);
            ASSERT_NE(kept, nullptr);
            if (type == BParFX::kFilter) {
                // A file keeps only the values of the filter's kind: a low pass's cutoff and resonance.
                for (const int32_t value : {BParFXFilter::Cutoff, BParFXFilter::Reso})
                    EXPECT_EQ(kept->filter.values[value], expected.filter.values[value]);
            } else {
                EXPECT_EQ(effect_block_values::FirstDifferingValue(*kept, expected), 0);
            }
            EXPECT_NE(slotOf(*rack_->GetRack()->GetProgram(0), chain).object, nullptr);
            Load(*rack48, "moved.qzi");
            const std::vector<float> fresh = Play(*host48, *rack48);
            // An amp model in a chain glides to its new coefficients; the
            // rest of the note must sound as the fresh load.
            const bool glides = chain != Chain::GroupInsert && glidesToANewRate(type);
            const size_t from = glides ? rerated.size() - 441 : 0;
            const double difference = relativeDifference(std::vector<float>(rerated.begin() + long(from), rerated.end()),
                                                         std::vector<float>(fresh.begin() + long(from), fresh.end()));
            EXPECT_LT(difference, glides ? 2e-3 : 1e-4);
            made += " " + std::to_string(type) + (glides ? "~" : "");
            ++cases;
        }
        std::printf("%s:%s\n", chainName(chain), made.c_str());
    }
    EXPECT_GT(cases, 150);
}

// The program's hidden switch 3, as its start reads it from the user's
// settings; off again when the scope ends.
class CoreCellSwitchOn {
public:
    explicit CoreCellSwitchOn(const std::filesystem::path& folder)
    {
        platform::SettingsStore::setFolderOverrides((folder / "user").string(), (folder / "machine").string());
        std::lock_guard lock(OV::GP::registryMutex());
        OV::GP::DETAIL::resetRegistryStores();
        OV::GP::DETAIL::registryStore(0).set("Software\\Orvelle\\Tessaro Application", kName,
                                             platform::SettingsValue::uint32(1));
        OV::GP::FeatureSwitches::reset();
        OV::GP::FeatureSwitches::load("Tessaro Application", {{BParFX::kCoreCellFeature, kName}});
    }
    ~CoreCellSwitchOn()
    {
        OV::GP::FeatureSwitches::reset();
        std::lock_guard lock(OV::GP::registryMutex());
        platform::SettingsStore::setFolderOverrides("", "");
        OV::GP::DETAIL::resetRegistryStores();
    }

private:
    static constexpr const char* kName = "core-cell-switch";
};

// The Zeze DED follows the program's feature switch 3 in the menus, the
// engine's slot edits and the file reader alike: off, a file holding one
// does not load (the instrument loaded before plays on) and an insertion is
// refused; on, it is saved, loaded into the instrument's chains and heard,
// and inserted as a menu offers it, while a group's chain (whose list lacks
// it) stays empty.
TEST_F(EffectChainsRoundTrip, TheZezeDedFollowsTheProgramsFeatureSwitch)
{
    SaveWithEffect("dry.qzi", Chain::InstrumentInsert, BParFX::kNone);
    const std::vector<float> dry = LoadAndPlay("dry.qzi");
    const auto inMenu = [](EffectChainKind kind) {
        const EffectTypeMenuList& list = GetEffectTypeMenuList(kind);
        return IsModuleTypeAvailable(BParFX::kCoreCell) &&
               std::any_of(list.begin(), list.end(), [](const auto& e) { return e.second == BParFX::kCoreCell; });
    };
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        std::optional<CoreCellSwitchOn> feature;
        if (on)
            feature.emplace(folder_.path());
        EXPECT_EQ(inMenu(EffectChainKind::InstrumentInsert), on);
        EXPECT_FALSE(inMenu(EffectChainKind::GroupInsert));
        for (const Chain chain : {Chain::InstrumentInsert, Chain::SecondChain, Chain::Bus, Chain::GroupInsert}) {
            SCOPED_TRACE(chainName(chain));
            SaveWithEffect("zeze.qzi", chain, BParFX::kCoreCell);
            testing::internal::CaptureStderr();
            const int32_t loaded = LoadPatch(rack_, 0, -1, PathOf("zeze.qzi"), true, false, false, false, false, nullptr);
            rack_->GetRack()->slotNumbers[0] = 0;
            const std::vector<float> heard = Play(*host_, *rack_);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(loaded == kLoadOk, on);
            BProgram& program = *rack_->GetRack()->GetProgram(0);
            const bool offered = on && chain != Chain::GroupInsert;
            EXPECT_EQ(slotOf(program, chain).object != nullptr, offered);
            if (offered) {
                ASSERT_NE(blocksOf(program, chain).Get(0), nullptr);
                EXPECT_EQ(blocksOf(program, chain).Get(0)->effectType, BParFX::kCoreCell);
                EXPECT_GT(rmsDifference(heard, dry), 1e-3);
            } else {
                EXPECT_LT(rmsDifference(heard, dry), 1e-6);
            }
        }
        LoadAndPlay("dry.qzi");
        InsertInstrumentEffect(*rack_, 0, 1, BParFX::kCoreCell, 0);
        EXPECT_EQ(rack_->GetRack()->GetProgram(0)->GetMainBus().effectInstances[1].object != nullptr, on);
    }
}

// The output section takes its effects through the edit, not from an
// instrument file: every type it serves is made and heard on output 0, the
// ones it refuses leave the slot empty and the note as it was.
TEST_F(EffectChainsRoundTrip, EveryTypeGoesIntoAnOutputSlotAsTheSectionServesIt)
{
    SaveWithEffect("dry.qzi", Chain::InstrumentInsert, BParFX::kNone);
    const std::vector<float> dry = LoadAndPlay("dry.qzi");
    BOutputConfiguration::OutputPartition& output = *rack_->GetRack()->GetOutputConfiguration().GetPartition(0);
    ASSERT_TRUE(output.IsConfigured());
    for (int32_t type = BParFX::kCompressor; type <= BParFX::kLastType; ++type) {
        if (skipped(type))
            continue;
        SCOPED_TRACE(testing::Message() << "output, type " << type);
        InsertOutputEffect(*rack_, 0, 0, type, SubtypeOf(type));
        const bool refused = type == BParFX::kDYX || type == BParFX::kSurroundPanner ||
                             type == BParFX::kSendLevels || type == BParFX::kGainer;
        EXPECT_EQ(output.effects[0].effectType, refused ? BParFX::kNone : type);
        const bool made = output.mainSlots[0].IsLive();
        EXPECT_EQ(made, !refused && hasClass(type));
        const double difference = rmsDifference(LoadAndPlay("dry.qzi"), dry);
        if (!made || passesAtDefaults(type))
            EXPECT_LT(difference, 1e-6);
        else
            EXPECT_GT(difference, 1e-3);
        RemoveOutputEffect(*rack_, 0, 0);
        EXPECT_FALSE(output.mainSlots[0].IsLive());
    }
}

// An output slot's effect, its settings moved off their defaults, keeps
// them when the device's rate changes: the next note sounds as through the
// same effect put there at the new rate.
TEST_F(EffectChainsRoundTrip, EveryTypeInAnOutputSlotKeepsItsSettingsAcrossARateChange)
{
    std::unique_ptr<OV::AB::InterfaceBase> host48;
    BInstrument* rack48 = engine_test::HostRack(host48, 48000.0f);
    ASSERT_NE(rack48, nullptr);
    host48->setInstrumentSampleRate(48000);
    host48->setDeviceSampleRate(48000);
    ASSERT_TRUE(host48->open());
    SaveWithEffect("dry.qzi", Chain::InstrumentInsert, BParFX::kNone);
    Load(*rack_, "dry.qzi");
    Load(*rack48, "dry.qzi");
    // The effect with moved settings in output 0's first slot of `rack`,
    // made afresh from them as a loaded multi's outputs are.
    const auto put = [](BInstrument& rack, int32_t type) {
        InsertOutputEffect(rack, 0, 0, type, SubtypeOf(type));
        BOutputConfiguration::OutputPartition& output = *rack.GetRack()->GetOutputConfiguration().GetPartition(0);
        if (output.effects[0].effectType != type)
            return false;
        output.effects[0] = effect_block_values::BlockOf(type, true);
        GiveSubtype(output.effects[0]);
        rack.GetRack()->UpdateOutputEffects(true, false, true, 0, 0, true);
        return output.mainSlots[0].IsLive();
    };
    std::string made;
    for (int32_t type = BParFX::kCompressor; type <= BParFX::kLastType; ++type) {
        if (skipped(type))
            continue;
        SCOPED_TRACE(testing::Message() << "output, type " << type);
        host_->setDeviceSampleRate(44100);
        ASSERT_EQ(rack_->GetSampleRate(), 44100.0f);
        const bool live = put(*rack_, type);
        EXPECT_EQ(put(*rack48, type), live);
        if (live) {
            host_->setDeviceSampleRate(48000);
            ASSERT_EQ(rack_->GetSampleRate(), 48000.0f);
            const std::vector<float> rerated = Play(*host_, *rack_);
            BParFX expected = effect_block_values::BlockOf(type, true);
            GiveSubtype(expected);
            EXPECT_EQ(effect_block_values::FirstDifferingValue(
                          rack_->GetRack()->GetOutputConfiguration().GetPartition(0)->effects[0], expected),
                      0);
            const std::vector<float> fresh = Play(*host48, *rack48);
            const bool glides = glidesToANewRate(type);
            const size_t from = glides ? rerated.size() - 441 : 0;
            EXPECT_LT(relativeDifference(std::vector<float>(rerated.begin() + long(from), rerated.end()),
                                         std::vector<float>(fresh.begin() + long(from), fresh.end())),
                      glides ? 2e-3 : 1e-4);
            made += " " + std::to_string(type) + (glides ? "~" : "");
        }
        RemoveOutputEffect(*rack_, 0, 0);
        RemoveOutputEffect(*rack48, 0, 0);
    }
    std::printf("output:%s\n", made.c_str());
}

} // namespace effect_chains_round_trip
