// The MIDI input byte stream: short messages and SysEx records, the same
// however the stream is cut into buffers. The first two bytes choose the
// manufacturer filter and the cut; the rest is the stream.

#include "FuzzHarness.h"

#include "ab/MidiParser.h"

#include <tuple>

namespace {

using Message = std::tuple<uint8_t, uint8_t, uint8_t>;

// Short messages and SysEx records are kept in separate lists, so equality covers the order within
// each list but not how the two interleave.
struct Heard {
    std::vector<Message> shorts;
    std::vector<std::vector<uint8_t>> sysEx;
    bool operator==(const Heard&) const = default;
};

// Each call builds its own parser, so two parses share no state. A cut of 0 hands over the whole
// stream at once; a cut of 3 splits 7 bytes into 3, 3 and 1.
Heard Parse(const uint8_t* bytes, size_t size, uint32_t manufacturer, size_t cut)
{
    Heard heard;
    OV::AB::MidiParser parser(OV::AB::MidiParser::kInputSystemFilter);
    parser.manufacturerFilter = manufacturer;
    parser.onShortMessage = [&](uint8_t status, uint8_t data1, uint8_t data2, uint64_t) {
        fuzz::Require(status >= 0x80 && status != 0xF0 && status != 0xF7, "a short message has a status");
        fuzz::Require(status >= 0xF8 || (data1 < 0x80 && data2 < 0x80), "data bytes below 0x80");
        // The filter has one bit per system status, counted from 0xF0, so 0xF8 is bit 8. The
        // left-hand test keeps channel statuses away from the shift, where the count would be
        // negative.
        fuzz::Require(status < 0xF0 || ((OV::AB::MidiParser::kInputSystemFilter >> (status - 0xF0)) & 1u) == 0,
                      "a filtered system message is not delivered");
        // For real-time statuses the second data byte is recorded as 0, so whatever the parser
        // passes there does not affect the comparison.
        heard.shorts.emplace_back(status, data1, status >= 0xF8 ? 0 : data2);
    };
    parser.onSysEx = [&](std::shared_ptr<OV::AB::MidiSysExEvent> record) {
        // The null test comes first because the rest of the condition dereferences the record.
        fuzz::Require(record != nullptr && record->length <= OV::AB::MidiParser::kMaxSysExLength &&
                          record->length <= record->capacity() && record->length <= size,
                      "a SysEx record holds no more than the stream gave");
        const uint8_t* data = record->data();
        for (uint32_t i = 0; i < record->length; ++i)
            fuzz::Require(data[i] < 0x80, "SysEx data bytes below 0x80");
        heard.sysEx.emplace_back(data, data + record->length);
    };
    // Time stamps are the buffers' and change with the cut; they are left out.
    for (size_t at = 0; at < size;) {
        // The length is at least 1 on every pass, so the loop always advances, and `min` keeps the
        // last piece inside the stream.
        const size_t length = cut == 0 ? size - at : std::min(cut, size - at);
        parser.parse(bytes + at, length, 0, true);
        at += length;
    }
    return heard;
}

} // namespace

void fuzz::Prepare() {}

std::vector<fuzz::Seed> fuzz::Seeds()
{
    const auto seed = [](std::string name, std::vector<uint8_t> stream) {
        // The two leading bytes select manufacturer filter 0 and cuts of 3 bytes, so messages in
        // the seeds get split across buffers.
        stream.insert(stream.begin(), {0, 3});
        return Seed{std::move(name), std::move(stream)};
    };
    return {
        seed("notes", {0x90, 60, 100, 0x80, 60, 0, 0x91, 62, 90}),
        seed("running-status", {0x90, 60, 100, 62, 100, 64, 0, 0xB0, 7, 127, 10, 64}),
        seed("real-time-inside", {0x90, 0xF8, 60, 0xFA, 100, 0xC0, 0xFC, 5, 0xE0, 0, 0x40}),
        seed("system-common", {0xF1, 0x12, 0xF2, 0x10, 0x20, 0xF3, 3, 0xF6, 0xFF, 0x90, 1, 2}),
        seed("sysex", {0xF0, 0x43, 1, 2, 3, 4, 5, 6, 0xF7, 0xF0, 0x00, 0x20, 0x29, 9, 0xF7}),
        seed("sysex-cut-by-status", {0xF0, 0x41, 1, 2, 0x90, 60, 1, 0xF7, 0xF0, 0x7E, 0xF8, 1, 0xF7}),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t manufacturers[] = {0, 0x43u << 16, 0x2029, 0x7Eu << 16};
    const uint32_t manufacturer = manufacturers[data[0] & 3];
    // A cut byte of 0 makes both parses alike, and one at or above the stream's length also gives
    // a single buffer; smaller values test the splitting.
    const size_t cut = data[1];
    Heard whole;
    {
        fuzz::AllocationBound bound(size, 16, 4096);
        whole = Parse(data + 2, size - 2, manufacturer, 0);
    }
    // The uncut parse is the reference. A message split between two buffers must come out once and
    // unchanged, which requires the parser to keep its partial state from one `parse` call to the
    // next.
    fuzz::Require(Parse(data + 2, size - 2, manufacturer, cut) == whole,
                  "the messages do not depend on where the stream is cut");
    return 0;
}
