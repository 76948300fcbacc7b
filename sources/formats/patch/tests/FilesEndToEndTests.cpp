// Instruments, multis, banks and groups built in memory over real sample files,
// saved through the savers and loaded back through the load entry point into a
// fresh engine.

#include "engine/core/BEngine.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/serialization/PatchStreamContext.h"
#include "gp/MessageBox.h"
#include "script/BScriptParser.h"
#include "testing/TempFolder.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kCorrupt = "This patch is corrupt and cannot be loaded.";
const fs::path kSystemSample = "/usr/share/sounds/alsa/Front_Center.wav";

// A 16-bit PCM WAV file of a decaying tone.
std::string WavBytes(int frames, int channels, uint32_t rate, double pitch)
{
    return Pcm16WavBytes(frames, channels, rate,
                         [pitch](int i, int c) { return 12000.0 * std::exp(-i / 400.0) * std::sin(i * pitch + c); });
}

// What a test compares of an instrument: its values, groups, zones and the
// files its zones play.
std::string Describe(BProgram& program)
{
    std::ostringstream out;
    out << program.name << " vol " << program.volume << " pan " << program.pan << " tune " << program.tune
        << " transpose " << int(program.transpose) << " author " << program.instrumentAuthor << "\n";
    for (int32_t g = 0; g < program.GetGroupCount(); ++g) {
        const BGroup* group = program.GetGroup(g);
        out << " group " << group->name << " vol " << group->volume << " pan " << group->pan << " tune " << group->tune
            << "\n";
    }
    for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
        BZone* zone = program.GetZone(z);
        out << " zone g" << zone->groupIndex << " keys " << zone->lowKey << "-" << zone->highKey << " vel "
            << zone->lowVelocity << "-" << zone->highVelocity << " root " << zone->rootKey << " vol "
            << zone->zoneVolume << " sample "
            << (zone->GetSample() != nullptr ? zone->GetSample()->path.ToString() : std::string("none")) << " frames "
            << (zone->GetSample() != nullptr ? zone->GetSample()->info.frameCount : -1) << "\n";
    }
    return out.str();
}

