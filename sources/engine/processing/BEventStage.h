#pragma once
// The event stage: what happens at a point in time inside a block. Incoming
// MIDI becomes note records, note-offs and controller events for the
// instruments that receive it; once per sub-block the due events are merged
// into one list ordered by time and processed: note records start voices of
// the zones mapped at their key and velocity, note-offs release the voices of
// their note, controllers update the channel state and reach the slot's
// controller assignments. Everything runs on the audio thread over the fixed
// pools built with the engine.

#include "engine/processing/BEventList.h"
#include "engine/processing/BEventScriptHooks.h"
#include "engine/processing/BMidiEventQueue.h"
#include "engine/processing/BTickedControllers.h"
#include "memory/ZeroPageArray.h"

#include <array>
#include <atomic>
#include <mutex>
#include <cstdint>
#include <memory>

class BBank;
class BChangeFlags;
class BGroup;
class BProcessingLocks;
class BProgram;
class BScriptParser;
class BVoicePool;
class BVoiceRenderer;
class BVoiceStarter;
class BZone;
struct BEngineRenderState;
struct BVoice;

class BEventStage {
public:
    // A record lives while its note is held or still sounds: room for as
    // many notes as the scripts' polyphonic variables have cells, so the
    // voice limits, not this pool, bound what a musician holds. The pool's
    // pages become resident only as records are first taken.
    static constexpr int32_t kNoteRecordCapacity = 8192;
    static constexpr int32_t kNoteOffCapacity = 1024;
    static constexpr int32_t kControllerCapacity = 2048;
    // One update event a block at most, and one pending per target: room
    // for events held back by locked slots or kept by a waiting callback,
    // and for the listener signals of a host buffer.
    static constexpr int32_t kUiUpdateCapacity = 320;
    static constexpr int32_t kScriptSlots = 8;
    static constexpr int32_t kSlots = 64;
    static constexpr int32_t kMultiIndexLimit = 8191;
    static constexpr int32_t kStartedZoneBits = 98304;
    // Slot play states: 1 played, 2 waiting for its samples to load.
    static constexpr uint8_t kPlayStatePlayed = 1;
    static constexpr uint8_t kPlayStateLoading = 2;

    // Script callback kinds as the script language numbers them.
    static constexpr int32_t kCallbackNote = 1;
    static constexpr int32_t kCallbackRelease = 2;
    static constexpr int32_t kCallbackController = 3;
    static constexpr int32_t kCallbackPolyPressure = 4;
    static constexpr int32_t kCallbackUiControl = 6;
    static constexpr int32_t kCallbackUiUpdate = 7;
    static constexpr int32_t kCallbackPgsChanged = 8;
    static constexpr int32_t kCallbackMidiIn = 9;
    static constexpr int32_t kCallbackRpn = 10;
    static constexpr int32_t kCallbackNrpn = 11;
    static constexpr int32_t kCallbackListener = 12;

    // The event's script flag: the note was made in a release callback.
    static constexpr uint8_t kScriptFlagCreatedInRelease = 4;

    // Test seam: when set, the chain calls this instead of the script's
    // RunCallback (same chain, same ignore rule: a callback ignores the
    // event by setting event.ignoredAt to its script slot).
    using ScriptCallback = void (*)(void* context, BScriptParser* script, int32_t scriptSlot, int32_t kind,
                                    BEngineEvent& event);

    // What the stage reaches: the rack (through its owner's pointer), the
    // voices, their start and ends, the render state, the slot locks, the
    // change flags and the scripts' waits. Each outlives the stage's events.
    struct Parts {
        const std::unique_ptr<BBank>& rack;
        BVoicePool& voices;
        BVoiceRenderer& voiceRender;
        BVoiceStarter& starter;
        BEngineRenderState& render;
        BProcessingLocks& locks;
        const std::unique_ptr<BChangeFlags>& changeFlags;
        BEventScriptHooks& scripts;
    };
    explicit BEventStage(const Parts& parts);
    ~BEventStage();
    BEventStage(const BEventStage&) = delete;
    BEventStage& operator=(const BEventStage&) = delete;

