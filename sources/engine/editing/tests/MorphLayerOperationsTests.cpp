// The morph layer operations on an engine's instrument with real WAV
// samples: analysis of a layer's distinct samples, currency, and the
// replacement of layers and maps.

#include "TempFolder.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/RecordingProgressFrontend.h"
#include "engine/editing/BMorphLayerOperations.h"
#include "engine/face/BMorphLayers.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/MorphCellTable.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <utility>

namespace {

class MorphLayerOperations : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineWithSamples::SetUp();
        // Two analysis workers beside the caller.
        SetThreads(3);
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
    }

    // A WAV file of a tone, read into a pooled sample of that path.
    BSamplePoolItem& Recording(const std::string& name, double frequency)
    {
        const std::filesystem::path wav = folder.path() / name;
        sample_signals::Signal tone = sample_signals::Harmonics(22050, 44100.0, frequency);
        for (size_t f = 0; f < tone[0].size(); ++f)
            tone[0][f] += float(0.002 * std::sin(double(f) * double(f) * 1e-3));
        sample_signals::WriteWav(wav, tone, 44100);
        samples.push_back(std::make_unique<BSamplePoolItem>(BPath::FromFileSystemPath(wav), BSample::kFileWav));
        sample_signals::FillPlain(*samples.back(), tone);
        samples.back()->info.valid = 1;
        return *samples.back();
    }

    BZone& LayerZone(BSamplePoolItem& sample, int16_t lowKey, int16_t highKey, int32_t layer)
    {
        BZone* zone = engine_test::AddSampleZone(*program, sample, lowKey, highKey);
        zone->morphGroupIdx = layer;
        return *zone;
    }

    int32_t Index() const { return program->GetProgramIndex(); }

    testing_support::TempFolder folder;
};

TEST_F(MorphLayerOperations, AnalysesEachSampleOnceAndIsCurrentAfter)
{
    BSamplePoolItem& low = Recording("low.wav", 220.0);
    BSamplePoolItem& high = Recording("high.wav", 440.0);
    LayerZone(low, 40, 59, 5);
    LayerZone(low, 60, 60, 5).rootKey = 57;
    LayerZone(high, 61, 80, 5).rootKey = 69;
    BDyxMorphGroup layer;
    layer.id = 5;
    BDyxMorphMap map;
    map.mapType = BDyxMorphMap::kVelocityMap;
    map.layerIds[0] = 5;
    BMorphLayerOperations operations(engine->GetModelServices(), engine->GetEngineDialogs());
    ASSERT_EQ(operations.SetMorphGroups(Index(), {layer}), 0);
    ASSERT_EQ(operations.SetMorphMaps(Index(), {map}), 0);
    operations.AnalyzeAllMorphGroups(Index());

    BDyxMorphGroup& held = program->GetMorphGroups()[0];
    ASSERT_EQ(held.zones.size(), 3u);
    EXPECT_EQ(held.zones[1], (BDyxMorphGroup::ZoneRecord{1, 1, 127, 60, 60}));
    // The shared sample was analysed with its first zone's key.
    BSample::MorphSettings lowSettings{60, 0.5f, 0.0f, 0.33f};
    EXPECT_FALSE(low.MorphAnalysisFileIsStale(lowSettings));
    EXPECT_FALSE(high.MorphAnalysisFileIsStale({69, 0.5f, 0.0f, 0.33f}));
    ASSERT_NE(low.morphTracks, nullptr);
    ASSERT_NE(high.morphTracks, nullptr);
    // The cells carry the analyses they were built from.
    const MorphCellTable& cells = *program->GetMorphMaps()[0].cells;
    EXPECT_EQ(cells.GetLayers(45)->tracks, low.morphTracks);
    EXPECT_EQ(cells.GetLayers(70)->tracks, high.morphTracks);

    // Unchanged zones: current at once, nothing analysed again.
    low.ReleaseMorphAnalysis();
    EXPECT_TRUE(operations.AnalyzeMorphGroup(Index(), false, held));
    EXPECT_EQ(held.analysing, 0);
    EXPECT_EQ(low.morphTracks, nullptr);

    // A member's high key moved: the records follow and the layer is analysed.
    program->GetZone(2)->highKey = 90;
    EXPECT_FALSE(program->IsMorphLayerCurrent(held));
    EXPECT_TRUE(operations.AnalyzeMorphGroup(Index(), false, held));
    EXPECT_EQ(held.zones[2].highKey, 90);
    EXPECT_NE(low.morphTracks, nullptr);
    EXPECT_TRUE(program->IsMorphLayerCurrent(held));
}

