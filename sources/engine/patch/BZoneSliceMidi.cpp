// A zone's slices as a Standard MIDI File: one note a slice, in the rhythm of
// the recording.

#include "engine/patch/BZone.h"
#include "formats/files/BStagedFile.h"
#include "formats/files/StandardMidiFileWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zone_slice_midi {

constexpr uint16_t kTicksPerQuarter = 960;
// A length up to 127 fits one byte of a variable-length quantity, so the name event can write it
// directly.
constexpr size_t kMaxNameBytes = 127;
constexpr double kMaxQuarterMicroseconds = 0xFFFFFF;
constexpr int64_t kMaxDelta = kMaxMidiDelta;

// Slices beyond the end of the list get note 60. The clamp keeps the high bit clear, as a MIDI
// data byte requires.
uint8_t NoteOf(const std::vector<int16_t>& notes, size_t slice)
{
    return slice < notes.size() ? uint8_t(std::clamp<int16_t>(notes[slice], 0, 127)) : uint8_t(60);
}

} // namespace zone_slice_midi

// Markers are boundaries, so n markers give n - 1 notes. Returns the tempo used to turn time into
// ticks, or 0.0 when an argument is refused or the file cannot be written.
double BZone::ExportSlicesAsMidiFile(const BPath& path, const std::string& trackName, const std::vector<int16_t>& notes,
                                     int32_t numerator, int32_t denominator, float gapMs, double tempo) const
{
    using namespace zone_slice_midi;
    const int32_t markers = slices.GetCount();
    // The time signature event stores the denominator as a power of two, so 6/8 is written as 6
    // and 3; other denominators cannot be expressed.
    if (sample == nullptr || markers < 1 || numerator < 1 || numerator > 255 || denominator < 1 ||
        !std::has_single_bit(uint32_t(denominator)) || denominator > 128 || !std::isfinite(tempo) || tempo < 0.0)
        return 0.0;
    const double rate = sample->info.sampleRate;
    if (!(rate > 0.0))
        return 0.0;
    double fileTempoUsed = tempo;
    if (fileTempoUsed == 0.0 && fileTempo > 0.0f)
        fileTempoUsed = fileTempo;
    // With no tempo given or stored, the region is taken to last one bar: 4/4 over 2 seconds gives
    // 4 quarters in 1/30 minute, 120 BPM.
    if (fileTempoUsed == 0.0) {
        const double length = double(sample->info.frameCount) + sampleEnd - sampleStart;
        if (length > 0.0)
            fileTempoUsed = (numerator * 4.0 / denominator) / (length / rate / 60.0);
    }
    if (!(fileTempoUsed > 0.0) || !std::isfinite(fileTempoUsed))
        return 0.0;
    const float own = GetPlayingTempo();
    // Ticks follow the zone's playing tempo while the tempo event carries fileTempoUsed, so the
    // notes keep their place in the beat when the two differ.
    const double timingTempo = own > 0.0f && std::isfinite(own) ? double(own) : fileTempoUsed;

    std::vector<uint8_t> track;
    const size_t nameBytes = std::min(trackName.size(), kMaxNameBytes);
    // The header events, name and notes: one allocation for the usual file.
    track.reserve(32 + nameBytes + 12 * size_t(markers));
    track.insert(track.end(), {0x00, 0xFF, 0x03, uint8_t(nameBytes)});
    track.insert(track.end(), trackName.begin(), trackName.begin() + long(nameBytes));
    // Below about 3.58 BPM a quarter note takes more microseconds than the field holds.
    const auto quarter = uint32_t(std::clamp(std::floor(60000000.0 / fileTempoUsed), 1.0, kMaxQuarterMicroseconds));
    track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03});
    AppendBigEndian(track, quarter, 3);
    track.insert(track.end(), {0x00, 0xFF, 0x58, 0x04, uint8_t(numerator), uint8_t(std::countr_zero(uint32_t(denominator))),
                               0x18, 0x08});

    // 62.5 is 60000 ms divided by 960 ticks, so it must change along with kTicksPerQuarter. At 120
    // BPM this is 1.92 ticks per ms.
    const double ticksPerMs = timingTempo / 62.5;
    const auto gapTicks = int64_t(std::max(0.0, double(gapMs) * ticksPerMs + 0.5));
    int64_t previousEnd = 0;
    int64_t previousGap = 0;
    int64_t lastLength = 0;
    for (int32_t k = 0; k + 1 < markers; ++k) {
        const double position = slices.GetEntrySecond(k + 1);
        // Computed from the absolute position, so rounding does not add up from slice to slice:
        // 44100 frames at 44100 Hz and 120 BPM end at tick 1920. Clamping before the cast keeps
        // the conversion in range.
        const auto end = int64_t(std::clamp(ticksPerMs * position * 1000.0 / rate, 0.0, double(kMaxDelta)));
        // Boundaries run forward; a slice never gets a negative length.
        const int64_t length = std::max<int64_t>(0, end - previousEnd);
        // The gap leaves at least one tick of note, and never goes below 0.
        const int64_t gap = length - gapTicks < 1 ? std::max<int64_t>(0, length - 1) : gapTicks;
        const uint8_t note = NoteOf(notes, size_t(k));
        // The gap cut from the previous note is waited out here. A 1920-tick slice with a 19-tick
        // gap sounds for 1901 ticks, and the next note still starts at 1920.
        WriteVariableLengthQuantity(track, uint32_t(std::min(previousGap, kMaxDelta)));
        track.insert(track.end(), {0x90, note, 0x7F});
        WriteVariableLengthQuantity(track, uint32_t(std::min(length - gap, kMaxDelta)));
        track.insert(track.end(), {0x80, note, 0x00});
        // A marker that lies earlier than its predecessor must not pull the running end back, or
        // the next slice would come out too long.
        previousEnd = std::max(previousEnd, end);
        previousGap = gap;
        lastLength = length - gap;
    }
    WriteVariableLengthQuantity(track, uint32_t(std::min(lastLength, kMaxDelta)));
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    // The events are collected first because a track chunk states its byte length ahead of its
    // data.
    std::vector<uint8_t> file;
    AppendHeaderChunk(file, 0, 1, kTicksPerQuarter);
    AppendTrackChunk(file, track);

    BStagedFile staged(path, true);
    // Commit is reached only once the file is open and every byte has been written; a short write
    // counts as failure.
    if (!staged.Open() || staged.File().Write(file.data(), file.size()) != file.size() || !staged.Commit())
        return 0.0;
    return timingTempo;
}
