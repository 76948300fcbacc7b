#include "gp/Stream.h"

#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace OV::GP {

namespace {

static_assert(std::endian::native == std::endian::little, "byte order 1 means little-endian on the storage");

// Strings whose length cannot be checked in advance are read in pieces, so that a
// corrupt count costs no more memory than the data that really arrives.
constexpr uint64_t kUncheckedPiece = 64 * 1024;
constexpr size_t kStackTextUnits = 1023;

template <class T>
T reversed(T value)
{
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

void swapUnits(char16_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i) units[i] = static_cast<char16_t>((units[i] >> 8) | (units[i] << 8));
}

} // namespace

template <class T>
T Stream::readValue()
{
    T value{};
    if (storage_ == nullptr) return value;
    uint8_t bytes[sizeof(T)];
    if (storage_->read(bytes, sizeof(T)) != sizeof(T)) return T{};
    std::memcpy(&value, bytes, sizeof(T));
    return byteOrder_ == kNativeOrder ? value : reversed(value);
}

template <class T>
void Stream::writeValue(T value)
{
    if (storage_ == nullptr) return;
    if (byteOrder_ != kNativeOrder) value = reversed(value);
    storage_->write(&value, sizeof(T));
}

bool Stream::checkRemaining(uint64_t bytes)
{
    const int64_t left = storage_->remaining();
    if (left >= 0 && bytes > static_cast<uint64_t>(left)) {
        storage_->setErrorState();
        return false;
    }
    return true;
}

uint8_t Stream::readUInt8()
{
    return readValue<uint8_t>();
}
int16_t Stream::readInt16()
{
    return readValue<int16_t>();
}
uint16_t Stream::readUInt16()
{
    return readValue<uint16_t>();
}
int32_t Stream::readInt32()
{
    return readValue<int32_t>();
}
uint32_t Stream::readUInt32()
{
    return readValue<uint32_t>();
}
uint64_t Stream::readUInt64()
{
    return readValue<uint64_t>();
}
float Stream::readFloat()
{
    return std::bit_cast<float>(readValue<uint32_t>());
}
double Stream::readDouble()
{
    return std::bit_cast<double>(readValue<uint64_t>());
}

std::string Stream::readString()
{
    std::string text;
    const uint32_t count = readUInt32();
    if (count == 0 || !isGood()) return text;
    if (storage_->remaining() >= 0) {
        if (!checkRemaining(count)) return text;
        // Bytes the storage does not deliver stay zero.
        text.assign(count, '\0');
        storage_->read(text.data(), count);
        return text;
    }
    uint64_t received = 0;
    while (received < count) {
        const uint64_t piece = std::min<uint64_t>(kUncheckedPiece, count - received);
        text.resize(static_cast<size_t>(received + piece));
        const uint64_t got = storage_->read(text.data() + received, piece);
        received += got;
        if (got != piece) {
            text.resize(static_cast<size_t>(received));
            break;
        }
    }
    return text;
}

std::string Stream::readWString()
{
    std::string text;
    const uint32_t count = readUInt32();
    if (count == 0 || !isGood()) return text;
    const bool checked = storage_->remaining() >= 0;
    if (checked && !checkRemaining(uint64_t{count} * 2)) return text;

    if (count <= kStackTextUnits) {
        char16_t units[kStackTextUnits] = {};
        storage_->read(units, uint64_t{count} * 2);
        if (byteOrder_ != kNativeOrder) swapUnits(units, count);
        appendUTF16(text, units, count);
        return text;
    }
    std::u16string units;
    if (checked) {
        units.assign(count, u'\0');
        storage_->read(units.data(), uint64_t{count} * 2);
    } else {
        uint64_t received = 0;
        while (received < count) {
            const uint64_t piece = std::min<uint64_t>(kUncheckedPiece, count - received);
            units.resize(static_cast<size_t>(received + piece));
            const uint64_t got = storage_->read(units.data() + received, piece * 2);
            received += got / 2;
            if (got != piece * 2) {
                units.resize(static_cast<size_t>(received));
                break;
            }
        }
    }
    if (byteOrder_ != kNativeOrder) swapUnits(units.data(), units.size());
    appendUTF16(text, units.data(), units.size());
    return text;
}

std::unique_ptr<char[]> Stream::readShortString()
{
    const uint8_t count = readUInt8();
    if (count == 0 || !isGood() || !checkRemaining(count)) {
        auto empty = std::make_unique<char[]>(1);
        empty[0] = '\0';
        return empty;
    }
    auto text = std::make_unique<char[]>(size_t{count} + 1); // zero-filled
    storage_->read(text.get(), count);
    text[count] = '\0';
    return text;
}

bool Stream::readDateRecord(boost::gregorian::date& value)
{
    const uint32_t present = readUInt32();
    if (!isGood()) return false;
    if (present == 0) {
        value = boost::gregorian::date(boost::date_time::not_a_date_time);
        return true;
    }
    const uint16_t year = readUInt16();
    const uint8_t month = readUInt8();
    const uint8_t day = readUInt8();
    if (!isGood()) return false;
    if (day < 1 || day > 31) throw boost::gregorian::bad_day_of_month();
    if (month < 1 || month > 12) throw boost::gregorian::bad_month();
    if (year < 1400 || year > 9999) throw boost::gregorian::bad_year();
    value = boost::gregorian::date(year, month, day);
    return true;
}

