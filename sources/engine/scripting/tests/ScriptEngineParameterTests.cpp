// The engine-parameter built-ins as an instrument's script runs them: texts
// compiled into a hosted rack's instrument, driven by MIDI through the host's
// buffer entry, the changes measured in the rendered audio and in the
// instrument's model; load_ir_sample's file heard through the convolution.

#include "engine/core/BEngineNotificationQueue.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/editing/EffectSlotEdits.h"
#include "formats/files/BAppSettings.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParFXInsertKinds.h"
#include "engine/scripting/tests/ScriptedGroupTest.h"
#include "engine/processing/tests/RenderedOutput.h"
#include "engine/processing/tests/RenderingAudioThread.h"
#include "engine/scripting/BScriptBridge.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "script/BScriptParser.h"
#include "script/ScriptStatusText.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace script_engine_parameter_test {

using sample_signals::Signal;

// Frame counts below follow from this rate: 4410 frames are 0.1 s and 13230 are 0.3 s. Tests that
// run at 48 kHz use 4800 and 14400, or take a tenth of the rate, so that a window covers the same
// time.
constexpr double kRate = 44100.0;

// The sine's one channel is copied into both channels of the zone's sample, so reading channel 0
// of the output is enough to measure it. Three seconds give 132300 frames, longer than the
// stretches the tests render from one note.
Signal Tone(double frequency, double seconds, double level = 0.3)
{
    return Signal(2, sample_signals::Sine(int64_t(kRate * seconds), kRate, frequency, level)[0]);
}

// Amplitude ratio to decibels: 0.25 gives about -12.04 and 1 gives 0. The gain must be above zero,
// as log10 of 0 is minus infinity and no tolerance would match it.
double Db(double gain)
{
    return 20.0 * std::log10(gain);
}

// Tests call Make (or MakeHostedGroup) first, since rack_, host_ and program_ are used by
// everything after it. Then a script is compiled, events are posted, and Render carries them to
// the callbacks; script variables are read by name once that is done.
class ScriptEngineParameters : public engine_test::ScriptedGroupTest {
protected:
    // An ASSERT in here leaves this helper but not the test that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE. The key zone table is rebuilt after the zone is added, so
    // that a note played later finds it.
    void Make(double toneHz)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(float(kRate)));
        ASSERT_NE(AddZone(Tone(toneHz, 3.0)), nullptr);
        program_->RebuildKeyZoneTable();
    }

    // The queue's drain as the UI thread runs it, with the host between buffers.
    void DrainAsyncCommands()
    {
        // Tests using this helper render on their own thread, so no buffer is under way and the
        // task queue is told so before the drain. The test with a separate rendering thread calls
        // Drain alone instead.
        rack_->GetAudioTaskQueue().MarkStopped();
        rack_->GetNotificationQueue()->Drain();
    }

    // Posts a control change on MIDI channel 1 (status 0xB0). Posting alone runs no callback: the
    // script hears it in the next Render, at frame offset of the first buffer, so the offset must
    // lie below the buffer length.
    void Controller(uint32_t offset, uint8_t number, uint8_t value)
    {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(offset, 0, 0xB0, number, value));
    }

    // Gives the engine value for a position of 0 to 1. Scripts write the same position in
    // millionths, so 250000 in a script is compared with FromPosition(id, 0.25f) in the model or
    // the audio.
    static float FromPosition(int32_t id, float position)
    {
        return ParameterDescriptorTable::Get(id).FromNormalized(position);
    }
};

// The parameter is the host's buffer length in frames. Each test passes it to Render, so the same
// measurements must hold however the rendered stretch is cut up.
class ScriptEngineParametersHeard : public ScriptEngineParameters,
                                    public ::testing::WithParamInterface<uint32_t> {};

// A controller's callback turns group 0's volume to 0.25 and its tune to
// 0.75 while a 1 kHz note is held (its on and off in one buffer a second
// later): the level falls by the volume's gain and the pitch rises by the
// tune's ratio; both hold across a device rate change.
TEST_P(ScriptEngineParametersHeard, GroupVolumeAndTuneMoveWhatIsHeard)
{
    const uint32_t length = GetParam();
    ASSERT_NO_FATAL_FAILURE(Make(1000.0));
    // The variables are declared in init so that the test can read them by name after rendering.
    // Each value is read back in the same callback that set it, which shows the write had reached
    // the model before the callback ended.
    CompileScript("on init\ndeclare $vol\ndeclare $tune\nend on\n"
            "on controller\n"
            "set_engine_par($ENGINE_PAR_VOLUME, 250000, 0, -1, -1)\n"
            "set_engine_par($ENGINE_PAR_TUNE, 750000, 0, -1, -1)\n"
            "$vol := get_engine_par($ENGINE_PAR_VOLUME, 0, -1, -1)\n"
            "$tune := get_engine_par($ENGINE_PAR_TUNE, 0, -1, -1)\n"
            "end on\n");
    NoteOn(0);
    const Signal before = Render(13230, length);
    // The first 0.1 s is left out, so the note's start is not measured; the 0.2 s after it holds
    // 200 periods of the 1 kHz tone. The same window is used after the controller, which leaves
    // out the change itself.
    const double levelBefore = sample_signals::RmsDb(before[0], 4410, 13230);
    const double pitchBefore = rendered_output::Frequency(before[0], kRate, 4410, 13230);
    // The callback does not test the controller's number, so any number and value would run it.
    Controller(0, 20, 1);
    const Signal after = Render(13230, length);
    EXPECT_EQ(Read("$vol"), 250000);
    EXPECT_EQ(Read("$tune"), 750000);

    const float gain = FromPosition(411, 0.25f);
    // The tune's value counts octaves, so exp2 makes it a frequency ratio: 0 leaves the 1 kHz tone
    // as it is and 1 would double it.
    const double ratio = std::exp2(FromPosition(413, 0.5f));
    EXPECT_NEAR(Group().volume, gain, 1e-6f);
    EXPECT_NEAR(pitchBefore, 1000.0, 1.0);
    // The level is compared with the same note before the change, so velocity, tone level and
    // other fixed gains cancel and the volume's own gain is left.
    EXPECT_NEAR(sample_signals::RmsDb(after[0], 4410, 13230) - levelBefore, Db(gain), 0.3);
    EXPECT_NEAR(rendered_output::Frequency(after[0], kRate, 4410, 13230), 1000.0 * ratio, 2.0);

    // The note ends and starts again in one buffer at the new rate.
    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(48000.0f));
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    // The new note starts one frame after the old one ends, so the order of the two does not
    // depend on how events at the same frame are sorted. A buffer of one frame has no frame 1,
    // hence the fallback to 0.
    NoteOn(length > 1 ? 1 : 0);
    const Signal later = Render(14400, length);
    EXPECT_NEAR(rendered_output::Frequency(later[0], 48000.0, 4800, 14400), 1000.0 * ratio, 2.0);
    // The reference was measured at 44.1 kHz and this at 48 kHz, so the tolerance is wider than
    // the 0.3 dB used above within one rate.
    EXPECT_NEAR(sample_signals::RmsDb(later[0], 4800, 14400) - levelBefore, Db(gain), 0.5);
}

