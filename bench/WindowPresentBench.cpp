// Repainting and presenting a 1280 × 800 window against a plain copy of the
// same pixels: the ratio is what the paint round and the window surface cost.
// On the display of DISPLAY, else on SDL's offscreen driver.

#include "BaselineReporter.h"

#include "platform/NativeWindow.h"
#include "platform/UiEventPump.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 800;

std::vector<uint32_t> scene()
{
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    // The product is shifted before it is cut to 32 bits, so neighbouring pixels differ widely.
    // Pixel 1 is 0x9E3779B1 >> 8 = 0x9E3779, stored as 0xFF9E3779; the OR sets the top byte
    // whatever the product left there.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    return pixels;
}

void PlainCopy(benchmark::State& state)
{
    const std::vector<uint32_t> source = scene();
    std::vector<uint32_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(uint32_t));
        // Marks the target as used; without this pair the compiler could drop the copy.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Presents the asked area, as a window of the windowing layer does.
struct Painter : platform::NativeWindowListener {
    // Borrowed: it has to be set before the first paint event and to outlive the window's use of
    // this listener.
    const std::vector<uint32_t>* pixels = nullptr;
    void onNativeEvent(platform::NativeWindow& window, const platform::NativeEvent& event) override
    {
        if (event.type == platform::NativeEventType::kPaint)
            window.present({pixels->data(), kWidth, kHeight, kWidth}, &event.rect, 1);
    }
};

void RepaintAndPresent(benchmark::State& state)
{
    // An empty DISPLAY counts as unset. The final 0 keeps an SDL_VIDEODRIVER already in the
    // environment, and the variable must be set before the pump opens because SDL reads it when
    // its video starts.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    platform::UiEventPump pump;
    if (!pump.open(platform::UiEventPump::Video::kWanted) || !pump.hasVideo()) {
        state.SkipWithError("no video");
        return;
    }
    platform::NativeWindowOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.positionGiven = true;
    std::string error;
    auto window = platform::NativeWindow::create(options, error);
    if (window == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<uint32_t> pixels = scene();
    Painter painter;
    painter.pixels = &pixels;
    window->setListener(&painter);
    window->show(true);
    for (auto _ : state) {
        window->invalidateAll();
        window->update();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    // Locals die in reverse order, so without this reset the window would outlive the painter and
    // the pixels its listener points to.
    window.reset();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("repaint and present 1280x800/baseline", PlainCopy);
    benchmark::RegisterBenchmark("repaint and present 1280x800/ours", RepaintAndPresent);
    return bench::runWithRatios(argc, argv);
}
