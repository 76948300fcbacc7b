/*
 * Builds a separate window around one editor panel the first time it is shown, then only shows,
 * hides and resizes it. Show creates the frame, loads the form into the frame's form manager,
 * looks up the panel host and the size menu, and creates the native window last. A menu choice is
 * written through the kind's setting and applied by ApplyViewSize, which also rewrites the menu. A
 * close request is turned into hiding plus a callback, so the form and its state survive until the
 * popup itself is destroyed.
 */
#include "tessaroui/editor/EditorPopup.h"

#include "tessaroui/editor/HintForwardingFormManager.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "uia/WindowEvents.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <algorithm>
#include <string>

// The window refuses its own close: it hides, and the owner hears of it.
class EditorPopup::Frame : public OV::VUX::Window<OV::UIA::PopupWindow> {
public:
    Frame(EditorPopup& owner, OV::VUX::FormManager* mainFormManager)
        : Window(nullptr, new HintForwardingFormManager(mainFormManager), true), owner_(owner)
    {
    }

    bool onEvent(int32_t code, void* record, intptr_t extra) override
    {
        // Refusing the close keeps the native window alive, which is what lets a later Show reuse
        // it without building the form again.
        if (code == OV::UIA::WindowEvent::kCloseQuery && record != nullptr) {
            static_cast<OV::UIA::QueryRecord*>(record)->allow = false;
            owner_.closedByUser();
            return true;
        }
        const bool handled = Window::onEvent(code, record, extra);
        // The forms have taken the new size; the menu shows the remembered one.
        if (code == OV::UIA::WindowEvent::kSizeChanged) owner_.fillSizeMenu();
        return handled;
    }

private:
    // The popup holds this frame in a unique_ptr, so the reference stays valid for the frame's
    // whole life.
    EditorPopup& owner_;
};

EditorPopup::EditorPopup(const Kind& kind, OV::VUX::ResourceManager* resources, OV::UIA::WindowBase* parent,
                         ModuleHost* host, OV::VUX::FormManager* mainFormManager)
    : kind_(kind), resources_(resources), parent_(parent), host_(host), mainFormManager_(mainFormManager)
{
}

// Defined here rather than in the header because destroying the unique_ptr needs the full
// definition of Frame, which exists only in this file.
EditorPopup::~EditorPopup() = default;

void EditorPopup::SetCloseCallback(CloseCallback callback, void* user)
{
    onClose_ = callback;
    closeUser_ = user;
}

OV::VUX::Form* EditorPopup::panelForm() const
{
    // Null before the first showing, and also when the form has no control of the expected type
    // under the panel host's id.
    return panelHost_ != nullptr ? panelHost_->getSubForm() : nullptr;
}

OV::UIA::WindowBase* EditorPopup::GetWindow() const { return frame_.get(); }

bool EditorPopup::IsShown() const { return frame_ != nullptr && frame_->isVisible(); }

OV::UIA::Size EditorPopup::viewSize(int32_t index) const
{
    // The sizes are fetched on each call, so changed settings take effect at the next resize or
    // menu fill. An index outside 0 to 2 is pulled to the nearest size.
    return kind_.sizes()[static_cast<size_t>(std::clamp(index, 0, 2))];
}

