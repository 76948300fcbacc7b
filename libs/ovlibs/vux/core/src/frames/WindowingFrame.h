#pragma once
// The frame of a toolkit window: what is the same for every window kind. It
// makes itself its form manager's window side for as long as it lives.

#include "vux/core/src/frames/Frame.h"

namespace OV::VUX {

class WindowingFrame : public Frame {
public:
    WindowingFrame(ManagerContainer* parent, FormContainer* formManager, bool owns);
    ~WindowingFrame() override;

    // The new manager is told of this frame, the previous one forgets it.
    void setFormManager(FormContainer* formManager, bool owns) override;
};

} // namespace OV::VUX
