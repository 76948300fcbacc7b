// The engine side of the scripts' MIDI file built-ins: the program's (or the
// multi's) MIDI object read and edited in place on the audio thread, and its
// files read and written off it, only inside the instrument's and the user's
// data folders.
#include "engine/scripting/BScriptBridge.h"

#include "engine/patch/BBank.h"
#include "engine/patch/BMidiObject.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/ScriptFilePath.h"
#include "formats/files/BPath.h"

#include <algorithm>
#include <climits>
#include <string>

namespace scriptbridgemidifile {

// Lets scripts walk, read, edit, load and save the MIDI object of a program or of the rack. The
// methods pick the object through MidiObjectOf and give 0, false or no effect when there is none.
// The object's cursor, an index into its event list, is the state that ties calls together:
// MoveScriptMidiCursor sets it, and GetScriptMidiField with id 0 reads the event under it. File
// and size work also arrives as queued commands, which RunMidiFileCommand unpacks and passes to
// the matching method.
constexpr int32_t kMaxTrack = 65535;
constexpr int32_t kFieldPosition = 21;
constexpr int32_t kFieldTrack = 22;
constexpr int32_t kFieldLength = 24;
constexpr int32_t kFieldId = 25;
constexpr int32_t kFieldMark = 26;

// Values of BAsyncCommand::code that RunMidiFileCommand answers; the code that queues a command
// has to use the same numbers.
constexpr int32_t kCodeMidiObjectSize = 512;
constexpr int32_t kCodeLoadMidiFile = 658;
constexpr int32_t kCodeSaveMidiFile = 659;
constexpr int32_t kLoadWholeFile = 4;

// An unknown field reads as 0, which a caller can't tell from a field that holds 0.
int32_t ReadField(const BMidiEvent& e, int32_t field, int32_t mark)
{
    switch (field) {
    case 0: case 1: case 2: case 3: return e.custom[field];
    case 11: return e.channel;
    case 12: return e.command;
    case 13: return e.byte1;
    case 14: return e.byte2;
    case kFieldPosition: return e.position;
    case kFieldTrack: return e.track;
    case kFieldLength: return e.length;
    case kFieldId: return e.id;
    // Tests bits instead of returning them, and only the low 16: marks 6 with mark 4 gives 1, with
    // mark 1 gives 0, and mark 0x10000 gives 0 whatever the event holds.
    case kFieldMark: return (e.marks & mark & 0xFFFF) != 0 ? 1 : 0;
    default: return 0;
    }
}

bool Matches(const BMidiEvent& e, int32_t track)
{
    // Track -1 stands for every track.
    return track == -1 || e.track == track;
}

} // namespace scriptbridgemidifile

using namespace scriptbridgemidifile;

namespace {

// The index decides, not the pointer: an index of 0 or more with a null program gives null, so a
// call for a missing program can't end up editing the rack's object.
BMidiObject* MidiObjectOf(BBank* rack, BProgram* program, int32_t programIndex)
{
    if (programIndex < 0)
        return rack != nullptr ? rack->GetMidiObject() : nullptr;
    return program != nullptr ? program->GetMidiObject() : nullptr;
}

} // namespace

// Kinds 0 and 3 step to the next and previous matching event, 1 and 4 go to the first and last, 2
// and 5 search forward from and back from a position. Returns 1 when an event was found. A failed
// step leaves the cursor alone, while a failed search of the other kinds stores its negative
// result.
int32_t BScriptBridge::MoveScriptMidiCursor(int32_t program, int32_t kind, int32_t track, int32_t position)
{
    BMidiObject* object = MidiObjectOf(rack_.get(), Program(program), program);
    if (object == nullptr || object->storage == nullptr || track < -1)
        return 0;
    const BPoolVector<BMidiEvent*>& events = object->storage->events;
    const auto count = int32_t(events.size());
    int32_t found = -1;
    switch (kind) {
    case 0:
        // A cursor of -1 starts the scan at event 0; a cursor of 2 starts it at 3, so the current
        // event is not found again.
        for (int32_t i = std::max(object->cursor + 1, 0); i < count && found < 0; ++i)
            if (Matches(*events[size_t(i)], track))
                found = i;
        // Past the last event the cursor stays.
        if (found < 0)
            return 0;
        break;
    case 3:
        // The clamp keeps a cursor beyond the list usable: cursor 9 with 4 events starts at index
        // 3. With a cursor of 0 or less the loop doesn't run.
        for (int32_t i = std::min(object->cursor, count) - 1; i >= 0 && found < 0; --i)
            if (Matches(*events[size_t(i)], track))
                found = i;
        if (found < 0)
            return 0;
        break;
    // The lowest integer as position makes the search unbounded, as INT_MAX does for the last
    // event below.
    case 1: found = object->FindFirstFrom(track, INT_MIN); break;
    case 2: found = object->FindFirstFrom(track, position); break;
    case 4: found = object->FindLastUpTo(track, INT_MAX); break;
    case 5: found = object->FindLastUpTo(track, position); break;
    default: return 0;
    }
    // A negative result is stored too; a step forward then starts from the first event, and a read
    // with id 0 gives 0.
    object->cursor = found;
    return found >= 0 ? 1 : 0;
}

