#include "formats/files/MidiFile.h"

#include "gp/FilePath.h"
#include "gp/FileStream.h"
#include "gp/Stream.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace OV::MEDIA {

namespace {

constexpr int32_t kBigEndianOrder = std::endian::native == std::endian::big ? OV::GP::Stream::kNativeOrder : 0;
constexpr uint32_t kChannelClass = 2u << 28;
constexpr uint8_t kMaxDenominatorExponent = 7;

// The stream's order is the caller's again on every way out.
class ByteOrderScope {
public:
    explicit ByteOrderScope(OV::GP::Stream& stream) : stream_(stream), saved_(stream.byteOrder())
    {
        stream.setByteOrder(kBigEndianOrder);
    }
    ~ByteOrderScope() { stream_.setByteOrder(saved_); }
    ByteOrderScope(const ByteOrderScope&) = delete;
    ByteOrderScope& operator=(const ByteOrderScope&) = delete;

private:
    OV::GP::Stream& stream_;
    int32_t saved_;
};

bool Failed(OV::GP::Stream& stream)
{
    const OV::GP::IStorage* storage = stream.storage();
    return storage == nullptr || storage->state() == OV::GP::kStateClosed || storage->state() == OV::GP::kStateError;
}

// 2 for 0xC0..0xDF, 3 for the other channel statuses, 0 for anything else.
int MessageLength(uint8_t status)
{
    if (status < 0x80 || status > 0xEF)
        return 0;
    return status >= 0xC0 && status <= 0xDF ? 2 : 3;
}

// Invalid UTF-8 becomes '?', byte by byte; the length never changes.
void RepairUtf8(std::string& text)
{
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        const auto lead = uint8_t(text[i]);
        size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                                        : (lead & 0xF8) == 0xF0 ? 4 : 0;
        bool valid = length != 0 && i + length <= size;
        for (size_t k = 1; valid && k < length; ++k)
            valid = (uint8_t(text[i + k]) & 0xC0) == 0x80;
        if (!valid) {
            text[i++] = '?';
            continue;
        }
        i += length;
    }
}

bool Skip(OV::GP::Stream& stream, uint64_t count)
{
    uint8_t scratch[512];
    while (count > 0) {
        const uint64_t piece = count < sizeof scratch ? count : sizeof scratch;
        if (stream.readBytes(scratch, piece) != piece)
            return false;
        count -= piece;
    }
    return true;
}

} // namespace

bool BeatTickTime::advance(int64_t units)
{
    const int64_t total = int64_t(ticks) + units;
    const int64_t newBeats = int64_t(beats) + total / kTicksPerBeat;
    if (newBeats > INT32_MAX)
        return false;
    beats = int32_t(newBeats);
    ticks = int32_t(total % kTicksPerBeat);
    position = ticks * 4.166666666666667e-6 + beats;
    return true;
}

// One track chunk: every read is counted against the chunk's length, so
// nothing is read past it and no length in the data is trusted beyond it.
struct MidiFile::TrackReader {
    TrackReader(MidiFile& owner, OV::GP::Stream& from, uint64_t length, uint32_t index)
        : file(owner), stream(from), left(length), chunk(index)
    {
    }

    MidiFile& file;
    OV::GP::Stream& stream;
    uint64_t left;
    uint32_t chunk;
    float scale = 1.0f;
    BeatTickTime time;
    uint8_t running = 0;
    bool ended = false;
    std::unique_ptr<MidiTrack> track;

