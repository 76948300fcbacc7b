/*
 * Publishes one process-wide table pointer: the release store pairs with the acquire load, so
 * readers see the table's contents as filled before installation.
 */
#include "engine/units/BUnitCreation.h"

#include <atomic>
#include <cassert>

namespace {

std::atomic<const BUnitCreation*> g_unitCreation{nullptr};

} // namespace

const BUnitCreation& UnitCreation()
{
    const BUnitCreation* table = g_unitCreation.load(std::memory_order_acquire);
    assert(table != nullptr);
    return *table;
}

void SetUnitCreation(const BUnitCreation* table) { g_unitCreation.store(table, std::memory_order_release); }
