#pragma once
// What the edit operations are handed instead of the engine: its public
// operations, the processing locks and task queue, the undo histories, the
// model's services and the follow-ups of an edit.

class BAudioTaskQueue;
class BEditFollowUps;
class BEngineOperations;
class BModelServices;
class BProcessingLocks;
class BUndoRecorder;

struct BEditContext {
    BEngineOperations& operations;
    BProcessingLocks& locks;
    BAudioTaskQueue& tasks;
    BUndoRecorder& undo;
    BModelServices& model;
    BEditFollowUps& followUps;
};
