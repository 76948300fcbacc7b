/*
 * Keeps MIDI events in a block of records and edits them through lists of pointers: events sorted
 * by position, track and id, ids sorted by id, and freeStack and removed for records out of play.
 * Single edits work within these lists, so an insert fails when no free record is left. Reserving,
 * clearing and importing build a second storage and pass it to ExchangeStorage, which swaps it in,
 * on the audio queue if one is given, and deletes the storage not in use. The binary searches rely
 * on the order, so a listed event is taken out before its position or track changes.
 */
#include "engine/patch/BMidiObject.h"

#include "formats/files/StandardMidiFile.h"
#include "gp/TextConversion.h"
#include "memory/BPoolMem.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <set>
#include <stdexcept>
#include <vector>

BMidiObject::BMidiObject(BPoolMem* listAllocator_)
    : allocator(listAllocator_), areas(listAllocator_), listAllocator(listAllocator_),
      storage(new BMidiEventStorage(listAllocator_))
{
    // Clear and SetExportArea use areas[0] unchecked, so one area has to exist from the start.
    SetExportAreaCount(1);
}

namespace {

// Room for the longest name a script gives, so that naming an area on the
// audio thread writes into the text it has.
constexpr size_t kAreaNameChars = 320;

// Writes into the buffer the name already has and never grows it: text beyond the capacity is cut.
// A name without a buffer is left as it is.
void StoreAreaName(BPoolString& name, const char* text)
{
    char* data = name.GetData();
    if (data == nullptr)
        return;
    const int32_t sizeClass = name.GetSizeClass();
    const size_t capacity = sizeClass < BPoolString::kNoClass ? BPoolString::ClassBytes(sizeClass)
                            : name.GetPool() != nullptr       ? BPoolMem::BlockSize(data)
                                                              : std::strlen(data) + 1;
    const size_t kept = std::min(std::strlen(text), capacity - 1);
    std::memmove(data, text, kept);
    data[kept] = '\0';
}

void MakeAreaName(BPoolString& name, BPoolMem* pool)
{
    name.SetPool(pool);
    // The 320 spaces only make the string take a buffer of that size; the real text then goes into
    // it in place.
    name = std::string(kAreaNameChars, ' ').c_str();
    StoreAreaName(name, "Untitled");
}

// One counter serves all objects. The first id is 1, which leaves 0 to mean no event.
std::atomic<int32_t> midiEventIdCounter{0};

bool IsPlainChannelMessage(const BMidiEvent& e)
{
    return e.command >= 128 && e.byte1 >= 0 && e.byte1 <= 127 && e.channel >= 0 && e.channel <= 15 && e.byte2 >= 0 &&
           e.byte2 < 128 && e.track <= 65535 && e.kind == BMidiEvent::kNormal;
}

// A storage of `capacity` records, every list able to hold them all without growing.
BMidiEventStorage* NewStorage(BPoolMem* pool, size_t capacity)
{
    // Events are referred to by address, so all records are created within the reserved room and
    // the vector must not grow afterwards. The lists start empty; the caller fills them.
    auto* fresh = new BMidiEventStorage(pool);
    fresh->records.reserve(capacity);
    for (size_t i = 0; i < capacity; ++i)
        fresh->records.emplace_back();
    for (BPoolVector<BMidiEvent*>* list : {&fresh->freeStack, &fresh->events, &fresh->ids, &fresh->removed})
        list->reserve(capacity);
    return fresh;
}

size_t LowerBound(const BPoolVector<BMidiEvent*>& events, const BMidiEvent* e)
{
    return size_t(std::lower_bound(events.begin(), events.end(), e, BMidiObject::CompareEvents) - events.begin());
}

} // namespace

BMidiObject::~BMidiObject() { delete storage; }

bool BMidiObject::CompareEvents(const BMidiEvent* a, const BMidiEvent* b)
{
    if (a->position != b->position)
        return a->position < b->position;
    if (a->track != b->track)
        return a->track < b->track;
    // Ids are unique, so two different events never compare equal. At the same position and track,
    // the event with the later id follows.
    return a->id < b->id;
}

