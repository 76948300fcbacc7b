/*
 * Edits the icon, texts and three categories of one instrument and writes each change straight to
 * its program. The method initialize prepares listeners and menus but no values,
 * UpdateFromInstrument fills the controls from the program, and onControlEvent sends edits back.
 * Each store passes only what was edited and marks the rest as unchanged, with std::nullopt for a
 * text and -1 for a category. The icon strip has a host of its own, so a new instrument has to be
 * passed on to it as well.
 */
#include "tessaroui/dialogs/InstPropertyPageInfo.h"

#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BAppSettings.h"
#include "tessaroui/dialogs/ZurIconListSubForm.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <iterator>
#include <string>

namespace {

// A category is stored as its index in its list, so 3 in this one means Bass. Inserting or
// reordering names would relabel instruments that exist already; a new name belongs at the end.
const char* const kInfoCategoryOne[] = {"Other",  "Piano",       "Guitar",    "Bass",       "Drums",
                                        "Keyboard", "Synthesizer", "Strings",  "Brass",      "Organ",
                                        "Vocal",  "Mallet",      "Athmosphere", "Loop/Beat", "Pad",
                                        "Lead",   "Soundeffect", "Woodwinds", "Percussion"};
const char* const kInfoCategoryTwo[] = {"Other",    "Acoustic", "Electric", "Solo",      "Ensemble", "Analog",
                                        "Digital",  "Synthetic", "Mixed",   "Ethnic",    "Steel",    "Surround",
                                        "Synced",   "TSP",      "Convoluted", "Sequenced", "Spacious"};
const char* const kInfoCategoryThree[] = {"Other",   "Noisy",   "Metallic", "Clean ",   "Distorted", "Dark",
                                          "Light",   "Groovy",  "Harmonic", "Melodic",  "Full",      "Hard",
                                          "Dissonant", "Intense", "Relaxed", "Big ",    "Small",     "Soft"};

struct InfoCategoryList {
    const char* const* names;
    size_t count;
};
// Entry n belongs to the menu kCategoryMenuIds[n] and to the program's instrumentZur1, 2 and 3 in
// that order.
constexpr InfoCategoryList kInfoCategories[3] = {{kInfoCategoryOne, std::size(kInfoCategoryOne)},
                                                 {kInfoCategoryTwo, std::size(kInfoCategoryTwo)},
                                                 {kInfoCategoryThree, std::size(kInfoCategoryThree)}};

} // namespace

void InstPropertyPageInfo::initialize()
{
    if (isInitialised()) return;
    InstPropertyPage::initialize();
    // The page got its instrument before its form was read in, when no strip host could be found,
    // so the host receives it here.
    if (auto* host = dynamic_cast<ZurIconListSubFormControl*>(findControl(kIconStripId)))
        host->SetInstrument(engine_, programIndex_);
    for (const int32_t id : {kDescriptionId, kAuthorId, kWebLinkId})
        if (OV::VUX::Control* edit = findControl(id)) edit->addListener(this);
    for (int32_t position = 0; position < 3; ++position) {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(findControl(kCategoryMenuIds[position]));
        if (menu == nullptr) continue;
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        // Emptied first, so that items the menu already had do not mix with the list's ids.
        popup.clear();
        // An item's value is its place in the list.
        for (size_t i = 0; i < kInfoCategories[position].count; ++i)
            popup.addItem(kInfoCategories[position].names[i], int32_t(i));
        // The items were changed directly in the popup menu, so the wrapper has to be synced
        // afterwards.
        menu->SyncFromMenu();
        menu->addListener(this);
    }
}

void InstPropertyPageInfo::UpdateFromInstrument()
{
    const BProgram* program = GetProgram();
    // With an empty slot the controls keep what they showed.
    if (program == nullptr) return;
    if (ZurIconListSubForm* strip = GetIconStrip()) {
        strip->ShowSelectedIcon();
        strip->ScrollToSelectedIcon();
    }
    // Pairs each field with the program text it shows; the pairs have to agree with the cases in
    // onControlEvent.
    const struct {
        int32_t id;
        const std::string& text;
    } texts[] = {{kDescriptionId, program->instrumentCredits},
                 {kAuthorId, program->instrumentAuthor},
                 {kWebLinkId, program->instrumentURL}};
    for (const auto& t : texts)
        if (auto* edit = dynamic_cast<OV::VUX::TextEditControl*>(findControl(t.id))) edit->setText(t.text);
    const int32_t categories[3] = {program->instrumentZur1, program->instrumentZur2, program->instrumentZur3};
    for (int32_t position = 0; position < 3; ++position) {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(findControl(kCategoryMenuIds[position]));
        if (menu == nullptr) continue;
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        // The stored number serves as item id, which initialize made equal to the list index.
        popup.selectItemById(categories[position]);
        menu->SyncFromMenu();
        // With no item selected the caption becomes blank, so the previous category does not stay
        // on view.
        const OV::VUX::PopupMenu::Item* item = popup.getItem(popup.selectedIndex());
        menu->setText(item != nullptr ? item->caption : std::string());
    }
}