class FilesEndToEndTest : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        fs::create_directories(folder_.path() / "strings");
        folder_.write("strings/low.wav", WavBytes(3000, 1, 44100, 0.03));
        folder_.write("strings/high.wav", WavBytes(2000, 2, 48000, 0.09));
        folder_.write("strings/soft.wav", WavBytes(1500, 1, 22050, 0.05));
    }
    void TearDown() override
    {
        SetLoadMissingFileResolver(nullptr);
        PatchFileTest::TearDown();
    }

    void PlaySample(BProgram& program, int32_t group, int16_t lowKey, int16_t highKey, int16_t lowVel,
                    int16_t highVel, const BPath& sample)
    {
        const int32_t z = program.AddZone(group);
        ASSERT_GE(z, 0);
        BZone* zone = program.GetZone(z);
        zone->lowKey = lowKey;
        zone->highKey = highKey;
        zone->lowVelocity = lowVel;
        zone->highVelocity = highVel;
        zone->rootKey = int16_t((lowKey + highKey) / 2);
        zone->zoneVolume = 0.5f + 0.01f * float(z);
        // No stored time: the pool records the file's own.
        ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, sample, false, true, nullptr, nullptr, true), 0) << sample.ToString();
    }

    // Three groups; zones over keys and velocities; the low sample played by
    // two zones; the system's own sample when the machine has it.
    BProgram* BuildInstrument(BEngine& engine, int32_t programIndex, const std::string& name)
    {
        BProgram* program = engine.GetRack()->CreateProgram(programIndex);
        EXPECT_NE(program, nullptr);
        if (program == nullptr)
            return nullptr;
        program->name = name;
        program->volume = 0.3f;
        program->pan = -0.25f;
        program->tune = 1.5f;
        program->transpose = -3;
        program->instrumentAuthor = "Tessaro tests";
        const char* groupNames[] = {"sustain", "staccato", "release"};
        for (int32_t g = 0; g < 3; ++g) {
            const int32_t index = program->AddGroup();
            EXPECT_EQ(index, g);
            BGroup* group = program->GetGroup(index);
            group->name = groupNames[g];
            group->volume = 0.4f + 0.1f * float(g);
            group->pan = 0.2f * float(g) - 0.2f;
            group->tune = 1.0f + 0.25f * float(g);
        }
        PlaySample(*program, 0, 0, 59, 1, 63, PathOf("strings/low.wav"));
        PlaySample(*program, 0, 0, 59, 64, 127, PathOf("strings/low.wav"));
        PlaySample(*program, 0, 60, 127, 1, 127, PathOf("strings/high.wav"));
        PlaySample(*program, 1, 30, 90, 1, 100, PathOf("strings/soft.wav"));
        if (fs::exists(kSystemSample))
            PlaySample(*program, 2, 36, 48, 20, 127, BPath::FromFileSystemPath(kSystemSample));
        return program;
    }

    // The instrument "packed" in slot 0, finished and saved as the monolith
    // "packed.qzi" with its samples inside; s keeps the settings used.
    void SavePacked(PatchSaverSettings& s)
    {
        BuildInstrument(*engine_, 0, "packed");
        Finish(*engine_);
        s.engine = engine_.get();
        s.containerIndex = 0;
        s.programIndex = 0;
        s.target = PathOf("packed.qzi");
        s.sampleMode = 2;
        std::string error;
        ASSERT_EQ(SavePatch(s, &error), PatchSaver::kSaved) << error;
    }

    int32_t Load(BEngine& engine, int32_t slot, const std::string& file, int32_t group = -1, bool merge = false,
                 bool quiet = true)
    {
        return LoadPatch(&engine, slot, group, PathOf(file), quiet, false, false, false, merge, nullptr);
    }

    // Every instrument placed finished once, as the editor leaves it.
    void Finish(BEngine& engine) { engine.FinishLoad(-1, false, -1, false); }
};

