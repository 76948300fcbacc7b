// The render of the render gate (scripts/render-gate): plays a song into an
// instrument through the rack and the host's buffer entry as the application
// runs them, and says what came out.
//
//   tessaro-render render [--all-channels] INSTRUMENT SONG.mid RATE BUFFER THREADS [OUT.f32]
//       --all-channels: the instrument listens on every MIDI channel, not on 1 only.
//       INSTRUMENT: an instrument file, or one the tool builds itself
//       ("layers", "streamed", with options after colons, see GateInstruments.h).
//       RATE: the device rate, or LOAD>PLAY for a rate change after the load.
//       Prints the SHA-256 of the float render and its frame count, and keeps
//       the render (stereo, interleaved, raw floats) in OUT.f32 when given.
//   tessaro-render compare REFERENCE.f32 RENDER.f32
//       Prints how far RENDER lies from REFERENCE.
//   tessaro-render simd
//       Prints the widest vector path the renders take here ("avx512",
//       "avx2", "avx", "sse2"), as the machine and TESSARO_SIMD choose it.
//
// Nothing of the user's is read: the settings and data folders are the
// tool's own for the run.

#include "app/BApp.h"
#include "app/BAppModule.h"
#include "app/GateInstruments.h"
#include "app/RackRender.h"
#include "app/RenderComparison.h"
#include "formats/files/StandardMidiFile.h"
#include "platform/CpuFeatures.h"

#include <fmt/core.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace {

constexpr int kUsage = 2;
constexpr int kFailed = 1;

template <class T>
bool ParseNumber(std::string_view text, T& value)
{
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc() && end == text.data() + text.size() && value > 0;
}

bool ParseRates(std::string_view text, uint32_t& load, uint32_t& play)
{
    const size_t change = text.find('>');
    if (change == std::string_view::npos)
        return ParseNumber(text, load) && ParseNumber(text, play);
    return ParseNumber(text.substr(0, change), load) && ParseNumber(text.substr(change + 1), play);
}

// A fresh folder for the run's instruments and settings, removed afterwards.
class WorkFolder {
public:
    WorkFolder()
    {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                fmt::format("tessaro-render-{:08x}{:08x}", random(), random());
        std::filesystem::create_directories(path_);
        setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (path_ / "data").c_str(), 1);
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

int Render(int argc, char** argv)
{
    RackRenderRequest request;
    request.allChannels = argc > 2 && std::string_view(argv[2]) == "--all-channels";
    // The arguments after the option, numbered as without it.
    char** args = argv + (request.allChannels ? 1 : 0);
    argc -= request.allChannels ? 1 : 0;
    if (argc < 7 || argc > 8 || !ParseRates(args[4], request.loadRate, request.playRate) ||
        !ParseNumber(std::string_view(args[5]), request.bufferFrames) ||
        !ParseNumber(std::string_view(args[6]), request.threads)) {
        fmt::print(stderr, "usage: {} render [--all-channels] INSTRUMENT SONG.mid RATE|LOAD>PLAY BUFFER THREADS [OUT.f32]\n", argv[0]);
        return kUsage;
    }
    const WorkFolder work;
    BAppModule module;
    module.InitLibraries(false);
    std::string error;
    const std::string instrument = args[2];
    bool ok = ReadStandardMidiFile(args[3], request.song, error);
    if (ok && std::filesystem::is_regular_file(instrument))
        request.instrument = instrument;
    else if (ok)
        ok = BuildGateInstrument(instrument, work.path() / "instrument", request.instrument, error);
    // Buffer by buffer to the digest and the file, never held whole.
    std::optional<RenderFileWriter> out;
    if (ok && argc == 8 && !out.emplace(args[7]).isOpen()) {
        error = std::string("cannot write ") + args[7];
        ok = false;
    }
    RenderHash hash;
    uint64_t samples = 0;
    const auto take = [&](const float* block, size_t count) {
        hash.add(block, count);
        samples += count;
        return !out || out->add(block, count);
    };
    ok = ok && RenderRack(request, take, error);
    module.ExitLibraries();
    if (ok && out && !out->commit()) {
        error = std::string("cannot write ") + args[7];
        ok = false;
    }
    if (!ok) {
        fmt::print(stderr, "{}\n", error);
        return kFailed;
    }
    fmt::print("{} {}\n", hash.finish(), samples / BApp::kOutputChannels);
    return 0;
}

int Compare(int argc, char** argv)
{
    if (argc != 4) {
        fmt::print(stderr, "usage: {} compare REFERENCE.f32 RENDER.f32\n", argv[0]);
        return kUsage;
    }
    std::vector<float> reference;
    std::vector<float> render;
    for (const auto& [path, samples] : {std::pair{argv[2], &reference}, std::pair{argv[3], &render}}) {
        if (!ReadRenderFile(path, *samples)) {
            fmt::print(stderr, "cannot read {}\n", path);
            return kFailed;
        }
    }
    fmt::print("{}\n", DescribeDifference(CompareRenders(reference, render, BApp::kOutputChannels)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "render")
        return Render(argc, argv);
    if (command == "compare")
        return Compare(argc, argv);
    if (command == "simd" && argc == 2) {
        fmt::print("{}\n", platform::SimdPathName());
        return 0;
    }
    fmt::print(stderr, "usage: {} render ... | compare ... | simd\n", argv[0]);
    return kUsage;
}
