// The ids of groups and zones as the authoring tool reads them: every object
// of an instrument has its own, and an instrument saved and loaded again comes
// back with fresh ones, since ids are never stored.

#include "engine/control/InstrumentExport.h"
#include "engine/core/BScrivoSchemas.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "formats/patch/LoadPatch.h"
#include "scrivo-common/data/ScalarObject.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/instrument/InstrumentTypes.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using namespace ov::scrivo::data;

// The engine object's id beside the "id" and "uniqueID" the export wrote.
struct ExportedId {
    uint64_t engine = 0;
    long long exported = 0;
    long long uniqueId = -1;
};

class InstrumentIds : public PatchFileTest {
protected:
    // Groups with `zones[g]` zones each, every zone playing tone.wav.
    BProgram* MakeInstrument(int32_t slot, const std::vector<int32_t>& zones)
    {
        BProgram* program = engine_->GetRack()->CreateProgram(slot);
        if (program == nullptr)
            return nullptr;
        for (size_t g = 0; g < zones.size(); ++g) {
            if (program->AddGroup() != int32_t(g))
                return nullptr;
            for (int32_t z = 0; z < zones[g]; ++z) {
                BZone* zone = program->GetZone(program->AddZone(int32_t(g)));
                if (zone == nullptr || LoadZoneSample(engine_.get(), program, *zone, PathOf("tone.wav"), false, false,
                                                      nullptr, nullptr, false) != BEngine::kZoneSampleLoaded)
                    return nullptr;
            }
        }
        return program;
    }

    // Groups first, then zones, in the export's order.
    std::vector<ExportedId> Exported(int32_t slot)
    {
        const BProgram& program = *engine_->GetProgram(slot);
        const auto instrument = ExportInstrument(*engine_, slot, *engine_->Schemas().InstrumentTypes());
        std::vector<ExportedId> ids;
        if (instrument == nullptr) {
            ADD_FAILURE() << "no export";
            return ids;
        }
        const auto groups = instrument->getVector("groups");
        for (int32_t g = 0; g < program.GetGroupCount(); ++g)
            ids.push_back({program.GetGroup(g)->id, groups->structAt(uint64_t(g))->getInt("id")->value()});
        std::vector<uint64_t> placed(size_t(program.GetGroupCount()), 0);
        for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
            const BZone* zone = program.GetZone(z);
            const auto object =
                groups->structAt(uint64_t(zone->groupIndex))->getVector("zones")->structAt(placed[zone->groupIndex]++);
            ids.push_back({zone->id, object->getInt("id")->value(), object->getInt("uniqueID")->value()});
        }
        return ids;
    }
};

TEST_F(InstrumentIds, EveryGroupAndZoneIsExportedWithItsOwnIdAndLoadingGivesFreshOnes)
{
    folder_.write("tone.wav", Pcm16WavBytes(4410, 1, 44100, [](int i, int) { return 9000.0 * std::sin(i * 0.05); }));
    BProgram* made = MakeInstrument(0, {2, 1});
    ASSERT_NE(made, nullptr);
    const std::vector<ExportedId> before = Exported(0);
    ASSERT_EQ(before.size(), 5u);
    std::set<long long> seen;
    for (const ExportedId& id : before) {
        EXPECT_GE(id.engine, 1u);
        EXPECT_EQ(id.exported, static_cast<long long>(id.engine));
        // The stored zone id is not the engine's: it keeps its initial value.
        EXPECT_EQ(id.uniqueId, -1);
        seen.insert(id.exported);
    }
    EXPECT_EQ(seen.size(), before.size());

    engine_->FinishLoad(-1, false, -1, false);
    Save(*engine_, "ids.qzi", 0, 0);
    ASSERT_EQ(LoadPatch(engine_.get(), 1, -1, PathOf("ids.qzi"), true, false, false, false, false, nullptr), kLoadOk);
    const BProgram* loaded = engine_->GetProgram(1);
    ASSERT_NE(loaded, nullptr);
    const std::vector<ExportedId> after = Exported(1);
    ASSERT_EQ(after.size(), before.size());
    for (const ExportedId& id : after) {
        EXPECT_EQ(id.exported, static_cast<long long>(id.engine));
        EXPECT_EQ(id.uniqueId, -1);
        EXPECT_TRUE(seen.insert(id.exported).second) << id.exported << " was handed out before";
    }
}

} // namespace
