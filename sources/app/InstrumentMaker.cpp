#include "app/InstrumentMaker.h"

#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "formats/files/BPath.h"
#include "formats/patch/PatchSaver.h"

bool MakeSampleInstrument(const std::filesystem::path& target, const std::string& name,
                          const std::vector<InstrumentZoneSpec>& zones, std::string& error)
{
    BInstrument engine(nullptr);
    BProgram* program = engine.GetRack()->CreateProgram(0);
    if (program == nullptr || program->AddGroup() != 0) {
        error = "cannot create the instrument";
        return false;
    }
    program->name = name;
    program->GetMainBus().volume = program->GetMainBus().currentVolume = 1.0f;
    for (int32_t channel = 0; channel < 2; ++channel)
        engine.SetRoutingCode(0, 0, channel, channel, 4);
    for (const InstrumentZoneSpec& spec : zones) {
        const int32_t index = program->AddZone(0);
        BZone* zone = index >= 0 ? program->GetZone(index) : nullptr;
        if (zone == nullptr) {
            error = "cannot add a zone for " + spec.sample.string();
            return false;
        }
        zone->lowKey = spec.low;
        zone->highKey = spec.high;
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        zone->rootKey = spec.root;
        if (BEngine::LoadZoneSample(&engine, program, *zone, BPath::FromFileSystemPath(spec.sample), false, false,
                                    nullptr, nullptr, false) != BEngine::kZoneSampleLoaded) {
            error = "cannot load the sample " + spec.sample.string();
            return false;
        }
    }
    engine.FinishLoad(-1, false, -1, false);

    PatchSaverSettings settings;
    settings.engine = &engine;
    settings.containerIndex = 0;
    settings.programIndex = 0;
    settings.target = BPath::FromFileSystemPath(std::filesystem::absolute(target));
    // No build date in the header of a file that is committed.
    settings.headerTime = 0x60000000;
    std::string saveError;
    if (SavePatch(settings, &saveError) != PatchSaver::kSaved) {
        error = "cannot save " + target.string() + ": " + saveError;
        return false;
    }
    return true;
}

