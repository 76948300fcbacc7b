#include "vux/core/src/containers/ManagerContainer.h"

#include "vux/core/src/containers/FormManager.h"

namespace OV::VUX {

ManagerContainer::ManagerContainer(ManagerContainer* parent, FormContainer* formManager, bool owns)
    : parent_(parent), formManager_(formManager), ownsFormManager_(owns)
{
    if (owns && formManager_ == nullptr) formManager_ = new FormManager();
    if (parent_ != nullptr) resourceManager_ = parent_->getResourceManager();
}

ManagerContainer::~ManagerContainer()
{
    if (!ownsFormManager_ || formManager_ == nullptr) return;
    formManager_->removeAllForms();
    delete formManager_;
}

void ManagerContainer::setFormManager(FormContainer* formManager, bool owns)
{
    if (formManager == formManager_) {
        ownsFormManager_ = owns;
        return;
    }
    if (ownsFormManager_ && formManager_ != nullptr) {
        formManager_->removeAllForms();
        delete formManager_;
    }
    formManager_ = formManager;
    ownsFormManager_ = owns;
}

void ManagerContainer::setResourceManager(ResourceManager* resourceManager)
{
    resourceManager_ = resourceManager;
}

} // namespace OV::VUX
