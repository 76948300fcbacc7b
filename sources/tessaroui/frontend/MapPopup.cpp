/*
 * Shows the map editor in a popup window of its own, built on the first Show(true) and then kept,
 * so hiding and showing again reuse the same window and panel. The window holds a form manager,
 * the manager a root form, and the root form one sub-form host that makes the panel. Closing by
 * the user only hides the window and then calls the owner's callback, while Show(false) hides
 * without calling it. Tick passes the owner's timer on to the popup's form manager while the
 * window is shown.
 */
#include "tessaroui/frontend/MapPopup.h"

#include "tessaroui/frontend/HintForwardingFormManager.h"
#include "tessaroui/frontend/InstEditSubFormCtrl.h"
#include "tessaroui/frontend/MapEditorModule.h"
#include "tessaroui/frontend/ModuleHost.h"
#include "uia/WindowEvents.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

namespace {
constexpr int32_t kMapPopupHostId = 1;
}

// The window refuses its own close: it hides, and the owner hears of it.
class MapPopup::Frame : public OV::VUX::Window<OV::UIA::PopupWindow> {
public:
    // The popup runs its own form manager, which is also handed the main one. The reference to the
    // owner stays valid because the owner holds this frame in frame_.
    Frame(MapPopup& owner, OV::VUX::FormManager* mainFormManager)
        : Window(nullptr, new HintForwardingFormManager(mainFormManager), true), owner_(owner)
    {
    }

    bool onEvent(int32_t code, void* record, intptr_t extra) override
    {
        if (code == OV::UIA::WindowEvent::kCloseQuery && record != nullptr) {
            // The query is answered with no and reported as handled, so the window object survives
            // and frame_ stays usable for the next Show.
            static_cast<OV::UIA::QueryRecord*>(record)->allow = false;
            owner_.closedByUser();
            return true;
        }
        return Window::onEvent(code, record, extra);
    }

private:
    MapPopup& owner_;
};

MapPopup::MapPopup(OV::VUX::ResourceManager* resources, OV::UIA::WindowBase* parent, ModuleHost* host,
                   OV::VUX::FormManager* mainFormManager)
    : resources_(resources), parent_(parent), host_(host), mainFormManager_(mainFormManager)
{
}

// Defined here, where Frame is a complete type, because frame_ has to be able to delete it.
MapPopup::~MapPopup() = default;

void MapPopup::SetCloseCallback(CloseCallback callback, void* user)
{
    onClose_ = callback;
    closeUser_ = user;
}

// Null until the first Show(true) has built the window, and also when the host made no panel of
// this type.
MapEditorModule* MapPopup::GetPanel() const
{
    return panelHost_ != nullptr ? dynamic_cast<MapEditorModule*>(panelHost_->getSubForm()) : nullptr;
}

OV::UIA::WindowBase* MapPopup::GetWindow() const { return frame_.get(); }

bool MapPopup::IsShown() const { return frame_ != nullptr && frame_->isVisible(); }

void MapPopup::Show(bool shown)
{
    if (!shown) {
        if (frame_ != nullptr) frame_->show(false);
        return;
    }
    if (frame_ == nullptr) {
        frame_ = std::make_unique<Frame>(*this, mainFormManager_);
        frame_->setResourceManager(resources_);
        auto* manager = dynamic_cast<OV::VUX::FormManager*>(frame_->getFormManager());
        if (manager == nullptr) {
            // Dropping the frame lets the next Show(true) try again. If it stayed, the next call
            // would take the window as built and show it without content.
            frame_.reset();
            return;
        }
        // Set before the root form goes in, since root_ and panelHost_ are bare pointers that this
        // class doesn't delete.
        manager->setOwnsForms(true);
        root_ = new OV::VUX::Form();
        root_->setResourceManager(resources_);
        manager->appendForm(root_, true);
        panelHost_ = new InstEditSubFormCtrl();
        panelHost_->setId(kMapPopupHostId);
        panelHost_->setFormTypeName(MapEditorModule::kTypeName);
        panelHost_->setFormId(MapEditorModule::kFormId);
        // The panel adopts the rack's host while it is made.
        if (host_ != nullptr) host_->BeginModuleCreation();
        root_->addControl(panelHost_);
        root_->initialize();
        if (host_ != nullptr) host_->EndModuleCreation();
        MapEditorModule* panel = GetPanel();
        // The window takes the panel's own size, so the panel has to exist first. Without one, 633
        // by 326 stands in.
        const OV::UIA::Size size = panel != nullptr ? panel->getSize() : OV::UIA::Size{633, 326};
        if (panel != nullptr) panel->PrepareForPopup();
        const int32_t width = size.width;
        manager->resizeForm(root_, width, size.height);
        panelHost_->setRect({0, 0, width, size.height});
        OV::UIA::WindowProperties properties;
        properties.setTitle(kTitle);
        properties.right = width;
        properties.bottom = size.height;
        properties.flags |= OV::UIA::WindowProperties::kSizeGiven | OV::UIA::WindowProperties::kClientSize;
        if (parent_ != nullptr) {
            properties.parent = parent_;
            properties.flags |= OV::UIA::WindowProperties::kParentGiven;
        }
        frame_->create(properties);
    }
    // Done at each showing, the first included, because a hidden popup gets no ticks and its
    // values may be old.
    if (MapEditorModule* panel = GetPanel()) panel->RefreshFromEngine();
    frame_->show(true);
}

void MapPopup::Tick()
{
    if (!IsShown()) return;
    if (auto* manager = dynamic_cast<OV::VUX::FormManager*>(frame_->getFormManager()))
        manager->handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr);
}

void MapPopup::closedByUser()
{
    // Hiding comes first, so the callback already finds IsShown() false.
    Show(false);
    if (onClose_ != nullptr) onClose_(closeUser_);
}