    // Any thread that queues MIDI; nothing while processing is locked. The
    // on-screen keyboard's held notes and wheels follow what is queued.
    void QueueMidiEvent(int32_t status, int32_t data1, int32_t data2, int32_t port, int32_t time,
                        int32_t extra1 = 0, int32_t extra2 = 0);
    void FlushControllerChanges();
    BMidiEventQueue& GetMidiQueue() { return midi_; }
    const BMidiEventQueue& GetMidiQueue() const { return midi_; }
    BEventList& GetNoteRecords() { return noteRecords_; }
    BEventList& GetNoteOffs() { return noteOffs_; }
    BEventList& GetControllers() { return controllers_; }
    BEventList& GetUiUpdates() { return uiUpdates_; }
    // Between two blocks after a rate change, `factor` the new rate over the
    // old: queued notes, releases and controllers still to come keep the time
    // they have left (a script's timed note ends when it was meant to).
    void FollowRate(double factor);

    void SetScriptCallback(ScriptCallback callback, void* context)
    {
        scriptCallback_ = callback;
        scriptContext_ = context;
    }

    // The host's MIDI output: one packed message word and its frame in the
    // host buffer.
    using MidiOutput = void (*)(void* context, uint32_t word, int32_t frame);
    void SetMidiOutput(MidiOutput output, void* context)
    {
        midiOutput_ = output;
        midiOutputContext_ = context;
    }

    // The sub-block's offset in the host buffer, for MIDI output frames.
    void SetSubBlockOffset(int32_t frames) { subBlockOffset_ = frames; }
    // The engine's clock: the frames of the sub-blocks the stage has run,
    // whose control ticks frame-stamped changes wait for.
    int64_t GetBlockClock() const { return blockClock_; }
    int64_t GetSubBlockCount() const { return subBlockCount_; }

    void ProcessIncomingMidi(int32_t frames)
    {
        ++subBlockCount_;
        ++changes_;
        // Its changed flag is only read after the walk cleared it.
        if (midi_.GetIncoming().Head() != nullptr)
            WalkIncomingMidi(frames);
    }
    bool DispatchMidiEvent(BEngineEvent& event);
    void RunEventStage(int32_t frames);
    // No incoming event, queued event, controller, tick or script work:
    // the two stages above would only count the sub-block. Held notes,
    // the most common answer while sounding, are asked first.
    bool IsAtRest() const
    {
        return noteRecords_.Head() == nullptr && midi_.GetIncoming().Head() == nullptr &&
               slotsWithPendingControllers_ == 0 && tickedControllers_.IsEmpty() && uiUpdates_.Head() == nullptr &&
               noteOffs_.Head() == nullptr && controllers_.Head() == nullptr && scripts_.HasNothingScheduled();
    }
    // Counts every event added to the lists IsAtRest reads and every whole
    // stage run: while it stands, IsAtRest finds what it found last.
    uint32_t GetRestChanges() const { return changes_; }
    // Both stages of a sub-block at rest: what they change when they find
    // nothing to do.
    void RunRestSubBlock(int32_t frames);
    bool EventListsChanged() const;

