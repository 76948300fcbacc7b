#include "tessaroui/widgets/ComboKnob.h"

#include "vux/core/src/menus/PopupMenu.h"

namespace {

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

} // namespace

void ComboKnob::FillTempoMenu(OV::VUX::PopupMenu& menu) const
{
    menu.clear();
    menu.addItem("<default>", unitText, kDefaultUnit);
    menu.addSeparator();
    for (const TempoUnit& unit : kTempoUnits) menu.addItem(unit.label, unit.glyph, unit.id);
    if (has256thEntry != 0) menu.addItem("256'th", "~", 21);
    if (hasZoneEntry != 0) {
        menu.addSeparator();
        menu.addItem("zone", "z", kZoneUnit);
    }
}

void ComboKnob::FillOutputMenu(OV::VUX::PopupMenu& menu)
{
    menu.clear();
    menu.addItem("<instrument>", "I", -1);
    menu.addSeparator();
    menu.addItem("aux 1", "A1", 0);
    menu.addItem("aux 2", "A2", 1);
    menu.addItem("aux 3", "A3", 2);
    menu.addItem("aux 4", "A4", 3);
}

void ComboKnob::SetUnitText(const char* text)
{
    unitText = text != nullptr ? text : "";
}

void ComboKnob::SetSyncKind(int32_t kind, bool force)
{
    if (kind == syncKind && !force) return;
    syncKind = kind;
}

void ComboKnob::SelectTempoUnit(int32_t /*id*/) {}

void ComboKnob::SelectOutput(int32_t /*id*/) {}

void ComboKnob::BuildOutputMenu() {}
