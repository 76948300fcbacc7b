// Standard MIDI Files: the merged channel messages of every track in time
// order, and the same file as a MIDI object pairs its notes.

#include "BesideProgram.h"
#include "FuzzHarness.h"

#include "engine/patch/BMidiObject.h"
#include "formats/files/StandardMidiFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

void fuzz::Prepare() {}

// The songs of the render gate.
std::vector<fuzz::Seed> fuzz::Seeds()
{
    std::vector<Seed> seeds;
    // Directory order is unspecified, so a seed is known by its file name and not by its place in
    // the list.
    for (const auto& entry : std::filesystem::directory_iterator(testing_support::besideProgram(TESSARO_SOURCE_DIR) /
                                                                 "bench" / "render-gate"))
        if (entry.path().extension() == ".mid") {
            std::ifstream in(entry.path(), std::ios::binary);
            seeds.push_back({entry.path().filename().string(), {std::istreambuf_iterator<char>(in), {}}});
        }
    return seeds;
}

namespace {

void PairAsAMidiObject(const uint8_t* data, size_t size)
{
    std::vector<TrackMidiMessage> messages;
    uint32_t division = 0;
    std::string error;
    // This parser also has a record limit, so it may refuse a file the other one accepted; that
    // ends the check without a failure.
    if (!ParseStandardMidiFileTracks(data, size, size_t(BMidiObject::kMaxRecords), messages, division, error))
        return;
    BPoolVector<BMidiEvent> events(nullptr);
    for (const TrackMidiMessage& m : messages) {
        BMidiEvent& e = events.emplace_back();
        // Ticks are 64-bit and positions 32-bit: a tick of 5000000000 is held at 2147483647
        // instead of wrapping to some earlier or negative position. The order of messages
        // survives, with late ones sharing the last position.
        e.position = int32_t(std::min<uint64_t>(m.tick, INT32_MAX));
        e.track = int32_t(m.track);
        // Status 0x93 splits into channel 3 and command 0x90.
        e.channel = m.status & 0x0F;
        e.command = m.status & 0xF0;
        e.byte1 = m.data1;
        e.byte2 = m.data2;
    }
    const int32_t kept = BMidiObject::PairNoteEvents(events);
    // `PairNoteEvents` edits the vector in place, and the count it returns has to agree with the
    // size it leaves.
    fuzz::Require(kept >= 0 && size_t(kept) == events.size() && events.size() <= messages.size(),
                  "pairing keeps a part of the events");
    // 128 is the note-off command 0x80, and -1 is the lowest length accepted.
    for (const BMidiEvent& e : events)
        fuzz::Require(e.command != 128 && e.length >= -1, "offs are gone and lengths run forward");
}

} // namespace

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
        // `last` starts at 0, so this also refuses a negative first time. Equal times are allowed,
        // as in a chord.
        fuzz::Require(std::isfinite(m.seconds) && m.seconds >= last, "messages in time order from 0");
        last = m.seconds;
        fuzz::Require(m.status >= 0x80 && m.status < 0xF0, "only channel messages");
        fuzz::Require(m.data1 < 0x80 && m.data2 < 0x80, "data bytes below 0x80");
        const uint8_t kind = m.status & 0xF0;
        // Program change and channel pressure carry one data byte, so the second field must be 0:
        // status 0xC5 has kind 0xC0 and falls under this rule.
        fuzz::Require((kind != 0xC0 && kind != 0xD0) || m.data2 == 0, "two-byte messages have no second data byte");
    }
    PairAsAMidiObject(data, size);
    return 0;
}
