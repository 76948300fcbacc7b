#include "vux/core/src/App.h"

#include "uia/MenuPresenter.h"
#include "vux/core/src/menus/ToolkitMenuPresenter.h"
#include "vux/resource/ResourceManager.h"

namespace OV::VUX {

App::App() : resources_(std::make_unique<ResourceManager>()), menus_(std::make_unique<ToolkitMenuPresenter>())
{
    // The platform draws no menus: every window's menu bar is the toolkit's.
    UIA::setMenuPresenter(menus_.get());
}

App::~App()
{
    if (UIA::menuPresenter() == menus_.get()) UIA::setMenuPresenter(nullptr);
}

} // namespace OV::VUX
