#include "formats/patch/ScannerRuntime.h"

#include <cstdio>
#include <cstdlib>

namespace tessaro::scanner {

void ReportFatal(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  throw FatalError(message);
}

namespace {
// The buffer holds its data plus two terminating zero bytes.
bool OverCap(std::size_t bytes) { return bytes > kMaxBufferBytes + 2; }
constexpr const char* kOverflow = "fatal error - scanner input buffer overflow";
}  // namespace

void* Allocate(std::size_t bytes) {
  if (OverCap(bytes)) return nullptr;
  return std::malloc(bytes);
}

void* Reallocate(void* block, std::size_t bytes) {
  // Fails here rather than returning null: the generated code would store the null over
  // its only pointer to the old block and leak it.
  if (OverCap(bytes)) ReportFatal(kOverflow);
  void* grown = std::realloc(block, bytes);
  if (grown == nullptr) ReportFatal(kOverflow);
  return grown;
}

void Free(void* block) { std::free(block); }

}  // namespace tessaro::scanner
