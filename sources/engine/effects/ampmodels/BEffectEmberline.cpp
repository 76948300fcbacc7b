/*
 * Turns knob values into ramp targets and filter designs, and runs the amplifier circuit sample by
 * sample. SetParameters stores clamped knobs, and the Apply methods derive lane targets and tapers
 * from them. A knob that shapes a fourth-order filter only sets a dirty flag there, which
 * OnControlPeriod later answers with a new design and a fade. RenderChannel interpolates an input
 * sample to four sub-samples, passes them through Sub and filters the results back down. Several
 * Apply methods use settings.omega, so ApplyRate sets it before calling them.
 */
#include "engine/effects/ampmodels/BEffectEmberline.h"

#include "dsp/Exp2Table.h"
#include "engine/effects/ampmodels/EmberlineCoefficients.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using OV::DSP::Pow2Lookup;
namespace ember = OV::DSP::EMBERLINE;

// Both tone filters are indexed by this class's channel number, so they must hold state for the
// same number of channels.
static_assert(BEffectEmberline::kMaxChannels == ember::EmberlineToneFilter::kChannels);

namespace {

// Couplings between the stages, in each next stage's drive units: what the
// divider and plate resistors of the circuit make of a stage's swing.
constexpr float kEmberInputGain = 0.004f;
constexpr float kEmberClipDrive = 8.0f;
constexpr float kEmberClipOut = 0.02f;
// The overdrive's share of the channel mix and the recovery stage's drive,
// taken past the gain of the lane that carries each.
constexpr float kEmberOverdriveTrim = 0.35f / 0.54f;
constexpr float kEmberRecoveryDrive = 0.004f / 0.0115478197f;
constexpr float kEmberPowerDrive = 0.6f;
constexpr float kEmberOutputGain = 40.0f;
constexpr float kEmberFeedbackScale = 0.096f;

// Volts at a grid per unit of the drive it gives, for the grid networks'
// knees: a preamp plate swing, the splitter grid (whose knee sits near the
// top of its curve), a power valve grid (whose knee lies as far above rest
// as its cut-off lies below).
constexpr float kEmberPlateVolts = 100.0f;
constexpr float kEmberSplitterVolts = 680.0f;
constexpr float kEmberPowerVolts = 50.0f;
// The splitter couplings' mid-band gains, which the drive units already hold.
constexpr float kEmberCouplingMidGain = 0.0244f / 0.0447675f;
constexpr float kEmberSplitterGridGain = 0.0416f / 0.046488f;

// The supply chain's node ratios, each node a one-pole toward the one before.
constexpr float kEmberNodeRatio[4] = {1.0f, 0.76f, 0.93f, 0.95f};

// Turns a note number into hertz: 60 units of the argument double the result, so 5 make a
// semitone. Note 69 gives 440, and 12 notes more give 880.
float EmberNote(float note)
{
    return Pow2Lookup(1381.8816f + 5.0f * note);
}

float EmberDbGain(float db)
{
    return Pow2Lookup(1200.0f + 9.965784f * db);
}

} // namespace

void BEffectEmberline::TailLookup::bind(const OV::DSP::WaveShapingTableBase& table)
{
    bias = table.fractionalOffset;
    lower = static_cast<float>(-table.integerOffset);
    // The higher of the table's last index and the mirror of lower. With an integerOffset of kSize
    // + 10 the table ends at -11, but upper becomes kSize + 10, so a bias near 0 stays within the
    // limits although it lies past the table.
    upper = std::max(static_cast<float>(OV::DSP::WaveShapingTableBase::kSize - 1 - table.integerOffset), -lower);
    // shape subtracts rest, so it has to be 0 while the curve's height at the bias is measured.
    // From then on an input at the bias gives 0.
    rest = 0.0f;
    rest = shape(table, bias);
}