// Each kind of file comes back with the same tree, values and samples, and a
// save of what was loaded writes the same bytes as the file it came from.
TEST_F(FilesEndToEndTest, EachKindRoundTripsAndSavesTheSameBytes)
{
    BProgram* solo = BuildInstrument(*engine_, 0, "solo");
    BuildInstrument(*engine_, 128, "bankA");
    BuildInstrument(*engine_, 129, "bankB");
    BuildInstrument(*engine_, 256, "third");
    ASSERT_NE(solo, nullptr);
    solo->controllerPages.pages.push_back({"Page 1", {{"Attack", 0.0f, 1.0f, 3, 7}}});
    solo->instrumentIdentifier = std::array<uint8_t, 16>{1, 2, 3, 4, 5, 6, 0x47, 8, 0x89, 10, 11, 12, 13, 14, 15, 16};
    Finish(*engine_);
    ASSERT_EQ(Save(*engine_, "solo.qzi", 0, 0), PatchSaver::kSaved);
    ASSERT_EQ(Save(*engine_, "bank.qzb", 1, -1), PatchSaver::kSaved);
    ASSERT_EQ(Save(*engine_, "group.qzg", 0, 0, 1), PatchSaver::kSaved);
    ASSERT_EQ(Save(*engine_, "rack.qzm", -1, -1), PatchSaver::kSaved);
    std::vector<std::string> expected;
    for (int32_t index : {0, 128, 129, 256})
        expected.push_back(Describe(*engine_->GetRack()->GetProgram(index)));
    const std::string soloBytes = folder_.read("solo.qzi");
    // The current format is a sound container.
    EXPECT_EQ(soloBytes.substr(12, 4), "hsvo");

    struct Case {
        const char* file;
        int32_t slot;
        int32_t container; // saved again from here (-1 multi)
        int32_t program;
        std::vector<std::pair<int32_t, int32_t>> compared; // (loaded index, expected entry)
    } cases[] = {
        {"solo.qzi", 0, 0, 0, {{0, 0}}},
        {"bank.qzb", 128, 1, -1, {{128, 1}, {129, 2}}},
        {"rack.qzm", -1, -1, -1, {{0, 0}, {128, 1}, {129, 2}, {256, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = folder_.read(c.file);
        BInstrument fresh(nullptr);
        GetSharedMissingFileTable().clear();
        ASSERT_EQ(Load(fresh, c.slot, c.file), kLoadOk);
        // The samples' times were recorded when they were placed: none changed.
        EXPECT_TRUE(GetSharedMissingFileTable().empty());
        for (const auto& [index, entry] : c.compared) {
            BProgram* loaded = fresh.GetRack()->GetProgram(index);
            ASSERT_NE(loaded, nullptr) << index;
            EXPECT_EQ(Describe(*loaded), expected[entry]);
        }
        ASSERT_EQ(Save(fresh, c.file, c.container, c.program), PatchSaver::kSaved);
        EXPECT_TRUE(folder_.read(c.file) == bytes) << "saving what was loaded changed the file";
    }

    {
        // The instrument's controller pages and identifier travel with its file.
        BInstrument fresh(nullptr);
        ASSERT_EQ(Load(fresh, 0, "solo.qzi"), kLoadOk);
        BProgram* loaded = fresh.GetRack()->GetProgram(0);
        EXPECT_EQ(loaded->controllerPages, solo->controllerPages);
        EXPECT_EQ(loaded->instrumentIdentifier, solo->instrumentIdentifier);
    }

    // The group replaces group 0 of an instrument that has one.
    BInstrument fresh(nullptr);
    BProgram* target = fresh.GetRack()->CreateProgram(0);
    target->AddGroup();
    ASSERT_EQ(Load(fresh, 0, "group.qzg", 0), kLoadOk);
    ASSERT_EQ(target->GetGroupCount(), 1);
    EXPECT_EQ(target->GetGroup(0)->name, "staccato");
    ASSERT_EQ(target->GetZoneCount(), 1);
    EXPECT_EQ(target->GetZone(0)->lowKey, 30);
    EXPECT_EQ(target->GetZone(0)->highVelocity, 100);
    ASSERT_NE(target->GetZone(0)->GetSample(), nullptr);
    EXPECT_EQ(target->GetZone(0)->GetSample()->path, PathOf("strings/soft.wav"));
}

// A bank's default save path lies beside the file it was loaded from, under
// the bank's name; a save under another name moves it there; an instrument
// slot and an empty one have none.
TEST_F(FilesEndToEndTest, ABanksSavePathFollowsItsFile)
{
    BuildInstrument(*engine_, 128, "bankA");
    BuildInstrument(*engine_, 129, "bankB");
    BuildInstrument(*engine_, 0, "solo");
    Finish(*engine_);
    engine_->GetRack()->GetSlot(1)->slotKind = BProgramContainer::kKindBank;
    ASSERT_EQ(Save(*engine_, "kit.qzb", 1, -1), PatchSaver::kSaved);
    ASSERT_EQ(Save(*engine_, "solo.qzi", 0, 0), PatchSaver::kSaved);
    BInstrument fresh(nullptr);
    ASSERT_EQ(Load(fresh, 128, "kit.qzb"), kLoadOk);
    const BProgramContainer* bank = fresh.GetRack()->GetSlot(1);
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(bank->slotKind, BProgramContainer::kKindBank);
    const std::string name = bank->GetName().c_str();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(fresh.GetBankSavePath(1, true), PathOf(name + ".qzb"));
    EXPECT_EQ(fresh.GetBankSavePath(1, false), PathOf(name));
    ASSERT_EQ(Save(fresh, "moved.qzb", 1, -1), PatchSaver::kSaved);
    EXPECT_EQ(fresh.GetBankSavePath(1, true).GetFolder(), PathOf("moved.qzb").GetFolder());
    EXPECT_EQ(fresh.GetBankSavePath(1, true).GetExtensionUpper(), "QZB");
    ASSERT_EQ(Load(fresh, 0, "solo.qzi"), kLoadOk);
    EXPECT_TRUE(fresh.GetBankSavePath(0, true).IsEmpty()) << "an instrument slot";
    EXPECT_TRUE(fresh.GetBankSavePath(2, true).IsEmpty()) << "an empty slot";
    EXPECT_TRUE(fresh.GetBankSavePath(64, true).IsEmpty());
}

// A monolith (a file container) holds the samples and the patch; it loads
// back from itself with every sample found inside it and none taken as changed.
TEST_F(FilesEndToEndTest, MonolithLoadsItsPatchAndSamplesFromInside)
{
    PatchSaverSettings s;
    ASSERT_NO_FATAL_FAILURE(SavePacked(s));
    const std::string expected = Describe(*engine_->GetRack()->GetProgram(0));

    BInstrument fresh(nullptr);
    GetSharedMissingFileTable().clear();
    ASSERT_EQ(Load(fresh, 0, "packed.qzi"), kLoadOk);
    EXPECT_TRUE(GetSharedMissingFileTable().empty());
    BProgram* loaded = fresh.GetRack()->GetProgram(0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetZoneCount(), engine_->GetRack()->GetProgram(0)->GetZoneCount());
    for (int32_t z = 0; z < loaded->GetZoneCount(); ++z) {
        ASSERT_NE(loaded->GetZone(z)->GetSample(), nullptr) << z;
        EXPECT_EQ(loaded->GetZone(z)->GetSample()->path.GetType(), BPath::kTypeContainer) << z;
        EXPECT_EQ(loaded->GetZone(z)->GetSample()->info.frameCount,
                  engine_->GetRack()->GetProgram(0)->GetZone(z)->GetSample()->info.frameCount);
    }
    // The saved instrument plays the packed copies too, just as the loaded one.
    EXPECT_EQ(Describe(*loaded), expected);
    // An item inside exists by the container's table of contents, not by its own file.
    const BPath inside = loaded->GetZone(0)->GetSample()->path;
    EXPECT_TRUE(inside.Exists());
    BPath absent = inside;
    absent.AddToLastName(" gone", true);
    EXPECT_FALSE(absent.Exists());
}

// Saving a loaded monolith again only appends a table of contents with the
// new patch: the samples stay as they are and the change loads back.
TEST_F(FilesEndToEndTest, MonolithSavedAgainAppendsOnlyThePatch)
{
    PatchSaverSettings s;
    ASSERT_NO_FATAL_FAILURE(SavePacked(s));
    const fs::path file = folder_.path() / "packed.qzi";
    const std::string firstBytes = folder_.read("packed.qzi");

    BInstrument fresh(nullptr);
    GetSharedMissingFileTable().clear();
    ASSERT_EQ(Load(fresh, 0, "packed.qzi"), kLoadOk);
    BProgram* loaded = fresh.GetRack()->GetProgram(0);
    ASSERT_NE(loaded, nullptr);
    loaded->volume = 0.125f;
    const std::string expected = Describe(*loaded);

    PatchSaverMonolith saver([&] {
        PatchSaverSettings again = s;
        again.engine = &fresh;
        return again;
    }());
    ASSERT_EQ(saver.Save(), PatchSaver::kSaved) << saver.GetError();
    EXPECT_TRUE(saver.IsUpdateOnly());
    ASSERT_EQ(saver.GetPackList().size(), 1u);
    const uint64_t patchSize = saver.GetPackList().front().size;
    const std::string secondBytes = folder_.read("packed.qzi");
    // The earlier bytes are kept as they were; only a table of contents and the patch follow.
    ASSERT_GT(secondBytes.size(), firstBytes.size() + patchSize);
    EXPECT_LT(secondBytes.size(), firstBytes.size() + patchSize + 4096);
    EXPECT_EQ(secondBytes.compare(0, firstBytes.size(), firstBytes), 0);
    EXPECT_FALSE(fs::exists(folder_.path() / (std::string("packed.qzi") + PatchSaver::kTempSuffix)));
    // The zones still play from inside the container.
    for (BZone* zone : loaded->GetZones())
        EXPECT_EQ(zone->GetSample()->path.GetType(), BPath::kTypeContainer);

    // A third save appends once more, and the newest patch wins.
    loaded->volume = 0.25f;
    const std::string newest = Describe(*loaded);
    PatchSaverSettings third = s;
    third.engine = &fresh;
    std::string error;
    ASSERT_EQ(SavePatch(third, &error), PatchSaver::kSaved) << error;
    EXPECT_GT(folder_.read("packed.qzi").size(), secondBytes.size());

    BInstrument again(nullptr);
    GetSharedMissingFileTable().clear();
    ASSERT_EQ(Load(again, 0, "packed.qzi"), kLoadOk);
    EXPECT_TRUE(GetSharedMissingFileTable().empty());
    BProgram* reloaded = again.GetRack()->GetProgram(0);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(newest, expected);
    EXPECT_EQ(Describe(*reloaded), newest);
    for (int32_t z = 0; z < reloaded->GetZoneCount(); ++z)
        EXPECT_EQ(reloaded->GetZone(z)->GetSample()->info.frameCount, loaded->GetZone(z)->GetSample()->info.frameCount);
}

// A container that holds the samples but no patch of the target's kind is not
// updated: the save fails and the file is left as it was.
TEST_F(FilesEndToEndTest, ContainerWithoutThePatchIsNotUpdated)
{
    PatchSaverSettings s;
    ASSERT_NO_FATAL_FAILURE(SavePacked(s));
    // The same container under another extension holds "patch.qzi", not "patch.qzb".
    fs::rename(folder_.path() / "packed.qzi", folder_.path() / "packed.qzb");
    const std::string before = folder_.read("packed.qzb");
    for (BZone* zone : engine_->GetRack()->GetProgram(0)->GetZones()) {
        BPath moved;
        ASSERT_TRUE(moved.MakeContainerPath(PathOf("packed.qzb"), BPath(zone->GetSample()->path.GetFileName())));
        ASSERT_TRUE(moved.Exists());
        ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, moved, false, true, nullptr, nullptr, true), 0);
    }
    PatchSaverSettings bank = s;
    bank.programIndex = -1;
    bank.target = PathOf("packed.qzb");
    PatchSaverMonolith saver(bank);
    EXPECT_EQ(saver.Save(), PatchSaver::kFailed);
    EXPECT_TRUE(saver.IsUpdateOnly());
    EXPECT_EQ(folder_.read("packed.qzb"), before);
    EXPECT_FALSE(fs::exists(folder_.path() / (std::string("packed.qzb") + PatchSaver::kTempSuffix)));
}

// Zones on one file play one pooled item, which goes with the last of them.
TEST_F(FilesEndToEndTest, ZonesOnOneSampleShareItUntilTheInstrumentGoes)
{
    BuildInstrument(*engine_, 0, "solo");
    Finish(*engine_);
    ASSERT_EQ(Save(*engine_, "solo.qzi", 0, 0), PatchSaver::kSaved);
    engine_->GetRack()->RemoveProgram(0);
    const BPath low = PathOf("strings/low.wav");
    ASSERT_EQ(BSamplePool::Get().CountItems(low), 0);

    ASSERT_EQ(Load(*engine_, 0, "solo.qzi"), kLoadOk);
    BProgram* loaded = engine_->GetRack()->GetProgram(0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetZone(0)->GetSample(), nullptr);
    EXPECT_EQ(loaded->GetZone(0)->GetSample(), loaded->GetZone(1)->GetSample());
    EXPECT_NE(loaded->GetZone(0)->GetSample(), loaded->GetZone(2)->GetSample());
    EXPECT_EQ(BSamplePool::Get().CountItems(low), 1);

    ASSERT_TRUE(engine_->GetRack()->RemoveProgram(0));
    EXPECT_EQ(BSamplePool::Get().CountItems(low), 0);
    EXPECT_EQ(BSamplePool::Get().CountItems(PathOf("strings/high.wav")), 0);
}

// A merged multi goes into the free slots; what the rack held stays where it was.
TEST_F(FilesEndToEndTest, MergedMultiFillsFreeSlotsAroundTheInstrumentsThere)
{
    {
        BInstrument other(nullptr);
        BuildInstrument(other, 0, "one");
        BuildInstrument(other, 128, "two");
        Finish(other);
        ASSERT_EQ(Save(other, "pair.qzm", -1, -1), PatchSaver::kSaved);
    }
    BProgram* first = BuildInstrument(*engine_, 0, "kept0");
    BProgram* third = BuildInstrument(*engine_, 2 * 128, "kept2");
    ASSERT_EQ(Load(*engine_, -1, "pair.qzm", -1, true), kLoadOk);
    BBank* rack = engine_->GetRack();
    EXPECT_EQ(rack->GetOccupiedSlotCount(), 4);
    EXPECT_EQ(rack->GetProgram(0), first);
    EXPECT_EQ(rack->GetProgram(256), third);
    std::vector<std::string> names;
    for (int32_t s = 0; s < BBank::kSlotCount; ++s)
        if (BProgram* p = rack->GetProgram(s * 128))
            names.push_back(p->name);
    EXPECT_EQ(names.size(), 4u);
    EXPECT_NE(std::find(names.begin(), names.end(), "one"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "two"), names.end());
}

// A user half of the missing-file check that records what it was shown.
class RecordingResolver : public MissingFileResolver {
public:
    bool MayShowDialog() override { return true; }
    bool ShowMissingFileDialog(const BPath&, MissingFileTable& table) override
    {
        for (const auto& [path, entry] : table)
            shown.push_back(path.ToString());
        if (!resolveTo.IsEmpty())
            for (auto& [path, entry] : table)
                entry.resolvedPath = resolveTo;
        return answer;
    }
    void SetLoadCancelled() override { cancelled = true; }

    std::vector<std::string> shown;
    BPath resolveTo;
    bool answer = false;
    bool cancelled = false;
};

// A sample that moved is shown to the missing-file check; a cancel there
// leaves the slot as it was, a resolution loads the moved file.
TEST_F(FilesEndToEndTest, MovedSampleIsReportedAndTheLoadStopsOrGoesOn)
{
    BuildInstrument(*engine_, 0, "solo");
    Finish(*engine_);
    ASSERT_EQ(Save(*engine_, "solo.qzi", 0, 0), PatchSaver::kSaved);
    engine_->GetRack()->RemoveProgram(0);
    BProgram* old = BuildInstrument(*engine_, 5 * 128, "old");
    fs::create_directories(folder_.path() / "moved");
    fs::rename(folder_.path() / "strings" / "soft.wav", folder_.path() / "moved" / "soft.wav");

    RecordingResolver resolver;
    SetLoadMissingFileResolver(&resolver);
    EXPECT_EQ(Load(*engine_, 5 * 128, "solo.qzi", -1, false, false), kLoadCancelled);
    ASSERT_EQ(resolver.shown.size(), 1u);
    EXPECT_EQ(resolver.shown[0], PathOf("strings/soft.wav").ToString());
    EXPECT_EQ(engine_->GetRack()->GetProgram(5 * 128), old);
    EXPECT_EQ(old->name, "old");

    resolver.shown.clear();
    resolver.answer = true;
    resolver.resolveTo = PathOf("moved/soft.wav");
    ASSERT_EQ(Load(*engine_, 5 * 128, "solo.qzi", -1, false, false), kLoadOk);
    EXPECT_EQ(resolver.shown.size(), 1u);
    BProgram* loaded = engine_->GetRack()->GetProgram(5 * 128);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetZone(3)->GetSample(), nullptr);
    EXPECT_EQ(loaded->GetZone(3)->GetSample()->path, PathOf("moved/soft.wav"));
    EXPECT_EQ(loaded->GetZone(3)->GetSample()->info.frameCount, 1500);

    // A quiet load asks no one: it goes on, lists the moved file as not
    // found, and keeps its zone with the stored record and no data.
    resolver.shown.clear();
    ASSERT_EQ(Load(*engine_, 6 * 128, "solo.qzi"), kLoadOk);
    EXPECT_TRUE(resolver.shown.empty());
    EXPECT_EQ(GetSamplesNotFound(), std::vector<BPath>{PathOf("strings/soft.wav")});
    BProgram* quiet = engine_->GetRack()->GetProgram(6 * 128);
    ASSERT_NE(quiet, nullptr);
    ASSERT_EQ(quiet->GetZoneCount(), loaded->GetZoneCount());
    const BSamplePoolItem* notFound = quiet->GetZone(3)->GetSample();
    ASSERT_NE(notFound, nullptr);
    EXPECT_EQ(notFound->path, PathOf("strings/soft.wav"));
    EXPECT_EQ(notFound->info.frameCount, 1500);
    EXPECT_EQ(notFound->audioMemory.GetSize(), 0u);
    EXPECT_EQ(quiet->GetZone(3)->purged, 1);
    EXPECT_EQ(quiet->GetZone(0)->GetSample(), loaded->GetZone(0)->GetSample());
    EXPECT_EQ(quiet->GetGroupCount(), 3);
}