    bool take(uint64_t count)
    {
        if (count > left)
            return false;
        left -= count;
        return true;
    }
    bool byte(uint8_t& value)
    {
        if (!take(1))
            return false;
        value = stream.readUInt8();
        return !Failed(stream);
    }
    bool variable(uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b = 0;
            if (!byte(b))
                return false;
            value = value * 128 + (b & 0x7Fu);
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }
    bool text(uint32_t length, std::string& out)
    {
        // The length is checked against the chunk before anything is allocated.
        if (!take(length))
            return false;
        out.assign(length, '\0');
        if (stream.readBytes(out.data(), length) != length)
            return false;
        RepairUtf8(out);
        return true;
    }
    MidiTrack& trackObject()
    {
        if (!track) {
            track = std::make_unique<MidiTrack>();
            track->chunk = chunk;
        }
        return *track;
    }
    TempoMeterEvent& tempoNodeAtTime()
    {
        if (file.tempoMeter.empty() || !(file.tempoMeter.back().time == time))
            file.tempoMeter.push_back(TempoMeterEvent{time});
        return file.tempoMeter.back();
    }
    int64_t scaled(uint32_t delta) const
    {
        if (file.division == kGridDivision)
            return delta;
        return int64_t(std::nearbyint(float(delta) * scale));
    }

    bool metaEvent();
    bool message(uint8_t first);
    bool run();
};

bool MidiFile::TrackReader::metaEvent()
{
    uint8_t type = 0;
    uint32_t length = 0;
    if (!byte(type) || !variable(length))
        return file.fail("a meta event runs past the end of its track");
    if (type == 0x2F) {
        if (track) {
            track->end = time;
            ended = true;
        }
        // Whatever follows the end in the chunk is skipped with the chunk.
        return true;
    }
    switch (type) {
    case 0x01:
    case 0x05:
    case 0x06:
    case 0x07: {
        TimedText entry{time, {}};
        if (!text(length, entry.text))
            return file.fail("a text runs past the end of its track");
        auto& list = type == 0x01 ? file.texts : type == 0x05 ? file.lyrics : type == 0x06 ? file.markers : file.cuePoints;
        list.push_back(std::move(entry));
        return true;
    }
    case 0x02: return text(length, file.copyright) || file.fail("a text runs past the end of its track");
    case 0x03: return text(length, trackObject().name) || file.fail("a text runs past the end of its track");
    case 0x04: return text(length, trackObject().instrument) || file.fail("a text runs past the end of its track");
    case 0x51:
        // A tempo of another length than 3 is skipped whole, keeping the events after it in step.
        if (length == 3) {
            uint8_t b[3] = {};
            if (!byte(b[0]) || !byte(b[1]) || !byte(b[2]))
                return file.fail("a tempo runs past the end of its track");
            const int32_t microseconds = (int32_t(b[0]) << 16) | (int32_t(b[1]) << 8) | b[2];
            if (microseconds == 0)
                return file.fail("a tempo of zero");
            tempoNodeAtTime().tempo = float(60000000.0 / microseconds);
            return true;
        }
        break;
    case 0x58:
        if (length == 4) {
            uint8_t b[4] = {};
            if (!byte(b[0]) || !byte(b[1]) || !byte(b[2]) || !byte(b[3]))
                return file.fail("a time signature runs past the end of its track");
            TempoMeterEvent& node = tempoNodeAtTime();
            if (b[0] != 0)
                node.numerator = b[0];
            // Past 2^7 the denominator no longer fits its byte.
            node.denominator = uint8_t(1u << std::min(b[1], kMaxDenominatorExponent));
            return true;
        }
        break;
    default: break;
    }
    if (!take(length) || !Skip(stream, length))
        return file.fail("a meta event runs past the end of its track");
    return true;
}

bool MidiFile::TrackReader::message(uint8_t first)
{
    uint8_t status = first;
    uint8_t data1 = 0;
    if (MessageLength(first) != 0) {
        running = first;
        if (!byte(data1))
            return file.fail("a message runs past the end of its track");
    } else {
        if (running == 0)
            return file.fail("a data byte without a status");
        status = running;
        data1 = first;
    }
    uint8_t data2 = 0;
    if (MessageLength(status) == 3 && !byte(data2))
        return file.fail("a message runs past the end of its track");
    if (file.messageCount_ >= file.messageLimit_)
        return file.fail("more events than can be held");
    ++file.messageCount_;
    const uint32_t word = kChannelClass | (uint32_t(status) << 16) | (uint32_t(data1 & 0x7F) << 8) | (data2 & 0x7Fu);
    trackObject().events.push_back({time, word});
    return true;
}