float BEffectEmberline::TailLookup::shape(const OV::DSP::WaveShapingTableBase& table, float u) const
{
    // A NaN fails the first comparison and becomes lower, so the conversion to an index below
    // stays defined.
    const float clamped = u > lower ? (u < upper ? u : upper) : lower;
    // The index is capped but clamped is not, so past the table the distance from the last
    // segment's start keeps growing and the output follows that segment's slope.
    const int32_t i = std::min(static_cast<int32_t>(clamped - lower), OV::DSP::WaveShapingTableBase::kSize - 1);
    const OV::DSP::WaveShapingTableBase::Segment& segment = table.segments[i];
    return segment.slope * (clamped - (static_cast<float>(i) + lower)) + segment.value - rest;
}

BEffectEmberline::BEffectEmberline()
{
    PrepareTables();
}

bool BEffectEmberline::PrepareTables()
{
    bool ready = stage1.prepare(true, 0.442f, 84.1395111f, 0.00818181783f, false);
    // prepare stands to the left of && so that it runs even after an earlier table has failed;
    // ready still ends up false then.
    ready = stage2.prepare(true, 0.555f, 5.30884457f, 0.0f, false) && ready;
    ready = stage3.prepare(true, 0.386f, 66.0693436f, 0.0f, false) && ready;
    ready = stage4.prepare(true, 2.29f, 1.0f, 0.0f, false) && ready;
    ready = stage5.prepare(true, 0.428f, 15.3108749f, 0.0127272727f, false) && ready;
    ready = stage7.prepare(true, 0.613f, 89.1250916f, 0.0f, false) && ready;
    ready = splitter1.prepare(true, 0.483f, 34.6736832f, 0.0f, false) && ready;
    ready = splitter2.prepare(true, 0.349f, 21.6271858f, 0.0f, false) && ready;
    ready = powerTube.prepare(false, 1.519f, 2.54097271f, 0.0f, true) && ready;
    // Binding has to follow prepare: TailLookup, for one, copies the table's offsets and measures
    // its rest value at this moment.
    look1.bind(stage1);
    look2.bind(stage2);
    look3.bind(stage3);
    look4.bind(stage4);
    look5.bind(stage5);
    look7.bind(stage7);
    lookSplit1.bind(splitter1);
    lookSplit2.bind(splitter2);
    lookPower.bind(powerTube);
    return ready;
}

void BEffectEmberline::ApplyRate(float sampleRate)
{
    Settings& s = settings;
    // A 48 kHz input gives 192 kHz here, and omega and the per-step amounts below are based on
    // that rate.
    s.processingRate = 4.0 * static_cast<double>(sampleRate);
    ramp.setTiming(sampleRate, 4);
    s.omega = static_cast<float>(2.0 * std::numbers::pi / s.processingRate);
    s.cathode = OnePole(s.omega, EmberNote(50.0f));
    s.outputTop = OnePole(s.omega, EmberNote(132.5f));
    // Fixed lanes take their value with no glide.
    const auto fixed = [this](Lane lane, float value) { ramp.current[lane] = ramp.target[lane] = value; };
    fixed(kBrightCorner, OnePole(s.omega, EmberNote(61.0f)));
    // Lanes that scale an added branch hold the gain less 1. This one is 11.8 dB, a factor of 3.89
    // stored as 2.89; kNormalCut is -10 dB, 0.316 stored as -0.684.
    fixed(kBrightGain, Pow2Lookup(1317.5963f) - 1.0f);
    fixed(kOverdriveTop, OnePole(s.omega, EmberNote(126.0f)));
    fixed(kNormalCut, Pow2Lookup(1100.3422f) - 1.0f);
    ApplySupply();
    s.feedback = ember::FeedbackNetwork(s.processingRate);
    s.dcBlock = ember::DcBlocker(s.processingRate);
    s.clippers = ember::DesignClipperNetworks(s.processingRate);
    s.powerStage = ember::DesignPowerStageNetwork(s.processingRate);
    // 120 ripple cycles per second: at 192 kHz the step is 0.000625, so one cycle takes 1600
    // sub-steps.
    s.humStep = static_cast<float>(120.0 / s.processingRate);
    // These calls rebuild the tapers and the rate-dependent targets from the stored knobs. They
    // come before the two designs below, which read the tapers.
    ApplyNormPre();
    ApplyOvrdPre();
    ApplyToneKnobs();
    ApplyPresenceDepth();
    ApplyChannelSwitch();
    // The tone filters follow a new rate at once, faded in from the old designs.
    ramp.target[kToneStackFade] = ramp.target[kPreGainFade] = 1.0f;
    s.toneStackDirty = false;
    s.preGainDirty = false;
    StartFade(toneStack, ToneStackDesign(), kToneStackFade);
    StartFade(preGain, PreGainDesign(), kPreGainFade);
}

