#pragma once
// The bus section of the edit view: a menu and a row of labels for the
// instrument's sixteen buses (the bus chosen there is the one the bus chain,
// its effect panel and the bus amplifier edit), the chosen bus's name, the
// "Edit All Buses" and "Bus Solo" switches and each bus's level meters, one,
// two or sixteen by the instrument's output channels. UI thread only.

#include "tessaroui/editor/InstEditModule.h"

#include <cstdint>

class ButtonMenuControlWrapper;

namespace OV::VUX {
class SwitchControl;
class TextEditControl;
} // namespace OV::VUX

class InstBusSectionModule : public InstEditModule {
public:
    static constexpr const char* kTypeName = "InstBusSectionModule";
    static constexpr int32_t kFormId = 187;
    static constexpr int32_t kBusMenuId = 17;
    static constexpr int32_t kEditAllBusesId = 21;
    static constexpr int32_t kBusSoloId = 22;
    static constexpr int32_t kBusNameId = 340;
    static constexpr int32_t kFirstBusLabelId = 323;
    static constexpr int32_t kMeterModeLabelId = 68;
    // Meter modes: one meter a bus, two, sixteen.
    static constexpr int32_t kMeterModeCount = 3;
    static constexpr int32_t kMetersOfMode[kMeterModeCount] = {1, 2, 16};
    // Bus labels' states: 1 the selected bus, 2 under the pointer.
    static constexpr uint32_t kLabelColours[4] = {0xFF5A6A5E, 0xFFF0A030, 0xFF8FA294, 0xFFFFC060};

    void initialize() override;
    bool ShowsModulationIndicators() const override { return true; }
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // Sixteen entries with the values 0 to 15.
    void FillBusMenu();
    // Makes `bus` the instrument's current bus and tells its panels; a name
    // being typed goes to the bus that was current first.
    void SelectBus(int32_t bus);
    // The id of channel `channel` of `bus`'s meters in `mode`.
    static int32_t MeterId(int32_t mode, int32_t bus, int32_t channel);
    int32_t GetMeterMode() const { return meterMode_; }
    int32_t GetHoveredBus() const { return hoveredBus_; }
    // Meters and labels take the engine's levels and the selection: each tick.
    void UpdateMeters();

private:
    // The bus whose label holds the form point, -1 none.
    int32_t busLabelAt(int32_t x, int32_t y) const;
    void showMeterMode(int32_t mode);

    ButtonMenuControlWrapper* busMenu_ = nullptr;
    OV::VUX::SwitchControl* editAll_ = nullptr;
    OV::VUX::SwitchControl* solo_ = nullptr;
    OV::VUX::TextEditControl* name_ = nullptr;
    int32_t meterMode_ = 1;
    int32_t hoveredBus_ = -1;
};