// A low-pass filter in group 0's first slot opened fully, then closed to
// 0.1 by a controller's callback: a 5 kHz tone falls by far more than 12 dB;
// the instrument's insert slot 0 (a stereo spread) has its output gain set
// to 0.25 and the tone falls by that gain.
TEST_P(ScriptEngineParametersHeard, FilterCutoffAndAnInsertSlotsOutputGainMoveWhatIsHeard)
{
    const uint32_t length = GetParam();
    ASSERT_NO_FATAL_FAILURE(Make(5000.0));
    // The slot's block is filled in directly, which changes the model alone. The rebuild calls
    // further down carry it to what sounds, so they must come after the last field is set and
    // before the note starts.
    BParFX* filter = Group().insertEffects.ResetSlot(0);
    ASSERT_NE(filter, nullptr);
    filter->effectType = BParFX::kFilter;
    filter->filter.filterType = 6; // two-pole low-pass
    filter->filter.values[BParFXFilter::Cutoff] = 1.0f;
    BParFX* spread = program_->GetMainBus().effects.ResetSlot(0);
    ASSERT_NE(spread, nullptr);
    spread->effectType = BParFX::kStereoSpread;
    spread->outputLevel = 1.0f;
    Group().RebuildModulation(true, false, false, true);
    program_->RecreateEffectInChain(false, false, true, -1, false);
    // Without an effect that really sounds on the main bus, a changed output level could show in
    // the model and still not be heard, so its presence is checked before the levels are measured.
    ASSERT_NE(SoundingMainBusEffect(), nullptr);
    // Controller 20 closes the filter and any other number takes the else branch to the insert's
    // gain. Group 0 with slot 0 addresses the group's filter; group -1 with $OV_INSERT_BUS
    // addresses the instrument's insert slot 0.
    CompileScript("on init\ndeclare $cut\ndeclare $gain\nend on\n"
            "on controller\n"
            "if ($CC_NUM = 20)\n"
            "set_engine_par($ENGINE_PAR_CUTOFF, 100000, 0, 0, -1)\n"
            "$cut := get_engine_par($ENGINE_PAR_CUTOFF, 0, 0, -1)\n"
            "else\n"
            "set_engine_par($ENGINE_PAR_INSERT_EFFECT_OUTPUT_GAIN, 250000, -1, 0, $OV_INSERT_BUS)\n"
            "$gain := get_engine_par($ENGINE_PAR_INSERT_EFFECT_OUTPUT_GAIN, -1, 0, $OV_INSERT_BUS)\n"
            "end if\n"
            "end on\n");
    NoteOn(0);
    const double open = sample_signals::RmsDb(Render(13230, length)[0], 4410, 13230);
    // The gain is moved first, while the filter is still open, so the fall from open to quieter is
    // the gain's alone. The cutoff is then measured against quieter, which already holds that
    // gain.
    Controller(0, 21, 1);
    const double quieter = sample_signals::RmsDb(Render(13230, length)[0], 4410, 13230);
    EXPECT_EQ(Read("$gain"), 250000);
    EXPECT_NEAR(program_->GetMainBus().effects.Get(0)->outputLevel, FromPosition(21, 0.25f), 1e-6f);
    EXPECT_NEAR(quieter - open, Db(FromPosition(21, 0.25f)), 0.3);

    Controller(0, 20, 1);
    const double closed = sample_signals::RmsDb(Render(13230, length)[0], 4410, 13230);
    EXPECT_EQ(Read("$cut"), 100000);
    EXPECT_NEAR(Group().insertEffects.Get(0)->filter.values[BParFXFilter::Cutoff], 0.1f, 1e-6f);
    // An upper bound is enough here: the exact loss at 5 kHz depends on the filter's curve, while
    // a cutoff that did not reach the sound would leave the difference near 0 dB.
    EXPECT_LT(closed - quieter, -12.0);
}

// A controller's callback flips the invert switch of the velocity's entry on
// the volume while a note holds, on and off again: heard at the next buffer,
// through a table of 0.25 (1 - 0.25 inverted, cubed) and in the unshaped
// form (velocity 127 inverted is silence).
TEST_P(ScriptEngineParametersHeard, TheInvertSwitchAScriptFlipsReachesTheHeldNote)
{
    const uint32_t length = GetParam();
    ASSERT_NO_FATAL_FAILURE(Make(441.0));
    // The controller's own value is the switch: 127 is not zero and turns the inversion on, 0
    // turns it off. The slot argument counts from $IDX_OFFSET_EXT_MOD to external modulator 0, and
    // the last argument picks its assignment 0.
    CompileScript("on controller\n"
            "if ($CC_NUM = 1)\n"
            "set_engine_par($MOD_TARGET_INVERT_SOURCE, %CC[1], 0, $IDX_OFFSET_EXT_MOD, 0)\n"
            "end if\n"
            "end on\n");
    // Renders the given frames and measures from 2205 (50 ms in) to 100 frames before the end.
    // With 8820 frames that is 2205 to 8720, so the callers must ask for well over 2305 frames.
    const auto held = [&](int32_t frames) {
        return sample_signals::RmsDb(Render(size_t(frames), length)[0], 2205, size_t(frames) - 100);
    };
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
    // The reference is taken before a modulator exists, at velocity 127. The levels in the loop
    // are differences from it, so they show what the velocity entry does and nothing else.
    const double full = held(8820);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    Render(8820, length);

    BParExternalMod* source = Group().externalModulators.ResetSlot(0);
    ASSERT_NE(source, nullptr);
    source->sourceClass = BParExternalMod::kSource;
    source->sourceKind = BParExternalMod::kVelocity;
    // A reference into the slot's own block, so the edits in the loop and the flag read at its end
    // are of the entry the script addresses. The slot must not be reset while the loop uses it.
    BModAssignment& entry = source->assignments[0];
    entry.targetKind = 2;  // volume
    entry.intensity = 1.0f;
    // The count has to include entry 0; the fields set above lie in the array whether or not they
    // are counted.
    source->assignmentCount = 1;
    for (const bool shaped : {true, false}) {
        SCOPED_TRACE(shaped ? "table" : "unshaped");
        // Cleared on each pass, so the unshaped pass does not keep the table that the first pass
        // made.
        entry.table.reset();
        entry.usesTable = shaped;
        if (shaped) {
            entry.table = std::make_unique<BModTable>();
            // A table with one value everywhere gives 0.25 for any velocity, so the expected level
            // does not hang on how a velocity is mapped to a table index.
            std::fill(std::begin(static_cast<BModTable&>(*entry.table).values),
                      std::end(static_cast<BModTable&>(*entry.table).values), 0.25f);
        }
        // The entry was edited directly, so the group's modulation is rebuilt before the next note
        // starts. No key is held here: the note before was ended and 0.2 s rendered after it.
        Group().RebuildModulation(true, false, false, true);
        // The volume follows the cube of the modulation, and 20 * log10(x^3) is 60 * log10(x). The
        // table's 0.25 gives about -36.1 dB, and inverted, 0.75, about -7.5 dB. Unshaped, velocity
        // 127 is full scale and changes nothing, so 0 dB.
        const double plain = shaped ? 60.0 * std::log10(0.25) : 0.0;
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
        EXPECT_NEAR(held(8820) - full, plain, 0.1);
        // The note is not struck again, so the change measured next is made to a voice that is
        // already sounding.
        Controller(0, 1, 127);
        const double inverted = held(8820) - full;
        if (shaped)
            EXPECT_NEAR(inverted, 60.0 * std::log10(0.75), 0.1);
        else
            EXPECT_LT(inverted, -100.0);
        EXPECT_NE(entry.flags & BModAssignment::kFlagInverted, 0);
        // Turning the switch off must bring back the plain level, which shows the inversion is not
        // applied a second time on top of the first.
        Controller(0, 1, 0);
        EXPECT_NEAR(held(8820) - full, plain, 0.1);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        // Lets the ended note die away before the next pass edits the entry and measures a new
        // one.
        Render(8820, length);
    }
}

// The 13230 frames measured are 30 whole buffers of 441 but no whole number of 17, 33 or 100, so
// events and windows fall at different places within the buffers.
INSTANTIATE_TEST_SUITE_P(HostBuffers, ScriptEngineParametersHeard, ::testing::Values(17u, 33u, 100u, 441u));

