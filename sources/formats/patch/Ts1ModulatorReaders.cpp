// The modulators of the version-1 text patch: an internal modulator's own
// pairs and its kind's arrive as one list, its targets are pairs of its own,
// and kind, waveform and versions come from the element headers.

#include "engine/parameters/ModTargetNameRegistry.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParModKinds.h"
#include "engine/patch/BGroup.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/Ts1ObjectReaders.h"
#include "formats/patch/Ts2ModulatorReaders.h"
#include "formats/patch/Ts2ObjectReaders.h"
#include "gp/LogChannel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <iterator>
#include <string_view>

namespace {

// Text from the patch can be long, so at most 40 characters of it reach the log line; a null name
// shows as empty quotes.
void LogTs1Modulator(const char* what, const char* name)
{
    char line[128];
    std::snprintf(line, sizeof line, "%s: \"%.40s\"", what, name != nullptr ? name : "");
    OV::GP::debugPrint("+legacypatch", line);
}

// The text is parsed as a double so that a number too large for a float is caught before the
// narrowing: 1e39 is refused and logged, and the field stays as it was. The callers in this file
// ignore the result and rely on that, so the field must hold its default beforehand.
bool Ts1ModReal(const char* text, float& field)
{
    double v = 0.0;
    if (!ReadTs2Real(text, v) || std::fabs(v) > std::numeric_limits<float>::max()) {
        LogTs1Modulator("not a finite number", text);
        return false;
    }
    field = static_cast<float>(v);
    return true;
}

// The target number of a numbered pair ("target_3", any case): -1 when the
// name is no such pair, -2 when its number names no entry.
int32_t Ts1TargetNumber(std::string_view name, std::string_view prefix)
{
    // A name that is just the prefix has no digits; it has to leave here, or the digit loop would
    // run zero times and report entry 0.
    if (name.size() <= prefix.size())
        return -1;
    // Only the name is lowered, so the prefix must be passed in lower case already.
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i])
            return -1;
    int64_t n = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        // The cap keeps a long run of digits from overflowing: "target_99999" runs through 9, 99,
        // 999, 1000, 1000. Leading zeros change nothing, so "target_012" gives 12.
        n = std::min<int64_t>(n * 10 + (name[i] - '0'), 1000);
    }
    return n < BParModBase::kMaxAssignments ? static_cast<int32_t>(n) : -2;
}

// Pairs of other names are passed over, since the same list also feeds the kind readers. Each pair
// addresses its entry by number, so a target and its intensity may come in either order.
void ReadTs1ModTargets(BParModBase& block, const Ts2AttrList& list)
{
    int32_t highest = 0;
    for (const Ts2Attr& attr : list.attrs) {
        const std::string_view name = attr.name;
        const char* value = attr.value != nullptr ? attr.value : "";
        int32_t n = -1;
        enum { kTarget, kIntensity, kObject } what;
        // The names without a number address entry 0, the same one as "target_0", but unlike the
        // numbered ones they are matched in exact case.
        if (name == "target") {
            n = 0;
            what = kTarget;
        } else if (name == "intensity") {
            n = 0;
            what = kIntensity;
        } else if (name == "targetModIdx") {
            n = 0;
            what = kObject;
        } else if ((n = Ts1TargetNumber(name, "target_")) != -1) {
            what = kTarget;
        } else if ((n = Ts1TargetNumber(name, "intensity_")) != -1) {
            what = kIntensity;
        } else if ((n = Ts1TargetNumber(name, "targetmodidx_")) != -1) {
            what = kObject;
        } else {
            continue;
        }
        // A number without an entry comes back as -2, which is not -1 and so ends the chain of
        // tests above; it must be dropped here, before it is used as an index.
        if (n < 0) {
            LogTs1Modulator("target number out of range", attr.name);
            continue;
        }
        BModAssignment& entry = block.assignments[n];
        if (what == kTarget) {
            int32_t id = 0;
            bool additive = false;
            // A target that is unknown or has id 0 leaves its entry untouched and does not raise
            // the count.
            if (!LookupModTargetId(value, id, additive) || id == 0)
                continue;
            entry.targetKind = id;
            // The flag is written both ways, so a second target pair for the same entry does not
            // inherit the additive flag of the first.
            if (additive)
                entry.flags |= kTs2TargetAdditiveFlag;
            else
                entry.flags &= static_cast<uint8_t>(~kTs2TargetAdditiveFlag);
            // This format's intensities stand as written.
            entry.flags |= BModAssignment::kFlagDefaultIntensityGiven;
            // The send levels and the ids after them are the send levels' slot.
            if (id >= 103 && id <= 127)
                entry.qualifier = 7;
            // Only an accepted target extends the list, an intensity alone does not. With target_0
            // and target_3 the count becomes 4, and entries 1 and 2 lie within it although no pair
            // named a target for them.
            if (n > highest)
                highest = n;
        } else if (what == kIntensity) {
            Ts1ModReal(value, entry.intensity);
        } else {
            // The field keeps the low eight bits of the number: 256 becomes 0 and -1 becomes 255.
            entry.qualifier = static_cast<uint8_t>(ParseLegacyIndex(value));
        }
    }
    // The highest index plus one is the count, so a list without any target still yields 1. Code
    // that needs a real target has to look at targetKind as well as at the count.
    block.assignmentCount = std::min(highest + 1, BParModBase::kMaxAssignments);
}

