// The keyboard, key-storage and instrument built-ins as scripts run them:
// texts compiled into an instrument's script slots of a real engine, run by
// its init callback or by notes the engine renders, and the instrument's
// keyboard model, key storage and the engine's asynchronous queue checked
// afterwards.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/core/BEngineNotificationQueue.h"
#include "engine/core/BFormManager.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParScript.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BMidiObject.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/RenderingAudioThread.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/scripting/BScriptBridge.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/UserFolders.h"
#include "formats/files/BPath.h"
#include "formats/files/LibraryFolders.h"
#include "formats/files/ResourceContainer.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "platform/ConsoleMessageBox.h"
#include "script/BScriptParser.h"
#include "script/ScriptStatusText.h"
#include "script/ScriptUIControls.h"
#include "uia/SpinLock.h"

#include "RenderedOutput.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <tuple>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace script_keyboard_storage_test {

constexpr int32_t kRate = 48000;
constexpr int32_t kHostFrames = 100;

class ScriptKeyboardStorage : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineWithSamples::SetUp();
        SetThreads(1);
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program, float(kRate)));
        engine_test::MakeUnityPath(*engine, *program);
        zone = engine_test::AddSampleZone(*program, PlainSample(sample_signals::MakeSignal(kRate)), 36, 72);
        ASSERT_NE(zone, nullptr);
        program->RebuildKeyZoneTable();
        program->GetKeyboardModel().UpdateMappedKeys();
    }

    // Texts for script slots, compiled as an applied edit is (init runs).
    void Compile(const std::vector<std::pair<int32_t, std::string>>& texts)
    {
        for (const auto& [slot, text] : texts) {
            program->GetScriptSlot(slot)->text = text.c_str();
            program->GetScriptSlot(slot)->applyPending = true;
        }
        engine->RecompileScripts(program->GetProgramIndex(), false);
        for (const auto& [slot, text] : texts) {
            ASSERT_NE(Script(slot), nullptr) << slot;
            ASSERT_EQ(program->GetScriptSlot(slot)->compileError, "") << "slot " << slot << ":\n" << text;
        }
    }

    BScriptParser* Script(int32_t slot) { return program->GetScriptEngine(slot); }

    int32_t Read(int32_t slot, const char* name)
    {
        int32_t value = 0;
        EXPECT_TRUE(Script(slot)->ReadIntByName(name, 0, value)) << name;
        return value;
    }

    std::string Text(int32_t slot, const char* name)
    {
        std::string text;
        EXPECT_TRUE(Script(slot)->ReadTextByName(name, 0, text)) << name;
        return text;
    }

    // The status line since it was last taken, empty when unchanged.
    std::string TakeStatus()
    {
        char text[ScriptStatusText::kMaxLength + 1] = {};
        return engine->GetScriptBridge().GetScriptStatusText().TakeIfChanged(text) ? std::string(text) : "";
    }

    // Key 60 pressed and released inside one host buffer, then rendered.
    void PlayNote(int32_t frames = 441)
    {
        engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
        engine->QueueMidiEvent(0x80, 60, 0, 0, 17);
        rendered_output::RenderLeft(*engine, frames, kHostFrames);
    }

    BZone* zone = nullptr;
};

TEST_F(ScriptKeyboardStorage, KeyboardBuiltinsReachTheInstrumentsKeyboardWithTheirEffectiveValues)
{
    const std::string longName(200, 'n');
    Compile({{0, "on init\n"
                 "declare $colour\ndeclare $colourNone\ndeclare $type\ndeclare $far\n"
                 "declare $low\ndeclare $high\ndeclare $pressed\ndeclare $afterSupport\n"
                 "declare @name\ndeclare @range\n"
                 "set_key_name(60, \"" + longName + "\")\n"
                 "@name := get_key_name(60)\n"
                 "set_keyrange(60, 50, \"low\")\n"
                 "$low := get_keyrange_min_note(60)\n"
                 "$high := get_keyrange_max_note(60)\n"
                 "@range := get_keyrange_name(60)\n"
                 "set_key_color(40, 7)\n"
                 "set_key_color(41, 0)\n"
                 "set_key_color(100, 0)\n"
                 "$colour := get_key_color(40)\n"
                 "$colourNone := get_key_color(41)\n"
                 "set_key_type(42, 2)\n"
                 "set_key_type(43, 0)\n"
                 "$type := get_key_type(42)\n"
                 "$far := get_key_type(300)\n"
                 "set_key_pressed_support(1)\n"
                 "set_key_pressed(44, 1)\n"
                 "set_key_pressed(45, 1)\n"
                 "$pressed := get_key_triggerstate(44)\n"
                 "set_key_pressed_support(1)\n"
                 "$afterSupport := get_key_triggerstate(44) + get_key_triggerstate(45)\n"
                 "end on\n"}});

    const BKeyboardModel& keyboard = program->GetKeyboardModel();
    EXPECT_EQ(keyboard.GetKeyName(60), std::string(127, 'n'));
    EXPECT_EQ(Text(0, "@name"), std::string(127, 'n'));

    EXPECT_EQ(Read(0, "$low"), 60) << "highest below lowest is raised to it";
    EXPECT_EQ(Read(0, "$high"), 60);
    EXPECT_EQ(Text(0, "@range"), "low");
    EXPECT_EQ(keyboard.GetKeyRangeStart(59), -1);
    EXPECT_EQ(keyboard.GetKeyRangeEnd(61), -1);

    struct Look {
        int32_t key, colour, type;
    };
    // Set values become effective; 0 gives back the automatic look (mapped
    // keys 36..72: colour 19, outside 20; type 1).
    const Look looks[] = {{40, 7, 1}, {41, 19, 1}, {100, 20, 1}, {42, 19, 2}, {43, 19, 1}};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.key);
        EXPECT_EQ(keyboard.GetKeyColour(look.key), look.colour);
        EXPECT_EQ(keyboard.GetKeyType(look.key), look.type);
    }
    // The getters answer what the script set, not the effective value.
    EXPECT_EQ(Read(0, "$colour"), 7);
    EXPECT_EQ(Read(0, "$colourNone"), 0);
    EXPECT_EQ(Read(0, "$type"), 2);
    EXPECT_EQ(Read(0, "$far"), 0);

    EXPECT_EQ(Read(0, "$pressed"), 1);
    EXPECT_EQ(Read(0, "$afterSupport"), 0) << "switching the support clears every key";
    EXPECT_EQ(keyboard.GetPressedMode(), 1);
}

