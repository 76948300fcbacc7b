/*
 * Builds one instrument in memory from its description and saves it as a patch.
 * MakeSampleInstrument starts from the default instrument, ShapeInstrument sets up the first group
 * and the instrument's settings, AddZones loads the samples, and the finished program goes to the
 * saver. All of it works on program 0 and group 0. Each kind of internal modulator and insert
 * effect has a fixed slot, so the features can be combined. The first failure ends the work before
 * anything is saved.
 */
#include "app/InstrumentMaker.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BProgramInstrument.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParScript.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/patch/ZoneSampleLoad.h"
#include "formats/files/BPath.h"
#include "formats/patch/PatchSaver.h"

#include <memory>

namespace {

constexpr int32_t kProgramIndex = 0;
// Targets are numbered as in the description's LFO target.
constexpr int32_t kTargetVolume = 2;
constexpr int32_t kTargetPitch = 6;

// Writes through the engine's parameter call instead of setting a field. A group index of -1
// addresses the instrument itself, 0 its first group; any result other than done counts as
// failure.
bool SetInstrumentParameter(BEngineOperations& engine, int32_t id, int32_t groupIndex, const BParameterCell& value)
{
    return engine.SetEngineParameter(kProgramIndex, id, kValuePlain, &value, 0, groupIndex, -1, true, false, true,
                                     false) == kParameterWriteDone;
}

// An external source of the group with one target at the intensity a new
// assignment has, scaled by `scale`.
bool AssignExternalSource(BGroup& group, int32_t slot, int32_t kind, int32_t target, float scale)
{
    BParExternalMod* block = group.externalModulators.ResetSlot(slot);
    if (block == nullptr)
        return false;
    block->sourceClass = BParExternalMod::kSource;
    block->sourceKind = kind;
    block->assignments[0].targetKind = target;
    // Multiplied, not set, so the value the reset slot starts with still counts: a bend of 2
    // semitones scales it by 2 / 12, about 0.167.
    block->assignments[0].intensity *= scale;
    block->assignmentCount = 1;
    return true;
}

// Takes internal slot 0, while the LFO has slot 1 and the multi-stage envelope slot 2, so all
// three can be present together. The times are passed on in milliseconds, the sustain as a level.
bool AddVolumeEnvelope(BGroup& group, const VolumeEnvelopeSpec& spec)
{
    BParInternalMod* block = group.internalModulators.ResetSlot(0);
    if (block == nullptr)
        return false;
    block->modulatorKind = BParInternalMod::kEnvelope;
    block->env.envelopeType = BParEnv::kAHDSR;
    float* values = block->env.ahdsr.values;
    values[BParEnv_AHDSR::Attack] = spec.attackMs;
    values[BParEnv_AHDSR::Hold] = spec.holdMs;
    values[BParEnv_AHDSR::Decay] = spec.decayMs;
    values[BParEnv_AHDSR::Sustain] = spec.sustain;
    values[BParEnv_AHDSR::Release] = spec.releaseMs;
    block->assignments[0].targetKind = kTargetVolume;
    block->assignmentCount = 1;
    return true;
}

// The target number goes into the block as given, so the caller must pass one the engine knows.
bool AddLfo(BGroup& group, int32_t target)
{
    BParInternalMod* block = group.internalModulators.ResetSlot(1);
    if (block == nullptr)
        return false;
    block->modulatorKind = BParInternalMod::kLFO;
    block->lfo.waveform = BParLFO::kSine;
    block->lfo.values[BParLFO::Freq] = 5.0f;
    block->assignments[0].targetKind = target;
    block->assignments[0].qualifier = 0;
    block->assignments[0].intensity = 0.2f;
    block->assignmentCount = 1;
    return true;
}

bool AddFlexEnvelope(BGroup& group)
{
    BParInternalMod* block = group.internalModulators.ResetSlot(2);
    if (block == nullptr)
        return false;
    block->modulatorKind = BParInternalMod::kEnvelope;
    block->env.envelopeType = BParEnv::kZQ3;
    // The whole shape comes from these defaults; the description can only turn this envelope on or
    // off.
    block->env.zq3.SetDefaults();
    block->assignments[0].targetKind = kTargetVolume;
    block->assignmentCount = 1;
    return true;
}

void SetLoop(BZone& zone, const InstrumentLoopSpec& spec)
{
    // Clears whatever loops the zone has, so that exactly one is left. The count must be 1 before
    // loop 0 is fetched, as the pointer is used without a check.
    zone.loops.Reset();
    zone.loops.SetLoopCount(1);
    BLoop& loop = *zone.loops.GetLoop(0);
    loop.mode = BLoop::kModeUntilEnd;
    // Each value is written together with its live twin so that the two agree. A start of 22000
    // and a length of 4000 loop the frames from 22000 up to 26000.
    loop.start = loop.liveStart = spec.start;
    loop.length = loop.liveLength = spec.length;
    loop.xfadeLength = loop.liveXfadeLength = spec.crossfade;
    loop.alternating = spec.alternating ? 1 : 0;
}

bool AddZones(BProgram& program, const InstrumentSpec& spec, std::string& error)
{
    for (const InstrumentZoneSpec& zoneSpec : spec.zones) {
        // All zones go into group 0. A negative index means that none was added and is not used
        // for a lookup.
        const int32_t index = program.AddZone(0);
        BZone* zone = index >= 0 ? program.GetZone(index) : nullptr;
        if (zone == nullptr) {
            error = "cannot add a zone for " + zoneSpec.sample.string();
            return false;
        }
        zone->lowKey = zoneSpec.low;
        zone->highKey = zoneSpec.high;
        zone->lowVelocity = zoneSpec.lowVelocity;
        zone->highVelocity = zoneSpec.highVelocity;
        zone->rootKey = zoneSpec.root;
        // Both forms are worked out from the current folder at this moment, so the caller must
        // have set it before and keep it until the zones are loaded.
        const std::filesystem::path named = spec.relativeSamplePaths
                                                ? std::filesystem::relative(zoneSpec.sample)
                                                : std::filesystem::absolute(zoneSpec.sample);
        // The program's services are its engine's: the load the engine's own zones take.
        if (ZoneSampleLoad::Load(program.GetServices(), &program, *zone, BPath::FromFileSystemPath(named), false, false,
                                 nullptr, nullptr, false) != ZoneSampleLoad::kZoneSampleLoaded) {
            error = "cannot load the sample " + zoneSpec.sample.string();
            return false;
        }
        // Set after the load, so the described loop replaces any the load may have left in the
        // zone. Without a description the zone's loops stay as they are.
        if (zoneSpec.loop)
            SetLoop(*zone, *zoneSpec.loop);
    }
    return true;
}

// What the description adds to the default instrument's group and settings.
bool ShapeInstrument(BEngineOperations& engine, BProgram& program, const InstrumentSpec& spec, std::string& error)
{
    // Used without a check here: the caller has made sure that the program has at least one group.
    BGroup& group = *program.GetGroup(0);
    // Counts the external slots in use: the pitch bend gets slot 1 when velocity is assigned and
    // slot 0 when it is not. The count goes up only when the source is wanted, since the flag is
    // tested first.
    int32_t source = 0;
    if (spec.velocityOnVolume &&
        !AssignExternalSource(group, source++, BParExternalMod::kVelocity, kTargetVolume, 1.0f)) {
        error = "cannot assign the velocity";
        return false;
    }
    // A pitch target's intensity is in octaves at full source.
    if (spec.pitchBendSemitones != 0.0f &&
        !AssignExternalSource(group, source++, BParExternalMod::kPitchBend, kTargetPitch,
                              spec.pitchBendSemitones / 12.0f)) {
        error = "cannot assign the pitch bend";
        return false;
    }
    if (spec.volumeEnvelope && !AddVolumeEnvelope(group, *spec.volumeEnvelope)) {
        error = "cannot add the volume envelope";
        return false;
    }
    if (spec.streamFromDisk &&
        !SetInstrumentParameter(engine, ParameterId::source_mode, 0, BParameterCell::Int(BParSrcMode::kDFD))) {
        error = "cannot stream the group from disk";
        return false;
    }
    // Writes the same parameter as the step before, so when both flags are set the wavetable mode
    // is the one that stays.
    if (spec.wavetable &&
        !SetInstrumentParameter(engine, ParameterId::source_mode, 0, BParameterCell::Int(BParSrcMode::kWavetable))) {
        error = "cannot play the group as a wavetable";
        return false;
    }
    if (spec.masterVolume &&
        !SetInstrumentParameter(engine, ParameterId::volume, -1,
                                BParameterCell::Float(*spec.masterVolume))) {
        error = "cannot set the master volume";
        return false;
    }
    // An absent limit leaves the default instrument's own in place.
    if (spec.voiceLimit)
        program.GetVoiceLimit(0).maxNumVoices = *spec.voiceLimit;
    if (!spec.script.empty())
        program.GetScriptSlot(0)->text = spec.script.c_str();
    if (spec.groupFilter) {
        BParFX* filter = group.insertEffects.ResetSlot(0);
        if (filter == nullptr) {
            error = "cannot add the group filter";
            return false;
        }
        filter->effectType = BParFX::kFilter;
        filter->filter.filterType = *spec.groupFilter;
        filter->filter.values[BParFXFilter::Cutoff] = 0.5f;
        filter->filter.values[BParFXFilter::Reso] = 0.3f;
    }
    // Goes to slot 1 whether or not there is a filter in slot 0. Only the type is set, so the
    // effect keeps the values of a reset slot.
    if (spec.groupEffect) {
        BParFX* effect = group.insertEffects.ResetSlot(1);
        if (effect == nullptr) {
            error = "cannot add the group effect";
            return false;
        }
        effect->effectType = *spec.groupEffect;
    }
    // This effect sits on the instrument's main bus, not in the group, so it shares no slot with
    // the two above.
    if (!spec.insertImpulse.empty()) {
        BParFX* effect = program.GetMainBus().effects.ResetSlot(0);
        if (effect == nullptr) {
            error = "cannot add the convolution";
            return false;
        }
        effect->effectType = BParFX::kIRC;
        effect->irc.impulseResponse = BPath::FromFileSystemPath(spec.insertImpulse);
        effect->irc.option653 = true;
        effect->irc.option652 = false;
    }
    // A value of 1025, for example, sends the group into the instrument's bus 1.
    if (spec.groupOutput)
        group.output = *spec.groupOutput;
    if (spec.lfoTarget && !AddLfo(group, *spec.lfoTarget)) {
        error = "cannot add the LFO";
        return false;
    }
    if (spec.flexEnvelopeOnVolume && !AddFlexEnvelope(group)) {
        error = "cannot add the multi-stage envelope";
        return false;
    }
    return true;
}

} // namespace

