#pragma once
// What the engine tells its clients through `RegistryClient::notify`.

#include <cstdint>
#include <string>
#include <vector>

namespace OV::VT3 {

enum NotificationKind : uint32_t {
    kNotifyStateChanged = 0,
    // A scan of product information or products ended: answers may differ.
    kNotifyScanFinished = 4,
    kNotifyNeedImage = 7,
};

struct NotificationData {
    virtual ~NotificationData() = default;
};

// An image file the registry could not read: a client that can fills the
// bytes with a PNG image and sets `loaded`.
struct NeedImageNotificationData : NotificationData {
    NeedImageNotificationData(std::vector<uint8_t>& target, std::string imageName)
        : picture(target), name(std::move(imageName))
    {
    }

    std::vector<uint8_t>& picture;
    std::string name;
    bool loaded = false;
};

} // namespace OV::VT3
