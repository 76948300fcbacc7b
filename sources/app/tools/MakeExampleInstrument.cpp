// Builds an instrument over recorded notes and saves it with the engine's own
// saver, so that the example that ships is what the program itself writes.
//
//   tessaro-make-instrument [--voices N] [--envelope A:H:D:S:R] OUT.qzi NAME SAMPLE.wav:ROOT:LOW:HIGH ...
//
// The engine's default instrument with one zone per sample, playing from LOW
// to HIGH with its pitch at ROOT, with the loops of the sample's file. Velocity
// shapes the level as a new assignment of it to the volume does, and pitch bend
// bends over the range of the "pitchBendRange" setting (its default: the tool
// reads no user settings). --voices sets the instrument's voice limit;
// --envelope puts an AHDSR on the group's volume (times in ms, the sustain
// level 0 to 1).

#include "app/BAppModule.h"
#include "app/InstrumentMaker.h"
#include "engine/patch/BVoiceLimit.h"
#include "formats/files/BAppSettings.h"

#include <fmt/core.h>

#include <algorithm>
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

// A:H:D:S:R, each a number not below 0, the sustain at most 1.
std::optional<VolumeEnvelopeSpec> parseEnvelope(std::string_view text)
{
    float values[5] = {};
    for (int i = 0; i < 5; ++i) {
        const size_t colon = i < 4 ? text.find(':') : text.size();
        if (colon == std::string_view::npos)
            return std::nullopt;
        const std::string_view field = text.substr(0, colon);
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), values[i]);
        if (field.empty() || error != std::errc() || end != field.data() + field.size() || !(values[i] >= 0.0f))
            return std::nullopt;
        text = text.substr(std::min(colon + 1, text.size()));
    }
    if (values[3] > 1.0f)
        return std::nullopt;
    return VolumeEnvelopeSpec{values[0], values[1], values[2], values[3], values[4]};
}

std::optional<int32_t> parseVoices(std::string_view text)
{
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > BVoiceLimit::kMaxVoices)
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    InstrumentSpec spec;
    int first = 1;
    for (; first + 1 < argc && std::string_view(argv[first]).starts_with("--"); first += 2) {
        const std::string_view option = argv[first];
        const std::string_view value = argv[first + 1];
        if (option == "--voices" && (spec.voiceLimit = parseVoices(value)))
            continue;
        if (option == "--envelope" && (spec.volumeEnvelope = parseEnvelope(value)))
            continue;
        fmt::print(stderr, "not an option with a valid value: {} {}\n", option, value);
        return 2;
    }
    if (argc - first < 3) {
        fmt::print(stderr, "usage: {} [--voices N] [--envelope A:H:D:S:R] OUT.qzi NAME SAMPLE.wav:ROOT:LOW:HIGH ...\n",
                   argv[0]);
        return 2;
    }
    spec.name = argv[first + 1];
    spec.velocityOnVolume = true;
    for (int i = first + 2; i < argc; ++i) {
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
    const bool made = MakeSampleInstrument(argv[first], spec, error);
    if (!made)
        fmt::print(stderr, "{}\n", error);
    module.ExitLibraries();
    return made ? 0 : 1;
}