TEST_F(ScriptKeyboardStorage, KeyboardBuiltinsRefuseBadArgumentsWithTheScriptsWarning)
{
    struct Case {
        const char* call;
        const char* warning;
    };
    const Case cases[] = {
        {"set_key_name(128, \"x\")", "set_key_name() -> key number out of range (must be between 0 and 127!)"},
        {"set_key_color(40, 21)", "the key color is not correct!"},
        {"set_key_type(-1, 1)", "key number out of range (must be between 0 and 127!)"},
        {"set_key_type(40, 3)", "the key type is not correct!"},
        {"set_key_pressed(40, 2)", "set_key_pressed() -> the key pressed state is not correct!"},
        {"set_keyrange(10, 128, \"r\")", "set_keyrange() -> noteNr must be between 0 or 127)"},
        {"remove_keyrange(200)", "remove_keyrange() -> noteNr must be between 0 or 127)"},
        {"set_key_pressed_support(2)", "set_key_pressed_support() -> 0 or 1)"},
        {"set_touchstrip_par(2, 0, 1)", "set_touchstrip_par() -> invalid touchstrip number)"},
        {"set_touchstrip_par(0, 7, 1)", "set_touchstrip_par() -> invalid touchstrip constant)"},
        {"set_snapshot_type(2)", "set_snapshot_type() -> 0 or 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        TakeStatus();
        Compile({{0, std::string("on init\n") + c.call + "\nend on\n"}});
        const std::string status = TakeStatus();
        EXPECT_NE(status.find(c.warning), std::string::npos) << status;
    }
    const BKeyboardModel& keyboard = program->GetKeyboardModel();
    EXPECT_EQ(keyboard.GetKeyColour(40), 19);
    EXPECT_EQ(keyboard.GetKeyType(40), 1);
    EXPECT_EQ(keyboard.GetKeyRangeStart(10), -1);
    EXPECT_EQ(program->GetSnapshot().scriptSnapshotType, 0);
}

// The UI side copying (or resetting) a key's name holds the key's lock; the
// script writing the name on the audio thread must not wait for it.
TEST_F(ScriptKeyboardStorage, SetKeyNameOnTheAudioThreadNeverWaitsForTheNamesLock)
{
    Compile({{0, "on init\nend on\non note\nset_key_name(60, \"played\")\nend on\n"}});
    BKeyRecord* record = program->GetKeyboardModel().GetKeyRecord(60);
    ASSERT_NE(record, nullptr);

    std::atomic<bool> rendered{false};
    bool renderedWhileHeld = false;
    std::thread audio;
    {
        OV::UIA::SpinGuard held(record->nameLock);
        audio = std::thread([&] {
            PlayNote(kHostFrames);
            rendered.store(true);
        });
        // Progress, not time: a render of 100 frames needs far fewer turns.
        for (int64_t turn = 0; turn < 20000000 && !rendered.load(); ++turn)
            std::this_thread::yield();
        renderedWhileHeld = rendered.load();
    }
    audio.join();
    // As a host's stop: later tasks run in the caller again.
    engine->GetAudioTaskQueue().MarkStopped();
    EXPECT_TRUE(renderedWhileHeld);
    EXPECT_EQ(program->GetKeyboardModel().GetKeyName(60), "played");
}

TEST_F(ScriptKeyboardStorage, StorageKeysAreSharedByTheInstrumentsScriptsAndAWriteRunsPgsChangedOnce)
{
    Compile({{0, "on init\n"
                 "pgs_create_key(COUNT, 4)\n"
                 "pgs_create_key(BIG, 300)\n"
                 "pgs_create_str_key(NAME)\n"
                 "declare $big := 0\n"
                 "if (pgs_key_exists(BIG))\n$big := 1\nend if\n"
                 "end on\n"
                 "on note\n"
                 "pgs_set_key_val(COUNT, 1, 42)\n"
                 "pgs_set_key_val(COUNT, 3, 7)\n"
                 "pgs_set_str_key_val(NAME, \"cello\")\n"
                 "end on\n"},
             {1, "on init\n"
                 "pgs_create_key(COUNT, 8)\n"
                 "declare $seen := 0\n"
                 "declare $value := 0\n"
                 "declare $outside := 0\n"
                 "declare @text\n"
                 "end on\n"
                 "on pgs_changed\n"
                 "inc($seen)\n"
                 "$value := pgs_get_key_val(COUNT, 1) + pgs_get_key_val(COUNT, 3)\n"
                 "$outside := pgs_get_key_val(COUNT, 4)\n"
                 "@text := pgs_get_str_key_val(NAME)\n"
                 "end on\n"}});
    EXPECT_EQ(Read(0, "$big"), 0) << "a size above 256 creates nothing";

    TakeStatus();
    PlayNote();
    EXPECT_EQ(Read(1, "$seen"), 1) << "three writes in one callback, one pgs_changed";
    EXPECT_EQ(Read(1, "$value"), 49);
    EXPECT_EQ(Read(1, "$outside"), 0) << "the second create kept the first key's four elements";
    EXPECT_EQ(Text(1, "@text"), "cello");
    EXPECT_NE(TakeStatus().find("pgs_get_key_value(): error in parameter(s)"), std::string::npos);

    const BPgsStorage& storage = program->pgsStorage;
    int32_t value = 0;
    EXPECT_TRUE(storage.GetValue("COUNT", 1, value));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(storage.GetValue("COUNT", 4, value));
    EXPECT_FALSE(storage.HasKey("BIG"));
    EXPECT_TRUE(storage.HasStringKey("NAME"));
    // A recompile keeps the keys and their values.
    Compile({{0, "on init\npgs_create_key(COUNT, 2)\nend on\n"}});
    EXPECT_TRUE(storage.GetValue("COUNT", 3, value));
    EXPECT_EQ(value, 7);
}

TEST_F(ScriptKeyboardStorage, StorageWritesRefuseMissingKeysAndAFullEventPoolKeepsTheValue)
{
    const std::string keys = "on init\npgs_create_key(COUNT, 2)\npgs_create_str_key(NAME)\n"
                             "declare @text\ndeclare $v\nend on\n";
    // The callbacks run here, on the editing thread, before any block.
    BEngineEvent event;
    event.instrumentIndex = program->GetProgramIndex();
    struct Case {
        const char* code;
        const char* warning;
    };
    const Case refusals[] = {
        {"pgs_set_key_val(COUNT, 2, 5)", "pgs_set_key_val(): wrong parameter(s)"},
        {"pgs_set_key_val(NONE, 0, 5)", "pgs_set_key_val(): wrong parameter(s)"},
        {"pgs_set_str_key_val(NONE, \"x\")", "pgs_set_key_str_val(): wrong parameter(s)"},
        {"@text := pgs_get_str_key_val(NONE)", "pgs_get_str_key_value(): error in parameter(s)"},
        {"$v := pgs_get_key_val(COUNT, -1)", "pgs_get_key_value(): error in parameter(s)"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.code);
        Compile({{0, keys + "on note\n" + c.code + "\nend on\n"}});
        TakeStatus();
        Script(0)->RunCallback(BScriptParser::kNoteCallback, &event);
        EXPECT_NE(TakeStatus().find(c.warning), std::string::npos);
    }
    int32_t value = -1;
    EXPECT_TRUE(program->pgsStorage.GetValue("COUNT", 1, value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(engine->GetEventStage().GetUiUpdates().GetCount(), 0) << "a refused write asks for no callback";

    // Every record of the event pool waits: the write stays, the event fails.
    Compile({{0, keys + "on note\npgs_set_key_val(COUNT, 1, 5)\nend on\n"
                        "on release\npgs_set_str_key_val(NAME, \"viola\")\nend on\n"}});
    BEventStage& stage = engine->GetEventStage();
    for (int32_t i = 0; i < BEventStage::kUiUpdateCapacity; ++i)
        ASSERT_TRUE(stage.QueueUiUpdate(0, 1000 + i, -1, 1 + i));
    const Case full[] = {
        {"note", "pgs_set_key_val(): couldn't create PGS callback event (queue full)!"},
        {"release", "pgs_set_key_str_val(): couldn't create PGS callback event (queue full)!"},
    };
    Script(0)->RunCallback(BScriptParser::kNoteCallback, &event);
    EXPECT_NE(TakeStatus().find(full[0].warning), std::string::npos);
    Script(0)->RunCallback(BScriptParser::kReleaseCallback, &event);
    EXPECT_NE(TakeStatus().find(full[1].warning), std::string::npos);
    EXPECT_TRUE(program->pgsStorage.GetValue("COUNT", 1, value));
    EXPECT_EQ(value, 5);
    char text[32] = {};
    EXPECT_TRUE(program->pgsStorage.GetText("NAME", text, sizeof text));
    EXPECT_STREQ(text, "viola");
}

TEST_F(ScriptKeyboardStorage, GroupAndZoneQueriesAnswerForTheInstrument)
{
    BGroup& group = *program->GetGroup(0);
    group.jembaloLowKey = 36;
    group.jembaloHighKey = 48;
    const int32_t savedDefault = BAppSettings::Get().DefaultColor;
    BAppSettings::Get().DefaultColor = 9;
    struct Case {
        int32_t cell;
        uint8_t purged;
        int32_t colour;
        int32_t purgeState;
    };
    // Cell colours 0..15 map to the script's colour codes; bit 4 follows the
    // "DefaultColor" setting (9 -> 13).
    const Case cases[] = {{0, 0, 4, 1}, {3, 1, 2, 0}, {15, 0, 18, 1}, {0x10 | 2, 0, 13, 1}};
    program->AssignZoneId(*zone);
    const std::string id = std::to_string(zone->uniqueID);
    const std::string unknownId = std::to_string(zone->uniqueID + 100);
    const std::pair<const char*, std::string> queries[] = {
        {"$colour", "get_group_par(0, 0)"},   {"$low", "get_group_par(0, 1)"},
        {"$high", "get_group_par(0, 2)"},     {"$zones", "get_group_par(0, 3)"},
        {"$other", "get_group_par(0, 9)"},    {"$noColour", "get_group_par(5, 0)"},
        {"$noLow", "get_group_par(5, 1)"},    {"$noZones", "get_group_par(5, 3)"},
        {"$purge", "get_purge_state(0)"},     {"$noPurge", "get_purge_state(5)"},
        {"$empty", "is_zone_empty(" + id + ")"}, {"$unknown", "is_zone_empty(" + unknownId + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        group.jembaloCellColor = c.cell;
        group.groupPurged = c.purged;
        std::string text = "on init\n";
        for (const auto& [name, call] : queries)
            text += std::string("declare ") + name + "\n" + name + " := " + call + "\n";
        Compile({{0, text + "end on\n"}});
        EXPECT_EQ(Read(0, "$colour"), c.colour);
        EXPECT_EQ(Read(0, "$low"), 36);
        EXPECT_EQ(Read(0, "$high"), 48);
        EXPECT_EQ(Read(0, "$zones"), 1);
        EXPECT_EQ(Read(0, "$other"), -1);
        EXPECT_EQ(Read(0, "$noColour"), 20);
        EXPECT_EQ(Read(0, "$noLow"), -1);
        EXPECT_EQ(Read(0, "$noZones"), 0);
        EXPECT_EQ(Read(0, "$purge"), c.purgeState);
        EXPECT_EQ(Read(0, "$noPurge"), 1);
        EXPECT_EQ(Read(0, "$empty"), 0);
        EXPECT_EQ(Read(0, "$unknown"), 1);
    }
    BAppSettings::Get().DefaultColor = savedDefault;
}

TEST_F(ScriptKeyboardStorage, PanelWidthAndSnapshotTypeAreStoredForTheInstrument)
{
    struct Case {
        int32_t width, stored;
        bool warned;
    };
    const Case cases[] = {{500, 633, true}, {800, 800, false}, {1200, 1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        TakeStatus();
        Compile({{2, "on init\nset_ui_width_px(" + std::to_string(c.width) + ")\nset_snapshot_type(1)\nend on\n"}});
        EXPECT_EQ(program->perfViewWidths[2], c.stored);
        EXPECT_EQ(TakeStatus().find("the width of the script UI must be between 633 and 1000") != std::string::npos,
                  c.warned);
    }
    EXPECT_EQ(program->GetSnapshot().scriptSnapshotType, 1);
}

// set_voice_limit outside init leaves its work to the engine's queue, which
// holds at most 10000 records and drops (and counts) the next.
TEST_F(ScriptKeyboardStorage, VoiceLimitOutsideInitIsQueuedAndAFullQueueDropsTheNextCommand)
{
    Compile({{0, "on init\ndeclare $id := 0\ndeclare $initId := 0\n$initId := set_voice_limit(1, 16)\n"
                 "declare $limit := 0\n$limit := get_voice_limit(1)\nend on\n"
                 "on note\n$id := set_voice_limit(1, 300)\nend on\n"}});
    EXPECT_EQ(Read(0, "$initId"), -1) << "applied at once in init";
    EXPECT_EQ(Read(0, "$limit"), 16) << "the limit read back";
    BAsyncCommandQueue& queue = engine->GetScriptBridge().GetAsyncCommands();
    EXPECT_EQ(queue.GetPendingCount(), 0u);

    PlayNote();
    ASSERT_EQ(queue.GetPendingCount(), 1u);
    BAsyncCommand command;
    ASSERT_TRUE(queue.Take(command));
    EXPECT_EQ(command.code, 503);
    EXPECT_EQ(command.program, program->GetProgramIndex());
    EXPECT_EQ(command.args[0], 1);
    EXPECT_EQ(command.args[1], 300);
    EXPECT_EQ(command.asyncId, Read(0, "$id"));

    BAsyncCommand filler;
    filler.code = 509;
    for (size_t i = 0; i < BAsyncCommandQueue::kCapacity; ++i)
        ASSERT_TRUE(queue.Post(filler)) << i;
    EXPECT_FALSE(queue.Post(filler));
    EXPECT_EQ(queue.GetDroppedCount(), 1u);
    PlayNote();
    EXPECT_EQ(queue.GetPendingCount(), BAsyncCommandQueue::kCapacity);
    EXPECT_EQ(queue.GetDroppedCount(), 2u) << "the script's command was dropped";
    for (size_t i = 0; i < BAsyncCommandQueue::kCapacity; ++i) {
        ASSERT_TRUE(queue.Take(command));
        ASSERT_EQ(command.code, 509) << i;
    }
    EXPECT_FALSE(queue.Take(command));
}

// Big-endian numbers and chunks of a Standard MIDI File written by hand.
std::string Number(uint32_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(char(uint8_t(value >> (8 * i))));
    return out;
}

std::string Chunk(const char* id, const std::string& body)
{
    return std::string(id, 4) + Number(uint32_t(body.size()), 4) + body;
}

std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(char(uint8_t(v)));
    return out;
}

// Two tracks at 480 ticks per quarter (the object counts 960): track 0 a
// note 60 from 0 to 480 ticks and a note 64 from 240 to 720, track 1 a
// controller at 120.
std::string TwoTrackSong()
{
    const std::string first = Bytes({0x00, 0x90, 60, 100, 0x81, 0x70, 0x90, 64, 90, 0x81, 0x70, 0x80, 60, 0,
                                     0x81, 0x70, 0x80, 64, 0, 0x00, 0xFF, 0x2F, 0x00});
    const std::string second = Bytes({0x78, 0xB2, 7, 100, 0x00, 0xFF, 0x2F, 0x00});
    return Chunk("MThd", Number(1, 2) + Number(2, 2) + Number(480, 2)) + Chunk("MTrk", first) +
           Chunk("MTrk", second);
}

// position, track, command, byte 1, byte 2, length
using EventFields = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;

std::vector<EventFields> EventsOf(const BMidiObject& midi)
{
    std::vector<EventFields> out;
    for (const BMidiEvent* e : midi.storage->events)
        out.emplace_back(e->position, e->track, e->command, e->byte1, e->byte2, e->length);
    return out;
}

class ScriptMidiFile : public ScriptKeyboardStorage {
protected:
    void SetUp() override
    {
        ScriptKeyboardStorage::SetUp();
        instrumentFolder = folder.path() / "Strings";
        std::filesystem::create_directories(instrumentFolder);
        program->filePath = BPath::FromFileSystemPath(instrumentFolder / "Strings.qzi");
        // The resource folder beside the instrument: its Data folder is the
        // instrument's own.
        std::filesystem::create_directories(instrumentFolder / "Resources");
        program->resourcesPath = BPath::FromFileSystemPath(instrumentFolder / "Resources", true);
        // As the loader lists it: the loose folder first.
        program->resourceFolders = {program->resourcesPath};
        folder.write("Strings/song.mid", TwoTrackSong());
        folder.write("outside.mid", TwoTrackSong());
        std::filesystem::create_symlink(folder.path() / "outside.mid", instrumentFolder / "link.mid");
    }

    BMidiObject& Midi() { return *program->GetMidiObject(); }

    // The queued record of a save, run as the queue's consumer runs it.
    bool RunQueuedCommand(int32_t code)
    {
        BAsyncCommand command;
        EXPECT_TRUE(engine->GetScriptBridge().GetAsyncCommands().Take(command));
        EXPECT_EQ(command.code, code);
        return engine->GetScriptBridge().RunMidiFileCommand(command);
    }

    testing_support::TempFolder folder;
    std::filesystem::path instrumentFolder;
};

TEST_F(ScriptMidiFile, AScriptReadsMovesInsertsAndRemovesEventsAndItsSaveReadsBackTheSameEvents)
{
    Compile({{0, "on init\n"
                 "declare $count\ndeclare $tracks\ndeclare $firstLength\ndeclare $secondPos\n"
                 "declare $lastTrack\ndeclare $afterLast\ndeclare $controller\ndeclare $inserted\n"
                 "declare $moved\n"
                 "load_midi_file(\"song.mid\")\n"
                 "mf_set_buffer_size(10)\n"
                 "$count := mf_get_buffer_size()\n"
                 "$tracks := mf_get_num_tracks()\n"
                 "mf_get_first(0)\n"
                 "$firstLength := mf_get_note_length()\n"
                 "mf_get_next(0)\n"
                 "$secondPos := mf_get_pos()\n"
                 "mf_get_last(-1)\n"
                 "$lastTrack := mf_get_track_idx()\n"
                 "mf_get_next(-1)\n"
                 "$afterLast := mf_get_pos()\n"
                 "mf_get_first(1)\n"
                 "$controller := mf_get_event_par(0, 13) * 1000 + mf_get_byte_two()\n"
                 "end on\n"
                 "on note\n"
                 "$inserted := mf_insert_event(2, 100, 144, 72, 50)\n"
                 "mf_set_event_par($inserted, 24, 200)\n"
                 "mf_get_first(0)\n"
                 "mf_set_pos(1200)\n"
                 "$moved := mf_get_event_par(0, 21)\n"
                 "mf_get_first(1)\n"
                 "mf_set_mark(mf_get_id(), 2, 1)\n"
                 "mf_remove_event(by_marks(2))\n"
                 "end on\n"
                 "on release\n"
                 "save_midi_file(\"saved.mid\")\n"
                 "end on\n"}});
    EXPECT_EQ(Read(0, "$count"), 3) << "the offs are paired away";
    EXPECT_EQ(Read(0, "$tracks"), 2);
    EXPECT_EQ(Read(0, "$firstLength"), 960);
    EXPECT_EQ(Read(0, "$secondPos"), 480);
    EXPECT_EQ(Read(0, "$lastTrack"), 0) << "the note at 480 is the last";
    EXPECT_EQ(Read(0, "$afterLast"), 480) << "past the last event the cursor stays";
    EXPECT_EQ(Read(0, "$controller"), 7100);

    engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
    rendered_output::RenderLeft(*engine, 441, kHostFrames);
    EXPECT_GT(Read(0, "$inserted"), 0);
    EXPECT_EQ(Read(0, "$moved"), 1200);
    const std::vector<EventFields> edited{
        {100, 2, 144, 72, 50, 200}, {480, 0, 144, 64, 90, 960}, {1200, 0, 144, 60, 100, 960}};
    EXPECT_EQ(EventsOf(Midi()), edited);

    // The save is queued; its consumer writes the file.
    engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
    rendered_output::RenderLeft(*engine, 441, kHostFrames);
    ASSERT_TRUE(RunQueuedCommand(659));
    BMidiObject again(program->GetMidiObject()->listAllocator);
    std::string error;
    ASSERT_TRUE(again.LoadStandardMidiFile(instrumentFolder / "saved.mid", nullptr, error)) << error;
    EXPECT_EQ(EventsOf(again), edited);
}

// An event later than a delta reaches: the script's save answers failure,
// says why on the status line, and the file that was there stays.
TEST_F(ScriptMidiFile, ASaveTheFileFormatCannotHoldIsRefusedWithItsReason)
{
    folder.write("Strings/long.mid", "kept");
    Compile({{0, "on init\nmf_set_buffer_size(2)\n"
                 "declare $id\n$id := mf_insert_event(0, 268435456, 144, 60, 100)\nend on\n"
                 "on note\nsave_midi_file(\"long.mid\")\nend on\n"}});
    TakeStatus();
    engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
    rendered_output::RenderLeft(*engine, 441, kHostFrames);
    EXPECT_FALSE(RunQueuedCommand(659));
    EXPECT_EQ(TakeStatus(),
              "long.mid was not saved: a gap of 268435456 ticks is longer than a MIDI file holds (268435455 at most)");
    EXPECT_EQ(folder.read("Strings/long.mid"), "kept");
}

TEST_F(ScriptMidiFile, ScriptFilePathsNeverLeaveTheInstrumentsOrTheUsersDataFolder)
{
    struct Case {
        std::string path;
        bool loads;
    };
    const Case loads[] = {
        {"song.mid", true},
        {(instrumentFolder / "song.mid").string(), true},
        {"../outside.mid", false},
        {(folder.path() / "outside.mid").string(), false},
        {"link.mid", false},
        {"missing.mid", false},
        {"", false},
    };
    for (const Case& c : loads) {
        SCOPED_TRACE(c.path);
        Compile({{0, "on init\nmf_reset()\nload_midi_file(\"" + c.path + "\")\nend on\n"}});
        EXPECT_EQ(Midi().storage->events.size(), c.loads ? 3u : 0u);
    }

    // A save outside is refused and writes nothing; inside it writes.
    Compile({{0, "on init\nload_midi_file(\"song.mid\")\nend on\n"}});
    const std::pair<std::string, bool> saves[] = {
        {"../escape.mid", false}, {"link.mid", false}, {"sub/../kept.mid", true}};
    for (const auto& [path, writes] : saves) {
        SCOPED_TRACE(path);
        EXPECT_EQ(engine->GetScriptBridge().SaveScriptMidiFile(program->GetProgramIndex(), path.c_str()), writes);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "escape.mid"));
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "outside.mid"), TwoTrackSong().size())
        << "the link's target is left as it was";
    EXPECT_TRUE(std::filesystem::exists(instrumentFolder / "kept.mid"));
}


// The queue's consumer is the UI thread's notification drain: beside a
// rendering audio thread, what a note's callbacks queued runs in order, and
// each record answers its script's async_complete with its id and whether it
// worked (a save outside the data folders does not).
TEST_F(ScriptMidiFile, TheDrainRunsQueuedCommandsAndAsyncCompleteAnswersEachId)
{
    Compile({{0, "on init\ndeclare $load\ndeclare $limit\ndeclare $save\ndeclare $outside\ndeclare $done\n"
                 "declare %ids[4]\ndeclare %status[4]\nend on\n"
                 "on note\n$load := load_midi_file(\"song.mid\")\n$limit := set_voice_limit(1, 12)\nend on\n"
                 "on release\n$save := save_midi_file(\"saved.mid\")\n"
                 "$outside := save_midi_file(\"../escape.mid\")\nend on\n"
                 "on async_complete\n%ids[$done] := $OV_ASYNC_ID\n%status[$done] := $OV_ASYNC_EXIT_STATUS\n"
                 "inc($done)\nend on\n"}});
    BScriptBridge& bridge = engine->GetScriptBridge();
    const int32_t index = program->GetProgramIndex();
    PlayNote();
    EXPECT_EQ(bridge.GetScriptMidiEventCount(index), 0) << "nothing runs before the drain";
    EXPECT_EQ(Read(0, "$done"), 0);

    engine_test::RenderingAudioThread audio(*engine);
    audio.WaitForBlocks(2);
    engine->GetNotificationQueue()->Drain();
    audio.Stop();

    EXPECT_EQ(bridge.GetAsyncCommands().GetPendingCount(), 0u);
    EXPECT_EQ(bridge.GetScriptMidiEventCount(index), 3);
    ASSERT_EQ(Read(0, "$done"), 4);
    const char* names[] = {"$load", "$limit", "$save", "$outside"};
    // The test engine's time-machine manager holds no instances: the limit's
    // status says whether the manager took it.
    const int32_t limitTaken = bridge.GetScriptVoiceLimit(index, 1) == 12 ? 1 : 0;
    const int32_t statuses[] = {1, limitTaken, 1, 0};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        int32_t id = 0;
        int32_t status = -1;
        ASSERT_TRUE(Script(0)->ReadIntByName("%ids", i, id));
        ASSERT_TRUE(Script(0)->ReadIntByName("%status", i, status));
        EXPECT_GT(id, 0);
        EXPECT_EQ(id, Read(0, names[i]));
        EXPECT_EQ(status, statuses[i]);
    }
    BMidiObject saved(program->GetMidiObject()->listAllocator);
    std::string error;
    ASSERT_TRUE(saved.LoadStandardMidiFile(instrumentFolder / "saved.mid", nullptr, error)) << error;
    EXPECT_EQ(EventsOf(saved), EventsOf(Midi()));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "escape.mid"));
    // A second drain finds nothing and runs no callback again.
    engine->GetNotificationQueue()->Drain();
    EXPECT_EQ(Read(0, "$done"), 4);
}