// What init reads and writes, and what it is refused, by a table: each row
// one statement compiled alone, its result and the warning it leaves.
TEST_F(ScriptEngineParameters, ValuesRefusalsAndMessagesFollowTheScriptsAddress)
{
    ASSERT_NO_FATAL_FAILURE(Make(1000.0));
    // With the second group the valid indexes are 0 and 1, which makes the 2 used in the rows
    // below the first index that names no group.
    ASSERT_EQ(program_->AddGroup(), 1);
    BParFX* filter = Group().insertEffects.ResetSlot(0);
    filter->effectType = BParFX::kFilter;
    filter->filter.filterType = 6;
    filter->filter.values[BParFXFilter::Cutoff] = 0.5f;
    BParFX* spirale = program_->GetMainBus().effects.ResetSlot(1);
    spirale->effectType = BParFX::kSpirale;
    // Read by the row whose last argument is 1026. That row names neither a group nor a slot, so
    // the bus is found from this argument alone.
    program_->buses[2].volume = 0.5f;
    // The rows run in order on one instrument and build on each other: the cutoff set to 250000 in
    // one row is read in the next. A result of -1 does not tell an accepted write from a refused
    // one, as both occur, so the warning column decides; an empty one demands that no status text
    // at all is left.
    const struct {
        const char* statement;
        int32_t result;
        const char* warning;
    } rows[] = {
        {"$r := get_engine_par($ENGINE_PAR_CUTOFF, 0, 0, -1)", 500000, ""},
        {"$r := set_engine_par($ENGINE_PAR_CUTOFF, 250000, 0, 0, -1)", -1, ""},
        {"$r := get_engine_par($ENGINE_PAR_CUTOFF, 0, 0, -1)", 250000, ""},
        {"$r := get_engine_par(620, 0, 0, -1)", 0, ""},
        {"$r := get_engine_par(-1, 0, 0, -1)", 0, ""},
        {"$r := get_engine_par($ENGINE_PAR_CUTOFF, 2, 0, -1)", 0, "get_engine_par(): non-existent group!"},
        {"$r := set_engine_par($ENGINE_PAR_CUTOFF, 5, 2, 0, -1)", -1, "set_engine_par(): non-existent group!"},
        {"$r := get_engine_par($ENGINE_PAR_VOLUME, -1, -1, 1026)", 500000, ""},
        {"$r := set_engine_par($ENGINE_PAR_SPIRALE_NOTCHES, 7, -1, 1, $OV_INSERT_BUS)", -1, ""},
        {"$r := get_engine_par($ENGINE_PAR_SPIRALE_NOTCHES, -1, 1, $OV_INSERT_BUS)", 7, ""},
        {"$r := set_engine_par($ENGINE_PAR_SPIRALE_NOTCHES, 13, -1, 1, $OV_INSERT_BUS)", 0,
         "set_engine_par(): notch count is not valid!"},
        {"$r := set_engine_par($ENGINE_PAR_ATTACK, -1, 0, 0, -1)", -1,
         "set_engine_par(): negative parameters are not allowed"},
        {"$r := get_engine_par($ENGINE_PAR_AUX_LEVEL_0, -1, 0, -1)", 0,
         "get_engine_par() not allowed with this parameter"},
        {"$r := get_engine_par($ENGINE_PAR_MIDI_CHANNEL, -1, 0, -1)", 0,
         "get_engine_par() not allowed with this parameter"},
        {"$r := set_engine_par($ENGINE_PAR_RELEASE_TRIGGER, 1, 0, 0, -1)", 0,
         "set_engine_par(): parameter tag not supported!"},
        {"$r := set_engine_par($ENGINE_PAR_ATTACK_UNIT, 3, 0, 0, -1)", -1,
         "set_engine_par(): note value is not accepted!"},
        {"$r := get_engine_par($ENGINE_PAR_EFFECT_TYPE, 0, 0, -1)", 7, ""},
        {"$r := get_engine_par($ENGINE_PAR_EFFECT_SUBTYPE, 0, 0, -1)", 6, ""},
        {"$r := get_engine_par($ENGINE_PAR_CUTOFF, 0, 7, -1)", 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.statement);
        // Throws away whatever an earlier step left, so that the text taken after the compile
        // belongs to this row.
        TakeStatus();
        // The variable starts at 99, a value that no row expects, so a call that gives no result
        // cannot pass for one that answers 0 or -1.
        CompileScript(std::string("on init\ndeclare $r := 99\n") + row.statement + "\nend on\n");
        EXPECT_EQ(Read("$r"), row.result);
        // Taken once and kept, since both the check and its failure message need the text.
        const std::string status = TakeStatus();
        if (row.warning[0] == '\0')
            EXPECT_EQ(status, "");
        else
            EXPECT_NE(status.find(row.warning), std::string::npos) << status;
    }
    // The value from the second row: the write of 5 addressed to the missing group 2 has not
    // landed in group 0.
    EXPECT_NEAR(filter->filter.values[BParFXFilter::Cutoff], 0.25f, 1e-6f);
    // Seven notches are stored as position 0.5. The refused 13 came later in the table and has
    // left this alone.
    EXPECT_NEAR(spirale->spirale.values[BParFXSpirale::Notches], 0.5f, 1e-6f);
}

// get_engine_par_disp gives the engine's own display text, the one the
// editors and the host show for the same position; the refused and missing
// ones their fixed answers.
TEST_F(ScriptEngineParameters, DisplayTextsAreTheEnginesOwn)
{
    ASSERT_NO_FATAL_FAILURE(Make(1000.0));
    Group().volume = FromPosition(411, 0.25f);
    BParFX* filter = Group().insertEffects.ResetSlot(0);
    filter->effectType = BParFX::kFilter;
    filter->filter.filterType = 6;
    filter->filter.values[BParFXFilter::Cutoff] = 0.5f;
    // The cutoff is asked for through the form with a leading underscore, which must answer like
    // the plain one. Slot 5 holds no effect, and the effect type is a parameter that has no
    // display text for scripts, so the last two calls reach the two fixed answers.
    CompileScript("on init\ndeclare @vol\ndeclare @cut\ndeclare @none\ndeclare @refused\n"
            "@vol := get_engine_par_disp($ENGINE_PAR_VOLUME, 0, -1, -1)\n"
            "@cut := _get_engine_par_disp($ENGINE_PAR_CUTOFF, 0, 0, -1)\n"
            "@none := get_engine_par_disp($ENGINE_PAR_CUTOFF, 0, 5, -1)\n"
            "@refused := get_engine_par_disp($ENGINE_PAR_EFFECT_TYPE, 0, 0, -1)\n"
            "end on\n");
    // Asks the engine directly for the text of a parameter in group 0, past the script, to compare
    // with what the script was given.
    const auto engineText = [&](int32_t id, int32_t slot) {
        BParameterCell cell;
        rack_->GetEngineParameter(&cell, 0, id, kValueText, slot, 0, -1);
        return std::string(cell.GetText());
    };
    EXPECT_EQ(Text("@vol"), engineText(411, 0));
    char host[64] = {};
    // The host's text is made from the position 0.25 passed in, not from the group's volume. It
    // matches the script's text because the volume was set to that same position at the start.
    rack_->HostParameters().ConvertParameterValue(host, sizeof host, 411, kValueText, 0.25f, 0, 0, -1, 0);
    EXPECT_EQ(Text("@vol"), host) << "the host shows the script's text for the same position";
    // Equal texts could both be empty, so the comparisons above are backed by this.
    EXPECT_NE(Text("@vol"), "");
    EXPECT_EQ(Text("@cut"), engineText(25, 0));
    EXPECT_EQ(Text("@none"), "<not available>");
    EXPECT_EQ(Text("@refused"), "");
    EXPECT_NE(TakeStatus().find("get_engine_par_disp() not allowed with this parameter"), std::string::npos);
}