// A sawtooth on the volume ran the other way; then the targets as every older modulator's.
void FoldTs1Intensities(BParModBase& block, bool sawtoothOnVolume)
{
    // The sign is turned while the target kinds are still the ones just read, before the
    // conversion below: an intensity of 0.4 on target kind 2 becomes -0.4, other targets keep
    // theirs. The loop relies on assignmentCount, so ReadTs1ModTargets must have run.
    if (sawtoothOnVolume)
        for (int32_t i = 0; i < block.assignmentCount; ++i)
            if (block.assignments[i].targetKind == 2)
                block.assignments[i].intensity = -block.assignments[i].intensity;
    ConvertOldModTargets(block, false);
}

// The result is the word's position in the list, which callers store as the code itself;
// reordering a list changes what gets stored. Null or an unknown word gives -1, which callers take
// as "keep the present value".
int32_t Ts1Word(const char* text, std::initializer_list<const char*> words)
{
    int32_t code = 0;
    for (const char* word : words) {
        if (text != nullptr && std::strcmp(text, word) == 0)
            return code;
        ++code;
    }
    return -1;
}

// The kind readers take the version-2 keys through a copy and keep only what
// this format stores: its lists hold the modulator's pairs too, and the
// waveform or type comes from the kind's header.
void ReadV1Lfo(BParLFO& lfo, const Ts2AttrList& list, const char* type)
{
    const int32_t waveform = Ts1Word(type, {"sine", "rectangle", "triangle", "sawtooth", "random", "multi"});
    if (waveform >= 0)
        lfo.waveform = waveform;
    // The copy is taken after the waveform is set, so the version-2 reader starts from the right
    // one, and whatever else it changes is thrown away with the copy. Frequency and pulse width
    // are not taken over here; ReadV1IntModSlot fills them from the modulator's own pairs.
    BParLFO read = lfo;
    // A local version is passed so that the call cannot alter lfo.revision.
    uint16_t version = lfo.revision;
    ReadTs2Lfo(read, list, version);
    lfo.values[BParLFO::FadeIn] = read.values[BParLFO::FadeIn];
    lfo.fadeInSync = read.fadeInSync;
    // The five levels matter to the multi waveform alone; for the others they keep their former
    // values.
    if (lfo.waveform == BParLFO::kMulti)
        for (const int32_t level : {BParLFO::Sine, BParLFO::Rect, BParLFO::Tri, BParLFO::Saw, BParLFO::Rand})
            lfo.values[level] = read.values[level];
}

