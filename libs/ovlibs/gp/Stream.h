#pragma once
// Typed values over one storage, in the platform's order (1) or byte-reversed
// (any other value). The stream keeps no position or error of its own: both are
// the storage's, and callers test the storage state after a group of values.

#include "gp/IStorage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Date and time values are rare here; callers that use them include Boost.DateTime themselves.
namespace boost::gregorian {
class date;
}
namespace boost::posix_time {
class ptime;
class time_duration;
}

namespace OV::GP {

class Stream {
public:
    static constexpr int32_t kNativeOrder = 1;

    explicit Stream(IStorage* storage = nullptr) : storage_(storage) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream() = default;

    IStorage* storage() const { return storage_; }
    void setStorage(IStorage* storage) { storage_ = storage; }
    int32_t byteOrder() const { return byteOrder_; }
    void setByteOrder(int32_t order) { byteOrder_ = order; }
    // A storage in state 1 or 2.
    bool isGood() const { return storage_ != nullptr && storage_->isUsable(); }

    uint8_t readUInt8();
    int16_t readInt16();
    uint16_t readUInt16();
    int32_t readInt32();
    uint32_t readUInt32();
    uint64_t readUInt64();
    float readFloat();
    double readDouble();
    std::string readString();
    std::string readWString();                      // UTF-16 on the storage, UTF-8 in memory
    std::unique_ptr<char[]> readShortString();      // 8-bit count, NUL-terminated copy
    boost::gregorian::date readDate();
    boost::posix_time::time_duration readTimeDuration();
    boost::posix_time::ptime readDateTime();
    // These leave `value` as it was when the storage fails while the record is read.
    void readDate(boost::gregorian::date& value);
    void readTimeDuration(boost::posix_time::time_duration& value);
    void readDateTime(boost::posix_time::ptime& value);

    void writeUInt8(uint8_t value);
    void writeInt8(int8_t value);
    void writeInt16(int16_t value);
    void writeUInt16(uint16_t value);
    void writeInt32(int32_t value);
    void writeUInt32(uint32_t value);
    void writeUInt64(uint64_t value);
    void writeFloat(float value);
    void writeDouble(double value);
    void writeString(const std::string& value);
    void writeCString(const char* value);
    void writeWString(const std::string& utf8);
    void writeDateTime(const boost::posix_time::ptime& value);
    void writeTimeDuration(const boost::posix_time::time_duration& value);

    // Raw bytes, never reversed.
    uint64_t readBytes(void* destination, uint64_t length);
    uint64_t writeBytes(const void* source, uint64_t length);

protected:
    template <class T>
    T readValue();
    template <class T>
    void writeValue(T value);
    // False (and the storage in its error state) when fewer than `bytes` remain.
    bool checkRemaining(uint64_t bytes);
    void writeBytesWithCount(const char* bytes, size_t count);
    bool readDateRecord(boost::gregorian::date& value);
    bool readTimeRecord(boost::posix_time::time_duration& value);

    IStorage* storage_;
    int32_t byteOrder_ = kNativeOrder;
};

} // namespace OV::GP
