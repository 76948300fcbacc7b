/*
 * Turns an effect parameter id into the place inside a BParFX block that stores it, together with
 * the format and tempo sync a reader or writer needs. LocateEffectValue covers the continuous
 * values and LocateEffectSetting the settings. Neither changes the block, and the pointers they
 * return lead into it, so a field lasts no longer than the caller's block. A tempo-synced value
 * and its unit code meet in one BNoteValue: ids 234 and 615 both carry the address of
 * spirale.rateSync. An id that names nothing gives a field whose IsValid is false.
 * FilterSubTypeHasId is a separate test that the locators do not call.
 */
#include "engine/parameters/ParameterField.h"

#include "engine/parblocks/BParFX.h"

namespace {

using T = BParFX::Type;

// Does no range check, so the index has to be right at the call: 295 passes 1, and 296 to 303 pass
// id - 296, which is 0 to 7.
float* SendLevel(BParFXSendLevels& block, int32_t index) { return &block.values[index]; }

} // namespace

// The first group that holds the id decides, and the groups do not overlap, so their order has no
// effect on the result. Ids between the groups, such as 28, 40 or 60, reach the final false for
// every sub-type. Sub-type 19, for instance, has 25, 26 and 29 to 39, while 84 and 85 match no
// group at all.
bool FilterSubTypeHasId(int32_t subType, int32_t id)
{
    // Sub-types 86 to 88 lie above this range: they have ids 50 to 58 but neither 25 nor 26.
    if (id == 25 || id == 26)
        return subType >= 2 && subType <= 83;
    // These sub-types all lie within 2 to 83, so a filter that has id 27 also has 25 and 26.
    if (id == 27)
        return (subType >= 22 && subType <= 33) || subType == 62 || subType == 63;
    if (id >= 29 && id <= 39)
        return subType == 19;
    if (id == 42)
        return subType >= 57 && subType <= 59;
    if (id >= 45 && id <= 47)
        return subType == 66 || subType == 67;
    if (id >= 50 && id <= 58)
        return subType >= 86 && subType <= 88;
    if (id == 61 || id == 62)
        return subType == 82;
    return false;
}

