#pragma once
// An insert chain as a row of eight slots, the group's or (location kind 1)
// the instrument's: each slot's menu puts an effect of the chosen type there,
// replaces, removes or moves it; its name selects it, so that the edit view
// shows that effect's panel, and its bypass switch bypasses it. UI thread only.

#include "tessaroui/frontend/InstEditModule.h"

#include <cstdint>

class BEngine;
class ButtonMenuControlWrapper;
class BParFX;

namespace OV::VUX {
class SwitchControl;
}

class IFXChainModule : public InstEditModule {
public:
    static constexpr const char* kTypeName = "IFXChainModuleGroup";
    static constexpr const char* kInstrumentTypeName = "IFXChainModuleInst";
    static constexpr int32_t kSlotCount = 8;
    static constexpr int32_t kEditSwitchId = 51;
    static constexpr int32_t kFirstIconId = 100;
    static constexpr int32_t kFirstBypassId = 401;
    // The slot menus' own ids.
    static constexpr int32_t kSlotMenuIds[kSlotCount] = {2, 11, 12, 13, 14, 1000, 1001, 1002};
    // Menu values beside the effect codes.
    static constexpr int32_t kRemoveEntry = -2;
    static constexpr int32_t kMoveLeftEntry = -3;
    static constexpr int32_t kMoveRightEntry = -4;

    void initialize() override;
    void RefreshFromEngine() override;
    // None for the instrument's chain.
    int32_t GetGroupIndex() const override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // An effect code of the menus: 4 in bits 16-23, the type in bits 8-15, a
    // filter's type in bits 0-7.
    static int32_t EffectCode(int32_t effectType, int32_t filterType);
    // What a slot menu's entry does to slot `slot`.
    void ApplySlotChoice(int32_t slot, int32_t value);
    void ToggleBypass(int32_t slot);
    void SelectSlot(int32_t slot);

private:
    // The chain's slot, selected slot and edit flag, the group's or the instrument's.
    struct ChainState {
        BParFX* slots[kSlotCount] = {};
        int32_t* selected = nullptr;
        uint8_t* edited = nullptr;
    };
    bool chainState(ChainState& state) const;
    void insertEffect(BEngine& engine, int32_t slot, int32_t type, int32_t filterType);
    void removeEffect(BEngine& engine, int32_t slot);
    BEngine* engine() const;
    void fillSlotMenu(ButtonMenuControlWrapper& menu, bool occupied, int32_t slot);
    void notifyOwnInstrument();
};
