#pragma once
// An effect chain as a row of eight slots: the group's insert chain, the
// instrument's insert chain (location kind 1), the selected bus's chain, the
// main chain (kind 20) or the send chain. Each slot's menu puts an effect of
// the chosen type there, replaces, removes or moves it; a press on its icon
// selects it, so that the edit view shows that effect's panel, and a drag
// moves it between the other effects (not in the send chain); the icon's
// corner switch removes it and its bypass switch bypasses it. A double click opens or closes the chain's editor, the
// right button opens a slot's menu. The preset menu saves and loads the whole
// chain; the group chain also sets how many of its slots run after the
// group's amplifier. UI thread only.

#include "tessaroui/editor/InstEditModule.h"

#include <cstdint>

class BasicValueEdit;
class BEngineOperations;
class ButtonMenuControlWrapper;
class BParFX;
class IFXIcon;
class IFXIconForm;
enum class EffectChainKind : int32_t;

namespace OV::UIA {
struct Event;
}
namespace OV::VUX {
class SwitchControl;
}

class IFXChainModule : public InstEditModule {
public:
    // Which chain of the instrument the panel shows.
    enum class Chain : uint8_t { Insert, Bus, Main, Send };

    static constexpr const char* kTypeName = "IFXChainModuleGroup";
    static constexpr const char* kInstrumentTypeName = "IFXChainModuleInst";
    static constexpr const char* kBusTypeName = "IFXChainModuleBus";
    static constexpr const char* kMainTypeName = "IFXChainModuleMaster";
    static constexpr const char* kSendTypeName = "SFXChainModule";
    static constexpr int32_t kSlotCount = 8;
    static constexpr int32_t kEditSwitchId = 51;
    static constexpr int32_t kFirstIconId = 100;
    static constexpr int32_t kFirstBypassId = 401;
    // The nine drop positions between and around the slots, shown while dragging.
    static constexpr int32_t kFirstDropMarkerId = 36;
    static constexpr int32_t kDropMarkerCount = kSlotCount + 1;
    // The slot menus' own ids.
    static constexpr int32_t kSlotMenuIds[kSlotCount] = {2, 11, 12, 13, 14, 1000, 1001, 1002};
    // Menu values beside the effect codes.
    static constexpr int32_t kRemoveEntry = -2;
    static constexpr int32_t kMoveLeftEntry = -3;
    static constexpr int32_t kMoveRightEntry = -4;
    static constexpr int32_t kPresetMenuId = 60;
    static constexpr int32_t kSendPresetMenuId = 38;
    // The group chain's count of slots after the amplifier, and the plate
    // behind those slots.
    static constexpr int32_t kPostAmpEditId = 61;
    static constexpr int32_t kAmpMarkerId = 3;
    static constexpr int32_t kChainTitleLabelId = 54;
    // The icon that follows the pointer while an effect is dragged; made by the panel.
    static constexpr int32_t kDragIconId = 90;

    explicit IFXChainModule(Chain chain = Chain::Insert);

    void initialize() override;
    void RefreshFromEngine() override;
    // None for the instrument's chains.
    int32_t GetGroupIndex() const override;
    // The chain's selected slot (0 when none): where its presets are addressed.
    int32_t GetSlotIndex() const override;
    // The main chain 20, the bus chain 3 + the selected bus, the send chain 0.
    int32_t GetLocationKind() const override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    Chain GetChain() const { return chain_; }
    // Whole chains: the send chain's kind on the send chain, else the insert chain's.
    int32_t GetPresetType() override;
    int32_t GetPresetMenuId() const { return chain_ == Chain::Send ? kSendPresetMenuId : kPresetMenuId; }
    IFXIcon* GetDragIcon() const { return dragIcon_; }

    // An effect code of the menus: 4 in bits 16-23, the type in bits 8-15, a
    // filter's type in bits 0-7.
    static int32_t EffectCode(int32_t effectType, int32_t filterType);
    // What a slot menu's entry does to slot `slot`.
    void ApplySlotChoice(int32_t slot, int32_t value);
    void ToggleBypass(int32_t slot);
    void SelectSlot(int32_t slot);
    // The edit flag of the chain (what a double click does): on only while
    // the selected slot holds an effect.
    void ToggleChainEdit();
    // The right button on a slot, empty or not: its menu at the pointer, in
    // the panel's coordinates. False off every slot.
    bool OpenSlotMenuAt(int32_t x, int32_t y);

    // Dragging, in the panel's coordinates: a press on an effect's name
    // selects it and starts the drag (false off every slot and in the send
    // chain); moves show the drop position; the release moves the effect there.
    bool SelectSlotAt(int32_t x, int32_t y);
    void UpdateDropMarker(int32_t x, int32_t y);
    void EndDrag();
    int32_t GetDraggedSlot() const { return draggedSlot_; }
    // An effect preset file dragged over a slot (panel coordinates): taken
    // when the chain holds its kind; the drop puts such an effect into the
    // slot, in place of what it held, and loads the preset into it.
    bool OnPresetDrop(OV::UIA::Event& drag, bool checkOnly);
    // -1 when no drop position would move the effect.
    int32_t GetDropMarker() const { return dropMarker_; }

private:
    // The chain's slots, selected slot and edit flag.
    struct ChainState {
        BParFX* slots[kSlotCount] = {};
        int32_t* selected = nullptr;
        uint8_t* edited = nullptr;
    };
    bool chainState(ChainState& state) const;
    // Into the slot, in place of what it held; false when the chain refuses it.
    bool putEffect(BEngineOperations& engine, int32_t slot, int32_t type, int32_t filterType);
    void removeEffect(BEngineOperations& engine, int32_t slot);
    // Moves to the insertion point `to` (0..8, counted before the move).
    void moveEffect(BEngineOperations& engine, int32_t from, int32_t to);
    void fillSlotMenu(ButtonMenuControlWrapper& menu, bool occupied, int32_t slot);
    // Which effect list the chain offers.
    EffectChainKind menuListKind() const;
    void notifyOwnInstrument();
    bool changedElsewhere() const;
    bool isGroupChain() const;
    // Outside the icons and on their remove switches: -1.
    int32_t slotAt(int32_t x, int32_t y, bool occupiedOnly = true) const;
    IFXIconForm* slotIcon(int32_t slot) const;
    bool onBypassSwitch(int32_t x, int32_t y) const;
    // Returns whether the flag is on.
    bool setChainEdit(bool on);
    bool chainEditFlag() const;
    void showDropMarker(int32_t marker);
    // The count and the plate from parameter 499 (the slots before the amplifier).
    void refreshAmpSplit();
    void writePostAmpCount();
    // The drag icon with the slot's look over the slot; hidden for -1.
    void showDragIcon(int32_t slot);
    // Keeps the pressed point of the icon under the pointer, inside the panel.
    void moveDragIcon(int32_t x, int32_t y);

    Chain chain_;
    int32_t draggedSlot_ = -1;
    int32_t dropMarker_ = -1;
    // The last left press: whether it selected a slot, and the edit flag before it.
    bool pressSelected_ = false;
    bool editBeforePress_ = false;
    ButtonMenuControlWrapper* presetMenu_ = nullptr;
    BasicValueEdit* postAmpEdit_ = nullptr;
    IFXIcon* dragIcon_ = nullptr;
    // Where in the drag icon the pointer holds it.
    int32_t dragGrabX_ = 0;
    int32_t dragGrabY_ = 0;
};
