#pragma once
// What the on-screen keyboard shows for one instrument: per key whether a zone
// covers it, whether it is a key switch, its colour, type, name and pressed
// state; 17 named key ranges; the two touch-strip displays. The engine fills it
// from the instrument's zones and groups, the instrument script changes it from
// the audio thread, and the UI thread reads it on its keyboard refresh.
//
// Everything the script writes is an atomic word. Key names are published
// through a sequence count (the script's writer never waits; readers copy
// again when a write overlapped their copy); ranges are guarded by a spin
// lock that the writing side takes without ever sleeping.

#include "memory/BPoolString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class BModelServices;
class BPoolMem;
class BProgram;

struct BKeyRecord {
    static constexpr uint32_t kMapped = 1u << 0;
    static constexpr uint32_t kKeySwitch = 1u << 1;
    static constexpr size_t kNameChars = 127;

    static constexpr size_t kNameWords = (kNameChars + 1) / sizeof(uint64_t);

    std::atomic<uint32_t> keyFlags{0};
    // Held by the writers off the audio thread (the reset, the engine's
    // displayed copy) among themselves; the script's writer never takes it.
    mutable std::atomic<int32_t> nameLock{0};
    // The name's bytes, zero-terminated, in atomic words so that a reader
    // overlapping a write sees a torn copy it then discards, never a race.
    std::atomic<uint64_t> nameWords[kNameWords] = {};
    // Odd while the name is being written.
    std::atomic<uint32_t> nameSequence{0};
    // Counts the changes of the name.
    std::atomic<int32_t> nameVersion{0};
    std::atomic<int32_t> pressedState{0};
    std::atomic<int32_t> pressedChanges{0};
    std::atomic<int32_t> keyType{1};
    std::atomic<int32_t> typeOverride{0};
    std::atomic<int32_t> keyColour{20};
    std::atomic<int32_t> colourOverride{0};
};

struct BKeyRange {
    BPoolString name;
    int32_t lowKey = -1;
    int32_t highKey = -1;

    bool IsFree() const { return lowKey < 0 || highKey < 0; }
    bool Contains(int32_t key) const { return !IsFree() && key >= lowKey && key <= highKey; }
};

// One touch-strip display: a kind and five values in 0..1.
struct BControllerDisplay {
    static constexpr int32_t kValueCount = 5;
    std::atomic<int32_t> kind{0};
    std::atomic<float> values[kValueCount] = {};
};

class BKeyboardModel {
public:
    static constexpr int32_t kKeyCount = 128;
    static constexpr int32_t kRangeCount = 17;
    static constexpr int32_t kDisplayCount = 2;

    static constexpr int32_t kTypeNormal = 1;
    static constexpr int32_t kTypeKeySwitch = 2;
    static constexpr int32_t kMaxType = 2;
    static constexpr int32_t kColourKeySwitch = 4;
    static constexpr int32_t kColourMapped = 19;
    static constexpr int32_t kColourUnmapped = 20;
    static constexpr int32_t kMaxColour = 20;

    // A null instrument gives the empty model shown when no instrument is.
    BKeyboardModel(BModelServices* engine, BProgram* instrument);
    BKeyboardModel(const BKeyboardModel&) = delete;
    BKeyboardModel& operator=(const BKeyboardModel&) = delete;
    ~BKeyboardModel();

    BModelServices* GetServices() const { return services_; }
    BProgram* GetInstrument() const { return instrument_; }

    // The reset values: no flags, names, pressed states, overrides or ranges,
    // type 1, colour 20, the displays' defaults.
    void Reset();
    // The reset, with the range names' buffers taken from `pool` (null: heap).
    void ResetWithPool(BPoolMem* pool);

    // Bit 0 of every key from the instrument's zones, then colours and types.
    void UpdateMappedKeys();
    // Bit 1 from the key conditions of the groups' start criteria, then colours
    // and types.
    void UpdateKeySwitches();