TEST_F(MorphLayerOperations, ZonesLeaveLayersThatGo)
{
    BSamplePoolItem& sample = Recording("tone.wav", 330.0);
    LayerZone(sample, 0, 50, 1);
    LayerZone(sample, 51, 127, 2);
    BDyxMorphGroup one;
    one.id = 1;
    BMorphLayerOperations operations(engine->GetModelServices(), engine->GetEngineDialogs());
    ASSERT_EQ(operations.SetMorphGroups(Index(), {one}), 0);
    EXPECT_EQ(program->GetZone(0)->morphGroupIdx, 1);
    EXPECT_EQ(program->GetZone(1)->morphGroupIdx, -1);
    ASSERT_EQ(program->GetMorphGroups().size(), 1u);
    EXPECT_EQ(program->GetMorphGroups()[0].changed, 0);
}

// The calling thread reports each sample it finished, counting those the
// workers finished too; the run is activity 12.
TEST_F(MorphLayerOperations, ReportsAnalyzingSamplesAsTheRunGoes)
{
    BSamplePoolItem& low = Recording("low.wav", 220.0);
    BSamplePoolItem& high = Recording("high.wav", 440.0);
    LayerZone(low, 0, 59, 4);
    LayerZone(high, 60, 127, 4);
    BDyxMorphGroup& layer = program->GetMorphGroups().emplace_back();
    layer.id = 4;
    engine_test::RecordingProgressFrontend progress;
    BMorphLayerOperations operations(engine->GetModelServices(), nullptr);
    EXPECT_TRUE(operations.RecreateMorphGroup(Index(), true, layer, &progress));
    EXPECT_EQ(progress.activity, 12);
    const std::vector<std::string> calls = progress.TakeCalls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "SetRowCount 1 0");
    EXPECT_EQ(calls[1], "SetTitle Analyzing Samples");
    int32_t last = 0;
    for (size_t i = 2; i + 1 < calls.size(); i += 2) {
        const int32_t count = calls[i].find("analyzing sample 2 / 2") != std::string::npos ? 2 : 1;
        EXPECT_EQ(calls[i], "SetProgress 0:" + std::string(count == 1 ? "0.5" : "1") + ":analyzing sample " +
                                std::to_string(count) + " / 2 -1");
        EXPECT_EQ(calls[i + 1].rfind("AddPathLine ", 0), 0u);
        EXPECT_GT(count, last);
        last = count;
    }
    EXPECT_NE(low.morphTracks, nullptr);
    EXPECT_NE(high.morphTracks, nullptr);
}

TEST(MorphLayerWorkers, AtMostFifteenBesideTheCaller)
{
    const int32_t cases[][2] = {{1, 0}, {2, 1}, {16, 15}, {32, 15}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(BMorphLayerOperations::WorkerCount(c[0]), c[1]) << c[0];
}

} // namespace