// What a load found missing belongs to its thread: a load on another thread
// (an undo beside the user's load) starts its own lists and leaves these.
TEST_F(FilesEndToEndTest, ALoadOnAnotherThreadLeavesThisThreadsSamplesNotFound)
{
    BuildInstrument(*engine_, 0, "solo");
    Finish(*engine_);
    ASSERT_EQ(Save(*engine_, "solo.qzi", 0, 0), PatchSaver::kSaved);
    fs::create_directories(folder_.path() / "moved");
    fs::rename(folder_.path() / "strings" / "soft.wav", folder_.path() / "moved" / "soft.wav");
    ASSERT_EQ(Load(*engine_, 6 * 128, "solo.qzi"), kLoadOk);
    ASSERT_EQ(GetSamplesNotFound(), std::vector<BPath>{PathOf("strings/soft.wav")});
    ASSERT_FALSE(GetSharedMissingFileTable().empty());

    bool otherSawNone = false;
    std::thread other([&] {
        EXPECT_NE(Load(*engine_, 7 * 128, "absent.qzi"), kLoadOk);
        otherSawNone = GetSamplesNotFound().empty() && GetSharedMissingFileTable().empty();
    });
    other.join();
    EXPECT_TRUE(otherSawNone);
    EXPECT_EQ(GetSamplesNotFound(), std::vector<BPath>{PathOf("strings/soft.wav")});
    EXPECT_FALSE(GetSharedMissingFileTable().empty());
}

