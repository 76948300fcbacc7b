#pragma once
// The object readers of the version-1 text patch: each walks its pairs in list
// order, every pair against all of its keys (a later pair of a name wins), then
// applies the conversions for the version it is given. Values that are not
// finite numbers are dropped with a log line; indices outside their tables too.

#include "formats/files/BPath.h"
#include "formats/patch/Ts2AttrList.h"

#include <cstdint>

class BAutomationObject;
class BBank;
class BGroup;
class BOutputConfiguration;
class BLoop;
class BParSrcMode;
class BParStartCriteria;
class BPatchParser;
class BProgram;
class BVoiceLimit;
class BZone;

// The program's parameters; `programIndex` names its rack slot, whose MIDI
// channel and output follow the program's (the channel not while
// `channelLocked`: the slot keeps its own).
void ReadV1ProgramParameters(BProgram& program, BBank& rack, int32_t programIndex, const Ts2AttrList& list,
                             uint16_t version, bool channelLocked);
// `version` is the group header's.
void ReadV1GroupParameters(BGroup& group, const Ts2AttrList& list, uint16_t version);
void ReadV1ZoneParameters(BZone& zone, const Ts2AttrList& list, uint16_t version);
void ReadV1Loop(BLoop& loop, const Ts2AttrList& list, uint16_t version);
// Answers the number of "type" pairs recognised.
int32_t ReadV1PlaybackMode(BParSrcMode& mode, const Ts2AttrList& list, uint16_t version, float sampleRate);
int32_t ReadV1StartCriteria(BParStartCriteria& criteria, const Ts2AttrList& list, uint16_t version);
int32_t ReadV1VoiceGroup(BVoiceLimit& limit, const Ts2AttrList& list, uint16_t version);

// One automation assignment of the program (group below 0) or a group.
void ReadV1AutomationObject(BAutomationObject& record, const Ts2AttrList& list, int32_t programIndex,
                            int32_t groupIndex);

// Modulators of a group: internal slot `index` (0..15) of the kind the kind
// element names, external slot `index` (0..31); other indices are skipped with
// a log line. Targets are the list's "target", "intensity" and numbered pairs.
void ReadV1IntModSlot(BGroup& group, const Ts2AttrList& list, int32_t index, const char* kind, const char* type,
                      uint16_t version, uint16_t kindVersion);
void ReadV1ExtModSlot(BGroup& group, const Ts2AttrList& list, int32_t index, uint16_t version);
// A modulation table into target 0 of internal modulator 0..15 or external
// 16..31, only one in use (other indices and unused slots are logged).
void ReadV1ModTableSlot(BGroup& group, const Ts2AttrList& list, int32_t modulatorIndex);

// Effects: codes 1 send levels, 4 and 5 offsets (nothing read), 6 and 9 to 15
// inserts (placed by "executionOrder", dropped when the chain is full), 16 to
// 20 sends (slot 0 to 4). An explicit slot replaces the one found; one outside
// the chain drops the effect. Values are converted only when present.
int32_t ReadOvSSGroupEffect(BGroup& group, const Ts2AttrList& list, int32_t code, uint16_t version, int32_t explicitSlot);
int32_t ReadOvSSProgramEffect(BProgram& program, const Ts2AttrList& list, int32_t code, uint16_t version,
                              int32_t explicitSlot, bool sendsIntoInserts);

// An effect into slot 0..3 of output entry `entry`: the slot is neither
// searched nor reset; its level starts at 0 ("outLevel" of an insert,
// "returnLevel" of a send, none for code 6). Other entries, slots and codes
// change nothing (a log line).
int32_t ReadOvSSOutputEffect(BOutputConfiguration& outputs, const Ts2AttrList& list, int32_t code, uint16_t version,
                             int32_t entry, int32_t slot);

// The zone's sample and its slices: a ZoneSampleLoad status, 1 when the file is
// not found. In a scan it only lists the file.
int32_t ReadV1Sample(BPatchParser& parser, const Ts2AttrList& list);
// The sample path a version-1 list names ("file", "file_ex", "file_ex2"),
// relative paths under `folder`; empty when none.
BPath ReadV1SamplePath(const Ts2AttrList& list, const BPath& folder);