    // Note records for the instruments that listen (or for the addressed
    // instrument when instrumentIndex >= 0).
    void NoteOn(int32_t channel, int32_t note, int32_t velocity, int32_t time, const int32_t* extras,
                bool fromKeyboard = false, int32_t instrumentIndex = -1);
    // Releases for every held note record of the key on the channel; when the
    // release pool runs out, the records release themselves.
    void NoteOff(int32_t channel, int32_t note, int32_t velocity, int32_t time, int32_t instrumentIndex = -1);
    // One controller event for each instrument that receives it (or for the
    // addressed instrument when instrumentIndex >= 0).
    void QueueControllerEvent(int32_t kind, int32_t channel, int32_t data1, int32_t data2, int32_t time,
                              int32_t instrumentIndex = -1);
    // An instrument (0..8191) or the multi (any other index) was edited:
    // its scripts' ui_update callbacks run at the start of the next
    // sub-block. A multi event with scriptSlot 0..7 reaches that script only.
    // An event already waiting for the same target absorbs the new one.
    // Audio thread; false when the pool is exhausted.
    bool QueueUiUpdate(int32_t channel, int32_t instrumentIndex, int32_t scriptSlot, int32_t id);
    // A script wrote the instrument's key storage: every script of the
    // instrument runs its pgs_changed callback, as ui_update. One waiting
    // event absorbs the later ones. Audio thread; false when the pool is
    // exhausted.
    bool QueuePgsChanged(int32_t instrumentIndex, int32_t id);
    // The user moved a script control: its ui_control callback runs in that
    // script (instrumentIndex -1: the multi's) at the start of the next
    // sub-block. Audio thread; false when the pool is exhausted (the caller
    // asks again later). A mouse area's event carries the mouse event type
    // and whether the pointer is over it.
    bool QueueControlCallback(int32_t instrumentIndex, int32_t scriptSlot, int32_t controlId, int32_t controlKind,
                              int32_t id, int32_t mouseEventType = 0, int32_t mouseOver = 0);
    // A listener's timer or transport signal (1..4): the listener callback of
    // that one script runs at `time` of the host buffer being rendered, which
    // the sub-blocks age like every update event. Audio thread; false when
    // the pool is exhausted (the signal is lost).
    bool QueueListenerCallback(int32_t instrumentIndex, int32_t scriptSlot, int32_t signal, int32_t time, int32_t id);
    // The front end reads and writes a slot's script controls only under this
    // lock. The event stage tries it for each slot it runs scripts of and
    // holds it to its end: a slot whose lock the front end holds waits with
    // its events for the next sub-block, as a locked slot does.
    // Slot kMultiScripts is the multi's scripts: the incoming MIDI they see
    // waits with their update events while the front end holds it.
    std::mutex& GetScriptControlLock(int32_t slot) { return scriptControlLocks_[static_cast<size_t>(slot)]; }
    static constexpr int32_t kMultiScripts = kSlots;
    // Audio thread, while the stage runs: whether it holds the slot's lock
    // (tried once per stage); scripts of a slot it does not hold wait.
    bool HoldScriptControls(int32_t slot) const;
    // Audio thread: whether the running stage holds the slot's lock already,
    // so that work it calls into uses the controls without trying the lock
    // a second time on the same thread.
    bool HoldsScriptControls(int32_t slot) const
    {
        if (slot == kMultiScripts)
            return multiControlsHeld_;
        return slot >= 0 && slot < kSlots && ((controlLocksHeld_ >> slot) & 1) != 0;
    }
    void StartNote(BEngineEvent& record);
    void ReleaseNote(BEngineEvent& off);
    // A controller event the stage has reached: state, script callbacks and
    // the external modulation sources.
    void ApplyController(BEngineEvent& event);
    // Polyphonic pressure for the groups with a zone at the key (found
    // through the key table) and their voices at that key.
    void ApplyPolyAftertouch(BProgram& program, const BEngineEvent& event);
    // Hands a controller, pitch bend or channel pressure value to the
    // instrument's external modulation sources of that kind: the groups' own
    // instances at once, the voices' instances from the event's control tick on.
    void ApplyControllerToModulators(BProgram& program, const BEngineEvent& event);
    // A voice of the zone for the note record; false when none could start.
    bool StartVoice(BProgram& program, BZone& zone, BEngineEvent& record, int32_t partnerNote,
                    int32_t partnerVelocity);

