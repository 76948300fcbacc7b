#pragma once
// What a running script needs of the engine that holds it: its events, its
// wait list, its time and transport, its status line. The engine's script
// bridge implements it; every operation has a harmless default (nothing done,
// 0 or false), so that a script can also run without an engine, as when only
// compiled.
//
// Instrument slot -1 names the multi. Event ids below 2^31 name one event;
// with the top bit set, the low 31 bits are a mark mask, and -1 is every event.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

struct BEngineEvent;
struct ScriptWaitRecord;
class ScriptWorkBudget;
namespace ov::scrivo::tessaro_designer {
struct DesignerTypes;
}

class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // --- Engine state.
    virtual float GetScriptSampleRate() const { return 48000.0f; }
    virtual double GetScriptTempo() const { return 120.0; }
    virtual bool IsScriptTransportRunning() const { return false; }

    // --- Section: expressions.
    // Controller tables of an instrument slot (-1 the multi) and a MIDI
    // channel: 0..127 controllers, 128 pitch bend (-8192..8191), 129 channel
    // pressure. Touched: a value arrived in the current sub-block.
    virtual int32_t GetScriptControllerValue(int32_t /*slot*/, int32_t /*channel*/, int32_t /*index*/) const
    {
        return 0;
    }
    virtual bool IsScriptControllerTouched(int32_t /*slot*/, int32_t /*channel*/, int32_t /*index*/) const
    {
        return false;
    }
    virtual int32_t GetScriptPolyAftertouch(int32_t /*slot*/, int32_t /*channel*/, int32_t /*key*/) const
    {
        return 0;
    }
    // Whether the key is down as the script slot saw it.
    virtual bool IsScriptKeyDown(int32_t /*slot*/, int32_t /*scriptSlot*/, int32_t /*key*/) const { return false; }
    // Frames from the key's last note-on to the start of the current
    // sub-block; negative when the key never played.
    virtual int64_t GetScriptFramesSinceNoteOn(int32_t /*slot*/, int32_t /*scriptSlot*/, int32_t /*key*/) const
    {
        return -1;
    }
    // Frames the engine rendered before the current sub-block.
    virtual int64_t GetScriptFrameCounter() const { return 0; }
    // The budget of the audio buffer being rendered, shared by every script of
    // the engine; null: each run has a budget of its own.
    virtual ScriptWorkBudget* GetScriptWorkBudget() { return nullptr; }
    // An outside transport (host or master clock) drives the engine and is active.
    virtual bool IsScriptTransportActive() const { return false; }
    // Positions in quarter-note beats at the start of the current sub-block.
    struct ScriptTransportState {
        double positionBeats = 0.0;
        double lastBarStartBeats = 0.0;
        int32_t signatureNumerator = 4;
        int32_t signatureDenominator = 4;
        bool looping = false;
        double loopStartBeats = 0.0;
        double loopEndBeats = 0.0;
    };
    virtual void GetScriptTransport(ScriptTransportState& /*state*/) const {}
    // The multi's slot types and slot-order tables, slots 0..63.
    virtual int32_t GetScriptSlotType(int32_t /*slot*/) const { return 0; }
    virtual int32_t GetScriptSlotGuiIndex(int32_t slot) const { return slot; }
    virtual int32_t GetScriptSlotFromGuiIndex(int32_t guiIndex) const { return guiIndex; }
    // The instrument in an instrument slot, and what the scripts read of it.
    virtual bool HasScriptInstrument(int32_t /*slot*/) const { return false; }
    // Whether rack output channel 0..127 is configured.
    virtual bool IsScriptOutputActive(int32_t /*channel*/) const { return false; }
    virtual int32_t GetScriptGroupCount(int32_t /*slot*/) const { return 0; }
    virtual int32_t GetScriptZoneCount(int32_t /*slot*/) const { return 0; }
    virtual int32_t GetScriptReferenceGroup(int32_t /*slot*/) const { return -1; }
    virtual bool IsScriptGroupSelected(int32_t /*slot*/, int32_t /*group*/) const { return false; }
    virtual int32_t GetScriptUserZoneIdCount(int32_t /*slot*/) const { return 0; }
    virtual int32_t GetScriptUserZoneId(int32_t /*slot*/, int32_t /*index*/) const { return 0; }
    virtual int32_t GetScriptOutputChannelCount() const { return 0; }
    // The multi's reference slot, -1 when unset; the selected instrument
    // (slot x 128 + entry), -1 when none.
    virtual int32_t GetScriptMultiReferenceSlot() const { return -1; }
    virtual int32_t GetScriptSelectedInstrument() const { return -1; }
    virtual int32_t GetScriptVoicesTotal() const { return 0; }
    virtual int32_t GetScriptVoicesInInstrument(int32_t /*slot*/) const { return 0; }

    // --- Waits. A record comes from the engine's preallocated pool and is
    // linked into the engine's wait list; null when the pool is empty.
    virtual ScriptWaitRecord* AllocateWaitRecord() { return nullptr; }
    // Every wait record of the callback instance gets stamp 0 and 0 beats;
    // flag 1 also clears its may-wait flag. A negative id does nothing.
    virtual void StopWaits(int32_t /*instanceId*/, int32_t /*flag*/) {}
    virtual bool IsAsyncIdPending(int32_t /*asyncId*/) const { return false; }

    // --- Section: event built-ins.
    // `slot` is the calling script's instrument slot (-1 the multi), `script`
    // its script slot, `event` an id, -1 or a mark selector. Times are stamps
    // of the current sub-block.
    struct NoteRequest {
        int32_t note = 0;
        int32_t velocity = 0;
        int32_t sampleOffsetUs = 0;
        int32_t time = 0;
        int32_t parentId = 0;   // the event it was played from, 0 none
        int32_t followId = 0;   // ends with this note (duration -1), 0 none
        int32_t endTime = -1;   // its own release stamp, -1 none
        bool keyNotDown = false;
        bool inRelease = false;
        bool copyGroupMask = false; // else every group is allowed
    };
    // A new note event played by the script, merged into the current
    // sub-block; its id, or 0 when no record is free. `current` may be null.
    virtual int32_t CreateScriptNote(int32_t /*slot*/, int32_t /*script*/, const BEngineEvent* /*current*/,
                                     const NoteRequest& /*request*/)
    {
        return 0;
    }
    virtual bool NoteEventExists(int32_t /*slot*/, int32_t /*id*/) { return false; }
    virtual void IgnoreEvent(int32_t /*event*/, int32_t /*slot*/, int32_t /*script*/) {}
    virtual void SetDontUseMachineMode(int32_t /*event*/, int32_t /*slot*/) {}
    virtual void SetNeverTerminates(int32_t /*event*/, int32_t /*slot*/) {}
    virtual void FadeIn(int32_t /*event*/, int32_t /*slot*/, float /*ms*/) {}
    // Running voices fade from `frame` of the sub-block.
    virtual void FadeOut(int32_t /*event*/, int32_t /*slot*/, int32_t /*frame*/, float /*ms*/, bool /*stop*/) {}
    // `source` -1 releases notes of every source.
    virtual void NoteOff(int32_t /*event*/, int32_t /*slot*/, int32_t /*source*/, int32_t /*time*/,
                         bool /*inRelease*/, int32_t /*script*/, bool /*noCallback*/)
    {
    }
    virtual void ChangeEventMarks(int32_t /*event*/, int32_t /*slot*/, uint32_t /*marks*/, bool /*remove*/) {}
    virtual int32_t EventMarksEqual(int32_t /*slot*/, int32_t /*id*/, int32_t /*value*/) { return 0; }
    virtual void SetKillPriority(int32_t /*event*/, int32_t /*slot*/, int32_t /*priority*/) {}
    // Parameters as the $EVENT_PAR_ constants number them; 15 to 17 are the
    // relative volume, pan and tune changes.
    virtual void SetEventPar(int32_t /*event*/, int32_t /*slot*/, int32_t /*parameter*/, int32_t /*value*/,
                             int32_t /*index*/, int32_t /*frame*/)
    {
    }
    virtual int32_t GetEventPar(int32_t /*id*/, int32_t /*slot*/, int32_t /*parameter*/, int32_t /*index*/)
    {
        return 0;
    }
    // Ids of the active events (note events, or the MIDI events for the
    // multi), at most `capacity`; the count written.
    virtual int32_t GetEventIds(int32_t /*slot*/, int32_t* /*ids*/, int32_t /*capacity*/) { return 0; }
    // Command 176, 208, 224, 256 or 257; false when no event was made.
    virtual bool CreateControllerEvent(int32_t /*channel*/, int32_t /*slot*/, int32_t /*source*/, int32_t /*script*/,
                                       int32_t /*command*/, int32_t /*number*/, int32_t /*value*/, int32_t /*time*/)
    {
        return false;
    }
    virtual bool CreateMidiEvent(int32_t /*script*/, int32_t /*channel*/, int32_t /*command*/, int32_t /*byte1*/,
                                 int32_t /*byte2*/, int32_t /*time*/)
    {
        return false;
    }
    // Whether the rack holds an instrument at slot x 128 + index.
    virtual bool InstrumentExists(int32_t /*instrumentIndex*/) { return false; }
    // $CONTROL_PAR_AUTOMATION_ID: the host's automation id (0..1023) for a
    // script control's automation slot (an XY pad's entry, else -1). Init only.
    virtual bool AddScriptAutomation(int32_t /*instrumentSlot*/, int32_t /*scriptSlot*/, int32_t /*automationSlot*/,
                                     int32_t /*automationId*/, int32_t /*entry*/)
    {
        return false;
    }
    virtual void RedirectMidi(int32_t /*event*/, int32_t /*instrumentIndex*/) {}
    // A listener of the script: signal 1 transport start, 2 stop, 3 a timer
    // of `rate` microseconds, 4 a timer of `rate` divisions a quarter; rate 0
    // ends it.
    virtual void SetScriptListener(int32_t /*instrumentSlot*/, int32_t /*scriptSlot*/, int32_t /*signal*/,
                                   int32_t /*rate*/)
    {
    }
    // As SetScriptListener for a listener the script has; none is started.
    virtual void ChangeScriptListener(int32_t /*instrumentSlot*/, int32_t /*scriptSlot*/, int32_t /*signal*/,
                                      int32_t /*rate*/)
    {
    }
    // An output channel of the rack: 0 none, 1 a main output, 2 an aux output
    // (its aux index in `auxIndex`).
    virtual int32_t GetOutputChannelKind(int32_t /*channel*/, int32_t& auxIndex)
    {
        auxIndex = -1;
        return 0;
    }
    virtual void RedirectOutput(int32_t /*event*/, int32_t /*slot*/, int32_t /*output*/) {}
    virtual bool RequestControllerDelivery(int32_t /*slot*/, int32_t /*controller*/) { return false; }
    virtual void ResetReleaseTriggerTimer(int32_t /*slot*/, int32_t /*note*/, int32_t /*frame*/) {}
    virtual bool ScaleTimeWithPitch(int32_t /*id*/, int32_t /*slot*/, int32_t /*time*/, int32_t& /*out*/)
    {
        return false;
    }
    virtual int32_t GetEventStatus(int32_t /*slot*/, int32_t /*id*/) { return 0; }

    // --- Section: keyboard, key storage and instrument built-ins. `program`
    // is the calling script's program index (slot x 128 + entry); the
    // arguments are checked by the script. Called on the audio thread (init
    // on the editing thread): none of them waits.
    virtual void SetScriptKeyType(int32_t /*program*/, int32_t /*key*/, int32_t /*type*/) {}
    virtual void SetScriptKeyColour(int32_t /*program*/, int32_t /*key*/, int32_t /*colour*/) {}
    virtual void SetScriptKeyPressed(int32_t /*program*/, int32_t /*key*/, int32_t /*state*/) {}
    virtual void SetScriptKeyName(int32_t /*program*/, int32_t /*key*/, const char* /*name*/) {}
    // Kind 0 the pressed state, 1 the colour and 2 the type the script set.
    virtual int32_t GetScriptKeyInfo(int32_t /*program*/, int32_t /*key*/, int32_t /*kind*/) const { return 0; }
    // At most size - 1 characters and a zero.
    virtual void GetScriptKeyName(int32_t /*program*/, int32_t /*key*/, char* out, size_t size) const
    {
        if (size > 0)
            out[0] = 0;
    }
    virtual void GetScriptKeyRangeName(int32_t /*program*/, int32_t /*key*/, char* out, size_t size) const
    {
        if (size > 0)
            out[0] = 0;
    }
    virtual bool SetScriptKeyRange(int32_t /*program*/, int32_t /*low*/, int32_t /*high*/, const char* /*name*/)
    {
        return false;
    }
    virtual void RemoveScriptKeyRange(int32_t /*program*/, int32_t /*key*/) {}
    // The lowest (or highest) key of the first range holding the key; -1 none.
    virtual int32_t GetScriptKeyRangeBound(int32_t /*program*/, int32_t /*key*/, bool /*highest*/) const
    {
        return -1;
    }
    virtual void SetScriptKeyPressedSupport(int32_t /*program*/, int32_t /*mode*/) {}
    virtual void SetScriptTouchstrip(int32_t /*program*/, int32_t /*strip*/, int32_t /*type*/, int32_t /*value*/) {}

    // The instrument's key store (pgs_ built-ins): names are compared on
    // their first 63 characters.
    virtual bool CreatePgsKey(int32_t /*program*/, const char* /*name*/, int32_t /*size*/) { return false; }
    virtual bool CreatePgsStringKey(int32_t /*program*/, const char* /*name*/) { return false; }
    virtual bool HasPgsKey(int32_t /*program*/, const char* /*name*/) const { return false; }
    virtual bool HasPgsStringKey(int32_t /*program*/, const char* /*name*/) const { return false; }
    virtual bool GetPgsKeyValue(int32_t /*program*/, const char* /*name*/, int32_t /*index*/, int32_t& /*value*/) const
    {
        return false;
    }
    virtual bool SetPgsKeyValue(int32_t /*program*/, const char* /*name*/, int32_t /*index*/, int32_t /*value*/)
    {
        return false;
    }
    virtual bool GetPgsStringKeyValue(int32_t /*program*/, const char* /*name*/, char* out, size_t size) const
    {
        if (size > 0)
            out[0] = 0;
        return false;
    }
    virtual bool SetPgsStringKeyValue(int32_t /*program*/, const char* /*name*/, const char* /*text*/)
    {
        return false;
    }
    // Asks for the instrument's pgs_changed callbacks; one pending request
    // serves every later one. False when the engine's queue is full.
    virtual bool PostPgsChanged(int32_t /*program*/, int32_t /*scriptSlot*/) { return false; }

    // Instrument settings.
    virtual void SetScriptUiWidth(int32_t /*program*/, int32_t /*scriptSlot*/, int32_t /*width*/) {}
    virtual int32_t GetScriptUiWidth(int32_t /*program*/, int32_t /*scriptSlot*/) const { return 0; }
    virtual void SetScriptInstrumentIconShown(int32_t /*program*/, bool /*shown*/) {}
    // An opaque colour (0xFFRRGGBB) for the instrument's script panels.
    virtual void SetScriptPanelColour(int32_t /*program*/, uint32_t /*colour*/) {}
    // set_script_title: the title of the script's slot (program -1: the
    // multi's). Init only, so on the editing thread.
    virtual void SetScriptSlotTitle(int32_t /*program*/, int32_t /*scriptSlot*/, const char* /*title*/) {}
    // set_group_dyn_par_name: the host's name of dynamic parameter 0..63. Init only.
    virtual void SetScriptDynamicParameterName(int32_t /*program*/, int32_t /*index*/, const char* /*name*/) {}
    // The instrument's panel and library texts the pseudo ids set.
    enum InstrumentText : int32_t {
        kIconPicture = 0, kWallpaper = 1, kLibraryCopyright = 2, kLibraryDescription = 3,
        kLibraryPictureOne = 4, kLibraryPictureTwo = 5,
    };
    // `addLine` appends the text to the description as a further line.
    virtual void SetScriptInstrumentText(int32_t /*program*/, int32_t /*which*/, const char* /*text*/,
                                         bool /*addLine*/) {}
    virtual void GetScriptInstrumentText(int32_t /*program*/, int32_t /*which*/, char* out, size_t size) const
    {
        if (size > 0)
            out[0] = 0;
    }
    // Zone reads of get_zone_par, get_loop_par and get_sample; false for no such zone.
    // `real` carries volume (gain), pan and tune (ratio); the rest `integer`.
    virtual bool GetScriptZoneValue(int32_t /*program*/, int32_t /*zoneId*/, int32_t /*parameter*/,
                                    int32_t& /*integer*/, double& /*real*/) const
    {
        return false;
    }
    struct LoopValues {
        int32_t mode = 0;
        int32_t option = 0;
        int32_t start = 0;
        int32_t length = 0;
        int32_t xfade = 0;
        int32_t count = 0;
        float tune = 1.0f;
    };
    virtual bool GetScriptZoneLoop(int32_t /*program*/, int32_t /*zoneId*/, int32_t /*loop*/,
                                   LoopValues& /*values*/) const
    {
        return false;
    }
    // The sample's path with "/" separators; empty for a zone without one.
    virtual bool GetScriptZoneSamplePath(int32_t /*program*/, int32_t /*zoneId*/, std::string& /*path*/) const
    {
        return false;
    }
    virtual void SetScriptSnapshotType(int32_t /*program*/, int32_t /*type*/) {}
    // Type 0 or 1; the setter answers whether the count was taken.
    virtual int32_t GetScriptVoiceLimit(int32_t /*program*/, int32_t /*type*/) const { return 0; }
    virtual bool SetScriptVoiceLimit(int32_t /*program*/, int32_t /*type*/, int32_t /*count*/) { return false; }
    // get_group_par: kind 0 the cell colour, 1 and 2 the cell's lowest and
    // highest key, 3 the zone count.
    virtual int32_t GetScriptGroupParameter(int32_t /*program*/, int32_t /*group*/, int32_t /*kind*/) const
    {
        return -1;
    }
    virtual bool IsScriptGroupPurged(int32_t /*program*/, int32_t /*group*/) const { return false; }
    virtual bool IsScriptZoneEmpty(int32_t /*program*/, int32_t /*zoneId*/) const { return true; }
    // The slice built-ins and get_sample_length. The owner is a zone id, or
    // a group index whose zone (the selected one, else the first) is read.
    // Times in microseconds at the sample's rate; 0 for a missing owner,
    // sample or slice (the loop queries: -1 for a loop that is not active).
    enum class SliceQuery { kCount, kStart, kLength, kLoopStart, kLoopEnd, kLoopCount, kSampleLength };
    virtual int32_t GetScriptSliceValue(int32_t /*program*/, int32_t /*owner*/, bool /*ownerIsGroup*/,
                                        SliceQuery /*query*/, int32_t /*index*/) const
    {
        return 0;
    }
    // find_group, find_mod and find_target (ProgramQueries' lookups), and
    // find_zone: the id of the first zone whose sample's name, without its
    // extension, is `name`. -1 when nothing matches.
    virtual int32_t FindScriptGroup(int32_t /*program*/, const char* /*name*/) const { return -1; }
    virtual int32_t FindScriptModulation(int32_t /*program*/, int32_t /*group*/, int32_t /*modulator*/,
                                         const char* /*name*/) const
    {
        return -1;
    }
    virtual int32_t FindScriptZoneBySampleName(int32_t /*program*/, const char* /*name*/) const { return -1; }
    // group_name: empty for a missing group.
    virtual void GetScriptGroupName(int32_t /*program*/, int32_t /*group*/, char* out, size_t size) const
    {
        if (size > 0)
            out[0] = 0;
    }
    // output_channel_name: the name of the rack's output channel of that
    // index, empty for an index outside the rack's outputs.
    virtual void GetScriptOutputChannelName(int32_t /*output*/, char* out, size_t size) const
    {
        if (size > 0)
            out[0] = 0;
    }
    // User zones: made by a script of the instrument, the only ones a script
    // may give a range or a sample. The setters run in init, with the slot's
    // processing held; false when the zone is missing or refuses the change.
    virtual bool IsScriptUserZone(int32_t /*program*/, int32_t /*zoneId*/) const { return false; }
    virtual bool SetScriptZoneParameter(int32_t /*program*/, int32_t /*zoneId*/, int32_t /*parameter*/,
                                        int32_t /*value*/)
    {
        return false;
    }
    virtual bool ReplaceScriptZoneSample(int32_t /*program*/, int32_t /*zoneId*/, const char* /*path*/)
    {
        return false;
    }
    // set_loop_par on loop 0..7 of a user zone: the $LOOP_PAR_ parameter
    // with its value converted (the tuning in octaves, the rest integers).
    virtual bool SetScriptZoneLoopParameter(int32_t /*program*/, int32_t /*zoneId*/, int32_t /*loop*/,
                                            int32_t /*parameter*/, double /*value*/)
    {
        return false;
    }

    // The MIDI file object of the program (-1 the multi's). Cursor moves:
    // 0 next, 1 first, 2 the first from a position, 3 previous, 4 last, 5 the
    // last up to a position; the answer is 1 when an event was found. Fields
    // as the mf_ built-ins number them (0..3 free, 11..14 the MIDI bytes, 21
    // position, 22 track, 24 note length, 25 id, 26 a mark); id 0 is the
    // cursor's event. Selectors: an id, 0 the cursor, -1 every event, -2 -
    // track the events of a track, a mark selector those with its marks.
    virtual int32_t MoveScriptMidiCursor(int32_t /*program*/, int32_t /*kind*/, int32_t /*track*/,
                                         int32_t /*position*/)
    {
        return 0;
    }
    virtual int32_t GetScriptMidiField(int32_t /*program*/, int32_t /*id*/, int32_t /*field*/, int32_t /*mark*/) const
    {
        return 0;
    }
    // Field 26 with mode 1 adds the marks of `value`, with mode 0 keeps only them.
    virtual void SetScriptMidiField(int32_t /*program*/, int32_t /*selector*/, int32_t /*field*/, int32_t /*value*/,
                                    int32_t /*mode*/)
    {
    }
    // The new event's id, 0 when the object has no free record.
    virtual int32_t InsertScriptMidiEvent(int32_t /*program*/, int32_t /*track*/, int32_t /*position*/,
                                          int32_t /*command*/, int32_t /*byte1*/, int32_t /*byte2*/)
    {
        return 0;
    }
    virtual void RemoveScriptMidiEvents(int32_t /*program*/, int32_t /*selector*/) {}
    // Export areas: area 0 named and bounded (start and end position, first
    // and last track, negative open), answering the id of the first event in
    // it that a file cannot hold, 0 when none; the number of areas (init);
    // area `index` made a copy of area 0.
    virtual int32_t SetScriptMidiExportArea(int32_t /*program*/, const char* /*name*/, int32_t /*start*/,
                                            int32_t /*end*/, int32_t /*firstTrack*/, int32_t /*lastTrack*/)
    {
        return 0;
    }
    virtual void SetScriptMidiExportAreaCount(int32_t /*program*/, int32_t /*count*/) {}
    virtual void CopyScriptMidiExportArea(int32_t /*program*/, int32_t /*index*/) {}
    virtual int32_t GetScriptMidiTrackCount(int32_t /*program*/) const { return 0; }
    virtual int32_t GetScriptMidiEventCount(int32_t /*program*/) const { return 0; }
    // Off the audio thread only (init): the file read into the object, the
    // object emptied (size < 0) or given room for `size` more events. False,
    // with the object unchanged, for a path outside the instrument's and the
    // user's data folders, or a file that does not read.
    virtual bool LoadScriptMidiFile(int32_t /*program*/, const char* /*path*/) { return false; }
    // mf_insert_file: the file's tracks moved by `track`, its events by
    // `position` ticks, in place of every event (mode 0), of those in the
    // file's span (1), or beside them (2); the same checks as a load.
    virtual bool InsertScriptMidiFile(int32_t /*program*/, const char* /*path*/, int32_t /*track*/,
                                      int32_t /*position*/, int32_t /*mode*/)
    {
        return false;
    }
    virtual bool ResizeScriptMidiObject(int32_t /*program*/, int32_t /*size*/) { return false; }

    // Off the audio thread: the array file a save or load of the named array
    // uses in that mode (1 named after the array, 3 the script's path); empty
    // when it would lie outside the instrument's, its library's and the user's
    // folders, or the mode has no file.
    virtual std::filesystem::path ResolveScriptArrayFile(int32_t /*program*/, const char* /*name*/,
                                                         int32_t /*mode*/, const char* /*path*/, bool /*save*/)
    {
        return {};
    }
    // Off the audio thread: the whole content of the instrument's data file
    // of the array (mode 2, named after it) among its resources, loose or
    // inside its library's resource container; false when it has none.
    virtual bool ReadScriptArrayResource(int32_t /*program*/, const char* /*name*/, std::string& /*text*/)
    {
        return false;
    }
    // The schema performance-view documents are read against; null without an engine.
    virtual const ov::scrivo::tessaro_designer::DesignerTypes* GetScriptDesignerTypes() const { return nullptr; }
    // The whole content of the instrument's performance-view document of
    // that name among its resources; false when it has none or it is empty.
    virtual bool ReadScriptPerformanceView(int32_t /*program*/, const char* /*name*/, std::string& /*text*/)
    {
        return false;
    }

    // The engine's queue of work a script leaves for later (codes as the
    // built-ins number them). False when the queue is full: the command is
    // dropped.
    struct AsyncCommand {
        int32_t code = 0;
        int32_t program = 0;
        int32_t args[3] = {};
        const char* texts[2] = {};
        int32_t asyncId = -1;
        // The script slot whose async_complete hears of it, and the compile
        // that asked: a script compiled again since hears nothing.
        int32_t scriptSlot = -1;
        uint64_t scriptSerial = 0;
        // A parameter change's value and whether it is an integer (1).
        double numbers[2] = {};
    };
    virtual bool PostScriptAsyncCommand(const AsyncCommand& /*command*/) { return false; }

    // --- Section: engine parameters, by the engine's parameter id at the
    // script's address (group -1 the instrument; generic the chain or bus).
    struct EngineParAddress {
        int32_t id = 0;
        int32_t slot = 0;
        int32_t group = -1;
        int32_t generic = -1;
    };
    // The 0..1 position, or the integer of a setting, type or switch. Audio thread.
    virtual double GetScriptEngineParameter(int32_t /*program*/, const EngineParAddress& /*at*/,
                                            bool /*integer*/) const
    {
        return 0.0;
    }
    // The display text; false when the engine has none.
    virtual bool GetScriptEngineParameterText(int32_t /*program*/, const EngineParAddress& /*at*/, char* out,
                                              size_t size) const
    {
        if (size > 0)
            out[0] = '\0';
        return false;
    }
    // Written at once, or, from a callback on the audio thread whose event
    // lies ahead in the block (`eventTime` in event time units, -1 none), on
    // the control tick at or after that event; false when nothing took it.
    virtual bool SetScriptEngineParameter(int32_t /*program*/, const EngineParAddress& /*at*/, bool /*integer*/,
                                          double /*value*/, int32_t /*eventTime*/ = -1)
    {
        return false;
    }
    // The multi's master: the volume as a 0..1 position of the volume's
    // scale, its display text, and the tune as a frequency ratio of 440 Hz.
    virtual double GetScriptMasterVolume() const { return 0.0; }
    virtual void SetScriptMasterVolume(double /*position*/) {}
    virtual bool GetScriptMasterVolumeText(char* out, size_t size) const
    {
        if (size > 0)
            out[0] = '\0';
        return false;
    }
    virtual double GetScriptMasterTune() const { return 1.0; }
    virtual void SetScriptMasterTune(double /*ratio*/) {}
    // set_control_help: the panel's help text of a control (kind and index
    // in its kind's list), replacing an earlier one. Init only.
    virtual void SetScriptControlHelp(int32_t /*instrumentSlot*/, int32_t /*scriptSlot*/, int32_t /*kind*/,
                                      int32_t /*index*/, const char* /*text*/)
    {
    }
    // The help text set for a control; false when none was.
    virtual bool FindScriptControlHelp(int32_t /*instrumentSlot*/, int32_t /*scriptSlot*/, int32_t /*kind*/,
                                       int32_t /*index*/, std::string& /*text*/) const
    {
        return false;
    }
    // Off the audio thread: a file or folder a script's panel names, with
    // its links and ".." resolved; empty when it lies outside the
    // instrument's own folders (its file's, its resources', its library's).
    virtual std::filesystem::path ResolveScriptPanelPath(int32_t /*program*/, const char* /*path*/) const
    {
        return {};
    }
    // Off the audio thread: the folder get_folder names by kind (0 the
    // installation, 1 the script's base folder, 2 the instrument's, 3 the
    // common files), ending in a separator; empty for another kind.
    virtual std::string GetScriptFolderText(int32_t /*program*/, int32_t /*kind*/) const { return {}; }
    // A rack slot's MIDI channel: 0 omni, 1..64.
    virtual int32_t GetScriptSlotMidiChannel(int32_t /*slot*/) const { return 0; }
    virtual void SetScriptSlotMidiChannel(int32_t /*slot*/, int32_t /*channel*/) {}
    // An effect, filter or modulator type that replaces engine objects, with
    // the script's own type value. Editing thread (init, or the queue's drain).
    virtual bool SetScriptModuleType(int32_t /*program*/, const EngineParAddress& /*at*/, int32_t /*value*/)
    {
        return false;
    }
    // load_ir_sample: the impulse response of the effect in slot 0..7 of a
    // chain (0 send, 1 insert, 3..18 the buses, 20 the second chain). Editing thread.
    virtual bool LoadScriptImpulseResponse(int32_t /*program*/, const char* /*path*/, int32_t /*slot*/,
                                           int32_t /*chain*/)
    {
        return false;
    }

    // --- Section: dispatch.
    // The groups a note would play, into `groups`; the count, at most `capacity`.
    virtual int32_t ComputeGroupsAffected(int32_t /*instrumentSlot*/, int32_t /*channel*/, int32_t /*note*/,
                                          int32_t /*velocity*/, int32_t /*source*/, int32_t* /*groups*/,
                                          int32_t /*capacity*/)
    {
        return 0;
    }
    // The instrument slots a MIDI channel reaches, into `slots`; the count.
    virtual int32_t ComputeSlotsAffected(int32_t /*channel*/, int32_t* /*slots*/, int32_t /*capacity*/) { return 0; }
    // How many zones of the instrument this script slot owns.
    virtual void SetScriptUserZoneCount(int32_t /*instrumentSlot*/, int32_t /*scriptSlot*/, int32_t /*count*/) {}
    // The next asynchronous operation id, or -1 when the engine does not accept
    // one for this channel, slot and script.
    virtual int32_t AllocateScriptAsyncId(int32_t /*channel*/, int32_t /*instrumentSlot*/, int32_t /*scriptSlot*/)
    {
        return -1;
    }
    // The commands a run that changed zones, or marked groups for purging or
    // reloading, queues after its end.
    static constexpr int32_t kZonesChangedTask = 520;
    static constexpr int32_t kGroupsPurgedTask = 507;
    // purge_group: the group's samples marked to go (load false) or to come
    // back; false, marking nothing, for a group the instrument lacks. Audio thread.
    virtual bool MarkScriptGroupPurge(int32_t /*program*/, int32_t /*group*/, bool /*load*/) { return false; }
    // A detect built-in's request (codes 513 to 519) for a zone of the
    // instrument, its result for the variable or array element (-1 a plain
    // variable), with the compile number of the script that asks.
    struct SampleAnalysisCall {
        int32_t code;
        int32_t instrumentSlot;
        int32_t scriptSlot;
        int32_t line;
        int32_t zone;
        int32_t variable;
        int32_t arrayIndex;
        uint64_t scriptSerial;
    };
    // The index within the instrument of the zone with that id; -1 when none.
    virtual int32_t FindScriptZoneIndex(int32_t /*instrumentSlot*/, int32_t /*zoneId*/) const { return -1; }
    // Runs the request on this thread: the result is stored when it returns.
    virtual void RunSampleAnalysisNow(const SampleAnalysisCall& /*request*/) {}
    // Leaves the request for the UI thread and returns the asynchronous id
    // that on async_complete names once the result is stored; -1 when the
    // request could not be queued.
    virtual int32_t QueueSampleAnalysis(const SampleAnalysisCall& /*request*/) { return -1; }
    // After an init callback: the engine keeps the transport's running flag as
    // the script saw it, and refreshes the slot's script state.
    virtual void RememberScriptTransportState() {}
    virtual void RefreshScriptSlot(int32_t /*instrumentSlot*/, int32_t /*scriptSlot*/) {}

    // --- Section: messages.
    // The status line the front end shows. Called on the audio thread: it must
    // not block (ScriptStatusText is a lock-free holder for it).
    virtual void SetScriptStatusText(const char* /*text*/) {}
    virtual bool IsScriptDebuggerAttached() const { return false; }
    // Queued by value to the debugger connection; never blocks.
    virtual void SendScriptLogRecord(const struct ScriptLogRecord& /*record*/) {}
    // Compile-time log records name the instrument of the slot.
    virtual const char* GetScriptInstrumentName(int32_t /*instrumentSlot*/) const { return ""; }
};
