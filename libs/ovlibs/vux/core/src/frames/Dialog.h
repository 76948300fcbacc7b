#pragma once
// A modal dialog whose content is forms: the native dialog hosts one child
// window whose frame shows the dialog's form manager. The dialog exists before
// its window; runModal makes the window, and the window's creation makes the
// child. UI thread.

#include "uia/Window.h"
#include "vux/core/src/containers/ManagerContainer.h"
#include "vux/core/src/frames/Window.h"

namespace OV::VUX {

class Dialog : public UIA::Dialog, public ManagerContainer {
public:
    // With owns and no form manager given, the dialog makes its own.
    Dialog(ManagerContainer* parent, FormContainer* formManager, bool owns);
    ~Dialog() override;

    UIA::WindowBase* getWindow() override { return this; }
    const UIA::WindowBase* getWindow() const override { return this; }
    // The hosted frame's (which never owns it) and the dialog's own.
    void setFormManager(FormContainer* formManager, bool owns) override;
    void setResourceManager(ResourceManager* resourceManager) override;

    // Completes the properties: the parent container's window as owner, the
    // active forms' bounding size, resizable when its single form is
    // size-limited. The dialog's result; -1 when it could not start.
    int32_t runModal(const UIA::WindowProperties& properties);
    // The properties runModal would run with.
    UIA::WindowProperties completeProperties(const UIA::WindowProperties& properties) const;

    bool onEvent(int32_t code, void* record, intptr_t extra) override;

    Window<UIA::ChildWindow>& hostedFrame() { return frame_; }
    FormManager* formManager() const;

private:
    Window<UIA::ChildWindow> frame_;
};

} // namespace OV::VUX
