/*
 * Connects a panel to its host, and through it to the engine and the form services; without a host
 * these lookups give null and notifications go nowhere. Events pass through the toolkit form
 * first, then a tick refreshes changed controls, a left press toggles the selection frame and a
 * delete key acts while that frame is shown. A refresh asked for while hidden is remembered and
 * made up on showing. The last part finds the preset folders and tests whether a file lies in one.
 */
#include "tessaroui/panels/Module.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "tessaroui/widgets/SmartControl.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BUndoSteps.h"
#include "formats/files/UserFolders.h"

#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "usagedata/UsageTimeTracker.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/detail/PanelItem.h"

#include <filesystem>
#include <system_error>

Module::Module() = default;

Module::~Module()
{
    // The host holds plain pointers to this panel in its lists and its queue; they must go before
    // the panel does.
    if (host_ != nullptr) host_->ForgetModule(this);
}

void Module::initialize()
{
    OV::VUX::Form::initialize();
    // A host is found only between BeginModuleCreation and EndModuleCreation; otherwise one given
    // through SetHost stays.
    if (ModuleHost* creating = ModuleHost::CreatingModuleHost()) host_ = creating;
}

BEngineOperations* Module::GetEngine() const
{
    return host_ != nullptr ? host_->GetEngine() : nullptr;
}

PanelFormServices* Module::GetFormServices() const
{
    return host_ != nullptr ? host_->GetFormServices() : nullptr;
}

TessaroFormManager* Module::GetFormManager() const
{
    PanelFormServices* forms = GetFormServices();
    return forms != nullptr ? forms->OwnerFormManager() : nullptr;
}

void Module::NotifyFormManager(const ModuleNotification* entry, bool includeSender)
{
    if (host_ == nullptr) return;
    const ModuleNotification own{GetProgramIndex(), 0};
    // Queued only: the listeners hear of it when the host works through its queue, unlike
    // BroadcastChange, which delivers at once.
    host_->QueueNotification(entry != nullptr ? *entry : own, includeSender ? nullptr : this);
}

bool Module::UndoLastStep()
{
    BEngineOperations* engine = GetEngine();
    const int32_t index = GetProgramIndex();
    if (engine == nullptr || index < 0 || !engine->UndoSteps().UndoRedo(index, -1)) return false;
    const ModuleNotification entry{index, 0};
    NotifyFormManager(&entry, true);
    return true;
}

void Module::SetActive(bool active)
{
    if (active == panelActive_) return;
    // Set before the refresh, because RefreshShownPanels leaves out panels that are not active.
    panelActive_ = active;
    if (active && host_ != nullptr && host_->HoldsPanel(this)) host_->RefreshShownPanels();
}

void Module::ShowValueHint(OV::UIA::Point point, OV::UIA::Size minimum, const char* text)
{
    if (PanelFormServices* forms = GetFormServices()) forms->ShowValueOverlay(point, minimum, text);
}

void Module::HideValueHint()
{
    if (PanelFormServices* forms = GetFormServices()) forms->HideValueOverlay();
}

bool Module::CanRefreshNow()
{
    // The question has a side effect: asking while hidden leaves a refresh owed, asking while
    // visible settles it.
    refreshPending_ = !isVisible();
    return !refreshPending_;
}

void Module::setVisible(bool visible)
{
    // The form changes first, since RefreshFromEngine asks CanRefreshNow, which would note the
    // refresh as pending again if the form still counted as hidden.
    OV::VUX::Form::setVisible(visible);
    if (visible && refreshPending_) {
        refreshPending_ = false;
        RefreshFromEngine();
    }
}

bool Module::onEvent(int32_t event, void* record, intptr_t extra)
{
    const bool handled = OV::VUX::Form::onEvent(event, record, extra);
    switch (event) {
    case OV::VUX::ToolkitEvent::kTick:
        RefreshChangedControls();
        return handled;
    case OV::UIA::WindowEvent::kMouseButton:
        if (usagePanel_ >= 0 && record != nullptr)
            UsageTimeTracker::instance().countPanelClick(
                usagePanel_, static_cast<const OV::UIA::MouseButtonRecord*>(record)->click);
        // A click the form has handled does not reach the selection frame or the right-button
        // hooks, though it was counted above.
        return handled || onMouseButton(record);
    case OV::UIA::WindowEvent::kKeyDown: {
        if (handled || record == nullptr || !IsSelectionFrameShown()) return handled;
        // The modifier bits lie above bit 16.
        const uint32_t key = static_cast<const OV::UIA::KeyRecord*>(record)->key & 0x1FFFFu;
        // With the modifiers masked off, Delete pressed together with one still counts as Delete.
        if (key != OV::UIA::kKeyDelete && key != OV::UIA::kKeyBackspace) return handled;
        DeleteModule();
        return true;
    }
    default: return handled;
    }
}

bool Module::onMouseButton(void* record)
{
    if (record == nullptr) return false;
    const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
    const bool press = mouse->click == OV::UIA::kButtonDown || mouse->click == OV::UIA::kDoubleClick;
    if (mouse->button == OV::UIA::kLeftButton) {
        if (press && HasSelectionFrame()) {
            SetSelectionFrame(!IsSelectionFrameShown());
            OnSelectionChanged();
        }
        return false;
    }
    if (mouse->button == OV::UIA::kRightButton)
        return press ? OnRightButtonDown() : OnRightButtonUp({mouse->x, mouse->y});
    return false;
}

