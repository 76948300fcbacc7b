/*
 * Moves the host's audio state onto the Audio page and the user's choices back to the host.
 * refresh() is the way from host to controls: it reads driver, device, rate, block size and
 * latencies anew, and the form keeps no copy of them. The other way starts in onControlEvent():
 * fillMenu() fills a menu as it opens, choose() applies the pick, and the slider and the panel
 * button are handled in place. The form listens to the host from initialize() to release(), so
 * device changes made elsewhere end in refresh() too.
 */
#include "abframework/ui/ImpHAFSoundCardForm.h"

#include "abframework/AudioDevice.h"
#include "abframework/AudioDriverLabel.h"
#include "abframework/AudioDriver.h"
#include "abframework/InterfaceHAF.h"
#include "abframework/LockedAudioDevice.h"
#include "abframework/ui/SetupFormControls.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/menus/ButtonMenuControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace OV::AB {

namespace sound_card_form_detail {

// The slider's range unless a WASAPI driver reports its own. The step is also the rounding unit in
// sliderBlockSize(), whichever range is in use.
constexpr int32_t kSliderMinimum = 32;
constexpr int32_t kSliderMaximum = 2048;
constexpr int32_t kSliderStep = 32;
// The latency line: captions and values.
constexpr int32_t kLatencyLine[] = {12, 13, 15, 16, 17, 22, 23, 24};

} // namespace sound_card_form_detail

ImpHAFSoundCardForm::~ImpHAFSoundCardForm()
{
    // For a form destroyed without release(); after release() the flag is false and the host is
    // not asked a second time.
    if (registered_) host_.removeListener(this);
}

void ImpHAFSoundCardForm::initialize()
{
    if (isInitialised()) return;
    Form::initialize();
    const std::string menuType = VUX::ButtonMenuControl::kTypeName;
    driverMenu_ = requireSetupControl<VUX::ButtonMenuControl>(*this, kDriverMenuId, menuType);
    deviceMenu_ = requireSetupControl<VUX::ButtonMenuControl>(*this, kDeviceMenuId, menuType);
    sampleRateMenu_ = requireSetupControl<VUX::ButtonMenuControl>(*this, kSampleRateMenuId, menuType);
    status_ = requireSetupControl<VUX::LabelControl>(*this, kStatusId, VUX::LabelControl::kTypeName);
    for (VUX::ButtonMenuControl* menu : {driverMenu_, deviceMenu_, sampleRateMenu_}) {
        menu->addListener(this);
        menu->setPositionMode(1);
    }
    // Looked up without requireSetupControl(): a page resource that lacks the slider or the panel
    // button still works.
    for (const int32_t id : {kBufferSliderId, kControlPanelId})
        if (VUX::Control* control = findControl(id)) control->addListener(this);
    // Comes before refresh(), so the page shows the device just opened, and before addListener(),
    // so the form gets no notifications about it. The dialog's snapshot was taken earlier with no
    // device present, which is why Cancel releases this one again.
    if (host_.hasNoDevice()) host_.openStartupDevice("");
    refresh();
    host_.addListener(this);
    registered_ = true;
}

void ImpHAFSoundCardForm::release()
{
    if (registered_) host_.removeListener(this);
    registered_ = false;
    Form::release();
}

// Hides and disables together, so a control out of sight does not stay enabled. An id the form
// lacks is ignored.
void ImpHAFSoundCardForm::setShown(int32_t id, bool shown)
{
    if (VUX::Control* control = findControl(id)) {
        control->setVisible(shown);
        control->setEnabled(shown);
    }
}

void ImpHAFSoundCardForm::setText(int32_t id, const std::string& text)
{
    if (auto* label = dynamic_cast<VUX::LabelControl*>(findControl(id))) label->setText(text);
}

// One decimal below 100 ms, none from there on: 10.7 gives "10.7 ms", 123.4 gives "123 ms".
std::string ImpHAFSoundCardForm::formatLatency(float milliseconds)
{
    char text[32];
    std::snprintf(text, sizeof text, milliseconds >= 100.0f ? "%0.0f ms" : "%0.1f ms", double(milliseconds));
    return text;
}

// Each part is rounded to a tenth before the sum, so the overall figure matches the parts shown.
// 512 frames at 48000 Hz: 512 * 10000 / 48000 = 106.67, rounded to 107, times 0.1 is 10.7 ms. The
// rate must not be 0; refresh() checks that before it calls.
ImpHAFSoundCardForm::Latencies ImpHAFSoundCardForm::computeLatencies(float rate, uint32_t blockSize,
                                                                     uint32_t inputFrames, uint32_t outputFrames,
                                                                     bool hasInputs)
{
    Latencies latencies;
    latencies.input = hasInputs ? std::rint(float(inputFrames) * 10000.0f / rate) * 0.1f : 0.0f;
    latencies.processing = std::rint(float(blockSize) * 10000.0f / rate) * 0.1f;
    latencies.output = std::rint(float(outputFrames) * 1000.0f / rate * 10.0f) * 0.1f;
    latencies.overall = latencies.input + latencies.processing + latencies.output;
    return latencies;
}

