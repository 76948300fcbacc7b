#pragma once
// The table types sit in the DSP library, below the samples that own them.
#include "dsp/WavetableData.h"
