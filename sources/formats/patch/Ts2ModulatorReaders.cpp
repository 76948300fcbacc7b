/*
 * Fills the parameter blocks of internal and external modulators from the attribute lists of a
 * text patch. ReadTs2IntMod and ReadTs2ExtMod first pass the target lists to ReadTs2ModTargets,
 * which fills one assignment per list along with its table and curve. Then they walk the
 * modulator's own list, and the internal reader goes on to the reader of the kind element. Version
 * conversions come last, because they act on the targets, the rates and the version already read.
 * The readers return how many pairs they used and mostly leave a field alone when its pair is
 * absent.
 */
#include "formats/patch/Ts2ModulatorReaders.h"

#include "engine/parameters/ModTargetNameRegistry.h"
#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParModKinds.h"
#include "formats/patch/LegacyValueConversions.h"
#include "formats/patch/Ts2EffectReaders.h"
#include "formats/patch/Ts2ObjectReaders.h"
#include "gp/LogChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// "<letter><number>" as sscanf reads it; the number clamped to 0..last.
bool Ts2IndexedName(const char* name, char letter, int32_t last, int32_t& index)
{
    // A key such as "tableActive" or "curveActive" shares its first letter with the indexed keys;
    // it is turned away further down because no digit follows that letter.
    if (name == nullptr || name[0] != letter)
        return false;
    // Skips the same white space strtoll would skip, so the digit test below looks at the
    // character strtoll will start from.
    const char* digits = name + 1;
    while (*digits == ' ' || (*digits >= '\t' && *digits <= '\r'))
        ++digits;
    const char* p = digits;
    if (*p == '+' || *p == '-')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    // Text after the digits is ignored, so "t12ab" gives 12. Clamping happens in 64 bits before
    // narrowing: with a last index of 127, "t500" gives 127 and "t-3" gives 0. An index out of
    // range therefore lands on an end entry and is not dropped.
    const long long v = std::strtoll(digits, nullptr, 10);
    index = static_cast<int32_t>(std::clamp<long long>(v, 0, last));
    return true;
}

// Reads the text as a double and narrows it. The limit of 3.0e38 lies just under the largest
// float, about 3.4e38, so the cast cannot overflow to infinity. On failure out keeps its old
// value.
bool Ts2ModReal(const char* text, float& out)
{
    double v = 0.0;
    if (!ReadTs2Real(text, v) || std::fabs(v) > 3.0e38) {
        LogLegacyDrop("not a finite number", "value", text);
        return false;
    }
    out = static_cast<float>(v);
    return true;
}

// Old files kept an inverted target as a negative intensity, and the
// registry's flag one bit higher than today.
} // namespace

// Must run exactly once per block, after the targets are read. A second pass would find the
// intensities already positive and clear the inverted flags the first one set, and would clear the
// upward flags too, since the additive bit they are copied from is gone. Only entries below
// assignmentCount are converted.
void ConvertOldModTargets(BParModBase& block, bool bipolar)
{
    for (int32_t i = 0; i < block.assignmentCount; ++i) {
        BModAssignment& e = block.assignments[i];
        // The sign alone decides here: -0.4 becomes 0.4 with the inverted flag set, while 0.4
        // loses that flag even if the file's flags held it.
        if (e.intensity < 0.0f) {
            e.intensity = -e.intensity;
            e.flags |= BModAssignment::kFlagInverted;
        } else {
            e.flags &= static_cast<uint8_t>(~BModAssignment::kFlagInverted);
        }
        if ((e.flags & kTs2TargetAdditiveFlag) != 0)
            e.flags |= kTs2TargetUpwardFlag;
        else
            e.flags &= static_cast<uint8_t>(~kTs2TargetUpwardFlag);
        // The old bit can go only after it has been copied to the upward flag above.
        e.flags &= static_cast<uint8_t>(~kTs2TargetAdditiveFlag);
        // A bipolar source's table once spanned -1..1.
        if (bipolar && e.usesTable && e.table != nullptr && e.IsSourceActive()) {
            // Maps -1 to 0, 0 to 0.5 and 1 to 1. Only a table in use on an active source is
            // rescaled.
            auto* table = static_cast<BModTable*>(e.table.get());
            for (float& v : table->values)
                v = v * 0.5f + 0.5f;
        }
    }
}