// An effect type set in init replaces the slot's effect at once and answers
// -1; from a controller's callback it waits for the queue's drain, answers
// an id that grows, and async_complete hears each id once.
TEST_F(ScriptEngineParameters, EffectTypesReplaceTheSlotsEffectAtOnceInInitAndLaterFromCallbacks)
{
    ASSERT_NO_FATAL_FAILURE(Make(1000.0));
    // The sum of ids in $heard and the count in $done together show which completions came. From
    // the callback one change goes to the instrument's insert slot 1 and one to group 0's slot 2,
    // so the queue carries both kinds of address.
    CompileScript("on init\ndeclare $inInit\ndeclare $first\ndeclare $second\ndeclare $done\ndeclare $heard\n"
            "declare $type\n"
            "$inInit := set_engine_par($ENGINE_PAR_EFFECT_TYPE, $EFFECT_TYPE_FILTER, -1, 0, $OV_INSERT_BUS)\n"
            "$type := get_engine_par($ENGINE_PAR_EFFECT_TYPE, -1, 0, $OV_INSERT_BUS)\n"
            "end on\n"
            "on controller\n"
            "$first := set_engine_par($ENGINE_PAR_EFFECT_TYPE, $EFFECT_TYPE_IRC, -1, 1, $OV_INSERT_BUS)\n"
            "$second := set_engine_par($ENGINE_PAR_EFFECT_TYPE, $EFFECT_TYPE_FILTER, 0, 2, -1)\n"
            "end on\n"
            "on async_complete\ninc($done)\n$heard := $heard + $OV_ASYNC_ID\nend on\n");
    // The change is already made when the call returns, so there is no id to wait for; ids of
    // queued changes are above 0.
    EXPECT_EQ(Read("$inInit"), -1);
    EXPECT_EQ(Read("$type"), 7);
    ASSERT_NE(program_->GetMainBus().effects.Get(0), nullptr);
    EXPECT_EQ(program_->GetMainBus().effects.Get(0)->effectType, BParFX::kFilter);

    Controller(0, 20, 1);
    // One buffer is enough to run the callback. The ids are there at once, although the effects
    // they stand for are not.
    Render(441, 441);
    const int32_t first = Read("$first");
    const int32_t second = Read("$second");
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    EXPECT_EQ(program_->GetMainBus().effects.Get(1), nullptr) << "nothing changes before the drain";
    DrainAsyncCommands();
    ASSERT_NE(program_->GetMainBus().effects.Get(1), nullptr);
    EXPECT_EQ(program_->GetMainBus().effects.Get(1)->effectType, BParFX::kIRC);
    ASSERT_NE(Group().insertEffects.Get(2), nullptr);
    EXPECT_EQ(Group().insertEffects.Get(2)->effectType, BParFX::kFilter);
    // No buffer is rendered between the drain and this read, so async_complete has run within the
    // drain itself.
    EXPECT_EQ(Read("$done"), 2);
    // As second is greater than first, one id heard twice would give another sum: with ids 1 and 2
    // the sum must be 3, not 2 or 4.
    EXPECT_EQ(Read("$heard"), first + second);
    // Renders through the newly placed effects once, in buffers of 100 where the callback ran in
    // one of 441.
    Render(441, 100);
}

