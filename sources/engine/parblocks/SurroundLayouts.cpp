/*
 * Holds the speaker layouts as constant tables and answers lookups by layout id, by table row and
 * by speaker role. A speaker's label is found along a chain: the id gives the layout, the channel
 * gives the speaker in its array, and the speaker's role gives the text. The tables are constant,
 * so returned pointers stay valid for the whole run and callers must not free them.
 */
#include "engine/parblocks/SurroundLayouts.h"

namespace surround_layouts {
namespace {

// Entries stand in channel order as x, y and role. Where a layout has LF entries they come last
// and sit at 0, 0, the same numbers as a front left corner, so the role and not the position tells
// them apart.
constexpr Speaker kL0[] = {{0.5f, 0.0f, 4}, {0.0f, 0.0f, 1}};
constexpr Speaker kL1[] = {{0.25f, 0.0f, 2}, {0.75f, 0.0f, 3}};
constexpr Speaker kL2[] = {{0.0f, 0.0f, 2}, {1.0f, 0.0f, 3}};
// The first two entries repeat kL1 and only LF is added. The later .1 layouts copy their .0 twin
// in the same way, so a moved speaker has to be changed in both arrays to keep the pair alike.
constexpr Speaker kL3[] = {{0.25f, 0.0f, 2}, {0.75f, 0.0f, 3}, {0.0f, 0.0f, 1}};
constexpr Speaker kL4[] = {{0.0f, 0.0f, 2}, {1.0f, 0.0f, 3}, {0.0f, 0.0f, 1}};
// The third speaker stands at the back as role 5 here, while kL6 has it at the front as role 4,
// which is the difference between lrs and lcr.
constexpr Speaker kL5[] = {{0.25f, 0.07f, 2}, {0.75f, 0.07f, 3}, {0.5f, 1.0f, 5}};
constexpr Speaker kL6[] = {{0.0f, 0.0f, 2}, {1.0f, 0.0f, 3}, {0.5f, 0.0f, 4}};
constexpr Speaker kL7[] = {{0.25f, 0.07f, 2}, {0.75f, 0.07f, 3}, {0.5f, 1.0f, 5}, {0.0f, 0.0f, 1}};
constexpr Speaker kL8[] = {{0.0f, 0.0f, 2}, {1.0f, 0.0f, 3}, {0.5f, 0.0f, 4}, {0.0f, 0.0f, 1}};
constexpr Speaker kL9[] = {{0.25f, 0.07f, 2}, {0.75f, 0.07f, 3}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 5}};
constexpr Speaker kL10[] = {{0.0f, 0.0f, 2}, {1.0f, 0.0f, 3}, {0.0f, 1.0f, 6}, {1.0f, 1.0f, 7}};
constexpr Speaker kL11[] = {{0.25f, 0.07f, 2}, {0.75f, 0.07f, 3}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 5}, {0.0f, 0.0f, 1}};
constexpr Speaker kL12[] = {{0.0f, 0.0f, 2}, {1.0f, 0.0f, 3}, {0.0f, 1.0f, 6}, {1.0f, 1.0f, 7}, {0.0f, 0.0f, 1}};
constexpr Speaker kL13[] = {{0.0f, 0.0f, 2}, {1.0f, 0.0f, 3}, {0.0f, 1.0f, 6}, {1.0f, 1.0f, 7}, {0.5f, 0.0f, 4}};
// The positions lie on a circle of radius 0.5 around 0.5, 0.5, with angles counted from front
// centre. At 30 degrees x = 0.5 + 0.5 * sin 30 = 0.75 and y = 0.5 - 0.5 * cos 30 = 0.07; the
// surround pair lies near 110 degrees.
constexpr Speaker kL14[] = {{0.25f, 0.07f, 2}, {0.75f, 0.07f, 3}, {0.03f, 0.68f, 6}, {0.97f, 0.68f, 7}, {0.5f, 0.0f, 4}};
// Five speakers 72 degrees apart on that circle: 72 degrees gives about 0.97, 0.35 and 144 degrees
// about 0.8, 0.9.
constexpr Speaker kL15[] = {{0.03f, 0.35f, 2}, {0.97f, 0.35f, 3}, {0.2f, 0.9f, 6}, {0.8f, 0.9f, 7}, {0.5f, 0.0f, 4}};
// Channels run L, R, LS, RS, C, LF, not the L, R, C, LFE order common in WAVE files, so audio in
// that order needs remapping.
constexpr Speaker kL16[] = {{0.0f, 0.0f, 2}, {1.0f, 0.0f, 3}, {0.0f, 1.0f, 6}, {1.0f, 1.0f, 7}, {0.5f, 0.0f, 4}, {0.0f, 0.0f, 1}};
constexpr Speaker kL17[] = {{0.25f, 0.07f, 2}, {0.75f, 0.07f, 3}, {0.03f, 0.68f, 6}, {0.97f, 0.68f, 7}, {0.5f, 0.0f, 4}, {0.0f, 0.0f, 1}};
constexpr Speaker kL18[] = {{0.03f, 0.35f, 2}, {0.97f, 0.35f, 3}, {0.2f, 0.9f, 6}, {0.8f, 0.9f, 7}, {0.5f, 0.0f, 4}, {0.0f, 0.0f, 1}};
constexpr Speaker kL19[] = {{0.0f, 0.0f, 2}, {1.0f, 0.0f, 3}, {0.0f, 1.0f, 6}, {1.0f, 1.0f, 7}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 8}};
constexpr Speaker kL20[] = {{0.25f, 0.07f, 2}, {0.75f, 0.07f, 3}, {0.03f, 0.68f, 6}, {0.97f, 0.68f, 7}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 8}};
constexpr Speaker kL21[] = {{0.07f, 0.25f, 2}, {0.93f, 0.25f, 3}, {0.07f, 0.75f, 6}, {0.93f, 0.75f, 7}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 8}};
constexpr Speaker kL22[] = {{0.0f, 0.0f, 2}, {1.0f, 0.0f, 3}, {0.0f, 1.0f, 6}, {1.0f, 1.0f, 7}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 8}, {0.0f, 0.0f, 1}};
constexpr Speaker kL23[] = {{0.25f, 0.07f, 2}, {0.75f, 0.07f, 3}, {0.03f, 0.68f, 6}, {0.97f, 0.68f, 7}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 8}, {0.0f, 0.0f, 1}};
constexpr Speaker kL24[] = {{0.07f, 0.25f, 2}, {0.93f, 0.25f, 3}, {0.07f, 0.75f, 6}, {0.93f, 0.75f, 7}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 8}, {0.0f, 0.0f, 1}};
constexpr Speaker kL25[] = {{0.0f, 0.0f, 2}, {1.0f, 0.0f, 3}, {0.0f, 1.0f, 6}, {1.0f, 1.0f, 7}, {0.25f, 0.0f, 13}, {0.75f, 0.0f, 14}, {0.5f, 0.0f, 4}};
constexpr Speaker kL26[] = {{0.25f, 0.07f, 2}, {0.75f, 0.07f, 3}, {0.03f, 0.68f, 6}, {0.97f, 0.68f, 7}, {0.05f, 0.33f, 9}, {0.95f, 0.33f, 10}, {0.5f, 0.0f, 4}};
constexpr Speaker kL27[] = {{0.12f, 0.19f, 2}, {0.88f, 0.19f, 3}, {0.28f, 0.95f, 6}, {0.72f, 0.95f, 7}, {0.02f, 0.62f, 9}, {0.98f, 0.62f, 10}, {0.5f, 0.0f, 4}};
constexpr Speaker kL28[] = {{0.0f, 0.0f, 2}, {1.0f, 0.0f, 3}, {0.0f, 1.0f, 6}, {1.0f, 1.0f, 7}, {0.25f, 0.0f, 13}, {0.75f, 0.0f, 14}, {0.5f, 0.0f, 4}, {0.0f, 0.0f, 1}};
constexpr Speaker kL29[] = {{0.25f, 0.07f, 2}, {0.75f, 0.07f, 3}, {0.03f, 0.68f, 6}, {0.97f, 0.68f, 7}, {0.05f, 0.33f, 9}, {0.95f, 0.33f, 10}, {0.5f, 0.0f, 4}, {0.0f, 0.0f, 1}};
constexpr Speaker kL30[] = {{0.12f, 0.19f, 2}, {0.88f, 0.19f, 3}, {0.28f, 0.95f, 6}, {0.72f, 0.95f, 7}, {0.02f, 0.62f, 9}, {0.98f, 0.62f, 10}, {0.5f, 0.0f, 4}, {0.0f, 0.0f, 1}};
constexpr Speaker kL31[] = {{0.15f, 0.15f, 2}, {0.85f, 0.15f, 3}, {0.15f, 0.85f, 6}, {0.85f, 0.85f, 7}, {0.0f, 0.5f, 9}, {1.0f, 0.5f, 10}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 8}};
constexpr Speaker kL32[] = {{0.25f, 0.0f, 2}, {0.75f, 0.0f, 3}, {0.25f, 1.0f, 6}, {0.75f, 1.0f, 7}, {0.0f, 0.25f, 9}, {1.0f, 0.25f, 10}, {0.0f, 0.75f, 11}, {1.0f, 0.75f, 12}};
constexpr Speaker kL33[] = {{0.15f, 0.15f, 2}, {0.85f, 0.15f, 3}, {0.15f, 0.85f, 6}, {0.85f, 0.85f, 7}, {0.0f, 0.5f, 9}, {1.0f, 0.5f, 10}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 8}, {0.0f, 0.0f, 1}};
constexpr Speaker kL34[] = {{0.25f, 0.0f, 2}, {0.75f, 0.0f, 3}, {0.25f, 1.0f, 6}, {0.75f, 1.0f, 7}, {0.0f, 0.25f, 9}, {1.0f, 0.25f, 10}, {0.0f, 0.75f, 11}, {1.0f, 0.75f, 12}, {0.0f, 0.0f, 1}};
// Two LF channels close the list with equal role and position. Both get the label "LF", so only
// the channel index, 10 or 11, separates them.
constexpr Speaker kL35[] = {{0.25f, 0.07f, 2}, {0.75f, 0.07f, 3}, {0.03f, 0.75f, 6}, {0.97f, 0.75f, 7}, {0.07f, 0.25f, 9}, {0.93f, 0.25f, 10}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 8}, {0.15f, 0.15f, 15}, {0.85f, 0.15f, 16}, {0.0f, 0.0f, 1}, {0.0f, 0.0f, 1}};
constexpr Speaker kL36[] = {{0.0f, 0.0f, 2}, {1.0f, 0.0f, 3}, {0.0f, 1.0f, 6}, {1.0f, 1.0f, 7}, {0.25f, 0.0f, 13}, {0.75f, 0.0f, 14}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 8}, {0.0f, 0.5f, 9}, {1.0f, 0.5f, 10}, {0.25f, 1.0f, 11}, {0.75f, 1.0f, 12}};
constexpr Speaker kL37[] = {{0.0f, 0.0f, 2}, {1.0f, 0.0f, 3}, {0.0f, 1.0f, 6}, {1.0f, 1.0f, 7}, {0.25f, 0.0f, 13}, {0.75f, 0.0f, 14}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 8}, {0.0f, 0.5f, 9}, {1.0f, 0.5f, 10}, {0.25f, 1.0f, 11}, {0.75f, 1.0f, 12}, {0.0f, 0.0f, 1}};
constexpr Speaker kL38[] = {{0.0f, 0.1f, 2}, {1.0f, 0.1f, 3}, {0.0f, 0.9f, 6}, {1.0f, 0.9f, 7}, {0.25f, 0.0f, 13}, {0.75f, 0.0f, 14}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 8}, {0.0f, 0.33f, 15}, {1.0f, 0.33f, 16}, {0.0f, 0.67f, 11}, {1.0f, 0.67f, 12}, {0.5f, 0.5f, 17}};
constexpr Speaker kL39[] = {{0.0f, 0.1f, 2}, {1.0f, 0.1f, 3}, {0.0f, 0.9f, 6}, {1.0f, 0.9f, 7}, {0.25f, 0.0f, 13}, {0.75f, 0.0f, 14}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 8}, {0.0f, 0.33f, 15}, {1.0f, 0.33f, 16}, {0.0f, 0.67f, 11}, {1.0f, 0.67f, 12}, {0.5f, 0.5f, 17}, {0.0f, 0.0f, 1}};
// A role does not fix a place: 13 and 14 stand halfway along the sides here but at the front in
// kL36. Positions must come from x and y.
constexpr Speaker kL40[] = {{0.0f, 0.0f, 2}, {1.0f, 0.0f, 3}, {0.0f, 1.0f, 6}, {1.0f, 1.0f, 7}, {0.0f, 0.5f, 13}, {1.0f, 0.5f, 14}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 8}, {0.25f, 0.0f, 15}, {0.75f, 0.0f, 16}, {0.25f, 1.0f, 11}, {0.75f, 1.0f, 12}, {0.0f, 0.25f, 9}, {1.0f, 0.25f, 10}, {0.0f, 0.75f, 18}, {1.0f, 0.75f, 19}};
constexpr Speaker kL41[] = {{0.0f, 0.0f, 2}, {1.0f, 0.0f, 3}, {0.0f, 1.0f, 6}, {1.0f, 1.0f, 7}, {0.0f, 0.5f, 13}, {1.0f, 0.5f, 14}, {0.5f, 0.0f, 4}, {0.5f, 1.0f, 8}, {0.25f, 0.25f, 15}, {0.75f, 0.25f, 16}, {0.25f, 0.75f, 11}, {0.75f, 0.75f, 12}, {0.25f, 0.5f, 9}, {0.75f, 0.5f, 10}, {0.5f, 0.25f, 18}, {0.5f, 0.75f, 19}};