void Module::attachControl(OV::VUX::Control& control)
{
    control.addListener(this);
    if (auto* smart = dynamic_cast<SmartControl*>(&control)) smart->owner = this;
}

bool Module::IsSelectionFrameShown() const
{
    // The four strips are made, shown and deleted together, so the first speaks for all.
    return selectionFrame_[0] != nullptr && selectionFrame_[0]->isVisible();
}

void Module::EnableSelectionFrame(bool on)
{
    if (on == HasSelectionFrame()) return;
    if (!on) {
        SetSelectionFrame(false);
        if (host_ != nullptr) ModuleHost::RemoveModule(host_->SelectionModules(), this);
        for (int32_t i = 0; i < 4; ++i) {
            deleteControl(kSelectionFrameFirstId + i);
            selectionFrame_[i] = nullptr;
        }
        return;
    }
    const OV::UIA::Size size = getSize();
    const int32_t w = size.width;
    const int32_t h = size.height;
    // Left, top, right, bottom. In a form of 200 by 100 they are {8, 1, 10, 99}, {8, 0, 192, 2},
    // {190, 1, 192, 99} and {8, 98, 192, 100}.
    const OV::GP::Rect rects[4] = {{8, 1, 10, h - 1}, {8, 0, w - 8, 2}, {w - 10, 1, w - 8, h - 1}, {8, h - 2, w - 8, h}};
    for (int32_t i = 0; i < 4; ++i) {
        auto* strip = new OV::VUX::LabelControl();
        strip->setBackgroundMode(OV::VUX::DETAIL::PanelItem::kColourFill);
        strip->setBackgroundColor(highlightVariant_ ? kSelectionFrameHighlightColour : kSelectionFrameColour);
        strip->setLayer(5);
        strip->setId(kSelectionFrameFirstId + i);
        strip->setRect(rects[i]);
        addControl(strip);
        // The new frame starts hidden.
        strip->setVisible(false);
        selectionFrame_[i] = strip;
    }
    // Only this call registers the frame, so the host has to be set by now if showing another
    // panel's frame is to hide this one.
    if (host_ != nullptr) host_->AddSelectionModule(this);
}

void Module::PlaceSelectionFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t t)
{
    if (!HasSelectionFrame()) return;
    const OV::UIA::Size size = getSize();
    const int32_t w = size.width;
    const int32_t h = size.height;
    // x1, y1 and x2, y2 shift the top left and bottom right corners and are not positions; all
    // four 0 with t = 2 give the rectangles the strips started with.
    selectionFrame_[0]->setRect({x1 + 8, y1 + 1, x1 + t + 8, y2 + h - t + 1});
    selectionFrame_[1]->setRect({x1 + 8, y1, x2 + w - 8, y1 + t});
    selectionFrame_[2]->setRect({x2 + w - 8 - t, y1 + 1, x2 + w - 8, y2 + h - t + 1});
    selectionFrame_[3]->setRect({x1 + 8, y2 + h - t, x2 + w - 8, y2 + h});
}

void Module::SetSelectionFrame(bool shown)
{
    if (!HasSelectionFrame() || IsSelectionFrameShown() == shown) return;
    // Hiding never shows another frame, so walking the list cannot recurse.
    if (shown && host_ != nullptr) {
        const std::vector<Module*> others = host_->SelectionModules();
        for (Module* other : others)
            if (other != this) other->SetSelectionFrame(false);
    }
    for (OV::VUX::LabelControl* strip : selectionFrame_) strip->setVisible(shown);
}

BPath Module::GetPresetFolder(bool user)
{
    const BPath subfolder = GetPresetSubfolder();
    if (subfolder.IsEmpty()) return {};
    BPath root = user ? GetDocumentsFolder() : GetCommonFilesFolder();
    // A relative root would depend on the working directory.
    if (root.IsEmpty() || !root.IsAbsolute()) return {};
    root.AddElement("presets", kPathFolder);
    root.Append(subfolder);
    return root;
}

namespace {

// Resolves "..", "." and symbolic links as far as the path exists; a folder
// keeps its closing separator so that its last element stays a folder.
BPath modulePresetCanonical(const BPath& path, bool folder)
{
    std::error_code error;
    // With an error_code a failure does not throw; the empty path returned instead counts as no
    // match in IsInPresetFolder.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path.ToString(), error);
    if (error) return {};
    BPath canonical;
    canonical.SetFromString(resolved.string() + (folder ? "/" : ""));
    return canonical;
}

} // namespace

bool Module::IsInPresetFolder(const BPath& file)
{
    // Unresolved, presets/a/../../x would start with presets/a although it lies outside.
    const BPath canonicalFile = modulePresetCanonical(file, false);
    if (canonicalFile.IsEmpty()) return false;
    for (bool user : {true, false}) {
        const BPath folder = GetPresetFolder(user);
        if (folder.IsEmpty()) continue;
        // The folder is resolved as well; a symbolic link above it would otherwise keep a resolved
        // file from matching.
        const BPath canonicalFolder = modulePresetCanonical(folder, true);
        if (!canonicalFolder.IsEmpty() && canonicalFile.StartsWith(canonicalFolder, true)) return true;
    }
    return false;
}