void BEffectEmberline::StartFade(ember::EmberlineToneFilter& filter, const ember::QuarticCoefficients& next, Lane lane)
{
    if (next == filter.newest())
        return;
    filter.design(next);
    // The lane's target stays at the 1 that ApplyRate gave it, so dropping the current value to 0
    // makes the lane climb again and carry the filter from its old design to the new one.
    ramp.current[lane] = 0.0f;
    ramp.request();
}

void BEffectEmberline::ApplySupply()
{
    Settings& s = settings;
    // This comes to 0 dB, so g shifts nothing below. A higher value would quicken the nodes and
    // strengthen both sag and recovery.
    s.supplyDb = 48.0f * 0.5f - 24.0f;
    const float g = s.supplyDb;
    s.supply = {OnePole(s.omega, EmberNote(g + 2.5f)), OnePole(s.omega, EmberNote(g - 61.0f)),
        OnePole(s.omega, EmberNote(g - 49.0f)), OnePole(s.omega, EmberNote(g - 49.0f))};
    const float a = 4.982892f * g;
    const float perStep = static_cast<float>(1.0 / s.processingRate);
    // A rate per second divided over the sub-steps. It is negative because Sub adds it to the
    // reservoir as a drain: -46 dB is 0.00501, which makes about -5 per second at a load of 1.
    // Recovery, at -7 dB, makes about 447 per second.
    s.sag = Pow2Lookup(a + 741.5739f) * perStep * -1000.0f;
    s.recovery = Pow2Lookup(9.965784f * -0.0f + a + 1130.2395f) * perStep * 1000.0f;
}

void BEffectEmberline::SetParameters(const Knobs& knobs, bool monoMode)
{
    using effect_transfer::Unit;
    Knobs& k = settings.knobs;
    const Knobs next{Unit(knobs.normPre), Unit(knobs.ovrdPre), Unit(knobs.master), Unit(knobs.presence),
        Unit(knobs.depth), Unit(knobs.treble), Unit(knobs.mid), Unit(knobs.bass), knobs.overdrive};
    k.normPre = next.normPre;
    ApplyNormPre();
    // Knobs that shape a fourth-order filter are compared first, so that a repeated value asks for
    // no redesign. The other knobs just set their lane targets again.
    if (next.ovrdPre != k.ovrdPre) {
        k.ovrdPre = next.ovrdPre;
        ApplyOvrdPre();
        settings.preGainDirty = true;
    }
    if (next.bass != k.bass || next.mid != k.mid || next.treble != k.treble || next.master != k.master) {
        k.bass = next.bass;
        k.mid = next.mid;
        k.treble = next.treble;
        k.master = next.master;
        ApplyToneKnobs();
        settings.toneStackDirty = true;
    }
    k.presence = next.presence;
    k.depth = next.depth;
    ApplyPresenceDepth();
    k.overdrive = next.overdrive;
    ApplyChannelSwitch();
    mono = monoMode;
    parametersChanged = 1;
}

