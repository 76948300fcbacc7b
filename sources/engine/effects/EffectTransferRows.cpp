/*
 * Carries one stored parameter block over to a live effect instance. ApplyEffectBlock is the way
 * in: it turns away kinds that do not transfer, sets the levels shared by the kinds, then branches
 * on effectType. Values reach the instance by two routes, as a typed struct that a matching setter
 * interface accepts, or as index and value pairs that CoreValuesOf lists and SendCoreValues passes
 * on in order; some kinds use both. CoreValuesOf touches no effect, so the pairs can be worked out
 * without an instance. The parametersChanged flag is raised last, once the values are in place.
 */
#include "engine/effects/EffectTransfer.h"
#include "engine/filters/BFilterParameterTransfer.h"
#include "engine/units/BEffectBase.h"

#include <algorithm>
#include <stdexcept>

namespace effect_transfer {

namespace transfer_rows {

// Hands the values to the instance when its class takes this kind.
template <class Values>
void Give(BEffectBase& effect, const Values& values)
{
    // The type of the values alone selects the interface. On a mismatch the pointer cast yields
    // null instead of throwing, so an instance of another class silently keeps its settings.
    if (auto* setter = dynamic_cast<KindSetter<Values>*>(&effect))
        setter->ApplyTransfer(values);
}

// For blocks whose values need neither rate nor tempo: the result type of PlainValuesOf decides
// which setter is looked up.
template <class Block>
void GivePlain(BEffectBase& effect, const Block& block)
{
    Give(effect, PlainValuesOf(block));
}

// Appends to an array owned by the caller and keeps only a reference to it, so the array must
// outlive the list. Entries stay in the order added, which is the order they are sent in, and
// those from Count() on are never written.
class CoreValueList {
public:
    explicit CoreValueList(CoreValue (&out)[kMaxCoreValues]) : out_(out) {}
    void Add(int32_t index, float value)
    {
        // A full list drops further values without a signal, so a kind that needs more pairs also
        // needs a larger kMaxCoreValues.
        if (count_ < kMaxCoreValues)
            out_[count_++] = {index, value};
    }
    // Switches travel as 1 or 0. An int argument would be ambiguous between the two overloads,
    // hence the explicit casts to float where a mode number is added.
    void Add(int32_t index, bool value) { Add(index, value ? 1.0f : 0.0f); }
    int32_t Count() const { return count_; }

private:
    CoreValue (&out_)[kMaxCoreValues];
    int32_t count_ = 0;
};

// Each delay model has its own range of core indices, so the same setting lands elsewhere per
// mode: Depth goes to 92 in mode 0, to 97 in mode 1 and to 106 in mode 3. Nothing is listed for
// the models not selected, and a mode outside 0 to 4 adds nothing. The pointer v must hold the
// plain values of the same block, as it is indexed by that block's enumerators.
void EchoraModelValues(const BParFXEchoraDelay& d, const float* v, CoreValueList& list)
{
    using E = BParFXEchoraDelay;
    switch (d.mode) {
    case 0:
        list.Add(92, v[E::Depth]);
        list.Add(91, v[E::Rate]);
        list.Add(93, d.option644);
        list.Add(90, v[E::Saturate]);
        break;
    case 1:
        list.Add(95, v[E::BBDType]);
        list.Add(97, v[E::Depth]);
        list.Add(96, v[E::Rate]);
        list.Add(98, d.option644);
        break;
    case 2:
        list.Add(103, d.option645);
        list.Add(100, v[E::TapeAge]);
        list.Add(102, v[E::Flutter]);
        list.Add(101, v[E::Saturate]);
        break;
    case 3:
        list.Add(104, v[E::Quality]);
        list.Add(106, v[E::Depth]);
        list.Add(105, v[E::Rate]);
        list.Add(107, d.option644);
        break;
    case 4:
        list.Add(112, d.option647);
        list.Add(109, v[E::Amount]);
        list.Add(110, v[E::Size]);
        list.Add(111, v[E::Mod]);
        break;
    default:
        break;
    }
}

// The layout change of a surround panner reallocates what the audio thread
// reads: it runs with processing stopped, or not at all where it cannot stop.
void ApplySurroundPanner(const BParFX& block, const TransferContext& context, BEffectBase& effect)
{
    auto* panner = dynamic_cast<SurroundPannerSetter*>(&effect);
    if (panner == nullptr)
        return;
    SurroundPannerValues values = SurroundPannerValuesOf(block.surroundPanner, context.sampleRate);
    // Asked first so that an update that keeps the layout goes straight through and does not
    // interrupt processing.
    if (!panner->ChangesLayout(values)) {
        panner->ApplyTransfer(values);
        return;
    }
    // Without a processing object there is nothing to stop, so that case is handled like the audio
    // thread: the values are applied with rebuilding forbidden.
    if (context.onAudioThread || context.processing == nullptr) {
        // The next transfer from an editing thread rebuilds.
        values.mayRebuild = false;
        panner->ApplyTransfer(values);
        return;
    }
    // Only Stop is inside the try. If it fails with a runtime_error, the values still go over
    // without a rebuild, and Resume is not called because nothing was stopped here.
    try {
        context.processing->Stop();
    } catch (const std::runtime_error&) {
        values.mayRebuild = false;
        panner->ApplyTransfer(values);
        return;
    }
    // The one path on which mayRebuild keeps what SurroundPannerValuesOf put there. Resume has to
    // follow the setter, or the audio thread could read the layout while it is being replaced.
    panner->ApplyTransfer(values);
    context.processing->Resume();
}

// Reads the parameter back from the instance instead of taking it from the block, so it must run
// after SendCoreValues; before it, the flag would show the previous setting. An IDSPCoreWrapper
// answers 0 for an index it does not have, which gives false.
void ApplyCoreOptionFlag(BEffectBase& effect, int32_t index)
{
    Give(effect, CoreOptionFlag{effect.GetCoreParameter(index) > 0.5f});
}

// Sends the macro amount itself but only lists Input and Makeup, which the caller then has to
// send. In macro mode the list stays empty, so those two core parameters are left alone.
void ApplyFeedbackCompressor(const BParFX& block, BEffectBase& effect, CoreValueList& list)
{
    using F = BParFXFBComp;
    const PlainValues<F> plain = PlainValuesOf(block.fbComp);
    // An instance that is no MacroSetter counts as not being in macro mode.
    if (auto* macro = dynamic_cast<MacroSetter*>(&effect); macro != nullptr && macro->InMacroMode()) {
        macro->SetMacro(plain.values[F::Amount]);
    } else {
        list.Add(0, plain.values[F::Input]);
        list.Add(1, plain.values[F::Makeup]);
    }
}

} // namespace transfer_rows

using namespace transfer_rows;

// Returns how many entries of out are filled; the rest must not be read. A kind without a case
// gives 0. Only the block member that belongs to effectType is read, and tempo matters to the
// Echora delay alone.
int32_t CoreValuesOf(const BParFX& block, float tempo, CoreValue (&out)[kMaxCoreValues])
{
    CoreValueList list(out);
    switch (block.effectType) {
    case BParFX::kTape: {
        const auto v = PlainValuesOf(block.tape);
        list.Add(0, v.values[BParFXTape::Gain]);
        list.Add(1, v.values[BParFXTape::Warmth]);
        list.Add(2, v.values[BParFXTape::HFRolloff]);
        list.Add(3, block.tape.option564);
        break;
    }
    case BParFX::kTrans: {
        const auto v = PlainValuesOf(block.trans);
        list.Add(0, v.values[BParFXTrans::Attack]);
        list.Add(1, v.values[BParFXTrans::Sustain]);
        list.Add(2, v.values[BParFXTrans::Input]);
        // The mode becomes a switch: 1 turns it on, any other number sends 0.
        list.Add(6, block.trans.mode == 1);
        list.Add(7, 0.0f);
        break;
    }
    case BParFX::kFBComp: {
        // Input and make-up are added by the row, which asks the core's mode.
        using F = BParFXFBComp;
        const auto v = PlainValuesOf(block.fbComp);
        list.Add(2, v.values[F::Attack]);
        list.Add(3, v.values[F::Release]);
        list.Add(4, v.values[F::Ratio]);
        list.Add(5, v.values[F::Mix]);
        list.Add(6, block.fbComp.option566);
        // The indices do not follow the order of the fields: option567 goes to 8 and option568 to
        // 7.
        list.Add(8, block.fbComp.option567);
        list.Add(7, block.fbComp.option568);
        break;
    }
    case BParFX::kSSLGBusComp: {
        using S = BParFXSSLGBusComp;
        const auto v = PlainValuesOf(block.sslgBusComp);
        list.Add(0, v.values[S::Threshold]);
        list.Add(1, v.values[S::Makeup]);
        list.Add(2, v.values[S::Attack]);
        list.Add(3, v.values[S::Release]);
        list.Add(4, v.values[S::Ratio]);
        list.Add(7, v.values[S::Mix]);
        list.Add(5, block.sslgBusComp.option571);
        list.Add(6, block.sslgBusComp.option572);
        break;
    }
    case BParFX::kSpirale: {
        using S = BParFXSpirale;
        const auto v = PlainValuesOf(block.spirale);
        list.Add(4, v.values[S::Center]);
        list.Add(15, v.values[S::Spread]);
        list.Add(3, v.values[S::Feedback]);
        list.Add(6, v.values[S::Mix]);
        list.Add(1, SpiraleNotchValue(block.spirale.notchCount));
        list.Add(5, v.values[S::Amount]);
        list.Add(7, v.values[S::Stereo]);
        list.Add(9, v.values[S::ModMix]);
        list.Add(0, block.spirale.option616);
        list.Add(2, block.spirale.option617);
        list.Add(14, block.spirale.option618);
        break;
    }
    case BParFX::kZephlan: {
        using Z = BParFXZephlan;
        const BParFXZephlan& z = block.zephlan;
        const auto v = PlainValuesOf(z);
        list.Add(0, v.values[Z::Amount]);
        list.Add(2, ZephlanStepValue(z.pitchStep));
        list.Add(3, v.values[Z::Voices]);
        list.Add(4, v.values[Z::Width]);
        list.Add(5, v.values[Z::Damping]);
        list.Add(6, v.values[Z::Feedback]);
        list.Add(7, z.option620);
        list.Add(8, v.values[Z::Mix]);
        list.Add(9, v.values[Z::Detune]);
        list.Add(10, v.values[Z::Offset]);
        // Spreads three choices over 0 to 1: modes 0, 1 and 2 become 0, 0.5 and 1.
        list.Add(12, 0.5f * static_cast<float>(z.mode));
        list.Add(13, 0.5f * static_cast<float>(z.scanMode));
        // Both operands are cast before dividing, since an integer division would give 0 for every
        // chord below kMaxChord.
        list.Add(11, static_cast<float>(z.chord) / static_cast<float>(BParFXZephlan::kMaxChord));
        break;
    }
    case BParFX::kCantilo: {
        using C = BParFXCantilo;
        const auto v = PlainValuesOf(block.cantilo);
        // Plain value i goes to core index i, so the first six values of the block must stay in
        // the core's order.
        for (int32_t i = 0; i < 6; ++i)
            list.Add(i, v.values[i]);
        list.Add(8, v.values[C::Mix]);
        list.Add(7, block.cantilo.option624);
        list.Add(6, block.cantilo.option625);
        // Four modes over 0 to 1: mode 2 is sent as about 0.667.
        list.Add(9, static_cast<float>(block.cantilo.mode) / 3.0f);
        break;
    }
    case BParFX::kHilbertLimiter: {
        using H = BParFXHilbertLimiter;
        const auto v = PlainValuesOf(block.hilbertLimiter);
        list.Add(0, v.values[H::Threshold]);
        list.Add(1, v.values[H::Release]);
        list.Add(2, v.values[H::Ceiling]);
        list.Add(3, block.hilbertLimiter.option627);
        break;
    }
    case BParFX::kTorquon: {
        using T = BParFXTorquon;
        const BParFXTorquon& t = block.torquon;
        const auto v = PlainValuesOf(t);
        list.Add(0, v.values[T::Input]);
        list.Add(1, v.values[T::Saturate]);
        list.Add(2, v.values[T::Character]);
        list.Add(3, v.values[T::Attack]);
        list.Add(4, v.values[T::Release]);
        list.Add(5, v.values[T::Compress]);
        // The core parameter runs opposite to the block's Mix: a Mix of 0.25 is sent as 0.75.
        list.Add(6, 1.0f - v.values[T::Mix]);
        list.Add(7, t.option632);
        list.Add(8, v.values[T::Compress]);
        list.Add(9, TorquonOptionValue(t.detectorHpfMode));
        list.Add(10, TorquonOptionValue(t.saturationMode));
        list.Add(11, TorquonOptionValue(t.characterMode));
        list.Add(12, TorquonOptionValue(t.channelLinkMode));
        break;
    }
    case BParFX::kQuorinReverb: {
        using Q = BParFXQuorinReverb;
        const auto v = PlainValuesOf(block.quorinReverb);
        list.Add(10, static_cast<float>(block.quorinReverb.mode));
        // The enumerators from Time to LowShelf serve as core indices too. They must remain
        // contiguous and in the core's order, and the upper bound is inclusive.
        for (int32_t i = Q::Time; i <= Q::LowShelf; ++i)
            list.Add(i, v.values[i]);
        list.Add(9, v.values[Q::Stereo]);
        // A constant, not a setting of the block: each transfer puts index 8 back to 1.
        list.Add(8, 1.0f);
        break;
    }
    case BParFX::kPlateReverb: {
        using P = BParFXPlateReverb;
        const auto v = PlainValuesOf(block.plateReverb);
        list.Add(1, v.values[P::Decay]);
        list.Add(9, v.values[P::LoShelf]);
        list.Add(10, v.values[P::HiDamp]);
        list.Add(0, v.values[P::PreDelay]);
        list.Add(13, v.values[P::Stereo]);
        list.Add(7, 1.0f);
        break;
    }
    case BParFX::kEchoraDelay: {
        using E = BParFXEchoraDelay;
        const BParFXEchoraDelay& d = block.echoraDelay;
        const auto v = PlainValuesOf(d);
        // Steps of 0.2, so modes 0 to 4 are sent as 0, 0.2, 0.4, 0.6 and 0.8.
        list.Add(89, 0.2f * static_cast<float>(d.mode));
        EchoraModelValues(d, v.values, list);
        // The time is resolved against the tempo first, then scaled so that 2000 is full range:
        // 500 becomes 0.25, and 3000 gives 1.5, which is held at 1. Finite has to come before
        // std::min, because std::min(NaN, 1.0f) returns the NaN.
        list.Add(10, std::min(Finite(d.timeSync.ToValue(v.values[E::Time], tempo), 0.0f) * 0.0005f, 1.0f));
        list.Add(5, v.values[E::Feedback]);
        list.Add(2, v.values[E::LowCut]);
        list.Add(3, v.values[E::HighCut]);
        list.Add(7, d.option646);
        break;
    }
    default:
        break;
    }
    return list.Count();
}

namespace transfer_rows {

// The pairs live on the stack, so sending them allocates nothing here, and only the first count
// entries are read.
void SendCoreValues(const BParFX& block, const TransferContext& context, BEffectBase& effect)
{
    CoreValue values[kMaxCoreValues];
    const int32_t count = CoreValuesOf(block, context.tempo, values);
    for (int32_t i = 0; i < count; ++i)
        effect.SetCoreParameter(values[i].index, values[i].value);
}

// The common step: bypass and output gain for every kind, the dry level for
// the kinds with a dry path.
void ApplyCommon(const BParFX& block, BEffectBase& effect)
{
    effect.disabled = block.bypassed ? 1 : 0;
    effect.SetOutputGain(Finite(block.outputLevel, 0.0f));
    const int32_t type = block.effectType;
    // The test relies on the numeric order of the kinds: a new one numbered between kSpirale and
    // kTorquon, or from kPhaser up, gets the dry level without further code. For other kinds
    // dryLevelTarget is left as it was.
    if ((type >= BParFX::kSpirale && type <= BParFX::kTorquon) || type >= BParFX::kPhaser)
        effect.dryLevelTarget = Finite(block.dryLevel, 0.0f);
}

// Decides before anything is written, so a refused block leaves the instance wholly unchanged.
bool Transfers(const BParFX& block)
{
    const int32_t type = block.effectType;
    // 35 and 36 lie inside the valid range but do not transfer, so the range check alone is not
    // enough.
    if (type < BParFX::kCompressor || type > BParFX::kLastType || type == 35 || type == 36)
        return false;
    // A filter kind without a rule takes nothing, not even the level.
    return type != BParFX::kFilter || filter_transfer::HasTransfer(block.filter.filterType);
}

} // namespace transfer_rows

// The block's kind is not checked against the class of the instance. On a mismatch the typed
// values are dropped by Give, yet the common step has already been applied.
void ApplyEffectBlock(const BParFX& block, const TransferContext& context, BEffectBase& effect)
{
    if (!Transfers(block))
        return;
    // This kind takes the bypass state and nothing else: it returns before the output gain is set
    // and before parametersChanged is raised.
    if (block.effectType == BParFX::kSendLevels) {
        effect.disabled = block.bypassed ? 1 : 0;
        return;
    }
    ApplyCommon(block, effect);
    const float rate = context.sampleRate;
    switch (block.effectType) {
    case BParFX::kCompressor: GivePlain(effect, block.compressor); break;
    case BParFX::kLimiter: GivePlain(effect, block.limiter); break;
    // Handed over as stored, without conversion, so the setter is looked up by the type of the
    // block itself.
    case BParFX::kInverter: Give(effect, block.inverter); break;
    case BParFX::kDYX: Give(effect, DYXValuesOf(block.dyx)); break;
    case BParFX::kSurroundPanner: ApplySurroundPanner(block, context, effect); break;
    case BParFX::kShaper: Give(effect, SaturationValuesOf(block.shaper)); break;
    case BParFX::kFilter: filter_transfer::ApplyFilterBlock(block.filter, effect); break;
    case BParFX::kLoFi: Give(effect, LoFiValuesOf(block.lofi, rate)); break;
    case BParFX::kStereoSpread: Give(effect, StereoValuesOf(block.stereoSpread)); break;
    case BParFX::kDistortion: Give(effect, DistortionValuesOf(block.distortion)); break;
    case BParFX::kGrindle: Give(effect, GrindleValuesOf(block.grindle)); break;
    case BParFX::kRotator: GivePlain(effect, block.rotator); break;
    case BParFX::kChimer: GivePlain(effect, block.chimer); break;
    case BParFX::kBounder: GivePlain(effect, block.bounder); break;
    case BParFX::kMako62: GivePlain(effect, block.mako62); break;
    case BParFX::kCrateon: GivePlain(effect, block.crateon); break;
    case BParFX::kEmberline: GivePlain(effect, block.emberline); break;
    case BParFX::kLynxa: GivePlain(effect, block.lynxa); break;
    case BParFX::kGnarlix: GivePlain(effect, block.gnarlix); break;
    case BParFX::kHowlo: GivePlain(effect, block.howlo); break;
    case BParFX::kCabinet: GivePlain(effect, block.cabinet); break;
    case BParFX::kDIVOVA: GivePlain(effect, block.divova); break;
    // Two passes with separate arrays. The macro mode is queried before SendCoreValues runs, so
    // the choice between Amount and the Input and Makeup pair rests on the mode the instance had
    // before this block's options went out.
    case BParFX::kFBComp: {
        CoreValue values[kMaxCoreValues];
        CoreValueList head(values);
        ApplyFeedbackCompressor(block, effect, head);
        for (int32_t i = 0; i < head.Count(); ++i)
            effect.SetCoreParameter(values[i].index, values[i].value);
        SendCoreValues(block, context, effect);
        break;
    }
    case BParFX::kSpirale:
    case BParFX::kZephlan: {
        // Both kinds share one path because they differ only in where the rate is stored.
        // CoreValuesOf lists no rate for either; it travels as a TempoSyncRate holding the value,
        // the note index and the tempo.
        const bool spirale = block.effectType == BParFX::kSpirale;
        const BNoteValueFreq& sync = spirale ? block.spirale.rateSync : block.zephlan.rateSync;
        const float value = spirale ? block.spirale.values[BParFXSpirale::Rate] : block.zephlan.values[BParFXZephlan::Rate];
        Give(effect, TempoSyncRate{Finite(value, 0.0f), GetTempoSyncNoteIndex(sync), context.tempo});
        SendCoreValues(block, context, effect);
        break;
    }
    case BParFX::kHilbertLimiter:
    case BParFX::kTorquon:
        // The core values go first because the flag is then read back from the core.
        SendCoreValues(block, context, effect);
        // The Torquon's flag is its core's external-key switch, transfer index 7.
        ApplyCoreOptionFlag(effect, block.effectType == BParFX::kTorquon ? 10 : 3);
        break;
    case BParFX::kTape:
    case BParFX::kTrans:
    case BParFX::kSSLGBusComp:
    case BParFX::kCantilo:
    case BParFX::kQuorinReverb:
    case BParFX::kPlateReverb:
        SendCoreValues(block, context, effect);
        break;
    case BParFX::kEchoraDelay:
        // The effect keeps the note value of its time for the host tempo.
        GivePlain(effect, block.echoraDelay);
        SendCoreValues(block, context, effect);
        break;
    case BParFX::kPhaser: Give(effect, LegacyPhaserValuesOf(block.phaser, rate, context.tempo)); break;
    case BParFX::kFlanger: Give(effect, LegacyFlangerValuesOf(block.flanger, rate, context.tempo)); break;
    case BParFX::kChorus: Give(effect, LegacyChorusValuesOf(block.chorus, rate, context.tempo)); break;
    case BParFX::kReverb: Give(effect, LegacyReverbValuesOf(block.reverb, rate)); break;
    case BParFX::kDelay: Give(effect, LegacyDelayValuesOf(block.delay, rate, context.tempo)); break;
    // The values carry the address of block.irc, not a copy, so that pointer is good only for as
    // long as the caller's block exists.
    case BParFX::kIRC: Give(effect, ConvolutionValues{&block.irc, rate, context.tasks, context.onAudioThread}); break;
    case BParFX::kGainer: GivePlain(effect, block.gainer); break;
    default: break;  // Zeze DED: the common step only
    }
    // Also raised for kinds that only took the common step.
    effect.parametersChanged = 1;
}

} // namespace effect_transfer
