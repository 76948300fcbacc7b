#pragma once
// The program's main window: the front end's main form, painted into the
// window's back buffer and refreshed on its timer. It resizes within the
// limits the form manager gives, and the forms are laid out to its size. Keys
// the form leaves go on to the application (the computer keyboard's notes).
// UI thread.

#include "uia/Window.h"
#include "vux/core/src/frames/Window.h"

namespace OV::VUX {
class FormContainer;
class ResourceManager;
} // namespace OV::VUX

class BWindow : public OV::VUX::Window<OV::UIA::StandaloneWindow> {
public:
    // The picture of the program's resources shown as the window's icon.
    static constexpr int32_t kIconResource = 1000;

    // The form manager stays its owner's; the resources are the frame's source.
    BWindow(OV::VUX::ResourceManager* resources, OV::VUX::FormContainer* formManager);

    // Without a parent given, the parent container's window is the parent;
    // without a size, the active forms' bounding size is the client size.
    // The window gets the program's icon.
    void Create(OV::UIA::WindowProperties properties);

    bool onEvent(int32_t code, void* record, intptr_t extra) override;
};