// Reads one number into both halves of a note value: it becomes the unit, and sync is on only when
// it is above 1e-9. A pair holding 0 thus switches sync off, while an absent pair leaves unit and
// sync as they were.
bool Ts2ModNoteValue(Ts2PairScan& s, const char* name, BNoteValue& value)
{
    float v = 0.0f;
    if (!s.Real(name, v))
        return false;
    value.unit = v;
    value.synced = v > 1e-9f;
    return true;
}

// --- Targets, tables and curves

int32_t FillModTableValues(BModAssignment& entry, const Ts2AttrList& list, bool resetExisting)
{
    // The table is fetched only at the first usable value, so a list without table keys leaves the
    // entry untouched and returns 0.
    BModTable* table = nullptr;
    int32_t used = 0;
    int32_t previous = -1;
    for (const Ts2Attr& pair : list.attrs) {
        int32_t index = 0;
        if (!Ts2IndexedName(pair.name, 't', BModTable::kSize - 1, index))
            continue;
        float value = 0.0f;
        if (!Ts2ModReal(pair.value, value))
            continue;
        // With resetExisting, values left from an earlier use are cleared once, before the first
        // write. Without it the values given are laid over the old ones.
        if (table == nullptr) {
            const bool existed = entry.table != nullptr;
            entry.UseTable();
            table = static_cast<BModTable*>(entry.table.get());
            if (existed && resetExisting)
                table->Reset();
        }
        // Pairs are taken in list order. With t0 = 0 and t4 = 1 the step is 0.25, and entries 1 to
        // 3 become 0.25, 0.5 and 0.75; the loop starts at the previous index and only rewrites its
        // own value there. An index at or below the previous one is stored without filling.
        // Entries before the first and after the last index given keep what the table held.
        table->values[index] = value;
        // The steps between two values given run in a straight line.
        if (previous >= 0 && index > previous + 1) {
            const float step = (value - table->values[previous]) / static_cast<float>(index - previous);
            float running = table->values[previous];
            for (int32_t k = previous; k < index; ++k) {
                table->values[k] = running;
                running += step;
            }
        }
        previous = index;
        ++used;
    }
    return used;
}

int32_t ReadTs2ModTable(BParModBase& block, const Ts2AttrList& list, int32_t entry)
{
    if (entry < 0 || entry >= BParModBase::kMaxAssignments)
        return 0;
    BModAssignment& e = block.assignments[entry];
    int32_t used = FillModTableValues(e, list, true);
    // Without a single table value there may be no table to switch on or off, so "tableActive"
    // alone has no effect and is not counted.
    if (used == 0)
        return 0;
    // A table with values but no "tableActive" pair counts as active; of several such pairs the
    // last one decides.
    uint8_t active = 1;
    for (const Ts2Attr& pair : list.attrs)
        if (pair.name != nullptr && std::string_view(pair.name) == "tableActive") {
            active = ReadTs2Flag(pair.value) ? 1 : 0;
            ++used;
        }
    auto* table = static_cast<BModTable*>(e.table.get());
    table->active = active;
    e.shapeChanged = 1;
    return used;
}

