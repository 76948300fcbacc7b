/*
 * Feeds raw byte sequences to MidiParser and compares what its two callbacks report with expected
 * text. ParserRecorder turns each report into a line and also keeps the SysEx records, so a test
 * can check the order of messages or the full contents of a record. The parser holds state between
 * calls, so tests about split messages reuse one recorder, while the tables build a new one per
 * row. The last two tests leave the parser out and work on MidiSysExEvent directly: its byte
 * layout, resizing and refusals.
 */
#include "ab/MidiParser.h"
#include "gp/LogChannel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using OV::AB::MidiParser;
using OV::AB::MidiSysExEvent;
using Bytes = std::vector<uint8_t>;

// What the parser reported, one line per message, in order, e.g. "90 3c 64 @7"
// or "sysex 7d0000 [01 02] @7".
struct ParserRecorder {
    // The callbacks capture `this`, so a recorder has to stay where it was built; a copy or move
    // would leave the parser's callbacks writing to the old object.
    explicit ParserRecorder(uint32_t systemFilter = MidiParser::kInputSystemFilter)
        : parser(systemFilter)
    {
        parser.onShortMessage = [this](uint8_t status, uint8_t data1, uint8_t data2, uint64_t hostTime) {
            // The longest line is 8 characters of hex, 2 for " @" and 20 digits of a 64-bit time:
            // 30 plus the terminator, which fits in 32.
            char line[32];
            std::snprintf(line, sizeof line, "%02x %02x %02x @%llu", status, data1, data2,
                          static_cast<unsigned long long>(hostTime));
            lines.push_back(line);
        };
        parser.onSysEx = [this](std::shared_ptr<MidiSysExEvent> record) {
            std::string line = "sysex ";
            char hex[8];
            for (uint8_t b : record->manufacturerId) {
                std::snprintf(hex, sizeof hex, "%02x", b);
                line += hex;
            }
            line += " [";
            for (uint32_t i = 0; i < record->length && i < 4; ++i) {
                std::snprintf(hex, sizeof hex, i ? " %02x" : "%02x", record->data()[i]);
                line += hex;
            }
            line += "] @" + std::to_string(record->hostTime);
            lines.push_back(line);
            records.push_back(std::move(record));
        };
    }
    void parse(const Bytes& bytes, uint64_t hostTime = 7, bool deliver = true)
    {
        parser.parse(bytes.data(), bytes.size(), hostTime, deliver);
    }

    MidiParser parser;
    std::vector<std::string> lines;
    std::vector<std::shared_ptr<MidiSysExEvent>> records;
};