int32_t BScriptBridge::GetScriptMidiField(int32_t program, int32_t id, int32_t field, int32_t mark) const
{
    const BMidiObject* object = MidiObjectOf(rack_.get(), Program(program), program);
    if (object == nullptr || object->storage == nullptr)
        return 0;
    const BMidiEvent* e = nullptr;
    if (id == 0) {
        const BPoolVector<BMidiEvent*>& events = object->storage->events;
        // The cursor may be negative or lie past the end of the list, and both read as no event.
        if (object->cursor >= 0 && size_t(object->cursor) < events.size())
            e = events[size_t(object->cursor)];
    } else {
        e = object->FindEventById(id);
    }
    return e != nullptr ? ReadField(*e, field, mark) : 0;
}

void BScriptBridge::SetScriptMidiField(int32_t program, int32_t selector, int32_t field, int32_t value, int32_t mode)
{
    BMidiObject* object = MidiObjectOf(rack_.get(), Program(program), program);
    // An event's id can't be set by a script; such a write is dropped.
    if (object == nullptr || object->storage == nullptr || field == kFieldId)
        return;
    // A new position moves the event to its place in the list.
    const int32_t operation = field == kFieldPosition ? BMidiObject::kMoveOperation : field;
    // Other fields pass their own number as the operation, so field numbers share one range with
    // kMoveOperation and kRemoveOperation and must not collide with them.
    object->ApplyToSelection(selector, operation, value, mode);
}

int32_t BScriptBridge::InsertScriptMidiEvent(int32_t program, int32_t track, int32_t position, int32_t command,
                                             int32_t byte1, int32_t byte2)
{
    BMidiObject* object = MidiObjectOf(rack_.get(), Program(program), program);
    if (object == nullptr || object->storage == nullptr)
        return 0;
    return object->InsertEvent(track, position, command, byte1, byte2);
}

void BScriptBridge::RemoveScriptMidiEvents(int32_t program, int32_t selector)
{
    BMidiObject* object = MidiObjectOf(rack_.get(), Program(program), program);
    if (object != nullptr && object->storage != nullptr)
        object->ApplyToSelection(selector, BMidiObject::kRemoveOperation, 0, 0);
}

int32_t BScriptBridge::SetScriptMidiExportArea(int32_t program, const char* name, int32_t start, int32_t end,
                                               int32_t firstTrack, int32_t lastTrack)
{
    BMidiObject* object = MidiObjectOf(rack_.get(), Program(program), program);
    if (object == nullptr || object->storage == nullptr)
        return 0;
    return object->SetExportArea(name, start, end, firstTrack, lastTrack);
}

void BScriptBridge::SetScriptMidiExportAreaCount(int32_t program, int32_t count)
{
    if (BMidiObject* object = MidiObjectOf(rack_.get(), Program(program), program))
        object->SetExportAreaCount(count);
}

void BScriptBridge::CopyScriptMidiExportArea(int32_t program, int32_t index)
{
    if (BMidiObject* object = MidiObjectOf(rack_.get(), Program(program), program))
        object->CopyExportArea(index);
}

