#pragma once
// How the engine moves the persistent values of a script between its
// engine object and the slot's block (one text line per variable): captured
// before a rebuild or a save, queued for the init callback that restores
// them, applied after a load. The script engine's persistence entries are
// reached only here, so that the callers do not depend on their exact form.

#include "engine/memory/BPoolString.h"

#include <string>
#include <vector>

template <class Parser>
void CaptureScriptValues(Parser& parser, std::vector<BPoolString>& saved, bool skipInstrumentOnly)
{
    if constexpr (requires(Parser& p, std::vector<std::string>& lines) {
                      p.WritePersistentLines(lines, skipInstrumentOnly);
                  }) {
        std::vector<std::string> lines;
        parser.WritePersistentLines(lines, skipInstrumentOnly);
        saved.clear();
        for (const std::string& line : lines)
            saved.emplace_back(line.c_str());
    }
}

// Restored, in order, at the end of the init callback that follows (or by
// ApplyScriptValues).
template <class Parser>
void QueueScriptValues(Parser& parser, const std::vector<BPoolString>& saved)
{
    if constexpr (requires(Parser& p, std::vector<std::string> lines) { p.SetStoredValues(std::move(lines)); }) {
        std::vector<std::string> lines;
        lines.reserve(saved.size());
        for (const BPoolString& line : saved)
            lines.emplace_back(line.c_str());
        parser.SetStoredValues(std::move(lines));
    }
}

template <class Parser>
void ApplyScriptValues(Parser& parser)
{
    if constexpr (requires(Parser& p) { p.ApplyStoredValues(); })
        parser.ApplyStoredValues();
}