void ReadV1Envelope(BParEnv& env, const Ts2AttrList& list, const char* type)
{
    const int32_t kind = Ts1Word(type, {"ahdsr", "zq3", "dbd"});
    if (kind >= 0)
        env.envelopeType = kind;
    BParEnv read = env;
    uint16_t version = 0;
    ReadTs2Envelope(read, list, version);
    // Only the keys of the envelope's own type.
    if (env.envelopeType == BParEnv::kAHDSR) {
        env.ahdsr = read.ahdsr;
        float* a = env.ahdsr.values;
        // Without note-off the hold lasted through part of the decay.
        if (env.ahdsr.option681 != 0) {
            // The sustain level decides how much of the decay is added to the hold, along a cubic
            // curve that meets at x = 0. Sustain 0 adds nothing, 0.5 adds half the decay and 1
            // adds all of it. With sustain 0.75, x is 0.5 and f is 0.875, so hold 100 and decay
            // 400 give 100 + 400 * 0.9375 = 475. The sum is capped at 15000.
            const float x = 2.0f * a[BParEnv_AHDSR::Sustain] - 1.0f;
            const float f = x >= 0.0f ? 1.0f - (1.0f - x) * (1.0f - x) * (1.0f - x) : (x + 1.0f) * (x + 1.0f) * (x + 1.0f) - 1.0f;
            a[BParEnv_AHDSR::Hold] =
                std::min(a[BParEnv_AHDSR::Hold] + a[BParEnv_AHDSR::Decay] * 0.5f * (f + 1.0f), 15000.0f);
        }
    } else if (env.envelopeType == BParEnv::kDBD) {
        env.dbd = read.dbd;
    } else if (env.envelopeType == BParEnv::kZQ3) {
        // This format kept no loop or release stages.
        const BParEnv_ZQ3 kept = env.zq3;
        // The whole block is taken over, then the three fields saved beforehand are put back, so
        // the save has to stay ahead of this assignment.
        env.zq3 = read.zq3;
        env.zq3.lastStage = kept.lastStage;
        env.zq3.value = kept.value;
        env.zq3.stageIndex = kept.stageIndex;
    }
}

void ReadV1StepModulator(BParArp& arp, const Ts2AttrList& list, const char* type, uint16_t kindVersion)
{
    // The revision is set even when the mode makes the function return without reading any steps.
    arp.revision = kindVersion;
    if (Ts1Word(type, {"_32step"}) == 0)
        arp.mode = 0;
    // Only mode 0 takes steps from the list. A type word other than "_32step" does not change the
    // mode, so the mode already in the block decides.
    if (arp.mode != 0)
        return;
    BParArp read = arp;
    uint16_t version = kindVersion;
    ReadTs2StepModulator(read, list, version);
    std::copy(std::begin(read.steps), std::end(read.steps), std::begin(arp.steps));
    arp.stepCount = read.stepCount;
    arp.flag = read.flag;
}

void ReadV1Glide(BParGlide& glide, const Ts2AttrList& list, const char* type)
{
    // "speed" is stored as mode 0 and "time" as mode 1; in both cases only the speed and its sync
    // are taken from the list.
    const int32_t mode = Ts1Word(type, {"speed", "time"});
    if (mode >= 0)
        glide.mode = mode;
    BParGlide read = glide;
    ReadTs2Glide(read, list);
    glide.values[BParGlide::Speed] = read.values[BParGlide::Speed];
    glide.speedSync = read.speedSync;
}

} // namespace

