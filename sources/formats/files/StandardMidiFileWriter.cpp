/*
 * Appends the bytes of a Standard MIDI File to a vector the caller owns, with no seeking back to
 * patch lengths. The size in a track chunk is therefore taken from the body, which has to be
 * complete before AppendTrackChunk runs.
 */
#include "formats/files/StandardMidiFileWriter.h"

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void WriteVariableLengthQuantity(std::vector<uint8_t>& out, uint32_t value)
{
    // The seven-bit groups come out lowest first, so they are buffered and emitted backwards: 200
    // splits into 0x48 and 0x01 and is written as 0x81 0x48.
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

void AppendHeaderChunk(std::vector<uint8_t>& out, uint16_t format, uint16_t chunks, uint16_t division)
{
    out.insert(out.end(), {'M', 'T', 'h', 'd'});
    AppendBigEndian(out, 6, 4);
    AppendBigEndian(out, format, 2);
    AppendBigEndian(out, chunks, 2);
    AppendBigEndian(out, division, 2);
}

void AppendTrackChunk(std::vector<uint8_t>& out, const std::vector<uint8_t>& body)
{
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    AppendBigEndian(out, uint32_t(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
}