bool MidiFile::TrackReader::run()
{
    if (file.division != kGridDivision)
        scale = float(kGridDivision) / float(file.division);
    while (left > 0 && !ended) {
        uint32_t delta = 0;
        uint8_t first = 0;
        if (!variable(delta) || !byte(first))
            return file.fail("an event runs past the end of its track");
        if (!time.advance(scaled(delta)))
            return file.fail("an event lies past the last time a file can hold");
        if (first >= 0xF0 && first <= 0xF7) {
            running = 0;
            uint32_t length = 0;
            if (!variable(length) || !take(length) || !Skip(stream, length))
                return file.fail("a system-exclusive event runs past the end of its track");
        } else if (first >= 0xF8 && first <= 0xFE) {
            running = 0;
        } else if (first == 0xFF) {
            if (!metaEvent())
                return false;
        } else if (!message(first)) {
            return false;
        }
    }
    if (!Skip(stream, left))
        return file.fail("a track chunk runs past the end of the file");
    if (!ended && track && !track->events.empty()) {
        track->end = track->events.back().time;
        track->end.advance(file.division == kGridDivision ? 1 : int64_t(std::nearbyint(scale)));
    }
    return !Failed(stream) || file.fail("the file could not be read");
}

bool MidiFile::fail(const char* what)
{
    error_ = what;
    return false;
}

bool MidiFile::readTrack(OV::GP::Stream& stream, uint32_t chunk)
{
    uint8_t id[4] = {};
    stream.readBytes(id, 4);
    const uint32_t length = stream.readUInt32();
    if (Failed(stream) || id[0] != 'M' || id[1] != 'T' || id[2] != 'r' || id[3] != 'k')
        return fail("a track chunk is missing");
    const int64_t remaining = stream.storage()->remaining();
    if (remaining >= 0 && length > uint64_t(remaining))
        return fail("a track chunk runs past the end of the file");
    if (length == 0)
        return true;
    TrackReader reader(*this, stream, length, chunk);
    const bool read = reader.run();
    if (reader.track && !reader.track->events.empty())
        tracks.push_back(std::move(reader.track));
    return read;
}

bool MidiFile::read(OV::GP::Stream& stream)
{
    clear();
    if (!stream.isGood() || stream.storage()->state() != OV::GP::kStateGood)
        return fail("the file could not be read");
    ByteOrderScope order(stream);
    uint8_t id[4] = {};
    stream.readBytes(id, 4);
    const uint32_t headerLength = stream.readUInt32();
    const uint16_t fileFormat = stream.readUInt16();
    const uint16_t trackCount = stream.readUInt16();
    const uint16_t fileDivision = stream.readUInt16();
    if (Failed(stream) || id[0] != 'M' || id[1] != 'T' || id[2] != 'h' || id[3] != 'd' || headerLength != 6)
        return fail("not a Standard MIDI File");
    if (fileFormat > 2)
        return fail("an unknown format");
    if (trackCount == 0)
        return fail("a file without tracks");
    // A time-code division would need a frame rate nothing here has.
    if (fileDivision == 0 || (fileDivision & 0x8000) != 0)
        return fail("only ticks per quarter note are read");
    format = fileFormat;
    division = fileDivision;
    announcedTracks = trackCount;
    for (uint32_t t = 0; t < trackCount; ++t)
        if (!readTrack(stream, t))
            return false;
    return true;
}

bool MidiFile::readFile(const OV::GP::FilePath& path)
{
    clear();
    if (path.kind() != OV::GP::FilePath::kFile)
        return fail("not a file");
    OV::GP::FileStream stream;
    if (!stream.open(path, OV::GP::kModeRead))
        return fail("the file cannot be opened");
    const bool read = this->read(stream);
    stream.close();
    return read;
}

void MidiFile::clear()
{
    format = 0;
    division = kGridDivision;
    tempoMeter.clear();
    tracks.clear();
    copyright.clear();
    lyrics.clear();
    markers.clear();
    cuePoints.clear();
    texts.clear();
    announcedTracks = 0;
    messageCount_ = 0;
    error_.clear();
}

} // namespace OV::MEDIA
