#include "formats/files/BMidiFile.h"

#include "formats/files/BPath.h"
#include "formats/files/BStagedFile.h"
#include "formats/files/StandardMidiFileWriter.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>

namespace {

// One track chunk's body. Every delta is measured from the sum of the deltas
// before it, so rounding never drifts.
class TrackBody {
public:
    TrackBody(std::vector<uint8_t>& out, std::string& error) : out_(out), error_(error) {}

    // The delta from what was written to `quarters`; false, with the reason,
    // when it does not fit.
    bool DeltaTo(double quarters)
    {
        const double ticks = std::round((quarters - double(written_) / BMidiFile::kDivision) * BMidiFile::kDivision);
        const double delta = ticks > 0.0 ? ticks : 0.0;
        if (delta > double(kMaxMidiDelta)) {
            error_ = fmt::format("a gap of {} ticks is longer than a MIDI file holds ({} at most)", delta,
                                 kMaxMidiDelta);
            return false;
        }
        WriteVariableLengthQuantity(out_, uint32_t(delta));
        written_ += int64_t(delta);
        return true;
    }
    // Seven-bit text only (another one is written empty), at most 127 bytes.
    void Text(uint8_t kind, const std::string& text)
    {
        bool plain = true;
        for (const unsigned char c : text)
            plain = plain && c >= 1 && c <= 127;
        const size_t length = plain ? std::min<size_t>(text.size(), 127) : 0;
        out_.insert(out_.end(), {0xFF, kind, uint8_t(length)});
        out_.insert(out_.end(), text.begin(), text.begin() + std::ptrdiff_t(length));
    }
    void Bytes(std::initializer_list<uint8_t> bytes) { out_.insert(out_.end(), bytes); }

private:
    std::vector<uint8_t>& out_;
    std::string& error_;
    int64_t written_ = 0;
};

bool IsWritten(const OV::MEDIA::MidiMessageEvent& event) { return event.status() >= 0x80 && event.status() < 0xF0; }

bool EncodeConductor(const BMidiFile& file, std::vector<uint8_t>& body, std::string& error)
{
    TrackBody track(body, error);
    if (!file.copyright.empty()) {
        track.DeltaTo(0.0);
        track.Text(0x02, file.copyright);
    }
    for (const OV::MEDIA::TimedText& text : file.texts) {
        track.DeltaTo(0.0);
        track.Text(0x03, text.text);
    }
    if (file.texts.empty()) {
        track.DeltaTo(0.0);
        track.Text(0x03, BMidiFile::kGeneratorText);
    }
    float tempo = 0.0f;
    for (const OV::MEDIA::TempoMeterEvent& entry : file.tempoMeter) {
        if (entry.tempo != tempo && entry.tempo > 0.0f) {
            if (!track.DeltaTo(entry.time.position))
                return false;
            // Three bytes hold it: slower than about 3.6 a minute is the slowest.
            const auto micros = uint32_t(std::min(std::lround(60000000.0f / entry.tempo), 0xFFFFFFL));
            track.Bytes({0xFF, 0x51, 0x03, uint8_t(micros >> 16), uint8_t(micros >> 8), uint8_t(micros)});
            tempo = entry.tempo;
        }
        if (!track.DeltaTo(entry.time.position))
            return false;
        const auto power = uint8_t(entry.denominator > 0 ? std::ilogb(double(entry.denominator)) : 0);
        track.Bytes({0xFF, 0x58, 0x04, entry.numerator, power, 24, 8});
    }
    track.Bytes({0x00, 0xFF, 0x2F, 0x00});
    return true;
}

bool EncodeTrack(const OV::MEDIA::MidiTrack& source, std::vector<uint8_t>& body, std::string& error)
{
    TrackBody track(body, error);
    const auto& events = source.events;
    // The names stand at the first written event, each behind its one delta.
    size_t next = 0;
    while (next < events.size() && !IsWritten(events[next]))
        ++next;
    const double first = next < events.size() ? events[next].time.position : 0.0;
    if (!track.DeltaTo(first))
        return false;
    if (!source.name.empty()) {
        track.Text(0x03, source.name);
        track.DeltaTo(first);
    }
    if (!source.instrument.empty()) {
        track.Text(0x04, source.instrument);
        track.DeltaTo(first);
    }
    int32_t runningStatus = -1;
    while (next < events.size()) {
        const OV::MEDIA::MidiMessageEvent& event = events[next];
        const uint8_t status = event.status();
        if (status != runningStatus)
            body.push_back(status);
        runningStatus = status;
        body.push_back(uint8_t(event.data1() & 0x7F));
        if ((status & 0xF0) != 0xC0 && (status & 0xF0) != 0xD0)
            body.push_back(uint8_t(event.data2() & 0x7F));
        // Events the file does not hold give no delta of their own.
        do
            ++next;
        while (next < events.size() && !IsWritten(events[next]));
        double end = source.end.position;
        if (next == events.size() && !events.empty())
            end = std::max(end, events.back().time.position);
        if (!track.DeltaTo(next < events.size() ? events[next].time.position : end))
            return false;
    }
    track.Bytes({0xFF, 0x2F, 0x00});
    return true;
}

} // namespace

bool BMidiFile::Encode(std::vector<uint8_t>& out, std::string& error) const
{
    out.clear();
    if (tracks.size() + 1 > kMaxMidiTrackChunks) {
        error = fmt::format("{} tracks are more than a MIDI file holds ({} at most)", tracks.size(),
                            kMaxMidiTrackChunks - 1);
        return false;
    }
    AppendHeaderChunk(out, 1, uint16_t(tracks.size() + 1), kDivision);
    std::vector<uint8_t> body;
    if (!EncodeConductor(*this, body, error))
        return false;
    AppendTrackChunk(out, body);
    for (const auto& track : tracks) {
        body.clear();
        if (track == nullptr || !EncodeTrack(*track, body, error))
            return false;
        AppendTrackChunk(out, body);
    }
    return true;
}

bool BMidiFile::Write(const BPath& path, std::string& error) const
{
    std::vector<uint8_t> bytes;
    if (!path.IsFile()) {
        error = "the MIDI file's path names no file";
        return false;
    }
    if (!Encode(bytes, error))
        return false;
    BStagedFile staged(path, true);
    if (staged.Open() && staged.File().Write(bytes.data(), bytes.size()) == bytes.size() && staged.Commit())
        return true;
    error = "the MIDI file could not be written";
    return false;
}