TEST(MidiParser, ByteGrammarTable)
{
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::string> lines;
    };
    // A data pair without a status of its own reuses the last channel status, so 90 3C 64 3E 00
    // gives two notes. F1 or F5 ends that reuse, even though F5 itself is not reported. A clock
    // byte F8 comes out at once, ahead of the note or SysEx it sits in. In a SysEx, a one-byte id
    // is padded to 7d0000, a first byte of 00 announces two more id bytes, and a message that ends
    // with no data after its id is not reported.
    const Case cases[] = {
        {"running status", {0x90, 0x3C, 0x64, 0x3E, 0x00}, {"90 3c 64 @7", "90 3e 00 @7"}},
        {"clock inside a note", {0x90, 0x3C, 0xF8, 0x64}, {"f8 00 00 @7", "90 3c 64 @7"}},
        {"real-time set", {0xFA, 0xFB, 0xFC, 0xF9, 0xFD, 0xFE, 0xFF}, {"fa 00 00 @7", "fb 00 00 @7", "fc 00 00 @7", "f9 00 00 @7"}},
        {"song position ends", {0xF2, 0x10, 0x20, 0x30}, {"f2 10 20 @7"}},
        {"song select, then stray", {0xF3, 0x05, 0x06}, {"f3 05 00 @7"}},
        {"program change running", {0xC0, 0x05, 0x06}, {"c0 05 00 @7", "c0 06 00 @7"}},
        {"aftertouch running", {0xD3, 0x40, 0x41}, {"d3 40 00 @7", "d3 41 00 @7"}},
        {"pitch bend", {0xE1, 0x00, 0x40}, {"e1 00 40 @7"}},
        {"stray data first", {0x3C, 0x64, 0x80, 0x3C, 0x00}, {"80 3c 00 @7"}},
        {"system common ends running status", {0x90, 0x3C, 0x64, 0xF1, 0x11, 0x3E, 0x00}, {"90 3c 64 @7", "f1 11 00 @7"}},
        {"filtered system status ends running status", {0x90, 0x3C, 0x64, 0xF5, 0x3E, 0x00}, {"90 3c 64 @7"}},
        {"tune request not reported", {0xF6, 0x10}, {}},
        {"end of exclusive alone", {0xB0, 0x07, 0x10, 0xF7, 0x07, 0x11}, {"b0 07 10 @7"}},
        {"new status interrupts a message", {0x90, 0x3C, 0xB0, 0x07, 0x10}, {"b0 07 10 @7"}},
        {"one-byte id", {0xF0, 0x7D, 0x01, 0x02, 0xF7}, {"sysex 7d0000 [01 02] @7"}},
        {"three-byte id", {0xF0, 0x00, 0x33, 0x44, 0x01, 0xF7}, {"sysex 003344 [01] @7"}},
        {"no data, one-byte id", {0xF0, 0x7D, 0xF7}, {}},
        {"no data, three-byte id", {0xF0, 0x00, 0x33, 0xF7}, {}},
        {"no id", {0xF0, 0xF7}, {}},
        {"clock inside sysex", {0xF0, 0x7D, 0x01, 0xF8, 0x02, 0xF7}, {"f8 00 00 @7", "sysex 7d0000 [01 02] @7"}},
        {"cancelled sysex", {0xF0, 0x7D, 0x01, 0x90, 0x3C, 0x64, 0xF0, 0x7E, 0xF7}, {"90 3c 64 @7"}},
        {"sysex after a cancelled one", {0xF0, 0x7D, 0x01, 0x02, 0x80, 0xF0, 0x7E, 0x05, 0xF7}, {"sysex 7e0000 [05] @7"}},
        {"data after sysex ignored", {0xF0, 0x7D, 0x01, 0xF7, 0x10, 0x20}, {"sysex 7d0000 [01] @7"}},
    };
    for (const Case& c : cases) {
        ParserRecorder recorder;
        recorder.parse(c.bytes);
        EXPECT_EQ(recorder.lines, c.lines) << c.what;
    }
}

TEST(MidiParser, SystemFilterDecidesRealTimeAndSystemCommon)
{
    // Filter bit n holds back status 0xF0 + n. With no bit set FF comes through, yet F6 and FE
    // still give no line, so their absence does not depend on the filter.
    ParserRecorder everything(0);
    everything.parse({0xFF, 0xF6, 0xFE});
    EXPECT_EQ(everything.lines, std::vector<std::string>{"ff 00 00 @7"});

    // The shift binds tighter than the |, so this adds bit 8, which stands for F8, to the default
    // bits; FA passes and FF stays filtered.
    ParserRecorder noClock(MidiParser::kInputSystemFilter | 1u << 8);
    noClock.parse({0xF8, 0xFA, 0xFF});
    EXPECT_EQ(noClock.lines, std::vector<std::string>{"fa 00 00 @7"});

    // A filtered SysEx start leaves its bytes stray.
    ParserRecorder noSysEx(MidiParser::kInputSystemFilter | 1u);
    noSysEx.parse({0xF0, 0x7D, 0x01, 0xF7, 0x90, 0x3C, 0x64});
    EXPECT_EQ(noSysEx.lines, std::vector<std::string>{"90 3c 64 @7"});
}

TEST(MidiParser, MessagesSplitAcrossBuffersKeepTheirState)
{
    // A message carries the time of the buffer that completes it. The note begun at 1 gets its
    // last byte at 4, and the running-status note begun at 4 ends at 5; the empty buffer at 2
    // changes nothing.
    ParserRecorder recorder;
    recorder.parse({0x90}, 1);
    recorder.parse({}, 2);
    recorder.parse({0x3C}, 3);
    recorder.parse({0x64, 0x3E}, 4);
    recorder.parse({0x00}, 5);
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"90 3c 64 @4", "90 3e 00 @5"}));
}

