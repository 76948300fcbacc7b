#include "tessaroui/dialogs/MorphMapDialog.h"

#include "gp/MessageBox.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "uia/BMessage.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/lists/ListEvents.h"

#include <algorithm>
#include <string>

namespace morph_map_dialog {

constexpr uint32_t kListColour = 0xff2f2f2f;
constexpr const char* kNoMaps = "<no morph maps defined>";

void ShowError(const char* text)
{
    BMessage::ShowMessageBox("", text, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
}

int32_t Ask(const char* text, int32_t buttons, int32_t defaultButton)
{
    return BMessage::ShowMessageBox("", text, OV::GP::kIconQuestion, buttons, defaultButton);
}

bool Holds(const BDyxMorphMap& map, int32_t layerId)
{
    return std::find(map.layerIds.begin(), map.layerIds.end(), layerId) != map.layerIds.end();
}

} // namespace morph_map_dialog

void MorphMapDialogForm::initialize()
{
    OV::VUX::Form::initialize();
    menu_ = dynamic_cast<ButtonMenuControlWrapper*>(findControl(kMapMenuId));
    if (menu_ != nullptr) menu_->SetCaptionFollowsSelection(true);
    inMap_ = dynamic_cast<OV::VUX::ListControl2*>(findControl(kInMapListId));
    available_ = dynamic_cast<OV::VUX::ListControl2*>(findControl(kAvailableListId));
    SetRadios(true);
    for (const int32_t id : {kMapMenuId, kPutId, kTakeId, kNewMapId, kRemoveMapId, kDeleteLayerId, kVelocityId,
                             kArticulationId, kInMapListId, kAvailableListId})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    if (auto* name = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kNameId))) name->startEditing();
    for (OV::VUX::ListControl2* list : {inMap_, available_}) {
        if (list == nullptr) continue;
        SetUpDialogList(list, true, morph_map_dialog::kListColour);
        list->setColumnCount(1);
        list->setSelectionMode(1);
        list->setColumn(0, "Name", list->getRect().width() - 1);
    }
    if (auto* text = dynamic_cast<OV::VUX::LabelControl*>(findControl(kInMapTextId)))
        text->setText("morph layers in current map:");
    if (auto* text = dynamic_cast<OV::VUX::LabelControl*>(findControl(kAvailableTextId)))
        text->setText("available morph layers:");
    int32_t index = 0;
    for (size_t m = 0; mapId_ >= 0 && m < maps_.size(); ++m)
        if (maps_[m].id == mapId_) index = int32_t(m);
    FillMapMenu(index);
    for (const int32_t id : {kDeleteLayerId, kEditLayerId})
        if (OV::VUX::Control* control = findControl(id)) control->setEnabled(false);
}

void MorphMapDialogForm::release()
{
    menu_ = nullptr;
    inMap_ = nullptr;
    available_ = nullptr;
    OV::VUX::Form::release();
}

void MorphMapDialogForm::SetRadios(bool velocity)
{
    if (auto* on = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kVelocityId))) on->setState(velocity ? 1 : 0);
    if (auto* on = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kArticulationId))) on->setState(velocity ? 0 : 1);
}

void MorphMapDialogForm::FillMapMenu(int32_t index)
{
    current_ = kNoMap;
    const auto show = [this](int32_t id, bool shown) {
        if (OV::VUX::Control* control = findControl(id)) {
            control->setVisible(shown);
            control->setEnabled(shown);
        }
    };
    OV::VUX::PopupMenu* popup = menu_ != nullptr ? &menu_->GetPopupMenu() : nullptr;
    if (popup != nullptr) popup->clear();
    if (maps_.empty()) {
        if (popup != nullptr) {
            popup->addItem(morph_map_dialog::kNoMaps, -1);
            popup->setSelectedIndex(0);
        }
        if (OV::VUX::Control* cover = findControl(kCoverId)) cover->setVisible(true);
        show(kArticulationTextId, false);
        show(kPutId, false);
        show(kTakeId, false);
        FillLists();
    } else {
        show(kPutId, true);
        show(kTakeId, true);
        show(kArticulationTextId, true);
        if (OV::VUX::Control* cover = findControl(kCoverId)) cover->setVisible(false);
        index = std::clamp(index, 0, int32_t(maps_.size()) - 1);
        if (popup != nullptr) {
            for (size_t m = 0; m < maps_.size(); ++m) popup->addItem(maps_[m].name, int32_t(m));
            popup->setSelectedIndex(index);
        }
        SelectMap(index);
    }
    if (menu_ != nullptr) menu_->SyncFromMenu();
    invalidateAll();
}