// Gives the highest track number plus one, not the number of tracks in use: events on tracks 0 and
// 5 give 6, an empty list gives 0.
int32_t BScriptBridge::GetScriptMidiTrackCount(int32_t program) const
{
    const BMidiObject* object = MidiObjectOf(rack_.get(), Program(program), program);
    if (object == nullptr || object->storage == nullptr)
        return 0;
    int32_t highest = -1;
    // Tracks above kMaxTrack are left out, not clamped: events on tracks 2 and 70000 give 3.
    for (const BMidiEvent* e : object->storage->events)
        if (e->track <= kMaxTrack)
            highest = std::max(highest, e->track);
    return highest + 1;
}

int32_t BScriptBridge::GetScriptMidiEventCount(int32_t program) const
{
    const BMidiObject* object = MidiObjectOf(rack_.get(), Program(program), program);
    return object != nullptr && object->storage != nullptr ? int32_t(object->storage->events.size()) : 0;
}

bool BScriptBridge::LoadScriptMidiFile(int32_t program, const char* path)
{
    BMidiObject* object = MidiObjectOf(rack_.get(), Program(program), program);
    // A null path is resolved as an empty one. An empty result means the path was not accepted,
    // and the call ends before the object is touched.
    const std::filesystem::path file = ResolveScriptFilePath(path != nullptr ? path : "", ScriptFileFolders(program));
    if (object == nullptr || file.empty())
        return false;
    std::string error;
    // The error text goes no further than this call; the caller learns only success or failure.
    return object->LoadStandardMidiFile(file, &tasks_, error);
}

bool BScriptBridge::InsertScriptMidiFile(int32_t program, const char* path, int32_t track, int32_t position,
                                         int32_t mode)
{
    BProgram* owner = Program(program);
    BMidiObject* object = MidiObjectOf(rack_.get(), owner, program);
    const std::filesystem::path file = ResolveScriptFilePath(path != nullptr ? path : "", ScriptFileFolders(program));
    if (object == nullptr || file.empty())
        return false;
    std::string error;
    return object->InsertStandardMidiFile(file, track, position, mode, &tasks_, error);
}

bool BScriptBridge::SaveScriptMidiFile(int32_t program, const char* path)
{
    BProgram* owner = Program(program);
    const BMidiObject* object = MidiObjectOf(rack_.get(), owner, program);
    const std::filesystem::path file = ResolveScriptFilePath(path != nullptr ? path : "", ScriptFileFolders(program));
    if (object == nullptr || file.empty())
        return false;
    // The area the script sets; open on every side until it sets one.
    std::string error;
    if (object->ExportToMidiFile(BPath::FromFileSystemPath(file), 0, &tasks_, error))
        return true;
    // Only a failed export is reported to the script's user; a missing object or a refused path
    // returns false without a message. The text names the file without its folder.
    ReportScriptFileMessage(program, file.filename().string() + " was not saved: " + error);
    return false;
}

bool BScriptBridge::ResizeScriptMidiObject(int32_t program, int32_t size)
{
    BMidiObject* object = MidiObjectOf(rack_.get(), Program(program), program);
    if (object == nullptr)
        return false;
    // The sign of size picks the action: any negative size clears the object, 0 or more reserves.
    return size < 0 ? object->Clear(&tasks_) : object->Reserve(size, &tasks_);
}

bool BScriptBridge::RunMidiFileCommand(const BAsyncCommand& command)
{
    switch (command.code) {
    // Argument 0 the way in, 4 the whole file as load_midi_file reads it.
    case kCodeLoadMidiFile:
        if (command.args[0] == kLoadWholeFile)
            return LoadScriptMidiFile(command.program, command.texts[0]);
        // The arguments change order here: 1 is the track, 2 the position and 0 the mode.
        return InsertScriptMidiFile(command.program, command.texts[0], command.args[1], command.args[2],
                                    command.args[0]);
    case kCodeSaveMidiFile: return SaveScriptMidiFile(command.program, command.texts[0]);
    // Argument 1 set: mf_reset; else room for argument 0 more events.
    case kCodeMidiObjectSize:
        // Arguments 64 and 0 reserve 64, while 64 and 1 become -1 and clear the object.
        return ResizeScriptMidiObject(command.program, command.args[1] != 0 ? -1 : command.args[0]);
    // An unknown code returns false, the same as a command that failed.
    default: return false;
    }
}
