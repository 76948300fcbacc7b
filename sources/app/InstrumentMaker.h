#pragma once
// An instrument over recorded notes, saved with the engine's own saver. It
// starts as the engine's default instrument (one group, the default volume)
// and gets one zone per sample playing from its lowest to its highest key and
// velocity with the sample's pitch at its root key, plus the modulation the
// description asks for. Sample paths are stored relative to the instrument.
// Needs the application's libraries started; runs on the calling thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct InstrumentLoopSpec {
    int32_t start = 0;  // frames
    int32_t length = 0; // frames
    int32_t crossfade = 0;
    bool alternating = false;
};

struct InstrumentZoneSpec {
    std::filesystem::path sample;
    int16_t root = 60;
    int16_t low = 0;
    int16_t high = 127;
    int16_t lowVelocity = 1;
    int16_t highVelocity = 127;
    // Played until the sample's end, endlessly.
    std::optional<InstrumentLoopSpec> loop;
};

struct VolumeEnvelopeSpec {
    float attackMs = 0.0f;
    float holdMs = 0.0f;
    float decayMs = 0.0f;
    float sustain = 1.0f;
    float releaseMs = 0.0f;
};

struct InstrumentSpec {
    std::string name;
    std::vector<InstrumentZoneSpec> zones;
    // Velocity on the volume at a new assignment's intensity.
    bool velocityOnVolume = false;
    // Pitch bend on the pitch: semitones at full bend, none at 0.
    float pitchBendSemitones = 0.0f;
    std::optional<VolumeEnvelopeSpec> volumeEnvelope;
    bool streamFromDisk = false;
    // The group plays its zones' samples as wavetables of 2048-frame cycles.
    bool wavetable = false;
    // The instrument's master volume (a gain); the default instrument's when absent.
    std::optional<float> masterVolume;
    std::optional<int32_t> voiceLimit;
    // A filter of this type in the group's first insert slot, at cutoff 0.5
    // and resonance 0.3.
    std::optional<int32_t> groupFilter;
    // An effect of this type, at its defaults, in the group's second insert slot.
    std::optional<int32_t> groupEffect;
    // A convolution of this impulse file in the instrument's first insert
    // slot, its volume envelope on and Auto Gain off; none when empty.
    std::filesystem::path insertImpulse;
    // Where the group plays: 1024 + n into the instrument's bus n.
    std::optional<int32_t> groupOutput;
    // A 5 Hz sine LFO at intensity 0.2 on this modulation target (6 pitch, 2
    // volume, 27 the group filter's cutoff).
    std::optional<int32_t> lfoTarget;
    // The multi-stage envelope at its defaults on the volume.
    bool flexEnvelopeOnVolume = false;
    // Each sample is named to the zone by its path relative to the current
    // folder, as a user typing a short path would.
    bool relativeSamplePaths = false;
    // The text of the instrument's first script slot; none when empty.
    std::string script;
    // The installed library the instrument belongs to (its coded id).
    uint32_t libraryId = 0;
    // The sound information the database reads.
    std::string vendor;
    std::string author;
    std::set<std::string> attributes;
};

// True when saved; otherwise what failed is in `error` and nothing is written.
bool MakeSampleInstrument(const std::filesystem::path& target, const InstrumentSpec& spec, std::string& error);
