#include "app/BWindow.h"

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
    // No maximise box: the form has one size.
    properties.options |= OV::UIA::WindowOption::kFixedSize;
    create(properties);
    setIcon(kIconResource);
}
