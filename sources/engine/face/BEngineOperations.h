#pragma once
// The engine as the layers above reach it (patch files, the interface, the
// program): the operations of each concern in its own header, gathered here.
// They see nothing of the voices, the render or the pools; BEngine is the one
// implementation.

#include "engine/face/BEditOperations.h"
#include "engine/face/BParameterOperations.h"
#include "engine/face/BRackOperations.h"
#include "engine/face/BScriptPanelOperations.h"
#include "engine/face/BUndoSteps.h"

#include <cstdint>

class BEngine;
class BEngineZoneOperations;
class BHostTransport;
class BPath;
class BSnapshotMetaData;

class BEngineOperations : public BRackOperations,
                          public BParameterOperations,
                          public BEditOperations,
                          public BScriptPanelOperations {
public:
    // The engine behind the face, for the engine's own operations that take it whole.
    virtual BEngine* GetOwnerEngine() = 0;
    virtual BUndoSteps& UndoSteps() = 0;
    // The named zone, slice and sample-editor operations.
    virtual BEngineZoneOperations& ZoneOperations() = 0;
    // The master panel's and the header's operations: master, transport, rack-wide counts.
    virtual BHostTransport& HostTransport() = 0;

    // Snapshot files: the engine's own operations, which the patch-file
    // layer above the engine implements (formats/patch/SnapshotFiles.cpp).
    int32_t LoadSnapshot(const BPath& path, int32_t programIndex);
    bool ReadSnapshotMetaData(const BPath& path, BSnapshotMetaData& record);
    int32_t SaveSnapshot(const BPath& path, int32_t programIndex);
    // Removes the file and clears the instrument's current snapshot; 0, or -1
    // when the file could not be removed (the name is kept then).
    int32_t DeleteSnapshot(const BPath& path, int32_t programIndex);


protected:
    ~BEngineOperations() = default;
};

// The face of an engine that the model's objects name.
BEngineOperations& FaceOf(BEngine& engine);
BEngineOperations* FaceOf(BEngine* engine);
