#pragma once
// What the wave editor's tab area and every tab form share: the wave editor
// that owns them (null until the tab area hands it down), the instrument it
// edits, and a refresh from the engine. UI thread only.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>

class SampleEditorModule;

class SESubFormBase : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    // GetActiveTab without a selected zone.
    static constexpr int32_t kNoTab = 4;

    // Reads the selected zone into the controls.
    virtual void RefreshFromEngine() {}

    void SetOwner(SampleEditorModule* owner) { owner_ = owner; }
    SampleEditorModule* GetOwner() const { return owner_; }
    // -1 without an owner or an engine.
    int32_t GetProgramIndex() const;
    // Tells the form manager the owner's instrument changed.
    void NotifyOwner();
    // The selected zone's tab, kNoTab without one.
    int32_t GetActiveTab() const;

protected:
    SampleEditorModule* owner_ = nullptr;
};
