#pragma once
// Script widgets sit on top of other panel controls: a mouse move over one
// counts as handled so that nothing underneath reacts to the pointer.

#include "uia/WindowEvents.h"

#include <cstdint>

template <typename Base> class ScriptPointerShield : public Base {
public:
    bool onEvent(int32_t event, void* record, intptr_t extra) override
    {
        const bool handled = Base::onEvent(event, record, extra);
        return handled || event == OV::UIA::WindowEvent::kMouseMove;
    }
};
