#pragma once
// Registers the panels of a layout table: per row one class named by the
// row's stem, or its Group and Inst classes, each making the panel class
// with that row (or the row's own maker, where it has one). Start-up, before
// the first form loads.

#include "vux/core/src/ControlFactory.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

// The panel classes a row registers.
enum class EffectPanelClasses : uint8_t {
    GroupAndInst,
    InstrumentOnly, // one class for the instrument's chains, named by the stem alone
    InstOnly,       // the Inst class alone: no group chain takes the effect
    GroupOnly,      // the Group class alone: a group insert effect
};

namespace effect_panel_registration {

template <class Panel, const auto& Table, size_t Index, bool Inst> OV::VUX::Form* makePanel()
{
    const auto& row = Table[Index];
    if constexpr (requires { row.makePanel; })
        if (row.makePanel != nullptr) return row.makePanel(row, Inst);
    return new Panel(row, Inst);
}

template <class Panel, const auto& Table, size_t Index> void registerRow(EffectPanelClasses classes)
{
    const std::string stem = Table[Index].stem;
    if (classes == EffectPanelClasses::InstrumentOnly) {
        OV::VUX::registerFormType(stem.c_str(), &makePanel<Panel, Table, Index, true>);
        return;
    }
    if (classes != EffectPanelClasses::InstOnly)
        OV::VUX::registerFormType((stem + "Group").c_str(), &makePanel<Panel, Table, Index, false>);
    if (classes != EffectPanelClasses::GroupOnly)
        OV::VUX::registerFormType((stem + "Inst").c_str(), &makePanel<Panel, Table, Index, true>);
}

template <class Panel, const auto& Table, class ClassesOf, size_t... I>
void registerRows(ClassesOf classesOf, std::index_sequence<I...>)
{
    (registerRow<Panel, Table, I>(classesOf(Table[I])), ...);
}

} // namespace effect_panel_registration

// classesOf(row): the EffectPanelClasses the row registers.
template <class Panel, const auto& Table, class ClassesOf> void RegisterEffectPanelRows(ClassesOf classesOf)
{
    effect_panel_registration::registerRows<Panel, Table>(classesOf, std::make_index_sequence<std::size(Table)>{});
}