// set_voice_limit's command at the drain: a selector outside 0 and 1 fails,
// an amount above 128 asks for 128 and one below 1 for 1; a code no command
// has is refused.
TEST_F(ScriptMidiFile, QueuedVoiceLimitsAnswerWhatTheySetAndAnUnknownCodeFails)
{
    Compile({{0, "on init\ndeclare $done\ndeclare %status[4]\nend on\n"
                 "on note\nset_voice_limit(2, 5)\nset_voice_limit(0, 500)\nset_voice_limit(1, 0)\nend on\n"
                 "on async_complete\n%status[$done] := $OV_ASYNC_EXIT_STATUS\ninc($done)\nend on\n"}});
    BScriptBridge& bridge = engine->GetScriptBridge();
    const int32_t index = program->GetProgramIndex();
    PlayNote();
    ASSERT_EQ(bridge.GetAsyncCommands().GetPendingCount(), 3u);
    BAsyncCommand unknown;
    unknown.code = 9999;
    unknown.program = index;
    unknown.callerToken = 0;
    unknown.scriptSerial = Script(0)->GetCompileSerial();
    unknown.asyncId = 4711;
    ASSERT_TRUE(bridge.GetAsyncCommands().Post(unknown));
    engine->GetNotificationQueue()->Drain();
    bridge.RunAsyncCommands();
    ASSERT_EQ(Read(0, "$done"), 4);
    const int32_t expected[] = {0, 1, 1, 0};
    for (int32_t i = 0; i < 4; ++i) {
        int32_t status = -1;
        ASSERT_TRUE(Script(0)->ReadIntByName("%status", i, status));
        EXPECT_EQ(status, expected[i]) << i;
    }
    EXPECT_EQ(bridge.GetScriptVoiceLimit(index, 0), 128);
    EXPECT_EQ(bridge.GetScriptVoiceLimit(index, 1), 1);

}

} // namespace script_keyboard_storage_test

