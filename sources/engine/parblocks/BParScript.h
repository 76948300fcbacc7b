#pragma once
// One script slot of an instrument or of the rack: the script's text, its
// lock (only the MD5 digest of the password: the password itself is never
// kept) and the slot's state.

#include "formats/serialization/BSerializable.h"
#include "memory/BPoolString.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class BParScript : public SER::BSerializable
{
public:
    static constexpr uint16_t kChunkId = 6;
    static constexpr uint16_t kVersion = 96;
    // The older version stored the password itself instead of its digest.
    static constexpr uint16_t kPasswordVersion = 80;
    static constexpr size_t kDigestSize = 16;
    // Longest stored digest accepted; ours are 16 bytes.
    static constexpr uint32_t kMaxStoredDigest = 64;

    using Digest = std::vector<uint8_t>;

    // All texts and lists empty.
    BParScript() = default;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }

    // An empty slot.
    void Reset();

    // A locked script is written with its first stored flag cleared.
    void OnBeforeWrite(PatchStreamContext* context) override;
    // Keeps the digest held so far for the comparison after reading.
    void OnBeforeRead(PatchStreamContext* context) override;
    // Marks the slot as read; a digest that changed invalidates the slot's
    // state.
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;

    // An older file's password becomes its digest while it is read.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

private:
    void ReadBody(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context);

public:
    // Locks the script with a password (an empty one unlocks it).
    void SetPassword(const char* text);
    bool IsLocked() const { return !passwordDigest.empty(); }
    // Whether the text is the password of the lock (always true when unlocked).
    bool MatchesPassword(const char* text) const;

    // The MD5 digest of a text (16 bytes).
    static Digest ComputeDigest(std::string_view text);

    Digest savedDigest;         // work list of a read, not stored
    BPoolString text;           // the script source, stored first
    Digest passwordDigest;      // empty, or the MD5 of the password
    BPoolString textA;
    BPoolString textB;
    bool storedFlagA = false;   // stored second
    bool storedFlagB = false;   // stored third
    bool readMarker = false;    // set after every successful read
    std::vector<BPoolString> textList;
    bool storedFlagC = false;   // stored first of the flags; cleared before writing a locked script
    // The first stored flag: whether the slot's script editor is open.
    bool IsEditorOpen() const { return storedFlagC; }
    void SetEditorOpen(bool open) { storedFlagC = open; }
    bool stateValid = false;    // cleared when a read changed the digest

    // --- Run-time state of the slot, not stored. textList above holds the
    // persistent values saved from the slot's script, one line per variable.
    bool applyPending = false;  // applied or loaded: rebuild and run init from scratch
    bool edited = false;        // edited but not applied: not compiled
    bool running = false;       // the script ran its init; its values are worth keeping
    bool bypass = false;        // the engine calls none of its callbacks
    bool unlocked = false;      // the right password was given while the instrument is loaded
    bool fromClipboard = false; // the editor applies the clipboard's text
    // The editor switches it while the audio thread reads it.
    bool IsBypassed() const { return std::atomic_ref<bool>(const_cast<bool&>(bypass)).load(std::memory_order_relaxed); }
    void SetBypass(bool on) { std::atomic_ref<bool>(bypass).store(on, std::memory_order_relaxed); }
    // A script file of the instrument's resources whose current text is
    // compiled first; empty when the script is not linked.
    std::string linkedFileName;
    // A text the script editor hands over; compiled first, it becomes the
    // slot's text only when it compiles without error.
    std::string replacementText;
    bool replacementPending = false;
    // Why the slot runs a fallback: the first compile error of its last
    // recompile; empty when its text compiled.
    std::string compileError;
};

// The eight script slots of an instrument or of the rack. All eight exist in
// memory, but only slots 0 to 4 are stored, addressed by parameter ids and
// shown; slots 5 to 7 stay empty.
class BParScriptSlots
{
public:
    static constexpr int32_t kCount = 8;
    static constexpr int32_t kStoredCount = 5;

    static constexpr bool IsStoredSlot(int32_t index) { return index >= 0 && index < kStoredCount; }

    // Null outside 0..4.
    BParScript* GetStored(int32_t index) { return IsStoredSlot(index) ? &slots_[index] : nullptr; }
    const BParScript* GetStored(int32_t index) const { return IsStoredSlot(index) ? &slots_[index] : nullptr; }
    // Any of the eight; null outside 0..7.
    BParScript* Get(int32_t index) { return index >= 0 && index < kCount ? &slots_[index] : nullptr; }

    void Reset();

private:
    BParScript slots_[kCount];
};
