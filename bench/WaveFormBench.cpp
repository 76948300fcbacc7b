// Repainting a 2000-pixel waveform of a 10-minute stereo sample at three
// zooms (the whole sample, 128 frames per column from the sample's peaks, 4
// frames per column from its frames), scrolled by a column each time so that
// no repaint repeats the last request, against filling the same area with
// one colour: the ratio is what reading the peaks and drawing two lanes cost
// over touching each pixel once.

#include "BaselineReporter.h"

#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "gp/Region.h"
#include "memory/SampleMemory.h"
#include "tessaroui/widgets/WaveFormDisplay.h"
#include "uia/Picture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace {

constexpr int32_t kWidth = 2000;
constexpr int32_t kHeight = 200;
constexpr int32_t kRate = 44100;
constexpr int64_t kFrames = int64_t(kRate) * 600;
constexpr uint32_t kBackground = 0xff202628;

struct WaveScene {
    WaveScene()
    {
        OV::GP::initRegionNodeAllocator();
        InitSampleMemory();
        engine = std::make_unique<BInstrument>(nullptr);
        engine->SetSampleRate(float(kRate));
        engine->Prepare();
        program = engine->GetRack()->CreateProgram(0);
        program->AddGroup();
        zone = program->GetZone(program->AddZone(0));
        sample = std::make_unique<BSamplePoolItem>(BPath("ten-minutes.wav", false), BSample::kFileWav);
        sample->info.formatCode = 2;
        sample->info.channelCount = 2;
        sample->info.sampleRate = kRate;
        sample->info.frameCount = kFrames;
        sample->audioMemory.Allocate(uint32_t(kFrames * 4));
        auto* data = static_cast<int16_t*>(sample->audioMemory.GetData());
        for (int64_t f = 0; f < kFrames * 2; ++f) data[f] = int16_t(12000.0 * std::sin(0.001 * double(f)));
        sample->MarkDataResident();
        zone->SetSample(sample.get());
        program->selectedZoneIndex = 0;
        display.binding.engineContext = engine.get();
        display.binding.getEngine = [](void* context) -> BEngineOperations* { return static_cast<BInstrument*>(context); };
        display.binding.getSlot = [](void*) { return 0; };
        display.AllocatePeakBuffer(kWidth);
        display.visibleHeight = kHeight;
        picture.setSize(kWidth, kHeight, false);
        picture.setAlphaMode(false);
        // The sample's 128-frame peaks are made once, on the first read.
        zone->zoomScaleX = 128;
        display.setRect({0, 0, kWidth, kHeight});
        display.paint(picture, OV::GP::Region(OV::GP::Rect{0, 0, kWidth, kHeight}));
    }

    std::unique_ptr<BInstrument> engine;
    BProgram* program = nullptr;
    BZone* zone = nullptr;
    std::unique_ptr<BSamplePoolItem> sample;
    WaveFormDisplay display;
    OV::UIA::Picture picture;
};

WaveScene& scene()
{
    static WaveScene* made = new WaveScene;
    return *made;
}

void PlainFill(benchmark::State& state)
{
    OV::UIA::Picture& picture = scene().picture;
    for (auto _ : state) {
        picture.fillRect(0, 0, kWidth, kHeight, kBackground);
        benchmark::DoNotOptimize(picture.pixels());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void WavePaint(benchmark::State& state, int32_t framesPerPixel)
{
    WaveScene& s = scene();
    s.zone->zoomScaleX = framesPerPixel;
    const auto content = int32_t(kFrames / framesPerPixel);
    const OV::GP::Region region(OV::GP::Rect{0, 0, kWidth, kHeight});
    int32_t scrolled = 0;
    for (auto _ : state) {
        // A column further each time, so that the engine reads anew.
        scrolled = (scrolled + 1) % std::max(content - kWidth, 2);
        s.display.setRect({-scrolled, 0, content - scrolled, kHeight});
        s.picture.fillRect(0, 0, kWidth, kHeight, kBackground);
        s.display.paint(s.picture, region);
        benchmark::DoNotOptimize(s.picture.pixels());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

} // namespace

int main(int argc, char** argv)
{
    const int32_t whole = int32_t((kFrames + kWidth - 1) / kWidth);
    for (const auto& [name, zoom] : {std::pair{"whole sample", whole}, std::pair{"128 frames", 128},
                                     std::pair{"4 frames", 4}}) {
        const std::string label = std::string("waveform 2000x200 ") + name;
        benchmark::RegisterBenchmark((label + "/baseline").c_str(), PlainFill);
        benchmark::RegisterBenchmark((label + "/ours").c_str(), WavePaint, zoom);
    }
    return bench::runWithRatios(argc, argv);
}
