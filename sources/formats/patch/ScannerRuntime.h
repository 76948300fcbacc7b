#pragma once
// What every generated scanner shares beyond the generated code itself: buffer sizes,
// the cap on the token buffer, and fatal errors that fail the load instead of ending
// the process.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace tessaro::scanner {

// Size of a scanner's input buffer, and the most one refill asks of LexerInput.
inline constexpr int kBufferSize = 32768;

// A token may grow the buffer up to this size; a longer one is a fatal scanner error.
// No token of a text patch comes near it, and hostile input cannot take unbounded memory.
inline constexpr std::size_t kMaxBufferBytes = std::size_t{16} << 20;

class FatalError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Writes the message and a line feed to standard error, then throws FatalError.
[[noreturn]] void ReportFatal(const char* message);

// The generated scanners' memory functions. Growth past kMaxBufferBytes, or a failed
// growth, is the fatal buffer overflow; the old block stays with its buffer.
void* Allocate(std::size_t bytes);
void* Reallocate(void* block, std::size_t bytes);
void Free(void* block);

// Remembers a fatal scanner error for the load. Once failed, the scanner's state is not
// trusted again (only its destructor runs on it): every later request ends the input.
class FatalState {
public:
  bool Failed() const { return failed_; }
  const std::string& Message() const { return message_; }
  void Clear() {
    failed_ = false;
    message_.clear();
  }

  // Runs one token request; a fatal error becomes the end of input plus the failed state.
  template <class Scan>
  int Guard(Scan&& scan) {
    if (failed_) return 0;
    try {
      return std::forward<Scan>(scan)();
    } catch (const FatalError& error) {
      failed_ = true;
      message_ = error.what();
      return 0;
    }
  }

private:
  bool failed_ = false;
  std::string message_;
};

}  // namespace tessaro::scanner