int32_t ReadTs2ModCurve(BParModBase& block, const Ts2AttrList& list, int32_t entry)
{
    if (entry < 0 || entry >= BParModBase::kMaxAssignments)
        return 0;
    BModAssignment& e = block.assignments[entry];
    BModCurve* curve = nullptr;
    int32_t used = 0;
    uint8_t active = 1;
    for (const Ts2Attr& pair : list.attrs) {
        int32_t index = 0;
        int32_t field = -1;
        // Tries the letters x, y and c in turn; the letter that matches picks the coordinate, and
        // index then holds the point number.
        for (int32_t f = 0; f < 3 && field < 0; ++f)
            if (Ts2IndexedName(pair.name, "xyc"[f], BModCurve::kMaxPoints - 1, index))
                field = f;
        if (field >= 0) {
            float value = 0.0f;
            if (!Ts2ModReal(pair.value, value))
                continue;
            // The curve is set up and reset at the first usable coordinate, so a list without any
            // leaves the entry as it was. Later coordinates must not reset it again, or they would
            // wipe the points already read.
            if (curve == nullptr) {
                e.UseCurve();
                curve = static_cast<BModCurve*>(e.curve.get());
                curve->Reset();
            }
            // The count grows to cover the highest point named: "x3" alone makes it at least 4,
            // and points 0 to 2 then keep their reset values.
            curve->pointCount = std::max(curve->pointCount, index + 1);
            BModCurve::Point& p = curve->points[index];
            (field == 0 ? p.x : field == 1 ? p.y : p.c) = value;
            ++used;
        } else if (pair.name != nullptr && std::string_view(pair.name) == "curveActive") {
            active = ReadTs2Flag(pair.value) ? 1 : 0;
            ++used;
        }
    }
    // As with tables, "curveActive" alone creates nothing and returns 0.
    if (curve == nullptr)
        return 0;
    curve->active = active;
    e.shapeChanged = 1;
    return used;
}

int32_t ReadTs2ModTargets(BParModBase& block, const Ts2Targets& targets)
{
    int32_t used = 0;
    for (const auto& list : targets) {
        if (list == nullptr)
            continue;
        const char* indexText = list->Find("index");
        // A list without an index gets -1 and fails the range check. The check runs on the 64-bit
        // number, so a huge index cannot wrap into the valid range when it is narrowed.
        const int64_t number = indexText != nullptr ? std::strtoll(indexText, nullptr, 10) : -1;
        if (number < 0 || number >= BParModBase::kMaxAssignments) {
            LogLegacyDrop("target index out of range", "index", indexText);
            continue;
        }
        const int32_t entry = static_cast<int32_t>(number);
        BModAssignment& e = block.assignments[entry];
        std::string name;
        std::string target;
        uint16_t version = 0;
        used += Ts2PairScan::Walk(*list, [&](Ts2PairScan& s) {
            s.Any("index");
            if (s.Text("target", target)) {
                int32_t id = 0;
                bool additive = true;
                // Target id 0 counts as unknown. In that case the entry keeps its former target
                // kind and additive flag, and the rest of the list is still read.
                if (LookupModTargetId(target, id, additive) && id != 0) {
                    e.targetKind = id;
                    if (additive)
                        e.flags |= kTs2TargetAdditiveFlag;
                    else
                        e.flags &= static_cast<uint8_t>(~kTs2TargetAdditiveFlag);
                } else {
                    LogLegacyDrop("unknown target", "target", target.c_str());
                }
            }
            s.Real("intensity", e.intensity);
            s.Int("slotIdx", e.shapeReference);
            // This pair sets the flags as a whole, which is why the mark for a given intensity is
            // added only after the walk.
            s.Int("flags", e.flags);
            s.Int("smoothingCoef", e.option699);
            s.Int("targetObjIdx", e.qualifier);
            s.Text("name", name);
            s.Version(version);
            s.Flag("tableOpen", e.storedFlag);
        });
        // The name is assigned even when the list holds no "name" pair, so a name the entry had
        // before does not survive.
        block.assignmentNames[entry] = name;
        // The intensity read is the user's: no default replaces it later.
        e.flags |= BModAssignment::kFlagDefaultIntensityGiven;
        used += ReadTs2ModTable(block, *list, entry);
        used += ReadTs2ModCurve(block, *list, entry);
        // The list read last sets the count: index 4 leaves 5 assignments. The conversions of
        // older versions loop up to this count, so it has to stand before they run.
        block.assignmentCount = std::clamp(entry + 1, 0, BParModBase::kMaxAssignments);
    }
    return used;
}

