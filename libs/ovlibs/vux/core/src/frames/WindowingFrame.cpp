#include "vux/core/src/frames/WindowingFrame.h"

#include "vux/core/src/containers/FormManager.h"

namespace OV::VUX {

namespace {
void windowingFrameRegister(FormContainer* container, WindowingFrame* frame)
{
    if (auto* manager = dynamic_cast<FormManager*>(container)) manager->setWindowingFrame(frame);
}

void windowingFrameUnregister(FormContainer* container, const WindowingFrame* frame)
{
    auto* manager = dynamic_cast<FormManager*>(container);
    if (manager != nullptr && manager->getWindowingFrame() == frame) manager->setWindowingFrame(nullptr);
}
} // namespace

WindowingFrame::WindowingFrame(ManagerContainer* parent, FormContainer* formManager, bool owns)
    : Frame(parent, formManager, owns)
{
    windowingFrameRegister(getFormManager(), this);
}

WindowingFrame::~WindowingFrame()
{
    // The manager must not call the window side once it is gone, not even
    // while the container part deletes an owned manager.
    windowingFrameUnregister(getFormManager(), this);
}

void WindowingFrame::setFormManager(FormContainer* formManager, bool owns)
{
    if (getFormManager() != formManager) windowingFrameUnregister(getFormManager(), this);
    Frame::setFormManager(formManager, owns);
    windowingFrameRegister(formManager, this);
}

} // namespace OV::VUX
