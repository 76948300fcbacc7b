// The effects of the version-1 text patch: each effect element carries its slot
// values among its own pairs; inserts find a slot by their execution order,
// sends have a slot of their own.

#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParFXInsertKinds.h"
#include "engine/parblocks/BParFXSendKinds.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/LegacyValueConversions.h"
#include "formats/patch/Ts1ObjectReaders.h"
#include "formats/patch/Ts2EffectReaders.h"
#include "formats/patch/Ts2ObjectReaders.h"
#include "gp/LogChannel.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

namespace {

void LogTs1Effect(const char* what, int32_t code)
{
    char line[96];
    std::snprintf(line, sizeof line, "%s (effect element %d)", what, code);
    OV::GP::debugPrint("+legacypatch", line);
}

// The value of the last pair of that name when it is a finite number.
std::optional<float> Ts1EffectReal(const Ts2AttrList& list, const char* name)
{
    const char* text = list.Find(name);
    double v = 0.0;
    if (text == nullptr)
        return std::nullopt;
    if (!ReadTs2Real(text, v) || std::fabs(v) > std::numeric_limits<float>::max()) {
        LogTs1Effect("not a finite number", 0);
        return std::nullopt;
    }
    return static_cast<float>(v);
}

void Ts1Store(const Ts2AttrList& list, const char* name, float& field)
{
    if (const std::optional<float> v = Ts1EffectReal(list, name))
        field = *v;
}

// The level curve only on a read value that has a logarithm.
std::optional<float> Ts1Decibels(const Ts2AttrList& list, const char* name)
{
    std::optional<float> v = Ts1EffectReal(list, name);
    if (!v || !LegacyDecibels(*v))
        return std::nullopt;
    return v;
}

// 0..1 of a rate or bit depth; 1 for a value of nothing.
float Ts1UnitFraction(float value, float scale)
{
    return value >= 1e-12f ? std::min(value * scale, 1.0f) : 1.0f;
}

struct Ts1EffectKind {
    int32_t code;
    int32_t type;
};

constexpr Ts1EffectKind kTs1EffectKinds[] = {
    {6, BParFX::kFilter},   {9, BParFX::kCompressor}, {10, BParFX::kInverter}, {11, BParFX::kLoFi},
    {12, BParFX::kShaper},  {13, BParFX::kStereoSpread}, {14, BParFX::kDistortion}, {15, BParFX::kFilter},
    {16, BParFX::kDelay},   {17, BParFX::kChorus},   {18, BParFX::kFlanger},  {19, BParFX::kPhaser},
    {20, BParFX::kReverb},
};

int32_t Ts1EffectType(int32_t code)
{
    for (const Ts1EffectKind& k : kTs1EffectKinds)
        if (k.code == code)
            return k.type;
    return BParFX::kNone;
}

// The kind's own pairs into the slot's sub-block. Conversions run only on values
// the list holds: an absent pair keeps the reset's default.
bool ReadTs1EffectKind(BParFX& fx, const Ts2AttrList& list, uint16_t version)
{
    switch (fx.effectType) {
    case BParFX::kCompressor: {
        BParFXCompressor& c = fx.compressor;
        c.revision = version;
        if (const std::optional<float> db = Ts1Decibels(list, "threshold"))
            c.values[BParFXCompressor::Threshold] = *db;
        Ts1Store(list, "ratio", c.values[BParFXCompressor::Ratio]);
        Ts1Store(list, "attack", c.values[BParFXCompressor::Attack]);
        Ts1Store(list, "release", c.values[BParFXCompressor::Release]);
        if (const char* link = list.Find("stereoLink"))
            c.option562 = ReadTs2Flag(link);
        if (const char* model = list.Find("model")) {
            if (std::strcmp(model, "classic") == 0)
                c.mode = 0;
            else if (std::strcmp(model, "enhanced") == 0)
                c.mode = 1;
        }
        return true;
    }
    case BParFX::kInverter:
        ReadTs2Inverter(fx.inverter, list);
        fx.inverter.revision = version;
        return true;
    case BParFX::kLoFi: {
        BParFXLoFi& l = fx.lofi;
        l.revision = version;
        if (const std::optional<float> bits = Ts1EffectReal(list, "bits"))
            l.values[BParFXLoFi::Bits] = Ts1UnitFraction(*bits, 0.0625f);
        if (const std::optional<float> rate = Ts1EffectReal(list, "downSample"))
            l.values[BParFXLoFi::SampleRate] = Ts1UnitFraction(*rate, 6.25e-5f);
        Ts1Store(list, "noiseLevel", l.values[BParFXLoFi::Noise]);
        Ts1Store(list, "noiseColor", l.values[BParFXLoFi::NoiseColor]);
        l.flag = true;
        return true;
    }
    case BParFX::kShaper:
        fx.shaper.revision = version;
        if (const std::optional<float> shape = Ts1EffectReal(list, "shape"))
            fx.shaper.values[BParFXShaper::Saturate] = *shape * 2.0f;
        return true;
    case BParFX::kStereoSpread:
        fx.stereoSpread.revision = version;
        if (const std::optional<float> spread = Ts1EffectReal(list, "spread"))
            fx.stereoSpread.values[BParFXStereoSpread::Spread] = version < 0x0070 ? *spread * 2.0f - 1.0f : *spread;
        return true;
    case BParFX::kDistortion:
        ReadTs2Distortion(fx.distortion, list);
        fx.distortion.revision = version;
        return true;
    // The timed kinds start from a free quarter note; their note value pair syncs them.
    case BParFX::kDelay:
        fx.delay.timeSync.Reset();
        ReadTs2Delay(fx.delay, list);
        return true;
    case BParFX::kChorus:
        fx.chorus.speedSync.Reset();
        ReadTs2Chorus(fx.chorus, list);
        return true;
    case BParFX::kFlanger:
        fx.flanger.speedSync.Reset();
        ReadTs2Flanger(fx.flanger, list);
        return true;
    case BParFX::kPhaser:
        fx.phaser.speedSync.Reset();
        ReadTs2Phaser(fx.phaser, list);
        return true;
    case BParFX::kReverb:
        ReadTs2Reverb(fx.reverb, list);
        return true;
    case BParFX::kFilter:
        ReadOvSSFilter(fx.filter, list, version);
        return true;
    default:
        return false;
    }
}

// An insert: the first empty slot from its execution order on, or none.
int32_t PlaceTs1Insert(BParameterArraySer<BParFX, 8>& chain, const Ts2AttrList& list, int32_t code, uint16_t version,
                       int32_t explicitSlot)
{
    const int32_t type = Ts1EffectType(code);
    const int32_t order = ParseLegacyIndex(list.Find("executionOrder") != nullptr ? list.Find("executionOrder") : "1");
    int32_t slot = order >= 1 && order <= 8 ? order - 1 : 0;
    while (slot < 8 && chain.IsPresent(slot))
        ++slot;
    if (slot >= 8) {
        LogTs1Effect("insert chain full: effect dropped", code);
        return 0;
    }
    if (explicitSlot >= 0) {
        if (explicitSlot >= 8) {
            LogTs1Effect("effect slot out of range", code);
            return 0;
        }
        slot = explicitSlot;
    }
    BParFX* fx = chain.ResetSlot(slot);
    if (fx == nullptr)
        return 0;
    fx->effectType = type;
    if (!ReadTs1EffectKind(*fx, list, version)) {
        LogTs1Effect("effect kind not read", code);
        chain.Free(slot);
        return 0;
    }
    if (const char* bypass = list.Find("bypass"))
        fx->bypassed = ReadTs2Flag(bypass);
    fx->outputLevel = 1.0f;
    Ts1Store(list, "outLevel", fx->outputLevel);
    return 0;
}

} // namespace

