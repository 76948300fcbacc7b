#pragma once
// Three integer value edits side by side (controls 4, 5 and 6), each opening
// its text editor on a single click. The owning panel reads and sets the
// numbers and gives them their meaning.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <array>
#include <cstdint>

namespace OV::VUX {
class ValueEditControl;
}

class ValueEditBarsBeats : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFirstFieldId = 4;

    void initialize() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // Controls 4, 5 and 6 in that order; null where the form lacks one.
    std::array<OV::VUX::ValueEditControl*, 3> fields{};
};
