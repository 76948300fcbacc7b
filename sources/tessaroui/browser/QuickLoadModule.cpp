/*
 * Ties three tab switches, a lock switch and a folders form to the shared quick-load trees, and
 * sends the files chosen there to the rack. The tree pointers are borrowed: the module listens to
 * each tree it holds and drops the pointer when that tree reports its end. A target address of
 * zero or more makes the panel a popup, which changes where a file loads, what closing does and
 * whether the tab is kept. Controls may be missing from the form, so their pointers are checked
 * before use.
 */
#include "tessaroui/browser/QuickLoadModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BAppSettings.h"
#include "gp/Registry.h"
#include "tessaroui/browser/QLFoldersForm.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <algorithm>

QuickLoadModule::QuickLoadModule()
{
    usagePanel_ = 3;
    OV::GP::Registry key;
    uint32_t tab = 0;
    // A stored tab beyond the last kind is ignored, because currentTab_ indexes trees_ without a
    // check; the default, instruments, then stays.
    if (key.open(PanelFormServices::kViewSettingsKey, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyCurrentUser) &&
        key.readDWord(kTabValue, tab) && tab <= QL::Tree::kInstruments)
        currentTab_ = static_cast<int32_t>(tab);
}

QuickLoadModule::~QuickLoadModule()
{
    // Trees that ended earlier were already nulled by treeDestroyed, so only living ones are left
    // here.
    for (QL::Tree* tree : trees_)
        if (tree != nullptr) tree->removeListener(this);
    if (folders_ != nullptr) folders_->setTree(nullptr);
    // The popup over a slot header is a passing view: the side panel's tab is the one kept.
    if (targetAddress_ >= 0) return;
    OV::GP::Registry key;
    if (key.open(PanelFormServices::kViewSettingsKey, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyWrite |
                                                           OV::GP::Registry::KeyCreate |
                                                           OV::GP::Registry::KeyCurrentUser))
        key.writeDWord(kTabValue, static_cast<uint32_t>(currentTab_));
}

void QuickLoadModule::SetTargetAddress(int32_t address)
{
    // A negative address means the side panel, zero or more the popup.
    targetAddress_ = address;
    // Its menu would take the popup layer the panel lives in.
    if (folders_ != nullptr) folders_->contextMenuEnabled = address < 0;
}

void QuickLoadModule::initialize()
{
    if (isInitialised()) return;
    Module::initialize();
    // Gives null when the id is missing or names another type of control.
    const auto takeSwitch = [this](int32_t id) {
        auto* control = dynamic_cast<OV::VUX::SwitchControl*>(findControl(id));
        if (control != nullptr) control->addListener(this);
        return control;
    };
    hideSwitch_ = takeSwitch(kHideId);
    lockSwitch_ = takeSwitch(kLockId);
    for (size_t tab = 0; tab < tabs_.size(); ++tab) {
        tabs_[tab] = takeSwitch(kTabIds[tab]);
        if (tabs_[tab] != nullptr) tabs_[tab]->setOnTextHighlight(true);
    }
    if (lockSwitch_ != nullptr) {
        lockSwitch_->setOnTextHighlight(true);
        lockSwitch_->setState(BAppSettings::Get().quickloadLocked ? 1 : 0);
    }
    if (auto* host = dynamic_cast<QL::QLFoldersSubFormControl*>(findControl(kFoldersId))) {
        foldersHost_ = host;
        folders_ = host->getFoldersForm();
    }
    if (folders_ != nullptr) {
        folders_->loadCallback = [this](const std::vector<BPath>& files, int32_t slot) { loadFiles(files, slot); };
        folders_->slotNameCallback = [this](int32_t slot, std::string& name) { return slotName(slot, name); };
    }
    // On a first run trees_ is still empty here, so this only sets the switches; RefreshTrees then
    // fetches the trees and attaches the form to the chosen one.
    SelectTab(currentTab_);
    RefreshTrees();
    // Sizes set before initialisation skipped the layout below, so the present size is applied
    // once more.
    setSize(getSize());
}

void QuickLoadModule::setSize(OV::UIA::Size size)
{
    Module::setSize(size);
    if (!isInitialised()) return;
    if (OV::VUX::Control* bar = findControl(kTitleBarId)) {
        OV::GP::Rect rect = bar->getRect();
        rect.right = rect.left + size.width;
        bar->setRect(rect);
    }
    // The switch keeps its width and sits 4 from the right edge: in a panel 300 wide, a switch of
    // 16 spans 280 to 296.
    if (hideSwitch_ != nullptr) {
        OV::GP::Rect rect = hideSwitch_->getRect();
        const int32_t width = rect.width();
        rect.right = size.width - 4;
        rect.left = rect.right - width;
        hideSwitch_->setRect(rect);
    }
    if (foldersHost_ != nullptr) {
        OV::GP::Rect rect = foldersHost_->getRect();
        rect.right = rect.left + size.width;
        // A panel shorter than the form's top gives a height of zero, not a negative one.
        rect.bottom = std::max(rect.top, size.height);
        foldersHost_->setRect(rect);
    }
}

QL::Tree* QuickLoadModule::currentTree() const
{
    return trees_[static_cast<size_t>(currentTab_)];
}

