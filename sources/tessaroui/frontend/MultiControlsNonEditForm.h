#pragma once
// The rack's header strip in the list view: its titles and the multi's name,
// which a committed edit renames; Escape gives the name back. It keeps no
// engine object and reads the rack through its owner. UI thread only.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>

class Multi;

namespace OV::VUX {
class TextEditControl;
}

class MultiControlsNonEditForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "MultiControlsNonEditForm";
    static constexpr int32_t kNameEditId = 6;

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The name field shows the rack's multi name.
    void Refresh();
    void SetOwner(Multi* owner) { owner_ = owner; }

private:
    OV::VUX::TextEditControl* nameEdit_ = nullptr;
    Multi* owner_ = nullptr;
};