// The tests run from the special to the general: the filter range, single ids, the second set of
// send level ids, then the family table. The order matters because the table's ranges also cover
// ids answered earlier. Id 234 lies in the row 234 to 242, but the switch catches it first and
// attaches spirale.rateSync; through the table it would lose its note value.
BParameterField LocateEffectValue(BParFX& fx, int32_t id)
{
    using F = BParameterField;
    if (id >= 25 && id <= 62) {
        // The current sub-type plays no part in this lookup. A caller that must know whether the
        // filter in use has the id asks FilterSubTypeHasId as well.
        float* v = fx.filter.FindValue(id);
        return v != nullptr ? F::Of(v, nullptr, T::kFilter) : F{};
    }
    // A null from FindValue is passed on untested in these cases. The field then has type kFloat
    // and a null pointer, which IsValid rejects like the empty field, so callers have to ask
    // IsValid instead of comparing the type with kNone.
    switch (id) {
    case 66: case 67: return F::Of(fx.dyx.FindValue(id), nullptr, T::kDYX);
    case 70: case 71: return F::Of(fx.distortion.FindValue(id), nullptr, T::kDistortion);
    case 149: return F::Of(fx.howlo.FindValue(id), nullptr, T::kHowlo);
    case 164: case 165: return F::Of(fx.stereoSpread.FindValue(id), nullptr, T::kStereoSpread);
    case 168: return F::Of(fx.shaper.FindValue(id), nullptr, T::kShaper);
    case 216: case 217: return F::Of(fx.limiter.FindValue(id), nullptr, T::kLimiter);
    // Values with a tempo sync are listed one by one, since the table below passes no note value.
    // The rest of this effect, 235 to 242, goes through the table.
    case 234: return F::Of(fx.spirale.FindValue(id), &fx.spirale.rateSync, T::kSpirale);
    case 247: return F::Of(fx.zephlan.FindValue(id), &fx.zephlan.rateSync, T::kZephlan);
    // Answered here because the table row 287 to 320 covers 295 too and would hand it to
    // sendLevels.FindValue instead.
    case 295: return F::Of(SendLevel(fx.sendLevels, 1), nullptr, T::kSendLevels);
    // 321 lies outside the row 208 to 213 of the same effect, so it needs a case of its own.
    case 321: return F::Of(fx.sslgBusComp.FindValue(id), nullptr, T::kSSLGBusComp);
    case 334: return F::Of(fx.chorus.FindValue(id), &fx.chorus.speedSync, T::kChorus);
    case 339: return F::Of(fx.flanger.FindValue(id), &fx.flanger.speedSync, T::kFlanger);
    case 346: return F::Of(fx.phaser.FindValue(id), &fx.phaser.speedSync, T::kPhaser);
    // Both ids get the address of the same float, so storing through one changes what the other
    // reads.
    case 351: case 352: return F::Of(&fx.gainer.values[BParFXGainer::Gain], nullptr, T::kGainer);
    case 373: return F::Of(fx.echoraDelay.FindValue(id), &fx.echoraDelay.timeSync, T::kEchoraDelay);
    case 396: return F::Of(fx.delay.FindValue(id), &fx.delay.timeSync, T::kDelay);
    default: break;
    }
    // Has to come before the table, whose row 287 to 320 includes these ids. Id 298 gives index 2,
    // the third send level.
    if (id >= 296 && id <= 303)
        return F::Of(SendLevel(fx.sendLevels, id - 296), nullptr, T::kSendLevels);

    // One row of the table: the ids from first to last, both included, belong to the effect type.
    struct Family {
        int32_t first;
        int32_t last;
        int32_t type;
    };
    // Rows must not overlap, because the search ends at the first one that contains the id. Gaps
    // are fine: 79 and 80 lie between two rows and end in the empty field. A new row also needs a
    // case in the switch below, or its value stays null and its ids come back invalid.
    static constexpr Family kFamilies[] = {
        {74, 78, T::kGrindle}, {81, 86, T::kRotator}, {89, 92, T::kChimer}, {95, 100, T::kBounder},
        {103, 110, T::kMako62}, {113, 119, T::kCrateon}, {122, 129, T::kEmberline}, {132, 138, T::kLynxa},
        {141, 146, T::kGnarlix}, {152, 155, T::kCabinet}, {158, 161, T::kLoFi}, {171, 174, T::kCompressor},
        {177, 179, T::kTape}, {182, 184, T::kTrans}, {187, 193, T::kFBComp}, {196, 205, T::kDIVOVA},
        {208, 213, T::kSSLGBusComp}, {220, 226, T::kSurroundPanner}, {229, 231, T::kHilbertLimiter},
        {234, 242, T::kSpirale}, {245, 254, T::kZephlan}, {257, 263, T::kCantilo}, {266, 272, T::kTorquon},
        {275, 284, T::kCoreCell}, {287, 320, T::kSendLevels}, {333, 335, T::kChorus},
        {338, 342, T::kFlanger}, {345, 348, T::kPhaser}, {355, 359, T::kReverb}, {362, 370, T::kQuorinReverb},
        {373, 386, T::kEchoraDelay}, {389, 393, T::kPlateReverb}, {396, 399, T::kDelay}, {402, 408, T::kIRC},
    };
    // Id 90, for example, passes the rows 74 to 78 and 81 to 86, stops at 89 to 92 and asks
    // fx.chimer.
    for (const Family& family : kFamilies) {
        if (id < family.first || id > family.last)
            continue;
        // Each effect's own sub-block knows which of its values an id names.
        float* value = nullptr;
        switch (family.type) {
        case T::kGrindle: value = fx.grindle.FindValue(id); break;
        case T::kRotator: value = fx.rotator.FindValue(id); break;
        case T::kChimer: value = fx.chimer.FindValue(id); break;
        case T::kBounder: value = fx.bounder.FindValue(id); break;
        case T::kMako62: value = fx.mako62.FindValue(id); break;
        case T::kCrateon: value = fx.crateon.FindValue(id); break;
        case T::kEmberline: value = fx.emberline.FindValue(id); break;
        case T::kLynxa: value = fx.lynxa.FindValue(id); break;
        case T::kGnarlix: value = fx.gnarlix.FindValue(id); break;
        case T::kCabinet: value = fx.cabinet.FindValue(id); break;
        case T::kLoFi: value = fx.lofi.FindValue(id); break;
        case T::kCompressor: value = fx.compressor.FindValue(id); break;
        case T::kTape: value = fx.tape.FindValue(id); break;
        case T::kTrans: value = fx.trans.FindValue(id); break;
        case T::kFBComp: value = fx.fbComp.FindValue(id); break;
        case T::kDIVOVA: value = fx.divova.FindValue(id); break;
        case T::kSSLGBusComp: value = fx.sslgBusComp.FindValue(id); break;
        case T::kSurroundPanner: value = fx.surroundPanner.FindValue(id); break;
        case T::kHilbertLimiter: value = fx.hilbertLimiter.FindValue(id); break;
        case T::kSpirale: value = fx.spirale.FindValue(id); break;
        case T::kZephlan: value = fx.zephlan.FindValue(id); break;
        case T::kCantilo: value = fx.cantilo.FindValue(id); break;
        case T::kTorquon: value = fx.torquon.FindValue(id); break;
        case T::kCoreCell: value = fx.coreCell.FindValue(id); break;
        case T::kSendLevels: value = fx.sendLevels.FindValue(id); break;
        case T::kChorus: value = fx.chorus.FindValue(id); break;
        case T::kFlanger: value = fx.flanger.FindValue(id); break;
        case T::kPhaser: value = fx.phaser.FindValue(id); break;
        case T::kReverb: value = fx.reverb.FindValue(id); break;
        case T::kQuorinReverb: value = fx.quorinReverb.FindValue(id); break;
        case T::kEchoraDelay: value = fx.echoraDelay.FindValue(id); break;
        case T::kPlateReverb: value = fx.plateReverb.FindValue(id); break;
        case T::kDelay: value = fx.delay.FindValue(id); break;
        case T::kIRC: value = fx.irc.FindValue(id); break;
        default: break;
        }
        // Returns from inside the loop, so an id its family does not know ends the search here.
        // Comparing requiredType with the effect in the slot is left to the caller.
        return value != nullptr ? F::Of(value, nullptr, family.type) : F{};
    }
    return F{};
}

