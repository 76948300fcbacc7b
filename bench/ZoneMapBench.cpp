// Painting a 1024 x 512 zone map of 1000 zones with fades (the pixel-by-pixel
// path) against one translucent fill of the same picture: the ratio is what
// the grid, the fade ramps and the per-zone work cost over touching each pixel once.

#include "BaselineReporter.h"

#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "gp/Region.h"
#include "memory/SampleMemory.h"
#include "tessaroui/widgets/ZoneMap.h"
#include "uia/Picture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 512;
constexpr int32_t kZones = 1000;
constexpr uint32_t kBackground = 0xff202020;

struct MapScene {
    MapScene()
    {
        OV::GP::initRegionNodeAllocator();
        InitSampleMemory();
        engine = std::make_unique<BInstrument>(nullptr);
        engine->SetSampleRate(44100.0f);
        engine->Prepare();
        program = engine->GetRack()->CreateProgram(0);
        program->AddGroup();
        // The strides spread the zones while keeping their ranges legal: low keys stay within 0 to
        // 115, high keys end at 126, and velocities run from 1 to 127. Zone 5 gets keys 69 to 80
        // (185 % 116 = 69) and velocities 66 to 97.
        for (int32_t i = 0; i < kZones; ++i) {
            BZone& zone = *program->GetZone(program->AddZone(0));
            zone.lowKey = int16_t(i * 37 % 116);
            zone.highKey = int16_t(zone.lowKey + 11);
            zone.lowVelocity = int16_t(i * 13 % 96 + 1);
            zone.highVelocity = int16_t(zone.lowVelocity + 31);
            // The fades take 5 of a zone's 12 keys and 14 of its 32 velocities, so a part at full
            // strength remains between them.
            zone.fadeLowKey = 2;
            zone.fadeHighKey = 3;
            zone.fadeLowVelo = 6;
            zone.fadeHighVelo = 8;
        }
        map.engineContext = engine.get();
        // The cast must go back to BInstrument*, the type stored above; the step to
        // BEngineOperations is then a proper conversion, with any pointer adjustment it needs.
        map.getEngine = [](void* context) -> BEngineOperations* { return static_cast<BInstrument*>(context); };
        map.getSlot = [](void*) { return 0; };
        map.setRect({0, 0, kWidth, kHeight});
        picture.setSize(kWidth, kHeight, false);
        picture.setAlphaMode(false);
    }

    std::unique_ptr<BInstrument> engine;
    BProgram* program = nullptr;
    ZoneMap map;
    OV::UIA::Picture picture;
};

MapScene& scene()
{
    // Built on the first call, which both benchmarks make before their timed loop, and never
    // deleted, so no engine teardown runs at exit.
    static MapScene* made = new MapScene;
    return *made;
}

void PlainFill(benchmark::State& state)
{
    OV::UIA::Picture& picture = scene().picture;
    for (auto _ : state) {
        // Without the clear, each translucent fill would blend over the last one and the picture
        // would drift away from the background.
        picture.clear(kBackground);
        picture.fillRect(0, 0, kWidth, kHeight, 0x806e32ff);
        benchmark::DoNotOptimize(picture.pixels());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void MapPaint(benchmark::State& state)
{
    MapScene& s = scene();
    // Covers the whole picture, so no pass is shortened by clipping.
    const OV::GP::Region region(OV::GP::Rect{0, 0, kWidth, kHeight});
    for (auto _ : state) {
        s.picture.clear(kBackground);
        s.map.paint(s.picture, region);
        benchmark::DoNotOptimize(s.picture.pixels());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("zone map 1000 faded zones 1024x512/baseline", PlainFill);
    benchmark::RegisterBenchmark("zone map 1000 faded zones 1024x512/ours", MapPaint);
    return bench::runWithRatios(argc, argv);
}