// load_ir_sample from a controller's callback: a real WAV response (one
// tap after 300 frames) reaches the empty convolution in the insert slot at
// the drain, async_complete fires once with the call's id, and the next note
// sounds as the same response sounds in an instrument loaded with it, 300
// frames late. A missing file leaves the response and answers status 0.
TEST_F(ScriptEngineParameters, LoadIrSampleIsHeardThroughTheConvolutionAndCompletesOnce)
{
    testing_support::TempFolder folder;
    // A single tap of 0.5 at frame 300 makes the convolution a plain delay at half level, so both
    // the time and the loudness of what is heard can be foretold.
    std::vector<float> tap(2000, 0.0f);
    tap[300] = 0.5f;
    const std::filesystem::path response = folder.path() / "tap.wav";
    ASSERT_NO_FATAL_FAILURE(sample_signals::WriteWav(response, Signal{tap}, 44100));
    // Puts a convolution with the given response into insert slot 0 and rebuilds the chain. The
    // dry level is 0, so without a response nothing is heard. program_ is looked up at each call,
    // so after a second Make it works on the new instrument. The path is set after the defaults,
    // so they cannot replace it.
    const auto useConvolution = [&](const BPath& path) {
        BParFX* block = program_->GetMainBus().effects.ResetSlot(0);
        block->effectType = BParFX::kIRC;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        block->irc.SetDefaults();
        block->irc.impulseResponse = path;
        program_->RecreateEffectInChain(false, false, true, -1, false);
        return block;
    };
    ASSERT_NO_FATAL_FAILURE(Make(1000.0));
    useConvolution(BPath::FromFileSystemPath(response));
    NoteOn(0);
    // The reference: the response is in place before the note starts and no script takes part.
    const std::vector<float> loaded = Render(13230, 100)[0];

    // A fresh instrument with an empty response, so what is heard later can come only from the
    // script's load.
    ASSERT_NO_FATAL_FAILURE(Make(1000.0));
    BParFX* block = useConvolution(BPath());
    // $done is used as the index before it is raised, so the first completion writes %status[0]
    // and the second %status[1]. Two elements suffice for the two loads made below.
    CompileScript("on init\ndeclare $id\ndeclare $missing\ndeclare $done\ndeclare $heard\ndeclare %status[2]\nend on\n"
            "on controller\n"
            "if ($CC_NUM = 20)\n"
            "$id := load_ir_sample(\"" + response.string() + "\", 0, $OV_INSERT_BUS)\n"
            "else\n"
            "$missing := load_ir_sample(\"" + (folder.path() / "none.wav").string() + "\", 0, $OV_INSERT_BUS)\n"
            "end if\n"
            "end on\n"
            "on async_complete\n%status[$done] := $OV_ASYNC_EXIT_STATUS\ninc($done)\n"
            "$heard := $OV_ASYNC_ID\nend on\n");
    NoteOn(0);
    EXPECT_EQ(rendered_output::Peak(Render(4410, 100)[0]), 0.0f) << "no response, no dry signal";
    Controller(0, 20, 1);
    // Runs the callback, which only queues the load: the id is known now, while $done stays 0
    // until the drain.
    Render(100, 100);
    EXPECT_GT(Read("$id"), 0);
    EXPECT_EQ(Read("$done"), 0);
    DrainAsyncCommands();
    EXPECT_EQ(Read("$done"), 1);
    EXPECT_EQ(Read("$heard"), Read("$id"));
    EXPECT_EQ(block->irc.impulseResponse.ToFileSystemPath(), response);
    NoteOn(0);
    const std::vector<float> wet = Render(13230, 100)[0];
    // Guards the comparison that follows, which two silent outputs could also meet.
    EXPECT_GT(sample_signals::RmsDb(wet, 4410, 13230), -30.0);
    EXPECT_NEAR(sample_signals::RmsDb(wet, 4410, 13230), sample_signals::RmsDb(loaded, 4410, 13230), 0.1);
    // Index of the first sample above 1e-4 in size. If there is none it gives the length of the
    // vector, 13230 here, so silence fails the check for 300 frames.
    const auto onset = [](const std::vector<float>& x) {
        return std::find_if(x.begin(), x.end(), [](float v) { return std::fabs(v) > 1e-4f; }) - x.begin();
    };
    EXPECT_NEAR(double(onset(wet)), 300.0, 2.0);

    // A load of a missing file is still queued and still completes with its own id; the failure
    // shows in the status alone.
    Controller(0, 21, 1);
    Render(100, 100);
    DrainAsyncCommands();
    EXPECT_EQ(Read("$done"), 2);
    EXPECT_EQ(Read("$heard"), Read("$missing"));
    // Starts at -1 so that a read that stores nothing is not taken for status 0. The second
    // completion wrote element 1, which the $done of 2 above confirms has run.
    int32_t status = -1;
    ASSERT_TRUE(Script()->ReadIntByName("%status", 1, status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(block->irc.impulseResponse.ToFileSystemPath(), response);
    rack_->GetNotificationQueue()->Drain();
    EXPECT_EQ(Read("$done"), 2) << "a second drain fires nothing again";
}


// The drain is the UI thread's: beside an audio thread that renders, a
// callback's module type and response load run under the slot's guard and
// each id's async_complete runs once while the audio thread stands.
TEST_F(ScriptEngineParameters, QueuedChangesRunBesideARenderingAudioThread)
{
    testing_support::TempFolder folder;
    std::vector<float> tap(500, 0.0f);
    tap[10] = 1.0f;
    const std::filesystem::path response = folder.path() / "tap.wav";
    ASSERT_NO_FATAL_FAILURE(sample_signals::WriteWav(response, Signal{tap}, 44100));
    ASSERT_NO_FATAL_FAILURE(Make(1000.0));
    // Init places the convolution in slot 0 at once, so the queued load has somewhere to go. The
    // callback then queues a type change for slot 1 and the load for slot 0, two different
    // commands from one event.
    CompileScript("on init\ndeclare $type\ndeclare $load\ndeclare $done\ndeclare $sum\n"
            "set_engine_par($ENGINE_PAR_EFFECT_TYPE, $EFFECT_TYPE_IRC, -1, 0, $OV_INSERT_BUS)\nend on\n"
            "on controller\n"
            "$type := set_engine_par($ENGINE_PAR_EFFECT_TYPE, $EFFECT_TYPE_STEREO, -1, 1, $OV_INSERT_BUS)\n"
            "$load := load_ir_sample(\"" + response.string() + "\", 0, $OV_INSERT_BUS)\n"
            "end on\n"
            "on async_complete\ninc($done)\n$sum := $sum + $OV_ASYNC_ID\nend on\n");
    ASSERT_NE(program_->GetMainBus().effects.Get(0), nullptr);
    // Note on, controller and note off go to the rack at frames 0, 17 and 33 of one buffer, so the
    // script's callback runs in the middle of a sounding buffer.
    rack_->QueueMidiEvent(0x90, 60, 100, 0, 0);
    rack_->QueueMidiEvent(0xB0, 20, 1, 0, 17);
    rack_->QueueMidiEvent(0x80, 60, 0, 0, 33);
    // This buffer is rendered on the test's thread, before the audio thread exists, so both
    // commands are known to be waiting when the drain starts.
    rendered_output::RenderLeft(*rack_, 441, 441);
    ASSERT_GT(Read("$type"), 0);
    ASSERT_GT(Read("$load"), 0);

    // From here until Stop the rack is rendered by the other thread. The script's variables and
    // the effect slots are read after Stop, when nothing else touches them.
    engine_test::RenderingAudioThread audio(*rack_);
    // Two blocks before the drain show that the thread is really rendering when the drain begins;
    // two after it make sure the changed chain has been rendered as well.
    audio.WaitForBlocks(2);
    rack_->GetNotificationQueue()->Drain();
    audio.WaitForBlocks(2);
    audio.Stop();

    EXPECT_EQ(rack_->GetScriptBridge().GetAsyncCommands().GetPendingCount(), 0u);
    EXPECT_EQ(Read("$done"), 2);
    // Compared with $done of 2, this shows each id was heard once: had one been heard twice and
    // the other not at all, the sum would differ, as the ids do.
    EXPECT_EQ(Read("$sum"), Read("$type") + Read("$load"));
    ASSERT_NE(program_->GetMainBus().effects.Get(1), nullptr);
    EXPECT_EQ(program_->GetMainBus().effects.Get(1)->effectType, BParFX::kStereoSpread);
    EXPECT_EQ(program_->GetMainBus().effects.Get(0)->irc.impulseResponse.ToFileSystemPath(), response);
}

// The multi's forms address an instrument slot: its volume read and set,
// heard at once at the new gain, the text the instrument's own form shows;
// a slot past the rack and an empty one answer 0 with their messages.
TEST_F(ScriptEngineParameters, MultiFormsAddressTheInstrumentSlot)
{
    ASSERT_NO_FATAL_FAILURE(Make(1000.0));
    program_->volume = FromPosition(411, 0.5f);
    const int32_t slot = program_->GetProgramIndex();
    const std::string at = std::to_string(slot);
    // Command 176 is 0xB0, a control change, so the note messages pass without running the body.
    // $far adds 5 to the answer, so 5 means the call ran and gave 0, while a variable that was not
    // assigned would still hold 0.
    rack_->GetRack()->GetScriptSlots().Get(0)->text =
        ("on init\ndeclare $before\ndeclare $after\ndeclare $far\ndeclare $empty\ndeclare @disp\nend on\n"
         "on midi_in\nif ($MIDI_COMMAND = 176)\n"
         "$before := get_engine_par_m($ENGINE_PAR_VOLUME, " + at + ", -1, -1)\n"
         "set_engine_par_m($ENGINE_PAR_VOLUME, 250000, " + at + ", -1, -1)\n"
         "$after := get_engine_par_m($ENGINE_PAR_VOLUME, " + at + ", -1, -1)\n"
         "@disp := get_engine_par_disp_m($ENGINE_PAR_VOLUME, " + at + ", -1, -1)\n"
         "$far := get_engine_par_m($ENGINE_PAR_VOLUME, 64, -1, -1) + 5\n"
         "end if\nend on\n").c_str();
    // The argument is a set of bits, one for each multi script slot: 0b1 names slot 0. The parser
    // is fetched after this, since it belongs to the text just compiled.
    rack_->RefreshMultiScripts(0b1);
    BScriptParser* multi = rack_->GetRack()->GetScriptEngine(0);
    ASSERT_NE(multi, nullptr);
    ASSERT_EQ(multi->GetErrorText(), "");
    NoteOn(0);
    const double before = sample_signals::RmsDb(Render(13230, 441)[0], 4410, 13230);
    Controller(0, 20, 1);
    // This stretch takes in the change and is thrown away; the level is measured on the next one.
    Render(13230, 441);
    const double after = sample_signals::RmsDb(Render(13230, 441)[0], 4410, 13230);
    // Holds multi by reference, so after the second script is compiled and multi is fetched anew,
    // the same helper reads from the new parser.
    const auto read = [&](const char* name) {
        int32_t value = 0;
        EXPECT_TRUE(multi->ReadIntByName(name, 0, value)) << name;
        return value;
    };
    EXPECT_EQ(read("$before"), 500000);
    EXPECT_EQ(read("$after"), 250000);
    EXPECT_EQ(read("$far"), 5);
    EXPECT_NE(TakeStatus().find("get_engine_par_m(): slot index out of bounds"), std::string::npos);
    // The note began at position 0.5, not at full volume, so the expected step is the ratio of the
    // two gains.
    EXPECT_NEAR(after - before, Db(FromPosition(411, 0.25f) / FromPosition(411, 0.5f)), 0.3);
    std::string text;
    ASSERT_TRUE(multi->ReadTextByName("@disp", 0, text));
    BParameterCell cell;
    rack_->GetEngineParameter(&cell, slot, 411, kValueText, 0, -1, -1);
    EXPECT_EQ(text, cell.GetText());

    // The calls now stand in init, so compiling alone runs them and no MIDI is needed. Slot 9 is
    // empty and 70 lies past the rack; $r starts at 7, so the 0 read below is the call's answer.
    rack_->GetRack()->GetScriptSlots().Get(0)->text =
        "on init\ndeclare $r := 7\n$r := get_engine_par_m($ENGINE_PAR_PAN, 9, -1, -1)\n"
        "set_engine_par_m($ENGINE_PAR_VOLUME, 1000, 70, -1, -1)\nend on\n";
    rack_->RefreshMultiScripts(0b1);
    multi = rack_->GetRack()->GetScriptEngine(0);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(read("$r"), 0);
    EXPECT_NE(TakeStatus().find("set_engine_par(): slot index out of bounds"), std::string::npos);
    // Still the volume set by the first script: the write of 1000 to slot 70 has not reached this
    // instrument.
    EXPECT_NEAR(program_->volume, FromPosition(411, 0.25f), 1e-6f);
}

// The multi's master and a slot's MIDI channel: the master volume read and
// set is heard at its gain, the master tune two semitones up is heard on the
// next note, a slot moved to channel 4 hears channel 4 only; values and
// indexes outside their ranges warn and change nothing.
TEST_F(ScriptEngineParameters, MultiFormsReachTheMasterAndTheSlotsChannel)
{
    ASSERT_NO_FATAL_FAILURE(Make(1000.0));
    // The settings are shared by the whole process, and moving the master changes them. Both
    // values are kept here and put back at the end, so later tests do not start with this one's
    // master volume and tune.
    BAppSettings& settings = BAppSettings::Get();
    const int32_t volumeSetting = settings.masterVolume;
    const int32_t tuneSetting = settings.masterTune;
    rack_->HostTransport().SetMasterVolume(1.0f);
    rack_->HostTransport().SetMasterTune(1.0f);
    const int32_t slot = program_->GetProgramIndex() / 128;
    const std::string at = std::to_string(slot);
    // Each case belongs to one controller number. Case 22 first moves the slot to channel value 3,
    // then makes three writes that must be refused: channel 64, slot 64, and a parameter the
    // master does not have. Reading the channel after them shows that the first write stood.
    rack_->GetRack()->GetScriptSlots().Get(0)->text =
        ("on init\ndeclare $vol\ndeclare $tune\ndeclare $chan := 99\ndeclare $far\ndeclare @hz\nend on\n"
         "on midi_in\nif ($MIDI_COMMAND = 176)\n"
         "select ($MIDI_BYTE_1)\n"
         "case 20\nset_engine_par_m($ENGINE_PAR_VOLUME, 250000, -1, -1, -1)\n"
         "$vol := get_engine_par_m($ENGINE_PAR_VOLUME, -1, -1, -1)\n"
         "case 21\nset_engine_par_m($ENGINE_PAR_TUNE, 1000000, -1, -1, -1)\n"
         "$tune := get_engine_par_m($ENGINE_PAR_TUNE, -1, -1, -1)\n"
         "@hz := get_engine_par_disp_m($ENGINE_PAR_TUNE, -1, -1, -1)\n"
         "case 22\nset_engine_par_m($ENGINE_PAR_MIDI_CHANNEL, 3, " + at + ", -1, -1)\n"
         "set_engine_par_m($ENGINE_PAR_MIDI_CHANNEL, 64, " + at + ", -1, -1)\n"
         "set_engine_par_m($ENGINE_PAR_MIDI_CHANNEL, 2, 64, -1, -1)\n"
         "set_engine_par_m($ENGINE_PAR_CUTOFF, 2, -1, -1, -1)\n"
         "$chan := get_engine_par_m($ENGINE_PAR_MIDI_CHANNEL, " + at + ", -1, -1)\n"
         "$far := get_engine_par_m($ENGINE_PAR_MIDI_CHANNEL, 64, -1, -1)\n"
         "end select\nend if\nend on\n").c_str();
    rack_->RefreshMultiScripts(0b1);
    BScriptParser* multi = rack_->GetRack()->GetScriptEngine(0);
    ASSERT_NE(multi, nullptr);
    ASSERT_EQ(multi->GetErrorText(), "");
    const auto read = [&](const char* name) {
        int32_t value = 0;
        EXPECT_TRUE(multi->ReadIntByName(name, 0, value)) << name;
        return value;
    };

    NoteOn(0);
    const double before = sample_signals::RmsDb(Render(13230, 33)[0], 4410, 13230);
    Controller(0, 20, 1);
    Render(13230, 33);
    const double quieter = sample_signals::RmsDb(Render(13230, 33)[0], 4410, 13230);
    EXPECT_EQ(read("$vol"), 250000);
    EXPECT_NEAR(quieter - before, Db(FromPosition(411, 0.25f)), 0.3);

    // Three events in one 33-frame buffer, in this order: the tune at frame 0, the old note's end
    // at 1, the new note at 2. The new note therefore starts with the master tune already moved.
    Controller(0, 21, 1);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(1, 0, 0x80, 60, 0));
    NoteOn(2);
    const Signal higher = Render(13230, 33);
    EXPECT_EQ(read("$tune"), 1000000);
    std::string hz;
    ASSERT_TRUE(multi->ReadTextByName("@hz", 0, hz));
    // The text is the pitch of A in hertz, two semitones above 440: 440 * 2^(2/12) = 493.88.
    EXPECT_EQ(hz, "493.88");
    // The same two semitones move the 1 kHz tone to about 1122.5 Hz.
    EXPECT_NEAR(rendered_output::Frequency(higher[0], kRate, 4410, 13230), 1000.0 * std::exp2(2.0 / 12.0), 3.0);

    TakeStatus();
    Controller(0, 22, 1);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(1, 0, 0x80, 60, 0));
    Render(4410, 33);
    EXPECT_EQ(read("$chan"), 3);
    EXPECT_EQ(read("$far"), -1);
    // The script counts channels from 0 and the rack's table from 1, so the script's 3 is stored
    // as 4.
    EXPECT_EQ(rack_->GetRack()->slotNumbers[slot], 4);
    NoteOn(0);
    EXPECT_LT(sample_signals::RmsDb(Render(4410, 33)[0], 441, 4410), -100.0) << "channel 1 is not heard";
    // The low half of 0x93 is channel value 3, that is channel 4, where the slot now listens.
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x93, 60, 100));
    EXPECT_GT(sample_signals::RmsDb(Render(4410, 33)[0], 441, 4410), -40.0) << "channel 4 is";

    rack_->HostTransport().SetMasterVolume(1.0f);
    rack_->HostTransport().SetMasterTune(1.0f);
    settings.masterVolume = volumeSetting;
    settings.masterTune = tuneSetting;
}

