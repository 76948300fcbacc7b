#pragma once
// The Audio page of the settings dialog: driver, device and sample rate
// chosen from menu buttons, the buffer size from a slider, the device's
// state and latencies shown. Every choice goes to the host at once. UI thread.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::HAF {
class AudioDevice;
}

namespace OV::VUX {
class ButtonMenuControl;
class LabelControl;
} // namespace OV::VUX

namespace OV::AB {

class InterfaceHAF;

class ImpHAFSoundCardForm : public VUX::Form, public VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 5001;
    static constexpr int32_t kDriverMenuId = 1;
    static constexpr int32_t kBufferSliderId = 2;
    static constexpr int32_t kSampleRateMenuId = 3;
    static constexpr int32_t kDeviceMenuId = 4;
    static constexpr int32_t kStatusId = 8;
    static constexpr int32_t kBlockSizeId = 19;
    static constexpr int32_t kSampleRateCaptionId = 21;
    static constexpr int32_t kLatencyCaptionId = 27;
    static constexpr int32_t kInputLatencyId = 13;
    static constexpr int32_t kProcessingLatencyId = 16;
    static constexpr int32_t kOutputLatencyId = 22;
    static constexpr int32_t kOverallLatencyId = 24;
    static constexpr int32_t kControlPanelId = 103;

    explicit ImpHAFSoundCardForm(InterfaceHAF& host) : host_(host) {}
    ~ImpHAFSoundCardForm() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void initialize() override;
    void release() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // Shows the host's state now.
    void refresh();
    // The milliseconds a latency label shows.
    static std::string formatLatency(float milliseconds);
    struct Latencies {
        float input = 0.0f;
        float processing = 0.0f;
        float output = 0.0f;
        float overall = 0.0f;
    };
    // In milliseconds to a tenth; the input counts 0 without input channels.
    static Latencies computeLatencies(float rate, uint32_t blockSize, uint32_t inputFrames, uint32_t outputFrames,
                                      bool hasInputs);
    // The block size a slider value sets: whole steps of 32 within the range.
    static uint32_t sliderBlockSize(float value, float minimum, float maximum);

private:
    void fillMenu(int32_t controlId);
    void choose(int32_t controlId, void* data);
    void setShown(int32_t id, bool shown);
    void setText(int32_t id, const std::string& text);

    InterfaceHAF& host_;
    VUX::ButtonMenuControl* driverMenu_ = nullptr;
    VUX::ButtonMenuControl* deviceMenu_ = nullptr;
    VUX::ButtonMenuControl* sampleRateMenu_ = nullptr;
    VUX::LabelControl* status_ = nullptr;
    // What the device menu's items carry, by index.
    std::vector<HAF::AudioDevice*> menuDevices_;
    bool registered_ = false;
};

} // namespace OV::AB
