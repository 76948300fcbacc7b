/*
 * Builds one array of parameter descriptors indexed by id and answers lookups on it: labels,
 * defaults, ranges, modulation kinds and text in both directions. The rows are written as a sparse
 * list, which BuildTable spreads over the array at compile time, leaving empty entries at the ids
 * between the groups. Lookups go through Get or HasRow, so an id outside the array never indexes
 * it, and a temporary ParameterControl works out positions and lower ends. The array is shared
 * mutable state: SetParameterDefault writes into it without a lock, so those writes must be over
 * before other threads read.
 */
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterControl.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parameters/ValueDisplay.h"
#include "engine/parameters/ValueScaling.h"

#include <array>
#include <cmath>

namespace
{
using namespace ValueScaling;
using namespace ValueDisplay;

// Effect-backed texts: the effect's own conversion for one of its knobs.
using TapeText0 = EffectRangeText<EffectScale::Tape, 0>;
using TapeText1 = EffectRangeText<EffectScale::Tape, 1>;
using TapeText2 = EffectRangeText<EffectScale::Tape, 2>;
using TransientText0 = EffectRangeText<EffectScale::Transient, 0>;
using TransientText1 = EffectRangeText<EffectScale::Transient, 1>;
using TransientText2 = EffectRangeText<EffectScale::Transient, 2>;
using FbCompText0 = EffectRangeText<EffectScale::FeedbackComp, 0>;
using FbCompText1 = EffectRangeText<EffectScale::FeedbackComp, 1>;
using FbCompText2 = EffectRangeText<EffectScale::FeedbackComp, 2>;
using FbCompText3 = EffectRangeText<EffectScale::FeedbackComp, 3>;
using FbCompText4 = EffectRangeText<EffectScale::FeedbackComp, 4>;
using FbCompText5 = EffectRangeText<EffectScale::FeedbackComp, 5>;
using GraphicEqText0 = EffectRangeText<EffectScale::GraphicEq, 0>;
using GraphicEqText1 = EffectRangeText<EffectScale::GraphicEq, 1>;
using GraphicEqText3 = EffectRangeText<EffectScale::GraphicEq, 3>;
using GraphicEqText4 = EffectRangeText<EffectScale::GraphicEq, 4>;
using GraphicEqText5 = EffectRangeText<EffectScale::GraphicEq, 5>;
using GraphicEqText6 = EffectRangeText<EffectScale::GraphicEq, 6>;
using GraphicEqText7 = EffectRangeText<EffectScale::GraphicEq, 7>;
using GraphicEqText8 = EffectRangeText<EffectScale::GraphicEq, 8>;
using GraphicEqText9 = EffectRangeText<EffectScale::GraphicEq, 9>;
using GraphicEqText10 = EffectRangeText<EffectScale::GraphicEq, 10>;
using BusCompText0 = EffectRangeText<EffectScale::BusComp, 0>;
using BusCompText1 = EffectRangeText<EffectScale::BusComp, 1>;
using BusCompAttackText = SteppedEffectText<busAttackToText, busAttackFromText>;
using BusCompReleaseText = SteppedEffectText<busReleaseToText, busReleaseFromText>;
using BusCompRatioText = SteppedEffectText<busRatioToText, busRatioFromText>;
using PlateText0 = EffectRangeText<EffectScale::Plate, 0>;
using PlateText1 = EffectRangeText<EffectScale::Plate, 1>;
using PlateText9 = EffectRangeText<EffectScale::Plate, 9>;
using PlateText10 = EffectRangeText<EffectScale::Plate, 10>;
using QuorinText0 = EffectRangeText<EffectScale::Quorin, 0>;
using QuorinText5 = EffectRangeText<EffectScale::Quorin, 5>;
using QuorinText6 = EffectRangeText<EffectScale::Quorin, 6>;
using QuorinText7 = EffectRangeText<EffectScale::Quorin, 7>;
using EchoraText2 = EffectRangeText<EffectScale::Echora, 2>;
using EchoraText3 = EffectRangeText<EffectScale::Echora, 3>;
using EchoraText5 = EffectRangeText<EffectScale::Echora, 5>;
using EchoraText91 = EffectRangeText<EffectScale::Echora, 91>;
using EchoraText110 = EffectRangeText<EffectScale::Echora, 110>;
using EchoraText111 = EffectRangeText<EffectScale::Echora, 111>;
using FilterHighPassText = EffectRangeText<EffectScale::Filter, 0>;
using FilterLowPassText = EffectRangeText<EffectScale::FilterAlt, 1>;

// Short names for the bipolar column of the rows. The flag decides where the control's lower end
// lies: a Uni row is asked for its lowest value at 0, a Bi row at -1. The map does not decide it,
// as LinearMap serves both: row 4 is Uni and starts at 0, row 15 is Bi and starts at -1.
constexpr bool Uni = false;
constexpr bool Bi = true;

// Pairs a descriptor with its id, because the descriptor itself carries none. It must stay a plain
// aggregate: the rows are brace-initialised and read during constant evaluation.
struct Row
{
    // Becomes the array index in BuildTable, so it must lie from 0 to kCount - 1 and be used by
    // one row only.
    int32_t id;
    BParameterDescriptor descriptor;
};

// A typed number past the float range (or a formula that overflows on it)
// is refused like a text without a number, so no caller ever stores an
// infinity or a NaN.
template <class Text>
bool FiniteFromText(const char* text, float& value)
{
    // Parsed into a local first, since the text class may succeed with a value that is then
    // refused; the caller's variable must not have been overwritten by that time.
    float parsed = 0.0f;
    // The order matters: the number is looked at only after the parse has reported success. A
    // parse that succeeds with infinity or NaN counts as a failure here, which lets
    // ParseParameterText compare the result with its limits without a NaN case of its own.
    if (!Text::FromText(text, parsed) || !std::isfinite(parsed))
        return false;
    // Reached only with a finite number, so this is the single place where the caller's variable
    // changes.
    value = parsed;
    return true;
}

// One row per filled id: label, mapping, text, unit, bipolar, modulation
// target kind, default (stored-value units).
#define ROW(id, label, Map, Text, unit, bipolar, kind, def)                                                     \
    {id,                                                                                                        \
     {label, &Map::ToNormalized, &Map::FromNormalized, &Text::ToText, &FiniteFromText<Text>, unit, bipolar, kind, \
      def}}

// The order of the rows has no effect on lookups, since BuildTable places each by its id; keep ids
// unique, because a later row with the same id would silently replace the earlier one. Ids missing
// here, such as 17 to 19, become empty entries. The default must be in the units its map and text
// work with: row 396 stores 500.0 for a time shown in ms, row 397 stores 0.2. The last row skips
// the macro because it has no conversions whose addresses could be taken, yet it keeps its label,
// unit and bipolar flag.
constexpr Row kRows[] = {
    // Source modes
    ROW(2, "Smooth", LinearMap, PercentText, "%", Uni, 0, 1.0f),
    ROW(3, "Formant", BipolarMap, SemitoneText, "st.", Bi, 14, 0.0f),
    ROW(4, "Form", LinearMap, PercentText, "%", Uni, 11, 0.0f),
    ROW(5, "Position", LinearMap, PercentText, "%", Uni, 12, 0.0f),
    ROW(6, "Inharmonic", LinearMap, CentredPercentText, "%", Uni, 13, 0.5f),
    ROW(7, "Phase", LinearMap, PercentText, "%", Uni, 0, 0.0f),
    ROW(8, "Ph. Rand", LinearMap, PercentText, "%", Uni, 0, 0.0f),
    ROW(9, "Speed", SpeedMap, PercentText, "%", Bi, 17, 1.0f),
    ROW(10, "Grain", LogOffset03To100, SignedKiloText, "ms", Uni, 15, 6.0f),
    ROW(11, "Sl.Atk", LogOffset005To30, KiloText, "ms", Uni, 0, 3.0f),
    ROW(12, "Sl.Rls", LogOffset05To70, KiloText, "ms", Uni, 0, 12.5f),
    ROW(13, "Tr.Size", LogOffset100To5000, KiloText, "samples", Uni, 0, 2048.0f),
    ROW(14, "Env.Order", LinearMap, EnvelopeOrderText, "", Uni, 0, 0.25f),
    ROW(15, "Frm.Shift", LinearMap, FormantShiftText, "%", Bi, 0, 0.0f),
    ROW(16, "CPU Usage (SRC)", LinearMap, PercentOrOffText, "%", Uni, 0, 1.0f),
    // Insert-effect slot
    ROW(20, "On", LinearMap, PlainText, "", Uni, 0, 0.0f),
    ROW(21, "Output", CubicGainMap16, DecibelText, "dB", Uni, 0, 1.0f),
    ROW(22, "CPU Usage (FX)", LinearMap, PercentOrOffText, "%", Uni, 0, 1.0f),
    // Filter
    ROW(25, "Cutoff", LinearMap, PlainText, "Hz", Uni, 27, 0.4f),
    ROW(26, "Reso", LinearMap, PercentText, "%", Uni, 28, 0.0f),
    ROW(27, "Gain", LinearMap, FilterGainText, "dB", Uni, 0, 0.0f),
    // Three-stage filter
    ROW(29, "Shift 2", LinearMap, ScaledTextTimes80, "st.", Uni, 45, 0.0f),
    ROW(30, "Shift 3", LinearMap, ScaledTextTimes80, "st.", Uni, 45, 0.0f),
    ROW(31, "Reso 2", LinearMap, PercentText, "%", Uni, 28, 0.0f),
    ROW(32, "Reso 3", LinearMap, PercentText, "%", Uni, 28, 0.0f),
    ROW(33, "Type 1", LinearMap, PlainText, "l-b-h", Uni, 46, 0.0f),
    ROW(34, "Type 2", LinearMap, PlainText, "l-b-h", Uni, 46, 0.0f),
    ROW(35, "Type 3", LinearMap, PlainText, "l-b-h", Uni, 46, 0.0f),
    ROW(36, "Amt 1", LinearMap, PercentText, "%", Uni, 47, 0.0f),
    ROW(37, "Amt 2", LinearMap, PercentText, "%", Uni, 47, 0.0f),
    ROW(38, "Amt 3", LinearMap, PercentText, "%", Uni, 47, 0.0f),
    ROW(39, "Gain", LinearMap, ScaledText60Minus30Clamped, "%", Uni, 0, 0.5f),
    // Multi-mode filter
    ROW(42, "Bandw", LinearMap, FilterBandwidthText, "Oct", Uni, 29, 0.5f),
    // Formant filter
    ROW(45, "Talk", LinearMap, PercentText, "%", Uni, 30, 0.5f),
    ROW(46, "Sharp", LinearMap, PercentText, "%", Uni, 32, 0.5f),
    ROW(47, "Size", LinearMap, PercentText, "%", Uni, 31, 0.5f),
    // Three-band equalizer
    ROW(50, "Freq 1", LogFrequencyMapUnclamped, KiloText, "Hz", Uni, 34, 250.0f),
    ROW(51, "Bandw 1", RangeThirdTo3, KiloText, "oct.", Uni, 35, 0.5f),
    ROW(52, "Gain 1", BipolarRange18, KiloText, "dB", Bi, 36, 0.0f),
    ROW(53, "Freq 2", LogFrequencyMapUnclamped, KiloText, "Hz", Uni, 37, 1450.0f),
    ROW(54, "Bandw 2", RangeThirdTo3, KiloText, "oct.", Uni, 38, 0.5f),
    ROW(55, "Gain 2", BipolarRange18, KiloText, "dB", Bi, 39, 0.0f),
    ROW(56, "Freq 3", LogFrequencyMapUnclamped, KiloText, "Hz", Uni, 40, 7500.0f),
    ROW(57, "Bandw 3", RangeThirdTo3, KiloText, "oct.", Uni, 41, 0.5f),
    ROW(58, "Gain 3", BipolarRange18, KiloText, "dB", Bi, 42, 0.0f),
    // Low-pass and high-pass cutoffs
    ROW(61, "Cutoff LP", LinearMap, FilterLowPassText, "Hz", Uni, 50, 1.0f),
    ROW(62, "Cutoff HP", LinearMap, FilterHighPassText, "Hz", Uni, 51, 0.0f),
    // Morph
    ROW(66, "Morph", LinearMap, PercentText, "%", Uni, 61, 1.0f),
    ROW(67, "Amount", LinearMap, PercentText, "%", Uni, 62, 1.0f),
    // Distortion
    ROW(70, "Drive", LinearMap, PercentText, "%", Uni, 58, 0.25f),
    ROW(71, "Damping", LinearMap, PercentText, "%", Uni, 0, 0.0f),
    // Grindle overdrive
    ROW(74, "Tone", LinearMap, PercentText, "%", Uni, 65, 0.37f),
    ROW(75, "Drive", LinearMap, PercentText, "%", Uni, 66, 0.79f),
    ROW(76, "Bass", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(77, "Bright", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(78, "Clean", LinearMap, PercentText, "%", Uni, 0, 0.0f),
    // Rotary speaker
    ROW(81, "Speed", SwitchMap, SpeedLabelText, "", Uni, 0, 0.0f),
    ROW(82, "Balance", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(83, "Accel Trbl", LinearMap, PercentText, "%", Uni, 0, 0.3f),
    ROW(84, "Accel Bass", LinearMap, PercentText, "%", Uni, 0, 0.2f),
    ROW(85, "Distance", LinearMap, PercentText, "%", Uni, 0, 0.3f),
    ROW(86, "Wet", CubicGainMap1, DecibelText, "dB", Uni, 0, 1.0f),
    // Chimer amp
    ROW(89, "Volume", LinearMap, PercentText, "%", Uni, 0, 0.75f),
    ROW(90, "Treble", LinearMap, PercentText, "%", Uni, 0, 0.3f),
    ROW(91, "Mid", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(92, "Bass", LinearMap, PercentText, "%", Uni, 0, 0.4f),
    // Bounder amp
    ROW(95, "PreAmp", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(96, "Master", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(97, "Presence", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(98, "Treble", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(99, "Mid", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(100, "Bass", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    // Mako62 amp
    ROW(103, "Rhythm", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(104, "Lead", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(105, "Bass", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(106, "Mid", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(107, "Treble", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(108, "Post Gain", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(109, "Reso", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(110, "Presence", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    // Crateon amp
    ROW(113, "Norm Vol", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(114, "Brill Vol", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(115, "Bass", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(116, "Treble", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(117, "Tone Cut", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(118, "Trem Sp", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(119, "Trem Dpt", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    // Emberline amp
    ROW(122, "Norm Pre", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(123, "Ovrd Pre", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(124, "Master", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(125, "Presence", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(126, "Depth", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(127, "Treble", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(128, "Mid", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(129, "Bass", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    // Lynxa fuzz
    ROW(132, "Volume", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(133, "Distortion", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(134, "Filter", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(135, "Bass", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(136, "Balls", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(137, "Treble", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(138, "Tone", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    // Gnarlix distortion
    ROW(141, "Volume", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(142, "Tone", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(143, "Drive", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(144, "Bass", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(145, "Mid", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(146, "Treble", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    // Howlo wah
    ROW(149, "Pedal", LinearMap, PercentText, "%", Uni, 55, 0.5f),
    // Cabinet
    ROW(152, "Size", LinearMap, PercentText, "%", Uni, 0, 0.75f),
    ROW(153, "Air", LinearMap, PercentText, "%", Uni, 0, 0.3f),
    ROW(154, "Treble", BipolarMap, PercentText, "%", Bi, 0, 0.0f),
    ROW(155, "Bass", BipolarMap, PercentText, "%", Bi, 0, 0.0f),
    // Lo-fi
    ROW(158, "Bits", LinearMap, BitsText, "bits", Uni, 92, 0.5f),
    ROW(159, "S.Rate", LinearMap, SampleRateText, "Hz", Uni, 93, 0.1f),
    ROW(160, "Noise", CubicGainMap1, DecibelText, "dB", Uni, 94, 0.0f),
    ROW(161, "N.Color", LinearMap, PercentText, "", Uni, 0, 0.2f),
    // Stereo modeller
    ROW(164, "Spread", LinearMap, PercentOrMonoText, "%", Bi, 86, 0.0f),
    ROW(165, "Pan", BipolarMap, PanText, "", Bi, 3, 0.0f),
    // Saturation
    ROW(168, "Saturate", LinearMap, PercentText, "", Bi, 89, 0.0f),
    // Compressor
    ROW(171, "Attack", LogOffset1To1000, KiloText, "ms", Uni, 0, 50.0f),
    ROW(172, "Release", LogOffset50To2500, KiloText, "ms", Uni, 0, 300.0f),
    ROW(173, "Threshold", RangeMinus68ToMinus3, KiloText, "dB", Uni, 0, -24.0f),
    ROW(174, "Ratio", RatioMap, RatioText, "", Uni, 0, 0.25f),
    // Tape saturator
    ROW(177, "Gain", LinearMap, TapeText0, "dB", Uni, 81, 0.0f),
    ROW(178, "Warmth", LinearMap, TapeText1, "dB", Uni, 82, 0.5f),
    ROW(179, "HF Rolloff", LinearMap, TapeText2, "Hz", Uni, 83, 1.0f),
    // Punchwright transient shaper
    ROW(182, "Attack", LinearMap, TransientText0, "%", Uni, 0, 0.5f),
    ROW(183, "Sustain", LinearMap, TransientText1, "%", Uni, 0, 0.5f),
    ROW(184, "Input", LinearMap, TransientText2, "dB", Uni, 0, 0.5f),
    // Feedback compressor
    ROW(187, "Input", LinearMap, FbCompText0, "dB", Uni, 0, 0.34f),
    ROW(188, "Makeup", LinearMap, FbCompText1, "dB", Uni, 0, 0.84f),
    ROW(189, "Attack", LinearMap, FbCompText2, "ms", Uni, 0, 0.39875662f),
    ROW(190, "Release", LinearMap, FbCompText3, "ms", Uni, 0, 0.13043478f),
    ROW(191, "Ratio", LinearMap, FbCompText4, "", Uni, 0, 0.15789473f),
    ROW(192, "Mix", LinearMap, FbCompText5, "%", Uni, 0, 1.0f),
    ROW(193, "Amount", LinearMap, PercentText, "%", Uni, 0, 0.0f),
    // Ferrum G-EQ
    ROW(196, "LF Gain", LinearMap, GraphicEqText9, "dB", Uni, 69, 0.5f),
    ROW(197, "LF Frq", LinearMap, GraphicEqText10, "Hz", Uni, 70, 0.5f),
    ROW(198, "LMF Gain", LinearMap, GraphicEqText6, "dB", Uni, 71, 0.5f),
    ROW(199, "LMF Frq", LinearMap, GraphicEqText7, "Hz", Uni, 72, 0.5f),
    ROW(200, "LMF Q", LinearMap, GraphicEqText8, "", Uni, 73, 0.5f),
    ROW(201, "HMF Gain", LinearMap, GraphicEqText3, "dB", Uni, 74, 0.5f),
    ROW(202, "HMF Frq", LinearMap, GraphicEqText4, "Hz", Uni, 75, 0.5f),
    ROW(203, "HMF Q", LinearMap, GraphicEqText5, "", Uni, 76, 0.5f),
    ROW(204, "HF Gain", LinearMap, GraphicEqText0, "dB", Uni, 77, 0.5f),
    ROW(205, "HF Frq", LinearMap, GraphicEqText1, "Hz", Uni, 78, 0.5f),
    // Ferrum Bus Comp
    ROW(208, "Threshold", LinearMap, BusCompText0, "dB", Uni, 0, 0.5f),
    ROW(209, "Makeup", LinearMap, BusCompText1, "dB", Uni, 0, 0.2f),
    ROW(210, "Attack", SixStepMap, BusCompAttackText, "ms", Uni, 0, 0.5f),
    ROW(211, "Release", SixStepMap, BusCompReleaseText, "ms", Uni, 0, 0.5f),
    ROW(212, "Ratio", SixStepMap, BusCompRatioText, "", Uni, 0, 0.5f),
    ROW(213, "Mix", LinearMap, PercentText, "%", Uni, 0, 1.0f),
    // Limiter
    ROW(216, "In Gain", BipolarRange24, KiloText, "dB", Bi, 0, 0.0f),
    ROW(217, "Release", LogOffset10To1000, KiloText, "ms", Uni, 0, 20.0f),
    // Surround panner
    ROW(220, "Distance", LinearMap, PercentText, "%", Uni, 97, 0.0f),
    ROW(221, "Angle", LinearMap, Degrees180Text, "∞", Bi, 98, 0.0f),
    ROW(222, "X Shift", LinearMap, PercentText, "%", Bi, 99, 0.0f),
    ROW(223, "Y Shift", LinearMap, PercentText, "%", Bi, 100, 0.0f),
    ROW(224, "LFE", BipolarRange36, KiloText, "dB", Bi, 0, 0.0f),
    ROW(225, "Size", Range01To1, PercentText, "%", Uni, 0, 1.0f),
    ROW(226, "Diverge", LinearMap, PercentText, "%", Uni, 0, 0.75f),
    // Hilbert limiter
    ROW(229, "Threshold", LinearMap, ScaledText40Minus40, "dB", Uni, 0, 1.0f),
    ROW(230, "Release", LinearMap, PowerText, "ms", Uni, 0, 0.0f),
    ROW(231, "Ceiling", LinearMap, ScaledText39_7Minus40, "dB", Uni, 0, 1.0f),
    // Spirale phaser
    ROW(234, "Rate", LinearMap, KiloDisplayOnlyText, "Hz", Uni, 0, 0.5f),
    ROW(235, "Center", LinearMap, KiloDisplayOnlyText, "Hz", Uni, 0, 0.5f),
    ROW(236, "Spread", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(237, "Feedback", LinearMap, ScaledTextTimes95, "%", Uni, 0, 0.0f),
    ROW(238, "Mix", LinearMap, PercentText, "%", Uni, 0, 1.0f),
    ROW(239, "Notches", LinearMap, NotchesText, "", Uni, 0, 0.0f),
    ROW(240, "Amount", LinearMap, PercentText, "%", Uni, 0, 1.0f),
    ROW(241, "Stereo", LinearMap, CentredPercentTextOffset, "%", Uni, 0, 0.5f),
    ROW(242, "Mod Mix", LinearMap, PercentText, "%", Uni, 0, 0.0f),
    // Zephlan flanger
    ROW(245, "Amount", LinearMap, PercentText, "%", Uni, 0, 1.0f),
    ROW(246, "Pitch", LinearMap, FlangerPitchText, "", Uni, 0, 0.5f),
    ROW(247, "Rate", LinearMap, FlangerRateText, "Hz", Uni, 0, 0.5f),
    ROW(248, "Width", LinearMap, PercentText, "%", Uni, 0, 0.0f),
    ROW(249, "Mix", LinearMap, PercentText, "%", Uni, 0, 1.0f),
    ROW(250, "Voices", LinearMap, KiloText3Plus1, "", Uni, 0, 0.0f),
    ROW(251, "Feedback", LinearMap, PercentText, "%", Uni, 0, 0.0f),
    ROW(252, "Damping", LinearMap, PercentText, "%", Uni, 0, 0.0f),
    ROW(253, "Detune", LinearMap, PercentText, "%", Uni, 0, 0.0f),
    ROW(254, "Offset", LinearMap, PercentText, "%", Uni, 0, 0.0f),
    // Cantilo chorus
    ROW(257, "Amount", LinearMap, ScaledText99Plus1, "%", Uni, 0, 0.4949495f),
    ROW(258, "Rate", LinearMap, KiloTextCubic, "Hz", Uni, 0, 0.0f),
    ROW(259, "Delay", LinearMap, TimesText, "", Uni, 0, 0.18f),
    ROW(260, "Voices", LinearMap, KiloText2Plus1, "", Uni, 0, 0.0f),
    ROW(261, "Width", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(262, "Feedback", LinearMap, PercentText, "%", Uni, 0, 0.0f),
    ROW(263, "Mix", LinearMap, PercentText, "%", Uni, 0, 1.0f),
    // Torquon compressor
    ROW(266, "Input", LinearMap, ScaledText60Minus30, "dB", Uni, 0, 0.5f),
    ROW(267, "Saturate", LinearMap, ScaledText9Plus1, "", Uni, 0, 0.0f),
    ROW(268, "Compress", LinearMap, ScaledText9Plus1, "", Uni, 0, 0.0f),
    ROW(269, "Character", LinearMap, ScaledText9Plus1, "", Uni, 0, 0.0f),
    ROW(270, "Mix", LinearMap, ScaledTextTimes100Clamped, "%", Uni, 0, 1.0f),
    ROW(271, "Attack", LinearMap, ScaledText9Plus1, "", Uni, 0, 0.36666667f),
    ROW(272, "Release", LinearMap, ScaledText9Plus1, "", Uni, 0, 0.44444445f),
    // Zeze DED effect knobs
    ROW(275, "Knob 1", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(276, "Knob 2", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(277, "Knob 3", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(278, "Knob 4", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(279, "Knob 5", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(280, "Knob 6", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(281, "Knob 7", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(282, "Knob 8", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(283, "Knob 9", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(284, "Knob 10", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    // Send and sidechain levels
    ROW(287, "Level 1", CubicGainMap4, DecibelText, "dB", Uni, 103, 1.0f),
    ROW(288, "Level 2", CubicGainMap4, DecibelText, "dB", Uni, 104, 1.0f),
    ROW(289, "Level 3", CubicGainMap4, DecibelText, "dB", Uni, 105, 1.0f),
    ROW(290, "Level 4", CubicGainMap4, DecibelText, "dB", Uni, 106, 1.0f),
    ROW(291, "Level 5", CubicGainMap4, DecibelText, "dB", Uni, 107, 1.0f),
    ROW(292, "Level 6", CubicGainMap4, DecibelText, "dB", Uni, 108, 1.0f),
    ROW(293, "Level 7", CubicGainMap4, DecibelText, "dB", Uni, 109, 1.0f),
    ROW(294, "Level 8", CubicGainMap4, DecibelText, "dB", Uni, 110, 1.0f),
    ROW(295, "Send Reverb", CubicGainMap4, DecibelText, "dB", Uni, 103, 1.0f),
    ROW(296, "Level 1", CubicGainMap4, DecibelText, "dB", Uni, 103, 1.0f),
    ROW(297, "Level 2", CubicGainMap4, DecibelText, "dB", Uni, 104, 1.0f),
    ROW(298, "Level 3", CubicGainMap4, DecibelText, "dB", Uni, 105, 1.0f),
    ROW(299, "Level 4", CubicGainMap4, DecibelText, "dB", Uni, 106, 1.0f),
    ROW(300, "Level 5", CubicGainMap4, DecibelText, "dB", Uni, 107, 1.0f),
    ROW(301, "Level 6", CubicGainMap4, DecibelText, "dB", Uni, 108, 1.0f),
    ROW(302, "Level 7", CubicGainMap4, DecibelText, "dB", Uni, 109, 1.0f),
    ROW(303, "Level 8", CubicGainMap4, DecibelText, "dB", Uni, 110, 1.0f),
    ROW(304, "SC Level 1", CubicGainMap4, DecibelText, "dB", Uni, 111, 1.0f),
    ROW(305, "SC Level 2", CubicGainMap4, DecibelText, "dB", Uni, 112, 1.0f),
    ROW(306, "SC Level 3", CubicGainMap4, DecibelText, "dB", Uni, 113, 1.0f),
    ROW(307, "SC Level 4", CubicGainMap4, DecibelText, "dB", Uni, 114, 1.0f),
    ROW(308, "SC Level 5", CubicGainMap4, DecibelText, "dB", Uni, 115, 1.0f),
    ROW(309, "SC Level 6", CubicGainMap4, DecibelText, "dB", Uni, 116, 1.0f),
    ROW(310, "SC Level 7", CubicGainMap4, DecibelText, "dB", Uni, 117, 1.0f),
    ROW(311, "SC Level 8", CubicGainMap4, DecibelText, "dB", Uni, 118, 1.0f),
    ROW(312, "SC Level 9", CubicGainMap4, DecibelText, "dB", Uni, 119, 1.0f),
    ROW(313, "SC Level 10", CubicGainMap4, DecibelText, "dB", Uni, 120, 1.0f),
    ROW(314, "SC Level 11", CubicGainMap4, DecibelText, "dB", Uni, 121, 1.0f),
    ROW(315, "SC Level 12", CubicGainMap4, DecibelText, "dB", Uni, 122, 1.0f),
    ROW(316, "SC Level 13", CubicGainMap4, DecibelText, "dB", Uni, 123, 1.0f),
    ROW(317, "SC Level 14", CubicGainMap4, DecibelText, "dB", Uni, 124, 1.0f),
    ROW(318, "SC Level 15", CubicGainMap4, DecibelText, "dB", Uni, 125, 1.0f),
    ROW(319, "SC Level 16", CubicGainMap4, DecibelText, "dB", Uni, 126, 1.0f),
    ROW(320, "SC Level PGM", CubicGainMap4, DecibelText, "dB", Uni, 127, 1.0f),
    ROW(321, "SC Level PGM", CubicGainMap4, DecibelText, "dB", Uni, 0, 1.0f),
    // Send-effect slot
    ROW(326, "On", LinearMap, PlainText, "", Uni, 0, 0.0f),
    ROW(327, "Return", CubicGainMap16, DecibelText, "dB", Uni, 0, 1.0f),
    ROW(328, "Return", CubicGainMap4, DecibelText, "dB", Uni, 0, 1.0f),
    ROW(329, "Dry", CubicGainMap16, DecibelText, "dB", Uni, 0, 1.0f),
    ROW(330, "CPU Usage (FX)", LinearMap, PercentOrOffText, "%", Uni, 0, 1.0f),
    // Chorus
    ROW(333, "Depth", LinearMap, PercentText, "%", Uni, 0, 0.75f),
    ROW(334, "Speed", EffectRateMap, KiloText, "Hz", Uni, 0, 0.85f),
    ROW(335, "Phase", LinearMap, ModPhaseText, "∞", Uni, 0, 0.85f),
    // Flanger
    ROW(338, "Depth", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(339, "Speed", EffectRateMap, KiloText, "Hz", Uni, 0, 0.5f),
    ROW(340, "Phase", LinearMap, ModPhaseText, "∞", Uni, 0, 0.25f),
    ROW(341, "Feedback", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(342, "Color", Range0To5, ScaledTextTimes20, "", Uni, 0, 1.5f),
    // Phaser
    ROW(345, "Depth", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(346, "Speed", EffectRateMap, KiloText, "Hz", Uni, 0, 0.6f),
    ROW(347, "Phase", LinearMap, ModPhaseText, "deg.", Uni, 0, 0.5f),
    ROW(348, "Feedback", LinearMap, PercentText, "%", Uni, 0, 0.25f),
    // Gain
    ROW(351, "Gain", CubicGainMap16, DecibelText, "dB", Uni, 0, 1.0f),
    ROW(352, "Gain", CubicGainMap4, DecibelText, "dB", Uni, 0, 1.0f),
    // Reverb
    ROW(355, "Pre Dly", LogOffset0To180, KiloText, "ms", Uni, 0, 25.0f),
    ROW(356, "Size", LinearMap, PercentText, "%", Uni, 0, 0.75f),
    ROW(357, "Color", LinearMap, PercentText, "", Uni, 0, 0.5f),
    ROW(358, "Stereo", LinearMap, PercentText, "%", Uni, 0, 0.8f),
    ROW(359, "Damping", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    // Quorin reverb
    ROW(362, "Time", LinearMap, QuorinText0, "%", Uni, 0, 0.5f),
    ROW(363, "Size", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(364, "Damping", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(365, "Mod", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(366, "Diff", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(367, "PreDelay", LinearMap, QuorinText5, "%", Uni, 0, 0.0f),
    ROW(368, "HighCut", LinearMap, QuorinText6, "%", Uni, 0, 0.0f),
    ROW(369, "LowShelf", LinearMap, QuorinText7, "%", Uni, 0, 0.0f),
    ROW(370, "Stereo", LinearMap, PercentText, "%", Uni, 0, 1.0f),
    // Echora delay
    ROW(373, "Time", Range0To2000, KiloText, "ms", Uni, 0, 500.0f),
    ROW(374, "Feedback", LinearMap, EchoraText5, "%", Uni, 0, 0.46f),
    ROW(375, "Low Cut", LinearMap, EchoraText2, "Hz", Uni, 0, 0.0f),
    ROW(376, "High Cut", LinearMap, EchoraText3, "Hz", Uni, 0, 0.95f),
    ROW(377, "Saturate", LinearMap, PercentText, "%", Uni, 0, 0.1f),
    ROW(378, "Tape Age", LinearMap, PercentText, "%", Uni, 0, 0.25f),
    ROW(379, "Flutter", LinearMap, PercentText, "%", Uni, 0, 0.3f),
    ROW(380, "Quality", LinearMap, QualityLabelText, "", Uni, 0, 1.0f),
    ROW(381, "Depth", LinearMap, PercentText, "%", Uni, 0, 0.0f),
    ROW(382, "Rate", LinearMap, EchoraText91, "Hz", Uni, 0, 0.1f),
    ROW(383, "BBD Type", LinearMap, BbdTypeLabelText, "", Uni, 0, 1.0f),
    ROW(384, "Amount", LinearMap, PercentText, "%", Uni, 0, 0.5f),
    ROW(385, "Size", LinearMap, EchoraText110, "", Uni, 0, 0.5f),
    ROW(386, "Mod", LinearMap, EchoraText111, "", Uni, 0, 0.5f),
    // Plate reverb
    ROW(389, "Decay", LinearMap, PlateText1, "%", Uni, 0, 0.5f),
    ROW(390, "Lo Shelf", LinearMap, PlateText9, "dB", Uni, 0, 0.16363636f),
    ROW(391, "Hi Damp", LinearMap, PlateText10, "Hz", Uni, 0, 0.5f),
    ROW(392, "Pre Dly", LinearMap, PlateText0, "ms", Uni, 0, 0.0f),
    ROW(393, "Stereo", LinearMap, PercentText, "%", Uni, 0, 1.0f),
    // Delay
    ROW(396, "Time", LogOffset5To2900, KiloText, "ms", Uni, 0, 500.0f),
    ROW(397, "Damping", LinearMap, PercentText, "%", Uni, 0, 0.2f),
    ROW(398, "Pan", LinearMap, PercentText, "%", Uni, 0, 0.2f),
    ROW(399, "Feedback", LinearMap, PercentText, "%", Uni, 0, 0.4f),
    // Convolution
    ROW(402, "Pre Dly", LogOffset0To300, KiloText, "ms", Uni, 0, 0.0f),
    ROW(403, "IR Size", Range05To15, PercentText, "%", Uni, 0, 1.0f),
    ROW(404, "LowPass", LogFrequencyMap, KiloText, "Hz", Uni, 0, 20000.0f),
    ROW(405, "HighPass", LogFrequencyMap, KiloText, "Hz", Uni, 0, 20.0f),
    ROW(406, "IR Size", Range05To15, PercentText, "%", Uni, 0, 1.0f),
    ROW(407, "LowPass", LogFrequencyMap, KiloText, "Hz", Uni, 0, 20000.0f),
    ROW(408, "HighPass", LogFrequencyMap, KiloText, "Hz", Uni, 0, 20.0f),
    // Instrument and group amplifier
    ROW(411, "Volume", CubicGainMap4, DecibelText, "dB", Uni, 2, 0.5f),
    ROW(412, "Pan", BipolarMap, PanText, "", Bi, 3, 0.0f),
    ROW(413, "Tune", BipolarRange3, FineSemitoneText, "st.", Bi, 6, 0.0f),
    // Dynamic parameter
    ROW(415, "Param", LinearMap, PercentText, "", Uni, 0, 0.0f),
    // Bus amplifier
    ROW(418, "Volume", CubicGainMap4, DecibelText, "dB", Uni, 0, 1.0f),
    ROW(419, "Pan", BipolarMap, PanText, "", Bi, 0, 0.0f),
    // Instrument slot
    ROW(422, "Volume", CubicGainMap4, DecibelText, "dB", Uni, 2, 0.5f),
    ROW(423, "Pan", BipolarMap, PanText, "", Bi, 3, 0.0f),
    ROW(424, "CPU Usage", LinearMap, PercentOrOffText, "%", Uni, 0, 1.0f),
    ROW(425, "Aux Send 1", CubicGainMap4, DecibelText, "dB", Uni, 2, 0.0f),
    ROW(426, "Aux Send 2", CubicGainMap4, DecibelText, "dB", Uni, 2, 0.0f),
    ROW(427, "Aux Send 3", CubicGainMap4, DecibelText, "dB", Uni, 2, 0.0f),
    ROW(428, "Aux Send 4", CubicGainMap4, DecibelText, "dB", Uni, 2, 0.0f),
    // Internal modulator
    ROW(431, "On", LinearMap, PlainText, "", Uni, 0, 0.0f),
    // AHDSR envelope
    ROW(433, "Curve", BipolarMap, IntegerPercentText, "", Bi, 0, -0.332f),
    ROW(434, "Attack", LogOffset0To15000, KiloText, "ms", Uni, 174, 1.0f),
    ROW(435, "Hold", LogOffset0To15000, KiloText, "ms", Uni, 175, 0.0f),
    ROW(436, "Decay", LogOffset0To25000, KiloText, "ms", Uni, 176, 750.0f),
    ROW(437, "Sustain", CubeRootMap, DecibelTextPrecise, "dB", Uni, 179, 0.25f),
    ROW(438, "Release", LogOffset0To25000, KiloText, "ms", Uni, 177, 1050.0f),
    // DBD envelope
    ROW(441, "Decay 1", LogOffset0To25000, KiloText, "ms", Uni, 181, 250.0f),
    ROW(442, "Break", BipolarMap, ScaledTextTimes300, "%", Bi, 184, -1.0f),
    ROW(443, "Decay 2", LogOffset0To25000, KiloText, "ms", Uni, 182, 750.0f),
    // Glide
    ROW(446, "Speed", LogOffset0To2500, KiloText, "", Uni, 0, 250.0f),
    // LFO
    ROW(449, "Fade In", LogOffset0To10002, KiloText, "ms", Uni, 0, 0.0f),
    ROW(450, "Phase", LinearMap, Degrees360Text, "∞", Uni, 170, 0.0f),
    ROW(451, "Sine", LinearMap, PercentText, "%", Bi, 0, 0.0f),
    ROW(452, "Rect", LinearMap, PercentText, "%", Bi, 0, 0.0f),
    ROW(453, "Tri", LinearMap, PercentText, "%", Bi, 0, 0.0f),
    ROW(454, "Saw", LinearMap, PercentText, "%", Bi, 0, 0.0f),
    ROW(455, "Rand", LinearMap, PercentText, "%", Bi, 0, 0.0f),
    // Envelope follower
    ROW(458, "Attack", LogOffset5To2500, KiloText, "ms", Uni, 0, 25.0f),
    ROW(459, "Decay", LogOffset40To2500, KiloText, "ms", Uni, 0, 750.0f),
    ROW(460, "Gain", Range0To24, KiloText, "dB", Uni, 0, 0.0f),
    ROW(461, "Adapt", RangeMinus54ToMinus6, KiloText, "dB", Uni, 0, -12.0f),
    // Modulator frequency and pulse width
    ROW(464, "Freq", FastLfoFrequencyMap, KiloText, "Hz", Uni, 22, 1.0f),
    ROW(465, "PW", PulseWidthMap, PercentText, "%", Bi, 23, 0.5f),
    // Modulation intensities
    ROW(469, "Intensity", SquareMap, PercentText, "%", Uni, 0, 1.0f),
    ROW(472, "Intensity", SignedCubeMap, PercentText, "%", Bi, 21, 1.0f),
    ROW(473, "Intensity", SignedCubeMap, PercentText, "%", Bi, 21, 1.0f),
    // Placeholders
    ROW(475, "--dummy--", LinearMap, PercentText, "", Bi, 0, 0.0f),
    ROW(476, "--dummy--", LinearMap, PercentText, "", Uni, 0, 0.0f),
    // Tune without conversions
    {479, {"L.Tune", nullptr, nullptr, nullptr, nullptr, "st.", Bi, 0, 0.0f}},
};

#undef ROW

// Runs at compile time, because the array it fills is declared constinit. That also guards the
// ids: a row whose id is negative or not below kCount would index outside the array, which is not
// allowed in a constant expression, so the build would stop. With 479 as the highest id, kCount
// must be at least 480.
constexpr std::array<BParameterDescriptor, ParameterDescriptorTable::kCount> BuildTable()
{
    // The empty braces matter: they set every entry to null pointers, false and zero before the
    // rows are copied in. Entries no row fills keep that state, and the lookups below recognise
    // them by their null conversions.
    std::array<BParameterDescriptor, ParameterDescriptorTable::kCount> table{};
    // Copies the whole descriptor into the slot named by the id: row 20 lands in entry 20, and
    // entries 17 to 19 before it stay empty.
    for (const Row& row : kRows)
        table[static_cast<std::size_t>(row.id)] = row.descriptor;
    return table;
}

// Constant-initialised, so it is complete before any code runs; only the
// defaults change, once, at start-up.
constinit std::array<BParameterDescriptor, ParameterDescriptorTable::kCount> gTable = BuildTable();

// Stands in for ids outside the array. It has static storage, so the reference Get hands out stays
// valid, and it is separate from the array, so no change of a default can reach it. Its label and
// unit are both null, and its default is 0.0.
constexpr BParameterDescriptor kEmptyDescriptor{};

// A range test only: it does not look whether a row was written for the id. Ids in the gaps, such
// as 17, pass as well, so callers may still meet an entry with a null label and no conversions.
bool HasRow(int32_t id)
{
    // Starts at 1, so id 0 counts as no parameter here, although the array does have an entry 0,
    // which Get returns.
    return id >= 1 && id < ParameterDescriptorTable::kCount;
}
} // namespace

// Gives a reference for any id, so callers need no null test on the descriptor, only on what it
// holds. For ids inside the array it refers to the live entry, not a copy: a default set later
// through SetParameterDefault shows through a reference taken earlier.
const BParameterDescriptor& ParameterDescriptorTable::Get(int32_t id)
{
    // Tested while the id is still signed; after the cast to an unsigned index, -1 would be a huge
    // number instead of one below zero.
    if (id < 0 || id >= kCount)
        return kEmptyDescriptor;
    return gTable[static_cast<std::size_t>(id)];
}

// Has two different answers for an id without a parameter. Ids below 1 or past the end give the
// text "unknown", while a gap id such as 17 gives nullptr from its empty entry, so callers must
// test the result before using it as a string. Labels are not unique and cannot serve as keys:
// "Level 1" names both 287 and 296.
const char* GetParameterLabel(int32_t id)
{
    // The returned text is a string literal from the rows or the fallback; it lives as long as the
    // program and is not to be freed.
    return HasRow(id) ? gTable[static_cast<std::size_t>(id)].label : "unknown";
}

// Gives the default in stored-value units, including a value set at start-up. An id without a row
// normally gives 0.0, the default of an empty entry.
float GetParameterDefault(int32_t id)
{
    const BParameterDescriptor& d = ParameterDescriptorTable::Get(id);
    // The descriptor pointer is never null here, so the control's own fallback of 1.0 for a
    // missing descriptor does not come into play. The raw value of 0.0 only fills the field; the
    // default is read without it.
    return ParameterControl{&d, d.bipolar, 0.0f}.GetDefaultValue();
}

// Gives the position a control takes when it is reset, always on the 0..1 scale that
// ParameterControl uses, also for bipolar parameters.
float GetNormalizedDefault(int32_t id)
{
    const BParameterDescriptor& d = ParameterDescriptorTable::Get(id);
    // The default is passed as the raw value, so it runs through the row's own conversion. Without
    // conversions the control's fallback applies: id 479 is bipolar and gives 0.5, a gap id is not
    // and gives 0.0.
    return ParameterControl{&d, d.bipolar, d.defaultValue}.GetNormalizedPosition();
}

// Changes one default for the whole program; every later lookup of this id sees it, through Get as
// well. The value is in stored-value units, not a control position, and is kept exactly as given,
// so the caller must supply one that is finite and within the parameter's range. Call it during
// start-up, before other threads use the table, as the write is not synchronised.
void SetParameterDefault(int32_t id, float value)
{
    // Ids below 1 or past the end are ignored without a report. A gap id passes the test and has
    // its otherwise empty entry changed.
    if (HasRow(id))
        gTable[static_cast<std::size_t>(id)].defaultValue = value;
}

// Translates the table's 0 for "not a target" into -1, so callers have one value for all the cases
// without a target: a row such as 2 with kind 0, a gap id, and an id out of range. Row 3 gives 14.
// Kinds cannot be turned back into ids, because rows share them: 26, 31 and 32 all have kind 28.
int32_t GetModTargetKind(int32_t id)
{
    // Needed before the read below, which indexes the array directly and not through Get.
    if (!HasRow(id))
        return -1;
    const int32_t kind = gTable[static_cast<std::size_t>(id)].modTargetKind;
    // A gap entry holds 0 from its initialisation and so takes the same way out as a row that is
    // no target.
    return kind != 0 ? kind : -1;
}

// Finds the limits in stored-value units by asking the row's conversion for the values at both
// ends of the control, so no limits have to be kept in the table. Both outputs are written on
// every path, and the caller need not set them beforehand.
void GetParameterRange(int32_t id, float& minimum, float& maximum)
{
    const BParameterDescriptor& d = ParameterDescriptorTable::Get(id);
    // Without conversions there is nothing to ask, and calling the null pointer below would crash.
    // Gap ids, ids out of range and id 479 all get 0..1; for 479 this holds although it is
    // bipolar.
    if (!d.HasConversions())
    {
        minimum = 0.0f;
        maximum = 1.0f;
        return;
    }
    // The lower end depends on the bipolar flag, position -1 or 0, and that choice is left to
    // ParameterControl. The raw value is not used for it.
    const float low = ParameterControl{&d, d.bipolar, 0.0f}.GetLowestValue();
    // The upper end is position 1 for both kinds of control, so no flag is needed.
    const float high = d.FromNormalized(1.0f);
    // Puts the two ends in order, so that a conversion that falls as the position rises still
    // gives minimum <= maximum: ends of 5 and 2 come out as 2 and 5. ParseParameterText relies on
    // this order when it limits a typed value.
    minimum = low < high ? low : high;
    maximum = low < high ? high : low;
}

// Reads typed text in three steps: the row's own text conversion, the range from
// GetParameterRange, then a limit to that range. A number outside the range is therefore accepted
// and moved to the nearest end, while text that cannot be read returns false and leaves the
// caller's value as it was.
bool ParseParameterText(int32_t id, const char* text, float& value)
{
    const BParameterDescriptor& d = ParameterDescriptorTable::Get(id);
    // HasConversions looks only at the two position conversions, so the text pointer is tested
    // separately before it is called. Id 479, gap ids and ids out of range are refused here.
    if (!d.HasConversions() || d.FromText == nullptr)
        return false;
    // A local again, because the number read is not yet limited to the range; the caller should
    // never see it in that state.
    float parsed = 0.0f;
    if (!d.FromText(text, parsed))
        return false;
    // These starting values only keep the variables defined; the call below overwrites both.
    float minimum = 0.0f;
    float maximum = 1.0f;
    GetParameterRange(id, minimum, maximum);
    // With a range of 0..1, a parsed 1.4 is above the minimum but not below the maximum and
    // becomes 1.0; -0.2 fails the first test and becomes 0.0; 0.3 passes both and is kept. The
    // parsed number is finite at this point, thanks to FiniteFromText.
    value = parsed > minimum ? (parsed < maximum ? parsed : maximum) : minimum;
    return true;
}

// Writes the number or word for a stored value; the unit has to be fetched from the descriptor.
// The value is formatted as passed in, without the limiting that ParseParameterText does. A buffer
// of kParameterTextSize characters is large enough for the texts of the table.
void FormatParameterText(int32_t id, float value, char* buffer, std::size_t size)
{
    // Without a buffer or without room for the terminator nothing can be written, not even an
    // empty text. This comes before the branch below, which stores a character unconditionally.
    if (buffer == nullptr || size == 0)
        return;
    const BParameterDescriptor& d = ParameterDescriptorTable::Get(id);
    // True for id 479, for gap ids and for ids out of range, as Get gives a descriptor with a null
    // pointer for each of them.
    if (d.ToText == nullptr)
    {
        // Leaves a valid empty string, so a caller that reuses its buffer does not show the text
        // of the previous parameter.
        buffer[0] = '\0';
        return;
    }
    d.ToText(value, buffer, size);
}

// Turns a setting into a gain and stores it as the default of one row, the one with the id
// ParameterId::volume; other rows labelled "Volume" keep their defaults. It belongs to start-up,
// like every change of a default, and must come before the default is read for new objects.
void ApplyDefaultVolumeSetting(int32_t defaultVolume)
{
    // The gain halves with each 600 units: 0 gives 2^0 = 1.0, 600 gives 0.5, 1200 gives 0.25, and
    // a negative setting of -600 gives 2.0. As an amplitude factor, 100 units are close to 1 dB,
    // since 2^(-100/600) is about 0.891. The division is done in double, so a setting such as 100
    // is not cut to zero by integer division, and only the result is narrowed to float.
    SetParameterDefault(ParameterId::volume, static_cast<float>(std::exp2(-static_cast<double>(defaultVolume) / 600.0)));
}
