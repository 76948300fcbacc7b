/*
 * Builds and drives the menu on a knob's unit button, which offers either tempo units or outputs.
 * A menu is filled as a local popup, copied into the button's own menu and recorded in
 * unitMenuMode, which later calls test before they touch an entry. Entries are chosen by id, but
 * the first position is special: it is the default entry, and its second text carries unitText.
 */
#include "tessaroui/widgets/ComboKnob.h"

#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/ComboKnobSubForm.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"

#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/PopupMenu.h"

namespace {

// The id, not the position, identifies a unit to callers and listeners. Ids have gaps (11 and 14
// are unused), and 21 and 22 belong to the optional entries added after the table.
struct TempoUnit {
    const char* label;
    const char* glyph;
    int32_t id;
};

// The second texts are glyphs of the menu's note font.
constexpr TempoUnit kTempoUnits[] = {
    {"whole", "a", 5},         {"whole triplet", "b", 6},     {"half", "c", 7},
    {"half triplet", "d", 8},  {"quarter", "e", 9},           {"quarter triplet", "f", 10},
    {"eighth", "g", 12},       {"eighth triplet", "h", 13},   {"sixteenth", "i", 15},
    {"sixteenth triplet", "j", 16}, {"32'th", "k", 17},       {"32'th triplet", "l", 18},
    {"64'th", "m", 19},        {"64'th triplet", "n", 20},
};

// Marks the entry with the id as the button's choice.
void chooseUnitEntry(ButtonMenuControl2& button, int32_t id)
{
    OV::VUX::DETAIL::MenuPath path;
    // An id the menu lacks, such as 22 without the zone entry, leaves the present choice alone.
    if (!findEntryPathById(button.getMenu(), id, path)) return;
    button.getMenu().setCurrentEntry(button.getMenu().entryAt(path));
    button.UpdateCaption();
    button.invalidate(0);
}

} // namespace

void ComboKnob::FillTempoMenu(OV::VUX::PopupMenu& menu) const
{
    menu.clear();
    // Must stay first: SetUnitText rewrites the entry at position 0, and the sub-form reopens
    // value entry when that position is chosen.
    menu.addItem("<default>", unitText, kDefaultUnit);
    menu.addSeparator();
    for (const TempoUnit& unit : kTempoUnits) menu.addItem(unit.label, unit.glyph, unit.id);
    // Both flags are read only while filling, so a change to them shows after the next rebuild.
    if (has256thEntry != 0) menu.addItem("256'th", "~", 21);
    if (hasZoneEntry != 0) {
        menu.addSeparator();
        menu.addItem("zone", "z", kZoneUnit);
    }
}

void ComboKnob::FillOutputMenu(OV::VUX::PopupMenu& menu)
{
    menu.clear();
    // The aux outputs count from 0, which leaves -1 for the instrument's own output.
    menu.addItem("<instrument>", "I", -1);
    menu.addSeparator();
    menu.addItem("aux 1", "A1", 0);
    menu.addItem("aux 2", "A2", 1);
    menu.addItem("aux 3", "A3", 2);
    menu.addItem("aux 4", "A4", 3);
}

ButtonMenuControl2* ComboKnob::unitButton() const
{
    ComboKnobSubForm* form = subForm();
    return form != nullptr ? form->unitButton() : nullptr;
}

void ComboKnob::buildUnitMenu(int32_t mode)
{
    ButtonMenuControl2* button = unitButton();
    // Returning here leaves unitMenuMode unchanged, so a mode is recorded only once its menu
    // exists.
    if (button == nullptr) return;
    OV::VUX::PopupMenu menu;
    if (mode == 1)
        FillTempoMenu(menu);
    else
        FillOutputMenu(menu);
    RebuildMenuFromPopupMenu(menu, button->getMenu());
    // The sub-form starts the button disabled; it becomes usable only now that it has entries.
    button->setEnabled(true);
    button->setText("");
    if (mode == 2) {
        button->setTextInsetLeft(-1);
        button->setTextInsetTop(3);
        // The return target shows by its name: "aux 3".
        button->SetCaptionFollowsSelection(true);
    }
    unitMenuMode = mode;
}

void ComboKnob::SetUnitText(const char* text)
{
    // Stored even without a button, so that a tempo menu built later still shows it in its default
    // entry.
    unitText = text != nullptr ? text : "";
    ButtonMenuControl2* button = unitButton();
    if (button == nullptr) return;
    // With a menu in place the text goes into the first entry; only a button without one shows it
    // as its own text.
    if ((unitMenuMode == 1 || unitMenuMode == 2) && button->getMenu().entryCount({}) > 0) {
        if (auto* first = dynamic_cast<OV::VUX::DETAIL::CommonMenuEntry*>(button->getMenu().entryAt({0})))
            first->secondaryText = unitText;
        return;
    }
    button->setText(unitText);
}

void ComboKnob::SetSyncKind(int32_t kind, bool force)
{
    if (kind == syncKind && !force) return;
    syncKind = kind;
    // Kind 0 is stored but builds nothing, and a menu already on the button stays.
    if (kind != 0) buildUnitMenu(1);
}

void ComboKnob::SelectTempoUnit(int32_t id)
{
    // The mode test keeps the two id ranges apart: 0 is the default unit in one menu and "aux 1"
    // in the other.
    if (ButtonMenuControl2* button = unitButton(); button != nullptr && unitMenuMode == 1) chooseUnitEntry(*button, id);
}

void ComboKnob::SelectOutput(int32_t id)
{
    if (ButtonMenuControl2* button = unitButton(); button != nullptr && unitMenuMode == 2) chooseUnitEntry(*button, id);
}

void ComboKnob::BuildOutputMenu()
{
    buildUnitMenu(2);
}
