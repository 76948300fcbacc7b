// Undo steps and edit notifications.

#include "engine/core/BEngine.h"

void BEngine::RecordUndoStep(int32_t, int32_t, int32_t, int32_t) {}

int32_t BEngine::QueueUiUpdateEvent(int32_t) { return 0; }

bool BEngine::UndoRedo(int32_t, int32_t) { return false; }

void BEngine::ResetUndoHistory(int32_t) {}

void BEngine::DropUndoHistory(int32_t) {}

void BEngine::InvalidatePerformanceView(int32_t) {}