// Damaged container files give the result and message of their kind of damage
// and leave the slot's instrument in place.
TEST_F(FilesEndToEndTest, DamagedContainerFilesLeaveTheRackAsItWas)
{
    BuildInstrument(*engine_, 0, "solo");
    Finish(*engine_);
    ASSERT_EQ(Save(*engine_, "solo.qzi", 0, 0), PatchSaver::kSaved);
    engine_->GetRack()->RemoveProgram(0);
    const std::string good = folder_.read("solo.qzi");
    ASSERT_GT(good.size(), 1000u);

    folder_.write("truncated.qzi", good.substr(0, good.size() / 2));
    folder_.write("cut.qzi", good.substr(0, 20));
    std::string flipped = good;
    // Inside the chunk data, far from the container's own headers.
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x04);
    folder_.write("flipped.qzi", flipped);
    folder_.write("wrongKind.qzm", good);
    folder_.write("wrongKind.qzb", good);

    struct Case {
        const char* file;
        int32_t slot;
        int32_t result;
        const char* message; // null: none
    } cases[] = {
        {"truncated.qzi", 5 * 128, kLoadCorrupt, kCorrupt},
        {"cut.qzi", 5 * 128, kLoadFailed, nullptr},
        {"flipped.qzi", 5 * 128, kLoadCorrupt, kCorrupt},
        {"wrongKind.qzm", -1, kLoadWrongType, kCorrupt},
        {"wrongKind.qzb", 5 * 128, kLoadWrongType, kCorrupt},
    };
    BProgram* old = BuildInstrument(*engine_, 5 * 128, "old");
    const std::string before = Describe(*old);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        messages_.clear();
        EXPECT_EQ(Load(*engine_, c.slot, c.file), c.result);
        if (c.message != nullptr) {
            ASSERT_EQ(messages_.size(), 1u);
            EXPECT_EQ(messages_[0], c.message);
        } else {
            EXPECT_TRUE(messages_.empty());
        }
        EXPECT_EQ(engine_->GetRack()->GetOccupiedSlotCount(), 1);
        ASSERT_EQ(engine_->GetRack()->GetProgram(5 * 128), old);
        EXPECT_EQ(Describe(*old), before);
    }
}

} // namespace

