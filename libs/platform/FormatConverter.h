#pragma once
// The outside format converter: a shared library of the maker that turns other
// samplers' files into native ones. It is optional; when it is not installed the
// program runs without conversions and every call here says so.

#include <cstdint>
#include <string>

namespace platform {

// What the converter hands back for each object it found or produced.
struct ConverterResult {
    int32_t type = 0;
    const char* const* texts = nullptr;
    int32_t textCount = 0;
};

// The request as the converter library takes it. Numbers and flags follow the
// converter's own meaning; texts are UTF-8.
struct ConverterRequest {
    int32_t numbers[6] = {};
    uint8_t flags[4] = {};
    const char* texts[6] = {};
};

// Progress callbacks answer false to stop the converter.
using ConverterProgressText = bool (*)(void* context, const char* text);
using ConverterProgressValue = bool (*)(void* context, int32_t done, int32_t total);
using ConverterResultCallback = void (*)(void* context, int32_t count, const ConverterResult* result);

// Loads the library at the path once; true when it loaded and exports the entry
// point. A missing file or a library without the entry point leaves the layer
// unavailable and is not an error.
bool loadFormatConverter(const std::string& libraryPath);
// Frees the library (if any) and forgets the entry point.
void unloadFormatConverter();
// True while a library with the entry point is loaded.
bool isFormatConverterAvailable();
// Why conversions are unavailable, for logs; empty while available.
std::string formatConverterUnavailableReason();

// One call of the entry point. False at once when the converter is not
// available; else the converter's own answer.
bool callFormatConverter(const ConverterRequest& request, const void* options, ConverterProgressText progressText,
                         ConverterProgressValue progressValue, ConverterResultCallback onResult, void* context);

} // namespace platform