namespace {

// A layer from the selected zones: the three rules in their order, each
// leaving the instrument as it was; a new layer takes the smallest free id,
// tags its zones and writes the analysis file beside each sample.
TEST_F(MorphLayerOperations, CreatingALayerChecksItsRulesThenTagsAndAnalysesTheSelectedZones)
{
    BSamplePoolItem& low = Recording("low.wav", 220.0);
    BSamplePoolItem& high = Recording("high.wav", 440.0);
    BZone& a = LayerZone(low, 40, 59, -1);
    BZone& b = LayerZone(high, 60, 80, -1);
    // Ids 0, 2 and 1 in list order, after a deletion; a zone of a layer that is gone.
    for (const int32_t id : {0, 2, 1}) {
        BDyxMorphGroup& layer = program->GetMorphGroups().emplace_back();
        layer.id = id;
        layer.name = "layer " + std::to_string(id);
    }
    BZone& stale = LayerZone(low, 90, 100, 7);
    BZone& other = LayerZone(high, 101, 110, 2);
    BMorphLayerOperations operations(engine->GetModelServices(), nullptr);
    struct Case {
        const char* what;
        std::vector<BZone*> selected;
        int16_t overlapKey; // b's low key for the case; 60 keeps it apart
        std::string name;
        const char* error;
    };
    const Case refused[] = {
        {"a zone of another layer", {&a, &other}, 60, "new", "one or more zones already belong to another morph layer"},
        {"one shared key and velocity", {&a, &b}, 59, "new", "morph layers may not contain overlapping zones"},
        {"a name of another layer", {&a, &b}, 60, "layer 2", "morph layer name already taken"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        for (BZone* zone : program->GetZones()) zone->selected = 0;
        for (BZone* zone : c.selected) zone->selected = 1;
        b.lowKey = c.overlapKey;
        std::string error = "old text";
        EXPECT_EQ(operations.CreateMorphLayer(Index(), true, 0, 0.5f, 0.0f, 0.33f, c.name, error), -1);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(program->GetMorphGroups().size(), 3u);
        EXPECT_EQ(a.morphGroupIdx, -1);
        EXPECT_EQ(b.morphGroupIdx, -1);
    }

    for (BZone* zone : program->GetZones()) zone->selected = 0;
    a.selected = b.selected = stale.selected = 1;
    b.lowKey = 60;
    std::string error = "old text";
    // A name differing only in case is another name.
    ASSERT_EQ(operations.CreateMorphLayer(Index(), true, 0, 0.5f, 0.0f, 0.33f, "Layer 2", error), 0) << error;
    EXPECT_EQ(error, "");
    ASSERT_EQ(program->GetMorphGroups().size(), 4u);
    const BDyxMorphGroup& made = program->GetMorphGroups().back();
    EXPECT_EQ(made.id, 3);
    EXPECT_EQ(made.name, "Layer 2");
    EXPECT_EQ(made.zones.size(), 3u);
    EXPECT_EQ(a.morphGroupIdx, 3);
    EXPECT_EQ(b.morphGroupIdx, 3);
    EXPECT_EQ(stale.morphGroupIdx, 3);
    EXPECT_EQ(other.morphGroupIdx, 2);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "low.qdx"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "high.qdx"));
    // The shared sample with its first zone's key.
    EXPECT_FALSE(low.MorphAnalysisFileIsStale({BMorphLayerOperations::KeyParameter(a, made), 0.5f, 0.0f, 0.33f}));
    EXPECT_FALSE(high.MorphAnalysisFileIsStale({BMorphLayerOperations::KeyParameter(b, made), 0.5f, 0.0f, 0.33f}));
}

// A zone as it is made names layer 0; the instrument's first layer takes
// that id, and only the selected zone joins it: the other one names none.
TEST_F(MorphLayerOperations, TheFirstLayerTakesOnlyTheSelectedZones)
{
    BSamplePoolItem& tone = Recording("tone.wav", 220.0);
    BZone* chosen = engine_test::AddSampleZone(*program, tone, 40, 59);
    BZone* left = engine_test::AddSampleZone(*program, tone, 60, 80);
    ASSERT_TRUE(chosen != nullptr && left != nullptr);
    ASSERT_EQ(left->morphGroupIdx, 0);
    chosen->selected = 1;
    left->selected = 0;
    BMorphLayerOperations operations(engine->GetModelServices(), nullptr);
    std::string error;
    ASSERT_EQ(operations.CreateMorphLayer(Index(), true, 0, 0.5f, 0.0f, 0.33f, "first", error), 0) << error;
    ASSERT_EQ(program->GetMorphGroups().back().id, 0);
    EXPECT_EQ(chosen->morphGroupIdx, 0);
    EXPECT_EQ(left->morphGroupIdx, -1);
    EXPECT_EQ(program->GetMorphGroups().back().zones.size(), 1u);
}

} // namespace

