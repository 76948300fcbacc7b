#include "formats/files/StandardMidiFileWriter.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace {

constexpr uint64_t kMaxDelta = 0x0FFFFFFF;

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

bool TwoDataBytes(uint8_t status) { return (status & 0xF0) != 0xC0 && (status & 0xF0) != 0xD0; }

} // namespace

void WriteVariableLengthQuantity(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t groups[4];
    int count = 0;
    do {
        groups[count++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value != 0 && count < 4);
    while (count > 1)
        out.push_back(uint8_t(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

bool WriteStandardMidiFile(const std::filesystem::path& path, const std::vector<TrackMidiMessage>& messages,
                           uint32_t ticksPerQuarter, std::string& error)
{
    if (ticksPerQuarter == 0 || ticksPerQuarter > 0x7FFF) {
        error = "ticks per quarter note out of range";
        return false;
    }
    uint32_t trackCount = 1;
    for (const TrackMidiMessage& m : messages) {
        if (m.status < 0x80 || m.status >= 0xF0 || ((m.data1 | m.data2) & 0x80) != 0) {
            error = "not a channel message";
            return false;
        }
        trackCount = std::max(trackCount, m.track + 1);
    }
    if (trackCount > 0xFFFF) {
        error = "too many tracks";
        return false;
    }
    std::vector<TrackMidiMessage> ordered(messages);
    std::stable_sort(ordered.begin(), ordered.end(), [](const TrackMidiMessage& a, const TrackMidiMessage& b) {
        return a.track != b.track ? a.track < b.track : a.tick < b.tick;
    });

    std::vector<uint8_t> out{'M', 'T', 'h', 'd'};
    AppendBigEndian(out, 6, 4);
    AppendBigEndian(out, 1, 2);
    AppendBigEndian(out, trackCount, 2);
    AppendBigEndian(out, ticksPerQuarter, 2);
    size_t next = 0;
    for (uint32_t t = 0; t < trackCount; ++t) {
        std::vector<uint8_t> body;
        uint64_t tick = 0;
        for (; next < ordered.size() && ordered[next].track == t; ++next) {
            const TrackMidiMessage& m = ordered[next];
            if (m.tick - tick > kMaxDelta) {
                error = "a gap between two events too long for the file";
                return false;
            }
            WriteVariableLengthQuantity(body, uint32_t(m.tick - tick));
            tick = m.tick;
            body.push_back(m.status);
            body.push_back(m.data1);
            if (TwoDataBytes(m.status))
                body.push_back(m.data2);
        }
        const uint8_t endOfTrack[] = {0x00, 0xFF, 0x2F, 0x00};
        body.insert(body.end(), std::begin(endOfTrack), std::end(endOfTrack));
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        AppendBigEndian(out, uint32_t(body.size()), 4);
        out.insert(out.end(), body.begin(), body.end());
    }

    std::filesystem::path temporary = path;
    temporary += ".saving";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
        file.close();
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            error = "cannot write " + path.string();
            return false;
        }
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, path, renamed);
    if (renamed) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        error = "cannot replace " + path.string();
        return false;
    }
    return true;
}
