/*
 * Keeps a read-only table of four-ratio tunings and returns references into it, which stay valid
 * for the whole run because the table has static storage.
 */
#include "dsp/ZephlanChords.h"

#include <algorithm>

namespace ov::fxweave::dsp {

namespace {

// A row's position is its index, so reordering rows changes what a stored index selects. A surplus
// row fails to compile, but a missing one would leave a null name and zero ratios. Some rows stack
// one interval: Maj3rd is 1.25, 1.25 * 1.25 = 1.5625, then 1.953125.
constexpr ZephlanChord kChords[kZephlanChordCount] = {
    {"Major", {1.0f, 1.25f, 1.5f, 2.0f}},
    {"Major7", {1.0f, 1.25f, 1.5f, 1.875f}},
    {"Minor", {1.0f, 1.2f, 1.5f, 2.0f}},
    {"Minor7", {1.0f, 1.2f, 1.5f, 1.8f}},
    {"Add2", {1.0f, 1.125f, 1.25f, 1.5f}},
    {"Sus2", {1.0f, 1.125f, 1.5f, 2.0f}},
    {"Sus4", {1.0f, 1.3333334f, 1.5f, 2.0f}},
    {"N.3rd", {1.0f, 1.2222222f, 1.5f, 2.0f}},
    {"Dom7", {1.0f, 1.25f, 1.5f, 1.75f}},
    {"Quartal", {1.0f, 1.4f, 1.8666667f, 2.488889f}},
    {"Maj Min", {1.0f, 1.25f, 2.0f, 2.4f}},
    {"Cluster", {1.0f, 1.0909091f, 1.125f, 1.2f}},
    {"Whole", {1.0f, 1.125f, 1.265625f, 1.4238281f}},
    {"Min3rd", {1.0f, 1.2f, 1.44f, 1.728f}},
    {"Maj3rd", {1.0f, 1.25f, 1.5625f, 1.953125f}},
    {"Fourth", {1.0f, 1.3333334f, 1.7777778f, 2.3703704f}},
    {"Tritone", {1.0f, 1.4f, 1.96f, 2.744f}},
    {"Fifth", {1.0f, 1.5f, 2.25f, 3.375f}},
    {"Octave", {1.0f, 2.0f, 4.0f, 8.0f}},
    {"Harm", {1.0f, 2.0f, 3.0f, 4.0f}},
    {"Even", {1.0f, 2.0f, 4.0f, 6.0f}},
    {"Odd", {1.0f, 3.0f, 5.0f, 7.0f}},
    {"Inharm", {1.0f, 1.4412954f, 1.5504258f, 1.7292956f}},
    {"Unison", {1.0f, 1.0006f, 1.0009f, 1.0012f}},
};

} // namespace

const ZephlanChord& zephlanChord(int32_t index)
{
    // Index -1 gives Major and 24 gives Unison.
    return kChords[std::clamp(index, 0, kZephlanChordCount - 1)];
}

} // namespace ov::fxweave::dsp