namespace script_keyboard_storage_test {
// A command whose script was compiled again before the drain still runs,
// but answers no async_complete: the new script never asked for that id.
TEST_F(ScriptMidiFile, ACommandOfARecompiledScriptAnswersNoAsyncCompleteOfTheNewScript)
{
    Compile({{0, "on init\ndeclare $done\ndeclare $id\nend on\n"
                 "on note\n$id := load_midi_file(\"song.mid\")\nend on\n"
                 "on async_complete\ninc($done)\nend on\n"}});
    PlayNote();
    const int32_t staleId = Read(0, "$id");
    ASSERT_GT(staleId, 0);
    Compile({{0, "on init\ndeclare $done\ndeclare $heard\nend on\n"
                 "on async_complete\ninc($done)\n$heard := $OV_ASYNC_ID\nend on\n"}});

    engine_test::RenderingAudioThread audio(*engine);
    audio.WaitForBlocks(2);
    engine->GetNotificationQueue()->Drain();
    audio.Stop();

    EXPECT_EQ(engine->GetScriptBridge().GetAsyncCommands().GetPendingCount(), 0u);
    EXPECT_EQ(Midi().storage->events.size(), 3u) << "the load itself ran";
    EXPECT_EQ(Read(0, "$done"), 0) << "the new script heard id " << Read(0, "$heard") << " of " << staleId;
}


// Array files through a script: a load in init reads at once; a pgs_changed
// callback's saves and loads wait for the drain, which writes and reads them
// beside a rendering audio thread, then answers async_complete. A file that
// does not read, or a path outside the data folders, leaves the array.
TEST_F(ScriptMidiFile, ArrayFilesSaveAndLoadInsideTheDataFoldersAndAFailedReadKeepsTheArray)
{
    std::filesystem::create_directories(instrumentFolder / "Data");
    folder.write("Strings/Data/early.qza", "%early\n5\n6\n");
    folder.write("Strings/Data/back.qza", "%back\n-7\n8\n9\n");
    folder.write("Strings/broken.qza", "%kept\n1\nx\n");
    folder.write("Strings/names.QZA", "!names\nviola\n\ncello\n");
    Compile({{0, "on init\npgs_create_key(GO, 1)\n"
                 "declare %early[3] := (1, 1, 1)\nload_array(%early, 1)\n"
                 "declare %arr[3] := (1, -2, 30)\ndeclare %back[3]\ndeclare %kept[2] := (3, 4)\n"
                 "declare !names[3]\ndeclare $done\ndeclare %status[5]\nend on\n"
                 "on note\npgs_set_key_val(GO, 0, 1)\nend on\n"
                 "on pgs_changed\nsave_array(%arr, 1)\nload_array(%back, 1)\n"
                 "load_array_str(%kept, \"broken\")\nload_array_str(!names, \"names.QZA\")\n"
                 "save_array_str(%arr, \"../escape\")\nend on\n"
                 "on async_complete\n%status[$done] := $OV_ASYNC_EXIT_STATUS\ninc($done)\nend on\n"}});
    EXPECT_EQ(Read(0, "$done"), 0);
    int32_t value = 0;
    ASSERT_TRUE(Script(0)->ReadIntByName("%early", 1, value));
    EXPECT_EQ(value, 6) << "read at once in init";
    ASSERT_TRUE(Script(0)->ReadIntByName("%early", 2, value));
    EXPECT_EQ(value, 0) << "past the file's values";

    PlayNote();
    EXPECT_EQ(Read(0, "$done"), 0) << "nothing runs before the drain";
    engine_test::RenderingAudioThread audio(*engine);
    audio.WaitForBlocks(2);
    engine->GetNotificationQueue()->Drain();
    audio.Stop();

    ASSERT_EQ(Read(0, "$done"), 5);
    const int32_t statuses[] = {1, 1, 0, 1, 0};
    for (int32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(Script(0)->ReadIntByName("%status", i, value));
        EXPECT_EQ(value, statuses[i]) << "command " << i;
    }
    EXPECT_EQ(folder.read("Strings/Data/arr.qza"), "%arr\n1\n-2\n30\n");
    const std::pair<const char*, std::vector<int32_t>> arrays[] = {{"%back", {-7, 8, 9}}, {"%kept", {3, 4}}};
    for (const auto& [name, expected] : arrays) {
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(Script(0)->ReadIntByName(name, int32_t(i), value));
            EXPECT_EQ(value, expected[i]) << name << "[" << i << "]";
        }
    }
    std::string text;
    ASSERT_TRUE(Script(0)->ReadTextByName("!names", 2, text));
    EXPECT_EQ(text, "cello");
    ASSERT_TRUE(Script(0)->ReadTextByName("!names", 1, text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "escape.qza"));
}


