// The modulators of the version-1 text patch: an internal modulator's own
// pairs and its kind's arrive as one list, its targets are pairs of its own,
// and kind, waveform and versions come from the element headers.

#include "engine/parameters/ModTargetNameRegistry.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParModKinds.h"
#include "engine/patch/BGroup.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/Ts1ObjectReaders.h"
#include "formats/patch/Ts2ObjectReaders.h"
#include "gp/LogChannel.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

void LogTs1Modulator(const char* what, const char* name)
{
    char line[128];
    std::snprintf(line, sizeof line, "%s: \"%.40s\"", what, name != nullptr ? name : "");
    OV::GP::debugPrint("+legacypatch", line);
}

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
    if (name.size() <= prefix.size())
        return -1;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i])
            return -1;
    int64_t n = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        n = std::min<int64_t>(n * 10 + (name[i] - '0'), 1000);
    }
    return n < BParModBase::kMaxAssignments ? static_cast<int32_t>(n) : -2;
}

void ReadTs1ModTargets(BParModBase& block, const Ts2AttrList& list)
{
    int32_t highest = 0;
    for (const Ts2Attr& attr : list.attrs) {
        const std::string_view name = attr.name;
        const char* value = attr.value != nullptr ? attr.value : "";
        int32_t n = -1;
        enum { kTarget, kIntensity, kObject } what;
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
        if (n < 0) {
            LogTs1Modulator("target number out of range", attr.name);
            continue;
        }
        BModAssignment& entry = block.assignments[n];
        if (what == kTarget) {
            int32_t id = 0;
            bool additive = false;
            if (!LookupModTargetId(value, id, additive) || id == 0)
                continue;
            entry.targetKind = id;
            if (n > highest)
                highest = n;
        } else if (what == kIntensity) {
            Ts1ModReal(value, entry.intensity);
        } else {
            entry.qualifier = static_cast<uint8_t>(ParseLegacyIndex(value));
        }
    }
    block.assignmentCount = std::min(highest + 1, BParModBase::kMaxAssignments);
}

// A negative intensity is kept as its size with the inverted flag.
void FoldTs1Intensities(BParModBase& block, bool sawtoothOnVolume)
{
    for (int32_t i = 0; i < block.assignmentCount; ++i) {
        BModAssignment& entry = block.assignments[i];
        if (sawtoothOnVolume && entry.targetKind == 2)
            entry.intensity = -entry.intensity;
        if (entry.intensity < 0.0f) {
            entry.intensity = -entry.intensity;
            entry.flags |= BModAssignment::kFlagInverted;
        } else {
            entry.flags &= static_cast<uint8_t>(~BModAssignment::kFlagInverted);
        }
    }
}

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

} // namespace

void ReadV1IntModSlot(BGroup& group, const Ts2AttrList& list, int32_t index, const char* kind, const char* type,
                      uint16_t version, uint16_t kindVersion)
{
    if (index < 0 || index >= BGroup::kInternalModulators) {
        LogTs1Modulator("internal modulator index out of range", kind);
        return;
    }
    BParInternalMod* mod = group.internalModulators.ResetSlot(index);
    if (mod == nullptr)
        return;
    mod->revision = version;
    ReadTs1ModTargets(*mod, list);
    mod->bypassed = 0;
    const std::string_view kindName = kind != nullptr ? kind : "";
    static constexpr const char* kKinds[] = {"LFO", "Envelope", "Arpegg", "EnvFollow", "Glide", "XSync"};
    mod->modulatorKind = BParInternalMod::kNone;
    for (int32_t k = 0; k < 6; ++k)
        if (kindName == kKinds[k])
            mod->modulatorKind = k + 1;
    for (const Ts2Attr& attr : list.attrs) {
        const std::string_view name = attr.name;
        if (name == "retrigger")
            mod->retrigger = ReadTs2Flag(attr.value) ? 1 : 0;
        else if (name == "bypass")
            mod->bypassed = ReadTs2Flag(attr.value) ? 1 : 0;
        else if (mod->modulatorKind == BParInternalMod::kLFO && name == "frequency")
            Ts1ModReal(attr.value, mod->lfo.values[BParLFO::Freq]);
        else if (mod->modulatorKind == BParInternalMod::kLFO && name == "pulseWidth")
            Ts1ModReal(attr.value, mod->lfo.values[BParLFO::PW]);
        else if (mod->modulatorKind == BParInternalMod::kLFO && name == "delay")
            Ts1ModReal(attr.value, mod->lfo.values[BParLFO::FadeIn]);
    }
    bool sawtooth = false;
    if (mod->modulatorKind == BParInternalMod::kLFO) {
        const int32_t waveform = Ts1Word(type, {"sine", "rectangle", "triangle", "sawtooth", "random", "multi"});
        if (waveform >= 0)
            mod->lfo.waveform = waveform;
        sawtooth = mod->lfo.waveform == BParLFO::kSawtooth;
    } else if (mod->modulatorKind == BParInternalMod::kEnvelope) {
        const int32_t envelope = Ts1Word(type, {"ahdsr", "zq3", "dbd"});
        if (envelope >= 0)
            mod->env.envelopeType = envelope;
        if (mod->env.envelopeType == BParEnv::kAHDSR) {
            float* env = mod->env.ahdsr.values;
            for (const Ts2Attr& attr : list.attrs) {
                const std::string_view name = attr.name;
                if (name == "attack")
                    Ts1ModReal(attr.value, env[BParEnv_AHDSR::Attack]);
                else if (name == "hold")
                    Ts1ModReal(attr.value, env[BParEnv_AHDSR::Hold]);
                else if (name == "decay")
                    Ts1ModReal(attr.value, env[BParEnv_AHDSR::Decay]);
                else if (name == "sustain")
                    Ts1ModReal(attr.value, env[BParEnv_AHDSR::Sustain]);
                else if (name == "release")
                    Ts1ModReal(attr.value, env[BParEnv_AHDSR::Release]);
            }
        }
    } else if (mod->modulatorKind == BParInternalMod::kNone) {
        LogTs1Modulator("unknown modulator kind", kind);
    }
    FoldTs1Intensities(*mod, sawtooth);
    mod->ConvertLegacyModulatorPhase(kindVersion);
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
    for (const Ts2Attr& attr : list.attrs) {
        const std::string_view name = attr.name;
        if (name == "source") {
            static constexpr struct {
                const char* word;
                int32_t kind;
            } kSources[] = {{"pitchBend", 1}, {"polyAfterTouch", 2}, {"monoAfterTouch", 3}, {"midiCC", 4},
                            {"keyPos", 7},    {"velocity", 8},       {"releaseVelocity", 9}, {"rlsTrigCounter", 10}};
            for (const auto& s : kSources)
                if (attr.value != nullptr && std::strcmp(attr.value, s.word) == 0)
                    mod->sourceKind = s.kind;
        } else if (name == "ccNumber") {
            mod->controllerNumber = static_cast<uint8_t>(ParseLegacyIndex(attr.value));
        }
    }
    // Controller numbers past 128 stood for the random and constant sources.
    if (mod->sourceKind == BParExternalMod::kController && mod->controllerNumber >= 129 && mod->controllerNumber <= 131) {
        static constexpr int32_t kOthers[] = {12, 13, 11};
        mod->sourceKind = kOthers[mod->controllerNumber - 129];
        mod->controllerNumber = 0;
    }
    FoldTs1Intensities(*mod, false);
}