uint32_t ImpHAFSoundCardForm::sliderBlockSize(float value, float minimum, float maximum)
{
    using namespace sound_card_form_detail;
    // 100 / 32 = 3.125 rounds to 3 and gives 96. The limits are applied after the rounding, so a
    // limit that is no multiple of 32 can be the result: with a minimum of 144, the value 144
    // rounds to 128 and is raised to 144 again.
    float frames = std::rint(value / float(kSliderStep)) * float(kSliderStep);
    if (frames < minimum) frames = minimum;
    return uint32_t(std::min(frames, maximum));
}

void ImpHAFSoundCardForm::refresh()
{
    using namespace sound_card_form_detail;
    // Callable from outside at any time; before initialize() has fetched the controls it does
    // nothing.
    if (!isInitialised() || driverMenu_ == nullptr) return;
    LockedAudioDevice& current = host_.getCurrentDevice();
    const bool device = !host_.hasNoDevice();
    // fillMenu() and choose() compare against this text, so it has to come from audioDriverLabel()
    // just as the menu's entries do.
    driverMenu_->setText(HAF::audioDriverLabel(current.getDriverName(), current.getDeviceName()));
    deviceMenu_->setText(current.getDeviceName());
    setShown(kControlPanelId, device && host_.hasControlPanel());
    status_->setText(!device ? "Not present" : host_.isDeviceRunning() ? "Running" : "Stopped");

    setShown(kSampleRateCaptionId, device);
    sampleRateMenu_->setVisible(device);
    std::vector<int32_t> rates;
    const bool ratesRead = device && current.getSampleRates(rates);
    // Disabled only when the rates were read and leave no choice. If reading them fails, the menu
    // stays usable.
    sampleRateMenu_->setEnabled(device && (!ratesRead || rates.size() > 1));
    sampleRateMenu_->setText(std::to_string(device ? host_.getSampleRate() : 48000u));

    setShown(kLatencyCaptionId, device);
    setShown(kBlockSizeId, device);
    const uint32_t blockSize = host_.getBlockSize();
    setText(kBlockSizeId, std::to_string(blockSize) + " Samples");

    const bool inputs = host_.getChannelCount(true) > 0;
    const float rate = float(host_.getSampleRate());
    uint32_t inputFrames = 0;
    uint32_t outputFrames = 0;
    // The order matters: latencies are asked for only with a device present, and a rate of 0 never
    // reaches the division in computeLatencies().
    if (device && rate != 0.0f && current.getLatencies(inputFrames, outputFrames)) {
        const Latencies latencies = computeLatencies(rate, blockSize, inputFrames, outputFrames, inputs);
        setText(kInputLatencyId, formatLatency(latencies.input));
        setText(kProcessingLatencyId, formatLatency(latencies.processing));
        setText(kOutputLatencyId, formatLatency(latencies.output));
        setText(kOverallLatencyId, formatLatency(latencies.overall));
    } else {
        for (const int32_t id : {kInputLatencyId, kProcessingLatencyId, kOutputLatencyId, kOverallLatencyId})
            setText(id, "??? ms");
    }

    // A prefix test: any driver name that begins with "WASAPI" counts, whatever follows.
    const bool wasapi = current.getDriverName().rfind("WASAPI", 0) == 0;
    if (auto* slider = dynamic_cast<VUX::SelectorControl*>(findControl(kBufferSliderId))) {
        bool shown = device && current.canSetBufferSize();
        uint32_t minimum = kSliderMinimum;
        uint32_t maximum = kSliderMaximum;
        // (2048 - 32) / 32 - 1 = 62, the number of multiples of 32 strictly between the two ends.
        int32_t steps = (kSliderMaximum - kSliderMinimum) / kSliderStep - 1;
        if (shown && wasapi) {
            // Without a range from the device there is nothing to set the slider to, so it is
            // hidden. With one, the step count becomes the width of the range in frames.
            shown = current.getBufferSizeRange(minimum, maximum);
            steps = int32_t(maximum - minimum);
        }
        if (shown) {
            slider->setMinimum(float(minimum));
            slider->setMaximum(float(maximum));
            slider->setSteps(steps);
            slider->setValue(float(blockSize));
        }
        slider->setVisible(shown);
    }
    // WASAPI hides the whole line. For other drivers the input value is hidden while there are no
    // input channels, in line with the 0 that computeLatencies() counts for it.
    for (const int32_t id : kLatencyLine)
        if (VUX::Control* control = findControl(id)) control->setVisible(!wasapi && (id != kInputLatencyId || inputs));
}