void BEffectEmberline::ApplyTransfer(const effect_transfer::PlainValues<BParFXEmberline>& values)
{
    using P = BParFXEmberline;
    const float* v = values.values;
    const BParFXEmberline* block = values.block;
    // The values follow the field order of Knobs, not the order of the block's indices. Without a
    // block the overdrive channel is on and mono is off.
    SetParameters({v[P::NormPre], v[P::OvrdPre], v[P::Master], v[P::Presence], v[P::Depth], v[P::Treble], v[P::Mid],
                      v[P::Bass], block == nullptr || block->option588},
        block != nullptr && block->option589);
}

void BEffectEmberline::ApplyNormPre()
{
    settings.normTaper = ember::PotTaper(settings.knobs.normPre);
    ramp.target[kNormalPre] = settings.normTaper;
    ramp.request();
}

void BEffectEmberline::ApplyOvrdPre()
{
    Settings& s = settings;
    s.ovrdTaper = ember::PotTaper(s.knobs.ovrdPre);
    ramp.target[kVoicing] = OnePole(s.omega, EmberNote(ember::VoicingNote(s.knobs.ovrdPre)));
    // The shelf's gain less 1, so 0 dB stores 0 and removes the added low branch in Sub.
    ramp.target[kVoicingShelf] = EmberDbGain(ember::VoicingDb(s.knobs.ovrdPre)) - 1.0f;
    ramp.request();
}

void BEffectEmberline::ApplyToneKnobs()
{
    settings.bassTaper = ember::PotTaper(settings.knobs.bass);
    settings.masterTaper = ember::MasterTaper(settings.knobs.master);
}

void BEffectEmberline::ApplyPresenceDepth()
{
    Settings& s = settings;
    const float p = s.knobs.presence;
    const float d = s.knobs.depth;
    // The corner moves only while p is between 0.4545 and 0.9091, from note 31 (49 Hz) to note 71
    // (494 Hz). At p = 0.5 it is 44 - 9 = note 35, about 62 Hz.
    ramp.target[kPresenceCorner] = OnePole(s.omega, EmberNote(std::clamp(p, 0.4545454f, 0.9090909f) * 88.0f - 9.0f));
    const float f = std::clamp(p, 0.090909f, 0.9090909f);
    // A cubic in the lookup's own units. At p = 0.5 it gives about 1202.11, a factor of 1.025, so
    // the lane holds 0.025; from p = 0.9091 upwards it stays near 0.186.
    ramp.target[kPresenceGain] =
        Pow2Lookup(((41.741302f * f - 29.54216f) * f + 8.729005f) * f + 1199.9136f) - 1.0f;
    const auto grid = [p, d](ember::PresenceDepthGrid g) { return ember::PresenceDepth(g, p, d); };
    ramp.target[kFeedbackLow] = OnePole(s.omega, EmberNote(grid(ember::kFeedbackLowNote)));
    ramp.target[kFeedbackLowGain] = EmberDbGain(grid(ember::kFeedbackLowDb)) - 1.0f;
    ramp.target[kFeedbackTop] = OnePole(s.omega, EmberNote(grid(ember::kFeedbackTopNote)));
    ramp.target[kFeedbackBand] = OnePole(s.omega, EmberNote(grid(ember::kFeedbackBandNote)));
    ramp.target[kFeedbackBandGain] = EmberDbGain(grid(ember::kFeedbackBandDb)) - 1.0f;
    // Negative, so Sub inverts the loop signal before adding it to the splitter's input. A grid
    // value of 0 dB gives about -0.080.
    ramp.target[kFeedbackAmount] = -EmberDbGain(grid(ember::kFeedbackAmountDb) - 21.96f);
    ramp.request();
}

void BEffectEmberline::ApplyChannelSwitch()
{
    // Sub computes both channels whatever the switch says, so a change is a ramped crossfade and
    // the muted channel's state stays current. 1.54 times kEmberOverdriveTrim (0.648) comes to
    // about 1.
    ramp.target[kOverdriveLevel] = settings.knobs.overdrive ? 1.54f : 0.0f;
    ramp.target[kNormalLevel] = settings.knobs.overdrive ? 0.0f : 1.0f;
    ramp.request();
}