void EditorPopup::Show(bool shown)
{
    // Hiding a popup that was never shown builds nothing.
    if (!shown) {
        if (frame_ != nullptr) frame_->show(false);
        return;
    }
    if (frame_ == nullptr) {
        frame_ = std::make_unique<Frame>(*this, mainFormManager_);
        frame_->setResourceManager(resources_);
        auto* manager = dynamic_cast<OV::VUX::FormManager*>(frame_->getFormManager());
        // Dropping the frame here leaves the popup as if never shown, so the next Show starts the
        // construction afresh.
        if (manager == nullptr) {
            frame_.reset();
            return;
        }
        // The manager owns the form from here on; root_ is a plain pointer that is not deleted by
        // this class.
        manager->setOwnsForms(true);
        root_ = new OV::VUX::Form();
        root_->setResourceManager(resources_);
        // The panel adopts the rack's host while it is made.
        if (host_ != nullptr) host_->BeginModuleCreation();
        root_->loadFromResource(kind_.formId);
        manager->appendForm(root_, true);
        root_->initialize();
        if (host_ != nullptr) host_->EndModuleCreation();
        // Controls can be looked up only once the form is loaded and initialised. Either lookup
        // may give null, which the methods using them allow for.
        panelHost_ = dynamic_cast<InstEditSubFormCtrl*>(root_->findControl(kPanelHostId));
        sizeMenu_ = dynamic_cast<ButtonMenuControlWrapper*>(root_->findControl(kind_.sizeMenuId));
        if (sizeMenu_ != nullptr) sizeMenu_->addListener(this);
        preparePanel();
        root_->setMinimumSize(true, kind_.smallest);
        fillSizeMenu();
        // The form gets its size before the window exists, and the window is then created with the
        // same client size, so both agree from the start.
        const OV::UIA::Size size = viewSize(kind_.rememberedSize());
        manager->resizeForm(root_, size.width, size.height);
        OV::UIA::WindowProperties properties;
        properties.setTitle(kind_.title);
        properties.right = size.width;
        properties.bottom = size.height;
        properties.flags |= OV::UIA::WindowProperties::kSizeGiven | OV::UIA::WindowProperties::kClientSize;
        if (parent_ != nullptr) {
            properties.parent = parent_;
            properties.flags |= OV::UIA::WindowProperties::kParentGiven;
        }
        frame_->create(properties);
    }
    // Runs on every showing, not just the first, because the edited instrument may have changed
    // while the window was hidden.
    refreshPanel();
    frame_->show(true);
    ApplyViewSize();
}

void EditorPopup::ApplyViewSize()
{
    auto* manager = frame_ != nullptr ? dynamic_cast<OV::VUX::FormManager*>(frame_->getFormManager()) : nullptr;
    if (manager == nullptr || root_ == nullptr) return;
    const OV::UIA::Size size = viewSize(kind_.rememberedSize());
    manager->resizeForm(root_, size.width, size.height);
    fillSizeMenu();
}

// Each entry with the size it gives now; the remembered one selected.
void EditorPopup::fillSizeMenu()
{
    if (sizeMenu_ == nullptr) return;
    OV::VUX::PopupMenu& menu = sizeMenu_->GetPopupMenu();
    menu.clear();
    for (int32_t i = 0; i < 3; ++i) {
        const OV::UIA::Size size = viewSize(i);
        const std::string name = std::string("size ") + char('A' + i);
        // The item id is the size index that onControlEvent stores later. For index 1 and a size
        // of 900 by 600 the entry reads "size B (900 x 600)" and its short form "size B".
        menu.addItem(name + " (" + std::to_string(size.width) + " x " + std::to_string(size.height) + ")", name, i);
    }
    // Clamped like viewSize, so a stored 7 selects entry C, the size that is really in use.
    menu.selectItemById(std::clamp(kind_.rememberedSize(), 0, 2));
    sizeMenu_->SyncFromMenu();
}

bool EditorPopup::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (controlId != kind_.sizeMenuId || code != OV::VUX::ControlNotice::kValueChanged || sizeMenu_ == nullptr)
        return false;
    const OV::VUX::PopupMenu& menu = sizeMenu_->GetPopupMenu();
    const OV::VUX::PopupMenu::Item* item = menu.getItem(menu.selectedIndex());
    if (item == nullptr) return false;
    // rememberedSize returns a reference, so this writes the setting itself. The id has to be read
    // before ApplyViewSize, which clears and refills the menu that item points into.
    kind_.rememberedSize() = static_cast<int32_t>(item->id);
    ApplyViewSize();
    return false;
}

void EditorPopup::Tick()
{
    if (!IsShown()) return;
    // The window has its own form manager, so its forms get their tick from here; a hidden window
    // gets none.
    if (auto* manager = dynamic_cast<OV::VUX::FormManager*>(frame_->getFormManager()))
        manager->handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr);
}

void EditorPopup::closedByUser()
{
    // Hidden first, so the callback already sees IsShown as false.
    Show(false);
    if (onClose_ != nullptr) onClose_(closeUser_);
}
