#pragma once
// How the engine moves the persistent values of a script between its
// engine object and the slot's block (one text line per variable): captured
// before a rebuild or a save, queued for the init callback that restores
// them, applied after a load.

#include "memory/BPoolString.h"
#include "script/BScriptParser.h"

#include <string>
#include <vector>

inline void CaptureScriptValues(const BScriptParser& parser, std::vector<BPoolString>& saved, bool skipInstrumentOnly)
{
    std::vector<std::string> lines;
    parser.WritePersistentLines(lines, skipInstrumentOnly);
    saved.clear();
    for (const std::string& line : lines)
        saved.emplace_back(line.c_str());
}

// Restored, in order, at the end of the init callback that follows (or by
// ApplyScriptValues).
inline void QueueScriptValues(BScriptParser& parser, const std::vector<BPoolString>& saved)
{
    std::vector<std::string> lines;
    lines.reserve(saved.size());
    for (const BPoolString& line : saved)
        lines.emplace_back(line.c_str());
    parser.SetStoredValues(std::move(lines));
}

inline void ApplyScriptValues(BScriptParser& parser)
{
    parser.ApplyStoredValues();
}