int32_t BMidiObject::NextEventId() { return midiEventIdCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

// Takes a record from freeStack and returns the new event's id, or 0 when none is left. A negative
// track becomes 0; the other values are stored unchecked, and FindInvalidEvent can report them
// later.
int32_t BMidiObject::InsertEvent(int32_t track, int32_t position, int32_t command, int32_t byte1, int32_t byte2)
{
    if (storage->freeStack.empty())
        return 0;
    BMidiEvent* e = storage->freeStack.back();
    storage->freeStack.pop_back();
    *e = BMidiEvent{};
    e->id = NextEventId();
    e->position = position;
    e->track = std::max(track, 0);
    e->command = command;
    e->byte1 = byte1;
    e->byte2 = byte2;
    BPoolVector<BMidiEvent*>& events = storage->events;
    const size_t at = size_t(std::upper_bound(events.begin(), events.end(), e, CompareEvents) - events.begin());
    events.insert(at, e);
    // The new id is higher than those already listed, so appending keeps ids sorted for
    // FindEventById.
    storage->ids.push_back(e);
    cursor = int32_t(at);
    return e->id;
}

void BMidiObject::RemoveEventAt(int32_t index)
{
    BPoolVector<BMidiEvent*>& events = storage->events;
    BPoolVector<BMidiEvent*>& ids = storage->ids;
    if (index < 0 || size_t(index) >= events.size() || size_t(index) >= ids.size())
        return;
    BMidiEvent* e = events[size_t(index)];
    events.erase(size_t(index));
    auto found = std::lower_bound(ids.begin(), ids.end(), e->id,
                                  [](const BMidiEvent* a, int32_t id) { return a->id < id; });
    if (found != ids.end() && (*found)->id == e->id)
        ids.erase(size_t(found - ids.begin()));
    // The record goes to removed and not to freeStack, so InsertEvent does not reuse it and a
    // removal wins back no room.
    e->kind = BMidiEvent::kRemoved;
    storage->removed.push_back(e);
    // The cursor lands on the event that followed, on the last one if none did, and on -1 once the
    // list is empty.
    cursor = std::min(index, int32_t(events.size()) - 1);
}

// A binary search finds the position, then a linear walk finds the track. Track -1 accepts every
// track; a lower value finds nothing.
int32_t BMidiObject::FindFirstFrom(int32_t track, int32_t position) const
{
    const BPoolVector<BMidiEvent*>& events = storage->events;
    if (track < -1)
        return -1;
    auto first = std::lower_bound(events.begin(), events.end(), position,
                                  [](const BMidiEvent* a, int32_t p) { return a->position < p; });
    for (auto it = first; it != events.end(); ++it)
        if (track == -1 || (*it)->track == track)
            return int32_t(it - events.begin());
    return -1;
}

int32_t BMidiObject::FindLastUpTo(int32_t track, int32_t position) const
{
    const BPoolVector<BMidiEvent*>& events = storage->events;
    if (track < -1 || events.empty())
        return -1;
    auto after = std::upper_bound(events.begin(), events.end(), position,
                                  [](int32_t p, const BMidiEvent* a) { return p < a->position; });
    for (auto i = after - events.begin() - 1; i >= 0; --i)
        if (track == -1 || events[size_t(i)]->track == track)
            return int32_t(i);
    return -1;
}

// Returns the id of the first event in the range that is no plain channel message, or 0 when there
// is none. A negative bound leaves its side open, so reversed bounds are swapped only when neither
// is negative.
int32_t BMidiObject::FindInvalidEvent(int32_t start, int32_t end, int32_t firstTrack, int32_t lastTrack) const
{
    if (end < start && end >= 0 && start >= 0)
        std::swap(start, end);
    if (lastTrack < firstTrack && lastTrack >= 0 && firstTrack >= 0)
        std::swap(firstTrack, lastTrack);
    const BPoolVector<BMidiEvent*>& events = storage->events;
    if (events.empty())
        return 0;
    const int32_t first = start < 0 ? 0 : FindFirstFrom(-1, start);
    const int32_t last = end < 0 ? int32_t(events.size()) - 1 : FindLastUpTo(-1, end);
    // first is -1 when every event lies before start, and last falls below first when the range
    // lies in a gap between events.
    if (first < 0 || last < first)
        return 0;
    const int32_t lowTrack = std::max(firstTrack, 0);
    const int32_t highTrack = lastTrack < 0 ? 65535 : lastTrack;
    for (int32_t i = first; i <= last; ++i) {
        const BMidiEvent& e = *events[size_t(i)];
        if (e.track >= lowTrack && e.track <= highTrack && !IsPlainChannelMessage(e))
            return e.id;
    }
    return 0;
}

BMidiEvent* BMidiObject::FindEventById(int32_t id) const
{
    const BPoolVector<BMidiEvent*>& ids = storage->ids;
    auto found = std::lower_bound(ids.begin(), ids.end(), id, [](const BMidiEvent* a, int32_t v) { return a->id < v; });
    return found != ids.end() && (*found)->id == id ? *found : nullptr;
}

int32_t BMidiObject::IndexOf(const BMidiEvent* event) const
{
    const BPoolVector<BMidiEvent*>& events = storage->events;
    const size_t at = LowerBound(events, event);
    // The address is compared too, so an event no longer in the list gives -1 and not its
    // neighbour's index.
    return at < events.size() && events[at] == event ? int32_t(at) : -1;
}

void BMidiObject::SetEventField(BMidiEvent* e, int32_t field, int32_t value, int32_t mode)
{
    switch (field) {
    case 0: case 1: case 2: case 3: e->custom[field] = value; break;
    case 11: e->channel = value; break;
    case 12: e->command = value; break;
    case 13: e->byte1 = value; break;
    case 14: e->byte2 = value; break;
    case 24: e->length = value; break;
    case 22: {
        // The track is part of the order: take the event out and put it back.
        const int32_t index = IndexOf(e);
        if (index >= 0)
            storage->events.erase(size_t(index));
        // Written between the erase and the insert: IndexOf searches by the old track, LowerBound
        // by the new one. An event that is not listed only gets the value.
        e->track = value;
        if (index >= 0)
            storage->events.insert(LowerBound(storage->events, e), e);
        break;
    }
    // value is a mask of 16 mark bits. Mode 0 keeps only the marks also in value, mode 1 adds
    // them: marks 7 with value 3 become 3, then 11 with value 8. Other modes change nothing.
    case 26:
        if (mode == 0)
            e->marks &= value & 0xFFFF;
        else if (mode == 1)
            e->marks |= value & 0xFFFF;
        break;
    default: break;
    }
}

// A negative index makes it search for the event. The erase comes before position changes, because
// both searches need a list sorted by current values.
void BMidiObject::MoveEvent(BMidiEvent* e, int32_t index, int32_t position)
{
    if (e->position == position)
        return;
    BPoolVector<BMidiEvent*>& events = storage->events;
    const int32_t old = index < 0 ? int32_t(LowerBound(events, e)) : index;
    if (old >= 0 && size_t(old) < events.size())
        events.erase(size_t(old));
    e->position = position;
    const int32_t j = int32_t(LowerBound(events, e));
    events.insert(size_t(j), e);
    if (cursor >= 0) {
        if (cursor == old)
            cursor = j;
        else if (old < cursor && cursor < j)
            --cursor;
        else if (j < cursor && cursor < old)
            ++cursor;
    }
}

// A positive selector is an event id, 0 the event at the cursor, -1 all events, -2 to -65535 the
// track -selector - 2; lower values carry mark bits in their low 16 bits. So -5 selects track 3,
// and the bit pattern 0x80000005 selects events with mark 1 or 4.
void BMidiObject::ApplyToSelection(int32_t selector, int32_t operation, int32_t value, int32_t mode)
{
    auto apply = [&](BMidiEvent* e, int32_t index) {
        if (operation == kRemoveOperation)
            RemoveEventAt(index);
        else if (operation == kMoveOperation)
            MoveEvent(e, index, value);
        else
            SetEventField(e, operation, value, mode);
    };
    BPoolVector<BMidiEvent*>& events = storage->events;
    if (selector > 0) {
        if (BMidiEvent* e = FindEventById(selector))
            apply(e, IndexOf(e));
        return;
    }
    if (selector == 0) {
        if (cursor >= 0 && size_t(cursor) < events.size())
            apply(events[size_t(cursor)], cursor);
        return;
    }
    const int32_t markBits = selector <= -65536 ? (selector & 0xFFFF) : 0;
    if (selector <= -65536 && markBits == 0)
        return;
    const int32_t track = selector <= -2 && selector >= -65535 ? -selector - 2 : -1;
    // From the last to the first, so removals and moves leave the rest to visit.
    for (int32_t i = int32_t(events.size()) - 1; i >= 0; --i) {
        if (size_t(i) >= events.size())
            continue;
        BMidiEvent* e = events[size_t(i)];
        const bool selected = selector == -1 || (markBits != 0 && (e->marks & markBits) != 0) ||
                              (track >= 0 && e->track == track);
        if (selected)
            apply(e, i);
    }
}

void BMidiObject::SwapStorage(BMidiEventStorage*& other) { std::swap(storage, other); }

// Takes ownership of fresh and returns whether it was swapped in. The lambda holds fresh by
// reference, so after the swap the variable names the old storage, and the single delete frees
// whichever storage is not in use, on the calling thread.
bool BMidiObject::ExchangeStorage(BMidiEventStorage* fresh, const KeptEvents& keep, BAudioTaskQueue* queue)
{
    // The events move inside the exchange: the audio thread may insert until then.
    auto swap = [this, &fresh, &keep] {
        if (keep.kind == KeptEvents::kInPlace) {
            MoveEventsInto(*fresh);
        } else {
            if (keep.kind == KeptEvents::kAppended)
                AppendEventsInto(*fresh, keep);
            // The index would mean another event in the new list; kInPlace keeps the order, so
            // there the cursor stays.
            cursor = -1;
        }
        SwapStorage(fresh);
    };
    bool swapped = true;
    if (queue != nullptr) {
        BAudioTaskQueue::Task task(swap);
        try {
            queue->RunSync(task);
        } catch (const std::runtime_error&) {
            swapped = false; // the swap has not run: `fresh` is still the new storage
        }
    } else {
        swap();
    }
    delete fresh;
    return swapped;
}

bool BMidiObject::Clear(BAudioTaskQueue* queue)
{
    while (areas.size() > 1)
        areas.pop_back();
    StoreAreaName(areas[0].name, "Untitled");
    // False means the old events are still there, though the extra areas are already gone.
    const bool cleared = ExchangeStorage(new BMidiEventStorage(listAllocator), KeptEvents{}, queue);
    StoreAreaName(areas[0].name, "Untitled");
    return cleared;
}

int32_t BMidiObject::SetExportArea(const char* name, int32_t start, int32_t end, int32_t firstTrack,
                                   int32_t lastTrack)
{
    if (end < start && end >= 0 && start >= 0)
        std::swap(start, end);
    if (lastTrack < firstTrack && lastTrack >= 0 && firstTrack >= 0)
        std::swap(firstTrack, lastTrack);
    BMidiSequenceArea& area = areas[0];
    StoreAreaName(area.name, name != nullptr ? name : "");
    const int32_t bounds[4] = {start, end, firstTrack, lastTrack};
    std::copy(std::begin(bounds), std::end(bounds), std::begin(area.bounds));
    // The area is stored even when it contains an unsuitable event; the caller learns of it from
    // the returned id, 0 meaning none.
    return FindInvalidEvent(start, end, firstTrack, lastTrack);
}

void BMidiObject::CopyExportArea(int32_t index)
{
    if (index < 0 || size_t(index) >= areas.size() || index == 0)
        return;
    StoreAreaName(areas[size_t(index)].name, areas[0].name.c_str());
    std::copy(std::begin(areas[0].bounds), std::end(areas[0].bounds), std::begin(areas[size_t(index)].bounds));
}

void BMidiObject::SetExportAreaCount(int32_t count)
{
    // Any count below 1 still leaves the one area the other methods index directly.
    const size_t wanted = size_t(std::max(count, 1));
    while (areas.size() > wanted)
        areas.pop_back();
    while (areas.size() < wanted)
        MakeAreaName(areas.emplace_back().name, listAllocator);
}

bool BMidiObject::Reserve(int32_t count, BAudioTaskQueue* queue)
{
    if (count < 0)
        return false;
    // count adds to the records present, used or not. The sum is taken in 64 bits so a large count
    // cannot overflow before the cap.
    const size_t capacity = size_t(std::min<int64_t>(int64_t(storage->records.size()) + count, kMaxRecords));
    return ExchangeStorage(NewStorage(listAllocator, capacity), KeptEvents{KeptEvents::kInPlace}, queue);
}

void BMidiObject::MoveEventsInto(BMidiEventStorage& fresh) const
{
    // Records keep their places, so the lists map by index and the orders
    // stay; the lists' room was reserved, so nothing allocates here.
    const BMidiEventStorage& old = *storage;
    const size_t capacity = fresh.records.size();
    const size_t kept = std::min(old.records.size(), capacity);
    for (size_t i = 0; i < kept; ++i)
        fresh.records[i] = old.records[i];
    auto moved = [&](const BMidiEvent* e) { return &fresh.records[size_t(e - old.records.data())]; };
    // New records go below the old free ones, highest index first: growing from 4 to 6 pushes 5,
    // then 4. The old free records end on top and are used up first.
    for (size_t i = capacity; i > kept; --i)
        fresh.freeStack.push_back(&fresh.records[i - 1]);
    for (const BMidiEvent* e : old.freeStack)
        fresh.freeStack.push_back(moved(e));
    for (const BMidiEvent* e : old.events)
        fresh.events.push_back(moved(e));
    for (const BMidiEvent* e : old.ids)
        fresh.ids.push_back(moved(e));
    for (const BMidiEvent* e : old.removed)
        fresh.removed.push_back(moved(e));
}

void BMidiObject::AppendEventsInto(BMidiEventStorage& fresh, const KeptEvents& keep) const
{
    // Copied whole behind the new records, into lists whose room was
    // reserved; sorting in place allocates nothing either.
    size_t next = size_t(keep.used);
    for (const BMidiEvent* e : storage->events) {
        if (next >= fresh.records.size())
            break;
        // An event that touches the span at either end is dropped. For a span of 960 to 1920, one
        // at 480 with length 480 ends at 960 and goes; with length 479 it stays. A negative length
        // counts as 0.
        const int64_t end = int64_t(e->position) + std::max(e->length, 0);
        if (e->position <= keep.spanLast && end >= keep.spanFirst)
            continue;
        BMidiEvent& copy = fresh.records[next++];
        copy = *e;
        fresh.events.push_back(&copy);
        fresh.ids.push_back(&copy);
    }
    for (size_t i = fresh.records.size(); i > next; --i)
        fresh.freeStack.push_back(&fresh.records[i - 1]);
    // The copies keep their older ids but stand behind the new events, so both lists need sorting.
    std::sort(fresh.events.begin(), fresh.events.end(), CompareEvents);
    std::sort(fresh.ids.begin(), fresh.ids.end(),
              [](const BMidiEvent* a, const BMidiEvent* b) { return a->id < b->id; });
}

// Gives each open note that an off follows its length, removes the offs and returns how many
// events remain. Events of one key must come in time order, since offs are matched by index and
// not by position.
int32_t BMidiObject::PairNoteEvents(BPoolVector<BMidiEvent>& events)
{
    auto isNote = [](const BMidiEvent& e) {
        return e.command > 127 && e.byte1 >= 0 && e.byte1 <= 127 && e.channel >= 0 && e.channel <= 15 &&
               e.byte2 <= 127 && e.track <= 65535;
    };
    int32_t lastTrack = -1;
    for (const BMidiEvent& e : events)
        if (e.kind == BMidiEvent::kNormal && isNote(e))
            lastTrack = std::max(lastTrack, e.track);
    // 144 is the MIDI note-on and 128 the note-off; a note-on with velocity 0 counts as an off.
    auto isOn = [](const BMidiEvent& e) { return e.command == 144 && e.byte2 > 0; };
    auto isOff = [](const BMidiEvent& e) { return (e.command == 144 && e.byte2 == 0) || e.command == 128; };

    // Keys pair independently, so each (track, channel, note) is walked on its
    // own. A pass stores the first open note, closes it at the next off, stores
    // the next open note after that off, and so on; the notes it skipped wait
    // for the next pass. Passes end when one closes nothing: a file of notes
    // that never end would otherwise pass once per event over every event.
    std::vector<size_t> order;
    for (size_t i = 0; i < events.size(); ++i) {
        const BMidiEvent& e = events[i];
        if (e.track >= 0 && e.track <= lastTrack && e.byte1 >= 0 && e.byte1 <= 127 && e.channel >= 0 &&
            e.channel <= 15 && (isOn(e) || isOff(e)))
            order.push_back(i);
    }
    // Track, channel and note form one number without overlap: track 1, channel 2, note 60 gives
    // (16 + 2) * 128 + 60 = 2364.
    auto keyOf = [&](size_t i) {
        const BMidiEvent& e = events[i];
        return (int64_t(e.track) * 16 + e.channel) * 128 + e.byte1;
    };
    // Being stable, the sort keeps each key's indexes rising, which the binary search in offs
    // depends on.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keyOf(a) < keyOf(b); });
    std::set<size_t> openNotes;
    std::vector<size_t> offs;
    for (size_t from = 0; from < order.size();) {
        size_t to = from;
        while (to < order.size() && keyOf(order[to]) == keyOf(order[from]))
            ++to;
        openNotes.clear();
        offs.clear();
        for (size_t k = from; k < to; ++k) {
            BMidiEvent& e = events[order[k]];
            if (isOff(e)) {
                offs.push_back(order[k]);
                e.kind = BMidiEvent::kMarked;
            } else if (e.length < 0) {
                // A note that no off closes keeps its negative length.
                openNotes.insert(order[k]);
            }
        }
        for (bool closed = true; closed;) {
            closed = false;
            for (auto note = openNotes.begin(); note != openNotes.end();) {
                const auto off = std::upper_bound(offs.begin(), offs.end(), *note);
                // Notes are visited in rising order, so if no off follows this one, none follows
                // the later ones either.
                if (off == offs.end())
                    break;
                // offs keeps its entries, so overlapping notes can end at the same off: ons at 0
                // and 100 with an off at 200 get lengths 200 and 100, in two passes.
                events[*note].length = events[*off].position - events[*note].position;
                openNotes.erase(note);
                closed = true;
                note = openNotes.upper_bound(*off);
            }
        }
        from = to;
    }
    size_t kept = 0;
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].kind != BMidiEvent::kMarked)
            events[kept++] = events[i];
    while (events.size() > kept)
        events.pop_back();
    return int32_t(kept);
}

