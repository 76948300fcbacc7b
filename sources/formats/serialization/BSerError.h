#pragma once
// Errors of reading and writing serialised objects. Each kind has a fixed message
// and a numeric code, which a load or save job reports as its result.

#include <cstdint>
#include <stdexcept>

namespace SER {

class BSerError : public std::runtime_error {
public:
    BSerError(const char* message, int32_t code) : std::runtime_error(message), code_(code) {}

    int32_t GetCode() const { return code_; }

private:
    int32_t code_;
};

class BUserAbort : public BSerError {
public:
    BUserAbort();
};

// Shares code 3 with BWrongValue; catch the class to tell them apart.
class BWrongChunk : public BSerError {
public:
    BWrongChunk();
};

class BWrongValue : public BSerError {
public:
    BWrongValue();
};

class BUnknownVersion : public BSerError {
public:
    BUnknownVersion();
};

class BStreamBadRead : public BSerError {
public:
    BStreamBadRead();
};

class BStreamBadWrite : public BSerError {
public:
    BStreamBadWrite();
};

class BFutureVersion : public BSerError {
public:
    BFutureVersion();
};

} // namespace SER
