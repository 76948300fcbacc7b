#pragma once
// The MIDI object of the rack and of every instrument: events that scripts
// record, edit and play, filled from and saved to Standard MIDI Files. The
// audio thread reads the event list, so records are preallocated and the
// storage is only ever replaced whole, between two audio blocks when the
// caller passes the engine's task queue.
// The record lives in the process-wide engine pool; its lists use the
// engine's own pool.

#include "engine/patch/BPoolVector.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "memory/BPoolString.h"

#include <cstdint>
#include <filesystem>
#include <string>

class BPath;
class BPoolMem;

struct BMidiSequenceArea {
    BPoolString name;
    int32_t bounds[4] = {-1, -1, -1, -1};
};

struct BMidiEvent {
    enum Kind : int32_t { kNormal = 0, kRemoved = 1, kMarked = 2 };
    int32_t kind = kNormal;
    int32_t id = 0;
    int32_t marks = 0; // 16 bits
    int32_t position = 0;
    int32_t track = 0;
    int32_t channel = 0;
    int32_t command = 0;
    int32_t byte1 = 0;
    int32_t byte2 = 0;
    int32_t length = -1; // not yet known
    int32_t custom[4] = {};
};

struct BMidiEventStorage {
    explicit BMidiEventStorage(BPoolMem* pool)
        : records(pool), freeStack(pool), events(pool), ids(pool), removed(pool)
    {
    }
    BPoolVector<BMidiEvent> records;
    BPoolVector<BMidiEvent*> freeStack; // the last is taken first
    BPoolVector<BMidiEvent*> events;    // by (position, track, id)
    BPoolVector<BMidiEvent*> ids;       // by id
    BPoolVector<BMidiEvent*> removed;
};

struct BMidiObject {
    static constexpr int32_t kMaxRecords = 1000000;
    static constexpr int32_t kTicksPerQuarter = 960;
    static constexpr int32_t kRemoveOperation = 1025;
    static constexpr int32_t kMoveOperation = 21;

    explicit BMidiObject(BPoolMem* listAllocator);
    ~BMidiObject();
    BMidiObject(const BMidiObject&) = delete;
    BMidiObject& operator=(const BMidiObject&) = delete;

    BPoolMem* allocator;
    BPoolVector<BMidiSequenceArea> areas;
    BPoolMem* listAllocator;
    int32_t cursor = -1;
    BMidiEventStorage* storage;

    static bool CompareEvents(const BMidiEvent* a, const BMidiEvent* b);

    // The id of the new event, 0 when no free record is left.
    int32_t InsertEvent(int32_t track, int32_t position, int32_t command, int32_t byte1, int32_t byte2);
    void RemoveEventAt(int32_t index);
    int32_t FindFirstFrom(int32_t track, int32_t position) const;
    int32_t FindLastUpTo(int32_t track, int32_t position) const;
    // The id of the first event in the range that is not a plain channel message, or 0.
    int32_t FindInvalidEvent(int32_t start, int32_t end, int32_t firstTrack, int32_t lastTrack) const;
    BMidiEvent* FindEventById(int32_t id) const;
    int32_t IndexOf(const BMidiEvent* event) const;
    void SetEventField(BMidiEvent* event, int32_t field, int32_t value, int32_t mode);
    void MoveEvent(BMidiEvent* event, int32_t index, int32_t position);
    // Selector: an id (> 0), the cursor (0), every event (-1), a track (-2 - track)
    // or the events sharing a mark bit (-65536 and below).
    void ApplyToSelection(int32_t selector, int32_t operation, int32_t value, int32_t mode);

    // Area 0 as a script sets it (start and end positions, first and last
    // track; negative leaves a side open, both given are put in order),
    // answering FindInvalidEvent over it. Names are kept in place: audio thread.
    int32_t SetExportArea(const char* name, int32_t start, int32_t end, int32_t firstTrack, int32_t lastTrack);
    // Area `index` becomes a copy of area 0; another index changes nothing.
    void CopyExportArea(int32_t index);
    // Off the audio thread: at least one area; new ones are "Untitled" and open.
    void SetExportAreaCount(int32_t count);
    // A copy of the area's name; empty for an index outside the list.
    std::string GetExportAreaName(int32_t index) const;
    // The events inside area `index`, moved to its start and first track, as
    // a MIDI file with a conductor track; a note with a length gets its
    // note-off. Off the audio thread; with a queue the events are read
    // between two blocks. False for no such area, an audio thread that did
    // not answer, or a file that could not be written, with the reason in
    // `error`; a file that was there stays.
    bool ExportToMidiFile(const BPath& path, int32_t index, BAudioTaskQueue* queue, std::string& error) const;

    // Off the audio thread: they build new storage and free the old here. With
    // a queue the exchange runs on the audio thread; when the queue gives up
    // the object keeps its storage and they answer false.
    bool Clear(BAudioTaskQueue* queue);
    bool Reserve(int32_t count, BAudioTaskQueue* queue);
    void SwapStorage(BMidiEventStorage*& other);
    // Gives imported notes the lengths up to the offs that end them and drops
    // the offs; answers the number of events kept.
    static int32_t PairNoteEvents(BPoolVector<BMidiEvent>& events);

    // A failed load leaves the object as it was. A whole file in place of
    // every event names area 0 after the file.
    bool LoadStandardMidiFile(const std::filesystem::path& path, BAudioTaskQueue* queue, std::string& error);
    // The file's events on its tracks plus `trackOffset`, `positionOffset`
    // ticks later (below 0 none): in place of every event, in place of the
    // events that overlap the file's span, or beside them.
    enum InsertMode : int32_t { kReplaceAll = 0, kReplaceSpan = 1, kMerge = 2 };
    bool InsertStandardMidiFile(const std::filesystem::path& path, int32_t trackOffset, int32_t positionOffset,
                                int32_t mode, BAudioTaskQueue* queue, std::string& error);

    // Destroys the records of PoolNewMidiData (their lists first) and returns
    // the block to `pool`.
    static void DestroyArray(BPoolMem* pool, BMidiObject* array, int32_t count);

private:
    static int32_t NextEventId();
    // What of the current events new storage takes in the exchange: none,
    // all at their records' places (a growth), or the live ones outside a
    // span of positions copied behind the `used` new records.
    struct KeptEvents {
        enum Kind : uint8_t { kNone, kInPlace, kAppended } kind = kNone;
        int32_t used = 0;
        int32_t spanFirst = INT32_MAX;
        int32_t spanLast = INT32_MIN;
    };
    bool ExchangeStorage(BMidiEventStorage* fresh, const KeptEvents& keep, BAudioTaskQueue* queue);
    void MoveEventsInto(BMidiEventStorage& fresh) const;
    void AppendEventsInto(BMidiEventStorage& fresh, const KeptEvents& keep) const;
};
