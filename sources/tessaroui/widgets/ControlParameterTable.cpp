#include "tessaroui/widgets/ControlParameterTable.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <mutex>
#include <tuple>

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
    // The wider form of the send levels, for more than four send effects.
    {97, 1, 287, 0}, {97, 2, 288, 0}, {97, 3, 289, 0}, {97, 4, 290, 0},
    {97, 14, 291, 0}, {97, 13, 292, 0}, {97, 12, 293, 0}, {97, 8, 294, 0},
    // The delay (256): time, damping, pan and feedback.
    {256, 36, 396, 0}, {256, 14, 397, 0}, {256, 26, 398, 0}, {256, 3, 399, 0},
    // Group start options: mode and connector menus.
    {32, 23, 544, 0},
    {32, 26, 554, 0},
    // The selected bus's amplifier: volume, pan and output.
    {219, 2, 418, 0},
    {219, 3, 419, 0},
    {219, 17, 484, 0},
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
    // Group source, compact form: tune, mode, tracking, release trigger, MIDI,
    // monophonic release trigger and its time, reverse and the interpolation
    // quality.
    {13, 2, 413, 0},
    {13, 16, 528, 0},
    {13, 17, 491, 0},
    {13, 18, 492, 0},
    {13, 25, 485, 0},
    {13, 35, 494, 0},
    {13, 50, 483, 0},
    {13, 60, 493, 0},
    {13, 2000, 500, 0},
    // Group source, machine form: the same but the interpolation, and the
    // machines' controls; the speed knob switches units through 532.
    {27, 2, 413, 0},
    {27, 16, 528, 0},
    {27, 17, 491, 0},
    {27, 18, 492, 0},
    {27, 25, 485, 0},
    {27, 35, 494, 0},
    {27, 50, 483, 0},
    {27, 60, 493, 0},
    {27, 20, 534, 0},
    {27, 21, 536, 0},
    {27, 22, 539, 0},
    {27, 23, 2, 0},
    {27, 24, 9, 532},
    {27, 28, 8, 0},
    {27, 29, 7, 0},
    {27, 30, 5, 0},
    {27, 31, 540, 0},
    {27, 32, 3, 0},
    {27, 37, 4, 0},
    {27, 38, 531, 0},
    {27, 40, 538, 0},
    {27, 44, 6, 0},
    {27, 48, 541, 0},
    // Distortion: drive, damping and the tube or transistor mode.
    {21, 2, 70, 0}, {21, 3, 71, 0}, {21, 19, 561, 0},
    // Lo-fi: bits, sample rate, noise and its colour.
    {23, 2, 158, 0}, {23, 3, 159, 0}, {23, 4, 160, 0}, {23, 5, 161, 0},
    // Grindle: tone, drive, bass, bright and the clean mix.
    {207, 4, 74, 0}, {207, 2, 75, 0}, {207, 3, 76, 0}, {207, 5, 77, 0}, {207, 7, 78, 0},
    // Compressor: threshold, ratio, attack, release, the mode and the stereo link.
    {24, 2, 173, 0}, {24, 3, 174, 0}, {24, 4, 171, 0}, {24, 5, 172, 0}, {24, 19, 563, 0}, {24, 21, 562, 0},
    // Punchwright: attack, sustain, input, its Output knob and the smooth mode.
    {82, 2, 182, 0}, {82, 3, 183, 0}, {82, 4, 184, 0}, {82, 5, 21, 0}, {82, 21, 565, 0},
    // Limiter: input gain and release.
    {181, 36, 216, 0}, {181, 14, 217, 0},
    // Feedback compressor: input, makeup, attack, release, ratio, mix, its
    // Output knob (5), quality, link and side chain.
    {39, 4, 187, 0}, {39, 7, 188, 0}, {39, 2, 189, 0}, {39, 3, 190, 0}, {39, 8, 191, 0}, {39, 12, 192, 0},
    {39, 5, 21, 0}, {39, 21, 566, 0}, {39, 23, 567, 0}, {39, 24, 568, 0},
    // Ferrum Bus Comp: threshold, makeup, attack, release, ratio, mix, its
    // Output knob (5), link and side chain.
    {198, 1, 208, 0}, {198, 2, 209, 0}, {198, 3, 210, 0}, {198, 7, 211, 0}, {198, 32, 212, 0}, {198, 36, 213, 0},
    {198, 5, 21, 0}, {198, 21, 571, 0}, {198, 23, 572, 0},
    // Transparent limiter: threshold, release, ceiling, its Output knob (34) and side chain.
    {252, 36, 229, 0}, {252, 37, 230, 0}, {252, 38, 231, 0}, {252, 34, 21, 0}, {252, 24, 627, 0},
    // Torquon: input, saturation, compression, character, mix, attack,
    // release, its Output knob (5), the four menus and the side chain.
    {253, 4, 266, 0}, {253, 8, 267, 0}, {253, 2, 268, 0}, {253, 7, 269, 0}, {253, 28, 270, 0}, {253, 3, 271, 0},
    {253, 12, 272, 0}, {253, 5, 21, 0}, {253, 1, 628, 0}, {253, 23, 629, 0}, {253, 13, 630, 0}, {253, 10, 631, 0},
    {253, 24, 632, 0},
    // Saturator: saturation and its mode; tape saturator: gain, warmth,
    // roll-off, its Output knob (5) and quality; inverter: phase and channels.
    {22, 2, 168, 0}, {22, 19, 576, 0}, {35, 2, 177, 0}, {35, 3, 178, 0}, {35, 4, 179, 0}, {35, 5, 21, 0},
    {35, 21, 564, 0}, {79, 20, 573, 0}, {79, 21, 574, 0},
    // The guitar pedals and amplifiers: their knobs, then their switches.
    // Gnarlix.
    {231, 3, 141, 0}, {231, 2, 142, 0}, {231, 5, 143, 0}, {231, 1, 144, 0}, {231, 32, 145, 0}, {231, 33, 146, 0},
    {231, 23, 591, 0},
    // Lynxa.
    {162, 3, 132, 0}, {162, 5, 133, 0}, {162, 2, 134, 0}, {162, 32, 135, 0}, {162, 1, 136, 0}, {162, 33, 137, 0},
    {162, 8, 138, 0}, {162, 23, 590, 0},
    // Crateon.
    {244, 3, 113, 0}, {244, 2, 114, 0}, {244, 32, 115, 0}, {244, 1, 116, 0}, {244, 33, 117, 0}, {244, 5, 118, 0},
    {244, 7, 119, 0}, {244, 23, 587, 0},
    // Emberline.
    {131, 1, 122, 0}, {131, 32, 123, 0}, {131, 33, 124, 0}, {131, 2, 128, 0}, {131, 5, 127, 0}, {131, 3, 129, 0},
    {131, 7, 125, 0}, {131, 8, 126, 0}, {131, 21, 588, 0}, {131, 23, 589, 0},
    // Mako62.
    {243, 3, 103, 0}, {243, 2, 104, 0}, {243, 5, 105, 0}, {243, 7, 106, 0}, {243, 8, 107, 0}, {243, 32, 108, 0},
    {243, 4, 109, 0}, {243, 1, 110, 0}, {243, 24, 581, 0}, {243, 25, 582, 0}, {243, 21, 583, 0}, {243, 28, 584, 0},
    {243, 23, 585, 0},
    // Chimer.
    {206, 2, 89, 0}, {206, 3, 90, 0}, {206, 5, 91, 0}, {206, 7, 92, 0}, {206, 20, 577, 0}, {206, 21, 578, 0},
    // Bounder.
    {80, 1, 95, 0}, {80, 32, 96, 0}, {80, 2, 99, 0}, {80, 5, 98, 0}, {80, 3, 100, 0}, {80, 7, 97, 0},
    {80, 21, 579, 0}, {80, 23, 580, 0},
    // The legacy filters and the console equaliser.
    {15, 2, 25, 0}, {15, 3, 26, 0}, {15, 11, 559, 0},
    {99, 1, 196, 0}, {99, 32, 197, 0}, {99, 21, 569, 0}, {99, 2, 198, 0}, {99, 36, 199, 0}, {99, 52, 200, 0},
    {99, 3, 201, 0}, {99, 40, 202, 0}, {99, 56, 203, 0}, {99, 7, 204, 0}, {99, 12, 205, 0}, {99, 23, 570, 0},
    {99, 5, 21, 0},
    // The other filter families.
    {199, 2, 25, 0}, {199, 5, 26, 0}, {199, 11, 559, 0}, {31, 2, 61, 0}, {31, 5, 62, 0}, {31, 11, 559, 0},
    {197, 2, 25, 0}, {197, 5, 26, 0}, {197, 3, 27, 0}, {197, 11, 559, 0},
    {193, 2, 25, 0}, {193, 5, 26, 0}, {193, 3, 27, 0}, {193, 23, 560, 0}, {193, 11, 559, 0},
    {196, 2, 25, 0}, {196, 5, 26, 0}, {196, 11, 559, 0},
    {220, 2, 45, 0}, {220, 5, 46, 0}, {220, 7, 47, 0}, {220, 11, 559, 0},
    {218, 2, 25, 0}, {218, 5, 26, 0}, {218, 7, 42, 0}, {218, 11, 559, 0},
    {17, 2, 50, 0}, {17, 3, 51, 0}, {17, 12, 52, 0}, {17, 11, 559, 0},
    {19, 2, 50, 0}, {19, 20, 53, 0}, {19, 3, 51, 0}, {19, 14, 54, 0}, {19, 12, 52, 0}, {19, 32, 55, 0},
    {19, 11, 559, 0},
    {18, 2, 50, 0}, {18, 20, 53, 0}, {18, 40, 56, 0}, {18, 3, 51, 0}, {18, 14, 54, 0}, {18, 36, 57, 0},
    {18, 12, 52, 0}, {18, 32, 55, 0}, {18, 44, 58, 0}, {18, 11, 559, 0},
    {16, 1, 25, 0}, {16, 2, 26, 0}, {16, 32, 29, 0}, {16, 48, 30, 0}, {16, 4, 36, 0}, {16, 12, 37, 0},
    {16, 44, 38, 0}, {16, 36, 31, 0}, {16, 52, 32, 0}, {16, 3, 33, 0}, {16, 40, 34, 0}, {16, 56, 35, 0},
    {16, 61, 39, 0}, {16, 11, 559, 0},
    // The effect panels' frame: Bypass, and the Output knob of the insert effects;
    // the panels of effects that may be send effects bypass through 636.
    {24, 11, 559, 0}, {24, 12, 21, 0}, {181, 11, 559, 0}, {181, 12, 21, 0}, {79, 11, 559, 0}, {79, 12, 21, 0},
    {223, 11, 559, 0}, {223, 12, 21, 0}, {112, 11, 559, 0}, {112, 12, 21, 0}, {22, 11, 559, 0}, {22, 12, 21, 0},
    {23, 11, 559, 0}, {23, 12, 21, 0}, {25, 11, 559, 0}, {25, 12, 21, 0}, {21, 11, 559, 0}, {21, 12, 21, 0},
    {97, 11, 559, 0}, {207, 11, 559, 0}, {207, 12, 21, 0}, {210, 11, 559, 0}, {210, 12, 21, 0},
    {206, 11, 559, 0}, {206, 12, 21, 0}, {80, 11, 559, 0}, {80, 12, 21, 0}, {243, 11, 559, 0}, {243, 12, 21, 0},
    {244, 11, 559, 0}, {244, 12, 21, 0}, {131, 11, 559, 0}, {131, 12, 21, 0}, {162, 11, 559, 0}, {162, 12, 21, 0},
    {231, 11, 559, 0}, {231, 12, 21, 0}, {245, 11, 559, 0}, {245, 12, 21, 0}, {209, 11, 559, 0}, {209, 12, 21, 0},
    {35, 11, 559, 0}, {82, 11, 559, 0}, {82, 12, 21, 0}, {39, 11, 559, 0},
    {99, 11, 559, 0}, {198, 11, 559, 0}, {251, 11, 559, 0}, {251, 12, 21, 0},
    {247, 11, 559, 0}, {247, 12, 21, 0}, {252, 11, 559, 0}, {253, 11, 559, 0},
    {127, 11, 636, 0}, {248, 11, 636, 0}, {107, 11, 636, 0}, {106, 11, 636, 0}, {109, 11, 636, 0},
    {246, 11, 636, 0}, {234, 11, 636, 0}, {241, 11, 636, 0}, {108, 11, 636, 0}, {75, 11, 636, 0},
    {182, 11, 636, 0},
};
constexpr int32_t kControlParameterRowCount = static_cast<int32_t>(std::size(kControlParameterRows));

