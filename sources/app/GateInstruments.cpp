/*
 * Generates tones, writes them as WAV files and describes an instrument over them for
 * MakeSampleInstrument to save. BuildGateInstrument reads the name and options, makes the folders,
 * and has AddLayers or AddStreamedTone write the samples and fill in the zones. The samples must
 * be on disk before the maker runs, because it loads them. A failed step ends the build with its
 * reason in the error text, and files written before it stay.
 */
#include "app/GateInstruments.h"

#include "app/InstrumentMaker.h"
#include "engine/patch/SampleFileWriter.h"
#include "formats/files/BFile.h"
#include "formats/files/BPath.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kPcm16 = 2;

// An option that was not given stays empty, which leaves the default instrument's own setting in
// place.
struct Options {
    std::string name;
    std::optional<float> volume;
    std::optional<int32_t> voices;
    std::optional<int32_t> filter;
    std::optional<int32_t> lfo;
    bool relative = false;
};

template <class T>
bool ParseNumber(std::string_view text, T& value)
{
    // The whole text has to be the number: "12" passes, while "12x", an empty text and a value too
    // large for T fail.
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc() && end == text.data() + text.size();
}

bool ParseOptions(std::string_view spec, Options& options, std::string& error)
{
    // "layers:volume=0.5:relative" gives the name "layers" and then two options. Without a colon
    // the name is the whole text and the loop is skipped.
    size_t colon = spec.find(':');
    options.name = std::string(spec.substr(0, colon));
    while (colon != std::string_view::npos) {
        // The position counts from the start of the shortened text, so the next colon is searched
        // for after each cut. A colon at the very end leaves an empty option, which is refused.
        spec.remove_prefix(colon + 1);
        colon = spec.find(':');
        const std::string_view option = spec.substr(0, colon);
        float volume = 0.0f;
        int32_t voices = 0;
        int32_t filter = 0;
        int32_t lfo = 0;
        if (option == "relative")
            options.relative = true;
        else if (option.starts_with("volume=") && ParseNumber(option.substr(7), volume))
            options.volume = volume;
        else if (option.starts_with("voices=") && ParseNumber(option.substr(7), voices))
            options.voices = voices;
        else if (option.starts_with("filter=") && ParseNumber(option.substr(7), filter))
            options.filter = filter;
        else if (option.starts_with("lfo=") && ParseNumber(option.substr(4), lfo))
            options.lfo = lfo;
        else {
            // A known option with a bad number, such as "voices=abc", ends here too, because
            // parsing the number is part of each condition.
            error = "unknown instrument option " + std::string(option);
            return false;
        }
    }
    return true;
}