void MorphMapDialogForm::SelectMap(int32_t index)
{
    if (current_ != kNoMap && !ValidateCurrentMap()) {
        FillMapMenu(current_);
        return;
    }
    current_ = index >= 0 && index < int32_t(maps_.size()) ? index : kNoMap;
    if (current_ != kNoMap) {
        BDyxMorphMap& map = maps_[size_t(current_)];
        if (map.mapType == 0) map.mapType = BDyxMorphMap::kVelocityMap;
        if (map.mapType == BDyxMorphMap::kVelocityMap) SetRadios(true);
        if (map.mapType == BDyxMorphMap::kArticulationMap) SetRadios(false);
    }
    FillLists();
}

bool MorphMapDialogForm::ValidateCurrentMap()
{
    if (current_ < 0 || current_ >= int32_t(maps_.size())) return false;
    const BDyxMorphMap& map = maps_[size_t(current_)];
    const auto used = std::count_if(map.layerIds.begin(), map.layerIds.end(), [](int32_t id) { return id >= 0; });
    if (map.mapType == BDyxMorphMap::kVelocityMap && used != 1) {
        morph_map_dialog::ShowError("only one morph layer allowed for velocity map!");
        return false;
    }
    if (map.mapType == BDyxMorphMap::kArticulationMap && used < 2) {
        morph_map_dialog::ShowError("at least two morph layers needed for articulation map!");
        return false;
    }
    return true;
}

void MorphMapDialogForm::FillLists()
{
    for (OV::VUX::ListControl2* list : {inMap_, available_})
        if (list != nullptr) list->clearRows();
    std::vector<int32_t> placed;
    const auto addRow = [](OV::VUX::ListControl2* list, const BDyxMorphGroup& layer) {
        if (list == nullptr) return;
        const int32_t row = list->addRow();
        list->setCellText(row, 0, layer.name);
        list->setRowUserData(row, layer.id);
    };
    if (current_ != kNoMap)
        for (const int32_t id : maps_[size_t(current_)].layerIds) {
            if (id < 0) continue;
            for (const BDyxMorphGroup& layer : layers_)
                if (layer.id == id) addRow(inMap_, layer);
            placed.push_back(id);
        }
    for (const BDyxMorphGroup& layer : layers_)
        if (std::find(placed.begin(), placed.end(), layer.id) == placed.end()) addRow(available_, layer);
    for (OV::VUX::ListControl2* list : {inMap_, available_})
        if (list != nullptr) {
            list->dataChanged();
            list->invalidate(OV::VUX::Control::kAllDirty);
        }
    UpdateLayerButtons();
}

int32_t MorphMapDialogForm::SelectedValue(const OV::VUX::ListControl2* list)
{
    if (list == nullptr) return -1;
    for (int32_t row = 0; row < list->getRowCount(); ++row)
        if (list->isRowSelected(row)) return int32_t(list->getRowUserData(row));
    return -1;
}

int32_t MorphMapDialogForm::GetSelectedLayer() const
{
    const int32_t available = SelectedValue(available_);
    return available >= 0 ? available : SelectedValue(inMap_);
}

void MorphMapDialogForm::UpdateLayerButtons()
{
    const bool selected = SelectedValue(available_) >= 0 || SelectedValue(inMap_) >= 0;
    for (const int32_t id : {kDeleteLayerId, kEditLayerId})
        if (OV::VUX::Control* control = findControl(id)) control->setEnabled(selected);
}

