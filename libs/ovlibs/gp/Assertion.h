#pragma once
// The library's assertion exception: where a check failed and why. Each
// exception holds its own text, so what() of one never changes another's.

#include <array>
#include <cstdint>
#include <exception>
#include <string>

namespace OV::GP::Assertion {

class exception : public std::exception {
public:
    // "Assertion in <file>:<line> <message>", or without the message when it
    // is null or empty; at most 1023 characters.
    exception(const char* file, int32_t line, const char* message = nullptr);

    const char* what() const noexcept override { return text_.data(); }
    const std::string& file() const { return file_; }
    int32_t line() const { return line_; }
    const std::string& message() const { return message_; }

private:
    std::string file_;
    int32_t line_;
    std::string message_;
    std::array<char, 1024> text_{};
};

} // namespace OV::GP::Assertion
