/*
 * Runs forms as a modal dialog by filling the native dialog with one child window, frame_, that
 * paints the form manager's forms. runModal first completes the given properties, then hands
 * control to UIA::Dialog, whose creation event makes and shows the child. From then on, size
 * changes pass down to the child, focus is handed to it, and the close, cancel, capture and size
 * queries go to the form manager. Dialog and frame_ share one form manager and one resource
 * manager, so each setter updates both.
 */
#include "vux/core/src/frames/Dialog.h"

#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/forms/Form.h"

namespace OV::VUX {

namespace dialog_frame_detail {
// The hosted child: size and parent given, a drop target.
constexpr uint32_t kChildFlags = UIA::WindowProperties::kSizeGiven | UIA::WindowProperties::kParentGiven;
constexpr uint32_t kChildOptions = UIA::WindowOption::kDropTarget;
} // namespace dialog_frame_detail

// The frame gets getFormManager() rather than the parameter, because with owns set and null given
// the base has made a manager of its own. The frame is passed false, so ownership stays with the
// dialog.
Dialog::Dialog(ManagerContainer* parent, FormContainer* formManager, bool owns)
    : ManagerContainer(parent, formManager, owns), frame_(this, getFormManager(), false)
{
    frame_.setResourceManager(getResourceManager());
}

// The hosted frame, a member, goes (with its child window) before the form
// manager it shows.
Dialog::~Dialog() = default;

FormManager* Dialog::formManager() const { return dynamic_cast<FormManager*>(getFormManager()); }

void Dialog::setFormManager(FormContainer* formManager, bool owns)
{
    // The frame lets go of the old manager before the dialog may delete it.
    frame_.setFormManager(formManager, false);
    ManagerContainer::setFormManager(formManager, owns);
}

void Dialog::setResourceManager(ResourceManager* resourceManager)
{
    ManagerContainer::setResourceManager(resourceManager);
    frame_.setResourceManager(resourceManager);
}

UIA::WindowProperties Dialog::completeProperties(const UIA::WindowProperties& given) const
{
    using UIA::WindowProperties;
    WindowProperties properties = given;
    // A parent given by the caller wins. Otherwise the container's window is used, and the flag is
    // set only if that window exists.
    if ((properties.flags & WindowProperties::kParentGiven) == 0 && getParent() != nullptr) {
        properties.parent = getParent()->getWindow();
        if (properties.parent != nullptr) properties.flags |= WindowProperties::kParentGiven;
    }
    FormManager* manager = formManager();
    // Without a given size, the forms' bounding size is laid off from left and top and marked as a
    // client size: forms of 400 by 300 at left 100, top 50 give right 500, bottom 350. With no
    // manager the size is zero.
    if ((properties.flags & WindowProperties::kSizeGiven) == 0) {
        const UIA::Size size = manager != nullptr ? manager->getFormsBoundingSize() : UIA::Size{};
        properties.right = properties.left + size.width;
        properties.bottom = properties.top + size.height;
        properties.flags |= WindowProperties::kSizeGiven | WindowProperties::kClientSize;
    }
    // A caller's fixed size rules resizing out. The count is tested before getForm(0), so an empty
    // manager is never indexed.
    if ((properties.options & UIA::WindowOption::kFixedSize) == 0 && manager != nullptr &&
        manager->getFormCount() == 1 && manager->fitsWindowToForms() && manager->getForm(0)->isSizeLimited())
        properties.options |= UIA::WindowOption::kResizable;
    return properties;
}

int32_t Dialog::runModal(const UIA::WindowProperties& properties)
{
    if (!UIA::Dialog::runModal(completeProperties(properties))) return -1;
    return result();
}

bool Dialog::onEvent(int32_t code, void* record, intptr_t extra)
{
    using namespace UIA::WindowEvent;
    // The native dialog handles each event first, but its answer is returned only for codes
    // without a case below.
    const bool handled = UIA::Dialog::onEvent(code, record, extra);
    FormManager* manager = formManager();
    switch (code) {
    case kCreated: {
        UIA::WindowProperties child;
        child.flags = dialog_frame_detail::kChildFlags;
        child.options = dialog_frame_detail::kChildOptions;
        const UIA::Size size = manager != nullptr ? manager->getFormsBoundingSize() : UIA::Size{};
        child.right = size.width;
        child.bottom = size.height;
        child.parent = this;
        frame_.create(child);
        frame_.show(true);
        return true;
    }
    case kSizeChanged: {
        const UIA::Size client = getSize(true);
        // The comparison skips a resize that would change nothing, and the impl test covers size
        // events that come before the child exists.
        if (frame_.impl() != nullptr && frame_.getSize(true) != client) frame_.setSize(client, true);
        return true;
    }
    case kFocusGained:
        // The keys are for the forms, which the hosted child shows.
        if (frame_.impl() != nullptr) frame_.setFocus();
        return true;
    case kCaptureLost:
    case kFocusLost:
    case kCloseQuery:
    case kCancelQuery:
        if (manager != nullptr) manager->handleEvent(code, record);
        return true;
    // These two are questions, so the manager's own answer is returned: true means it filled in
    // the record.
    case kSizeLimits:
    case kPreferredSize: return manager != nullptr && manager->handleEvent(code, record);
    default: return handled;
    }
}

} // namespace OV::VUX
