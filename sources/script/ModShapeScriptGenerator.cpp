/*
 * Builds the text of a modulation script from a settings struct, and can also write the same curve
 * straight into a program state's table. The modulate block is nested step by step as text: signal
 * or table lookup, scale factor, polarity handling, optional smoothing, then an output line picked
 * by target id. The target predicates steer both the nesting and the output line, so moving an id
 * between them can change both. Nothing is kept between calls.
 */
#include "script/ModShapeScriptGenerator.h"

#include "script/ModulationExpression.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

bool InRange(int32_t id, int32_t low, int32_t high) { return id >= low && id <= high; }

// Id 21 belongs here while its option bit is clear; with the bit set it reaches its own branch in
// WriteOutputLine.
bool IsLevelTarget(const ModShapeScriptSettings& s)
{
    const int32_t id = s.targetId;
    return id == 2 || id == 62 || InRange(id, 103, 127) || InRange(id, 174, 177) || id == 179 ||
           InRange(id, 181, 182) || InRange(id, 186, 193) || (id == 21 && !s.targetOptionBit);
}

bool IsBipolarTarget(int32_t id)
{
    static constexpr int32_t kIds[] = {3, 6, 7, 8, 11, 12, 13, 14, 15, 17, 22, 23, 36, 39, 42, 86, 89, 98, 99, 100, 166, 184};
    for (int32_t k : kIds)
        if (k == id)
            return true;
    return false;
}

bool IsLogarithmicTarget(int32_t id)
{
    return InRange(id, 27, 32) || id == 34 || id == 35 || id == 37 || id == 38 || id == 40 || id == 41 ||
           InRange(id, 50, 51) || InRange(id, 69, 78) || InRange(id, 92, 93) || InRange(id, 131, 162);
}

bool IsTimeTarget(int32_t id) { return InRange(id, 196, 203); }

bool IsExternal(const ModShapeScriptSettings& s) { return s.sourceIndex >= ModShapeScriptSettings::kFirstExternalSource; }

// The flag is tested along with the type because envelopeType defaults to kAhdsr, so a source that
// is no envelope would otherwise pass as one.
bool IsInternalEnvelope(const ModShapeScriptSettings& s, int32_t type)
{
    return !IsExternal(s) && s.sourceIsEnvelope && s.envelopeType == type;
}

std::string ScaleSuffix(const ModShapeScriptSettings& s)
{
    const int32_t id = s.targetId;
    std::string suffix;
    if (id == 34 || id == 35 || id == 37 || id == 38 || id == 40 || id == 41)
        suffix = " * 0.5";
    else if (id == 36 || id == 39 || id == 42)
        suffix = " * 0.666666666666667";
    // Ids 6 and 14 have no factor yet, so replacing the suffix loses nothing; for id 34 the
    // factors stack as " * 0.5 * 3.0".
    if (IsInternalEnvelope(s, ModShapeScriptSettings::kDbd))
        suffix = (id == 6 || id == 14) ? " * 9.0" : suffix + " * 3.0";
    return suffix;
}

void WriteOutputLine(const ModShapeScriptSettings& s, const std::string& x, std::string& text)
{
    const int32_t id = s.targetId;
    if (IsLevelTarget(s)) {
        std::string a = "$in";
        std::string p;
        std::string c;
        if (IsExternal(s) && s.sourceOptionFlag) {
            if (id == 174 || id == 175) {
                a = "fconv_u2n_env_a($in)";
                p = "fconv_n2u_env_a";
                c = "fcubic";
            } else if (id == 176 || id == 177 || id == 181 || id == 182) {
                a = "fconv_u2n_env_d($in)";
                p = "fconv_n2u_env_d";
                c = "fcubic";
            }
        }
        if (id == 2 || InRange(id, 103, 127)) {
            if (IsExternal(s) && InRange(s.externalKind, 7, 13))
                c = "fcubic";
            const bool envelopeWithOption = (IsInternalEnvelope(s, ModShapeScriptSettings::kAhdsr) ||
                                             IsInternalEnvelope(s, ModShapeScriptSettings::kFlex)) &&
                                            s.sourceOptionFlag;
            // Here intensity is a direct factor, so 0 gives 0, whereas the general form below then
            // leaves the gain at 1.
            if (envelopeWithOption) {
                text += fmt::format("    $out := {}({} * {}({}) * $intensity)\n", p, a, c, x);
                return;
            }
        }
        // Intensity blends the gain between 1 and x: x = 0.25 at intensity 0.5 gives 0.625, which
        // fcubic, if present, then cubes.
        text += fmt::format("    $out := {}({} * {}(1.0 - (1.0 - ...\n         {}) * $intensity))\n", p, a, c, x);
    } else if (id == 21) {
        text += fmt::format("    $out := 1.0 - (1.0 - $in) * ...\n            (1.0 -  {} * $intensity)\n", x);
    } else if (IsTimeTarget(id) && !IsBipolarTarget(id)) {
        text += fmt::format("    $out := fcubic(1.0 - (1.0 - ...\n         {}) * $intensity)\n", x);
    } else if (id == 184 || InRange(id, 131, 162)) {
        text += fmt::format("    $out := $in * {} * $intensity\n", x);
    } else {
        text += fmt::format("    $out := $in + {} * $intensity\n", x);
    }
}

} // namespace