// A multi script moves the master volume and tune on the audio thread, at
// each controller the interface thread posts, while that thread reads them:
// every value read is one the script wrote or the start value.
TEST_F(ScriptEngineParameters, MasterWritesFromTheAudioThreadAreReadWhole)
{
    ASSERT_NO_FATAL_FAILURE(Make(1000.0));
    BAppSettings& settings = BAppSettings::Get();
    const int32_t volumeSetting = settings.masterVolume;
    const int32_t tuneSetting = settings.masterTune;
    rack_->HostTransport().SetMasterVolume(1.0f);
    rack_->HostTransport().SetMasterTune(1.0f);
    // The controller's value is 0 or 1, which gives volume positions 0.25 or 0.5 and tune
    // positions 0.5 or 0.75. $n counts the callbacks, so a lost or doubled controller shows at the
    // end.
    rack_->GetRack()->GetScriptSlots().Get(0)->text =
        "on init\ndeclare $n\nend on\n"
        "on midi_in\nif ($MIDI_COMMAND = 176 and $MIDI_BYTE_1 = 20)\ninc($n)\n"
        "set_engine_par_m($ENGINE_PAR_VOLUME, 250000 + $MIDI_BYTE_2 * 250000, -1, -1, -1)\n"
        "set_engine_par_m($ENGINE_PAR_TUNE, 500000 + $MIDI_BYTE_2 * 250000, -1, -1, -1)\nend if\nend on\n";
    rack_->RefreshMultiScripts(0b1);
    BScriptParser* multi = rack_->GetRack()->GetScriptEngine(0);
    ASSERT_NE(multi, nullptr);
    ASSERT_EQ(multi->GetErrorText(), "");
    const BParameterDescriptor& volume = ParameterDescriptorTable::Get(411);
    const float quiet = volume.FromNormalized(0.25f);
    const float loud = volume.FromNormalized(0.5f);
    constexpr int32_t kPosts = 200;
    std::atomic<bool> stop{false};
    // Counts finished buffers and serves as the clock by which the test's thread knows that a
    // posted controller has been heard.
    std::atomic<int32_t> buffers{0};
    // Once this thread runs, no ASSERT may come before the join: it would return from the test and
    // destroy a joinable std::thread, which ends the process. The checks inside the loop are
    // therefore EXPECTs.
    std::thread audio([&] {
        sample_signals::Signal out(2);
        while (!stop.load()) {
            RenderBufferInto(out, 17);
            // The audio itself is not examined, so both channels are emptied after each buffer and
            // do not pile up over the run.
            out[0].clear();
            out[1].clear();
            buffers.fetch_add(1);
        }
    });
    // One controller at a time, read while the next buffers hear it.
    bool whole = true;
    // Posts alternate 0 and 1, so each one moves the master. The last is post 199 with value 1,
    // which leaves the louder volume for the final check. The loop ends early at the first bad
    // reading.
    for (int32_t post = 0; post < kPosts && whole; ++post) {
        Controller(0, 20, uint8_t(post % 2));
        // The buffer under way at the post may have taken its events already. Its end counts one;
        // the next buffer starts after the post and takes the controller, and its end counts two.
        const int32_t next = buffers.load() + 2;
        while (buffers.load() < next && whole) {
            const float gain = rack_->HostTransport().GetMasterVolume();
            const float fromSettings = settings.GetMasterVolumeGain();
            const float tune = rack_->HostTransport().GetMasterTune();
            // The gain must be the start value or within 0.1 % of one of the two the script
            // writes, so a mixture of old and new bytes would stand out. The settings' gain and
            // the tune are held to plausible ranges only.
            whole = (gain == 1.0f || std::fabs(gain - quiet) < 1e-3f * quiet || std::fabs(gain - loud) < 1e-3f * loud) &&
                    std::isfinite(fromSettings) && fromSettings > 0.0f && tune > 0.5f && tune < 2.0f;
            EXPECT_TRUE(whole) << gain << " " << fromSettings << " " << tune;
        }
    }
    // Posted events are taken at a buffer's start: two buffers on, all are heard.
    const int32_t until = buffers.load() + 2;
    while (buffers.load() < until)
        std::this_thread::yield();
    stop = true;
    // Joined before the script's counter is read, so the parser is no longer in use by the audio
    // thread.
    audio.join();
    int32_t heard = 0;
    ASSERT_TRUE(multi->ReadIntByName("$n", 0, heard));
    EXPECT_EQ(heard, kPosts);
    EXPECT_NEAR(rack_->HostTransport().GetMasterVolume(), loud, 1e-3f * loud) << "the last controller was 1";
    rack_->HostTransport().SetMasterVolume(1.0f);
    rack_->HostTransport().SetMasterTune(1.0f);
    settings.masterVolume = volumeSetting;
    settings.masterTune = tuneSetting;
}

