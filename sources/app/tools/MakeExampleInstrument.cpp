// Builds an instrument over recorded notes and saves it with the engine's own
// saver, so that the example that ships is what the program itself writes.
//
//   tessaro-make-instrument OUT.qzi NAME SAMPLE.wav:ROOT:LOW:HIGH ...
//
// One group; one zone per sample, playing from LOW to HIGH with its pitch at
// ROOT. Sample paths are stored relative to the instrument.

#include "app/BAppModule.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "formats/files/BPath.h"
#include "formats/patch/PatchSaver.h"

#include <fmt/core.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct ZoneSpec {
    std::filesystem::path sample;
    int16_t root = 60;
    int16_t low = 0;
    int16_t high = 127;
};

std::optional<int16_t> parseKey(std::string_view text)
{
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 127)
        return std::nullopt;
    return int16_t(value);
}

// SAMPLE:ROOT:LOW:HIGH, split from the right so that the path may hold colons.
std::optional<ZoneSpec> parseZone(std::string_view text)
{
    ZoneSpec spec;
    std::optional<int16_t> keys[3];
    for (int i = 2; i >= 0; --i) {
        const size_t colon = text.rfind(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        keys[i] = parseKey(text.substr(colon + 1));
        if (!keys[i])
            return std::nullopt;
        text = text.substr(0, colon);
    }
    if (text.empty() || *keys[1] > *keys[2])
        return std::nullopt;
    spec.sample = std::filesystem::absolute(std::filesystem::path(std::string(text)));
    spec.root = *keys[0];
    spec.low = *keys[1];
    spec.high = *keys[2];
    return spec;
}

int makeInstrument(const std::filesystem::path& target, const std::string& name, const std::vector<ZoneSpec>& zones)
{
    BInstrument engine(nullptr);
    BProgram* program = engine.GetRack()->CreateProgram(0);
    if (program == nullptr || program->AddGroup() != 0) {
        fmt::print(stderr, "cannot create the instrument\n");
        return 1;
    }
    program->name = name;
    program->GetMainBus().volume = program->GetMainBus().currentVolume = 1.0f;
    for (int32_t channel = 0; channel < 2; ++channel)
        engine.SetRoutingCode(0, 0, channel, channel, 4);
    for (const ZoneSpec& spec : zones) {
        const int32_t index = program->AddZone(0);
        BZone* zone = index >= 0 ? program->GetZone(index) : nullptr;
        if (zone == nullptr) {
            fmt::print(stderr, "cannot add a zone for {}\n", spec.sample.string());
            return 1;
        }
        zone->lowKey = spec.low;
        zone->highKey = spec.high;
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        zone->rootKey = spec.root;
        if (BEngine::LoadZoneSample(&engine, program, *zone, BPath::FromFileSystemPath(spec.sample), false, false,
                                    nullptr, nullptr, false) != BEngine::kZoneSampleLoaded) {
            fmt::print(stderr, "cannot load the sample {}\n", spec.sample.string());
            return 1;
        }
    }
    engine.FinishLoad(-1, false, -1, false);

    PatchSaverSettings settings;
    settings.engine = &engine;
    settings.containerIndex = 0;
    settings.programIndex = 0;
    settings.target = BPath::FromFileSystemPath(std::filesystem::absolute(target));
    // A fixed time, so that a rebuild from the same samples gives the same bytes.
    settings.headerTime = 0x60000000;
    std::string error;
    if (SavePatch(settings, &error) != PatchSaver::kSaved) {
        fmt::print(stderr, "cannot save {}: {}\n", target.string(), error);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        fmt::print(stderr, "usage: {} OUT.qzi NAME SAMPLE.wav:ROOT:LOW:HIGH ...\n", argv[0]);
        return 2;
    }
    std::vector<ZoneSpec> zones;
    for (int i = 3; i < argc; ++i) {
        const std::optional<ZoneSpec> zone = parseZone(argv[i]);
        if (!zone) {
            fmt::print(stderr, "not SAMPLE:ROOT:LOW:HIGH with keys 0 to 127: {}\n", argv[i]);
            return 2;
        }
        zones.push_back(*zone);
    }
    BAppModule module;
    module.Init(false);
    const int result = makeInstrument(argv[1], argv[2], zones);
    module.Exit();
    return result;
}