ember::QuarticCoefficients BEffectEmberline::ToneStackDesign() const
{
    // Twice the processing rate is the constant of the bilinear transform, so a design fits one
    // rate only. Bass and master enter through their tapers, mid and treble as they are.
    const Settings& s = settings;
    return ember::Bilinear(ember::ToneStack(s.bassTaper, s.knobs.mid, s.knobs.treble, s.masterTaper),
        2.0 * s.processingRate);
}

ember::QuarticCoefficients BEffectEmberline::PreGainDesign() const
{
    return ember::Bilinear(ember::PreGain(settings.ovrdTaper), 2.0 * settings.processingRate);
}

void BEffectEmberline::CopyState(const BSoundObj& other)
{
    const auto& source = static_cast<const BEffectEmberline&>(other);
    const bool atOnce = TakesCopyAtOnce(source);
    CopyAmpModelState(source);
    const Knobs& mine = settings.knobs;
    const Knobs& theirs = source.settings.knobs;
    // Worked out before settings is overwritten: mine refers into settings, so after the
    // assignment the knobs would compare equal and no redesign would be asked for.
    const bool toneStackDirty = settings.toneStackDirty || mine.bass != theirs.bass || mine.mid != theirs.mid ||
                                mine.treble != theirs.treble || mine.master != theirs.master;
    const bool preGainDirty = settings.preGainDirty || mine.ovrdPre != theirs.ovrdPre;
    settings = source.settings;
    // The source's flags describe its own filters, so the flags for this object's filters replace
    // them.
    settings.toneStackDirty = toneStackDirty;
    settings.preGainDirty = preGainDirty;
    if (atOnce)
        SettleDesigns();
}

void BEffectEmberline::Reset()
{
    BEffectAmpModel::Reset();
    SettleDesigns();
}

void BEffectEmberline::SettleDesigns()
{
    settings.toneStackDirty = false;
    settings.preGainDirty = false;
    toneStack.settle(ToneStackDesign());
    preGain.settle(PreGainDesign());
}

void BEffectEmberline::OnControlPeriod(int32_t)
{
    // A design never interrupts its own fade: knob moves during one wait for its end.
    if (settings.toneStackDirty && !ramp.isLaneRamping(kToneStackFade)) {
        settings.toneStackDirty = false;
        StartFade(toneStack, ToneStackDesign(), kToneStackFade);
    }
    if (settings.preGainDirty && !ramp.isLaneRamping(kPreGainFade)) {
        settings.preGainDirty = false;
        StartFade(preGain, PreGainDesign(), kPreGainFade);
    }
}

// Puts the supply at its resting point: the nodes get 0.76, 0.7068 and 0.6715 after the first
// one's 1. From zeroed nodes the stages would start with no swing at all, since Sub multiplies by
// these levels.
void BEffectEmberline::SeedSupply(Channel& c) const
{
    c.reservoir = 1.0f;
    float node = 1.0f;
    for (int k = 0; k < 4; ++k) {
        node *= kEmberNodeRatio[k];
        c.nodes[static_cast<std::size_t>(k)] = node;
    }
}

void BEffectEmberline::ClearChannels()
{
    for (Channel& c : channels) {
        c = Channel{};
        SeedSupply(c);
    }
    toneStack.clear();
    preGain.clear();
}

