#pragma once
// The engine as the layers above reach it (patch files, the interface, the
// program): the operations of each concern in its own header, gathered here.
// They see nothing of the voices, the render or the pools; BEngine is the one
// implementation.

#include "engine/face/BEditOperations.h"
#include "engine/face/BParameterOperations.h"
#include "engine/face/BRackOperations.h"
#include "engine/face/BScriptPanelOperations.h"
#include "engine/face/BStorageOperations.h"
#include "engine/face/BUndoSteps.h"

#include <cstdint>

class BBusSection;
class BEngine;
class BEngineZoneOperations;
class BGroupReset;
class BHostTransport;
class BMorphLayers;
class BPanelQueries;

class BEngineOperations : public BRackOperations,
                          public BParameterOperations,
                          public BEditOperations,
                          public BScriptPanelOperations,
                          public BStorageOperations {
public:
    // The engine behind the face, for the engine's own operations that take it whole.
    virtual BEngine* GetOwnerEngine() = 0;
    virtual BUndoSteps& UndoSteps() = 0;
    // The named zone, slice and sample-editor operations.
    virtual BEngineZoneOperations& ZoneOperations() = 0;
    // Emptying groups and removing a group's insert effect.
    virtual BGroupReset& GroupReset() = 0;
    // What the editors' panels read of an instrument to draw it.
    virtual BPanelQueries& PanelQueries() = 0;
    // An instrument's morph layers and maps and their analysis.
    virtual BMorphLayers& MorphLayers() = 0;
    // The bus section's state of an instrument's sixteen buses.
    virtual BBusSection& BusSection() = 0;
    // The master panel's and the header's operations: master, transport, rack-wide counts.
    virtual BHostTransport& HostTransport() = 0;

protected:
    ~BEngineOperations() = default;
};

// The face of an engine that the model's objects name.
BEngineOperations& FaceOf(BEngine& engine);
BEngineOperations* FaceOf(BEngine* engine);