// --- Kinds

int32_t ReadTs2Lfo(BParLFO& l, const Ts2AttrList& list, uint16_t& version)
{
    static const Ts2PairScan::Word kWaves[] = {{"sine", 0},   {"rectangle", 1}, {"triangle", 2},
                                               {"sawtooth", 3}, {"random", 4},   {"multi", 5}};
    // All wave levels are read whichever waveform is chosen. The version comes in holding the
    // caller's default and goes back to the caller, which makes the conversions; nothing is
    // converted here.
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Choice("type", kWaves, std::size(kWaves), l.waveform);
        s.Version(version);
        s.Real("delay", l.values[BParLFO::FadeIn]);
        s.Real("frequency", l.values[BParLFO::Freq]);
        s.Real("pulseWidth", l.values[BParLFO::PW]);
        s.Real("startPhase", l.values[BParLFO::Phase]);
        s.Flag("normalizeMultiLFO", l.option673);
        Ts2ModNoteValue(s, "noteValue_frequency", l.freqSync);
        Ts2ModNoteValue(s, "noteValue_delay", l.fadeInSync);
        s.Real("levelSine", l.values[BParLFO::Sine]);
        s.Real("levelRectangle", l.values[BParLFO::Rect]);
        s.Real("levelTriangle", l.values[BParLFO::Tri]);
        s.Real("levelSawtooth", l.values[BParLFO::Saw]);
        s.Real("levelRandom", l.values[BParLFO::Rand]);
    });
    return consumed;
}

