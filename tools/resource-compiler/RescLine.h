#pragma once
// One line of a resource source split into words, read front to back by the
// builders; a bad word throws RescFailure, which the compiler turns into
// "file:line: what".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace OV::RESC {

struct RescFailure {
    std::string what;
};

class RescLine {
public:
    // Words split at blanks; a word in double quotes may hold blanks.
    explicit RescLine(std::string_view text);

    bool empty() const { return words_.empty(); }
    bool atEnd() const { return next_ >= words_.size(); }

    std::string word(const char* what);
    // Decimal, or hexadecimal after 0x (colours).
    int64_t number(const char* what);
    int32_t int32(const char* what);
    uint32_t uint32(const char* what);
    // Resource ids are 16-bit.
    uint32_t id(const char* what);
    // 0 or 1.
    bool flag(const char* what);
    double real(const char* what);
    float real32(const char* what);
    void expect(const char* keyword);
    void finish();

private:
    std::vector<std::string> words_;
    size_t next_ = 0;
};

} // namespace OV::RESC
