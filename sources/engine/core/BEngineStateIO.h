#pragma once
// The readers and writers of the multi's and the instruments' state (for the
// host and for undo), of the slots' files and of the sample editor's files,
// which the patch layer above the engine installs at start. Until it has, the
// operations over them fail (loads and saves with -1, sample edits do not
// open). Any thread.

#include "engine/core/BEngineTypes.h"

class BEngineStateIO {
public:
    static void SetHostStateIO(const BEngineTypes::HostStateIO* io);
    static const BEngineTypes::HostStateIO* GetHostStateIO();
    static void SetUndoStateIO(const BEngineTypes::UndoStateIO* io);
    static const BEngineTypes::UndoStateIO* GetUndoStateIO();
    static void SetSlotFileIO(const BEngineTypes::SlotFileIO* io);
    static const BEngineTypes::SlotFileIO* GetSlotFileIO();
    static void SetGroupImageIO(const BEngineTypes::GroupImageIO* io);
    static const BEngineTypes::GroupImageIO* GetGroupImageIO();
    static void SetSampleEditIO(const BEngineTypes::SampleEditIO* io);
    static const BEngineTypes::SampleEditIO* GetSampleEditIO();
};
