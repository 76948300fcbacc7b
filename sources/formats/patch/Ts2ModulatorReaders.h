#pragma once
// The modulator readers of the second-generation text patch: a group's
// internal modulators (LFO, envelope, step modulator, envelope follower,
// glide) and external sources, with their targets and the tables or curves
// that shape them. Older modulators are converted to today's meaning of
// their values; only values the file holds are converted, and every index
// from the file is checked against its table.

#include "formats/patch/Ts2AttrList.h"

#include <cstdint>

class BParArp;
class BParEnv;
class BParEnvF;
class BParExternalMod;
class BParGlide;
class BParInternalMod;
class BParLFO;
class BModAssignment;
class BParModBase;
class BNoteValue;
class Ts2PairScan;

// Target entry flag bits of the older files beside the engine's own.
inline constexpr uint8_t kTs2TargetUpwardFlag = 0x04;
inline constexpr uint8_t kTs2TargetAdditiveFlag = 0x08;

// The targets of an older modulator: a negative intensity is kept as its
// size with the inverted flag, the lookup's additive flag becomes the upward
// flag, and with `bipolar` an active table is moved from -1..1 into 0..1.
void ConvertOldModTargets(BParModBase& block, bool bipolar);

// A single number standing for a note value: its length, synced above 1e-9.
bool Ts2ModNoteValue(Ts2PairScan& s, const char* name, BNoteValue& value);

// Each answers the number of pairs it took.
int32_t ReadTs2ModTargets(BParModBase& block, const Ts2Targets& targets);
int32_t ReadTs2ModTable(BParModBase& block, const Ts2AttrList& list, int32_t entry);
// The "t<n>" values of a table into the entry, which is switched to its table
// (made when it has none; one it has is reset first only when asked). The
// number of values taken.
int32_t FillModTableValues(BModAssignment& entry, const Ts2AttrList& list, bool resetExisting);
int32_t ReadTs2ModCurve(BParModBase& block, const Ts2AttrList& list, int32_t entry);

int32_t ReadTs2Lfo(BParLFO& lfo, const Ts2AttrList& list, uint16_t& version);
// `version` comes back as read, 0x90 (current) without one.
int32_t ReadTs2Envelope(BParEnv& env, const Ts2AttrList& list, uint16_t& version);
int32_t ReadTs2StepModulator(BParArp& arp, const Ts2AttrList& list, uint16_t& version);
// `olderCurve`: the adaption speed is on the older level curve whatever the version.
int32_t ReadTs2EnvFollower(BParEnvF& follower, const Ts2AttrList& list, bool olderCurve = false);
int32_t ReadTs2Glide(BParGlide& glide, const Ts2AttrList& list);

// A freshly reset slot; `targets` and `kind` may be null.
int32_t ReadTs2IntMod(BParInternalMod& mod, const Ts2Targets* targets, const Ts2AttrList& list,
                      const Ts2AttrList* kind);
int32_t ReadTs2ExtMod(BParExternalMod& mod, const Ts2Targets* targets, const Ts2AttrList& list);