bool BMidiObject::LoadStandardMidiFile(const std::filesystem::path& path, BAudioTaskQueue* queue, std::string& error)
{
    if (!InsertStandardMidiFile(path, 0, 0, kReplaceAll, queue, error))
        return false;
    // Named in place, as a script names it; a name not in plain ASCII leaves it empty.
    const std::string name = OV::GP::toASCII(path.filename().string());
    StoreAreaName(areas[0].name, name.substr(0, kAreaNameChars - 1).c_str());
    return true;
}

// Reading, checking and allocating all come before the exchange, so a failure leaves the old
// events in place.
bool BMidiObject::InsertStandardMidiFile(const std::filesystem::path& path, int32_t trackOffset,
                                         int32_t positionOffset, int32_t mode, BAudioTaskQueue* queue,
                                         std::string& error)
{
    if (mode != kReplaceAll && mode != kReplaceSpan && mode != kMerge) {
        error = path.string() + ": no such way to insert a file";
        return false;
    }
    std::vector<TrackMidiMessage> messages;
    uint32_t ticksPerQuarter = 0;
    if (!ReadStandardMidiFileTracks(path, size_t(kMaxRecords), messages, ticksPerQuarter, error))
        return false;
    // A negative position offset counts as 0, while a negative track offset is allowed as long as
    // no resulting track falls below 0.
    const int64_t shift = std::max(positionOffset, 0);
    BPoolVector<BMidiEvent> imported(listAllocator);
    imported.reserve(messages.size());
    for (const TrackMidiMessage& m : messages) {
        // To the nearest tick: the reader's grid carries a file's own ticks exactly only up to rounding.
        const uint64_t ticks = (m.tick * uint64_t(kTicksPerQuarter) + ticksPerQuarter / 2) / ticksPerQuarter;
        // Half of ticksPerQuarter was added before the division: at 480, a remainder of 240 rounds
        // up.
        const int64_t position = int64_t(ticks) + shift;
        const int64_t track = int64_t(m.track) + trackOffset;
        if (position > INT32_MAX || track < 0 || track > 65535) {
            error = path.string() + ": an event lies beyond the last position or track";
            return false;
        }
        BMidiEvent& e = imported.emplace_back();
        e.position = int32_t(position);
        e.track = int32_t(track);
        e.channel = m.status & 0x0F;
        e.command = m.status & 0xF0;
        e.byte1 = m.data1;
        e.byte2 = m.data2;
    }
    const int32_t kept = PairNoteEvents(imported);
    KeptEvents keep;
    size_t capacity = std::max(size_t(kept), storage->records.size());
    if (mode != kReplaceAll) {
        keep.kind = KeptEvents::kAppended;
        keep.used = kept;
        capacity = std::min(storage->records.size() + size_t(kept), size_t(kMaxRecords));
        // Replacing a span keeps the events wholly before or after the new ones.
        for (int32_t i = 0; i < kept && mode == kReplaceSpan; ++i) {
            // The span covers the starts of the new events; their lengths do not widen it.
            keep.spanFirst = std::min(keep.spanFirst, imported[size_t(i)].position);
            keep.spanLast = std::max(keep.spanLast, imported[size_t(i)].position);
        }
    }
    BMidiEventStorage* fresh = NewStorage(listAllocator, capacity);
    for (int32_t i = 0; i < kept; ++i) {
        BMidiEvent& e = fresh->records[size_t(i)];
        e = imported[size_t(i)];
        // Ids rise in file order, so the new part of ids is sorted as it is built, and events at
        // the same position and track keep the file's order.
        e.id = NextEventId();
        fresh->events.push_back(&e);
        fresh->ids.push_back(&e);
    }
    // In the other modes AppendEventsInto fills freeStack and sorts, since the kept events are
    // settled only at the exchange.
    if (keep.kind == KeptEvents::kNone) {
        for (size_t i = capacity; i > size_t(kept); --i)
            fresh->freeStack.push_back(&fresh->records[i - 1]);
        std::stable_sort(fresh->events.begin(), fresh->events.end(), CompareEvents);
    }
    // On failure ExchangeStorage has already deleted fresh, so nothing is released here.
    if (!ExchangeStorage(fresh, keep, queue)) {
        error = path.string() + ": the audio thread did not take the new events";
        return false;
    }
    return true;
}

std::string BMidiObject::GetExportAreaName(int32_t index) const
{
    if (index < 0 || size_t(index) >= areas.size())
        return {};
    return areas[size_t(index)].name.c_str();
}

// Each object frees its own storage in its destructor, so the destructors run before the block
// goes back to pool. count has to match the number of objects built there.
void BMidiObject::DestroyArray(BPoolMem* pool, BMidiObject* array, int32_t count)
{
    if (array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        array[i].~BMidiObject();
    pool->Free(array);
}
