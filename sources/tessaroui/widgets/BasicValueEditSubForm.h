#pragma once
// The form inside a basic value edit: caption 1 and value edit 4 with the
// stepping strip right of the value edit.

#include "tessaroui/widgets/ValueEditSubFormBase.h"

class BasicValueEditSubForm : public ValueEditSubFormBase {
public:
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
};
