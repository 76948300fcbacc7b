// Builds an instrument over recorded notes and saves it with the engine's own
// saver, so that the example that ships is what the program itself writes.
//
//   tessaro-make-instrument OUT.qzi NAME SAMPLE.wav:ROOT:LOW:HIGH ...
//
// The engine's default instrument with one zone per sample, playing from LOW
// to HIGH with its pitch at ROOT. Velocity shapes the level as a new
// assignment of it to the volume does, and pitch bend bends over the range of
// the "pitchBendRange" setting (its default: the tool reads no user settings).

#include "app/BAppModule.h"
#include "app/InstrumentMaker.h"
#include "formats/files/BAppSettings.h"

#include <fmt/core.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::optional<int16_t> parseKey(std::string_view text)
{
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 127)
        return std::nullopt;
    return int16_t(value);
}

// SAMPLE:ROOT:LOW:HIGH, split from the right so that the path may hold colons.
std::optional<InstrumentZoneSpec> parseZone(std::string_view text)
{
    InstrumentZoneSpec spec;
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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        fmt::print(stderr, "usage: {} OUT.qzi NAME SAMPLE.wav:ROOT:LOW:HIGH ...\n", argv[0]);
        return 2;
    }
    InstrumentSpec spec;
    spec.name = argv[2];
    spec.velocityOnVolume = true;
    for (int i = 3; i < argc; ++i) {
        const std::optional<InstrumentZoneSpec> zone = parseZone(argv[i]);
        if (!zone) {
            fmt::print(stderr, "not SAMPLE:ROOT:LOW:HIGH with keys 0 to 127: {}\n", argv[i]);
            return 2;
        }
        spec.zones.push_back(*zone);
    }
    BAppModule module;
    module.InitLibraries(false);
    spec.pitchBendSemitones = BAppSettings::Get().GetPitchBendOctaves() * 12.0f;
    std::string error;
    const bool made = MakeSampleInstrument(argv[1], spec, error);
    if (!made)
        fmt::print(stderr, "{}\n", error);
    module.ExitLibraries();
    return made ? 0 : 1;
}