// The multi forms on a rack output's effect: the output gain of a limiter in
// output 0's first slot set to a quarter is heard that much quieter and read back; output
// 128 and an output not configured warn and change nothing. Buffers of 17,
// then of 441 at 48 kHz.
TEST_F(ScriptEngineParameters, MultiFormsReachAnOutputsEffect)
{
    // Each pass builds a new rack, so nothing set at the first rate carries over to the second.
    for (const auto& [rate, length] : {std::pair{44100.0f, 17u}, std::pair{48000.0f, 441u}}) {
        SCOPED_TRACE(rate);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(rate));
        ASSERT_NE(AddZone(Tone(1000.0, 3.0)), nullptr);
        program_->RebuildKeyZoneTable();
        InsertOutputEffect(*rack_, 0, 0, BParFX::kLimiter, 0);
        ASSERT_EQ(rack_->GetRack()->GetOutputConfiguration().GetPartition(0)->effects[0].effectType, BParFX::kLimiter);
        BOutputConfiguration& outputs = rack_->GetRack()->GetOutputConfiguration();
        // Finds the first output that is not configured, from 1 on since output 0 carries the
        // sound. The script needs its number to address an output that exists but is not in use.
        int32_t unused = 1;
        while (unused < BOutputConfiguration::kOutputCount && outputs.GetPartition(unused)->IsConfigured())
            ++unused;
        ASSERT_LT(unused, BOutputConfiguration::kOutputCount);
        constexpr int32_t quarter = 250000;
        // In these forms the first address argument is the output and the second its effect slot.
        // The refused writes ask for gain 0, so one that landed on output 0 by mistake would
        // silence it and fail the level check.
        rack_->GetRack()->GetScriptSlots().Get(0)->text =
            ("on init\ndeclare $before\ndeclare $after\ndeclare $far := 7\ndeclare @text\nend on\n"
             "on midi_in\nif ($MIDI_COMMAND = 176 and $MIDI_BYTE_1 = 20)\n"
             "$before := get_engine_par_m($ENGINE_PAR_INSERT_EFFECT_OUTPUT_GAIN, 0, 0, -1)\n"
             "set_engine_par_m($ENGINE_PAR_INSERT_EFFECT_OUTPUT_GAIN, " + std::to_string(quarter) + ", 0, 0, -1)\n"
             "$after := get_engine_par_m($ENGINE_PAR_INSERT_EFFECT_OUTPUT_GAIN, 0, 0, -1)\n"
             "@text := get_engine_par_disp_m($ENGINE_PAR_INSERT_EFFECT_OUTPUT_GAIN, 0, 0, -1)\n"
             "set_engine_par_m($ENGINE_PAR_INSERT_EFFECT_OUTPUT_GAIN, 0, 128, 0, -1)\n"
             "set_engine_par_m($ENGINE_PAR_INSERT_EFFECT_OUTPUT_GAIN, 0, " + std::to_string(unused) + ", 0, -1)\n"
             "$far := get_engine_par_m($ENGINE_PAR_INSERT_EFFECT_OUTPUT_GAIN, " + std::to_string(unused) + ", 0, -1)\n"
             "end if\nend on\n").c_str();
        rack_->RefreshMultiScripts(0b1);
        BScriptParser* multi = rack_->GetRack()->GetScriptEngine(0);
        ASSERT_NE(multi, nullptr);
        ASSERT_EQ(multi->GetErrorText(), "");
        const auto read = [&](const char* name) {
            int32_t value = 0;
            EXPECT_TRUE(multi->ReadIntByName(name, 0, value)) << name;
            return value;
        };
        NoteOn(0);
        // A tenth of a second at the current rate: 4410 or 4800 frames. Levels are measured over
        // the second and third of three such windows.
        const auto window = size_t(rate / 10);
        const double before = sample_signals::RmsDb(Render(window * 3, length)[0], window, window * 3);
        TakeStatus();
        Controller(0, 20, 1);
        Render(window, length);
        const double after = sample_signals::RmsDb(Render(window * 3, length)[0], window, window * 3);
        EXPECT_NEAR(after - before, Db(FromPosition(21, 0.25f)), 0.3);
        EXPECT_EQ(read("$after"), quarter);
        // The gain did not start at a quarter, so reading a quarter afterwards is the work of the
        // script's write.
        EXPECT_NE(read("$before"), quarter);
        EXPECT_EQ(read("$far"), 0);
        std::string text;
        ASSERT_TRUE(multi->ReadTextByName("@text", 0, text));
        EXPECT_NE(text, "");
        // This is the fixed answer for a missing effect, so any other text shows that the output's
        // slot was found.
        EXPECT_NE(text, "<not available>");
        const std::string status = TakeStatus();
        EXPECT_NE(status.find("output channel"), std::string::npos) << status;
    }
}

