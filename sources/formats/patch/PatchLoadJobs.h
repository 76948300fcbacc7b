#pragma once
// Patch loads as progress jobs: each record is filled by its caller, handed
// with its thunk to BEngineDialogs::RunWithProgress, and holds the load's
// result once the run has returned (so it may live on the caller's stack).

#include "formats/files/BPath.h"

#include <cstdint>

class BEngine;
class BTs2PatchParser;
class VUXProgressDialogFrontend;
struct LoadSource;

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
    // The file as the caller classified it (then read from it, not the path
    // again); it outlives the run.
    const LoadSource* source = nullptr;
    int32_t result = 0;
};
int32_t RunPatchFileLoadJob(VUXProgressDialogFrontend* progress, void* params);
// The same load of a current-format patch: the window is set up for it, its
// reader's progress shows on the bars and the window's cancel stops it.
int32_t RunBinaryPatchLoadJob(VUXProgressDialogFrontend* progress, void* params);

// A whole multi from a patch file image in memory (header and body) in the
// older binary or text form, read by `parser`: its progress on the window's
// bars, the window's cancel its stop. `result` is the reader's (0 loaded,
// LoadTs2PatchMemory's codes else).
struct MemoryPatchLoadJob {
    BTs2PatchParser* parser = nullptr;
    const void* data = nullptr;
    uint32_t length = 0;
    int32_t result = 0;
};
int32_t RunMemoryPatchLoadJob(VUXProgressDialogFrontend* progress, void* params);
