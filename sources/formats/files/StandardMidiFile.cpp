/*
 * Turns a parsed MIDI file into flat message lists, either by track and grid tick or in seconds.
 * The public functions clear the output, load a MidiFile from memory or from a path, and hand it
 * to TrackMessagesOf or TimedMessagesOf. The timed view is built on the ticked one, so both keep
 * the same message order. After a failed load the list is empty and the error text is set.
 */
#include "formats/files/StandardMidiFile.h"

#include "formats/files/MidiFile.h"
#include "gp/FilePath.h"
#include "gp/MemoryStream.h"

#include <algorithm>

namespace {

using OV::MEDIA::MidiFile;

void TrackMessagesOf(const MidiFile& file, std::vector<TrackMidiMessage>& messages)
{
    messages.clear();
    // A first chunk without messages is the conductor track (tempo, meter and
    // texts) and takes no number. Empty tracks after it keep theirs, so that an
    // exported file reads back on the tracks it was written from.
    const uint32_t conductor = !file.tracks.empty() && file.tracks.front()->chunk != 0 ? 1 : 0;
    // With messages in chunks 1 and 3, `conductor` is 1 and the tracks are numbered 0 and 2.
    for (const auto& track : file.tracks)
        for (const OV::MEDIA::MidiMessageEvent& e : track->events)
            messages.push_back({track->chunk - conductor, uint64_t(e.time.units()), e.status(), e.data1(), e.data2()});
    // Tracks in file order at the same time.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const TrackMidiMessage& a, const TrackMidiMessage& b) { return a.tick < b.tick; });
}

// Seconds through the tempo changes of every track: the tempo in force at each time.
void TimedMessagesOf(const MidiFile& file, std::vector<TimedMidiMessage>& messages)
{
    std::vector<TrackMidiMessage> ticked;
    TrackMessagesOf(file, ticked);
    std::vector<OV::MEDIA::TempoMeterEvent> tempos;
    // Entries without a positive tempo are dropped, as the tempo is a divisor below.
    for (const OV::MEDIA::TempoMeterEvent& t : file.tempoMeter)
        if (t.tempo > 0.0f)
            tempos.push_back(t);
    // The sort is stable, so of two changes at the same time the one listed later stays in force.
    std::stable_sort(tempos.begin(), tempos.end(), [](const auto& a, const auto& b) {
        return a.time.units() < b.time.units();
    });
    constexpr double kUnitsPerQuarter = MidiFile::kGridDivision;
    int64_t segmentUnits = 0;
    double segmentSeconds = 0.0;
    // 120 quarters a minute, the format's default until the first tempo change.
    double quarterSeconds = 0.5;
    auto next = tempos.begin();
    messages.clear();
    messages.reserve(ticked.size());
    // Both lists are in time order, so `next` just moves forward and one pass serves the whole
    // file.
    for (const TrackMidiMessage& m : ticked) {
        // Closes a segment at each tempo change up to the message; a change at the message's own
        // tick already counts. Take tempo 60 at unit 480000 and a message at 720000: the first
        // segment lasts 480000 * 0.5 / 240000 = 1 second, the rest 240000 * 1.0 / 240000 = 1
        // second, so the message falls at 2 seconds.
        for (; next != tempos.end() && uint64_t(next->time.units()) <= m.tick; ++next) {
            segmentSeconds += double(next->time.units() - segmentUnits) * quarterSeconds / kUnitsPerQuarter;
            segmentUnits = next->time.units();
            quarterSeconds = 60.0 / double(next->tempo);
        }
        const double seconds = segmentSeconds + double(int64_t(m.tick) - segmentUnits) * quarterSeconds / kUnitsPerQuarter;
        messages.push_back({seconds, m.status, m.data1, m.data2});
    }
}

bool ParseBytes(const uint8_t* bytes, size_t size, MidiFile& file, std::string& error)
{
    OV::GP::MemoryStream stream;
    if (!stream.openConstBuffer(bytes, size) || !file.read(stream)) {
        // The general text covers a failure for which the reader has left no message, such as a
        // buffer that could not be opened.
        error = file.error().empty() ? "not a Standard MIDI File" : file.error();
        return false;
    }
    return true;
}

bool ReadPath(const std::filesystem::path& path, MidiFile& file, std::string& error)
{
    if (!file.readFile(OV::GP::FilePath(path.string()))) {
        error = path.string() + ": " + file.error();
        return false;
    }
    return true;
}

} // namespace

bool ParseStandardMidiFileTracks(const uint8_t* bytes, size_t size, size_t maxMessages,
                                 std::vector<TrackMidiMessage>& messages, uint32_t& ticksPerQuarter,
                                 std::string& error)
{
    MidiFile file;
    // Set before parsing, because the limit acts while the file is being read.
    file.setMessageLimit(maxMessages);
    messages.clear();
    if (!ParseBytes(bytes, size, file, error))
        return false;
    TrackMessagesOf(file, messages);
    // Ticks are on the reader's grid, so this is the same constant for every file, not the
    // division in the file's header. It is left untouched on failure.
    ticksPerQuarter = MidiFile::kGridDivision;
    return true;
}

bool ReadStandardMidiFileTracks(const std::filesystem::path& path, size_t maxMessages,
                                std::vector<TrackMidiMessage>& messages, uint32_t& ticksPerQuarter,
                                std::string& error)
{
    MidiFile file;
    file.setMessageLimit(maxMessages);
    messages.clear();
    if (!ReadPath(path, file, error))
        return false;
    TrackMessagesOf(file, messages);
    ticksPerQuarter = MidiFile::kGridDivision;
    return true;
}

bool ParseStandardMidiFile(const uint8_t* bytes, size_t size, std::vector<TimedMidiMessage>& messages,
                           std::string& error)
{
    // No message limit is set for the timed view, unlike the track functions above.
    MidiFile file;
    messages.clear();
    if (!ParseBytes(bytes, size, file, error))
        return false;
    TimedMessagesOf(file, messages);
    return true;
}

bool ReadStandardMidiFile(const std::filesystem::path& path, std::vector<TimedMidiMessage>& messages,
                          std::string& error)
{
    MidiFile file;
    messages.clear();
    if (!ReadPath(path, file, error))
        return false;
    TimedMessagesOf(file, messages);
    return true;
}
