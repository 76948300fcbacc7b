/*
 * Runs a byte-by-byte state machine whose state outlives each call, so a message may begin in one
 * buffer and end in another. Each byte goes to a handler chosen by its value and by whether a
 * SysEx message is open. A status byte sets how many data bytes must follow, and the last of them
 * triggers the report. SysEx bytes first fill the manufacturer id, then a growing record that is
 * handed over at 0xF7.
 */
#include "ab/MidiParser.h"

#include "gp/LogChannel.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace OV::AB {

namespace {
constexpr const char* kMidiParserLogChannel = "AB.MidiParser";
}

MidiParser::MidiParser(uint32_t systemFilter)
    : systemFilter(systemFilter)
{
}

void MidiParser::parse(const uint8_t* bytes, size_t count, uint64_t hostTime, bool deliver)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        // Real-time bytes may fall inside any other message, so they are tested first and leave
        // the parser's state untouched.
        if (byte >= 0xF8)
            parseRealTime(byte, hostTime, deliver);
        else if (status_ == 0xF0 && byte < 0x80)
            parseSysExData(byte);
        else if (status_ == 0xF0)
            endSysEx(byte, hostTime, deliver);
        else if (byte >= 0x80)
            startMessage(byte);
        else
            parseData(byte, hostTime, deliver);
    }
}

void MidiParser::parseRealTime(uint8_t byte, uint64_t hostTime, bool deliver) const
{
    // Active sensing and the undefined 0xFD never reach the owner.
    if (!deliver || filtered(byte) || byte == 0xFD || byte == 0xFE || !onShortMessage)
        return;
    onShortMessage(byte, 0, 0, hostTime);
}

void MidiParser::parseSysExData(uint8_t byte)
{
    if (count_ == 0)
        return;
    if (count_ == 1) {
        // A first byte of 0 announces a three-byte id, so the filter's verdict waits for the two
        // further bytes.
        if (manufacturerFilter != 0 && byte != 0 && (uint32_t(byte) << 16) != manufacturerFilter) {
            count_ = 0;
            return;
        }
        data_[0] = byte;
        count_ = 2;
        sysExPosition_ = 0;
        return;
    }
    if (count_ <= 3 && data_[0] == 0) {
        data_[count_ - 1] = byte;
        if (count_ == 3 && manufacturerFilter != 0 && manufacturerFilter != (uint32_t(data_[1]) << 8 | data_[2]))
            count_ = 0;
        else
            ++count_;
        return;
    }
    ++count_;
    if (sysExPosition_ == 0) {
        // A record left over from an abandoned or unreported message is reused; setting its length
        // to 0 discards the old bytes.
        if (!record_)
            record_ = MidiSysExEvent::create(kInitialSysExCapacity);
        if (!record_) {
            count_ = 0;
            return;
        }
        record_->length = 0;
        record_->manufacturerId[0] = data_[0];
        record_->manufacturerId[1] = data_[0] == 0 ? data_[1] : 0;
        record_->manufacturerId[2] = data_[0] == 0 ? data_[2] : 0;
    }
    if (sysExPosition_ >= kMaxSysExLength) {
        count_ = 0;
        return;
    }
    // Doubling from 128 bytes reaches the limit of 1048576 after 13 steps, so long messages are
    // copied few times.
    if (sysExPosition_ >= record_->capacity()
        && !MidiSysExEvent::resize(record_, std::min(record_->capacity() * 2, kMaxSysExLength), true)) {
        count_ = 0;
        return;
    }
    record_->setByte(sysExPosition_++, byte);
}

void MidiParser::endSysEx(uint8_t byte, uint64_t hostTime, bool deliver)
{
    status_ = 0;
    if (!deliver)
        return;
    if (byte == 0xF7) {
        // A one-byte id is complete at count 2, a three-byte id at count 4. A rejected message has
        // count 0 and fails both tests.
        const bool idComplete = (count_ >= 2 && data_[0] != 0) || count_ >= 4;
        if (idComplete && onSysEx && sysExPosition_ > 0 && record_) {
            record_->hostTime = hostTime;
            std::shared_ptr<MidiSysExEvent> finished;
            try {
                // Releasing the record leaves record_ null, so the next message gets a new one and
                // cannot overwrite what the receiver holds.
                finished = std::shared_ptr<MidiSysExEvent>(record_.release(), MidiSysExEvent::Deleter());
            } catch (const std::bad_alloc&) {
                // The record is freed; the message is lost rather than the
                // system's MIDI thread.
                return;
            }
            onSysEx(std::move(finished));
        }
        return;
    }
    if (OV::GP::isLogChannelEnabled(kMidiParserLogChannel))
        OV::GP::debugPrint(kMidiParserLogChannel, "Cancelled invalid SysEx message.");
    startMessage(byte);
}

void MidiParser::startMessage(uint8_t byte)
{
    std::memset(data_, 0, sizeof data_);
    // The range test must come first: filtered shifts by the status minus 0xF0, which would be
    // negative for channel messages.
    if (byte >= 0xF0 && filtered(byte)) {
        // A filtered system status still ends running status.
        status_ = 0;
        return;
    }
    status_ = byte;
    count_ = 1;
    remaining_ = 0;
    switch (byte & 0xF0) {
    case 0xC0:
    case 0xD0:
        remaining_ = 1;
        return;
    case 0xF0:
        break;
    default:
        remaining_ = 2;
        return;
    }
    switch (byte) {
    case 0xF0:
        sysExPosition_ = 0;
        break;
    case 0xF1:
    case 0xF3:
        remaining_ = 1;
        break;
    case 0xF2:
        remaining_ = 2;
        break;
    default:
        // Nothing to collect; an unfiltered tune request is not reported.
        status_ = 0;
        break;
    }
}

void MidiParser::parseData(uint8_t byte, uint64_t hostTime, bool deliver)
{
    if (status_ == 0 || remaining_ == 0 || count_ >= 3)
        return;
    data_[count_ - 1] = byte;
    if (--remaining_ != 0) {
        ++count_;
        return;
    }
    // Rearms the count for running status: 90 3C 64 3E 64 reports two note-ons. System messages
    // stay at 0 remaining, so stray data after them is ignored.
    if (status_ < 0xF0) {
        remaining_ = count_;
        count_ = 1;
    }
    if (deliver && onShortMessage)
        onShortMessage(status_, data_[0], data_[1], hostTime);
}

} // namespace OV::AB
