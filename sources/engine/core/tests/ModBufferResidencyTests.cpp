#include "EngineTestSupport.h"

#include "ab/InterfaceBase.h"
#include "engine/core/BInstrument.h"
#include "engine/core/BModBufferManager.h"

#include "ResidentPages.h"

#include <unistd.h>

#include <cstdint>
#include <memory>

namespace {

class ModBufferResidency : public EngineTest {};

// Each processing thread's modulation manager keeps its slot table, which
// nothing fills while the engine starts, in pages that hold no memory until
// written, and the table reads as cleared.
TEST_F(ModBufferResidency, SlotTablesHoldNoMemoryOnceTheEngineIsBuilt)
{
    SetThreads(4);
    OV::AB::InterfaceBase host;
    auto engine = std::make_unique<BInstrument>(&host);
    ASSERT_EQ(engine->GetModBufferManagerCount(), 4);
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    for (int32_t t = 0; t < 4; ++t) {
        BModBufferManager* manager = engine->GetModBufferManager(t);
        ASSERT_NE(manager, nullptr);
        // Whole pages only: the table's first and last share theirs with the
        // buffer pointers, which the engine sets.
        const auto begin = (reinterpret_cast<uintptr_t>(manager->slots) + page - 1) / page * page;
        const auto end = (reinterpret_cast<uintptr_t>(manager->slots) + sizeof manager->slots) / page * page;
        ASSERT_GT(end, begin);
        EXPECT_EQ(testing_support::ResidentPages(reinterpret_cast<const void*>(begin), end - begin), 0u) << t;
        EXPECT_EQ(manager->header, 0u);
        EXPECT_EQ(manager->slots[1800].second, 0);
        EXPECT_NE(manager->buffers[768], nullptr);
    }
}

} // namespace
