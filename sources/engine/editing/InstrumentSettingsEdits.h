#pragma once
// The instrument's setters behind its properties pages and the master
// panel: names, credits cut to what the file keeps, and the preview
// volume. A new group name, credits, URL or category, play range, stealing
// mode or fade, or preload is an undo step; a run of changes of one
// instrument setting (typing, a drag) is one.
// Interface thread; a missing program changes nothing.

#include <cstdint>
#include <optional>
#include <string>

class BEngine;
class BPath;
class BVoiceLimit;

// The instrument's name, written under its slot's guard: the host's name
// queries read it from their own thread under the same guard. A new name
// marks the instrument modified.
void SetProgramName(BEngine& engine, int32_t programIndex, const std::string& name);
// The instrument's icon, written under its slot's guard; counted as a change.
void SetInstrumentIcon(BEngine& engine, int32_t programIndex, int32_t icon);
// The instrument's wallpaper picture (empty: none), shown by its
// performance view too; counted as a change.
void SetInstrumentWallpaper(BEngine& engine, int32_t programIndex, const BPath& picture);
// The instrument's resource container (empty: none): the "Resources" folder
// beside it is where its resources are looked for from now on. The
// instrument is marked modified.
void SetInstrumentResourceContainer(BEngine& engine, int32_t programIndex, const BPath& container);
// Where the instrument's resources are looked for, found again from its
// resource container, its library and its file.
void UpdateInstrumentResourcePaths(BEngine& engine, int32_t programIndex);
// The group's name; the instrument counts a change only when it differs. 0.
int32_t SetGroupName(BEngine& engine, int32_t programIndex, int32_t groupIndex, const std::string& name);

// `text` cut to at most `limit` bytes, never inside a UTF-8 character.
std::string CutAtCharacter(const std::string& text, size_t limit);
// The texts given are stored, an empty one clearing its field; the author
// keeps at most 8 bytes.
void SetInstrumentCredits(BEngine& engine, int32_t programIndex, const std::optional<std::string>& credits,
                          const std::optional<std::string>& author);
// A URL given keeps at most 85 bytes (empty clears it); each category is
// stored when 0 or more.
void SetInstrumentUrlAndCategories(BEngine& engine, int32_t programIndex, const std::optional<std::string>& url,
                                   int32_t category1, int32_t category2, int32_t category3);

// The preview plays at `gain`; returns (and keeps as the setting) -600 x
// log2 of it, rounded toward zero. A gain of 0 or less is silence: the
// setting's lowest level.
int32_t SetPreviewVolume(BEngine& engine, float gain);

// The instrument's default key switch, key and velocity range, each stored
// when 0 or more, and with `setTranspose` the transpose (-128..127); the instrument's
// scripts are refreshed when the key switch or the transpose changed. Keys
// and velocities above 127 are refused. 0, -1 for a missing program.
int32_t SetInstrumentPlayRange(BEngine& engine, int32_t programIndex, int32_t defaultKeySwitch, int32_t lowKey,
                               int32_t highKey, int32_t lowVelocity, int32_t highVelocity, int32_t transpose,
                               bool setTranspose);
// Voice group 0..kVoiceLimitCount-1 takes every value of `values`. 0; -1 for
// a missing program or group.
int32_t SetVoiceGroup(BEngine& engine, int32_t programIndex, int32_t voiceGroup, const BVoiceLimit& values);
// Record 0's stealing mode and fade time, each when 0 or more (a mode
// outside the five is refused). 0, -1 for a missing program.
int32_t SetInstrumentVoiceStealing(BEngine& engine, int32_t programIndex, int32_t mode, int32_t fadeMs);
// The preload of the instrument's streamed samples, from the next load of
// them; a size below 0 is refused. 0, -1 for a missing program or size.
int32_t SetDFDPreloadSize(BEngine& engine, int32_t programIndex, int32_t size);

// How many time-stretch voices the instrument keeps kits for, standard and
// HQ (0..128 each), both or neither; its kits are resized at once. 0, -1
// for a missing program or a negative or too large count.
int32_t SetTimeMachineResources(BEngine& engine, int32_t programIndex, int32_t standardVoices, int32_t hqVoices);
// The two counts the instrument keeps kits for; 0, 0 without a program.
void GetTimeMachineResources(const BEngine& engine, int32_t programIndex, int32_t& standardVoices,
                             int32_t& hqVoices);

// Whether notes on a sample not yet loaded start at once (it sounds once the
// background loader has read it) or are left out. `target` is one program
// with `single`, else a slot (every program of it), -1 every slot.
void SetAutoLoadMode(BEngine& engine, int32_t target, bool single, bool on);
