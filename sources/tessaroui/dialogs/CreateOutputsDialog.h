#pragma once
// The settings of the add-channels dialog, "Outputs": how many output
// channels, how wide, from which device output, and what to do with the
// existing ones; kept inside the 128 audio channels.

#include <cstdint>

class BEngine;

struct CreateOutputsSettings {
    int32_t quantity = 1;
    int32_t channels = 2;
    // A device output, or 128 for "-- not connected --".
    int32_t firstTarget = 128;
    bool deleteExisting = false;
    bool ascending = true;
    bool makeDefault = false;
};

// Lowers the quantity until the new channels fit beside the remaining ones
// (the regular channels count only while they are kept).
void FitToChannelLimit(BEngine& engine, CreateOutputsSettings& settings);
