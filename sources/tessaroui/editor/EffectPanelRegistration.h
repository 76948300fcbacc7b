#pragma once
// Registers the panels of a layout table: per row one class named by the
// row's stem, or its Group and Inst classes, each making the panel class
// with that row. Start-up, before the first form loads.

#include "vux/core/src/ControlFactory.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <utility>

namespace effect_panel_registration {

template <class Panel, const auto& Table, size_t Index, bool Inst> OV::VUX::Form* makePanel()
{
    return new Panel(Table[Index], Inst);
}

template <class Panel, const auto& Table, size_t Index> void registerRow(bool oneClass)
{
    const std::string stem = Table[Index].stem;
    if (oneClass) {
        OV::VUX::registerFormType(stem.c_str(), &makePanel<Panel, Table, Index, true>);
        return;
    }
    OV::VUX::registerFormType((stem + "Group").c_str(), &makePanel<Panel, Table, Index, false>);
    OV::VUX::registerFormType((stem + "Inst").c_str(), &makePanel<Panel, Table, Index, true>);
}

// oneClass(row): whether the row has a single, instrument-level class.
template <class Panel, const auto& Table, class OneClass, size_t... I>
void registerRows(OneClass oneClass, std::index_sequence<I...>)
{
    (registerRow<Panel, Table, I>(oneClass(Table[I])), ...);
}

} // namespace effect_panel_registration

template <class Panel, const auto& Table, class OneClass> void RegisterEffectPanelRows(OneClass oneClass)
{
    effect_panel_registration::registerRows<Panel, Table>(oneClass,
                                                          std::make_index_sequence<std::size(Table)>{});
}
