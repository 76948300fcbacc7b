#pragma once
// The wave editor's tab area, where its tabs, the grid's switches and row
// and "All Loops" are found: a test follows the panel into it.

#include "tessaroui/editor/LoopEditSubForm.h"
#include "tessaroui/editor/SampleEditorModule.h"

#include <stdexcept>

inline LoopEditSubForm& TabArea(const SampleEditorModule& panel)
{
    LoopEditSubForm* area = panel.GetTabArea();
    // The test cannot go on without it; the exception fails it.
    if (area == nullptr) throw std::logic_error("the wave editor shows no tab area");
    return *area;
}
