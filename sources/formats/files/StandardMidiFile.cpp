#include "formats/files/StandardMidiFile.h"

#include "formats/files/BFile.h"
#include "formats/files/BPath.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>

namespace {

// A song file, not a sample: anything larger is refused unread.
constexpr uint64_t kMaxFileBytes = 16u << 20;
constexpr uint32_t kDefaultQuarterMicroseconds = 500000;


// Big-endian reads over the bytes left; every read checks what remains.
class ByteReader {
public:
    ByteReader(const uint8_t* bytes, size_t size) : at_(bytes), end_(bytes + size) {}

    size_t Left() const { return size_t(end_ - at_); }
    bool Take(size_t count, const uint8_t*& start)
    {
        if (count > Left())
            return false;
        start = at_;
        at_ += count;
        return true;
    }
    bool Byte(uint8_t& value)
    {
        const uint8_t* p = nullptr;
        if (!Take(1, p))
            return false;
        value = *p;
        return true;
    }
    bool Number(size_t bytes, uint32_t& value)
    {
        const uint8_t* p = nullptr;
        if (!Take(bytes, p))
            return false;
        value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value = (value << 8) | p[i];
        return true;
    }
    // A variable-length quantity of at most four bytes.
    bool Variable(uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b = 0;
            if (!Byte(b))
                return false;
            value = (value << 7) | (b & 0x7F);
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }

private:
    const uint8_t* at_;
    const uint8_t* end_;
};

// Data bytes after a channel status.
int DataBytesOf(uint8_t status) { return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2; }

bool ReadTrack(ByteReader track, uint32_t trackIndex, size_t maxMessages, std::vector<TrackMidiMessage>& messages,
               std::map<uint64_t, uint32_t>& tempos, std::string& error)
{
    uint64_t tick = 0;
    uint8_t running = 0;
    while (track.Left() > 0) {
        uint32_t delta = 0;
        uint8_t first = 0;
        if (!track.Variable(delta) || !track.Byte(first)) {
            error = "an event runs past the end of its track";
            return false;
        }
        tick += delta;
        if (first == 0xFF) {
            uint8_t type = 0;
            uint32_t length = 0;
            const uint8_t* body = nullptr;
            if (!track.Byte(type) || !track.Variable(length) || !track.Take(length, body)) {
                error = "a meta event runs past the end of its track";
                return false;
            }
            if (type == 0x2F)
                return true;
            if (type == 0x51 && length == 3)
                tempos[tick] = (uint32_t(body[0]) << 16) | (uint32_t(body[1]) << 8) | body[2];
            continue;
        }
        if (first == 0xF0 || first == 0xF7) {
            uint32_t length = 0;
            const uint8_t* body = nullptr;
            if (!track.Variable(length) || !track.Take(length, body)) {
                error = "a system-exclusive event runs past the end of its track";
                return false;
            }
            running = 0;
            continue;
        }
        TrackMidiMessage message{trackIndex, tick, first, 0, 0};
        int dataLeft = 0;
        if (first >= 0x80) {
            if (first >= 0xF0) {
                error = "a system message inside a track";
                return false;
            }
            running = first;
            dataLeft = DataBytesOf(first);
            if (!track.Byte(message.data1)) {
                error = "a message runs past the end of its track";
                return false;
            }
        } else {
            if (running == 0) {
                error = "a data byte without a status";
                return false;
            }
            message.status = running;
            message.data1 = first;
            dataLeft = DataBytesOf(running);
        }
        if (dataLeft == 2 && !track.Byte(message.data2)) {
            error = "a message runs past the end of its track";
            return false;
        }
        if ((message.data1 | message.data2) & 0x80) {
            error = "a data byte above 127";
            return false;
        }
        if (messages.size() >= maxMessages) {
            error = "more events than can be held";
            return false;
        }
        messages.push_back(message);
    }
    return true;
}

bool ParseTicked(const uint8_t* bytes, size_t size, size_t maxMessages, std::vector<TrackMidiMessage>& ticked,
                 std::map<uint64_t, uint32_t>& tempos, uint32_t& ticksPerQuarter, std::string& error)
{
    ticked.clear();
    ByteReader file(bytes, size);
    const uint8_t* id = nullptr;
    uint32_t headerLength = 0, format = 0, trackCount = 0, division = 0;
    if (!file.Take(4, id) || std::string_view(reinterpret_cast<const char*>(id), 4) != "MThd" ||
        !file.Number(4, headerLength) || headerLength < 6 || !file.Number(2, format) ||
        !file.Number(2, trackCount) || !file.Number(2, division) || !file.Take(headerLength - 6, id)) {
        error = "not a Standard MIDI File";
        return false;
    }
    if (format > 1) {
        error = "only formats 0 and 1 are read";
        return false;
    }
    if (division == 0 || (division & 0x8000) != 0) {
        error = "only ticks per quarter note are read";
        return false;
    }

    ticksPerQuarter = division;
    uint32_t trackIndex = 0;
    for (uint32_t t = 0; t < trackCount; ++t) {
        uint32_t length = 0;
        const uint8_t* body = nullptr;
        if (!file.Take(4, id) || !file.Number(4, length) || !file.Take(length, body)) {
            error = "a track chunk runs past the end of the file";
            return false;
        }
        // Chunks of other kinds are skipped, as the format allows.
        if (std::string_view(reinterpret_cast<const char*>(id), 4) != "MTrk") {
            ++trackCount;
            continue;
        }
        if (!ReadTrack(ByteReader(body, length), trackIndex++, maxMessages, ticked, tempos, error))
            return false;
    }
    // Tracks in file order at the same tick.
    std::stable_sort(ticked.begin(), ticked.end(),
                     [](const TrackMidiMessage& a, const TrackMidiMessage& b) { return a.tick < b.tick; });
    return true;
}

bool ReadFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error)
{
    BFile file;
    uint64_t size = 0;
    if (file.Open(BPath::FromFileSystemPath(path), false, false, BFileBase::kAnyType, &size, nullptr) != 0) {
        error = "cannot open " + path.string();
        return false;
    }
    if (size > kMaxFileBytes) {
        error = path.string() + " is too large for a song";
        return false;
    }
    bytes.resize(size);
    if (file.Read(bytes.data(), size) != size) {
        error = "cannot read " + path.string();
        return false;
    }
    return true;
}

} // namespace

