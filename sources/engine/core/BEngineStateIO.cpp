/*
 * Holds one process-wide pointer per table of state callbacks, each in its own atomic, so
 * installing or fetching one does not touch the others. The pointers start null, a getter returns
 * whatever was stored last, and callers have to test for null themselves.
 */
#include "engine/core/BEngineStateIO.h"

#include <atomic>

namespace {

// Only the address is kept and nothing here frees it, so an installed table must outlive its last
// use.
std::atomic<const BEngineTypes::HostStateIO*> g_hostStateIO{nullptr};
std::atomic<const BEngineTypes::UndoStateIO*> g_undoStateIO{nullptr};
std::atomic<const BEngineTypes::SlotFileIO*> g_slotFileIO{nullptr};
std::atomic<const BEngineTypes::SampleEditIO*> g_sampleEditIO{nullptr};
std::atomic<const BEngineTypes::GroupImageIO*> g_groupImageIO{nullptr};

} // namespace

void BEngineStateIO::SetHostStateIO(const BEngineTypes::HostStateIO* io) { g_hostStateIO.store(io); }

const BEngineTypes::HostStateIO* BEngineStateIO::GetHostStateIO() { return g_hostStateIO.load(); }

void BEngineStateIO::SetUndoStateIO(const BEngineTypes::UndoStateIO* io) { g_undoStateIO.store(io); }

const BEngineTypes::UndoStateIO* BEngineStateIO::GetUndoStateIO() { return g_undoStateIO.load(); }

void BEngineStateIO::SetSlotFileIO(const BEngineTypes::SlotFileIO* io) { g_slotFileIO.store(io); }

const BEngineTypes::SlotFileIO* BEngineStateIO::GetSlotFileIO() { return g_slotFileIO.load(); }

void BEngineStateIO::SetSampleEditIO(const BEngineTypes::SampleEditIO* io)
{
    // Pairs with the acquire load in the getter: a thread that sees the pointer also sees the
    // table's contents written before this store.
    g_sampleEditIO.store(io, std::memory_order_release);
}

const BEngineTypes::SampleEditIO* BEngineStateIO::GetSampleEditIO()
{
    return g_sampleEditIO.load(std::memory_order_acquire);
}

void BEngineStateIO::SetGroupImageIO(const BEngineTypes::GroupImageIO* io) { g_groupImageIO.store(io); }

const BEngineTypes::GroupImageIO* BEngineStateIO::GetGroupImageIO() { return g_groupImageIO.load(); }