bool Stream::readTimeRecord(boost::posix_time::time_duration& value)
{
    const uint32_t present = readUInt32();
    if (!isGood()) return false;
    if (present == 0) {
        value = boost::posix_time::time_duration(0, 0, 0);
        return true;
    }
    const uint8_t hours = readUInt8();
    const uint8_t minutes = readUInt8();
    const uint8_t seconds = readUInt8();
    const uint32_t resolution = readUInt32();
    const uint32_t fraction = readUInt32();
    if (!isGood()) return false;
    if (resolution == 0) {
        // No ticks per second: the fraction has no meaning, the record is corrupt.
        storage_->setErrorState();
        return false;
    }
    constexpr int64_t kMicro = 1'000'000;
    int64_t micros = fraction;
    if (resolution > kMicro) {
        micros = fraction / (resolution / kMicro);
    } else if (resolution < kMicro) {
        micros = int64_t{fraction} * (kMicro / resolution);
    }
    const int64_t total = (int64_t{hours} * 3600 + int64_t{minutes} * 60 + seconds) * kMicro + micros;
    value = boost::posix_time::microseconds(total);
    return true;
}

void Stream::readDate(boost::gregorian::date& value)
{
    boost::gregorian::date read;
    if (readDateRecord(read)) value = read;
}

void Stream::readTimeDuration(boost::posix_time::time_duration& value)
{
    boost::posix_time::time_duration read;
    if (readTimeRecord(read)) value = read;
}

void Stream::readDateTime(boost::posix_time::ptime& value)
{
    const uint32_t present = readUInt32();
    if (!isGood()) return;
    if (present == 0) {
        value = boost::posix_time::ptime(boost::date_time::not_a_date_time);
        return;
    }
    boost::gregorian::date date;
    boost::posix_time::time_duration time;
    if (!readDateRecord(date) || !readTimeRecord(time)) return;
    value = date.is_special() ? boost::posix_time::ptime(boost::date_time::not_a_date_time)
                              : boost::posix_time::ptime(date, time);
}

boost::gregorian::date Stream::readDate()
{
    boost::gregorian::date value;
    readDate(value);
    return value;
}

boost::posix_time::time_duration Stream::readTimeDuration()
{
    boost::posix_time::time_duration value(0, 0, 0);
    readTimeDuration(value);
    return value;
}

boost::posix_time::ptime Stream::readDateTime()
{
    boost::posix_time::ptime value;
    readDateTime(value);
    return value;
}

void Stream::writeUInt8(uint8_t value)
{
    writeValue(value);
}
void Stream::writeInt8(int8_t value)
{
    writeValue(value);
}
void Stream::writeInt16(int16_t value)
{
    writeValue(value);
}
void Stream::writeUInt16(uint16_t value)
{
    writeValue(value);
}
void Stream::writeInt32(int32_t value)
{
    writeValue(value);
}
void Stream::writeUInt32(uint32_t value)
{
    writeValue(value);
}
void Stream::writeUInt64(uint64_t value)
{
    writeValue(value);
}
void Stream::writeFloat(float value)
{
    writeValue(std::bit_cast<uint32_t>(value));
}
void Stream::writeDouble(double value)
{
    writeValue(std::bit_cast<uint64_t>(value));
}

void Stream::writeString(const std::string& value)
{
    writeBytesWithCount(value.data(), value.size());
}

void Stream::writeCString(const char* value)
{
    if (value == nullptr) value = "";
    writeBytesWithCount(value, std::strlen(value));
}

void Stream::writeBytesWithCount(const char* bytes, size_t count)
{
    if (storage_ == nullptr) return;
    if (count > std::numeric_limits<uint32_t>::max()) {
        // The count would not fit its field and the record would be misread.
        storage_->setErrorState();
        return;
    }
    writeUInt32(static_cast<uint32_t>(count));
    if (count != 0) storage_->write(bytes, count);
}

void Stream::writeWString(const std::string& utf8)
{
    if (storage_ == nullptr) return;
    std::u16string units = utf8ToWide(utf8);
    if (units.size() > std::numeric_limits<uint32_t>::max()) {
        storage_->setErrorState();
        return;
    }
    writeUInt32(static_cast<uint32_t>(units.size()));
    if (units.empty()) return;
    if (byteOrder_ != kNativeOrder) swapUnits(units.data(), units.size());
    storage_->write(units.data(), uint64_t{units.size()} * 2);
}

void Stream::writeDateTime(const boost::posix_time::ptime& value)
{
    if (value.is_special()) {
        writeUInt32(0);
        return;
    }
    writeUInt32(1);
    const boost::gregorian::date date = value.date();
    if (date.is_special()) {
        writeUInt32(0);
    } else {
        writeUInt32(1);
        const auto ymd = date.year_month_day();
        writeUInt16(static_cast<uint16_t>(ymd.year));
        writeUInt8(static_cast<uint8_t>(ymd.month.as_number()));
        writeUInt8(static_cast<uint8_t>(ymd.day.as_number()));
    }
    writeTimeDuration(value.time_of_day());
}

void Stream::writeTimeDuration(const boost::posix_time::time_duration& value)
{
    if (value.is_special()) {
        writeUInt32(0);
        return;
    }
    constexpr int64_t kMicro = 1'000'000;
    const int64_t total = value.total_microseconds();
    writeUInt32(1);
    // One byte of hours: a time of day always fits.
    writeUInt8(static_cast<uint8_t>(total / (3600 * kMicro)));
    writeUInt8(static_cast<uint8_t>((total / (60 * kMicro)) % 60));
    writeUInt8(static_cast<uint8_t>((total / kMicro) % 60));
    writeUInt32(static_cast<uint32_t>(kMicro));
    writeUInt32(static_cast<uint32_t>(total % kMicro));
}

uint64_t Stream::readBytes(void* destination, uint64_t length)
{
    return storage_ == nullptr ? 0 : storage_->read(destination, length);
}

uint64_t Stream::writeBytes(const void* source, uint64_t length)
{
    return storage_ == nullptr ? 0 : storage_->write(source, length);
}

} // namespace OV::GP