void BEffectEmberline::FlushChannels()
{
    for (Channel& c : channels) {
        for (Quad* q : {&c.history, &c.y0, &c.y1, &c.y2, &c.y3})
            FlushTiny(*q);
        // The negated comparison also catches NaN, which would otherwise keep circulating through
        // the feedback paths. reservoir, nodes and humPhase are in neither list, as they hold the
        // supply's working level and not a decaying signal.
        for (float* v : {&c.s1, &c.s2, &c.s3, &c.s4, &c.s5, &c.s7, &c.split1, &c.split2, &c.power1, &c.power2,
                 &c.cathode1, &c.cathode5, &c.bright, &c.voicing, &c.voicingLow, &c.overdriveTop,
                 &c.toneOut, &c.presence, &c.outputTop, &c.dcIn, &c.dcOut, &c.fbIn1,
                 &c.fbIn2, &c.fbOut1, &c.fbOut2, &c.fbTop, &c.fbBand, &c.fbLow, &c.feedback, &c.load})
            if (!(std::fabs(*v) >= 1.0e-20f))
                *v = 0.0f;
        for (float* v : {&c.clippers[0].carried, &c.clippers[1].carried, &c.clippers[2].carried,
                 &c.clippers[3].carried, &c.splitterCoupling.s1, &c.splitterCoupling.s2, &c.splitterGrid.carried,
                 &c.powerGrids[0].carried, &c.powerGrids[1].carried})
            if (!(std::fabs(*v) >= 1.0e-20f))
                *v = 0.0f;
    }
    toneStack.flushTiny();
    preGain.flushTiny();
}

