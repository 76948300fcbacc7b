#pragma once
// The engine's script recompiles held for the guard's life and run once at
// its end, on the thread that ends it (see BRecompileHold).

#include "engine/core/BEngine.h"

class HeldScriptRecompiles {
public:
    explicit HeldScriptRecompiles(BEngine& engine) : engine_(engine) { engine_.RecompileHold().Open(); }
    ~HeldScriptRecompiles()
    {
        if (const auto kept = engine_.RecompileHold().Close())
            engine_.RecompileScripts(kept->index, kept->wholeSlot);
    }
    HeldScriptRecompiles(const HeldScriptRecompiles&) = delete;
    HeldScriptRecompiles& operator=(const HeldScriptRecompiles&) = delete;

private:
    BEngine& engine_;
};
