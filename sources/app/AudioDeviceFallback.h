#pragma once
// What the program does when its audio device goes away while it plays (a
// Jack server that is stopped or dies, a card unplugged): it plays on the
// next device that starts and says so on the terminal, and when the device
// it lost is listed again it goes back to it. The lost device stays the one
// the settings name, so the next start opens it first. UI thread.

#include <functional>
#include <string>

namespace OV::AB {
class InterfaceHAF;
}

class AudioDeviceFallback {
public:
    // `startAnother` starts any device that will (true when one runs);
    // `describe` says where the program plays.
    AudioDeviceFallback(OV::AB::InterfaceHAF& host, std::function<bool()> startAnother,
                        std::function<std::string()> describe);

    // The interface's device events.
    void deviceRemoved();
    void deviceAdded();
    // Before the settings are saved at exit: the lost device is what they keep.
    void keepLostDeviceSaved();

    bool isPlayingElsewhere() const { return !lostDevice_.empty(); }

private:
    OV::AB::InterfaceHAF& host_;
    std::function<bool()> startAnother_;
    std::function<std::string()> describe_;
    // Names of the device that went (empty while none is lost).
    std::string lostDevice_;
    std::string lostDriver_;
};