// Computes one sub-step from the state the last one left. New stage outputs stay in locals until
// the end, so the order of the stage formulas doesn't matter, but the filter updates in between
// depend on theirs.
float BEffectEmberline::Sub(Channel& c, int32_t channel, float x, const LaneValues& lanes)
{
    const Settings& s = settings;
    // Stage swings follow their supply node (at rest each factor is 1).
    const float n0 = c.nodes[0];
    // Divides out the ratios that SeedSupply multiplied in. Node 2 rests at 0.7068; if it falls to
    // 0.636, the stages on it keep 90% of their swing.
    const float n1 = c.nodes[1] * (1.0f / 0.76f);
    const float n2 = c.nodes[2] * (1.0f / (0.76f * 0.93f));
    const float n3 = c.nodes[3] * (1.0f / (0.76f * 0.93f * 0.95f));

    // Every stage reads what the stage before it gave one sub-step ago.
    const float s1 = look1.shape(stage1, stage1.inputScale * x + look1.bias + stage1.feedbackScale * c.cathode1) * n3;
    using Clip = ember::ClipperNetworks;
    const auto& clip = s.clippers.lanes;
    // The network's knee is in volts, so a swing of 1 goes in as 100 V and the result is scaled
    // back to drive units.
    const float coupled = clip[Clip::kStage2Grid].process(c.clippers[Clip::kStage2Grid], kEmberPlateVolts * c.s1) /
                          kEmberPlateVolts;
    const float s2 = look2.shape(stage2, stage2.inputScale * lanes[kNormalPre] * coupled + look2.bias) * n3;
    // A shelf around the bright corner: well below it the gain is 0.316, well above it 0.316 *
    // 3.89 = 1.23.
    const float normal = (1.0f + lanes[kNormalCut]) * (c.s2 + lanes[kBrightGain] * (c.s2 - c.bright));

    // Both channels branch off c.s2, which already contains the kNormalPre gain, so that knob also
    // affects how hard the overdrive path is driven.
    const double pre =
        preGain.process(channel, static_cast<double>(c.s2), lanes[kPreGainFade], ramp.isLaneRamping(kPreGainFade));
    const float s3 = look3.shape(stage3, stage3.inputScale * static_cast<float>(pre) + look3.bias) * n2;
    // Well below the s.cathode corner the gain is 1 plus the shelf lane, well above it 1.
    const float voiced = c.voicing + lanes[kVoicingShelf] * c.voicingLow;
    const float s4 = look4.shape(stage4, stage4.inputScale * voiced + look4.bias) * n2;
    const float clipped =
        kEmberClipOut * clip[Clip::kStage5Grid].process(c.clippers[Clip::kStage5Grid], kEmberClipDrive * c.overdriveTop);
    const float s5 =
        look5.shape(stage5, stage5.inputScale * clipped + look5.bias + stage5.feedbackScale * c.cathode5) * n2;

    const float overdrive = clip[Clip::kOverdriveMix].process(c.clippers[Clip::kOverdriveMix], kEmberOverdriveTrim * c.s5);
    const float mix = lanes[kOverdriveLevel] * overdrive + lanes[kNormalLevel] * normal;
    const float recovery =
        kEmberRecoveryDrive *
        clip[Clip::kRecoveryGrid].process(c.clippers[Clip::kRecoveryGrid], kEmberPlateVolts * mix) / kEmberPlateVolts;
    const float s7 = look7.shape(stage7, stage7.inputScale * recovery + look7.bias) * n2;
    const double tone = toneStack.process(
        channel, static_cast<double>(c.s7), lanes[kToneStackFade], ramp.isLaneRamping(kToneStackFade));

    const auto& power = s.powerStage;
    // The factor 1 / 0.545 makes up for the coupling's mid-band gain; the splitter grid below gets
    // 1 / 0.895 in the same way.
    const float toneHigh =
        power.coupling.process(c.splitterCoupling, c.toneOut * (kEmberSplitterVolts / kEmberCouplingMidGain)) /
        kEmberSplitterVolts;
    // Presence adds more of what lies above its corner. c.feedback is still the last sub-step's
    // value, so the loop needs no equation solved within the step.
    const float summed = toneHigh + lanes[kPresenceGain] * (toneHigh - c.presence) + c.feedback;
    const float drive =
        power.splitterGrid.process(c.splitterGrid, summed * (kEmberSplitterVolts / kEmberSplitterGridGain)) /
        kEmberSplitterVolts;
    const float split1 = lookSplit1.shape(splitter1, splitter1.inputScale * drive + lookSplit1.bias) * n1;
    const float split2 = lookSplit2.shape(splitter2, splitter2.inputScale * drive + lookSplit2.bias) * n1;
    // Each valve has its own grid state, while both share one curve. A split of 1 enters as 30 V
    // and, if the grid passes it unchanged, leaves as 0.6.
    const auto powerGrid = [&](int k, float split) {
        return power.powerGrids[k].process(c.powerGrids[k], kEmberPowerVolts * kEmberPowerDrive * split) /
               kEmberPowerVolts;
    };
    const float power1 = lookPower.shape(powerTube, powerTube.inputScale * powerGrid(0, c.split1) + lookPower.bias);
    const float power2 = lookPower.shape(powerTube, powerTube.inputScale * powerGrid(1, c.split2) + lookPower.bias);
    // What both valves have in common cancels here, while the load below takes their sum: 0.2 on
    // each gives no output but a load target of 0.4.
    const float plate = (c.power2 - c.power1) * n0;

    // Output: the transformer's top roll-off and the DC blocker.
    c.outputTop += s.outputTop * (plate - c.outputTop);
    const float out = s.dcBlock.b0 * c.outputTop + s.dcBlock.b1 * c.dcIn + s.dcBlock.a1 * c.dcOut;
    c.dcIn = c.outputTop;
    c.dcOut = out;

    // The presence and depth network feeds the output back into the splitter.
    const auto& fb = s.feedback;
    const float f = fb.b0 * c.outputTop + fb.b1 * c.fbIn1 + fb.b2 * c.fbIn2 + fb.a1 * c.fbOut1 + fb.a2 * c.fbOut2;
    // The older value moves first; the other way round both delays would hold the same sample.
    c.fbIn2 = c.fbIn1;
    c.fbIn1 = c.outputTop;
    c.fbOut2 = c.fbOut1;
    c.fbOut1 = f;
    c.fbTop += lanes[kFeedbackTop] * (f - c.fbTop);
    // Taken before c.fbBand moves, so the band is measured against the previous low-pass value,
    // whereas c.fbLow is used after its update.
    const float band = c.fbTop - c.fbBand;
    c.fbBand += lanes[kFeedbackBand] * (c.fbTop - c.fbBand);
    c.fbLow += lanes[kFeedbackLow] * (c.fbTop - c.fbLow);
    c.feedback = lanes[kFeedbackAmount] * kEmberFeedbackScale *
                 (c.fbTop + lanes[kFeedbackBandGain] * band + lanes[kFeedbackLowGain] * c.fbLow);

    // These followers still see the previous stage outputs, because c.s1 to c.s7 are replaced only
    // at the end.
    c.cathode1 += s.cathode * (c.s1 - c.cathode1);
    c.cathode5 += s.cathode * (c.s5 - c.cathode5);
    c.bright += lanes[kBrightCorner] * (c.s2 - c.bright);
    c.voicing += lanes[kVoicing] * (c.s3 - c.voicing);
    c.voicingLow += s.cathode * (c.voicing - c.voicingLow);
    c.overdriveTop += lanes[kOverdriveTop] * (c.s4 - c.overdriveTop);
    c.presence += lanes[kPresenceCorner] * (toneHigh - c.presence);
    c.toneOut = static_cast<float>(tone);

    // Supply: the rectified mains charge the reservoir, the valves' extra
    // current drains it, and the node chain follows.
    c.humPhase += s.humStep;
    if (c.humPhase >= 1.0f)
        c.humPhase -= 1.0f;
    // A parabola for each ripple cycle: 0 at both ends and 1 at phase 0.5.
    const float rectified = 4.0f * c.humPhase * (1.0f - c.humPhase);
    c.load += s.supply[1] * (std::max(0.0f, c.power1 + c.power2) - c.load);
    // Charge flows only while the rectified wave is above the reservoir. The wave peaks at 1, so a
    // reservoir resting at 1 with no load doesn't move, and ripple appears only once the valves
    // draw current.
    c.reservoir += s.recovery * std::max(0.0f, rectified - c.reservoir) + s.sag * c.load;
    c.nodes[0] += s.supply[0] * (c.reservoir - c.nodes[0]);
    // Each node follows its already updated neighbour, scaled by its ratio: a reservoir held at
    // 0.9 settles node 1 at 0.684.
    for (std::size_t k = 1; k < 4; ++k)
        c.nodes[k] += s.supply[k] * (kEmberNodeRatio[k] * c.nodes[k - 1] - c.nodes[k]);

    c.s1 = s1;
    c.s2 = s2;
    c.s3 = s3;
    c.s4 = s4;
    c.s5 = s5;
    c.s7 = s7;
    c.split1 = split1;
    c.split2 = split2;
    c.power1 = power1;
    c.power2 = power2;
    return out * kEmberOutputGain;
}

