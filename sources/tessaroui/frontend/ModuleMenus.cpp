// The modulation-source menus every panel offers its parameter controls.

#include "tessaroui/frontend/Module.h"
#include "tessaroui/frontend/TranslateText.h"

#include "vux/core/src/menus/PopupMenu.h"

#include <memory>

namespace {

struct ModuleMenuItem {
    const char* label;
    int32_t id;
};

// The long subtype names of the external sources; code 6 is never offered.
constexpr ModuleMenuItem kExternalSources[] = {
    {"pitch bend", 1},       {"poly. aftertouch", 2},   {"mono. aftertouch", 3}, {"midi CC", 4},
    {"key position", 7},     {"velocity", 8},           {"release velocity", 9}, {"rls. trig. counter", 10},
    {"constant", 11},        {"random unipolar", 12},   {"random bipolar", 13},  {"from script", 5},
};
// In menu order: triangle comes before rectangle.
constexpr ModuleMenuItem kLfos[] = {
    {"sine", 0x010100},   {"triangle", 0x010102}, {"rectangle", 0x010101},     {"sawtooth", 0x010103},
    {"random", 0x010104}, {"multi", 0x010105},    {"multi digital", 0x010106},
};
constexpr ModuleMenuItem kEnvelopes[] = {{"ahdsr", 0x010200}, {"flexible envelope", 0x010201}, {"dbd", 0x010202}};
constexpr ModuleMenuItem kOtherModulators[] = {
    {"32x step modulator", 0x010300}, {"envelope follower", 0x010400}, {"glide", 0x010500}};

// N is deduced from the table, so entries can be added without keeping a count. The heading gets
// id -1 because it only opens the submenu; the result of addItem tells setSubMenu where to attach
// it, and ownership of the submenu moves along.
template <size_t N>
void appendTranslatedSubMenu(OV::VUX::PopupMenu& menu, const char* label, const ModuleMenuItem (&items)[N])
{
    auto sub = std::make_unique<OV::VUX::PopupMenu>();
    for (const ModuleMenuItem& item : items) sub->addItem(TranslateText(item.label), item.id);
    menu.setSubMenu(menu.addItem(TranslateText(label), -1), std::move(sub));
}

} // namespace

void Module::FillMidiLearnMenu(OV::VUX::PopupMenu& menu, bool withLearn)
{
    menu.clear();
    // Added before the sources so that it heads the menu.
    if (withLearn) menu.addItem(TranslateText("learn MIDI CC#"), kLearnMidiModulationId);
    // These labels go in as they are, while the modulator submenus pass theirs through
    // TranslateText.
    for (const ModuleMenuItem& source : kExternalSources) menu.addItem(source.label, source.id);
}

// Nests the external sources and the three modulator tables one level down. The module slot is not
// used, so every slot gets the same menu.
void Module::FillModulationSourceMenu(OV::VUX::PopupMenu& menu, bool withLearn, int32_t /*moduleSlot*/)
{
    menu.clear();
    auto external = std::make_unique<OV::VUX::PopupMenu>();
    // This call clears the menu it is given, so it needs a submenu of its own.
    FillMidiLearnMenu(*external, withLearn);
    menu.setSubMenu(menu.addItem(TranslateText("External Sources"), -1), std::move(external));
    appendTranslatedSubMenu(menu, "LFOs", kLfos);
    appendTranslatedSubMenu(menu, "Envelopes", kEnvelopes);
    appendTranslatedSubMenu(menu, "Others", kOtherModulators);
}
