#pragma once
// What a window or dialog of the toolkit is to its forms: the holder of the
// form manager (owned or not) and of the resource manager the forms load from.

namespace OV::UIA {
class WindowBase;
}

namespace OV::VUX {

class FormContainer;
class ResourceManager;

class ManagerContainer {
public:
    // With owns and no manager given, a new form manager is made; a parent
    // hands on its resource manager.
    ManagerContainer(ManagerContainer* parent, FormContainer* formManager, bool owns);
    virtual ~ManagerContainer();
    ManagerContainer(const ManagerContainer&) = delete;
    ManagerContainer& operator=(const ManagerContainer&) = delete;

    virtual UIA::WindowBase* getWindow() = 0;
    virtual const UIA::WindowBase* getWindow() const = 0;
    // An owned previous manager is deleted.
    virtual void setFormManager(FormContainer* formManager, bool owns);
    virtual void setResourceManager(ResourceManager* resourceManager);

    ManagerContainer* getParent() const { return parent_; }
    FormContainer* getFormManager() const { return formManager_; }
    ResourceManager* getResourceManager() const { return resourceManager_; }
    bool ownsFormManager() const { return ownsFormManager_; }

private:
    ManagerContainer* parent_ = nullptr;
    FormContainer* formManager_ = nullptr;
    ResourceManager* resourceManager_ = nullptr;
    bool ownsFormManager_ = false;
};

} // namespace OV::VUX
