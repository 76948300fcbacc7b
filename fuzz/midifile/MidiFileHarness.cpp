// Standard MIDI Files: the merged channel messages of every track in time order.

#include "BesideProgram.h"
#include "FuzzHarness.h"

#include "formats/files/StandardMidiFile.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

void fuzz::Prepare() {}

// The songs of the render gate.
std::vector<fuzz::Seed> fuzz::Seeds()
{
    std::vector<Seed> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(testing_support::besideProgram(TESSARO_SOURCE_DIR) /
                                                                 "bench" / "render-gate"))
        if (entry.path().extension() == ".mid") {
            std::ifstream in(entry.path(), std::ios::binary);
            seeds.push_back({entry.path().filename().string(), {std::istreambuf_iterator<char>(in), {}}});
        }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<TimedMidiMessage> messages;
    std::string error;
    bool read = false;
    {
        fuzz::AllocationBound bound(size, 64, 4096);
        read = ParseStandardMidiFile(data, size, messages, error);
    }
    if (!read) {
        fuzz::Require(!error.empty(), "a refused file says what is wrong");
        return 0;
    }
    double last = 0.0;
    for (const TimedMidiMessage& m : messages) {
        fuzz::Require(std::isfinite(m.seconds) && m.seconds >= last, "messages in time order from 0");
        last = m.seconds;
        fuzz::Require(m.status >= 0x80 && m.status < 0xF0, "only channel messages");
        fuzz::Require(m.data1 < 0x80 && m.data2 < 0x80, "data bytes below 0x80");
        const uint8_t kind = m.status & 0xF0;
        fuzz::Require((kind != 0xC0 && kind != 0xD0) || m.data2 == 0, "two-byte messages have no second data byte");
    }
    return 0;
}