namespace {

// A saved instrument's scripts compile when it is loaded: the broken one as
// the minimal script, remembering why, and the system scripts beside them.
TEST_F(FilesEndToEndTest, LoadedInstrumentCompilesItsScripts)
{
    BProgram* program = BuildInstrument(*engine_, 0, "scripted");
    ASSERT_NE(program, nullptr);
    program->GetScriptSlot(0)->text = "on init\nend on\non note\nend on\n";
    program->GetScriptSlot(1)->text = "on note\n$x := \nend on\n";
    Finish(*engine_);
    ASSERT_EQ(Save(*engine_, "scripted.qzi", 0, 0), PatchSaver::kSaved);

    BInstrument fresh(nullptr);
    ASSERT_EQ(Load(fresh, 0, "scripted.qzi"), kLoadOk);
    BProgram* loaded = fresh.GetRack()->GetProgram(0);
    ASSERT_NE(loaded, nullptr);
    BScriptParser* good = loaded->GetScriptEngine(0);
    BScriptParser* bad = loaded->GetScriptEngine(1);
    ASSERT_NE(good, nullptr);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(good->GetErrorText(), "");
    EXPECT_EQ(good->GetCallbackCount(1), 1u);
    EXPECT_EQ(bad->GetCallbackCount(1), 0u);
    EXPECT_EQ(bad->GetCallbackCount(BScriptParser::kInitCallback), 1u);
    EXPECT_NE(loaded->GetScriptSlot(1)->compileError, "");
    EXPECT_STREQ(loaded->GetScriptSlot(1)->text.c_str(), "on note\n$x := \nend on\n");
    EXPECT_EQ(loaded->GetScriptEngine(2), nullptr);
    ASSERT_NE(loaded->GetScriptEngine(BProgram::kFirstSystemScriptSlot), nullptr);
    EXPECT_EQ(loaded->GetScriptEngine(BProgram::kFirstSystemScriptSlot)->GetErrorText(), "");
    for (int32_t slot = 0; slot < BProgram::kScriptSlots; ++slot)
        EXPECT_FALSE(loaded->GetScriptSlot(slot)->applyPending) << slot;
}

} // namespace