// Runs on each opening, so the entries follow the host's current devices and rates. What an item's
// id means differs by menu: a running number for drivers, an index into menuDevices_ for devices,
// the rate itself for sample rates. choose() relies on this.
void ImpHAFSoundCardForm::fillMenu(int32_t controlId)
{
    using namespace sound_card_form_detail;
    auto* button = static_cast<VUX::ButtonMenuControl*>(findControl(controlId));
    VUX::PopupMenu& menu = button->menu();
    menu.clear();
    menu.setFontId(setup_menu::kFontId);
    menu.setMaxHeight(setup_menu::kMaximumHeight);
    if (controlId == kDriverMenuId) {
        // Each driver once, in the order of the device list, named as a user
        // reads it: one stored driver may show as several.
        std::vector<std::string> drivers;
        for (HAF::AudioDevice* device : host_.getAudioDevices()) {
            const std::string driver = HAF::audioDriverLabel(device);
            if (std::find(drivers.begin(), drivers.end(), driver) == drivers.end()) drivers.push_back(driver);
        }
        for (size_t i = 0; i < drivers.size(); ++i) menu.addItem(drivers[i], int32_t(i));
    } else if (controlId == kDeviceMenuId) {
        // Cleared and filled together with the menu, so that item id n stays the device at index
        // n. Only devices under the driver label now on the button are listed.
        menuDevices_.clear();
        for (HAF::AudioDevice* device : host_.getAudioDevices())
            if (HAF::audioDriverLabel(device) == driverMenu_->getText()) {
                menu.addObjectItem(device->getName(), device->getName(), int64_t(menuDevices_.size()));
                menuDevices_.push_back(device);
            }
    } else {
        std::vector<uint32_t> rates;
        host_.getUsableSampleRates(rates);
        for (const uint32_t rate : rates) menu.addObjectItem(std::to_string(rate), std::to_string(rate), rate);
    }
}

void ImpHAFSoundCardForm::choose(int32_t controlId, void* data)
{
    using namespace sound_card_form_detail;
    const auto* choice = static_cast<const VUX::ButtonMenuChoiceRecord*>(data);
    auto* button = static_cast<VUX::ButtonMenuControl*>(findControl(controlId));
    const VUX::PopupMenu::Item* item =
        choice != nullptr ? button->menu().getItem(choice->selectedIndex) : nullptr;
    // Covers both a notice without a record and an index the menu has no item for.
    if (item == nullptr) return;
    if (controlId == kDriverMenuId) {
        // The host's notifications refresh the page.
        if (item->label != driverMenu_->getText()) host_.openStartupDevice(item->label);
        return;
    }
    if (controlId == kDeviceMenuId) {
        if (item->id >= 0 && size_t(item->id) < menuDevices_.size()) host_.chooseAudioDevice(menuDevices_[size_t(item->id)]);
    } else {
        host_.setSampleRate(uint32_t(item->id));
    }
    refresh();
}

bool ImpHAFSoundCardForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    using namespace sound_card_form_detail;
    const bool menuButton = controlId == kDriverMenuId || controlId == kDeviceMenuId || controlId == kSampleRateMenuId;
    if (code == VUX::ButtonMenuNotice::kOpening && menuButton) {
        fillMenu(controlId);
        // The menu is filled, but the notice is not reported as handled.
        return false;
    }
    if (code != VUX::ControlNotice::kValueChanged) return false;
    if (menuButton) {
        choose(controlId, data);
        return true;
    }
    if (controlId == kBufferSliderId) {
        auto* slider = static_cast<VUX::SelectorControl*>(findControl(kBufferSliderId));
        // Takes the limits from the slider itself, which holds either the fixed range or the one
        // refresh() got from the device.
        host_.setBlockSize(sliderBlockSize(slider->getValue(), slider->getMinimum(), slider->getMaximum()));
        // Reads the block size back, so label, latencies and slider show what the host now has,
        // not what was asked for.
        refresh();
        return true;
    }
    if (controlId == kControlPanelId) {
        // Drawn pressed while the driver's own panel is up.
        auto* button = dynamic_cast<VUX::SwitchControl*>(findControl(kControlPanelId));
        if (button != nullptr) button->setPressed(true);
        host_.showDriverControlPanel(nullptr);
        if (button != nullptr) button->setPressed(false);
        // The driver's own panel can change rate and buffer size behind the form's back.
        refresh();
        return true;
    }
    return false;
}

bool ImpHAFSoundCardForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == AudioDeviceAdded || event == AudioDeviceRemoved || event == ConfigurationChanged) {
        refresh();
        return true;
    }
    return Form::onEvent(event, record, extra);
}

} // namespace OV::AB
