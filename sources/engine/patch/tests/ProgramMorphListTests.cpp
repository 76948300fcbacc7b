#include "engine/core/BInstrument.h"
#include "memory/BPoolMem.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BDyxMorphGroup.h"
#include "engine/patch/BDyxMorphMap.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BAppSettings.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class ProgramMorphLists : public WithInstrument {
protected:
    uint64_t OwnPoolUsed() const { return engine_->GetEnginePool()->GetUsedBytes(); }

    // Layers with names long enough to live on the heap, and maps naming them.
    static void Fill(BProgram& program)
    {
        for (int32_t i = 0; i < 5; ++i) {
            BDyxMorphGroup& layer = program.GetMorphGroups().emplace_back();
            layer.id = i;
            layer.name = "morph layer with a long name " + std::to_string(i);
            layer.zones.push_back({i, 1, 127, 0, 127});
            BDyxMorphMap& map = program.GetMorphMaps().emplace_back();
            map.mapType = BDyxMorphMap::kArticulationMap;
            map.name = "articulation map with a long name " + std::to_string(i);
            map.layerIds[0] = i;
        }
    }
};

TEST_F(ProgramMorphLists, LiveOnTheEnginesOwnPoolAndEmptyOnReset)
{
    BProgram* program = engine_->GetRack()->CreateProgram(4 * 128 + 1);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->GetMorphGroups().empty());
    EXPECT_TRUE(program->GetMorphMaps().empty());
    EXPECT_EQ(program->GetMorphGroups().GetAllocator(), engine_->GetEnginePool());
    EXPECT_EQ(program->GetMorphMaps().GetAllocator(), engine_->GetEnginePool());

    const uint64_t empty = OwnPoolUsed();
    Fill(*program);
    EXPECT_GT(OwnPoolUsed(), empty);
    program->Reset();
    EXPECT_TRUE(program->GetMorphGroups().empty());
    EXPECT_TRUE(program->GetMorphMaps().empty());

    // Filled again and destroyed with its program: the sanitizer sees the
    // layers' and maps' own storage go, the pool gets its storage back.
    Fill(*program);
    EXPECT_TRUE(engine_->GetRack()->RemoveProgram(4 * 128 + 1));
    EXPECT_LE(OwnPoolUsed(), empty);
}

} // namespace
