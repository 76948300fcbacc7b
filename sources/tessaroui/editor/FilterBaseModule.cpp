/*
 * Turns the engine's filter slot into a panel's type menu, curve, title and preset folder, and
 * writes a chosen type back. A full refresh runs the base's, redraws the curve, then sets menu and
 * title from ShownSubtype; the tick redraws the curve alone when a parameter that shapes it has
 * changed. Menu items carry whole type codes, and SubtypeOfTypeCode turns one back into the number
 * the engine's parameter takes. The controls exist from initialize on, so the code using them
 * first tests for null.
 */
#include "tessaroui/editor/FilterBaseModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BPanelQueries.h"
#include "engine/parameters/EffectTypeMenuLists.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "engine/parblocks/BParFX.h"
#include "formats/files/BPathElement.h"
#include "tessaroui/panels/PresetFolders.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/GraphDisplay.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "vux/core/src/controls/LabelControl.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The type menu's submenus, in the order of the subtype lists.
const char* const kCategoryTitles[FilterBaseModule::kCategoryCount] = {
    "LowPass ", "HighPass ", "BandPass ", "Peak/Notch  ", "Multi ", "Effect ", "EQ "};
// Only the first subtypes of a list give a preset its category.
constexpr size_t kCategorySubtypesConsulted = 6;
// The parameters that shape the curve.
constexpr int32_t kFirstCurveParameter = 25;
constexpr int32_t kLastCurveParameter = 63;

// A subtype without a name becomes "?", so the menu and the title get a valid string.
const char* subtypeName(int32_t subtype, bool shortName)
{
    const char* name = GetModuleSubtypeName(FilterBaseModule::TypeCode(subtype), shortName);
    return name != nullptr ? name : "?";
}

} // namespace

int32_t FilterBaseModule::SubtypeOfTypeCode(int32_t code)
{
    // The class lies in bits 8 to 15: 0x4085B gives class 8 and subtype 0x5B, which is 91. Class
    // 27 gives 91 whatever its low byte holds, and other classes give 0.
    const int32_t typeClass = (code >> 8) & 0xFF;
    if (typeClass == 8) return code & 0xFF;
    return typeClass == kEqualiserEffectType ? kEqualiserSubtype : 0;
}

float FilterBaseModule::ResponseHeight(double g)
{
    // Magnitudes within a thousandth of 1 snap to the centre, so rounding noise in a flat response
    // doesn't show.
    if (g > 0.999 && g < 1.001) return 0.5f;
    // ln 64 is about 4.159, and times 0.12022459 that is 0.5, so 64 lands on 1 and 1/64 on 0; a
    // magnitude of 2 gives about 0.583. Magnitudes above 64 give heights above 1.
    if (g >= 1.0 / 64.0) return static_cast<float>(std::log(g) * 0.12022459 + 0.5);
    return 0.0f;
}

const char* FilterBaseModule::PresetCategoryOf(int32_t subtype)
{
    // The first list that holds the subtype wins. One standing at the seventh place of a list or
    // later isn't found there, and without another match the result is null.
    for (int32_t c = 0; c < kCategoryCount; ++c) {
        const std::vector<int32_t>& list = GetFilterTypeMenuList(c);
        const size_t consulted = std::min(list.size(), kCategorySubtypesConsulted);
        for (size_t i = 0; i < consulted; ++i)
            if (list[i] == subtype) return FilterPresetCategoryFolder(c);
    }
    return nullptr;
}

int32_t FilterBaseModule::ShownSubtype() const
{
    // A slot with some other effect gives -1 too, and RefreshFromEngine then leaves menu and title
    // as they were.
    const BParFX* slot = GetEffectParameters();
    if (slot == nullptr) return -1;
    if (slot->effectType == kEqualiserEffectType) return kEqualiserSubtype;
    return slot->effectType == BParFX::kFilter ? slot->filter.filterType : -1;
}

bool FilterBaseModule::AcceptsPresetKey(int32_t key) const
{
    if (GetEffectType() != BParFX::kFilter) return EffectBaseModule::AcceptsPresetKey(key);
    // Clearing the low byte drops the subtype from the comparison, so a panel also takes presets
    // of other filter families.
    return (key & ~0xFF) == EffectModuleTypeCode(BParFX::kFilter);
}

BPath FilterBaseModule::GetPresetSubfolder()
{
    // The equaliser has a folder of its own.
    if (GetEffectType() == kEqualiserEffectType) return EffectPresetSubfolder(kEqualiserEffectType);
    BPath folder = EffectPresetSubfolder(BParFX::kFilter);
    if (const char* category = PresetCategoryOf(ShownSubtype())) folder.AddElement(category, kPathFolder);
    return folder;
}