namespace {

// Maps replaced: a morph filter naming a map that went names none, one
// naming a map that stays keeps it.
TEST_F(MorphLayerOperations, MorphFiltersOfAMapThatWentNameNone)
{
    BGroup& group = *program->GetGroup(0);
    for (const auto& [slot, id] : {std::pair{2, 3}, std::pair{4, 7}}) {
        BParFX* fx = group.insertEffects.ResetSlot(slot);
        ASSERT_NE(fx, nullptr);
        fx->effectType = BParFX::kDYX;
        fx->dyx.mapId = id;
    }
    BDyxMorphMap kept;
    kept.id = 7;
    BMorphLayerOperations operations(engine->GetModelServices(), nullptr);
    ASSERT_EQ(operations.SetMorphMaps(Index(), {kept}), 0);
    EXPECT_EQ(group.insertEffects.Get(2)->dyx.mapId, -1);
    EXPECT_EQ(group.insertEffects.Get(4)->dyx.mapId, 7);
    EXPECT_EQ(program->ResetStaleMorphMapReferences(), 0);
}

} // namespace

namespace {

// The map editor's re-analysis through the engine: the instrument's layer
// takes the working copy's settings and its samples are analysed with them;
// a copy of a layer the instrument does not have changes nothing.
TEST_F(MorphLayerOperations, ARecreatedLayerTakesTheCopysSettingsAndIsAnalysedWithThem)
{
    BSamplePoolItem& tone = Recording("tone.wav", 330.0);
    LayerZone(tone, 50, 70, 2).rootKey = 60;
    BDyxMorphGroup layer;
    layer.id = 2;
    layer.name = "Tone";
    ASSERT_EQ(engine->MorphLayers().SetMorphGroups(Index(), {layer}), 0);
    engine->MorphLayers().AnalyzeAllMorphGroups(Index());
    ASSERT_FALSE(tone.MorphAnalysisFileIsStale({60, 0.5f, 0.0f, 0.33f}));

    std::vector<BDyxMorphGroup> copies;
    engine->MorphLayers().GetMorphLayers(Index(), copies);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].name, "Tone");
    copies[0].smoothing = 2.0f;
    copies[0].rootKeyShift = -12;
    copies[0].left = 0.25f;
    copies[0].right = 0.75f;
    EXPECT_TRUE(engine->MorphLayers().RecreateMorphLayer(Index(), false, copies[0]));
    const BDyxMorphGroup& held = program->GetMorphGroups()[0];
    EXPECT_EQ(held.smoothing, 2.0f);
    EXPECT_EQ(held.rootKeyShift, -12);
    EXPECT_EQ(held.zones.size(), 1u);
    EXPECT_FALSE(tone.MorphAnalysisFileIsStale({48, 2.0f, 0.25f, 0.75f}));
    EXPECT_TRUE(tone.MorphAnalysisFileIsStale({60, 0.5f, 0.0f, 0.33f}));

    BDyxMorphGroup stranger = copies[0];
    stranger.id = 9;
    stranger.smoothing = 7.0f;
    EXPECT_FALSE(engine->MorphLayers().RecreateMorphLayer(Index(), false, stranger));
    EXPECT_EQ(program->GetMorphGroups()[0].smoothing, 2.0f);
    EXPECT_FALSE(tone.MorphAnalysisFileIsStale({48, 2.0f, 0.25f, 0.75f}));
}

} // namespace
