#pragma once
// The toolkit's application: the windowing layer's application with the
// resource manager the program's windows and dialogs take their pictures,
// fonts and forms from, and the toolkit's drawing of the windows' menus
// (installed while the application exists). UI thread.

#include "uia/Application.h"

#include <memory>

namespace OV::VUX {

class ResourceManager;
class ToolkitMenuPresenter;

class App : public UIA::Application {
public:
    App();
    ~App() override;

    ResourceManager* getResources() const { return resources_.get(); }

private:
    std::unique_ptr<ResourceManager> resources_;
    std::unique_ptr<ToolkitMenuPresenter> menus_;
};

} // namespace OV::VUX