void MorphMapDialogForm::PutLayer()
{
    const int32_t id = SelectedValue(available_);
    if (id < 0 || current_ == kNoMap) return;
    auto& slots = maps_[size_t(current_)].layerIds;
    const auto empty = std::find_if(slots.begin(), slots.end(), [](int32_t slot) { return slot < 0; });
    if (empty == slots.end()) return;
    *empty = id;
    FillLists();
}

void MorphMapDialogForm::TakeLayer()
{
    const int32_t id = SelectedValue(inMap_);
    if (id < 0 || current_ == kNoMap) return;
    auto& slots = maps_[size_t(current_)].layerIds;
    const auto at = std::find(slots.begin(), slots.end(), id);
    if (at == slots.end()) return;
    std::move(at + 1, slots.end(), at);
    slots.back() = BDyxMorphMap::kNoLayer;
    FillLists();
}

void MorphMapDialogForm::SetMapType(int32_t type)
{
    SetRadios(type == BDyxMorphMap::kVelocityMap);
    if (current_ != kNoMap) maps_[size_t(current_)].mapType = type;
}

void MorphMapDialogForm::AddMap()
{
    if (current_ != kNoMap && !ValidateCurrentMap()) return;
    auto* edit = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kNameId));
    const std::string name = edit != nullptr ? edit->getText() : std::string();
    if (name.empty()) {
        morph_map_dialog::ShowError("Please supply a name for the new morph map");
        return;
    }
    int32_t id = 0;
    while (std::any_of(maps_.begin(), maps_.end(), [id](const BDyxMorphMap& map) { return map.id == id; })) ++id;
    BDyxMorphMap& map = maps_.emplace_back();
    map.layerIds.fill(BDyxMorphMap::kNoLayer);
    map.name = name;
    map.mapType = BDyxMorphMap::kVelocityMap;
    map.id = id;
    FillMapMenu(int32_t(maps_.size()) - 1);
    edit->setText("");
}

void MorphMapDialogForm::RemoveLayer()
{
    const int32_t id = GetSelectedLayer();
    if (id < 0) return;
    const bool referenced =
        std::any_of(maps_.begin(), maps_.end(), [id](const BDyxMorphMap& map) { return morph_map_dialog::Holds(map, id); });
    const char* question = referenced ? "the selected morph layer is referenced by one or more morph maps.\nThese will "
                                        "be removed also, plus the\nreferencing filters will be set to bypass\n\nReally "
                                        "remove morph layer?"
                                      : "really remove morph layer?";
    if (morph_map_dialog::Ask(question, OV::GP::kButtonsOKCancel, OV::GP::kButtonOK) != OV::GP::kButtonOK) return;
    const auto layer = std::find_if(layers_.begin(), layers_.end(), [id](const BDyxMorphGroup& l) { return l.id == id; });
    if (layer != layers_.end()) layers_.erase(layer);
    FillLists();
    if (!referenced) {
        FillMapMenu(current_);
        return;
    }
    std::erase_if(maps_, [id](const BDyxMorphMap& map) { return morph_map_dialog::Holds(map, id); });
    FillMapMenu(0);
}

void MorphMapDialogForm::RemoveMap()
{
    if (current_ < 0 || current_ >= int32_t(maps_.size())) return;
    if (morph_map_dialog::Ask("really remove morph map?\nreferencing filter modules will be bypassed",
                              OV::GP::kButtonsOKCancel, OV::GP::kButtonOK) != OV::GP::kButtonOK)
        return;
    if (morph_map_dialog::Ask("Should orphaned morph-layers be deleted?", OV::GP::kButtonsYesNo, OV::GP::kButtonYes) ==
        OV::GP::kButtonYes) {
        for (const int32_t id : maps_[size_t(current_)].layerIds) {
            if (id < 0) continue;
            bool elsewhere = false;
            for (size_t m = 0; m < maps_.size(); ++m)
                elsewhere = elsewhere || (int32_t(m) != current_ && morph_map_dialog::Holds(maps_[m], id));
            const auto layer =
                std::find_if(layers_.begin(), layers_.end(), [id](const BDyxMorphGroup& l) { return l.id == id; });
            if (!elsewhere && layer != layers_.end()) layers_.erase(layer);
        }
    }
    maps_.erase(maps_.begin() + current_);
    FillMapMenu(0);
}