int32_t ReadTs2Envelope(BParEnv& env, const Ts2AttrList& list, uint16_t& version)
{
    static const Ts2PairScan::Word kTypes[] = {{"ahdsr", BParEnv::kAHDSR}, {"zq3", BParEnv::kZQ3}, {"dbd", BParEnv::kDBD}};
    // Stage keys without leading zeros, made once.
    struct StageNames {
        // The names are built once, in a function-local static, since the walk below asks for
        // three keys per stage and needs them as C strings.
        std::string time[BParEnv_ZQ3::kMaxStages], level[BParEnv_ZQ3::kMaxStages], slope[BParEnv_ZQ3::kMaxStages];
        StageNames()
        {
            for (int32_t i = 0; i < BParEnv_ZQ3::kMaxStages; ++i) {
                time[i] = "time" + std::to_string(i);
                level[i] = "level" + std::to_string(i);
                slope[i] = "slope" + std::to_string(i);
            }
        }
    };
    static const StageNames kStages;
    BParEnv_AHDSR& a = env.ahdsr;
    BParEnv_DBD& d = env.dbd;
    BParEnv_ZQ3& z = env.zq3;
    // Without a version the envelope reads as current.
    version = 0x0090;
    uint8_t noteOffLess = a.option681 != 0 ? 1 : 0;
    // The block keeps the loop end (the sustain stage) in stageIndex, the loop start in value.
    int64_t releaseEnd = z.lastStage;
    // The three stage numbers are held in 64-bit locals, so they can be range-checked before
    // narrowing. They start from the block's own values, so an absent pair writes the same number
    // back.
    int64_t loopStart = z.value;
    int64_t loopEnd = z.stageIndex;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        // The type only selects the envelope in use. Keys of all three types are read into their
        // own blocks regardless, so an "ahdsr" element with a "decay1" pair still sets the
        // decay-break-decay block.
        s.Choice("type", kTypes, std::size(kTypes), env.envelopeType);
        s.Version(version);
        s.Real("atkCurving", a.values[BParEnv_AHDSR::Curve]);
        s.Real("attack", a.values[BParEnv_AHDSR::Attack]);
        s.Real("decay", a.values[BParEnv_AHDSR::Decay]);
        s.Real("hold", a.values[BParEnv_AHDSR::Hold]);
        s.Real("release", a.values[BParEnv_AHDSR::Release]);
        s.Real("sustain", a.values[BParEnv_AHDSR::Sustain]);
        s.Flag("noteOffLessMode", noteOffLess);
        Ts2ModNoteValue(s, "notevalue_attack", a.attackSync);
        Ts2ModNoteValue(s, "notevalue_decay", a.decaySync);
        Ts2ModNoteValue(s, "notevalue_hold", a.holdSync);
        Ts2ModNoteValue(s, "notevalue_release", a.releaseSync);
        s.Real("decay1", d.values[BParEnv_DBD::Decay1]);
        s.Real("break", d.values[BParEnv_DBD::Break]);
        s.Real("decay2", d.values[BParEnv_DBD::Decay2]);
        Ts2ModNoteValue(s, "notevalue_decay1", d.decay1Sync);
        Ts2ModNoteValue(s, "notevalue_decay2", d.decay2Sync);
        s.Int("releaseEnd", releaseEnd);
        s.Int("loopStart", loopStart);
        s.Int("loopEnd", loopEnd);
        for (int32_t i = 0; i < BParEnv_ZQ3::kMaxStages; ++i) {
            s.Real(kStages.time[i].c_str(), z.times[i]);
            s.Real(kStages.level[i].c_str(), z.levels[i]);
            s.Real(kStages.slope[i].c_str(), z.curves[i]);
        }
        Ts2ModNoteValue(s, "notevalue_grid", z.gridSync);
    });
    a.option681 = noteOffLess;
    // Stages index the 32 of the table; the loop points may be -1, no loop.
    const auto stage = [](int64_t v, int64_t lowest, int32_t& field, const char* name) {
        // A number outside the range leaves the field unchanged: 32 is refused for all three, and
        // -1 is accepted for the loop points but not for releaseEnd.
        if (v < lowest || v >= BParEnv_ZQ3::kMaxStages) {
            const std::string text = std::to_string(v);
            LogLegacyDrop("stage out of range", name, text.c_str());
            return;
        }
        field = static_cast<int32_t>(v);
    };
    stage(releaseEnd, 0, z.lastStage, "releaseEnd");
    stage(loopStart, -1, z.value, "loopStart");
    stage(loopEnd, -1, z.stageIndex, "loopEnd");
    return consumed;
}

int32_t ReadTs2StepModulator(BParArp& arp, const Ts2AttrList& list, uint16_t& version)
{
    static const Ts2PairScan::Word kTypes[] = {{"_32step", 0}};
    static const struct StepNames {
        std::string name[BParArp::kMaxSteps];
        StepNames()
        {
            for (int32_t i = 0; i < BParArp::kMaxSteps; ++i)
                name[i] = "step_" + std::to_string(i);
        }
    } kSteps;
    arp.mode = 0;
    // The count is read into a local, so a number outside 1..kMaxSteps never reaches the block.
    int32_t steps = arp.stepCount;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Choice("type", kTypes, std::size(kTypes), arp.mode);
        s.Version(version);
        s.Flag("snapTo12", arp.option684);
        s.Int("numSteps", steps);
        s.Flag("singleTrigger", arp.flag);
        for (int32_t i = 0; i < BParArp::kMaxSteps; ++i)
            s.Real(kSteps.name[i].c_str(), arp.steps[i]);
        s.Real("frequency", arp.rate);
        Ts2ModNoteValue(s, "noteValue_frequency", arp.rateSync);
    });
    // A "numSteps" of 0 is logged and the former count stays. Step values beyond the count are
    // stored all the same.
    if (steps >= 1 && steps <= BParArp::kMaxSteps)
        arp.stepCount = steps;
    else
        LogLegacyDrop("step count out of range", "numSteps", std::to_string(steps).c_str());
    return consumed;
}