int32_t ReadOvSSProgramEffect(BProgram& program, const Ts2AttrList& list, int32_t code, uint16_t version,
                              int32_t explicitSlot, bool sendsIntoInserts)
{
    if ((code == 6 || (code >= 9 && code <= 15)))
        return PlaceTs1Insert(program.GetMainBus().effects, list, code, version, explicitSlot);
    if (code < 16 || code > 20)
        return 0;
    int32_t slot = explicitSlot >= 0 ? explicitSlot : code - 16;
    if (slot >= 8) {
        LogTs1Effect("effect slot out of range", code);
        return 0;
    }
    BParameterArraySer<BParFX, 8>& chain = sendsIntoInserts ? program.GetMainBus().effects : program.sendEffects;
    BParFX* fx = chain.ResetSlot(slot);
    if (fx == nullptr)
        return 0;
    fx->effectType = Ts1EffectType(code);
    ReadTs1EffectKind(*fx, list, version);
    if (const char* bypass = list.Find("bypass"))
        fx->bypassed = ReadTs2Flag(bypass);
    fx->outputLevel = 1.0f;
    Ts1Store(list, "returnLevel", fx->outputLevel);
    return 0;
}

int32_t ReadOvSSGroupEffect(BGroup& group, const Ts2AttrList& list, int32_t code, uint16_t version,
                            int32_t explicitSlot)
{
    if (code == 1) {
        static constexpr const char* kSends[] = {"delay", "chorus", "flanger", "phaser", "reverb"};
        for (int32_t i = 0; i < 5; ++i) {
            float level = 1.0f;
            Ts1Store(list, kSends[i], level);
            group.sendLevels.values[i] = level;
        }
        return 0;
    }
    if (code == 4 || code == 5)
        return static_cast<int32_t>(list.attrs.size());
    if (code == 6 || (code >= 9 && code <= 15))
        return PlaceTs1Insert(group.insertEffects, list, code, version, explicitSlot);
    return 0;
}

int32_t ReadOvSSOutputEffect(BOutputConfiguration& outputs, const Ts2AttrList& list, int32_t code, uint16_t version,
                             int32_t entry, int32_t slot)
{
    const int32_t type = Ts1EffectType(code);
    if (type == BParFX::kNone)
        return 0;
    BOutputConfiguration::OutputPartition* output = outputs.GetPartition(entry);
    BParFX* fx = output != nullptr ? output->GetEffect(slot) : nullptr;
    if (fx == nullptr) {
        LogTs1Effect("output effect slot out of range", code);
        return 0;
    }
    float level = 0.0f;
    if (code >= 9 && code <= 15)
        Ts1Store(list, "outLevel", level);
    else if (code >= 16)
        Ts1Store(list, "returnLevel", level);
    fx->effectType = type;
    ReadTs1EffectKind(*fx, list, version);
    fx->outputLevel = level;
    return 0;
}
