#include "engine/parblocks/BParFX.h"

#include "engine/parblocks/BParBlockMemory.h"

void BParFX::SetDefaults()
{
    effectType = kNone;
    storedValue = 0;
    outputLevel = GetParameterDefault(ParameterId::insert_effect_output_gain);
    dryLevel = GetParameterDefault(ParameterId::send_effect_dry_level);
    unstoredValueA = -1.0f;
    processorLoad = -1.0f;
    unstoredValueB = -1.0f;
    bypassed = false;
    resetPending = false;
    selector = -1;
    storedFlag = false;

    delay.SetDefaults();
    chorus.SetDefaults();
    flanger.SetDefaults();
    phaser.SetDefaults();
    spirale.SetDefaults();
    zephlan.SetDefaults();
    cantilo.SetDefaults();
    coreCell.SetDefaults();
    gainer.SetDefaults();
    hilbertLimiter.SetDefaults();
    torquon.SetDefaults();
    reverb.SetDefaults();
    quorinReverb.SetDefaults();
    plateReverb.SetDefaults();
    echoraDelay.SetDefaults();
    irc.SetDefaults();
    limiter.SetDefaults();
    compressor.SetDefaults();
    inverter.SetDefaults();
    dyx.SetDefaults();
    surroundPanner.SetDefaults();
    lofi.SetDefaults();
    shaper.SetDefaults();
    stereoSpread.SetDefaults();
    distortion.SetDefaults();
    filter.SetDefaults();
    sendLevels.SetDefaults();
    grindle.SetDefaults();
    rotator.SetDefaults();
    chimer.SetDefaults();
    bounder.SetDefaults();
    mako62.SetDefaults();
    crateon.SetDefaults();
    emberline.SetDefaults();
    lynxa.SetDefaults();
    gnarlix.SetDefaults();
    howlo.SetDefaults();
    cabinet.SetDefaults();
    tape.SetDefaults();
    trans.SetDefaults();
    fbComp.SetDefaults();
    divova.SetDefaults();
    sslgBusComp.SetDefaults();

    revision = kVersion;
}

BParFX* BParFX::ResetSlot(BParFX** slots, int32_t index, BPoolMem* pool)
{
    if (slots == nullptr || index < 0)
        return nullptr;
    BParFX* block = parblocks::EnsureBlock(slots[index], pool);
    if (block != nullptr)
        block->SetDefaults();
    return block;
}

const SER::BSerializable* BParFX::GetKindBlock(int32_t type) const
{
    switch (type)
    {
    case kCompressor: return &compressor;
    case kLimiter: return &limiter;
    case kInverter: return &inverter;
    case kDYX: return &dyx;
    case kSurroundPanner: return &surroundPanner;
    case kShaper: return &shaper;
    case kFilter: return &filter;
    case kLoFi: return &lofi;
    case kStereoSpread: return &stereoSpread;
    case kDistortion: return &distortion;
    case kSendLevels: return &sendLevels;
    case kGrindle: return &grindle;
    case kRotator: return &rotator;
    case kChimer: return &chimer;
    case kBounder: return &bounder;
    case kMako62: return &mako62;
    case kCrateon: return &crateon;
    case kEmberline: return &emberline;
    case kLynxa: return &lynxa;
    case kGnarlix: return &gnarlix;
    case kHowlo: return &howlo;
    case kCabinet: return &cabinet;
    case kTape: return &tape;
    case kTrans: return &trans;
    case kFBComp: return &fbComp;
    case kDIVOVA: return &divova;
    case kSSLGBusComp: return &sslgBusComp;
    case kSpirale: return &spirale;
    case kZephlan: return &zephlan;
    case kCantilo: return &cantilo;
    case kCoreCell: return &coreCell;
    case kHilbertLimiter: return &hilbertLimiter;
    case kTorquon: return &torquon;
    case kPhaser: return &phaser;
    case kFlanger: return &flanger;
    case kChorus: return &chorus;
    case kReverb: return &reverb;
    case kQuorinReverb: return &quorinReverb;
    case kPlateReverb: return &plateReverb;
    case kEchoraDelay: return &echoraDelay;
    case kDelay: return &delay;
    case kIRC: return &irc;
    case kGainer: return &gainer;
    default: return nullptr;
    }
}

SER::BSerializable* BParFX::GetKindBlock(int32_t type)
{
    return const_cast<SER::BSerializable*>(static_cast<const BParFX*>(this)->GetKindBlock(type));
}
