#pragma once
// The layer the full instrument header and the expanded bank header share:
// MIDI channel, output, purge, voice and memory read-outs, load-state lamps
// and the voice limit.

#include "tessaroui/frontend/InstHeaderBase.h"

class InstHeaderBigBase : public InstHeaderBase {
public:
    InstHeaderBigBase();
};