bool MorphMapDialogForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    const bool list = controlId == kInMapListId || controlId == kAvailableListId;
    if (!list && code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (current_ == kNoMap && controlId != kNewMapId && controlId != kDeleteLayerId) {
        // Without a map only a new map and deleting a layer act; a list
        // selection still lights the layer buttons.
        if (list) UpdateLayerButtons();
        return list;
    }
    switch (controlId) {
    case kMapMenuId:
        if (menu_ != nullptr)
            if (const OV::VUX::PopupMenu::Item* item = menu_->GetPopupMenu().getItem(menu_->GetPopupMenu().selectedIndex()))
                SelectMap(int32_t(item->id));
        break;
    case kVelocityId: SetMapType(BDyxMorphMap::kVelocityMap); break;
    case kArticulationId: SetMapType(BDyxMorphMap::kArticulationMap); break;
    case kAvailableListId:
        if (inMap_ != nullptr && SelectedValue(available_) >= 0) inMap_->deselectAll(false);
        break;
    case kInMapListId:
        if (available_ != nullptr && SelectedValue(inMap_) >= 0) available_->deselectAll(false);
        break;
    case kPutId: PutLayer(); break;
    case kTakeId: TakeLayer(); break;
    case kNewMapId: AddMap(); break;
    case kRemoveMapId: RemoveMap(); break;
    case kDeleteLayerId: RemoveLayer(); break;
    default: return false;
    }
    UpdateLayerButtons();
    return true;
}

namespace {

MorphMapDialog* showingMorphMapDialog = nullptr;

} // namespace

MorphMapDialog* MorphMapDialog::Showing()
{
    return showingMorphMapDialog;
}

MorphMapDialog::MorphMapDialog(OV::VUX::ResourceManager* resources, std::vector<BDyxMorphGroup>& layers,
                               std::vector<BDyxMorphMap>& maps, int32_t mapId)
    : Dialog(nullptr, nullptr, true)
    , form_(layers, maps, mapId)
{
    showingMorphMapDialog = this;
    setResourceManager(resources);
    form_.setResourceManager(resources);
    OV::VUX::FormManager* manager = formManager();
    if (manager == nullptr) return;
    formLoaded_ = manager->appendFormFromResource(&form_, MorphMapDialogForm::kFormId, true);
    if (!formLoaded_) return;
    for (const int32_t id : {kOkId, MorphMapDialogForm::kEditLayerId})
        if (OV::VUX::Control* button = form_.findControl(id)) button->addListener(this);
    if (OV::VUX::Control* cancel = form_.findControl(kCancelId)) {
        cancel->setVisible(false);
        cancel->setEnabled(false);
    }
}

MorphMapDialog::~MorphMapDialog()
{
    if (showingMorphMapDialog == this) showingMorphMapDialog = nullptr;
    if (OV::VUX::FormManager* manager = formManager(); formLoaded_ && manager != nullptr) manager->removeForm(&form_);
    setResourceManager(nullptr);
}

bool MorphMapDialog::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId == kOkId) {
        if (form_.GetCurrentMap() == MorphMapDialogForm::kNoMap || form_.ValidateCurrentMap()) {
            result_ = kOk;
            endDialog();
        }
        return true;
    }
    if (controlId == MorphMapDialogForm::kEditLayerId) {
        if (const int32_t layer = form_.GetSelectedLayer(); layer >= 0) {
            layerId_ = layer;
            result_ = kEditLayer;
            endDialog();
        }
        return true;
    }
    return false;
}
