#pragma once
// The low-latency drivers installed on the machine, read once: each entry
// keeps its position as driver id, its name and, while loaded, the driver
// object. Results are 0 or one of the negative codes below; a failed load
// answers the platform's error.

#include "platform/AudioDriver.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OV::HAF {

class ASIODriverRegistry {
public:
    static constexpr int32_t kInvalidArgument = -5001;
    static constexpr int32_t kAlreadyLoaded = -5002;
    static constexpr int32_t kNoSuchDriver = -5003;
    static constexpr size_t kNameBytes = 128;

    struct Entry {
        int32_t driverId = 0;
        std::string platformId; // what the platform loads the driver by
        char name[kNameBytes] = {};
        std::unique_ptr<platform::audio::Driver> driver;
    };

    ASIODriverRegistry();
    ASIODriverRegistry(const ASIODriverRegistry&) = delete;
    ASIODriverRegistry& operator=(const ASIODriverRegistry&) = delete;

    int32_t getCount() const { return int32_t(entries_.size()); }
    // A name that does not fit is cut and ends in "..." where room allows;
    // the text is always zero-terminated. A size of 0 has no room for that.
    int32_t getDriverName(int32_t id, char* buffer, size_t size) const;
    // The entry keeps the driver; the caller borrows it until closeDriver.
    int32_t openDriver(int32_t id, platform::audio::Driver** driver);
    int32_t closeDriver(int32_t id);

private:
    const Entry* find(int32_t id) const;

    std::vector<Entry> entries_;
};

} // namespace OV::HAF