void QuickLoadModule::attachToCurrentTree()
{
    // A refresh that finds the same tree leaves the form, and the columns open in it, alone.
    QL::Tree* tree = currentTree();
    if (folders_ != nullptr && folders_->getTree() != tree) folders_->setTree(tree);
}

void QuickLoadModule::SelectTab(int32_t tab)
{
    // The clamp keeps currentTab_ a valid index for currentTree().
    currentTab_ = std::clamp(tab, 0, static_cast<int32_t>(QL::Tree::kInstruments));
    attachToCurrentTree();
    for (size_t index = 0; index < tabs_.size(); ++index)
        if (tabs_[index] != nullptr) tabs_[index]->setState(static_cast<int32_t>(index) == currentTab_ ? 1 : 0);
    invalidateAll();
}

void QuickLoadModule::RefreshTrees()
{
    // All three are listened to: each tells when it goes.
    QL::followQuickLoadTrees(trees_, *this);
    // The trees may be new since the last refresh, so the lock setting is put on them again.
    applyLock(BAppSettings::Get().quickloadLocked);
    attachToCurrentTree();
}

void QuickLoadModule::applyLock(bool locked)
{
    for (QL::Tree* tree : trees_)
        if (tree != nullptr) tree->setLocked(locked);
}

void QuickLoadModule::loadFiles(const std::vector<BPath>& files, int32_t slot)
{
    if (files.empty()) return;
    if (targetAddress_ >= 0) {
        // The popup loads its one choice where it was opened, then goes.
        const int32_t address = targetAddress_;
        // The address was copied beforehand, so the load does not read the member once the popup
        // is closed.
        close();
        LoadQuickLoadItem(files.front(), address);
        return;
    }
    // Of several chosen multis only the first is loaded.
    if (currentTab_ == QL::Tree::kMultis) {
        LoadMultiFile(files.front());
        return;
    }
    for (const BPath& file : files) LoadFilesIntoSlot({file}, slot);
}

bool QuickLoadModule::slotName(int32_t slot, std::string& name) const
{
    const BEngineOperations* engine = GetEngine();
    if (currentTab_ == QL::Tree::kMultis || engine == nullptr || engine->GetRack() == nullptr || slot < 0 ||
        slot >= BBank::kSlotCount)
        return false;
    const BProgramContainer* container = engine->GetRack()->GetSlot(slot);
    // The slot's first program gives the name; slot 2 asks for program 2 * kProgramsPerSlot. When
    // false is returned, name is left untouched.
    const BProgram* program = container != nullptr && container->IsInUse()
                                  ? engine->GetProgram(slot * BBank::kProgramsPerSlot)
                                  : nullptr;
    if (program == nullptr) return false;
    name = program->name;
    return true;
}

void QuickLoadModule::close()
{
    PanelFormServices* forms = GetFormServices();
    if (forms == nullptr) return;
    if (targetAddress_ >= 0) {
        forms->CloseQuickLoadPopup();
        return;
    }
    forms->HideQuickLoadPanel();
}

bool QuickLoadModule::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    // Only changes of value matter; the tab ids are looked up by position, so kTabIds must stay in
    // the order of the tree kinds.
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    const auto tab = std::find(kTabIds.begin(), kTabIds.end(), controlId);
    if (tab != kTabIds.end()) {
        SelectTab(static_cast<int32_t>(tab - kTabIds.begin()));
        return false;
    }
    if (controlId == kLockId && lockSwitch_ != nullptr) {
        const bool locked = lockSwitch_->getState() != 0;
        BAppSettings::Get().quickloadLocked = locked;
        applyLock(locked);
        return true;
    }
    if (controlId == kHideId) {
        close();
        return true;
    }
    return false;
}

bool QuickLoadModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick && lockSwitch_ != nullptr) {
        // The setting may change elsewhere (the other panel, the options).
        const int32_t state = BAppSettings::Get().quickloadLocked ? 1 : 0;
        if (lockSwitch_->getState() != state) lockSwitch_->setState(state);
    }
    return Module::onEvent(event, record, extra);
}

void QuickLoadModule::treeDestroyed(const QL::Tree& tree)
{
    // The pointer is only compared and cleared, as the tree is already being destroyed; the form
    // then falls back to its placeholder.
    for (QL::Tree*& known : trees_)
        if (known == &tree) known = nullptr;
    if (folders_ != nullptr && folders_->getTree() == &tree) folders_->setTree(nullptr);
}

bool QuickLoadModule::ShowForSlot(PanelFormServices* forms, OV::GP::Point at, int32_t address, int32_t mode)
{
    if (forms == nullptr || address < 0 || !forms->ShowQuickLoadPopup(at)) return false;
    // The panel exists from the first showing on.
    auto* panel = dynamic_cast<QuickLoadModule*>(forms->GetQuickLoadPopup()->getSubForm());
    if (panel == nullptr) {
        forms->CloseQuickLoadPopup();
        return false;
    }
    // The address comes first, as it marks the panel as a popup, and the trees are fetched before
    // the tab is chosen from them. Any mode other than kBankSlotMode shows the instruments.
    panel->SetTargetAddress(address);
    panel->RefreshTrees();
    panel->SelectTab(mode == kBankSlotMode ? QL::Tree::kBanks : QL::Tree::kInstruments);
    return true;
}