    // Applied controller state (what the instruments have received).
    uint8_t GetAppliedController(int32_t channel, int32_t controller) const
    {
        return appliedControllers_[channel][controller];
    }
    int16_t GetAppliedPitchBend(int32_t channel) const { return appliedPitchBend_[channel]; }
    int16_t GetAppliedPressure(int32_t channel) const { return appliedPressure_[channel]; }
    // On-screen keyboard display: the velocity of the last note started at
    // each key, and a flag per key set when the key's note ended (the display
    // clears it once shown). Only notes of the selected instrument show, or of
    // every instrument while none is selected (-1).
    // Set from the UI thread, read on the audio thread.
    void SetSelectedInstrument(int32_t instrumentIndex)
    {
        selectedInstrument_.store(instrumentIndex, std::memory_order_relaxed);
    }
    int32_t GetSelectedInstrument() const { return selectedInstrument_.load(std::memory_order_relaxed); }
    uint8_t GetKeyDisplayVelocity(int32_t key) const
    {
        return keyDisplayVelocity_[key].load(std::memory_order_relaxed);
    }
    bool IsKeyNoteOffShown(int32_t key) const { return keyNoteOffShown_[key].load(std::memory_order_relaxed) != 0; }
    void ClearKeyNoteOffShown(int32_t key) { keyNoteOffShown_[key].store(0, std::memory_order_relaxed); }
    // The second flag: the key's note came from the on-screen keyboard and no
    // script had handled it, so the keyboard shows its own key as released.
    bool IsKeyboardNoteOffShown(int32_t key) const
    {
        return keyKeyboardNoteOffShown_[key].load(std::memory_order_relaxed) != 0;
    }
    void ClearKeyboardNoteOffShown(int32_t key) { keyKeyboardNoteOffShown_[key].store(0, std::memory_order_relaxed); }
    // The display's tick (all false): keys whose note ended lose their entries,
    // held keys keep them; all clears every key.
    void ClearKeyDisplay(bool all)
    {
        for (int32_t key = 0; key < 128; ++key) {
            if (all || IsKeyNoteOffShown(key)) {
                keyDisplayVelocity_[key].store(0, std::memory_order_relaxed);
                ClearKeyNoteOffShown(key);
            }
            if (all || IsKeyboardNoteOffShown(key))
                ClearKeyboardNoteOffShown(key);
        }
    }
    // Per slot: 0 idle, 1 played, 2 waiting for samples (kept until the loader
    // resets it).
    uint8_t GetSlotPlayState(int32_t slot) const { return slotPlayState_[slot].load(std::memory_order_relaxed); }
    void SetSlotPlayState(int32_t slot, uint8_t state) { slotPlayState_[slot].store(state, std::memory_order_relaxed); }
    // Set by any note that plays; taken (and cleared) by the reader.
    static bool TakePlayedFlag() { return playedFlag_.exchange(false, std::memory_order_relaxed); }
    // The newest held note record of the id that a script may address; null
    // when none.
    BEngineEvent* FindNoteEventById(int32_t id);
    // Drops queued events: of every instrument (index -1), of one instrument,
    // or with bySlot of every instrument of slot `index`. Audio thread,
    // between blocks.
    void ClearPendingEvents(int32_t index, bool bySlot);
    // The earliest note record this one was derived from (through parent ids
    // of sounding records), or the record itself.
    BEngineEvent* FindPartnerRecord(BEngineEvent& record);
    // The 1/1024-frame delay of the instrument's events: the engine's largest
    // latency minus the instrument's own terms.
    int64_t EventTimeOffset(const BProgram* program) const;
    // In frames; each instrument's events are queued later by its difference to it.
    int32_t GetMaxLatency() const { return maxLatency_.load(std::memory_order_relaxed); }
    void SetMaxLatency(int32_t frames) { maxLatency_.store(frames, std::memory_order_relaxed); }
    // Bit s: MIDI reached slot s since the slot's header last looked (taken by it).
    void MarkMidiActivity(int32_t slot) { midiActivity_.fetch_or(1ull << (slot & 63), std::memory_order_relaxed); }
    bool TakeMidiActivity(int32_t slot)
    {
        const uint64_t bit = 1ull << (slot & 63);
        return (midiActivity_.fetch_and(~bit, std::memory_order_acq_rel) & bit) != 0;
    }
    // Bit s: a note met slot s's samples not yet loaded; the loader takes them.
    void RequestSlotSampleLoad(int32_t slot);
    uint64_t TakeSlotLoadRequests() { return slotLoadRequests_.exchange(0, std::memory_order_acq_rel); }
    // The last and the one before the last note started in the slot (-1 none).
    int32_t GetLastNote(int32_t slot) const { return lastNote_[slot]; }
    int32_t GetPreviousNote(int32_t slot) const { return previousNote_[slot]; }

