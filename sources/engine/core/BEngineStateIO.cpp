#include "engine/core/BEngineStateIO.h"

#include <atomic>

namespace {

std::atomic<const BEngineTypes::HostStateIO*> g_hostStateIO{nullptr};
std::atomic<const BEngineTypes::UndoStateIO*> g_undoStateIO{nullptr};

} // namespace

void BEngineStateIO::SetHostStateIO(const BEngineTypes::HostStateIO* io) { g_hostStateIO.store(io); }

const BEngineTypes::HostStateIO* BEngineStateIO::GetHostStateIO() { return g_hostStateIO.load(); }

void BEngineStateIO::SetUndoStateIO(const BEngineTypes::UndoStateIO* io) { g_undoStateIO.store(io); }

const BEngineTypes::UndoStateIO* BEngineStateIO::GetUndoStateIO() { return g_undoStateIO.load(); }
