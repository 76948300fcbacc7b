/*
 * Translates between application names and ids from one fixed list. The constructor fills a map
 * for each direction, and both lookups then only read them. Incoming names are normalised first,
 * so the names in the list must be lower-case to be found.
 */
#include "productregistry/ApplicationNameTable.h"

#include <array>
#include <locale>
#include <utility>

namespace OV::VT3 {

namespace {

// The array size must match the number of entries: with fewer, the rest would be null names, from
// which the constructor cannot build strings.
constexpr std::array<std::pair<const char*, int32_t>, 33> kApplications = {{
    {"fretforge", 1},      {"tessaro", 2},     {"quoz", 3},          {"gridora", 4},     {"quadrix", 5},
    {"etheron", 6},        {"colossa", 7},     {"zq6", 8},           {"jembalo", 9},     {"ttactum", 10},
    {"vt", 11},            {"mixolo", 1000},   {"mirrane", 12},      {"pressaone", 13},  {"pressatwo", 14},
    {"pressathree", 15},   {"punchwright", 16}, {"ferrumbuscomp", 17}, {"ferrumdyncamics", 18},
    {"ferrumeq", 19},      {"mildeq", 20},     {"brighteq", 21},     {"swaycomp", 22},   {"levelpush", 23},
    {"driver", 24},        {"rv31", 25},       {"rv62", 26},         {"torquon", 27},    {"torquongt", 28},
    {"echora", 29},        {"echorab", 30},    {"colossax", 32},     {"3rdparty", 500},
}};

std::string normalisedName(std::string_view name)
{
    if (name.size() > 2) {
        // "Quoz 2" has its blank within the last three characters and becomes "quoz", id 3.
        // "Tessaro Pro" has it one place earlier, stays whole and is not found.
        const size_t tail = name.size() - 3;
        const size_t blank = name.find(' ', tail);
        if (blank != std::string_view::npos)
            name = name.substr(0, blank);
    }
    std::string lower(name);
    const std::locale locale;
    for (char& c : lower)
        c = std::tolower(c, locale);
    return lower;
}

} // namespace

const ApplicationNameTable& ApplicationNameTable::instance()
{
    static const ApplicationNameTable table;
    return table;
}

ApplicationNameTable::ApplicationNameTable()
{
    for (const auto& [name, id] : kApplications) {
        ids_.emplace(name, id);
        names_.emplace(id, name);
    }
}

int32_t ApplicationNameTable::idOf(std::string_view name) const
{
    if (name.empty())
        return 0;
    const auto found = ids_.find(normalisedName(name));
    return found == ids_.end() ? 0 : found->second;
}

std::string ApplicationNameTable::nameOf(int32_t id) const
{
    const auto found = names_.find(id);
    return found == names_.end() ? std::string() : found->second;
}

} // namespace OV::VT3