// Row order matters: Find goes by the id field while LayoutId and LayoutName go by row, and they
// agree only while both are equal. The last number is typed by hand and must match the array
// length, since SpeakerLabel relies on it as its bound; "10.2" has 10 + 2 = 12 entries.
constexpr Layout kLayouts[kLayoutCount] = {
    {0, kL0, "1.1", 2},
    {1, kL1, "2.0", 2},
    {2, kL2, "2.0 wide", 2},
    {3, kL3, "2.1", 3},
    {4, kL4, "2.1 wide", 3},
    {5, kL5, "3.0 lrs", 3},
    {6, kL6, "3.0 lcr", 3},
    {7, kL7, "3.1 lrs", 4},
    {8, kL8, "3.1 lcr", 4},
    {9, kL9, "4.0 lrcs", 4},
    {10, kL10, "4.0 quad", 4},
    {11, kL11, "4.1 lrcs", 5},
    {12, kL12, "4.1 quad", 5},
    {13, kL13, "5.0 cinema", 5},
    {14, kL14, "5.0 music", 5},
    {15, kL15, "5.0 penta", 5},
    {16, kL16, "5.1 cinema", 6},
    {17, kL17, "5.1 music", 6},
    {18, kL18, "5.1 penta", 6},
    {19, kL19, "6.0 cinema ex", 6},
    {20, kL20, "6.0 music ex", 6},
    {21, kL21, "6.0 hexa", 6},
    {22, kL22, "6.1 cinema ex", 7},
    {23, kL23, "6.1 music ex", 7},
    {24, kL24, "6.1 hexa", 7},
    {25, kL25, "7.0 cinema", 7},
    {26, kL26, "7.0 music", 7},
    {27, kL27, "7.0 hepta", 7},
    {28, kL28, "7.1 cinema", 8},
    {29, kL29, "7.1 music", 8},
    {30, kL30, "7.1 hepta", 8},
    {31, kL31, "8.0 octa circ", 8},
    {32, kL32, "8.0 octa rect", 8},
    {33, kL33, "8.1 octa circ", 9},
    {34, kL34, "8.1 octa rect", 9},
    {35, kL35, "10.2 surround th", 12},
    {36, kL36, "12.0 cinema ex", 12},
    {37, kL37, "12.1 cinema ex", 13},
    {38, kL38, "13.0 cinema plus", 13},
    {39, kL39, "13.1 cinema plus", 14},
    {40, kL40, "16.0 cinema surround", 16},
    {41, kL41, "16.0 theater surround", 16},
};