int32_t ReadTs2EnvFollower(BParEnvF& f, const Ts2AttrList& list, bool olderCurve)
{
    uint16_t version = f.revision;
    // The speed waits in a local until the walk is over, because its conversion depends on the
    // version, which is sure to be known only then.
    float speed = 0.0f;
    bool speedRead = false;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Any("type");
        s.Version(version);
        s.Real("attack", f.values[BParEnvF::Attack]);
        s.Real("decay", f.values[BParEnvF::Decay]);
        s.Real("gain", f.values[BParEnvF::Gain]);
        if (s.Real("adaptionSpeed", speed))
            speedRead = true;
    });
    // Without the pair the block keeps its default unconverted. Speeds of zero or less are stored
    // as read, since they have no logarithm.
    if (speedRead) {
        if ((olderCurve || version < 0x0060) && speed > 0.0f)
            LegacyDecibels(speed);
        f.values[BParEnvF::Adapt] = speed;
    }
    return consumed;
}

int32_t ReadTs2Glide(BParGlide& g, const Ts2AttrList& list)
{
    static const Ts2PairScan::Word kTypes[] = {{"speed", BParGlide::kSpeed}, {"time", BParGlide::kTime}};
    // Read so that the pair is recognised; no glide value depends on it.
    uint16_t version = 0;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Choice("type", kTypes, std::size(kTypes), g.mode);
        s.Version(version);
        s.Real("coef", g.values[BParGlide::Speed]);
        Ts2ModNoteValue(s, "notevalue_coef", g.speedSync);
    });
    return consumed;
}

// --- Modulators

