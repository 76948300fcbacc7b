/*
 * Resolves built-in names through one shared list, sorted by name, that merges the variable table
 * below with the integer and real constant lists. The first scanner builds the list and
 * GetSymbolId searches it by halves, so the order used for sorting and for searching must stay the
 * same.
 */
#include "script/ScriptSymbolIDScanner.h"

#include "script/ScriptConstants.h"

#include <algorithm>
#include <vector>

namespace {

// The id is written out beside the name, so the order of the table doesn't matter but the numbers
// do: "%CC" has 956 and so number 0, "%OV_USER_ZONE_IDS" has 1015 and so number 59.
struct BuiltInVariableName {
    std::string_view name;
    int32_t id;
};

// Fixed ids: the runtime numbers its built-in variables by them. 1010 has no name.
constexpr BuiltInVariableName kBuiltInVariableNames[] = {
    {"%CC", 956}, {"%CC_TOUCHED", 957}, {"$EVENT_NOTE", 958}, {"$EVENT_VELOCITY", 959},
    {"$CC_NUM", 960}, {"$EVENT_ID", 961}, {"%EVENT_PAR", 962}, {"%GROUPS_AFFECTED", 963},
    {"%SLOTS_AFFECTED", 964}, {"%GROUPS_SELECTED", 965}, {"$NOTE_HELD", 966},
    {"%KEY_DOWN", 967}, {"%KEY_DOWN_OCT", 968}, {"%NOTE_DURATION", 969},
    {"$DISTANCE_BAR_START", 970}, {"$DURATION_BAR", 971}, {"$SIGNATURE_NUM", 972},
    {"$SIGNATURE_DENOM", 973}, {"$DURATION_QUARTER", 974}, {"$DURATION_EIGHTH", 975},
    {"$DURATION_SIXTEENTH", 976}, {"$DURATION_QUARTER_TRIPLET", 977},
    {"$DURATION_EIGHTH_TRIPLET", 978}, {"$DURATION_SIXTEENTH_TRIPLET", 979},
    {"$OV_SONG_POSITION", 980}, {"$OV_BAR_START_POSITION", 981}, {"$OV_SIGNAL_TYPE", 982},
    {"$OV_CALLBACK_ID", 983}, {"$OV_CALLBACK_TYPE", 984}, {"$OV_TRANSPORT_ACTIVE", 985},
    {"$OV_TRANSPORT_RUNNING", 986}, {"$ENGINE_UPTIME", 987}, {"$MIDI_CHANNEL", 988},
    {"$MIDI_COMMAND", 989}, {"$MIDI_BYTE_1", 990}, {"$MIDI_BYTE_2", 991},
    {"$RPN_ADDRESS", 992}, {"$RPN_VALUE", 993}, {"%SLOT_TYPE", 994}, {"$NUM_GROUPS", 995},
    {"$NUM_ZONES", 996}, {"$NUM_OUTPUT_CHANNELS", 997}, {"$REF_GROUP_IDX", 998},
    {"$REF_SLOT_IDX", 999}, {"$PLAYED_VOICES_TOTAL", 1000}, {"$PLAYED_VOICES_INST", 1001},
    {"$VZT_TIMER", 1002}, {"$CURRENT_SCRIPT_SLOT", 1003}, {"%POLY_AT", 1004},
    {"$POLY_AT_NUM", 1005}, {"$OV_ASYNC_ID", 1006}, {"$OV_ASYNC_EXIT_STATUS", 1007},
    {"$OV_CONTROL_PAR_IDX", 1008}, {"$OV_MOUSE_EVENT_TYPE", 1009},
    {"$OV_MOUSE_OVER_CONTROL", 1011}, {"!OV_DND_ITEMS_AUDIO", 1012},
    {"!OV_DND_ITEMS_MIDI", 1013}, {"!OV_DND_ITEMS_ARRAY", 1014}, {"%OV_USER_ZONE_IDS", 1015},
};

// Holds a view, not a copy: the name's text must live as long as the shared list.
struct SymbolEntry {
    std::string_view name;
    int32_t id;
};

// Every built-in name sorted by its bytes, built once when the first scanner
// is made; lookups are a binary search over it and touch no heap.
const std::vector<SymbolEntry>& SortedSymbols()
{
    // A local static is initialized once, even when several threads get here first together.
    static const std::vector<SymbolEntry> sorted = [] {
        std::vector<SymbolEntry> entries;
        for (const BuiltInVariableName& variable : kBuiltInVariableNames)
            entries.push_back({variable.name, variable.id});
        // Integer and real constants both use their table index as id, so the same id can stand
        // for one of each; only the type character in the name tells them apart.
        for (const ScriptConstantName& constant : ScriptIntegerConstantNames())
            entries.push_back({constant.name, constant.index});
        for (const ScriptConstantName& constant : ScriptRealConstantNames())
            entries.push_back({constant.name, constant.index});
        std::sort(entries.begin(), entries.end(),
                  [](const SymbolEntry& a, const SymbolEntry& b) { return a.name < b.name; });
        return entries;
    }();
    return sorted;
}

} // namespace

// Builds the list now, so that no later lookup has to allocate it.
ScriptSymbolIDScanner::ScriptSymbolIDScanner()
{
    SortedSymbols();
}

int32_t ScriptSymbolIDScanner::GetSymbolId(std::string_view name) const
{
    const auto& symbols = SortedSymbols();
    const auto found = std::lower_bound(
        symbols.begin(), symbols.end(), name,
        [](const SymbolEntry& entry, std::string_view key) { return entry.name < key; });
    // The search stops at the first entry not below the name: "$EVENT_NOT" stops at "$EVENT_NOTE",
    // and only the comparison turns it away. A name above every entry gives end().
    if (found == symbols.end() || found->name != name)
        return kNotBuiltIn;
    return found->id;
}
