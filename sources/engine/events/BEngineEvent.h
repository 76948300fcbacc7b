#pragma once
// The engine's timed event. One record type serves every event list
// (incoming MIDI, note records, note-offs, controllers) and is what script
// callbacks read and change; the fields a list does not use stay at their
// defaults. Plain data, so that the script runtime can use it without
// linking the engine.

#include <cstdint>
#include <memory>

struct BVoice;

struct BEngineEvent {
    // Event kinds: MIDI statuses, and the two assembled parameter numbers.
    static constexpr int32_t kNoteOff = 128;
    static constexpr int32_t kNoteOn = 144;
    static constexpr int32_t kPolyPressure = 160;
    static constexpr int32_t kControlChange = 176;
    static constexpr int32_t kProgramChange = 192;
    static constexpr int32_t kChannelPressure = 208;
    static constexpr int32_t kPitchBend = 224;
    static constexpr int32_t kRpn = 256;
    static constexpr int32_t kNrpn = 257;

    // Kinds under which the block list carries its entries.
    static constexpr int32_t kBlockNoteOff = 1;
    static constexpr int32_t kBlockNoteRelease = 2;
    static constexpr int32_t kBlockNoteRecord = 4;
    static constexpr int32_t kBlockController = 5;
    static constexpr int32_t kBlockUiUpdate = 7;

    // Note record flags.
    static constexpr uint8_t kFlagNoteOffReceived = 1;
    static constexpr uint8_t kFlagSounding = 2;
    static constexpr uint8_t kFlagKeepScriptPosition = 4;
    // Its note-off found the release pool empty: the record releases itself
    // at releaseTime.
    static constexpr uint8_t kFlagReleasePending = 8;
    // A script may address the note by its id.
    static constexpr uint8_t kFlagAddressable = 16;

    // Time in 1/1024 frame from the start of the current sub-block.
    static constexpr int32_t kTimeScale = 1024;

    // --- Links of the list that owns the node.
    BEngineEvent* prev = nullptr;
    BEngineEvent* next = nullptr;
    // --- Links of the block list of the running event stage.
    BEngineEvent* blockPrev = nullptr;
    BEngineEvent* blockNext = nullptr;
    int32_t blockKind = 0;

    // --- Common header.
    int32_t time = 0;
    uint8_t isNew = 0;
    uint8_t midiOut = 0;
    uint8_t done = 0;
    // Note record flags (kFlag...): beside the header, which the event
    // stage reads of every held note at each sub-block.
    uint8_t flags = 0;
    int32_t channel = 0;
    int32_t id = 0;
    int32_t instrumentIndex = -1; // slot x 128 + entry, -1 the multi
    int32_t scriptSlot = -1;
    int32_t ignoredAt = -1;
    int32_t holdCount = 0;
    int32_t kind = 0;
    int32_t data1 = 0;
    int32_t data2 = 0;
    int32_t extra[4] = {};
    // Came from the on-screen keyboard (its note-offs show on a display flag
    // of their own).
    uint8_t fromKeyboard = 0;

    // --- Note record.
    int32_t voiceCount = 0;
    int32_t pendingCount = 0;
    int32_t parentId = 0;
    BEngineEvent* releasedLink = nullptr; // the companion note-off
    // The voices the record started that still play its note, in start order.
    BVoice* firstVoice = nullptr;
    BVoice* lastVoice = nullptr;
    int32_t targetGroup = -1;
    int32_t selectionValue = -2;
    int32_t delay = 0;
    int32_t releaseVelocity = 0;
    // Groups a script disallowed for this note (kGroupMaskWords x 64 bits);
    // note records only, storage kept by the event stage.
    uint64_t* groupMask = nullptr;
    static constexpr int32_t kGroupMaskWords = 64;
    bool IsGroupMasked(int32_t group) const
    {
        return groupMask != nullptr && group >= 0 && group < kGroupMaskWords * 64 &&
               ((groupMask[group >> 6] >> (group & 63)) & 1u) != 0;
    }

    // --- Note record with kFlagReleasePending: when its release is due, in
    // 1/1024 frame like time.
    int32_t releaseTime = 0;

    // --- Note values a script may set for the voices a note starts.
    static constexpr uint8_t kEventKillAfterFade = 0x08;
    uint8_t eventFlags = 0;
    float tune = 1.0f;            // frequency factor, at most 65536
    float volumeFactor = 1.0f;
    float secondFactor = 1.0f;
    float panOffset = 0.0f;
    float fadeValue = 0.0f;       // > 0 fade-out ms, < 0 fade-in ms
    int32_t startOffsetUs = 0;    // microseconds into the zone's sample
    int32_t stealValue = 1;
    int32_t outputOverride = -2;  // -2 = the group's output

    // --- The head that script callbacks read and change.
    static constexpr int32_t kEventParCount = 16;
    int32_t source = 0;                    // the originating input or port
    int32_t eventPar[kEventParCount] = {}; // %EVENT_PAR
    int32_t polySlot = -1;                 // the event's cell in polyphonic variables
    int32_t secondParentId = 0;
    // Bit 0: played by play_note with duration 0; bit 1: note held; bit 2:
    // created in a release callback.
    uint8_t scriptFlags = 0;
    uint8_t asyncExitStatus = 0;
    int32_t mouseEventType = 0;
    int32_t controlKind = 0;
    int32_t mouseOver = 0;

    // --- Values the event built-ins of scripts set and read back.
    // eventFlags bits set by them (kEventKillAfterFade is the fade's stop flag).
    static constexpr uint8_t kEventCreatedInRelease = 0x04;
    static constexpr uint8_t kEventNoMachineMode = 0x10;
    static constexpr uint8_t kEventNeverTerminates = 0x20;
    static constexpr int32_t kModValueCount = 32;
    uint32_t marks = 0;
    int32_t userPar[4] = {};       // free parameters 0..3
    int32_t systemPar[3] = {};     // 18..20
    int32_t par27 = 0;
    int32_t modValues[kModValueCount] = {}; // 29, in millionths
    // The key a MIDI note-off releases once a script changed the note; -1 unchanged.
    int32_t releaseKey = -1;
    // A note a script played that ends with this one (its duration -1), 0 none.
    int32_t followId = 0;

    // --- Note-off: the note record it releases.
    BEngineEvent* noteRecord = nullptr;
    uint8_t bypassScripts = 0;

    int32_t Note() const { return data1; }
    int32_t Velocity() const { return data2; }
};
