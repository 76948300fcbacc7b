#pragma once
// Keys both text patch generations store alike. `Keys` is either
// generation's matcher (one pair of the older against every key, a pass of
// the newer's walk): anything with Int, Real and Flag of a key and a field,
// true when it stored the value.

#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BZone.h"

#include <algorithm>
#include <cstdint>

// `start` and `end` take the sample range the reader fits afterwards.
template <class Keys> void ReadLegacyZoneKeys(Keys& k, BZone& z, int32_t& start, int32_t& end, bool& panGiven)
{
    k.Int("sampleStart", start);
    k.Int("sampleEnd", end);
    k.Int("lowKey", z.lowKey);
    k.Int("highKey", z.highKey);
    k.Int("lowVelocity", z.lowVelocity);
    k.Int("highVelocity", z.highVelocity);
    k.Int("fadeLowKey", z.fadeLowKey);
    k.Int("fadeHighKey", z.fadeHighKey);
    k.Int("fadeLowVelo", z.fadeLowVelo);
    k.Int("fadeHighVelo", z.fadeHighVelo);
    k.Int("rootKey", z.rootKey);
    k.Real("zoneVolume", z.zoneVolume);
    panGiven |= k.Real("zonePan", z.zonePan);
    k.Real("zoneTune", z.zoneTune);
    k.Real("slicerSens", z.slicerSens);
    k.Flag("isReferenceZone", z.isReferenceZone);
}

// The group's tune, MIDI channel and voice group differ between the
// generations and are the readers' own.
template <class Keys> void ReadLegacyGroupKeys(Keys& k, BGroup& g, bool& panGiven)
{
    k.Real("volume", g.volume);
    panGiven |= k.Real("pan", g.pan);
    k.Flag("keyTracking", g.keyTracking);
    k.Flag("reverse", g.reverse);
    k.Flag("releaseTrigger", g.releaseTrigger);
    k.Flag("releaseTriggerNoteMonophonic", g.releaseTriggerNoteMonophonic);
    k.Int("rlsTrigCounter", g.rlsTrigCounter);
    k.Flag("selectedForEdit", g.selectedForEdit);
    k.Int("jembaloLowKey", g.jembaloLowKey);
    k.Int("jembaloHighKey", g.jembaloHighKey);
}

// The loop's mode word is the readers' own.
template <class Keys> void ReadLegacyLoopKeys(Keys& k, BLoop& loop)
{
    k.Int("loopStart", loop.start);
    k.Int("loopLength", loop.length);
    k.Int("loopCount", loop.count);
    k.Flag("alternatingLoop", loop.alternating);
    k.Real("loopTuning", loop.tune);
    k.Int("xfadeLength", loop.xfadeLength);
}

// Negative stored positions start at the sample's start; the live values
// follow the stored ones.
inline void SettleLegacyLoop(BLoop& loop)
{
    loop.start = std::max(loop.start, 0);
    loop.length = std::max(loop.length, 0);
    loop.xfadeLength = std::max(loop.xfadeLength, 0);
    loop.liveStart = loop.start;
    loop.liveLength = loop.length;
    loop.liveXfadeLength = loop.xfadeLength;
}

// A note value of the speed replaces the speed and syncs it; the retrigger
// flag and whether a formant shift was stored go to the reader's conversions.
template <class Keys> void ReadLegacySourceModeKeys(Keys& k, BParSrcMode& m, uint8_t& retrigger, bool& formantGiven)
{
    k.Real("speed", m.speed);
    k.Real("smooth", m.smooth);
    k.Flag("retrigger", retrigger);
    float noteValue = 0.0f;
    if (k.Real("noteValue_speed", noteValue) && noteValue > 1e-9f) {
        m.speedSync.SetUnitCode(1);
        m.speedSync.synced = true;
        m.speed = noteValue;
    }
    if (k.Real("formantShift", m.formantShift))
        formantGiven = true;
    k.Real("grainLength", m.grain);
    k.Flag("dcFilter", m.dcFilter);
    k.Flag("hiQuality", m.hiQuality);
    k.Real("sliceAttack", m.sliceAttack);
    k.Real("sliceRelease", m.sliceRelease);
    uint8_t autoPlay = m.internalTrigger ? 0 : 1;
    if (k.Flag("sliceAutoPlay", autoPlay))
        m.internalTrigger = autoPlay == 0;
    k.Flag("transientCopy", m.transientCopy);
    k.Int("transientSize", m.transientSize);
    k.Int("analysisGrainSize", m.option536);
}