constexpr const char* kRoleLabels[] = {"LF", "L", "R", "C", "S", "LS", "RS", "CS", "L2", "R2",
                                       "L3", "R3", "LC", "RC", "LH", "RH", "CC", "C2", "C3"};

} // namespace

const Layout* Find(int32_t id)
{
    for (const Layout& layout : kLayouts)
        if (layout.id == id)
            return &layout;
    return nullptr;
}

int32_t LayoutId(int32_t index)
{
    return index >= 0 && index < kLayoutCount ? kLayouts[index].id : -1;
}

const char* LayoutName(int32_t index)
{
    return index >= 0 && index < kLayoutCount ? kLayouts[index].name : nullptr;
}

const char* SpeakerLabel(int32_t layoutId, int32_t speaker)
{
    const Layout* layout = Find(layoutId);
    // Channels count from 0: in layout 16, channel 5 has role 1 and yields "LF", while channel 6
    // yields null.
    if (layout == nullptr || speaker < 0 || speaker >= layout->speakerCount)
        return nullptr;
    return SpeakerTypeLabel(layout->speakers[speaker].role);
}

const char* SpeakerTypeLabel(int32_t role)
{
    constexpr int32_t count = static_cast<int32_t>(sizeof(kRoleLabels) / sizeof(kRoleLabels[0]));
    // Roles start at 1, so role 19 reads entry 18, "C3", and role 0 gives "?".
    return role >= 1 && role <= count ? kRoleLabels[role - 1] : "?";
}

} // namespace surround_layouts