constexpr int32_t kControlFormBits = 1024;

// Forms of panels whose controls edit no engine parameter through the table.
constexpr int32_t kUnmappedForms[] = {49, 52, 116, 128, 142, 160, 189, 200, 237};

// Row positions in the order of form, control and position: a binary search
// finds the first row of a pair, which is the one the table means.
constexpr auto kRowsByPair = [] {
    std::array<uint16_t, kControlParameterRowCount> order{};
    for (int32_t row = 0; row < kControlParameterRowCount; ++row) order[static_cast<size_t>(row)] = static_cast<uint16_t>(row);
    std::sort(order.begin(), order.end(), [](uint16_t a, uint16_t b) {
        const ControlParameterRow& x = kControlParameterRows[a];
        const ControlParameterRow& y = kControlParameterRows[b];
        return std::tie(x.formId, x.controlId, a) < std::tie(y.formId, y.controlId, b);
    });
    return order;
}();

std::bitset<kControlFormBits> g_unmappedControlForms;
// Set once the set is complete; lookups before do not read it.
std::atomic<bool> g_controlParameterIndexBuilt{false};
std::once_flag g_controlParameterIndexOnce;

} // namespace

void BuildControlParameterIndex()
{
    std::call_once(g_controlParameterIndexOnce, [] {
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
    // Plain comparisons: panels ask for every control on every tick.
    size_t low = 0;
    size_t high = kRowsByPair.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        const ControlParameterRow& row = kControlParameterRows[kRowsByPair[middle]];
        if (row.formId < formId || (row.formId == formId && row.controlId < controlId))
            low = middle + 1;
        else
            high = middle;
    }
    if (low == kRowsByPair.size()) return {};
    const ControlParameterRow& row = kControlParameterRows[kRowsByPair[low]];
    if (row.formId != formId || row.controlId != controlId) return {};
    return {row.parameterId, row.secondParameterId};
}
