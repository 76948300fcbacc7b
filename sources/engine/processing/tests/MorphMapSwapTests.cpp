// Morph map cells rebuilt while the host renders: the new cells are swapped
// in between two blocks on the render thread, and the old ones are freed
// only after, so a render-thread reader never meets a freed or half-built
// table (the sanitizers see any such read).

#include "ab/InterfaceBase.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BDyxMorphMap.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/patch/MorphCellTable.h"
#include "engine/processing/tests/HostedRack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr float kMorphSwapRate = 44100.0f;

class MorphMapSwap : public EngineTest {
protected:
    void TearDown() override
    {
        host_.reset();
        EngineTest::TearDown();
    }
    std::unique_ptr<OV::AB::InterfaceBase> host_;
};

TEST_F(MorphMapSwap, RenderThreadSeesOnlyWholeTables)
{
    BInstrument* rack = engine_test::HostRack(host_, kMorphSwapRate, 16);
    ASSERT_NE(rack, nullptr);
    BProgram* program = rack->GetRack()->CreateProgram(0);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->AddGroup(), 0);
    for (const int16_t low : {1, 64}) {
        BZone* zone = program->GetZone(program->AddZone(0));
        zone->lowKey = 0;
        zone->highKey = 127;
        zone->lowVelocity = low;
        zone->highVelocity = low == 1 ? 63 : 127;
        zone->morphGroupIdx = 3;
    }
    program->GetMorphGroups().emplace_back().id = 3;
    BDyxMorphMap& map = program->GetMorphMaps().emplace_back();
    map.mapType = BDyxMorphMap::kVelocityMap;
    map.layerIds[0] = 3;
    program->RebuildMorphMaps();
    ASSERT_TRUE(host_->open());

    std::atomic<bool> stop{false};
    std::atomic<int32_t> blocks{0};
    std::atomic<int32_t> torn{0};
    std::thread render([&] {
        while (!stop.load()) {
            EXPECT_TRUE(host_->renderBuffer(33));
            // Every key holds one layering of the two zones, the second
            // zone's range either overlapping the first or not.
            const MorphCellTable* table = map.cells.get();
            for (int32_t key = 0; table != nullptr && key < 128; ++key) {
                const int32_t layers = table->CountLayers(key);
                const BDyxMorphNode* first = table->GetLayers(key);
                if ((layers != 1 && layers != 2) || first == nullptr || first->zoneIndex < 0 || first->zoneIndex > 1)
                    torn.fetch_add(1);
            }
            blocks.fetch_add(1);
        }
    });
    while (blocks.load() == 0)
        std::this_thread::yield();
    BZone* moving = program->GetZone(1);
    for (int32_t round = 0; round < 60; ++round) {
        moving->lowVelocity = round % 2 == 0 ? 1 : 64;
        const MorphCellTable* before = map.cells.get();
        program->RebuildMorphMaps();
        EXPECT_NE(map.cells.get(), before);
    }
    const int32_t seen = blocks.load();
    while (blocks.load() < seen + 2)
        std::this_thread::yield();
    stop.store(true);
    render.join();
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