// The front end's answer to a script's file dialog, and where it was asked.
class ArrayFileDialog : public BFormManager {
public:
    void ChooseScriptArrayFile(BPath& result, const BPath& folder, bool save) override
    {
        asked.emplace_back(folder.ToFileSystemPath(), save);
        result = answers.empty() ? BPath() : BPath::FromFileSystemPath(answers.front());
        if (!answers.empty())
            answers.erase(answers.begin());
    }
    std::vector<std::filesystem::path> answers;
    std::vector<std::pair<std::filesystem::path, bool>> asked;
};

// The user's messages the array files show, kept in order.
class ShownMessages {
public:
    ShownMessages()
    {
        testing::internal::CaptureStderr(); // the boxes print themselves
        platform::setConsoleMessageBoxAnswer([this](const platform::ConsoleMessageBoxRequest& request) {
            texts.emplace_back(request.text);
            return request.buttons[request.defaultIndex].code;
        });
    }
    ~ShownMessages()
    {
        platform::setConsoleMessageBoxAnswer({});
        testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> texts;
};

// The other places of an array file: the instrument's resource data folder
// (loads only, read at once in init), a dialog the front end answers (also
// in init it waits for the drain; headless, or cancelled, it fails), and a
// named path with the extension added or a folder that does not exist, each
// with the text the status line shows.
TEST_F(ScriptMidiFile, ArrayFileModesFindTheResourceFolderAndTheDialogsFileAndTellWhatTheyDid)
{
    std::filesystem::create_directories(instrumentFolder / "Resources" / "data");
    std::filesystem::create_directories(instrumentFolder / "Data");
    folder.write("Strings/Resources/data/res.qza", "%res\n4\n5\n");
    folder.write("Strings/Data/picked.qza", "%picked\n7\n8\n");
    ArrayFileDialog dialog;
    dialog.answers = {instrumentFolder / "Data" / "picked.qza"};
    engine->SetFormManager(&dialog);
    ShownMessages shown;
    Compile({{0, "on init\npgs_create_key(GO, 1)\ndeclare %res[2]\ndeclare %picked[2]\ndeclare $pickId\n"
                 "declare $done\ndeclare %status[12]\n"
                 "load_array(%res, 2)\n$pickId := load_array(%picked, 0)\nend on\n"
                 "on note\npgs_set_key_val(GO, 0, 1)\nend on\n"
                 "on pgs_changed\nsave_array(%res, 0)\nsave_array(%res, 2)\n"
                 "save_array_str(%res, \"plain.txt\")\nsave_array_str(%res, \"nowhere/x.qza\")\n"
                 "load_array(%picked, 0)\nend on\n"
                 "on async_complete\n%status[$done] := $OV_ASYNC_EXIT_STATUS\ninc($done)\nend on\n"}});
    int32_t value = 0;
    ASSERT_TRUE(Script(0)->ReadIntByName("%res", 1, value));
    EXPECT_EQ(value, 5) << "the resource file is read at once";
    EXPECT_GT(Read(0, "$pickId"), 0) << "the dialog waits for the drain";
    ASSERT_TRUE(Script(0)->ReadIntByName("%picked", 0, value));
    EXPECT_EQ(value, 0);

    PlayNote();
    engine->GetNotificationQueue()->Drain();
    ASSERT_EQ(Read(0, "$done"), 6);
    // The init's dialog load; the cancelled dialog save; the resource
    // folder takes no save; the named save; the missing folder; the
    // cancelled dialog load.
    const int32_t statuses[] = {1, 0, 0, 1, 0, 0};
    for (int32_t i = 0; i < 6; ++i) {
        ASSERT_TRUE(Script(0)->ReadIntByName("%status", i, value));
        EXPECT_EQ(value, statuses[i]) << "command " << i;
    }
    ASSERT_TRUE(Script(0)->ReadIntByName("%picked", 1, value));
    EXPECT_EQ(value, 8) << "the picked file was read";
    const std::filesystem::path data = instrumentFolder / "Data" / "";
    const std::vector<std::pair<std::filesystem::path, bool>> asked{{data, false}, {data, true}, {data, false}};
    EXPECT_EQ(dialog.asked, asked);
    EXPECT_EQ(folder.read("Strings/plain.txt.qza"), "%res\n4\n5\n");
    EXPECT_FALSE(std::filesystem::exists(instrumentFolder / "Resources" / "data" / "res.qza.qza"));
    // The messages go to the status line, the last one kept; no box holds the engine.
    EXPECT_TRUE(shown.texts.empty());
    EXPECT_EQ(TakeStatus(),
              "nowhere/x.qza could not be written because the requested write location does not exist.");

    // Without a front end nobody is asked and the dialogs fail.
    engine->SetFormManager(nullptr);
    PlayNote();
    engine->GetNotificationQueue()->Drain();
    ASSERT_EQ(Read(0, "$done"), 11);
    for (const int32_t dialogCommand : {6, 10}) {
        ASSERT_TRUE(Script(0)->ReadIntByName("%status", dialogCommand, value));
        EXPECT_EQ(value, 0) << "command " << dialogCommand;
    }
    EXPECT_EQ(dialog.asked.size(), 3u);
}

// A packed library's instrument reads its resource data files from inside
// the library's resource container, in init and queued alike; a data file
// of the container that is empty reads as an empty file.
TEST_F(ScriptMidiFile, ResourceDataFilesAreReadFromInsideThePackedContainer)
{
    std::filesystem::create_directories(folder.path() / "Packing/Resources/data");
    folder.write("Packing/Resources/data/res.qza", "%res\n4\n5\n");
    folder.write("Packing/Resources/data/late.qza", "%late\n6\n");
    folder.write("Packing/Resources/data/hollow.qza", "");
    resources::PackReport report;
    ASSERT_TRUE(resources::PackResourceContainer(folder.path() / "Lib_RC.qzr", folder.path() / "Packing/Resources",
                                                 report))
        << report.Text();
    std::filesystem::remove_all(folder.path() / "Packing");
    BPath inner;
    inner.AddElement(resources::kRootFolder, kPathFolder);
    BPath packed;
    ASSERT_TRUE(packed.MakeMonolithPath(BPath::FromFileSystemPath(folder.path() / "Lib_RC.qzr"), inner));
    program->resourceFolders = {program->resourcesPath, packed};
    Compile({{0, "on init\npgs_create_key(GO, 1)\ndeclare %res[2]\ndeclare %late[1]\ndeclare %hollow[1] := (3)\n"
                 "load_array(%res, 2)\nload_array(%hollow, 2)\nend on\n"
                 "on note\npgs_set_key_val(GO, 0, 1)\nend on\n"
                 "on pgs_changed\nload_array(%late, 2)\nend on\n"}});
    int32_t value = 0;
    ASSERT_TRUE(Script(0)->ReadIntByName("%res", 1, value));
    EXPECT_EQ(value, 5);
    ASSERT_TRUE(Script(0)->ReadIntByName("%hollow", 0, value));
    EXPECT_EQ(value, 3) << "an empty file leaves the array";
    PlayNote();
    engine->GetNotificationQueue()->Drain();
    ASSERT_TRUE(Script(0)->ReadIntByName("%late", 0, value));
    EXPECT_EQ(value, 6);
}

// A load in init restores the array's stored value first and keeps the
// array from then on: after a recompile the file that is gone leaves the
// values it gave, and a file that is back gives its own.
TEST_F(ScriptMidiFile, ALoadInInitKeepsTheArrayAndAFailedLoadLeavesTheStoredValues)
{
    std::filesystem::create_directories(instrumentFolder / "Data");
    folder.write("Strings/Data/kept.qza", "%kept\n5\n6\n");
    const std::string text = "on init\ndeclare %kept[3] := (1, 1, 1)\nload_array(%kept, 1)\nend on\n";
    auto values = [&] {
        std::vector<int32_t> out(3);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_TRUE(Script(0)->ReadIntByName("%kept", i, out[size_t(i)]));
        return out;
    };
    Compile({{0, text}});
    EXPECT_EQ(values(), (std::vector<int32_t>{5, 6, 0}));
    std::filesystem::remove(instrumentFolder / "Data" / "kept.qza");
    Compile({{0, text}});
    EXPECT_EQ(values(), (std::vector<int32_t>{5, 6, 0})) << "the stored values stay";
    folder.write("Strings/Data/kept.qza", "%kept\n8\n");
    Compile({{0, text}});
    EXPECT_EQ(values(), (std::vector<int32_t>{8, 0, 0})) << "the file's values replace the stored ones";
}


// Export areas through a script: area 0 takes the name and bounds put in
// order and answers the first event in it that a file cannot hold; copies
// and the count keep the others.
TEST_F(ScriptMidiFile, ExportAreasTakeTheirBoundsInOrderAndAnswerTheFirstEventAFileCannotHold)
{
    Compile({{0, "on init\ndeclare $ok\ndeclare $odd\ndeclare $bad\ndeclare $tail\n"
                 "load_midi_file(\"song.mid\")\nmf_set_buffer_size(10)\n"
                 "mf_set_num_export_areas(3)\n"
                 "$ok := mf_set_export_area(\"verse\", 2000, 0, 1, 0)\n"
                 "mf_copy_export_area(2)\n"
                 "$odd := mf_insert_event(0, 100, 80, 1, 2)\n"
                 "$bad := mf_set_export_area(\"chorus\", -1, -1, -1, -1)\n"
                 "$tail := mf_set_export_area(\"tail\", 200, -1, 1, 5)\nend on\n"}});
    EXPECT_EQ(Read(0, "$ok"), 0);
    EXPECT_GT(Read(0, "$odd"), 0);
    EXPECT_EQ(Read(0, "$bad"), Read(0, "$odd")) << "a command below 128 is no channel message";
    EXPECT_EQ(Read(0, "$tail"), 0) << "the odd event lies before the area and on another track";
    using Area = std::tuple<std::string, int32_t, int32_t, int32_t, int32_t>;
    auto areas = [&] {
        std::vector<Area> out;
        for (const BMidiSequenceArea& a : Midi().areas)
            out.emplace_back(a.name.c_str(), a.bounds[0], a.bounds[1], a.bounds[2], a.bounds[3]);
        return out;
    };
    const std::vector<Area> expected{
        {"tail", 200, -1, 1, 5}, {"Untitled", -1, -1, -1, -1}, {"verse", 0, 2000, 0, 1}};
    EXPECT_EQ(areas(), expected);

    Compile({{0, "on init\nmf_set_num_export_areas(0)\nmf_copy_export_area(1)\nend on\n"}});
    EXPECT_EQ(areas(), (std::vector<Area>{{"tail", 200, -1, 1, 5}})) << "one area is left";
}


// mf_insert_file: in init at once, elsewhere at the drain; beside the
// events (mode 2), in place of those in the file's span (1), in place of
// every event (0, also what a mode it does not know warns and becomes).
TEST_F(ScriptMidiFile, InsertedFilesMoveTracksAndPositionsAndReplaceAllTheSpanOrNothing)
{
    Compile({{0, "on init\nload_midi_file(\"song.mid\")\nmf_insert_file(\"song.mid\", 2, 4000, 2)\nend on\n"
                 "on note\nmf_insert_file(\"song.mid\", 0, 100, 1)\nend on\n"
                 "on release\nmf_insert_file(\"song.mid\", 5, -50, 7)\nend on\n"}});
    const std::vector<EventFields> merged{{0, 0, 144, 60, 100, 960},     {240, 1, 176, 7, 100, -1},
                                          {480, 0, 144, 64, 90, 960},    {4000, 2, 144, 60, 100, 960},
                                          {4240, 3, 176, 7, 100, -1},    {4480, 2, 144, 64, 90, 960}};
    EXPECT_EQ(EventsOf(Midi()), merged);

    engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
    rendered_output::RenderLeft(*engine, 441, kHostFrames);
    EXPECT_EQ(EventsOf(Midi()), merged) << "nothing changes before the drain";
    engine->GetNotificationQueue()->Drain();
    const std::vector<EventFields> spanReplaced{{100, 0, 144, 60, 100, 960},  {340, 1, 176, 7, 100, -1},
                                                {580, 0, 144, 64, 90, 960},   {4000, 2, 144, 60, 100, 960},
                                                {4240, 3, 176, 7, 100, -1},   {4480, 2, 144, 64, 90, 960}};
    EXPECT_EQ(EventsOf(Midi()), spanReplaced);
    for (const BMidiEvent* e : Midi().storage->events)
        EXPECT_EQ(Midi().FindEventById(e->id), e) << "every event is found by its id";

    TakeStatus();
    engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
    rendered_output::RenderLeft(*engine, 441, kHostFrames);
    EXPECT_NE(TakeStatus().find("mf_insert_file(): mode not valid"), std::string::npos);
    engine->GetNotificationQueue()->Drain();
    const std::vector<EventFields> replaced{
        {0, 5, 144, 60, 100, 960}, {240, 6, 176, 7, 100, -1}, {480, 5, 144, 64, 90, 960}};
    EXPECT_EQ(EventsOf(Midi()), replaced);
    EXPECT_EQ(Midi().storage->ids.size(), 3u);
}


// The multi's reset_engine and unload_slot wait for the drain; the
// instrument keeps sounding until then and is silent, its slot empty,
// after it. Each answers async_complete.
TEST_F(ScriptKeyboardStorage, TheMultisUnloadSlotEmptiesTheSlotAtTheDrainAndResetEngineAnswers)
{
    BParScriptSlots& slots = engine->GetRack()->GetScriptSlots();
    slots.Get(0)->text = "on init\ndeclare $done\ndeclare %status[2]\nend on\n"
                         "on midi_in\nif ($MIDI_COMMAND = 144 and $MIDI_BYTE_1 = 70)\n"
                         "reset_engine(-1)\nunload_slot(0)\nend if\nend on\n"
                         "on async_complete\n%status[$done] := $OV_ASYNC_EXIT_STATUS\ninc($done)\nend on\n";
    engine->RefreshMultiScripts(0b1);
    BScriptParser* multi = engine->GetRack()->GetScriptEngine(0);
    ASSERT_NE(multi, nullptr);
    ASSERT_EQ(multi->GetErrorText(), "");
    auto heardPeak = [&](int32_t frames) {
        engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
        const std::vector<float> out = rendered_output::RenderLeft(*engine, 4410, frames);
        engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
        rendered_output::RenderLeft(*engine, 4410, frames);
        return rendered_output::Peak(out, 441);
    };
    engine->QueueMidiEvent(0x90, 70, 100, 0, 0);
    engine->QueueMidiEvent(0x80, 70, 0, 0, 17);
    rendered_output::RenderLeft(*engine, 441, kHostFrames);
    EXPECT_EQ(engine->GetScriptBridge().GetAsyncCommands().GetPendingCount(), 2u);
    EXPECT_GT(heardPeak(17), 0.1f) << "the slot sounds until the drain";

    engine->GetNotificationQueue()->Drain();
    int32_t done = 0;
    ASSERT_TRUE(engine->GetRack()->GetScriptEngine(0)->ReadIntByName("$done", 0, done));
    EXPECT_EQ(done, 2);
    for (int32_t i = 0; i < 2; ++i) {
        int32_t status = 0;
        ASSERT_TRUE(engine->GetRack()->GetScriptEngine(0)->ReadIntByName("%status", i, status));
        EXPECT_EQ(status, 1) << "command " << i;
    }
    EXPECT_EQ(engine->GetRack()->GetProgram(0), nullptr);
    program = nullptr;
    zone = nullptr;
    for (const int32_t frames : {1, 17, 33, 441})
        EXPECT_EQ(heardPeak(frames), 0.0f) << "buffers of " << frames;
}


// What the readers find reaches the status line and no box: a longer file
// loads its first values and says so; a string file larger than its array
// can hold is refused unread and the array keeps its text; a saved element
// holding a line feed is written as the format has it, with a warning; an
// instrument without a folder names no file for mode 1 and says why.
TEST_F(ScriptMidiFile, ArrayFileFindingsReachTheStatusLineAndStringReadsAreBounded)
{
    ShownMessages shown;
    std::filesystem::create_directories(instrumentFolder / "Data");
    folder.write("Strings/Data/long.qza", "%long\n1\n2\n3\n4\n");
    folder.write("Strings/Data/big.qza", "!big\n" + std::string(2000, 'x') + "\n");
    Compile({{0, "on init\ndeclare %long[2]\nload_array(%long, 1)\nend on\n"}});
    int32_t value = 0;
    ASSERT_TRUE(Script(0)->ReadIntByName("%long", 1, value));
    EXPECT_EQ(value, 2);
    const auto statusHas = [&](const char* text) {
        const std::string status = TakeStatus();
        EXPECT_NE(status.find(text), std::string::npos) << status;
    };
    statusHas("The array you load is bigger than the destination array!");

    Compile({{0, "on init\npgs_create_key(GO, 1)\ndeclare !big[2]\n!big[0] := \"kept\"\nload_array(!big, 1)\n"
                 "declare !lines[2]\nend on\non note\npgs_set_key_val(GO, 0, 1)\nend on\n"
                 "on pgs_changed\nsave_array(!lines, 1)\nend on\n"}});
    std::string text;
    ASSERT_TRUE(Script(0)->ReadTextByName("!big", 0, text));
    EXPECT_EQ(text, "kept");
    statusHas("The array you load is bigger than the destination array!");
    ASSERT_TRUE(Script(0)->ReplaceStringArrayValues("!lines", {"a\nb", "c"}));
    PlayNote();
    engine->GetNotificationQueue()->Drain();
    EXPECT_EQ(folder.read("Strings/Data/lines.qza"), "!lines\na\nb\nc\n");
    EXPECT_EQ(TakeStatus(), "!lines: an element holding a line feed is read back as two elements");

    // Without a resource folder there is no Data folder, though the
    // instrument's own folder exists.
    program->resourcesPath = BPath();
    Compile({{0, "on init\ndeclare %none[2] := (3, 4)\nload_array(%none, 1)\nend on\n"}});
    ASSERT_TRUE(Script(0)->ReadIntByName("%none", 1, value));
    EXPECT_EQ(value, 4);
    EXPECT_EQ(TakeStatus(), "No resource container path defined!");
    EXPECT_TRUE(shown.texts.empty());
}


// The file save_midi_file writes as the bytes of its format: a conductor
// track (the generator's name), then one track per track number, running
// status, the notes' offs with their velocity, 960 ticks a quarter.
std::string SavedTake()
{
    const std::string generator = "MIDI file generated by Orvelle Tessaro";
    const std::string conductor =
        Bytes({0x00, 0xFF, 0x03, int(generator.size())}) + generator + Bytes({0x00, 0xFF, 0x2F, 0x00});
    const std::string end = Bytes({0x00, 0xFF, 0x2F, 0x00});
    return Chunk("MThd", Number(1, 2) + Number(4, 2) + Number(960, 2)) + Chunk("MTrk", conductor) +
           Chunk("MTrk", Bytes({0x64, 0x90, 60, 90, 0x78, 0x80, 60, 90}) + end) +
           Chunk("MTrk", Bytes({0x82, 0x54, 0x90, 62, 91, 0x78, 0x80, 62, 91}) + end) +
           Chunk("MTrk", Bytes({0x84, 0x44, 0x90, 64, 92, 0x78, 0x80, 64, 92, 0x00, 0xB0, 7, 100}) + end);
}

// Three notes played through the host's render entry each put an event on
// their own track (the third a controller beside it); the script saves,
// clears and loads its events again, and the next note reads each track's
// first event back where it was, at every host buffer length.
TEST_F(ScriptMidiFile, EventsSavedClearedAndLoadedAgainComeBackOnTheirOwnTracks)
{
    const std::string script = "on init\n"
                               "declare $n\ndeclare $id\ndeclare $t\ndeclare $tracks\n"
                               "declare %note[3]\ndeclare %length[3]\ndeclare %velocity[3]\n"
                               "mf_reset()\nmf_set_buffer_size(8)\n"
                               "end on\n"
                               "on note\n"
                               "if ($n < 3)\n"
                               "  $id := mf_insert_event($n, 100 + $n * 240, 144, $EVENT_NOTE, 90 + $n)\n"
                               "  mf_set_event_par($id, 24, 120)\n"
                               "  if ($n = 2)\n"
                               "    $id := mf_insert_event(2, 700, 176, 7, 100)\n"
                               "    save_midi_file(\"take.mid\")\n"
                               "    mf_reset()\n"
                               "    load_midi_file(\"take.mid\")\n"
                               "  end if\n"
                               "else\n"
                               "  $t := 0\n"
                               "  while ($t < 3)\n"
                               "    mf_get_first($t)\n"
                               "    %note[$t] := mf_get_byte_one()\n"
                               "    %velocity[$t] := mf_get_byte_two()\n"
                               "    %length[$t] := mf_get_note_length()\n"
                               "    inc($t)\n"
                               "  end while\n"
                               "  $tracks := mf_get_num_tracks()\n"
                               "end if\n"
                               "inc($n)\n"
                               "end on\n";
    const std::vector<EventFields> loaded{
        {100, 0, 144, 60, 90, 120}, {340, 1, 144, 62, 91, 120}, {580, 2, 144, 64, 92, 120}, {700, 2, 176, 7, 100, -1}};
    for (const int32_t frames : {1, 17, 33, 100, 441}) {
        SCOPED_TRACE(frames);
        std::filesystem::remove(instrumentFolder / "take.mid");
        Compile({{0, script}});
        // A note's on and off in one buffer.
        const auto play = [&](int32_t key) {
            engine->QueueMidiEvent(0x90, key, 100, 0, 0);
            engine->QueueMidiEvent(0x80, key, 0, 0, 0);
            rendered_output::RenderLeft(*engine, 441, frames);
        };
        for (const int32_t key : {60, 62, 64})
            play(key);
        EXPECT_EQ(Midi().storage->events.size(), 4u) << "nothing is saved or cleared before the drain";

        engine_test::RenderingAudioThread audio(*engine);
        audio.WaitForBlocks(2);
        engine->GetNotificationQueue()->Drain();
        audio.Stop();
        EXPECT_EQ(folder.read("Strings/take.mid"), SavedTake());
        EXPECT_EQ(EventsOf(Midi()), loaded);
        EXPECT_EQ(Midi().GetExportAreaName(0), "take.mid") << "named after the file it loaded";

        play(67);
        EXPECT_EQ(Read(0, "$tracks"), 3);
        const int32_t notes[] = {60, 62, 64};
        for (int32_t t = 0; t < 3; ++t) {
            SCOPED_TRACE(t);
            int32_t note = 0, velocity = 0, length = 0;
            ASSERT_TRUE(Script(0)->ReadIntByName("%note", t, note));
            ASSERT_TRUE(Script(0)->ReadIntByName("%velocity", t, velocity));
            ASSERT_TRUE(Script(0)->ReadIntByName("%length", t, length));
            EXPECT_EQ(note, notes[t]);
            EXPECT_EQ(velocity, 90 + t);
            EXPECT_EQ(length, 120);
        }
    }
}

// Notes the audio thread plays add events to the script's object while
// the drain's thread saves it again and again: every save takes the events
// between two blocks, and the last holds each note the script heard.
TEST_F(ScriptMidiFile, SavesBesideTheAudioThreadsInsertsTakeTheEventsWhole)
{
    Compile({{0, "on init\ndeclare $n\ndeclare $id\nmf_set_buffer_size(100)\nend on\n"
                 "on note\n$id := mf_insert_event($n, $n * 10, 144, $EVENT_NOTE, 100)\ninc($n)\nend on\n"}});
    BScriptBridge& bridge = engine->GetScriptBridge();
    BKeyboardEventQueue& keyboard = engine->GetRenderState().keyboardQueue;
    constexpr int32_t kNotes = 40;
    {
        engine_test::RenderingAudioThread audio(*engine);
        for (int32_t i = 0; i < kNotes; ++i) {
            ASSERT_TRUE(keyboard.Post(0, 60 + i % 12, 100));
            ASSERT_TRUE(keyboard.Post(0, 60 + i % 12, 0));
            ASSERT_TRUE(bridge.SaveScriptMidiFile(program->GetProgramIndex(), "take.mid")) << i;
        }
        audio.WaitForBlocks(2);
        ASSERT_TRUE(bridge.SaveScriptMidiFile(program->GetProgramIndex(), "take.mid"));
        audio.Stop();
    }
    EXPECT_EQ(Read(0, "$n"), kNotes);
    BMidiObject saved(program->GetMidiObject()->listAllocator);
    std::string error;
    ASSERT_TRUE(saved.LoadStandardMidiFile(instrumentFolder / "take.mid", nullptr, error)) << error;
    ASSERT_EQ(saved.storage->events.size(), size_t(kNotes));
    EXPECT_EQ(EventsOf(saved), EventsOf(Midi()));
}

// Mode 1's Data folder: the library's when the instrument belongs to an
// installed one, else the one beside its resource folder; with neither the
// load fails with the status line's reason and the array keeps its values.
// A save makes the library's Data folder.
TEST_F(ScriptMidiFile, ArrayFilesNamedAfterTheArrayLieInTheLibrarysOrTheResourceFoldersDataFolder)
{
    FolderTestEnvironment environment;
    RefreshLibraryRegistry(true);
    const std::filesystem::path library = folder.path() / "Strings Library";
    std::filesystem::create_directories(library / "Data");
    std::filesystem::create_directories(instrumentFolder / "Data");
    ASSERT_TRUE(AddUserLibrary(0x0104, "", "Strings", BPath::FromFileSystemPath(library, true)));
    folder.write("Strings Library/Data/lvl.qza", "%lvl\n1\n");
    folder.write("Strings/Data/lvl.qza", "%lvl\n2\n");
    const BPath resources = program->resourcesPath;
    struct Case {
        const char* what;
        uint32_t libraryId;
        bool withResources;
        int32_t value;
        const char* status;
    };
    const Case cases[] = {
        {"a library instrument", 0x0104, true, 1, ""},
        {"a library instrument without resources", 0x0104, false, 1, ""},
        {"no library", 0, true, 2, ""},
        {"a library not installed", 0x0999, true, 2, ""},
        // The array keeps what the last load gave it.
        {"neither", 0, false, 2, "No resource container path defined!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program->libraryID = c.libraryId;
        program->resourcesPath = c.withResources ? resources : BPath();
        TakeStatus();
        Compile({{0, "on init\ndeclare %lvl[1] := (9)\nload_array(%lvl, 1)\nend on\n"}});
        EXPECT_EQ(Read(0, "%lvl"), c.value);
        EXPECT_EQ(TakeStatus(), c.status);
    }

    std::filesystem::remove_all(library / "Data");
    program->libraryID = 0x0104;
    Compile({{0, "on init\npgs_create_key(GO, 1)\ndeclare %levels[2] := (5, -6)\nend on\n"
                 "on note\npgs_set_key_val(GO, 0, 1)\nend on\n"
                 "on pgs_changed\nsave_array(%levels, 1)\nend on\n"}});
    PlayNote();
    engine->GetNotificationQueue()->Drain();
    EXPECT_EQ(folder.read("Strings Library/Data/levels.qza"), "%levels\n5\n-6\n");
    EXPECT_FALSE(std::filesystem::exists(instrumentFolder / "Data" / "levels.qza"));
    program->libraryID = 0;
    ClearLibraryRegistry();
}

// A file selector's folder and file are the instrument's own or none: a
// path that climbs out, a system folder, a link out or a missing file is
// refused with its warning and leaves the selector as it was. The help text
// set by parameter reads back in init, and only there.
TEST_F(ScriptMidiFile, AFileSelectorTakesOnlyTheInstrumentsFoldersAndItsHelpReadsBackInInit)
{
    std::filesystem::create_directories(instrumentFolder / "Songs");
    std::filesystem::create_directories(folder.path() / "Elsewhere");
    std::filesystem::create_symlink(folder.path() / "Elsewhere", instrumentFolder / "Out");
    const std::string strings = instrumentFolder.string();
    const char* kBaseRefused = "$CONTROL_PAR_BASEPATH: the folder lies outside the instrument's folders!";
    const char* kFileRefused = "$CONTROL_PAR_FILEPATH: file does not exist!";
    constexpr int32_t kFileSelectorKind = 11;
    constexpr int32_t kKnobKind = 2;
    struct Case {
        std::string base;
        std::string file;
        std::string keptBase; // what the selector holds afterwards
        std::string keptFile;
        std::string keptName;
        const char* status;
    };
    const Case cases[] = {
        {strings + "/Songs", strings + "/song.mid", strings + "/Songs", strings + "/song.mid", "song.mid", ""},
        {strings, "song.mid", strings, "song.mid", "song.mid", ""},
        {strings + "/Resources", "", strings + "/Resources", "", "", ""},
        {strings + "/..", "", "", "", "", kBaseRefused},
        {"/etc", "", "", "", "", kBaseRefused},
        {strings + "/Out", "", "", "", "", kBaseRefused},
        {"", "/etc/hostname", "", "", "", kFileRefused},
        {"", strings + "/../outside.mid", "", "", "", kFileRefused},
        {"", strings + "/link.mid", "", "", "", kFileRefused},
        {"", strings + "/nothing.mid", "", "", "", kFileRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base + " | " + c.file);
        std::string text = "on init\ndeclare ui_file_selector $fs\ndeclare $id\n$id := get_ui_id($fs)\n"
                           "declare @base\ndeclare @file\n";
        if (!c.base.empty())
            text += "set_control_par_str($id, $CONTROL_PAR_BASEPATH, \"" + c.base + "\")\n";
        if (!c.file.empty())
            text += "set_control_par_str($id, $CONTROL_PAR_FILEPATH, \"" + c.file + "\")\n";
        text += "@base := get_control_par_str($id, $CONTROL_PAR_BASEPATH)\n"
                "@file := get_control_par_str($id, $CONTROL_PAR_FILEPATH)\nend on\n";
        TakeStatus();
        Compile({{0, text}});
        EXPECT_EQ(Text(0, "@base"), c.keptBase);
        EXPECT_EQ(Text(0, "@file"), c.keptFile);
        const auto* selector =
            static_cast<const BScriptParser::UIFileSelectorControl*>(Script(0)->GetControl(kFileSelectorKind, 0));
        ASSERT_NE(selector, nullptr);
        EXPECT_EQ(std::string(selector->fileName.c_str()), c.keptName);
        EXPECT_EQ(std::string(selector->fileStem.c_str()), c.keptName.empty() ? "" : "song");
        const std::string status = TakeStatus();
        if (c.status[0] != '\0')
            EXPECT_NE(status.find(c.status), std::string::npos) << status;
        else
            EXPECT_EQ(status, "");
    }

    Compile({{0, "on init\npgs_create_key(GO, 1)\ndeclare ui_knob $k (0, 10, 1)\ndeclare $id\n$id := get_ui_id($k)\n"
                 "declare @help\nset_control_par_str($id, $CONTROL_PAR_HELP, \"first\")\n"
                 "set_control_par_str($id, $CONTROL_PAR_HELP, \"Turns the tone\")\n"
                 "@help := get_control_par_str($id, $CONTROL_PAR_HELP)\nend on\n"
                 "on note\npgs_set_key_val(GO, 0, 1)\nend on\n"
                 "on pgs_changed\n@help := get_control_par_str($id, $CONTROL_PAR_HELP)\n"
                 "set_control_par_str($id, $CONTROL_PAR_HELP, \"late\")\nend on\n"}});
    EXPECT_EQ(Text(0, "@help"), "Turns the tone");
    std::string help;
    EXPECT_TRUE(engine->FindScriptControlHelp(program->GetProgramIndex(), 0, 0, kKnobKind, help));
    EXPECT_EQ(help, "Turns the tone");
    PlayNote();
    EXPECT_EQ(Text(0, "@help"), "") << "read outside init";
    EXPECT_NE(TakeStatus().find("set_control_help(): only allowed in the init callback!"), std::string::npos);
    EXPECT_TRUE(engine->FindScriptControlHelp(program->GetProgramIndex(), 0, 0, kKnobKind, help));
    EXPECT_EQ(help, "Turns the tone") << "set outside init";
}

// get_folder's four folders, each ending in a separator, read in init and
// again while notes play: the instrument's, the script's base (the user's
// documents outside a library), the common files and the installation;
// another kind is empty.
TEST_F(ScriptMidiFile, GetFolderNamesTheInstrumentsTheBaseTheCommonAndTheInstallationFolders)
{
    BAppSettings::Get().installFolderSlashText = "/opt/tessaro";
    const auto slashed = [](const BPath& path) {
        const std::string folder = path.ToFileSystemPath().generic_string();
        return folder.back() == '/' ? folder : folder + "/";
    };
    Compile({{0, "on init\n"
                 "declare @patch\ndeclare @base\ndeclare @common\ndeclare @install\ndeclare @other\ndeclare @late\n"
                 "@patch := get_folder($GET_FOLDER_PATCH_DIR)\n"
                 "@base := get_folder($GET_FOLDER_LIBRARY_DIR)\n"
                 "@common := get_folder($GET_FOLDER_FACTORY_DIR)\n"
                 "@install := get_folder($GET_FOLDER_INSTALL_DIR)\n"
                 "@other := get_folder(7)\n"
                 "end on\n"
                 "on note\n@late := get_folder($GET_FOLDER_PATCH_DIR) & \"song.mid\"\nend on\n"}});
    const auto text = [&](const char* name) {
        std::string value;
        EXPECT_TRUE(Script(0)->ReadTextByName(name, 0, value)) << name;
        return value;
    };
    EXPECT_EQ(text("@patch"), instrumentFolder.generic_string() + "/");
    EXPECT_EQ(text("@base"), slashed(GetDocumentsFolder()));
    EXPECT_EQ(text("@common"), slashed(GetCommonFilesFolder()));
    EXPECT_EQ(text("@install"), "/opt/tessaro/");
    EXPECT_EQ(text("@other"), "");
    for (const int32_t frames : {1, 17, 441}) {
        engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
        engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
        rendered_output::RenderLeft(*engine, 441, frames);
        EXPECT_EQ(text("@late"), (instrumentFolder / "song.mid").generic_string()) << frames;
    }
    BAppSettings::Get().installFolderSlashText.clear();
}

} // namespace script_keyboard_storage_test
