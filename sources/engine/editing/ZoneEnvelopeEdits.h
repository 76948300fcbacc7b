#pragma once
// The sample editor's zone envelopes: curves of points over a zone's sample
// that drive one modulation target of its group through a "Zone Envelope"
// modulation slot. Adding and removing an envelope change the group's
// modulation and suspend the slot; point edits build the new list aside and
// swap it in between two blocks, so a held note plays on into the edit.
// Interface thread. A missing program, zone or envelope slot (0..15)
// changes nothing.

#include <cstdint>
#include <vector>

class BEngine;
struct BZoneEnvPoint;

namespace zone_envelope {
inline constexpr int32_t kVolume = 0;
inline constexpr int32_t kPan = 1;
// The parameter of the zone's group that was moved last.
inline constexpr int32_t kLastTouched = 2;
} // namespace zone_envelope

// A volume, pan or last-touched parameter's envelope bound to the group's
// zone-envelope slot for that target and module (made when the group has
// none). 0 when it exists or was added,
// with one point at 0 of level 0, and made the zone's shown envelope; -1
// for another kind, a last touched parameter of another instrument or
// group or no modulation target, without a free modulation slot or a free
// envelope slot. One undo step when anything changed, a slot made for an
// envelope that exists or finds no room included.
int32_t AddZoneEnvelope(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t kind);
// The envelope slot freed; a modulation slot no envelope of the group uses
// any more goes with it.
int32_t RemoveZoneEnvelope(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope);
// One point (curve 0) before the first at or after `position`, snapped to
// the nearest slice start with `snap` and the grid on; every point stays 32
// frames after the one before it, pushing later ones along. A negative
// position adds nothing.
int32_t AddZoneEnvelopePoint(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope,
                             int32_t position, float level, bool snap);
// Point 0 and a last remaining point stay.
int32_t DeleteZoneEnvelopePoint(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope,
                                int32_t point);
// Point `point` takes `level` (clamped to -1..1). With `defer` (a drag
// under way) the edit is made in the engine's working copy of the envelope
// and put in place by CommitZoneEnvelopeEdit; every other edit of an
// envelope drops the working copy.
int32_t SetZoneEnvelopePointLevel(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope,
                                  int32_t point, float level, bool defer = false);
// The bend (-1..1) of the segment from point `point` to the next; 0 is
// straight. `defer` as for the level.
int32_t SetZoneEnvelopePointCurve(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope,
                                  int32_t point, float curve, bool defer = false);
// Point `point` to `position` (snapped as a new point), kept 32 frames
// after the one before it and, unless `shiftFollowing`, 32 before the next;
// with `shiftFollowing` every later point moves by as much. `defer` as for
// the level.
int32_t MoveZoneEnvelopePoint(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope,
                              int32_t point, int32_t position, bool shiftFollowing, bool snap, bool defer = false);
// The working copy of the instrument's envelope put in place (one undo
// step), when it holds one; it stays loaded. 0.
int32_t CommitZoneEnvelopeEdit(BEngine& engine, int32_t programIndex);
// The range that repeats while the note is held (one undo step); snapped,
// both ends go to the nearest slice start and the range keeps 32 frames.
int32_t SetZoneEnvelopeLoopRange(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope,
                                 int32_t start, int32_t length, bool snap);
// The loop range repeats while the note is held (one undo step).
int32_t SetZoneEnvelopeLoop(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope, bool on);
// The envelope moves with the voice's playback speed, not one frame a frame
// (one undo step).
int32_t SetZoneEnvelopeFollowsSpeed(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope,
                                    bool on);
// Whether the envelope's pen draws whole slices; the editor's choice, not
// stored, and kept only while the zone has a grid: false (and the pen off)
// without one.
bool SetZoneEnvelopePen(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope, bool on);
bool GetZoneEnvelopePen(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope);
bool GetZoneEnvelopeLoop(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope);
bool GetZoneEnvelopeFollowsSpeed(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope);
// False, with start and length 0, without the envelope.
bool GetZoneEnvelopeLoopRange(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope,
                              int32_t& start, int32_t& length);
// -1 for none.
int32_t GetZoneEnvelopeReleasePoint(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope);
// The point where a released note goes on from; the last point or one past
// it means none (-1). Not stored with the instrument.
int32_t SetZoneEnvelopeReleasePoint(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope,
                                    int32_t point);
// After the group's modulation changed: envelopes whose modulation slot no
// longer holds a zone-envelope modulator with one entry on their target are
// cleared, and zone-envelope modulators no envelope uses go. The number of
// modulators deleted. Slot suspended meanwhile.
int32_t PurgeZoneEnvelopeModulators(BEngine& engine, int32_t programIndex, int32_t groupIndex);
// The envelope slot is bound and has points.
bool HasZoneEnvelope(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope);

// Copied envelope points on the system clipboard, so another running copy of
// the program pastes them too: 12 bytes a point (int32 frame, float level,
// float curve, little-endian), no header; bytes past the last whole point are
// ignored. Decoded points come in frame order, with levels and curves in
// -1..1 (0 for one that is not a number).
inline constexpr const char* kZoneEnvelopeClipboardFormat = "tessaro.zenvs";
std::vector<uint8_t> EncodeZoneEnvelopePoints(const std::vector<BZoneEnvPoint>& points);
std::vector<BZoneEnvPoint> DecodeZoneEnvelopePoints(const std::vector<uint8_t>& bytes);

// The points inside the zone's selection, with the envelope's values at the
// selection's edges, to the system clipboard. False (clipboard kept) without
// a selection or an envelope in the slot.
bool CopyZoneEnvelopeRange(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope);
// Copied, then removed from the envelope (point 0 stays).
bool CutZoneEnvelopeRange(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope);
// The clipboard's points from the selection's start (the cursor without a
// selection): points of the envelope between the first and last pasted one
// go, and none stays at or past the sample's end. False when nothing changed,
// the clipboard holding no envelope points included.
bool PasteZoneEnvelope(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope);

// The grid's slices each held at a random level in -1..1: two points per
// slice, at its start and 32 frames before the next; the old points go.
// -1 without the grid or an envelope in the slot. `seed` starts the
// generator; the other form seeds it from the clock.
int32_t RandomizeZoneEnvelope(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope,
                              uint32_t seed);
int32_t RandomizeZoneEnvelope(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope);
// The pen on a sliced zone: the grid slice under `position` held at `level`,
// with 32-frame ramps into and out of it (a slice already held changes
// level only). 0 without the grid; -1 without an envelope in the slot.
int32_t PaintZoneEnvelopeSlice(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope,
                               int32_t position, float level);

// What the envelope editor draws. The point and value getters read the
// engine's working copy, loaded for the envelope first, so that a drag not
// yet committed shows as it goes; a point outside the list, or a missing
// envelope, reads 0.
int32_t GetZoneEnvelopePointCount(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope);
int32_t GetZoneEnvelopePointPosition(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope,
                                     int32_t point);
float GetZoneEnvelopePointLevel(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope,
                                int32_t point);
float GetZoneEnvelopePointCurve(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope,
                                int32_t point);
// `cache` (two floats, optional) speeds up a left-to-right scan.
float GetZoneEnvelopeValueAt(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelope,
                             double position, float* cache = nullptr);
