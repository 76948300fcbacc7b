#pragma once
// The readers and writers of the multi's and the instruments' state (for the
// host and for undo), which the patch layer above the engine installs at
// start. Until it has, the operations over them fail. Any thread.

#include "engine/core/BEngineTypes.h"

class BEngineStateIO {
public:
    static void SetHostStateIO(const BEngineTypes::HostStateIO* io);
    static const BEngineTypes::HostStateIO* GetHostStateIO();
    static void SetUndoStateIO(const BEngineTypes::UndoStateIO* io);
    static const BEngineTypes::UndoStateIO* GetUndoStateIO();
};