bool WriteMonoWav(const std::filesystem::path& path, const std::vector<float>& frames, std::string& error)
{
    BFile file;
    // The steps run in this order and stop at the first failure. Closing is checked as well, since
    // the file counts as written only after that.
    if (file.Open(BPath::FromFileSystemPath(path), true, true, BFileBase::kAnyType, nullptr, nullptr) != 0 ||
        WriteWavFile(file, frames.data(), 1, int64_t(frames.size()), kRate, kPcm16) != 0 || file.Close() != 0) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// A tone of exactly `period` frames after a short inharmonic attack, so that
// a loop of whole periods past the attack is seamless; each layer has its own
// partials.
std::vector<float> LayerTone(int32_t period, int32_t layer, int32_t frames)
{
    // Entry k is the strength of harmonic k + 1, and a zero leaves that harmonic out, so the third
    // layer has only odd ones. The layer number is used as an index and must be 0 to 2.
    static const std::vector<double> kPartials[3] = {
        {1.0, 0.15},
        {1.0, 0.5, 0.33, 0.25, 0.2, 0.17},
        {1.0, 0.0, 0.33, 0.0, 0.2, 0.0, 0.14},
    };
    const std::vector<double>& partials = kPartials[layer];
    // Dividing by the sum of the strengths keeps the periodic part within 1, so with the attack
    // the tone stays within 0.45 * 1.5 = 0.675 and cannot clip.
    double norm = 0.0;
    for (double a : partials)
        norm += a;
    std::vector<float> tone(static_cast<size_t>(frames));
    for (int32_t f = 0; f < frames; ++f) {
        // The remainder makes each period compute the very same values, so rounding cannot drift
        // between the two ends of a loop.
        const double phase = 2.0 * std::numbers::pi * double(f % period) / double(period);
        double periodic = 0.0;
        for (size_t k = 0; k < partials.size(); ++k)
            periodic += partials[k] * std::sin(double(k + 1) * phase);
        // The attack fades with a time constant of 2205 frames, 50 ms. At frame 22000 its factor
        // is about 0.00005, which leaves it below half a 16-bit step.
        const double attack = std::exp(-double(f) / 2205.0) * std::sin(2.0 * std::numbers::pi * 2.76 * f / period);
        tone[size_t(f)] = float(0.45 * (periodic / norm + 0.5 * attack));
    }
    return tone;
}

// Rises an octave from 200 Hz over its length, so that any block read out of
// place is heard.
std::vector<float> GlidingTone(int32_t frames)
{
    std::vector<float> tone(static_cast<size_t>(frames));
    double phase = 0.0;
    for (int32_t f = 0; f < frames; ++f) {
        tone[size_t(f)] = float(0.4 * std::sin(phase) + 0.12 * std::sin(2.0 * phase));
        // The phase is summed frame by frame because the pitch keeps changing: 200 Hz at the
        // start, about 283 Hz halfway, close to 400 Hz at the end.
        phase += 2.0 * std::numbers::pi * 200.0 * std::exp2(double(f) / frames) / kRate;
    }
    return tone;
}

bool AddLayers(const std::filesystem::path& samples, InstrumentSpec& spec, std::string& error)
{
    struct KeyRange {
        int16_t low, high, root;
        int32_t period;
    };
    // The two ranges cover all keys without overlap. A period of 200 frames is 220.5 Hz, close to
    // key 57, and 100 frames is 441 Hz, close to key 69.
    const KeyRange ranges[] = {{0, 59, 57, 200}, {60, 127, 69, 100}};
    // The layers meet without gap or overlap, so a key and a velocity from 1 to 127 pick exactly
    // one zone.
    const int16_t lowVelocity[3] = {1, 51, 101};
    const int16_t highVelocity[3] = {50, 100, 127};
    constexpr int32_t kFrames = kRate * 3 / 2;
    for (const KeyRange& range : ranges) {
        for (int32_t layer = 0; layer < 3; ++layer) {
            const std::filesystem::path path =
                samples / ("layer" + std::to_string(layer) + "-" + std::to_string(range.root) + ".wav");
            if (!WriteMonoWav(path, LayerTone(range.period, layer, kFrames), error))
                return false;
            InstrumentZoneSpec& zone = spec.zones.emplace_back();
            zone.sample = path;
            zone.root = range.root;
            zone.low = range.low;
            zone.high = range.high;
            zone.lowVelocity = lowVelocity[layer];
            zone.highVelocity = highVelocity[layer];
            InstrumentLoopSpec& loop = zone.loop.emplace();
            // Start and length are whole periods of both tones: 22000 is 110 periods of 200 frames
            // or 220 of 100, and 4000 is 20 or 40. The loop ends at frame 26000, well inside the
            // 66150 frames of the sample. Changing a period means checking these numbers again.
            loop.start = 22000;
            loop.length = 4000;
            loop.crossfade = layer == 1 ? 800 : 0;
            loop.alternating = layer == 2;
        }
    }
    spec.velocityOnVolume = true;
    spec.pitchBendSemitones = 2.0f;
    // The values go by position: attack, hold, decay, sustain level, release.
    spec.volumeEnvelope = VolumeEnvelopeSpec{100.0f, 50.0f, 200.0f, 0.5f, 300.0f};
    return true;
}

bool AddStreamedTone(const std::filesystem::path& samples, InstrumentSpec& spec, std::string& error)
{
    const std::filesystem::path path = samples / "glide.wav";
    if (!WriteMonoWav(path, GlidingTone(kRate * 10), error))
        return false;
    // The zone keeps its defaults: every key, root 60 and no loop.
    spec.zones.emplace_back().sample = path;
    spec.velocityOnVolume = true;
    spec.streamFromDisk = true;
    return true;
}

// The current folder for the life of the scope.
class FolderScope {
public:
    // The old folder is stored before the change. If the change throws, the destructor does not
    // run and the current folder is still the old one. The current folder belongs to the whole
    // process, so other threads see the change too.
    explicit FolderScope(const std::filesystem::path& folder) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~FolderScope()
    {
        // The error is dropped because an exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    // A copy would set the old folder a second time, at the end of its own life.
    FolderScope(const FolderScope&) = delete;
    FolderScope& operator=(const FolderScope&) = delete;

private:
    std::filesystem::path previous_;
};

} // namespace

bool BuildGateInstrument(const std::string& spec, const std::filesystem::path& folder,
                         std::filesystem::path& instrument, std::string& error)
{
    Options options;
    if (!ParseOptions(spec, options, error))
        return false;
    // The samples beside the instrument's own folder, so that a path relative
    // to the current folder is not one relative to the instrument.
    const std::filesystem::path samples = folder / "samples";
    const std::filesystem::path instruments = folder / "instrument";
    std::error_code failure;
    std::filesystem::create_directories(samples, failure);
    std::filesystem::create_directories(instruments, failure);
    if (failure) {
        error = "cannot make the folders in " + folder.string();
        return false;
    }
    InstrumentSpec made;
    made.name = options.name;
    made.masterVolume = options.volume;
    made.voiceLimit = options.voices;
    made.groupFilter = options.filter;
    made.lfoTarget = options.lfo;
    made.relativeSamplePaths = options.relative;
    if (options.name == "layers") {
        if (!AddLayers(samples, made, error))
            return false;
    } else if (options.name == "streamed") {
        if (!AddStreamedTone(samples, made, error))
            return false;
    } else {
        error = "no built-in instrument " + options.name;
        return false;
    }
    instrument = instruments / (options.name + ".qzi");
    // The object needs its name: it has to last until the maker has returned, and a nameless one
    // would restore the folder at once.
    FolderScope here(folder);
    return MakeSampleInstrument(instrument, made, error);
}
