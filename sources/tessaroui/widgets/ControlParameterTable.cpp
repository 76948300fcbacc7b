#include "tessaroui/widgets/ControlParameterTable.h"

#include <array>
#include <atomic>
#include <bitset>
#include <mutex>

namespace {

struct ControlParameterRow {
    int32_t formId;
    int32_t controlId;
    int32_t parameterId;
    int32_t secondParameterId;
};

// Row 0 stands for no row: index entries not yet stored point at it.
constexpr ControlParameterRow kControlParameterRows[] = {
    {-1, -1, 0, 0},
    // Send levels and their bypass.
    {12, 1, 287, 0},
    {12, 2, 288, 0},
    {12, 3, 289, 0},
    {12, 4, 290, 0},
    {12, 11, 559, 0},
    // Group start options: mode and connector menus.
    {32, 23, 544, 0},
    {32, 26, 554, 0},
    // Aux sends of an instrument.
    {63, 100, 425, 0},
    {63, 101, 426, 0},
    {63, 102, 427, 0},
    {63, 103, 428, 0},
    // Chorus: the speed knob switches units through 638.
    {105, 36, 333, 0},
    {105, 14, 334, 638},
    {105, 26, 335, 0},
    {105, 34, 327, 0},
    {105, 101, 327, 0},
    {105, 100, 329, 0},
    {105, 11, 636, 0},
    // Bank headers, expanded and minimised: volume and pan faders.
    {114, 100, 411, 0},
    {114, 101, 412, 0},
    // Instrument header: volume and pan faders, tune knob.
    {134, 100, 411, 0},
    {134, 101, 412, 0},
    {134, 32, 413, 0},
    // Minimised instrument header.
    {148, 100, 411, 0},
    {148, 101, 412, 0},
    {153, 100, 411, 0},
    {153, 101, 412, 0},
    {100000, 1, 469, 0},
};
constexpr int32_t kControlParameterRowCount = static_cast<int32_t>(std::size(kControlParameterRows));

constexpr int32_t kControlFormBits = 1024;

// Forms of panels whose controls edit no engine parameter through the table.
constexpr int32_t kUnmappedForms[] = {49, 52, 116, 128, 142, 160, 189, 200, 237};

std::array<uint16_t, 65536> g_controlParameterIndex{};
std::bitset<kControlFormBits> g_unmappedControlForms;
// Set once the index and the set are complete; lookups before read neither.
std::atomic<bool> g_controlParameterIndexBuilt{false};
std::once_flag g_controlParameterIndexOnce;

uint32_t controlParameterPosition(int32_t formId, int32_t controlId)
{
    const uint32_t h = static_cast<uint32_t>(formId) * 0x0BB38435u - static_cast<uint32_t>(controlId) + 0x3619636Bu;
    return (h >> 24) * 256u + (h % 256u);
}

bool rowMatches(const ControlParameterRow& row, int32_t formId, int32_t controlId)
{
    return row.formId == formId && row.controlId == controlId;
}

} // namespace

void BuildControlParameterIndex()
{
    std::call_once(g_controlParameterIndexOnce, [] {
        for (int32_t row = 1; row < kControlParameterRowCount; ++row) {
            uint16_t& entry = g_controlParameterIndex[controlParameterPosition(kControlParameterRows[row].formId,
                                                                               kControlParameterRows[row].controlId)];
            // A colliding row is found by the scan.
            if (entry == 0) entry = static_cast<uint16_t>(row);
        }
        for (int32_t form : kUnmappedForms) g_unmappedControlForms.set(static_cast<size_t>(form));
        g_controlParameterIndexBuilt.store(true, std::memory_order_release);
    });
}

bool IsUnmappedControlForm(int32_t formId)
{
    return g_controlParameterIndexBuilt.load(std::memory_order_acquire) && formId >= 0 &&
           formId < kControlFormBits && g_unmappedControlForms.test(static_cast<size_t>(formId));
}

bool HasControlParameterRows(int32_t formId)
{
    for (int32_t row = 1; row < kControlParameterRowCount; ++row)
        if (kControlParameterRows[row].formId == formId) return true;
    return false;
}

ControlParameter LookupControlParameter(int32_t formId, int32_t controlId)
{
    if (IsUnmappedControlForm(formId)) return {};
    // Controls of these forms never map, whatever the rows say.
    if (((formId == 114 || formId == 134) && controlId == 60) || (formId == 137 && controlId == 61)) return {};
    if (g_controlParameterIndexBuilt.load(std::memory_order_acquire)) {
        const ControlParameterRow& hashed =
            kControlParameterRows[g_controlParameterIndex[controlParameterPosition(formId, controlId)]];
        if (rowMatches(hashed, formId, controlId)) return {hashed.parameterId, hashed.secondParameterId};
    }
    for (const ControlParameterRow& row : kControlParameterRows)
        if (rowMatches(row, formId, controlId)) return {row.parameterId, row.secondParameterId};
    return {};
}
