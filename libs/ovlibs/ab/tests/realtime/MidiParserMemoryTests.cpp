/*
 * Feeds the MIDI parser random, short-only and endless SysEx input and bounds what it asks of the
 * heap. The input buffers are made before counting starts, so the numbers belong to the parser and
 * its callbacks. Seeds are fixed, which makes a failure repeatable.
 */
#include "AllocationCounter.h"

#include "ab/MidiParser.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using OV::AB::MidiParser;
using OV::AB::MidiSysExEvent;

// The largest single request allowed: a full payload plus the bytes that lie before the data in
// its record.
constexpr uint64_t kLargestSysExAllocation = MidiParser::kMaxSysExLength + MidiSysExEvent::kDataOffset;

// Random bytes in random buffer lengths: no request beyond one full record.
TEST(MidiParserMemory, RandomBytesStayBounded)
{
    std::mt19937 random(18);
    std::vector<uint8_t> bytes(1 << 16);
    MidiParser parser(MidiParser::kInputSystemFilter);
    uint64_t shortMessages = 0;
    uint64_t sysExMessages = 0;
    parser.onShortMessage = [&](uint8_t, uint8_t, uint8_t, uint64_t) { ++shortMessages; };
    parser.onSysEx = [&](std::shared_ptr<MidiSysExEvent> record) {
        ASSERT_LE(record->length, MidiParser::kMaxSysExLength);
        ++sysExMessages;
    };

    testing_support::AllocationScope scope;
    for (int round = 0; round < 64; ++round) {
        // Every eighth round is one long SysEx message of data bytes only.
        const bool longSysEx = round % 8 == 7;
        // The mask keeps values below 0x80, so no status byte can end the message early.
        for (uint8_t& b : bytes)
            b = uint8_t(longSysEx ? random() & 0x7F : random());
        if (longSysEx)
            bytes[0] = 0xF0;
        for (size_t start = 0; start < bytes.size();) {
            // The length can be 0, which gives the parser an empty buffer; start then stays put
            // and the next pass draws again.
            const size_t length = std::min<size_t>(random() % 700, bytes.size() - start);
            parser.parse(bytes.data() + start, length, start, true);
            start += length;
        }
    }
    EXPECT_LE(scope.largestRequest(), kLargestSysExAllocation);
    EXPECT_GT(shortMessages, 0u);
    EXPECT_GT(sysExMessages, 0u);
}

TEST(MidiParserMemory, ShortMessagesAllocateNothing)
{
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(1 << 16);
    for (uint8_t& b : bytes) {
        b = uint8_t(random());
        // Everything but a SysEx start.
        if (b == 0xF0)
            b = 0x90;
    }
    MidiParser parser(MidiParser::kInputSystemFilter);
    uint64_t reports = 0;
    parser.onShortMessage = [&](uint8_t, uint8_t, uint8_t, uint64_t) { ++reports; };

    testing_support::AllocationScope scope;
    parser.parse(bytes.data(), bytes.size(), 0, true);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_GT(reports, 0u);
}

// An endless SysEx stream holds one record at the bound, grown once per
// doubling and never again.
TEST(MidiParserMemory, EndlessSysExGrowsToTheBoundOnly)
{
    std::vector<uint8_t> bytes(1 << 16, 0x21);
    bytes[0] = 0xF0;
    MidiParser parser(MidiParser::kInputSystemFilter);
    testing_support::AllocationScope scope;
    parser.parse(bytes.data(), bytes.size(), 0, true);
    // The start byte becomes a data byte, so later buffers continue the same message instead of
    // opening a new one.
    bytes[0] = 0x21;
    // Feeds twice the bound in further data, so growth past the bound would show in both checks.
    for (uint32_t i = 0; i < 2 * MidiParser::kMaxSysExLength / bytes.size(); ++i)
        parser.parse(bytes.data(), bytes.size(), 0, true);
    EXPECT_LE(scope.largestRequest(), kLargestSysExAllocation);
    // 128, 256, ... up to the bound.
    EXPECT_EQ(scope.count(), 14u);
}

} // namespace