TEST(MidiParser, LongSysExGrowsByDoublingAndCarriesTheClosingBuffersTime)
{
    ParserRecorder recorder;
    Bytes message{0xF0, 0x7D};
    // Masking with 7F keeps the values below 80; a larger one would be read as a status byte and
    // cut the message short.
    for (int i = 0; i < 300; ++i)
        message.push_back(uint8_t(i & 0x7F));
    message.push_back(0xF7);
    uint64_t time = 100;
    // The 303 bytes go in as four buffers of 64 and one of 47, with times 100 to 104. F7 lies in
    // the last one, hence the hostTime of 104 below.
    for (size_t start = 0; start < message.size(); start += 64)
        recorder.parse(Bytes(message.begin() + start, message.begin() + std::min(message.size(), start + 64)), time++);

    ASSERT_EQ(recorder.records.size(), 1u);
    const MidiSysExEvent& record = *recorder.records[0];
    EXPECT_EQ(record.length, 300u);
    EXPECT_EQ(record.capacity(), 512u);
    EXPECT_EQ(record.hostTime, 104u);
    EXPECT_EQ(record.kind, MidiSysExEvent::kKind);
    EXPECT_EQ(record.status, 0xF0);
    EXPECT_EQ(record.port, 0);
    EXPECT_EQ(0, std::memcmp(record.data(), message.data() + 2, 300));
}

TEST(MidiParser, SysExPastTheBoundIsDroppedUpToItsEnd)
{
    ParserRecorder recorder;
    Bytes longMessage{0xF0, 0x7D};
    longMessage.resize(2 + MidiParser::kMaxSysExLength + 1, 0x11);
    longMessage.push_back(0xF7);
    recorder.parse(longMessage);
    recorder.parse({0x90, 0x3C, 0x64});
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"90 3c 64 @7"});

    // One at the bound still passes.
    longMessage.erase(longMessage.end() - 2);
    // The erase took out the last 11, the byte just before F7, so kMaxSysExLength data bytes
    // remain.
    recorder.parse(longMessage);
    ASSERT_EQ(recorder.records.size(), 1u);
    EXPECT_EQ(recorder.records[0]->length, MidiParser::kMaxSysExLength);
}

TEST(MidiParser, ManufacturerFilterKeepsOnlyItsId)
{
    struct Case {
        uint32_t filter;
        Bytes bytes;
        size_t records;
    };
    // The filter is a 24-bit number with the first id byte on top: id 7D is 0x7D0000, and 00 33 44
    // is 0x3344.
    const Case cases[] = {
        {0x7D0000, {0xF0, 0x7D, 0x01, 0xF7}, 1},
        {0x7D0000, {0xF0, 0x7E, 0x01, 0xF7}, 0},
        {0x3344, {0xF0, 0x00, 0x33, 0x44, 0x01, 0xF7}, 1},
        {0x3344, {0xF0, 0x00, 0x33, 0x45, 0x01, 0xF7}, 0},
        {0x7D0000, {0xF0, 0x00, 0x33, 0x44, 0x01, 0xF7}, 0},
    };
    for (const Case& c : cases) {
        ParserRecorder recorder;
        recorder.parser.manufacturerFilter = c.filter;
        recorder.parse(c.bytes);
        EXPECT_EQ(recorder.records.size(), c.records) << std::hex << c.filter;
    }
}

TEST(MidiParser, WithoutDeliverTheStateFollowsButNothingIsReported)
{
    ParserRecorder recorder;
    recorder.parse({0x90, 0x3C, 0x64, 0xF8, 0xF0, 0x7D, 0x01, 0xF7}, 7, false);
    EXPECT_TRUE(recorder.lines.empty());
    // Running status set while not delivering still holds.
    recorder.parse({0x90, 0x3C}, 7, false);
    // The call that completes the message decides. Status and note number came in without
    // delivery, but the last byte comes in with it, so the note is reported.
    recorder.parse({0x64});
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"90 3c 64 @7"});
}