    // The instrument of a slot that events reach (a bank's current program).
    BProgram* ReceivingProgram(int32_t slot) const;
    // A note record with its cleared group mask and a new id, appended; null
    // when none is free.
    BEngineEvent* AddNoteRecord();
    // The living note record of an id, found without walking the records:
    // `certain` is false where only a walk can tell (the id's table cell went
    // to a later record, or the ids wrapped and may repeat).
    BEngineEvent* FindNoteRecordById(int32_t id, bool& certain) const;

    uint8_t GetAppliedPolyPressure(int32_t channel, int32_t key) const { return appliedPolyPressure_[channel][key]; }
    bool IsControllerTouched(int32_t channel, int32_t controller) const
    {
        return touchedControllers_[(channel * 128 + controller) >> 3] & (1u << (controller & 7));
    }

    bool IsPitchBendTouched(int32_t channel) const { return touchedPitchBend_[channel] != 0; }
    bool IsPressureTouched(int32_t channel) const { return touchedPressure_[channel] != 0; }
    // Whether the slot's instrument hears the channel now.
    bool SlotListensTo(int32_t slot, int32_t channel) const { return ListeningProgram(slot, channel) != nullptr; }
    // The channel of the instrument's slot, from 0 (omni, the multi and no
    // slot: 0): what an event that came from no MIDI input is on, so that a
    // note its callback plays reaches the slot.
    int32_t SlotChannelOf(int32_t instrumentIndex) const;
    // The key as script slot `scriptSlot` of rack slot `slot` saw it: marked
    // down when a note-on passed on to it, up again at the note's release.
    bool IsScriptKeyDown(int32_t slot, int32_t scriptSlot, int32_t key) const
    {
        if (slot < 0 || slot >= kSlots || scriptSlot < 0 || scriptSlot >= kScriptSlots || key < 0 || key > 127)
            return false;
        return ((scriptKeysDown_[slot][scriptSlot][key >> 6] >> (key & 63)) & 1u) != 0;
    }

private:
    bool ShowsOnKeyboard(int32_t instrumentIndex, int32_t key) const
    {
        const int32_t selected = GetSelectedInstrument();
        return key >= 0 && key < 128 && (selected < 0 || selected == instrumentIndex);
    }
    // The next of the two notes the mapping editor waits for, when it waits.
    static void CaptureForMappingEditor(BProgram& program, int32_t note, int32_t velocity);
    // Marks the key down or up in the scripts after `origin` of the record's slot.
    void MarkScriptKey(const BEngineEvent& record, bool down);
    void WalkIncomingMidi(int32_t frames);
    bool IsProcessingLocked() const;
    bool IsSlotLocked(int32_t slot) const;
    // The locks as one walk of the event lists saw them: each read once, at
    // its first event. Nothing in the walk runs a script or takes a lock.
    struct WalkLocks {
        int8_t processing = -1;
        uint64_t known = 0;
        uint64_t locked = 0;
        // Of the locked slots, those held back only by a reader of their controls.
        uint64_t readers = 0;
    };
    // Whether the events of the instrument (index) wait for its slot.
    bool IsEventDeferred(int32_t index, WalkLocks& locks) const;
    // Whether this sub-block's walk would leave every note record as it is:
    // the last stage found each one settled and processed nothing, no list
    // changed since, no other event is there and each record's time falls
    // inside this sub-block. Script waits are the caller's to ask.
    bool RecordsStaySettled(int32_t blockTime) const;
    // An event that waited for a reader of its controls while due runs at
    // the start of the next sub-block, ahead of what came after it.
    void KeepWaitingEventDue(BEngineEvent& event, int32_t index, const WalkLocks& locks, int32_t blockTime) const;
    // The instrument an event belongs to: a note-off's is its record's. A
    // note record is its own, so the walk of the held notes reads only their
    // first cache line.
    static int32_t OwnerIndex(const BEngineEvent& event);
    // Runs the callback of `kind` in the unbypassed scripts firstSlot..lastSlot
    // of the instrument (null: the multi), until one ignores the event.
    void RunScripts(BProgram* program, int32_t firstSlot, int32_t lastSlot, int32_t kind, BEngineEvent& event);
    void InsertIntoBlockList(BEngineEvent* event, int32_t blockKind, int32_t orderKey);
    // The extra word of an update event that holds the named multi script.
    static constexpr int32_t kUiUpdateNamedScript = 2;
    // The extra word that marks a control callback event (data1 its control).
    static constexpr int32_t kUiUpdateControlEvent = 1;
    // Its value for a listener event (the event's kind is the signal).
    static constexpr int32_t kUiUpdateListenerMark = 2;
    std::array<std::mutex, kSlots + 1> scriptControlLocks_;
    // The control locks the running stage holds, and those it has tried.
    mutable uint64_t controlLocksHeld_ = 0;
    mutable uint64_t controlLocksTried_ = 0;
    mutable bool multiControlsHeld_ = false;
    mutable bool multiControlsTried_ = false;
    void ReleaseScriptControls();
    void ReleaseMultiScriptControls();
    // Runs ui_update in every unbypassed script the event reaches.
    void DispatchUiUpdate(BEngineEvent& event);
    // An event of the ui_update list that runs `callback` (data1).
    bool QueueStateCallback(int32_t callback, int32_t channel, int32_t instrumentIndex, int32_t scriptSlot,
                            int32_t id);
    void ProcessBlockEntry(BEngineEvent* event, int32_t blocks);
    void FreeNoteRecordIfDone(BEngineEvent* record);
    void DispatchToAssignments(int32_t slot, int32_t channel, int32_t controller, int32_t value);
    // DispatchToAssignments on the first tick of the engine's control grid
    // at or after the event's frame: now, or from a later sub-block's start.
    void DispatchOnTick(const BEngineEvent& event, int32_t slot, int32_t channel);
    // Hands on the controller values that met a busy slot; at the start of a block.
    void DispatchPendingControllers();
    // The slot's instrument when it listens to `channel`; null when it does
    // not, holds none or is busy.
    BProgram* ListeningProgram(int32_t slot, int32_t channel) const;
    // The addressed instrument when it may take events; its slot's channel
    // (omni: 0) in `channel`.
    BProgram* AddressedProgram(int32_t instrumentIndex, int32_t& channel) const;
    // Calls queue(program, channel) for each instrument an event reaches, in
    // slot order, until it returns false.
    template <class Queue>
    void ForEachListener(int32_t channel, int32_t instrumentIndex, Queue&& queue);
    // The release of a record whose note-off found no pool node.
    void ReleaseFromRecord(BEngineEvent& record);
    // Puts the record's own release into the block list when due in this
    // block, else ages it.
    void QueueRecordRelease(BEngineEvent* record, int32_t blockTime);
    // Unlinks what points at a record that leaves its list.
    void ForgetNoteRecord(BEngineEvent* record);
    // The record's place among the records a note-on made at its channel
    // and key, which a note-off releases.
    void IndexNoteRecord(BEngineEvent* record);
    void UnindexNoteRecord(int32_t poolIndex);
    // A note-off's release of one record that may be its note's.
    void ReleaseByNoteOff(BEngineEvent* record, int32_t channel, int32_t note, int32_t velocity, int32_t time,
                          int32_t instrumentIndex);
    void SendMidi(BEngineEvent& event, int32_t status, int32_t data1, int32_t data2, int32_t frameOffset);
    int32_t DelayedTime(const BProgram* program, int32_t time) const;
    bool StartZoneOnce(int32_t zoneIndex);
    bool GroupHearsChannel(const BGroup& group, int32_t slot, int32_t channel) const;

