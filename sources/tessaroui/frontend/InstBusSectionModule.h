#pragma once
// The bus section of the edit view: a menu of the instrument's sixteen
// buses, "number - name"; the bus chosen there is the one the bus chain
// below and its effect panel edit. UI thread only.

#include "tessaroui/frontend/InstEditModule.h"

#include <cstdint>

class ButtonMenuControlWrapper;

class InstBusSectionModule : public InstEditModule {
public:
    static constexpr const char* kTypeName = "InstBusSectionModule";
    static constexpr int32_t kFormId = 187;
    static constexpr int32_t kBusMenuId = 17;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // Sixteen entries with the values 0 to 15.
    void FillBusMenu();
    // Makes `bus` the instrument's current bus and tells its panels.
    void SelectBus(int32_t bus);

private:
    ButtonMenuControlWrapper* busMenu_ = nullptr;
};
