/*
 * Keeps one atomic id per format, where 0 means not registered yet. DropFormatId returns a stored
 * id at once, and otherwise registers the name and stores the answer; RegisterDropFormats sends
 * each format down that path ahead of use.
 */
#include "tessaroui/widgets/DropFormats.h"

#include "uia/DragDropSupport.h"

#include <array>
#include <atomic>

namespace {

// Indexed by the enum's value, so the order must match DropFormat.
constexpr std::array<const char*, kDropFormatCount> kDropFormatNames = {
    "BrowserDropFormatFile", "BrowserDropFormatModule", "BrowserDropFormatLibrary", "BrowserDropFormatAutomation",
    "dropFormatSlice",       "dropFormatPreset",        "dropFormatGroup",          "dropFormatDBAttribute"};

std::array<std::atomic<int32_t>, kDropFormatCount> dropFormatIds{};

} // namespace

const char* DropFormatName(DropFormat format)
{
    return kDropFormatNames[size_t(format)];
}

int32_t DropFormatId(DropFormat format)
{
    std::atomic<int32_t>& id = dropFormatIds[size_t(format)];
    const int32_t known = id.load(std::memory_order_acquire);
    if (known != 0) return known;
    // The layer answers the same id for a name every time: a race registers it once.
    const int32_t registered = OV::UIA::registerDragFormat(DropFormatName(format));
    // An answer of 0 leaves the entry as unregistered, and the next call tries again.
    id.store(registered, std::memory_order_release);
    return registered;
}

void RegisterDropFormats()
{
    for (int32_t i = 0; i < kDropFormatCount; ++i) DropFormatId(DropFormat(i));
}
