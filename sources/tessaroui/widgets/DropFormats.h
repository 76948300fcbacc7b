#pragma once
// The drag-and-drop formats by which the front end's views recognise what is
// dragged: eight named formats, each registered with the windowing layer once
// and its id kept for the run. Any thread.

#include <cstdint>

enum class DropFormat : int32_t {
    kBrowserFile,       // files dragged from the browser
    kBrowserModule,
    kBrowserLibrary,
    kBrowserAutomation,
    kSlice,
    kPreset,            // module preset files
    kGroup,
    kDBAttribute,
};
inline constexpr int32_t kDropFormatCount = 8;

const char* DropFormatName(DropFormat format);
// The format's registered id, registered now when it was not yet (0 while
// the windowing layer has no drag and drop to register with).
int32_t DropFormatId(DropFormat format);
// All eight, in the order above.
void RegisterDropFormats();
