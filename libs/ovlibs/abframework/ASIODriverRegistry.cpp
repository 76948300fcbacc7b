/*
 * Takes the platform's driver list once, in the constructor, and uses each entry's position as its
 * driver id, so an id stays valid as long as the registry. Opening a driver fills the owning
 * pointer in its entry and lends out the raw pointer; closing empties the entry again, which
 * permits another open. Names are stored and handed out as bounded C strings, cut where no UTF-8
 * sequence is split.
 */
#include "abframework/ASIODriverRegistry.h"

#include <algorithm>
#include <cstring>

namespace OV::HAF {

namespace {

// The longest prefix of at most `limit` bytes that does not end inside a
// UTF-8 sequence.
size_t driverNamePrefixLength(const char* text, size_t length, size_t limit)
{
    if (length <= limit) return length;
    // text[cut] is the first byte left out: a continuation byte there means the cut is inside a
    // character, so it moves back to that character's lead byte. With limit 5 and a two-byte
    // character at 4 and 5, the result is 4.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

} // namespace

ASIODriverRegistry::ASIODriverRegistry()
{
    for (platform::audio::DriverEntry& installed : platform::audio::listDrivers()) {
        Entry& entry = entries_.emplace_back();
        entry.driverId = int32_t(entries_.size() - 1);
        entry.platformId = std::move(installed.id);
        // Keeps at most 127 bytes; the zero-filled array supplies the terminator.
        const size_t kept = driverNamePrefixLength(installed.name.data(), installed.name.size(), kNameBytes - 1);
        std::memcpy(entry.name, installed.name.data(), kept);
    }
}

const ASIODriverRegistry::Entry* ASIODriverRegistry::find(int32_t id) const
{
    return id >= 0 && id < getCount() ? &entries_[size_t(id)] : nullptr;
}

int32_t ASIODriverRegistry::getDriverName(int32_t id, char* buffer, size_t size) const
{
    if (buffer == nullptr || size == 0) return kInvalidArgument;
    const Entry* entry = find(id);
    if (entry == nullptr) return kNoSuchDriver;
    const size_t length = std::strlen(entry->name);
    if (length < size) {
        std::memcpy(buffer, entry->name, length + 1);
        return 0;
    }
    // Buffers below 4 bytes keep as many dots as fit before the terminator.
    const size_t kept = driverNamePrefixLength(entry->name, length, size >= 4 ? size - 4 : 0);
    // A nine-letter name in a buffer of 8 keeps 4 letters and 3 dots plus the terminator; a size
    // of 3 gives two dots, a size of 1 an empty string.
    const size_t dots = std::min<size_t>(3, size - 1 - kept);
    std::memcpy(buffer, entry->name, kept);
    std::memset(buffer + kept, '.', dots);
    buffer[kept + dots] = '\0';
    return 0;
}

int32_t ASIODriverRegistry::openDriver(int32_t id, platform::audio::Driver** driver)
{
    if (driver == nullptr) return kInvalidArgument;
    *driver = nullptr;
    if (find(id) == nullptr) return kNoSuchDriver;
    Entry& entry = entries_[size_t(id)];
    // A second open is refused rather than shared, since one close would destroy the driver under
    // both borrowers.
    if (entry.driver != nullptr) return kAlreadyLoaded;
    entry.driver = platform::audio::openDriver(entry.platformId);
    if (entry.driver == nullptr) return platform::audio::kNotPresent;
    *driver = entry.driver.get();
    return 0;
}

int32_t ASIODriverRegistry::closeDriver(int32_t id)
{
    if (find(id) == nullptr) return kNoSuchDriver;
    // Destroys the driver, so pointers lent by openDriver dangle from here on. Closing an entry
    // that is not loaded also answers 0.
    entries_[size_t(id)].driver.reset();
    return 0;
}

} // namespace OV::HAF
