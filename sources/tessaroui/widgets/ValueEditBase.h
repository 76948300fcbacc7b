#pragma once
// The part of every value edit that does not depend on its sub-form: the
// divisor of its scaled display and the passing on of changes to its
// listeners. UI thread only.

#include "vux/core/src/containers/SubFormControl.h"

#include <cstdint>

class ValueEditBase : public OV::VUX::SubFormControl {
public:
    // Sends 100001 with a ValueEditEventInfo; with finalOnly a change that is
    // not final is swallowed.
    void SendValueEvent(int32_t sourceCode, void* sourceEvent, bool final);

    float divisor = 1.0f;
    uint8_t finalOnly = 0;
};