TEST(MidiParser, CancelledSysExWritesItsLogLine)
{
    ParserRecorder recorder;
    // The channel selection is not part of the recorder, so it is set back further down; the final
    // check relies on the channel being silent again.
    OV::GP::setLogChannelSelection(1, {"AB"});
    ::testing::internal::CaptureStderr();
    recorder.parse({0xF0, 0x7D, 0x01, 0x90, 0x3C, 0x64, 0xF0, 0x7D, 0x02, 0xF7});
    const std::string log = ::testing::internal::GetCapturedStderr();
    OV::GP::setLogChannelSelection(0, {});
    EXPECT_EQ(log, "AB.MidiParser: Cancelled invalid SysEx message.\n");
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"90 3c 64 @7", "sysex 7d0000 [02] @7"}));

    ::testing::internal::CaptureStderr();
    recorder.parse({0xF0, 0x7D, 0x01, 0x80});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(MidiSysExEvent, LayoutMatchesTheEventHeader)
{
    // A request for 5 data bytes is rounded up to 8, the next multiple of 4, and the 44 bytes
    // ahead of the data bring the size to 52, the first golden field.
    MidiSysExEvent::Owner record = MidiSysExEvent::create(5);
    ASSERT_TRUE(record);
    record->port = -2;
    record->manufacturerId[0] = 0x00;
    record->manufacturerId[1] = 0x33;
    record->manufacturerId[2] = 0x44;
    record->hostTime = 0x0102030405060708ull;
    record->setByte(0, 0xAA);
    // Writing byte 2 moves length to 3 and leaves the skipped byte 1 at zero, which the golden
    // data shows as AA 00 BB.
    record->setByte(2, 0xBB);
    const uint8_t golden[] = {
        52, 0, 0, 0,                                    // size: capacity 8 + 44
        2, 0, 0, 0,                                     // kind
        0, 0, 0, 0,                                     // frameOffset
        0xFE, 0xFF, 0xFF, 0xFF,                         // port
        0xF0, 0x00, 0x33, 0x44,                         // status, id
        3, 0, 0, 0,                                     // length
        0, 0, 0, 0,                                     // reserved
        0, 0, 0, 0,                                     // sourceId
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // hostTime
        0, 0, 0, 0,                                     // unused
        0xAA, 0x00, 0xBB, 0x00, 0, 0, 0, 0,             // data
    };
    EXPECT_EQ(0, std::memcmp(record.get(), golden, sizeof golden));
}

TEST(MidiSysExEvent, CreateResizeAndSetByte)
{
    struct Case {
        uint32_t asked;
        uint32_t size;
    };
    // Capacity is rounded up to a multiple of 4 and is at least 4, so 0 and 1 both give 48 - 44 =
    // 4.
    for (const Case& c : {Case{0, 48}, Case{1, 48}, Case{4, 48}, Case{5, 52}, Case{128, 172}}) {
        MidiSysExEvent::Owner record = MidiSysExEvent::create(c.asked);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->size, c.size) << c.asked;
        EXPECT_EQ(record->capacity(), c.size - 44);
    }

    MidiSysExEvent::Owner record = MidiSysExEvent::create(8);
    // Index 8 is one past the capacity, so the write is ignored and length stays 0.
    record->setByte(8, 0x55);
    EXPECT_EQ(record->length, 0u);
    for (uint32_t i = 0; i < 8; ++i)
        record->setByte(i, uint8_t(i + 1));
    record->setByte(1, 0x42);
    EXPECT_EQ(record->length, 8u);
    record->port = 3;
    record->hostTime = 99;

    const MidiSysExEvent* before = record.get();
    // 7 rounds up to the 8 already held, so the same block stays in use and earlier pointers to it
    // still hold.
    EXPECT_TRUE(MidiSysExEvent::resize(record, 7, true));
    EXPECT_EQ(record.get(), before);

    EXPECT_TRUE(MidiSysExEvent::resize(record, 16, true));
    EXPECT_EQ(record->capacity(), 16u);
    EXPECT_EQ(record->length, 8u);
    EXPECT_EQ(record->port, 3);
    EXPECT_EQ(record->hostTime, 99u);
    EXPECT_EQ(record->data()[1], 0x42);
    EXPECT_EQ(record->data()[7], 8);

    // Shrinking keeps what fits.
    EXPECT_TRUE(MidiSysExEvent::resize(record, 4, true));
    EXPECT_EQ(record->length, 4u);
    EXPECT_EQ(record->data()[3], 4);

    // With false as the last argument the record starts afresh, so length and port go back to 0
    // although it grew.
    EXPECT_TRUE(MidiSysExEvent::resize(record, 32, false));
    EXPECT_EQ(record->length, 0u);
    EXPECT_EQ(record->port, 0);

    MidiSysExEvent::Owner none;
    EXPECT_FALSE(MidiSysExEvent::resize(none, 16, true));
    EXPECT_FALSE(none);

    // A capacity whose size would wrap is refused and leaves the record.
    EXPECT_FALSE(MidiSysExEvent::create(UINT32_MAX));
    EXPECT_FALSE(MidiSysExEvent::resize(record, UINT32_MAX - 10, true));
    EXPECT_EQ(record->capacity(), 32u);
}

} // namespace
