#pragma once
// An instrument over recorded notes, saved with the engine's own saver: one
// group, one zone per sample playing from its lowest to its highest key
// with the sample's pitch at its root key. Sample paths are stored relative
// to the instrument. Needs the application's libraries started.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct InstrumentZoneSpec {
    std::filesystem::path sample;
    int16_t root = 60;
    int16_t low = 0;
    int16_t high = 127;
};

// True when saved; otherwise what failed is in `error` and nothing is written.
bool MakeSampleInstrument(const std::filesystem::path& target, const std::string& name,
                          const std::vector<InstrumentZoneSpec>& zones, std::string& error);