// load_ir_sample_m from a multi script's midi_in: the response reaches the
// convolution in output 0's first slot once the queue drains, and a tone is
// heard through it 300 frames late (the response's tap); an output index beyond the last, an
// output not configured and an aux number no output has warn and load
// nothing. Buffers of 33, then of 441 at 48 kHz.
TEST_F(ScriptEngineParameters, LoadIrSampleMIsHeardThroughAnOutputsConvolution)
{
    testing_support::TempFolder folder;
    std::vector<float> tap(2000, 0.0f);
    tap[300] = 0.5f;
    const std::filesystem::path response = folder.path() / "tap.wav";
    ASSERT_NO_FATAL_FAILURE(sample_signals::WriteWav(response, Signal{tap}, 44100));
    for (const auto& [rate, length] : {std::pair{44100.0f, 33u}, std::pair{48000.0f, 441u}}) {
        SCOPED_TRACE(rate);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(rate));
        ASSERT_NE(AddZone(Tone(1000.0, 3.0)), nullptr);
        program_->RebuildKeyZoneTable();
        BOutputConfiguration& outputs = rack_->GetRack()->GetOutputConfiguration();
        // A reference into output 0's own slot, used below to watch for the response's arrival. It
        // is fetched again on each pass, because each pass makes a new rack.
        BParFX& convolution = outputs.GetPartition(0)->effects[0];
        convolution.SetDefaults();
        convolution.effectType = BParFX::kIRC;
        convolution.outputLevel = 1.0f;
        convolution.dryLevel = 0.0f;
        convolution.irc.SetDefaults();
        // The slot was filled in directly, so the output's effects are updated before the first
        // note is rendered through them.
        rack_->GetRack()->UpdateOutputEffects(true, false, true, 0, -1, true);
        int32_t unused = 1;
        while (unused < BOutputConfiguration::kOutputCount && outputs.GetPartition(unused)->IsConfigured())
            ++unused;
        ASSERT_LT(unused, BOutputConfiguration::kOutputCount);
        const std::string path = "\"" + response.string() + "\"";
        // Case 20 is the load that must work. The others use output 128, an unused output, and
        // number 99 with a last argument of 1, which has the number taken as an aux.
        rack_->GetRack()->GetScriptSlots().Get(0)->text =
            ("on midi_in\nif ($MIDI_COMMAND = 176)\nselect ($MIDI_BYTE_1)\n"
             "case 20\nload_ir_sample_m(" + path + ", 0, 0, 0)\n"
             "case 21\nload_ir_sample_m(" + path + ", 0, 128, 0)\n"
             "case 22\nload_ir_sample_m(" + path + ", 0, " + std::to_string(unused) + ", 0)\n"
             "case 23\nload_ir_sample_m(" + path + ", 0, 99, 1)\n"
             "end select\nend if\nend on\n").c_str();
        rack_->RefreshMultiScripts(0b1);
        BScriptParser* multi = rack_->GetRack()->GetScriptEngine(0);
        ASSERT_NE(multi, nullptr);
        ASSERT_EQ(multi->GetErrorText(), "");
        const auto window = size_t(rate / 10);
        NoteOn(0);
        EXPECT_EQ(rendered_output::Peak(Render(window, length)[0]), 0.0f) << "no response, no dry signal";

        const struct {
            uint8_t controller;
            const char* message;
        } refused[] = {
            {21, "load_ir_sample_m(): output channel index out of bounds"},
            {22, "load_ir_sample_m(): output channel not active"},
            {23, "load_ir_sample_m(): output channel index out of bounds"},
        };
        // The refused loads come before the valid one, so an empty response after each drain
        // proves that it loaded nothing.
        for (const auto& r : refused) {
            SCOPED_TRACE(int(r.controller));
            TakeStatus();
            Controller(0, r.controller, 1);
            Render(100, length);
            DrainAsyncCommands();
            EXPECT_NE(TakeStatus().find(r.message), std::string::npos);
            EXPECT_TRUE(convolution.irc.impulseResponse.IsEmpty());
        }

        Controller(0, 20, 1);
        Render(100, length);
        EXPECT_TRUE(convolution.irc.impulseResponse.IsEmpty()) << "queued until the drain";
        DrainAsyncCommands();
        EXPECT_EQ(outputs.GetPartition(0)->effects[0].irc.impulseResponse.ToFileSystemPath(), response);
        // The note ends and starts again in one buffer.
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        const uint32_t offset = length > 1 ? 1 : 0;
        NoteOn(offset);
        // The note starts at frame offset, 1 for both lengths used here, so the tap is expected at
        // frame 301 of this stretch.
        const std::vector<float> wet = Render(window * 3, length)[0];
        EXPECT_GT(sample_signals::RmsDb(wet, window, window * 3), -30.0);
        const auto onset = std::find_if(wet.begin(), wet.end(), [](float v) { return std::fabs(v) > 1e-4f; });
        // The response's tap lies 300 frames in, at any device rate.
        EXPECT_NEAR(double(onset - wet.begin()), 300.0 + offset, 2.0);
    }
}

// A completion queued for a script's async id reaches its async_complete
// once, at the drain, with the id and status; id -1 queues nothing. The
// fonts the script registered are its named resources, in id order.
TEST_F(ScriptEngineParameters, QueuedAsyncNoticesAndScriptResources)
{
    ASSERT_NO_FATAL_FAILURE(Make(1000.0));
    // $heard and $status start at -5, which is neither an id nor a status used here, so any
    // completion that runs is seen to change them.
    CompileScript("on init\ndeclare $done\ndeclare $heard := -5\ndeclare $status := -5\ndeclare $a\ndeclare $b\n"
            "$a := get_font_id(\"Display/Bold.ttf\")\n$b := get_font_id(\"Mono.ttf\")\nend on\n"
            "on async_complete\ninc($done)\n$heard := $OV_ASYNC_ID\n$status := $OV_ASYNC_EXIT_STATUS\nend on\n");
    const int32_t index = program_->GetProgramIndex();
    EXPECT_EQ(Read("$a"), 6789);
    EXPECT_EQ(Read("$b"), 6790);
    EXPECT_EQ(rack_->GetScriptFontCount(index, 0), 2);
    EXPECT_EQ(rack_->GetScriptFontPictureName(index, 0, 0), "Display/Bold.ttf");
    EXPECT_EQ(rack_->GetScriptFontPictureName(index, 0, 1), "Mono.ttf");
    // There are two fonts, numbered 0 and 1, so 2 is the first index past the end; it answers an
    // empty name.
    EXPECT_EQ(rack_->GetScriptFontPictureName(index, 0, 2), "");
    EXPECT_EQ(rack_->GetScriptFontCount(index, 1), 0) << "an empty script slot";
    EXPECT_EQ(rack_->GetScriptFontCount(-1, 0), 0) << "no multi script";

    // The arguments are the status, the instrument, its script slot and the id. As -1 is the
    // answer of a call that left nothing to wait for, no completion is queued for it.
    EXPECT_FALSE(rack_->QueueAsyncNotice(1, index, 0, -1));
    DrainAsyncCommands();
    EXPECT_EQ(Read("$done"), 0);
    EXPECT_TRUE(rack_->QueueAsyncNotice(1, index, 0, 42));
    // Rendering a buffer must not deliver the notice, since completions belong to the drain.
    Render(17, 17);
    EXPECT_EQ(Read("$done"), 0) << "not before the drain";
    DrainAsyncCommands();
    EXPECT_EQ(Read("$done"), 1);
    EXPECT_EQ(Read("$heard"), 42);
    EXPECT_EQ(Read("$status"), 1);
    EXPECT_TRUE(rack_->QueueAsyncNotice(0, index, 3, 43)) << "queued for a slot without a script";
    DrainAsyncCommands();
    // The notice for slot 3 was taken into the queue and dropped at the drain; the script in slot
    // 0 has not been given it instead.
    EXPECT_EQ(Read("$done"), 1);
}

} // namespace script_engine_parameter_test