    // Slot x 128 + entry; null for another index or an empty entry.
    BProgram* Program(int32_t programIndex) const;

    const std::unique_ptr<BBank>& rack_;
    BVoicePool& voices_;
    BVoiceRenderer& voiceRender_;
    BVoiceStarter& starter_;
    BEngineRenderState& render_;
    BProcessingLocks& locks_;
    const std::unique_ptr<BChangeFlags>& changeFlags_;
    BEventScriptHooks& scripts_;
    std::atomic<int32_t> maxLatency_{0};
    std::atomic<uint64_t> midiActivity_{0};
    std::atomic<uint64_t> slotLoadRequests_{0};
    BMidiEventQueue midi_;
    uint32_t changes_ = 0;
    BEventList noteRecords_;
    BEventList noteOffs_;
    BEventList controllers_;
    BEventList uiUpdates_;
    BEngineEvent* blockHead_ = nullptr;
    int32_t subBlockOffset_ = 0;
    int64_t subBlockCount_ = 0;
    int64_t blockClock_ = 0;
    BTickedControllers tickedControllers_;

    ScriptCallback scriptCallback_ = nullptr;
    void* scriptContext_ = nullptr;
    MidiOutput midiOutput_ = nullptr;
    void* midiOutputContext_ = nullptr;