void ReadV1IntModSlot(BGroup& group, const Ts2AttrList& list, int32_t index, const char* kind, const char* type,
                      uint16_t version, uint16_t kindVersion)
{
    // The index comes from the patch and is checked before the slot is touched, so a bad one
    // leaves the group unchanged.
    if (index < 0 || index >= BGroup::kInternalModulators) {
        LogTs1Modulator("internal modulator index out of range", kind);
        return;
    }
    BParInternalMod* mod = group.internalModulators.ResetSlot(index);
    if (mod == nullptr)
        return;
    mod->revision = version;
    // Targets are read first but folded only after the switch, because the fold needs to know
    // whether the LFO is a sawtooth.
    ReadTs1ModTargets(*mod, list);
    mod->bypassed = 0;
    const std::string_view kindName = kind != nullptr ? kind : "";
    static constexpr const char* kKinds[] = {"LFO", "Envelope", "Arpegg", "EnvFollow", "Glide", "XSync"};
    mod->modulatorKind = BParInternalMod::kNone;
    // The position in the table plus one is the kind code, so "Glide" gives 5. The table's order
    // must follow the enumerators the switch tests; an unknown name leaves kNone and is logged
    // there.
    for (int32_t k = 0; k < 6; ++k)
        if (kindName == kKinds[k])
            mod->modulatorKind = k + 1;
    // The modulator's own pairs; the rate they keep is the LFO's and the step modulator's.
    float frequency = 0.0f;
    // These start values stand when the list has no such pair: frequency and pulse width 0, and an
    // unsynced rate with unit 1.
    float pulseWidth = 0.0f;
    BNoteValueFreq rate(kModRateMinimum, kModRateMaximum);
    rate.Reset();
    rate.unit = 1.0f;
    rate.synced = false;
    Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        Ts2ModNoteValue(s, "noteValue_frequency", rate);
        s.Real("frequency", frequency);
        s.Real("pulseWidth", pulseWidth);
        s.Flag("retrigger", mod->retrigger);
        s.Flag("bypass", mod->bypassed);
    });
    bool sawtooth = false;
    switch (mod->modulatorKind) {
    case BParInternalMod::kLFO:
        ReadV1Lfo(mod->lfo, list, type);
        mod->lfo.values[BParLFO::Freq] = frequency;
        mod->lfo.values[BParLFO::PW] = pulseWidth;
        mod->lfo.freqSync.synced = rate.synced;
        mod->lfo.freqSync.unit = rate.unit;
        // Taken from the block and not from the type word, so it also holds when the word was
        // unknown and the waveform stayed as it was.
        sawtooth = mod->lfo.waveform == BParLFO::kSawtooth;
        break;
    case BParInternalMod::kEnvelope: ReadV1Envelope(mod->env, list, type); break;
    case BParInternalMod::kStepModulator:
        ReadV1StepModulator(mod->arp, list, type, kindVersion);
        mod->arp.rate = frequency;
        mod->arp.rateSync.synced = rate.synced;
        mod->arp.rateSync.unit = rate.unit;
        break;
    case BParInternalMod::kEnvelopeFollower:
        // Every file of this format kept the speed on the older curve.
        ReadTs2EnvFollower(mod->envFollower, list, true);
        break;
    case BParInternalMod::kGlide: ReadV1Glide(mod->glide, list, type); break;
    case BParInternalMod::kWithoutBlock:
        // A cross-sync modulator names the modulator whose targets it joins at the group's end.
        for (const Ts2Attr& attr : list.attrs)
            if (attr.name != nullptr && std::string_view(attr.name) == "modIdx")
                mod->sourceIndex = ParseLegacyIndex(attr.value);
        break;
    case BParInternalMod::kNone: LogTs1Modulator("unknown modulator kind", kind); break;
    default: break;
    }
    FoldTs1Intensities(*mod, sawtooth);
    // LFOs of before 0x0070 normalised their mix and started where their waveform did then.
    if (mod->modulatorKind == BParInternalMod::kLFO && kindVersion < 0x0070)
        mod->lfo.option673 = true;
    // The version tests around this call use the kind's own version, not the modulator's. The step
    // test below comes after the fold and so sees the targets as converted; it negates the whole
    // step array, not just the first stepCount entries.
    mod->ConvertLegacyModulatorPhase(kindVersion);
    // Old step modulators on the volume alone ran upside down.
    if (mod->modulatorKind == BParInternalMod::kStepModulator && kindVersion <= 0x005F && mod->assignmentCount == 1 &&
        mod->assignments[0].targetKind == 2)
        for (float& step : mod->arp.steps)
            step = -step;
}