void BEffectEmberline::RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes)
{
    Channel& c = channels[channel];
    const auto& up = oversampling.up;
    const auto& down = oversampling.down;
    for (int32_t n = 0; n < count; ++n) {
        // The newest sample is at index 0, so the older ones move up before it is written.
        c.history[3] = c.history[2];
        c.history[2] = c.history[1];
        c.history[1] = c.history[0];
        c.history[0] = kEmberInputGain * CleanInput(in[n]);
        // Sub-samples 3, 2, 1, 0 are in time order.
        for (int v = 3; v >= 0; --v) {
            // One advance per sub-step, matching the 4 given to setTiming.
            AdvanceLanes(lanes);
            float x = 0.0f;
            for (int i = 0; i < 4; ++i)
                x += up[v][i] * c.history[i];
            c.y0[v] = Sub(c, channel, x, lanes);
        }
        // y0 to y3 hold the last 16 sub-samples, those of this sample and of the three before, and
        // the down filter weighs them all.
        float y = 0.0f;
        for (int i = 0; i < 4; ++i)
            y += down[0][i] * c.y0[i] + down[1][i] * c.y1[i] + down[2][i] * c.y2[i] + down[3][i] * c.y3[i];
        c.y3 = c.y2;
        c.y2 = c.y1;
        c.y1 = c.y0;
        out[n] = y;
    }
}