void GenerateModulationShapeScript(const ModShapeScriptSettings& s, std::string& text)
{
    text.clear();
    text.reserve(s.curve != nullptr ? 4096 : 512);
    text += "on init\n";
    if (s.curve != nullptr) {
        text += "  make_table($c)\n";
        // Runs once more than there are values: entry 128 repeats value 127, because
        // EvalTableLookup reads entry i + 1 even at i = 127.
        for (int32_t i = 0; i <= ModShapeScriptSettings::kCurveValues; ++i) {
            const float raw = s.curve[i < ModShapeScriptSettings::kCurveValues ? i : i - 1];
            // The table write keeps -1..1 (NaN as 0) of what it is given; limited
            // here, a value of 1e9 or more, whose "%.9g" form the language does
            // not read, no longer spoils the whole script.
            const float v = std::isnan(raw) ? 0.0f : std::clamp(raw, -1.0f, 1.0f);
            static_assert(ModShapeScriptSettings::kCurveRegister == 2, "the table lines write $c");
            text += fmt::format("  $c[{}] := {:.9g}\n", i, v);
        }
    }
    text += "end on\n\n";
    // The very low $b marks a fresh note: the smoothing code finds it below -1.0e5 and starts at
    // the current value instead of gliding there.
    text += s.smoothing != 0 ? "on note\n  $b := -1.0e6\nend on\n\n" : "on note\n  has_tail(0)\nend on\n\n";

    const std::string suffix = ScaleSuffix(s);
    const std::string range =
        IsInternalEnvelope(s, ModShapeScriptSettings::kDbd) && s.sourceOptionFlag ? "" : "frange_uni";
    const bool shaped = IsLogarithmicTarget(s.targetId) || IsBipolarTarget(s.targetId);

    // A table lookup limits its input to 0..1, so a bipolar signal is first mapped there (-1 to 0,
    // 0 to 0.5); shaped targets need the result turned back to -1..1.
    std::string e;
    if (s.curve == nullptr)
        e = "$signal";
    else if (IsExternal(s) && s.externalKind == 7)
        e = "frange_bi(ftable($c, (($signal * 12.0) + 60.0) / 127.0))";
    else if (s.sourceBipolar)
        e = shaped ? fmt::format("frange_bi(ftable($c, {}($signal)))", range) : fmt::format("ftable($c, {}($signal))", range);
    else
        e = "ftable($c, $signal)";
    e += suffix;

    // Inversion must fit the range: values around zero are negated, 0..1 values become 1 - x.
    // Negating before frange_uni agrees with this: 0.5 becomes -0.5, then 0.25, the same as 1 -
    // 0.75.
    std::string x;
    if (shaped)
        x = fmt::format("fcinv_neg({})", e);
    else if (s.sourceBipolar)
        x = s.curve != nullptr ? fmt::format("fcinv_flip({})", e) : fmt::format("{}(fcinv_neg({}))", range, e);
    else
        x = fmt::format("fcinv_flip({})", e);

    text += "on modulate\n";
    const double d = std::fabs(static_cast<double>(s.smoothing)) * 0.00003125 * s.sampleRate;
    if (s.smoothing < 0) {
        // Rounds to the nearest whole step: smoothing -100 at 44100 gives d = 137.8125 and 34
        // steps.
        const int64_t steps = static_cast<int64_t>(d * 0.25 + 0.5);
        // $a counts the steps left and $d holds the increment. The slope is worked out anew when
        // $a falls below 1, so a ramp under way does not bend towards a changed target.
        text += fmt::format("  if($b < -1.0e5)\n    $b := {}\n    $a := 0.0\n    $d := 0.0\n  end if\n\n"
                            "  if(fabs(({}) - $b) >= 1.0e-5)\n    if($a < 1.0)\n      $a := {}.0\n"
                            "      $d := (({}) - $b) / $a\n    end if\n    $a := $a - 1.0\n    has_tail(1)\n"
                            "  else\n    $d := 0.0\n    $a := 0.0\n    has_tail(0)\n  end if\n\n  $b := $b + $d\n\n",
                            x, x, steps, x);
        x = "$b";
    } else if (s.smoothing > 0) {
        // For a steady target this leaves about 1 % of the distance after d runs; d = 137.8125
        // gives k of about 0.0329.
        const float k = static_cast<float>(1.0 - std::exp(-4.605170185988092 / d));
        text += fmt::format("  if($b < -1.0e5)\n    $b := {}\n  else\n    $a := ({}) - $b\n"
                            "    if(fabs($a) < 1.0e-5)\n      has_tail(0)\n    else\n      $b := $b + $a * {:.9g}\n"
                            "      has_tail(1)\n    end if\n\n  end if\n\n",
                            x, x, k);
        x = "$b";
    }
    WriteOutputLine(s, x, text);
    text += "end on\n\n";
}

// The curve must not be null. Raw values can be passed because StoreTableValue limits them.
void StoreModShapeCurve(const float* curve, ModProgramState& state)
{
    constexpr int32_t reg = ModShapeScriptSettings::kCurveRegister;
    for (int32_t i = 0; i <= ModShapeScriptSettings::kCurveValues; ++i)
        state.StoreTableValue(reg, i, curve[i < ModShapeScriptSettings::kCurveValues ? i : i - 1]);
}