void ReadV1ExtModSlot(BGroup& group, const Ts2AttrList& list, int32_t index, uint16_t /*version*/)
{
    if (index < 0 || index >= BGroup::kExternalModulators) {
        LogTs1Modulator("external modulator index out of range", "OvSS_ExtMod");
        return;
    }
    BParExternalMod* mod = group.externalModulators.ResetSlot(index);
    if (mod == nullptr)
        return;
    mod->sourceClass = BParExternalMod::kSource;
    ReadTs1ModTargets(*mod, list);
    float delay = 0.0f;
    for (const Ts2Attr& attr : list.attrs) {
        const std::string_view name = attr.name;
        if (name == "delay") {
            Ts1ModReal(attr.value, delay);
        } else if (name == "source") {
            static constexpr struct {
                const char* word;
                int32_t kind;
            } kSources[] = {{"pitchBend", 1}, {"polyAfterTouch", 2}, {"monoAfterTouch", 3}, {"midiCC", 4},
                            {"keyPos", 7},    {"velocity", 8},       {"releaseVelocity", 9}, {"rlsTrigCounter", 10}};
            // An unknown source word matches no row and leaves sourceKind as it was.
            for (const auto& s : kSources)
                if (attr.value != nullptr && std::strcmp(attr.value, s.word) == 0)
                    mod->sourceKind = s.kind;
        } else if (name == "ccNumber") {
            mod->controllerNumber = static_cast<uint8_t>(ParseLegacyIndex(attr.value));
        }
    }
    // Controller numbers past 128 stood for the random and constant sources.
    if (mod->sourceKind == BParExternalMod::kController && mod->controllerNumber >= 129 && mod->controllerNumber <= 131) {
        // 129 becomes source 12, 130 becomes 13 and 131 becomes 11. This waits until the loop is
        // over because source and ccNumber may come in either order.
        static constexpr int32_t kOthers[] = {12, 13, 11};
        mod->sourceKind = kOthers[mod->controllerNumber - 129];
        mod->controllerNumber = 0;
    }
    mod->storedValue = -1;
    FoldTs1Intensities(*mod, false);
    // The delay of this format is the targets' smoothing, in whole milliseconds.
    const auto smoothing = static_cast<uint16_t>(std::clamp(std::trunc(delay), 0.0f, 65535.0f));
    // The value is cut, not rounded, and held to 16 bits: 12.7 gives 12, a negative delay 0 and
    // 70000 gives 65535. It goes to each entry counted after the fold.
    for (int32_t i = 0; i < mod->assignmentCount; ++i)
        mod->assignments[i].option699 = smoothing;
}

// Internal and external modulators share one run of numbers: the external slot is the index minus
// kInternalModulators. The modulator and its target must have been read before its table,
// otherwise the table is logged and dropped.
void ReadV1ModTableSlot(BGroup& group, const Ts2AttrList& list, int32_t modulatorIndex)
{
    BParModBase* block = nullptr;
    bool rescale = false;
    if (modulatorIndex >= 0 && modulatorIndex < BGroup::kInternalModulators) {
        BParInternalMod* mod = group.internalModulators.Get(modulatorIndex);
        if (mod != nullptr && mod->modulatorKind != BParInternalMod::kNone && mod->HasAssignedTarget())
            block = mod;
    } else if (modulatorIndex >= BGroup::kInternalModulators && modulatorIndex < 2 * BGroup::kInternalModulators) {
        BParExternalMod* mod = group.externalModulators.Get(modulatorIndex - BGroup::kInternalModulators);
        const bool sourced = mod != nullptr && ((mod->sourceClass == BParExternalMod::kSource && mod->sourceKind != 0) ||
                                                mod->sourceClass == BParExternalMod::kOtherClass);
        if (sourced && mod->HasAssignedTarget()) {
            block = mod;
            rescale = mod->sourceClass == BParExternalMod::kSource &&
                      BParExternalMod::IsExternalSourceBipolar(mod->sourceKind);
        }
    }
    if (block == nullptr) {
        LogTs1Modulator("modulation table without its modulator", "ModTable");
        return;
    }
    BModAssignment& entry = block->assignments[0];
    // Only the first assignment receives a table. Without any value read, or with usesTable unset,
    // the function ends before the table is dereferenced below. The rescaling then maps -1 to 0, 0
    // to 0.5 and 1 to 1.
    if (FillModTableValues(entry, list, false) == 0 || !entry.usesTable)
        return;
    // A bipolar source's table ran over -1..1: today's runs over 0..1.
    if (rescale)
        for (float& v : static_cast<BModTable&>(*entry.table).values)
            v = v * 0.5f + 0.5f;
}