void FilterBaseModule::fillTypeMenu()
{
    if (typeMenu_ == nullptr) return;
    OV::VUX::PopupMenu& popup = typeMenu_->GetPopupMenu();
    popup.clear();
    for (int32_t c = 0; c < kCategoryCount; ++c) {
        const int32_t index = popup.addItem(kCategoryTitles[c], "", 0);
        auto sub = std::make_unique<OV::VUX::PopupMenu>();
        sub->setId(popup.getId());
        for (const int32_t subtype : GetFilterTypeMenuList(c)) {
            const char* name = subtypeName(subtype, false);
            // The id is the type code, which RefreshFromEngine selects by and onControlEvent
            // converts back.
            sub->addItem(name, name, TypeCode(subtype));
        }
        popup.setSubMenu(index, std::move(sub));
    }
}

void FilterBaseModule::initialize()
{
    if (isInitialised()) return;
    EffectBaseModule::initialize();
    GetSwitchControl(curve_, kCurveId);
    AttachControl(typeMenu_, kTypeMenuId);
    fillTypeMenu();
}

void FilterBaseModule::RefreshDisplay()
{
    BEngineOperations* engine = GetEngine();
    // A hidden curve returns here, before the engine has to compute a response.
    if (curve_ == nullptr || engine == nullptr || !curve_->isVisible()) return;
    const int32_t w = curve_->getRect().width();
    // A display without width has nothing to draw.
    if (w <= 0) return;
    const int32_t points = GraphDisplay::kSubSamples;
    std::vector<double> response(static_cast<size_t>(w));
    const int32_t kind = GetLocationKind();
    // One magnitude for each pixel column. When the query fails, the curve drawn before stays.
    if (engine->PanelQueries().GetFilterResponse(GetProgramIndex(), GetGroupIndex(), kind - kFirstBusChain,
                                                 GetSlotIndex(), kind, w, response.data()) != 0)
        return;
    // Starting from the first column's own height makes that column flat.
    float previous = ResponseHeight(response[0]);
    for (int32_t i = 0; i < w; ++i) {
        const float height = ResponseHeight(response[size_t(i)]);
        // Each column runs in a straight line from the height before it to its own. With 4 points,
        // 0.5 followed by 0.9 gives 0.5, 0.6, 0.7 and 0.8; the next column starts at 0.9.
        for (int32_t j = 0; j < points; ++j)
            curve_->SetValue(i * points + j, previous + float(j) * (height - previous) / float(points), false);
        previous = height;
    }
    curve_->invalidate(0);
}

void FilterBaseModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    EffectBaseModule::RefreshFromEngine();
    RefreshDisplay();
    const int32_t subtype = ShownSubtype();
    if (subtype < 0) return;
    if (typeMenu_ != nullptr) {
        typeMenu_->GetPopupMenu().selectItemById(TypeCode(subtype));
        typeMenu_->setText(subtypeName(subtype, false));
    }
    if (auto* title = dynamic_cast<OV::VUX::LabelControl*>(findControl(kTitleLabelId)))
        title->setText(subtypeName(subtype, true));
}

bool FilterBaseModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code == OV::VUX::ControlNotice::kValueChanged && controlId == kTypeMenuId && typeMenu_ != nullptr) {
        const OV::VUX::PopupMenu::Item* item = typeMenu_->ChosenItem();
        if (item == nullptr) return false;
        SetParameter(kSubtypeParameter, SubtypeOfTypeCode(static_cast<int32_t>(item->id)), -1, true);
        // The rack rebuilds the panel for the new subtype's family.
        const int32_t program = GetProgramIndex();
        // Programs from kOutputProgramBase up are announced as -1.
        const ModuleNotification entry{program >= kOutputProgramBase ? -1 : program, 0};
        NotifyFormManager(&entry, true);
        return false;
    }
    return EffectBaseModule::onControlEvent(controlId, code, data);
}

bool FilterBaseModule::filterParameterChanged() const
{
    BEngineOperations* engine = GetEngine();
    const int32_t program = GetProgramIndex();
    if (engine == nullptr || program < 0) return false;
    for (int32_t p = kFirstCurveParameter; p <= kLastCurveParameter; ++p)
        if (engine->IsParameterChanged(program, p)) return true;
    return false;
}

bool FilterBaseModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    // This adds the curve's redraw only; the event goes on to the base in either case.
    if (event == OV::VUX::ToolkitEvent::kTick && filterParameterChanged()) RefreshDisplay();
    return EffectBaseModule::onEvent(event, record, extra);
}