int32_t ReadTs2IntMod(BParInternalMod& m, const Ts2Targets* targets, const Ts2AttrList& list,
                      const Ts2AttrList* kind)
{
    // Targets come first because the pitch scaling, ConvertOldModTargets and the labels further
    // down all work on the filled assignments.
    int32_t used = targets != nullptr ? ReadTs2ModTargets(m, *targets) : 0;
    // The slot reset's version: a modulator without one is read as current.
    uint16_t version = 0x0081;
    // Frequency, pulse width and synced rate are kept in locals because only older LFOs and step
    // modulators take them from the modulator's list; for newer ones the kind element's own values
    // stand.
    float frequency = 0.0f;
    float pulseWidth = 0.0f;
    BNoteValueFreq rate(kModRateMinimum, kModRateMaximum);
    rate.Reset();
    rate.unit = 1.0f;
    rate.synced = false;
    uint8_t routersOpen = 0, simulateVolume = 0;
    int32_t classId = 0;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Flag("routersOpen", routersOpen);
        Ts2ModNoteValue(s, "noteValue_frequency", rate);
        s.Flag("bypass", m.bypassed);
        s.Flag("retrigger", m.retrigger);
        s.Any("legacyVolumeEnvBehaviour");
        s.Int("classID", classId);
        s.Text("name", m.name);
        s.Real("frequency", frequency);
        s.Real("pulseWidth", pulseWidth);
        s.Flag("simulateTs2DFDVolModulation", simulateVolume);
        s.Version(version);
    });
    used += consumed;
    // The versions read decide the conversions made once the program is read.
    m.revision = version;
    // Without a kind element the modulator kind, the target flags and the names stay as read, and
    // no conversion runs.
    if (kind == nullptr)
        return used;
    // Passed on to ConvertOldModTargets, where it decides whether tables are rescaled. It stays
    // false for the envelope follower and for envelopes other than decay-break-decay.
    bool bipolar = false;
    switch (kind->number) {
    case kTs2KindLFO: {
        m.modulatorKind = BParInternalMod::kLFO;
        BParLFO& lfo = m.lfo;
        uint16_t lfoVersion = lfo.revision;
        used += ReadTs2Lfo(lfo, *kind, lfoVersion);
        // The LFO element's own version decides, not the modulator's. The assignments follow
        // ReadTs2Lfo so that they replace whatever that call stored as rate and pulse width.
        if (lfoVersion < 0x0060) {
            // The rate stood on the modulator then.
            lfo.values[BParLFO::Freq] = frequency;
            lfo.values[BParLFO::PW] = pulseWidth;
            lfo.freqSync.synced = rate.synced;
            lfo.freqSync.unit = rate.unit;
        }
        // Set after the read, so in these versions a "normalizeMultiLFO" pair in the file has no
        // say.
        if (lfoVersion < 0x0070)
            lfo.option673 = true;
        m.ConvertLegacyModulatorPhase(lfoVersion);
        bipolar = true;
        break;
    }
    case kTs2KindEnvelope:
        m.modulatorKind = BParInternalMod::kEnvelope;
        // The block's revision is passed by reference, so the envelope's version is stored there
        // directly.
        used += ReadTs2Envelope(m.env, *kind, m.env.ahdsr.revision);
        // The scaling below goes by the modulator's version, not the envelope's, and touches only
        // assignments of target kind 6: an intensity of 0.9 becomes about 0.3.
        if (m.env.envelopeType == BParEnv::kDBD) {
            bipolar = true;
            // Pitch moved three times as far in older decay-break-decay envelopes.
            if (version < 0x0070)
                for (int32_t i = 0; i < m.assignmentCount; ++i)
                    if (m.assignments[i].targetKind == 6)
                        m.assignments[i].intensity *= 0.33333334f;
        }
        break;
    case kTs2KindEnvFollow:
        m.modulatorKind = BParInternalMod::kEnvelopeFollower;
        used += ReadTs2EnvFollower(m.envFollower, *kind);
        break;
    case kTs2KindArpegg: {
        m.modulatorKind = BParInternalMod::kStepModulator;
        uint16_t stepVersion = m.arp.revision;
        used += ReadTs2StepModulator(m.arp, *kind, stepVersion);
        m.arp.revision = stepVersion;
        // As with the LFO, the step element's version decides: at 0x0070 the modulator's rate
        // replaces the one just read, from 0x0080 on the element's own rate stays.
        if (stepVersion < 0x0080) {
            m.arp.rate = frequency;
            m.arp.rateSync.synced = rate.synced;
            m.arp.rateSync.unit = rate.unit;
        }
        bipolar = true;
        break;
    }
    case kTs2KindGlide:
        m.modulatorKind = BParInternalMod::kGlide;
        used += ReadTs2Glide(m.glide, *kind);
        bipolar = true;
        break;
    // An unknown kind leaves before any conversion; the pairs used so far are still counted.
    default: return used;
    }
    // An element without a version pair has kept 0x0081 and ends here too, so its targets are not
    // converted.
    if (version >= 0x0080) {
        // The names the file holds stand.
        m.labelCache.prefixDirty = false;
        m.labelCache.labelDirty = 0;
        return used;
    }
    ConvertOldModTargets(m, bipolar);
    // Older modulators were named after their kind and targets ("LFO_SINE_CUTOFF").
    const bool automaticName = m.labelCache.prefixDirty;
    // The flag was copied before this call, so the choice of name does not depend on what building
    // the labels does to the cache.
    const auto labels = m.BuildTargetLabels();
    if (automaticName)
        m.name = m.labelCache.prefix;
    // An entry with an empty label keeps the name read from the file.
    for (int32_t i = 0; i < BParModBase::kMaxAssignments; ++i)
        if (!labels[i].empty())
            m.assignmentNames[i] = labels[i];
    return used;
}

