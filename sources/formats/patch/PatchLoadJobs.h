#pragma once
// Patch loads as progress jobs: each record is filled by its caller, handed
// with its thunk to BEngineDialogs::RunWithProgress, and holds the load's
// result once the run has returned (so it may live on the caller's stack).

#include "formats/files/BPath.h"

#include <cstdint>

class BEngine;
class VUXProgressDialogFrontend;

namespace OV::GP {
class Stream;
}

// A patch file of any kind into `slotIndex` (group `groupIndex` for a group
// file), as LoadPatch takes them.
struct PatchFileLoadJob {
    BEngine* engine = nullptr;
    int32_t slotIndex = -1;
    int32_t groupIndex = -1;
    BPath path;
    bool quiet = false;
    bool adoptFileNames = false;
    bool merge = false;
    int32_t result = 0;
};
int32_t RunPatchFileLoadJob(VUXProgressDialogFrontend* progress, void* params);
// The same load, with the window set up for a binary patch.
int32_t RunBinaryPatchLoadJob(VUXProgressDialogFrontend* progress, void* params);

// A whole multi from a stream in memory; `result` 0 when it replaced the
// multi, else kLoadCorrupt.
struct MemoryPatchLoadJob {
    BEngine* engine = nullptr;
    OV::GP::Stream* stream = nullptr;
    int32_t result = 0;
};
int32_t RunMemoryPatchLoadJob(VUXProgressDialogFrontend* progress, void* params);