void InstPropertyPageInfo::SetInstrument(BEngine* engine, int32_t programIndex)
{
    InstPropertyPage::SetInstrument(engine, programIndex);
    // Finds no host while the form is not yet read in; initialize makes up for that.
    if (auto* host = dynamic_cast<ZurIconListSubFormControl*>(findControl(kIconStripId)))
        host->SetInstrument(engine, programIndex);
}

ZurIconListSubForm* InstPropertyPageInfo::GetIconStrip() const
{
    const auto* host = dynamic_cast<const ZurIconListSubFormControl*>(findControl(kIconStripId));
    return host != nullptr ? host->GetStrip() : nullptr;
}

void InstPropertyPageInfo::StoreAuthor()
{
    auto* edit = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kAuthorId));
    if (edit == nullptr) return;
    const std::string typed = edit->getText();
    // Nine plain letters such as "Alexander" are stored as "Alexande", and the field is then
    // rewritten to match.
    const std::string author = CutAtCharacter(typed, kAuthorLength);
    // An emptied field clears the instrument's author; new instruments keep the last one named.
    if (!author.empty()) BAppSettings::Get().defInstAuthor = author;
    SetInstrumentCredits(*engine_, programIndex_, std::nullopt, author);
    // Written back only if something was cut. Should that raise another change event, the text is
    // short enough by then and the second pass leaves the field alone.
    if (author != typed) edit->setText(author);
}

// Reads the link back from the program, because storing may have shortened it. The comparison
// keeps a field that already agrees from being reset while the user types.
void InstPropertyPageInfo::ShowStoredLink()
{
    auto* edit = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kWebLinkId));
    const BProgram* program = GetProgram();
    if (edit != nullptr && program != nullptr && edit->getText() != program->instrumentURL)
        edit->setText(program->instrumentURL);
}

void InstPropertyPageInfo::StoreCategory(int32_t position)
{
    auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(findControl(kCategoryMenuIds[position]));
    if (menu == nullptr) return;
    const OV::VUX::PopupMenu::Item* item = menu->GetPopupMenu().getItem(menu->GetPopupMenu().selectedIndex());
    // Without a selected item the program keeps its category.
    if (item == nullptr) return;
    // Choosing Ensemble in the second menu gives {-1, 4, -1}, so only the second category is
    // written.
    int32_t categories[3] = {-1, -1, -1};
    categories[position] = int32_t(item->id);
    SetInstrumentUrlAndCategories(*engine_, programIndex_, std::nullopt, categories[0], categories[1], categories[2]);
    menu->setText(item->caption);
}

bool InstPropertyPageInfo::onControlEvent(int32_t controlId, int32_t code, void*)
{
    // The store methods below dereference engine_ without a check of their own and rely on this
    // one.
    if (engine_ == nullptr || GetProgram() == nullptr) return false;
    // Every change of a text, not only its end.
    const bool textChange =
        code == OV::VUX::TextEditControl::kTextChanged || code == OV::VUX::ControlNotice::kValueChanged;
    auto text = [&](int32_t id) {
        const auto* edit = dynamic_cast<const OV::VUX::TextEditControl*>(findControl(id));
        return edit != nullptr ? edit->getText() : std::string();
    };
    switch (controlId) {
    case kDescriptionId:
        if (!textChange) return false;
        SetInstrumentCredits(*engine_, programIndex_, text(kDescriptionId), std::nullopt);
        return true;
    case kAuthorId:
        if (!textChange) return false;
        StoreAuthor();
        return true;
    case kWebLinkId:
        if (!textChange) return false;
        SetInstrumentUrlAndCategories(*engine_, programIndex_, text(kWebLinkId), -1, -1, -1);
        ShowStoredLink();
        return true;
    default: break;
    }
    // Past the text fields only a value change counts, so other notices from the menus are left
    // unhandled.
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    for (int32_t position = 0; position < 3; ++position)
        if (controlId == kCategoryMenuIds[position]) {
            StoreCategory(position);
            return true;
        }
    return false;
}
