// A MIDI object's export area as a MIDI file: the area's events moved to its
// start and first track, the notes' offs added, spread over one track of the
// file per track number.
#include "engine/patch/BMidiObject.h"

#include "engine/sync/BAudioTaskQueue.h"
#include "formats/files/BMidiFile.h"
#include "formats/files/BPath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct ExportedEvent {
    int64_t position;
    int32_t track;
    uint32_t id;
    int32_t channel;
    int32_t command;
    int32_t byte1;
    int32_t byte2;
};

// Whole quarter notes and their part in the reader's 240000ths; the exact
// position beside them gives the deltas.
OV::MEDIA::BeatTickTime PositionOf(int64_t ticks)
{
    OV::MEDIA::BeatTickTime time;
    const double quarters = double(ticks) / BMidiObject::kTicksPerQuarter;
    time.position = quarters;
    if (quarters >= double(INT32_MAX)) {
        time.beats = INT32_MAX;
        return time;
    }
    constexpr int32_t kGrid = OV::MEDIA::BeatTickTime::kTicksPerBeat;
    int64_t whole = int64_t(std::trunc(quarters));
    int64_t fraction = std::llround((quarters - double(whole)) * kGrid);
    if (fraction >= kGrid) {
        whole += fraction / kGrid;
        fraction %= kGrid;
    } else if (fraction < 0) {
        whole -= 1;
        fraction += kGrid;
    }
    time.beats = int32_t(whole);
    time.ticks = int32_t(fraction);
    return time;
}

} // namespace

bool BMidiObject::ExportToMidiFile(const BPath& path, int32_t index, BAudioTaskQueue* queue, std::string& error) const
{
    if (index < 0 || size_t(index) >= areas.size() || storage == nullptr) {
        error = "no such MIDI export area";
        return false;
    }
    // Start, end, first and last track; a negative one leaves that side open.
    int32_t bounds[4] = {};
    std::vector<BMidiEvent> events;
    // Room for every record, so that the copy on the audio thread never allocates.
    events.reserve(storage->records.size());
    const auto copy = [&] {
        std::copy(std::begin(areas[size_t(index)].bounds), std::end(areas[size_t(index)].bounds), bounds);
        for (const BMidiEvent* e : storage->events)
            events.push_back(*e);
    };
    if (queue != nullptr) {
        // Scripts edit the events on the audio thread: they are taken between two blocks.
        BAudioTaskQueue::Task task(copy);
        try {
            queue->RunSync(task);
        } catch (const std::runtime_error&) {
            error = "the audio thread did not hand over the MIDI events";
            return false;
        }
    } else {
        copy();
    }
    const auto inside = [](int32_t value, int32_t low, int32_t high) {
        return (low < 0 || value >= low) && (high < 0 || value <= high);
    };
    std::vector<ExportedEvent> kept;
    kept.reserve(events.size() * 2);
    int32_t tracks = 1;
    for (const BMidiEvent& e : events) {
        const bool exported = e.kind == BMidiEvent::kNormal && e.command >= 0x80 && e.command <= 0xFF &&
                              e.byte1 >= 0 && e.byte1 <= 127 && e.byte2 >= 0 && e.byte2 <= 127 && e.channel >= 0 &&
                              e.channel <= 15 && e.track >= 0 && e.track <= 65535;
        if (!exported || !inside(e.position, bounds[0], bounds[1]) || !inside(e.track, bounds[2], bounds[3]))
            continue;
        const int64_t position = int64_t(e.position) - (bounds[0] > 0 ? bounds[0] : 0);
        const int32_t track = e.track - (bounds[2] > 0 ? bounds[2] : 0);
        const int32_t command = e.command & 0xF0;
        kept.push_back({position, track, uint32_t(e.id), e.channel, command, e.byte1, e.byte2});
        if (command == 0x90 && e.length >= 0)
            kept.push_back({position + e.length, track, uint32_t(e.id), e.channel, 0x80, e.byte1, e.byte2});
        tracks = std::max(tracks, track + 1);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const ExportedEvent& a, const ExportedEvent& b) {
        if (a.position != b.position)
            return a.position < b.position;
        return a.track != b.track ? a.track < b.track : a.id < b.id;
    });

    BMidiFile file;
    for (int32_t t = 0; t < tracks; ++t)
        file.tracks.push_back(std::make_unique<OV::MEDIA::MidiTrack>());
    for (const ExportedEvent& e : kept) {
        const auto status = uint32_t(e.command >= 0xF0 ? e.command : (e.command & 0xF0) | (e.channel & 0x0F));
        const uint32_t kind = status < 0xF0 ? 2u : 1u;
        const uint32_t message = kind << 28 | status << 16 | uint32_t(e.byte1 & 0x7F) << 8 | uint32_t(e.byte2 & 0x7F);
        // In position order already: each goes behind the ones not later.
        file.tracks[size_t(e.track)]->events.push_back({PositionOf(e.position), message});
    }
    return file.Write(path, error);
}