    // Script side (audio thread): none of these allocates, blocks or sleeps.
    void SetPressedState(int32_t key, int32_t state);
    void SetPressedMode(int32_t mode);
    void SetKeyType(int32_t key, int32_t type);
    void SetKeyColour(int32_t key, int32_t colour);
    // At most 127 characters are kept. Never waits: a reader copying the name
    // at the same time copies it again.
    void SetKeyName(int32_t key, const char* text);
    // display 0 or 1
    void SetDisplayKind(int32_t display, int32_t kind);
    // which 1..6: 1 the first value, 2 the second, 3 and 4 the third, 5 the
    // fourth, 6 the fifth.
    void SetDisplayValue(int32_t display, int32_t which, float value);
    // The script's touch-strip call: constant 0 sets the kind (below 5 only),
    // constants 1..6 set a value from the script's integer in millionths,
    // clamped to 0..1.
    void SetTouchStrip(int32_t strip, int32_t constant, int32_t value);
    // Names are cut at 127 characters.
    bool AddKeyRange(int32_t lowKey, int32_t highKey, const char* name);
    void RemoveKeyRange(int32_t key);

    void ClearPressedChanges();

    // Null for keys outside 0..127.
    const BKeyRecord* GetKeyRecord(int32_t key) const;
    BKeyRecord* GetKeyRecord(int32_t key);
    int32_t GetKeyColour(int32_t key) const;
    int32_t GetKeyType(int32_t key) const;
    int32_t GetPressedState(int32_t key) const;
    int32_t GetPressedMode() const { return pressedMode_.load(); }
    // The copy of a key's name; empty for keys outside 0..127.
    std::string GetKeyName(int32_t key) const;
    // Copies the name into `out` (at least 128 bytes), again while a write
    // overlaps the copy; takes no lock.
    void CopyKeyName(int32_t key, char* out) const;
    // The same publishing for one record (the engine's displayed copy too).
    static void StoreName(BKeyRecord& record, const char* text);
    static void LoadName(const BKeyRecord& record, char* out);
    // The first range, in order, that includes the key: its lowest key or -1,
    // its name or the empty text.
    int32_t GetKeyRangeStart(int32_t key) const;
    std::string GetKeyRangeName(int32_t key) const;
    // Its highest key or -1; its name into `out` (at most size - 1
    // characters), without allocating, for the script.
    int32_t GetKeyRangeEnd(int32_t key) const;
    void CopyKeyRangeName(int32_t key, char* out, size_t size) const;
    // The range at index 0..16 as stored (lowest, highest key; -1 when free).
    BKeyRange GetKeyRange(int32_t index) const;

    const BControllerDisplay& GetDisplay(int32_t display) const { return displays_[display]; }

    // The automatic type and colour for the key's flags.
    static int32_t AutomaticType(uint32_t flags);
    static int32_t AutomaticColour(uint32_t flags);
    // What the front end draws for a colour code.
    static int32_t DisplayColour(int32_t colour);

    // While false, the zone and key-switch updates do nothing (the keyboard
    // display is switched off for the whole process).
    static void SetKeyboardDisplayEnabled(bool enabled);
    static bool IsKeyboardDisplayEnabled();

private:
    friend class BEngineKeyboardUI;

    bool UpdatesApply() const;
    // Sets `bit` on the marked keys and clears it on the others.
    void StoreFlag(uint32_t bit, const bool (&marked)[kKeyCount]);
    void ApplyAutomaticLooks();
    void ResetKeys();
    void ResetRanges();
    void ResetDisplays();

    BModelServices* services_;
    BProgram* instrument_;
    BKeyRecord keys_[kKeyCount];
    std::atomic<int32_t> pressedMode_{0};
    // Guards the ranges (the script writes them, the UI reads them).
    mutable std::atomic<int32_t> rangeLock_{0};
    BKeyRange ranges_[kRangeCount];
    BControllerDisplay displays_[kDisplayCount];
};