// The overload of F::Of follows from the member's C++ type, and that sets the exchange format: a
// bool travels as one byte, an int32_t as four. Changing a member's type in a parameter block
// therefore changes what is exchanged for its id, with no edit here. Raw, AsInt and Unit are named
// where the format differs from that default. The entry argument is ignored except for ids 607 to
// 609 and 611 to 613.
BParameterField LocateEffectSetting(BParFX& fx, int32_t id, int32_t entry)
{
    using F = BParameterField;
    auto& sp = fx.surroundPanner;
    switch (id) {
    case 560: return F::Of(&fx.filter.option560);
    case 561: return F::Of(&fx.distortion.type);
    case 562: return F::Of(&fx.compressor.option562);
    case 563: return F::Of(&fx.compressor.mode);
    case 564: return F::Of(&fx.tape.option564);
    case 565: return F::Of(&fx.trans.mode);
    case 566: return F::Of(&fx.fbComp.option566);
    case 567: return F::Of(&fx.fbComp.option567);
    case 568: return F::Of(&fx.fbComp.option568);
    case 569: return F::Of(&fx.divova.option569);
    case 570: return F::Of(&fx.divova.option570);
    case 571: return F::Of(&fx.sslgBusComp.option571);
    case 572: return F::Of(&fx.sslgBusComp.option572);
    case 573: return F::Of(&fx.inverter.option573);
    case 574: return F::Of(&fx.inverter.option574);
    case 575: return F::Of(&fx.stereoSpread.option575);
    case 576: return F::Of(&fx.shaper.type);
    case 577: return F::Of(&fx.chimer.option577);
    case 578: return F::Of(&fx.chimer.option578);
    case 579: return F::Of(&fx.bounder.option579);
    case 580: return F::Of(&fx.bounder.option580);
    // Five ids in a row index one array: 581 gives options[0] and 585 gives options[4]. 586 has no
    // case and ends in the empty field.
    case 581: case 582: case 583: case 584: case 585: return F::Of(&fx.mako62.options[id - 581]);
    case 587: return F::Of(&fx.crateon.option587);
    case 588: return F::Of(&fx.emberline.option588);
    case 589: return F::Of(&fx.emberline.option589);
    case 590: return F::Of(&fx.lynxa.option590);
    case 591: return F::Of(&fx.gnarlix.option591);
    case 592: return F::Of(&fx.howlo.option592);
    case 593: return F::Of(&fx.cabinet.cabinetType);
    case 594: return F::Of(&fx.dyx.mapId);
    case 595: return F::Of(&fx.dyx.flag);
    case 596: return F::Of(&sp.layoutChanged);
    case 597: return F::Of(&sp.option597);
    case 598: return F::Of(&sp.option598);
    case 599: return F::Of(&sp.option599);
    // Of would compile here too, but it would mark the float as a continuous value to be converted
    // through a descriptor.
    case 600: return F::Raw(&sp.option600);
    case 601: return F::Raw(&sp.option601);
    case 602: return F::Raw(&sp.option602);
    case 603: return F::Raw(&sp.option603);
    case 604: return F::Of(&sp.option604);
    case 605: return F::Of(&sp.option605);
    case 606: return F::Of(&sp.layoutNumber);
    case 610: return F::Of(&sp.speakerCount);
    case 614: return F::Of(&sp.pointCount);
    // Ids 615 to 632 and 638 to 656 pass their effect type along; the other settings leave
    // requiredType at 0.
    case 616: return F::Of(&fx.spirale.option616, T::kSpirale);
    case 617: return F::Of(&fx.spirale.option617, T::kSpirale);
    case 618: return F::Of(&fx.spirale.option618, T::kSpirale);
    case 620: return F::Of(&fx.zephlan.option620, T::kZephlan);
    case 621: return F::Of(&fx.zephlan.mode, T::kZephlan);
    case 622: return F::Of(&fx.zephlan.scanMode, T::kZephlan);
    case 623: return F::Of(&fx.zephlan.chord, T::kZephlan);
    case 624: return F::Of(&fx.cantilo.option624, T::kCantilo);
    case 625: return F::Of(&fx.cantilo.option625, T::kCantilo);
    case 626: return F::Of(&fx.cantilo.mode, T::kCantilo);
    case 627: return F::Of(&fx.hilbertLimiter.option627, T::kHilbertLimiter);
    case 628: return F::Of(&fx.torquon.detectorHpfMode, T::kTorquon);
    case 629: return F::Of(&fx.torquon.saturationMode, T::kTorquon);
    case 630: return F::Of(&fx.torquon.characterMode, T::kTorquon);
    case 631: return F::Of(&fx.torquon.channelLinkMode, T::kTorquon);
    case 632: return F::Of(&fx.torquon.option632, T::kTorquon);
    // Unit stores the note value as both pointer and noteValue and adds the float it syncs, so
    // that a writer of the unit code can reach the stored value too. The note value must be the
    // one LocateEffectValue attaches to the matching id: 615 goes with 234, 619 with 247, 638 with
    // 334, 639 with 339, 640 with 346, 641 with 396 and 648 with 373.
    case 615: return F::Unit(&fx.spirale.rateSync, &fx.spirale.values[BParFXSpirale::Rate], T::kSpirale);
    case 619: return F::Unit(&fx.zephlan.rateSync, &fx.zephlan.values[BParFXZephlan::Rate], T::kZephlan);
    case 637: return F::Of(&fx.selector);
    case 638: return F::Unit(&fx.chorus.speedSync, &fx.chorus.values[BParFXChorus::Speed], T::kChorus);
    case 639: return F::Unit(&fx.flanger.speedSync, &fx.flanger.values[BParFXFlanger::Speed], T::kFlanger);
    case 640: return F::Unit(&fx.phaser.speedSync, &fx.phaser.values[BParFXPhaser::Speed], T::kPhaser);
    case 641: return F::Unit(&fx.delay.timeSync, &fx.delay.values[BParFXDelay::Time], T::kDelay);
    case 648:
        return F::Unit(&fx.echoraDelay.timeSync, &fx.echoraDelay.values[BParFXEchoraDelay::Time], T::kEchoraDelay);
    case 642: return F::Of(&fx.quorinReverb.mode, T::kQuorinReverb);
    case 643: return F::Of(&fx.echoraDelay.mode, T::kEchoraDelay);
    case 644: return F::Of(&fx.echoraDelay.option644, T::kEchoraDelay);
    case 645: return F::Of(&fx.echoraDelay.option645, T::kEchoraDelay);
    case 646: return F::Of(&fx.echoraDelay.option646, T::kEchoraDelay);
    case 647: return F::Of(&fx.echoraDelay.option647, T::kEchoraDelay);
    case 649: return F::Of(&fx.irc.option649, T::kIRC);
    // The member is a float exchanged as an integer, which Of could not tell from its type.
    case 650: return F::AsInt(&fx.irc.option650, T::kIRC);
    case 651: return F::Of(&fx.irc.option651, T::kIRC);
    case 652: return F::Of(&fx.irc.option652, T::kIRC);
    case 653: return F::Of(&fx.irc.option653, T::kIRC);
    case 654: return F::Raw(&fx.irc.option654, T::kIRC);
    case 655: return F::Of(&fx.irc.option655, T::kIRC);
    case 656: return F::Of(&fx.irc.option656, T::kIRC);
    default: break;
    }
    // Two ranges, because 610 between them is a count already answered in the switch.
    if ((id >= 607 && id <= 609) || (id >= 611 && id <= 613)) {
        // Each list holds 16 entries; other entry numbers name nothing.
        if (entry < 0 || entry >= BParFXSurroundPanner::kMaxSpeakers)
            return F{};
        // Id 612 with entry 3 takes points[3]; 612 - 611 is 1, so the field is its y.
        BParFXSurroundPanner::Speaker& s = id <= 609 ? sp.speakers[entry] : sp.points[entry];
        // Only offsets 0 to 2 can arrive, so default stands for 2, the flag.
        switch (id <= 609 ? id - 607 : id - 611) {
        case 0: return F::Raw(&s.x);
        case 1: return F::Raw(&s.y);
        default: return F::Of(&s.flag);
        }
    }
    return F{};
}
