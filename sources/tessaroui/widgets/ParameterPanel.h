#pragma once
// What a parameter control asks of the panel that owns it: the engine and
// the address of the edited object, the change notice, the automation menus
// and the value hint next to the pointer. The front end's panels implement
// it. UI thread only.

#include "tessaroui/widgets/ModuleNotification.h"

#include "uia/Geometry.h"

#include <cstdint>

class BEngineOperations;

namespace OV::VUX {
class PopupMenu;
}

class ParameterPanel {
public:
    // The learn entry the panel's modulation menus carry.
    static constexpr int32_t kLearnMidiModulationId = 0x60200;

    // Null without a host.
    virtual BEngineOperations* GetEngine() const = 0;
    // -1 meaning none.
    virtual int32_t GetProgramIndex() const = 0;
    virtual int32_t GetGroupIndex() const = 0;
    virtual int32_t GetSlotIndex() const = 0;
    virtual int32_t GetLocationKind() const = 0;
    virtual bool UsesSourceModeUnits() const = 0;

    // Null stands for this panel's instrument; with includeSender this panel
    // is told as well.
    virtual void NotifyFormManager(const ModuleNotification* entry, bool includeSender) = 0;

    // Both clear the menu first.
    virtual void FillMidiLearnMenu(OV::VUX::PopupMenu& menu, bool withLearn) = 0;
    virtual void FillModulationSourceMenu(OV::VUX::PopupMenu& menu, bool withLearn, int32_t moduleSlot) = 0;
    // Whether the panel's controls offer the automation menu and take automation drops.
    virtual bool modulationMenusEnabled() const = 0;

    // The value hint in the container's coordinates; nothing without a form manager.
    virtual void ShowValueHint(OV::UIA::Point point, OV::UIA::Size minimum, const char* text) = 0;
    virtual void HideValueHint() = 0;

protected:
    ~ParameterPanel() = default;
};