bool MakeSampleInstrument(const std::filesystem::path& target, const InstrumentSpec& spec, std::string& error)
{
    // Owns the engine and the program used below, so it has to live until the save has returned.
    const std::unique_ptr<BProgramInstrument> made = MakeInstrument();
    made->NewDefaultInstrument(kProgramIndex);
    BEngineOperations& engine = made->Engine();
    BProgram* program = engine.GetProgram(kProgramIndex);
    // ShapeInstrument relies on this check when it takes group 0.
    if (program == nullptr || program->GetGroupCount() < 1) {
        error = "cannot create the instrument";
        return false;
    }
    program->name = spec.name;
    program->libraryID = spec.libraryId;
    // The source mode decides whether the zones' samples stream, so it comes first.
    if (!ShapeInstrument(engine, *program, spec, error) || !AddZones(*program, spec, error))
        return false;
    // Called when the group and all zones are complete, and before the saver reads the program.
    made->FinishBuiltInstruments();
    program->GetSoundInfo().vendor = spec.vendor;
    program->GetSoundInfo().author = spec.author;
    program->GetSoundInfo().attributes = spec.attributes;

    PatchSaverSettings settings;
    settings.engine = engine.GetOwnerEngine();
    settings.containerIndex = 0;
    settings.programIndex = 0;
    // Made absolute, so the file's place is settled here against the current folder.
    settings.target = BPath::FromFileSystemPath(std::filesystem::absolute(target));
    // No build date in the header of a file that is committed.
    settings.headerTime = 0x60000000;
    std::string saveError;
    // Any result but saved is a failure, and the saver's own reason is added after the file name.
    if (SavePatch(settings, &saveError) != PatchSaver::kSaved) {
        error = "cannot save " + target.string() + ": " + saveError;
        return false;
    }
    return true;
}
