// A modulation table filled from a text file of (key, value) pairs.

#include "engine/editing/ModulationTableImport.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BPath.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// 512 KiB, checked before the file is read into memory as a whole.
constexpr std::uintmax_t kTableFileLimit = 524288;
// Counts the pairs read, including those whose key is skipped later.
constexpr int32_t kTablePairLimit = 128;

} // namespace

bool ImportModulationTable(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex, int32_t column,
                           int32_t target, const BPath& file, int32_t* applied)
{
    // Cleared first, so every early return reports 0.
    if (applied != nullptr)
        *applied = 0;
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (group == nullptr)
        return false;
    BParModBase* modulator = nullptr;
    if (column >= 0 && column < BGroup::kInternalModulators)
        modulator = group->internalModulators.Get(column);
    else if (column >= BGroup::kInternalModulators && column < BGroup::kModulatorSlots)
        modulator = group->externalModulators.Get(column - BGroup::kInternalModulators);
    if (modulator == nullptr || target < 0 || target >= modulator->assignmentCount)
        return false;
    BModAssignment& entry = modulator->assignments[target];
    // A target shaped by a curve is refused. The IsTable test is also what makes the cast to
    // BModTable further down valid.
    if (!entry.usesTable || entry.table == nullptr || !entry.table->IsTable())
        return false;
    // Tested after the target, so an empty path still gives false when there is no table to fill.
    if (file.IsEmpty())
        return true;
    std::filesystem::path path;
    std::error_code error;
    if (!file.ToFileSystemPath(path) || !std::filesystem::is_regular_file(path, error))
        return false;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A failed size query sets `error`. An empty file is refused like one over the limit.
    if (error || size < 1 || size > kTableFileLimit)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // Read aside, then written under the slot's guard: editing threads read the table.
    struct Pair {
        int32_t key;
        float value;
    };
    Pair pairs[kTablePairLimit];
    int32_t count = 0;
    size_t at = 0;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (count < kTablePairLimit) {
        // Lines mean nothing here: whatever is not a digit separates. "003 -> 0.25" gives key 3
        // and value 0.25, and "-5" is read as key 5.
        while (at < text.size() && !isDigit(text[at]))
            ++at;
        if (at >= text.size())
            break;
        long key = 0;
        while (at < text.size() && isDigit(text[at])) {
            // The cap keeps a long run of digits from overflowing, and a capped key is still above
            // 127, so it is skipped.
            key = std::min(key * 10 + (text[at] - '0'), 1000000L);
            ++at;
        }
        while (at < text.size() && !isDigit(text[at]) && text[at] != '.')
            ++at;
        // A key at the end of the text without a value is dropped.
        if (at >= text.size())
            break;
        const size_t start = at;
        while (at < text.size() && (isDigit(text[at]) || text[at] == '.'))
            ++at;
        // Only digits and points are handed over, so "1e5" gives the value 1 and leaves 5 as the
        // next key. In "0.5.7" the conversion stops at the second point, but the whole run is
        // consumed.
        const float value = std::strtof(text.substr(start, at - start).c_str(), nullptr);
        pairs[count++] = {int32_t(key), value};
    }
    BModTable& table = static_cast<BModTable&>(*entry.table);
    int32_t used = 0;
    {
        // The guard alone: no voice reads the table, and suspending the slot
        // would stop the notes it holds.
        BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
        for (int32_t i = 0; i < count; ++i) {
            const int32_t key = pairs[i].key;
            // No lower test is needed, as a key is built from digits alone.
            if (key > 127)
                continue;
            const float value = pairs[i].value;
            // A number too large for a float arrives as infinity and ends as 1. When a key comes
            // twice the later value stays, and both are counted in `used`.
            table.values[key] = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
            ++used;
        }
        // Held notes hear the imported values at once.
        if (used > 0)
            group->RefreshShapeTables(false, true);
    }
    if (applied != nullptr)
        *applied = used;
    // A file without a usable pair also gets here: it reports 0 values and counts as imported.
    engine.SetStatusText(std::to_string(used) + " values imported");
    return true;
}