    uint8_t appliedControllers_[BMidiEventQueue::kChannels][128] = {};
    int16_t appliedPitchBend_[BMidiEventQueue::kChannels] = {};
    int16_t appliedPressure_[BMidiEventQueue::kChannels] = {};
    std::atomic<int32_t> selectedInstrument_{-1};
    // Written by the blocks, read and cleared by the display's tick.
    std::atomic<uint8_t> keyDisplayVelocity_[128] = {};
    std::atomic<uint8_t> keyNoteOffShown_[128] = {};
    std::atomic<uint8_t> keyKeyboardNoteOffShown_[128] = {};
    std::atomic<uint8_t> slotPlayState_[kSlots] = {};
    static inline std::atomic<bool> playedFlag_{false};
    // Zeroed pages: a note record's masks take memory once that many notes sound.
    ZeroPageArray<uint64_t> groupMasks_;
    // The records a note-on made, by channel and key, in the order they were
    // made, so that a note-off visits only its own key's. Pool indexes plus
    // one (0: none). A record leaves when freed, or at the latest when its
    // node is taken again.
    static constexpr int32_t kKeyBuckets = BMidiEventQueue::kChannels * 128;
    struct KeyBucket {
        int32_t head;
        int32_t tail;
    };
    struct KeyLinks {
        int32_t prev;
        int32_t next;
        int32_t bucket;
    };
    ZeroPageArray<KeyBucket> keyBuckets_;
    ZeroPageArray<KeyLinks> keyLinks_;
    // Cell id % capacity: the pool index + 1 of the last record given that id
    // (0: none yet). A release callback finds its note by id many times over.
    ZeroPageArray<int32_t> recordIds_;
    uint64_t startedZones_[kStartedZoneBits / 64] = {};
    int32_t lastNote_[kSlots];
    int32_t previousNote_[kSlots];
    uint8_t appliedPolyPressure_[BMidiEventQueue::kChannels][128] = {};
    uint64_t scriptKeysDown_[kSlots][kScriptSlots][2] = {};
    uint8_t touchedControllers_[1024] = {};
    uint8_t touchedPitchBend_[BMidiEventQueue::kChannels] = {};
    uint8_t touchedPressure_[BMidiEventQueue::kChannels] = {};
    bool controllersProcessed_ = false;
    // Per slot, the latest value of each controller that met the slot's mutex
    // held by another thread, waiting for a block that gets it.
    struct PendingControllers {
        uint64_t waiting[BMidiEventQueue::kChannels][2] = {};
        uint8_t values[BMidiEventQueue::kChannels][128] = {};
    };
    // Zeroed pages: a slot's row takes memory once a controller waits there.
    ZeroPageArray<PendingControllers> pendingControllers_;
    uint64_t slotsWithPendingControllers_ = 0;
    // What the last stage's walk found of the note records: every one
    // started, sounding and without a release waiting (a walk changes
    // nothing of such a record), and it processed no entry and resumed no
    // wait. Only the stage itself changes a record it keeps: what comes
    // between two stages adds to a list, and a release a record takes on
    // itself (the note-off pool full) or a clear forgets the finding. Held
    // notes are then not walked, each far from the last in memory, while
    // nothing new comes.
    bool recordsSettled_ = false;
    // The latest of their times.
    int32_t settledLatestTime_ = 0;
};
