#pragma once
// The base of the parameter controls: a sub-form control bound to one engine
// parameter of its owner panel. It offers the right-click automation menu,
// runs MIDI learn and takes automation sources dragged from the browser.
// UI thread only; every change of the assignments suspends the whole engine.

#include "tessaroui/widgets/PopupMenuWrapper.h"

#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <cstdint>
#include <vector>

class BAutomationObject;
class BEngineOperations;
class ParameterPanel;

class SmartControl : public OV::VUX::SubFormControl, public OV::VUX::ControlListener {
public:
    // Menu command ids: bits 16-23 kind, 8-15 sub-code, 0-7 argument.
    static constexpr int32_t kLearnAutomationCommand = 0x60100;
    static constexpr int32_t kLearnModulationCommand = 0x60200;
    static constexpr int32_t kCancelLearnAutomationCommand = 0x60300;
    static constexpr int32_t kCancelLearnModulationCommand = 0x60400;
    static constexpr int32_t kEndLearnCommand = 0x60500;
    static constexpr int32_t kRemoveAutomationCommand = 0x60600;
    static constexpr int32_t kMenuId = 1000;

    SmartControl();
    ~SmartControl() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    virtual void SetParameter(int32_t id, bool force);
    virtual void SetValue(float normalised) = 0;
    virtual float GetValue() = 0;
    virtual void SetValueText(const char* text);
    virtual void StartLearn();
    // -1 cancels; any value ends learning.
    virtual void FinishLearn(int32_t controller);

    // Fills the automation menu for the owner's object; false when it stays empty.
    bool BuildAutomationMenu();
    // A menu choice or a learnt command; plain ids are external sources.
    void ApplyModulationCommand(int32_t command, int32_t value);
    // The owner's assignments of a MIDI controller to this parameter; with the
    // group filter only those of the instrument level or of selected groups.
    std::vector<const BAutomationObject*> ListAssignments(int32_t controller, bool groupFilter) const;

    PopupMenuWrapper automationMenu;
    ParameterPanel* owner = nullptr;
    int32_t parameterId = 0;
    uint8_t learnable = 1;

    int32_t getLearnMode() const { return learnMode_; }
    bool isLearnArmed() const { return learnArmed_ != 0; }
    bool hasDropHighlight() const { return dropHighlight_ != 0; }

protected:
    // The engine of the owner; null without owner or engine.
    BEngineOperations* engine() const;
    bool offersAutomation() const;
    bool onRightButton(void* record);
    bool onDrag(int32_t event, void* record, intptr_t extra);
    bool onLearnTick();
    void chooseMenuCommand(int32_t command);
    void removeAssignments(int32_t controller);
    void notifyOwnInstrument();

    uint8_t menuRegistered_ = 0;
    int32_t learnMode_ = 0;
    uint8_t learnArmed_ = 0;
    uint8_t dropHighlight_ = 0;
};