bool ParseStandardMidiFileTracks(const uint8_t* bytes, size_t size, size_t maxMessages,
                                 std::vector<TrackMidiMessage>& messages, uint32_t& ticksPerQuarter,
                                 std::string& error)
{
    std::map<uint64_t, uint32_t> tempos;
    return ParseTicked(bytes, size, maxMessages, messages, tempos, ticksPerQuarter, error);
}

bool ReadStandardMidiFileTracks(const std::filesystem::path& path, size_t maxMessages,
                                std::vector<TrackMidiMessage>& messages, uint32_t& ticksPerQuarter,
                                std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, error))
        return false;
    if (!ParseStandardMidiFileTracks(bytes.data(), bytes.size(), maxMessages, messages, ticksPerQuarter, error)) {
        error = path.string() + ": " + error;
        return false;
    }
    return true;
}

bool ParseStandardMidiFile(const uint8_t* bytes, size_t size, std::vector<TimedMidiMessage>& messages,
                           std::string& error)
{
    messages.clear();
    std::vector<TrackMidiMessage> ticked;
    std::map<uint64_t, uint32_t> tempos;
    uint32_t division = 0;
    if (!ParseTicked(bytes, size, SIZE_MAX, ticked, tempos, division, error))
        return false;

    // Seconds through the tempo map: the tempo in force at each tick.
    uint64_t segmentTick = 0;
    double segmentSeconds = 0.0;
    uint32_t quarter = kDefaultQuarterMicroseconds;
    auto next = tempos.begin();
    for (const TrackMidiMessage& m : ticked) {
        for (; next != tempos.end() && next->first <= m.tick; ++next) {
            segmentSeconds += double(next->first - segmentTick) * quarter * 1e-6 / division;
            segmentTick = next->first;
            quarter = next->second;
        }
        const double seconds = segmentSeconds + double(m.tick - segmentTick) * quarter * 1e-6 / division;
        messages.push_back({seconds, m.status, m.data1, m.data2});
    }
    return true;
}

bool ReadStandardMidiFile(const std::filesystem::path& path, std::vector<TimedMidiMessage>& messages,
                          std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, error))
        return false;
    if (!ParseStandardMidiFile(bytes.data(), bytes.size(), messages, error)) {
        error = path.string() + ": " + error;
        return false;
    }
    return true;
}
