#include "app/BWindow.h"

#include "uia/Application.h"
#include "uia/WindowEvents.h"
#include "uia/WindowProperties.h"

#include "vux/core/src/containers/ManagerContainer.h"
#include "vux/core/src/forms/FormContainer.h"

BWindow::BWindow(OV::VUX::ResourceManager* resources, OV::VUX::FormContainer* formManager)
    : Window(nullptr, formManager, false)
{
    setResourceManager(resources);
}

void BWindow::Create(OV::UIA::WindowProperties properties)
{
    using OV::UIA::WindowProperties;
    if ((properties.flags & WindowProperties::kParentGiven) == 0) {
        OV::VUX::ManagerContainer* container = getParent();
        properties.parent = container != nullptr ? container->getWindow() : nullptr;
        if (properties.parent != nullptr)
            properties.flags |= WindowProperties::kParentGiven;
    }
    if ((properties.flags & WindowProperties::kSizeGiven) == 0) {
        const OV::VUX::FormContainer* forms = getFormManager();
        const OV::UIA::Size size = forms != nullptr ? forms->getFormsBoundingSize() : OV::UIA::Size{};
        properties.right = properties.left + size.width;
        properties.bottom = properties.top + size.height;
        properties.flags |= WindowProperties::kSizeGiven | WindowProperties::kClientSize;
    }
    // Files dragged from other programs reach the forms under the pointer
    // (the rack, the bank tables, the zone map).
    properties.options |= OV::UIA::WindowOption::kDropTarget;
    // Resizable: the form manager answers the sizes its layout has (size limits).
    create(properties);
    setIcon(kIconResource);
}

bool BWindow::onEvent(int32_t code, void* record, intptr_t extra)
{
    OV::UIA::Application* application = OV::UIA::Application::instance();
    const intptr_t self = reinterpret_cast<intptr_t>(static_cast<OV::UIA::WindowBase*>(this));
    // The keys held when the window loses the keyboard are never released here.
    if (code == OV::UIA::WindowEvent::kFocusLost && application != nullptr)
        application->handleEvent(code, record, self);
    if (Window::onEvent(code, record, extra))
        return true;
    // One way on: a key a control took never plays as well.
    if (code != OV::UIA::WindowEvent::kKeyDown && code != OV::UIA::WindowEvent::kKeyUp)
        return false;
    return application != nullptr && application->handleEvent(code, record, self);
}