int32_t ReadTs2ExtMod(BParExternalMod& m, const Ts2Targets* targets, const Ts2AttrList& list)
{
    static const Ts2PairScan::Word kClasses[] = {{"extMod", BParExternalMod::kSource},
                                                 {"zenvMod", BParExternalMod::kOtherClass}};
    // The numbers are the stored source codes, not positions in the list: they jump from 4 to 7,
    // so a new word needs its code written out.
    static const Ts2PairScan::Word kSources[] = {
        {"pitchBend", 1}, {"polyAfterTouch", 2}, {"monoAfterTouch", 3}, {"midiCC", 4},
        {"keyPos", 7},    {"velocity", 8},       {"releaseVelocity", 9}, {"rlsTrigCounter", 10},
        {"constVal", 11}, {"randomValUni", 12},  {"randomValBi", 13}};
    int32_t used = targets != nullptr ? ReadTs2ModTargets(m, *targets) : 0;
    m.sourceClass = BParExternalMod::kSource;
    // Stands when the list has no version pair, and is high enough to skip the conversions below.
    uint16_t version = 0x0102;
    float delay = 0.0f;
    int32_t controller = m.controllerNumber;
    int32_t initial = m.storedValue;
    uint8_t bypass = 0, simulateTime = 0;
    int32_t classId = 0;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Choice("type", kClasses, std::size(kClasses), m.sourceClass);
        s.Choice("source", kSources, std::size(kSources), m.sourceKind);
        s.Int("ccNumber", controller);
        s.Flag("bypass", bypass);
        s.Any("legacyStatModBehaviour");
        s.Flag("simulateTs2EnvTimeModulation", simulateTime);
        s.Int("classID", classId);
        s.Text("name", m.name);
        s.Real("delay", delay);
        s.Int("initialValue", initial);
        s.Version(version);
    });
    used += consumed;
    m.revision = version;
    // Both stored as the format's 8 and 16 bits.
    m.controllerNumber = controller & 0xFF;
    // Narrowing keeps the low 16 bits, so 40000 becomes -25536 and is then treated as negative
    // below.
    m.storedValue = static_cast<int16_t>(initial);
    if (version < 0x0100) {
        // Turns a percentage into the 0..127 range, rounding down: 50 gives 6350 / 100 = 63, and
        // 100 gives 127. The product is cut to 16 bits before the division, so the result holds
        // for values up to 258. Negative values pass through to the loop below.
        if (m.storedValue >= 0)
            m.storedValue = static_cast<int16_t>(m.storedValue * 127) / 100;
        // The bipolar sources are pitchBend (1), keyPos (7) and randomValBi (13).
        const bool bipolar = m.sourceKind == 1 || m.sourceKind == 7 || m.sourceKind == 13;
        // In these versions one delay on the modulator serves all its targets. The loop writes it
        // over each target's own "smoothingCoef", whole and limited to 16 bits: 12.9 gives 12, -5
        // gives 0 and 70000 gives 65535.
        const auto smoothing = static_cast<int64_t>(std::trunc(delay));
        // Has to come before the loop, which tests the upward flag that this call derives from the
        // old additive bit.
        ConvertOldModTargets(m, bipolar);
        for (int32_t i = 0; i < m.assignmentCount; ++i) {
            BModAssignment& e = m.assignments[i];
            e.option699 = static_cast<uint16_t>(std::clamp<int64_t>(smoothing, 0, 0xFFFF));
            // Target kind 21 counts here only when its upward flag is clear.
            const bool intensityTarget = e.targetKind == 21 && (e.flags & kTs2TargetUpwardFlag) == 0;
            // One matching target is enough to raise a negative stored value to 0, and this
            // changes the value of the whole modulator. With no such target the negative value
            // stays.
            if (m.storedValue < 0 && ((e.targetKind >= 103 && e.targetKind <= 127) || intensityTarget))
                m.storedValue = 0;
        }
        // Older sources were named after the source and their first target ("VEL_VOLUME").
        if (std::optional<std::string> label = m.MakeLabel())
            m.name = *label;
    } else {
        // The name read from the file stands, so no label is to be built over it.
        m.labelDirty = false;
    }
    return used;
}
