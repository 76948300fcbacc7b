// The engine-parameter built-ins' engine side: reads and writes by id through
// the engine's parameter access (audio thread: neither allocates nor locks),
// and the module types and impulse responses that rebuild engine objects,
// run on the editing thread from init or from the asynchronous queue.

#include "engine/scripting/BScriptBridge.h"

#include "engine/core/BEngine.h"
#include "engine/editing/EffectSlotHelpers.h"
#include "engine/face/BHostTransport.h"
#include "engine/editing/ModuleTypeEdits.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BHostBufferCuts.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/sync/BAsyncCommandQueue.h"
#include "formats/files/BPath.h"

#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace scriptbridgeparameters {

// What the script side puts into a queued parameter change's second number.
constexpr double kIntegerValue = 1.0;
// Compared exactly against a queued command's second number. Anything that is neither this nor
// kIntegerValue is treated as a float write.
constexpr double kModuleTypeValue = 2.0;

// Program, id, slot, group and generic must all agree. The integer flag and the value are left
// out, so an integer and a float write of one parameter count as the same target.
template <class Write, class Address>
bool SameAddress(const Write& write, int32_t program, const Address& at)
{
    return write.program == program && write.at.id == at.id && write.at.slot == at.slot &&
           write.at.group == at.group && write.at.generic == at.generic;
}

} // namespace scriptbridgeparameters

// Indexes from kProgramIndexCount up name rack outputs and belong to the owner engine; lower ones
// go to the engine that serves their program. The result can be null, and callers have to test it
// before use.
BEngine* BScriptBridge::EngineOf(int32_t program) const
{
    // 8192 + n: rack output n.
    if (program >= BBank::kProgramIndexCount)
        return program < BBank::kProgramIndexCount + BOutputConfiguration::kOutputCount ? host_.GetOwnerEngine()
                                                                                       : nullptr;
    BProgram* owner = Program(program);
    return owner != nullptr ? owner->GetServices()->GetEngine() : nullptr;
}

// Looks through the waiting writes first, so a script that sets a parameter and reads it back in
// the same block gets its own value. Without an engine the answer is 0.
double BScriptBridge::GetScriptEngineParameter(int32_t program, const EngineParAddress& at, bool integer) const
{
    using namespace scriptbridgeparameters;
    // A write waiting for its tick is what the script set.
    for (int32_t i = 0; i < tickedWriteCount_; ++i)
        if (SameAddress(tickedWrites_[i], program, at))
            return tickedWrites_[i].value;
    BEngine* engine = EngineOf(program);
    if (engine == nullptr)
        return 0.0;
    BParameterCell cell;
    engine->GetEngineParameter(&cell, program, at.id, kValueNormalized, at.slot, at.group, at.generic);
    // The flag has to fit the parameter's kind, since it alone decides which of the cell's getters
    // is read.
    return integer ? double(cell.GetInt()) : double(cell.GetFloat());
}

// The master's gain on the volume's scale, as the slots' volumes are.
double BScriptBridge::GetScriptMasterVolume() const
{
    const BParameterDescriptor& volume = ParameterDescriptorTable::Get(ParameterId::volume);
    // A descriptor without conversions has no scale to place the gain on, so the position is then
    // 0. The clamp holds gains beyond the scale's ends at 0 or 1.
    return volume.HasConversions() ? std::clamp(double(volume.ToNormalized(host_.HostTransport().GetMasterVolume())), 0.0, 1.0) : 0.0;
}

// The inverse of GetScriptMasterVolume: the position is limited to 0..1 before it becomes a gain,
// so 1.7 sets the same gain as 1.0. Without conversions the master stays as it was.
void BScriptBridge::SetScriptMasterVolume(double position)
{
    const BParameterDescriptor& volume = ParameterDescriptorTable::Get(ParameterId::volume);
    if (volume.HasConversions())
        host_.HostTransport().SetMasterVolume(volume.FromNormalized(float(std::clamp(position, 0.0, 1.0))));
}

bool BScriptBridge::GetScriptMasterVolumeText(char* out, size_t size) const
{
    // The result is judged by out[0], which does not exist in an empty buffer.
    if (size == 0)
        return false;
    // Takes the gain itself, not the 0..1 position that GetScriptMasterVolume returns.
    FormatParameterText(ParameterId::volume, host_.HostTransport().GetMasterVolume(), out, size);
    return out[0] != '\0';
}

double BScriptBridge::GetScriptMasterTune() const
{
    return host_.HostTransport().GetMasterTune();
}

void BScriptBridge::SetScriptMasterTune(double ratio)
{
    // The ratio goes on unscaled, narrowed to float; unlike the volume it has no normalized
    // position.
    host_.HostTransport().SetMasterTune(float(ratio));
}

int32_t BScriptBridge::GetScriptSlotMidiChannel(int32_t slot) const
{
    // slotNumbers is indexed directly, so the rack and the range are tested first. A failed test
    // reads as 0, the same as a slot whose number is 0.
    if (rack_ == nullptr || slot < 0 || slot >= BBank::kSlotCount)
        return 0;
    // Relaxed order makes this one number atomic but orders no other memory around it.
    return std::atomic_ref<uint16_t>(rack_->slotNumbers[slot]).load(std::memory_order_relaxed);
}

void BScriptBridge::SetScriptSlotMidiChannel(int32_t slot, int32_t channel)
{
    if (rack_ == nullptr || slot < 0 || slot >= BBank::kSlotCount)
        return;
    // The clamp comes before the narrowing: -3 is stored as 0, where a bare cast to uint16_t would
    // give 65533.
    std::atomic_ref<uint16_t>(rack_->slotNumbers[slot]).store(uint16_t(std::clamp(channel, 0, 64)),
                                                              std::memory_order_relaxed);
}

bool BScriptBridge::GetScriptEngineParameterText(int32_t program, const EngineParAddress& at, char* out,
                                                 size_t size) const
{
    // Emptied before anything can fail, so a caller that ignores the result still finds a
    // terminated string.
    if (size > 0)
        out[0] = '\0';
    BEngine* engine = EngineOf(program);
    if (engine == nullptr || size == 0)
        return false;
    BParameterCell cell;
    engine->GetEngineParameter(&cell, program, at.id, kValueText, at.slot, at.group, at.generic);
    // The text is read through the cell, so it is copied out while the cell is still in scope.
    const char* text = cell.GetText();
    if (text == nullptr || text[0] == '\0')
        return false;
    // Text longer than the buffer is cut and still terminated, and the result stays true. The "%s"
    // keeps percent signs in a value from being read as a format.
    std::snprintf(out, size, "%s", text);
    return true;
}

// On the audio thread a write with an event time waits in tickedWrites_ until
// ApplyDueParameterWrites finds its tick reached; other writes go to the engine at once. True for
// a waiting write means accepted, not yet written.
bool BScriptBridge::SetScriptEngineParameter(int32_t program, const EngineParAddress& at, bool integer,
                                             double value, int32_t eventTime)
{
    using namespace scriptbridgeparameters;
    // The waiting list has no lock, so it is filled only behind this thread test.
    if (eventTime >= 0 && events_ != nullptr && tasks_.IsAudioThread()) {
        const int64_t clock = events_->GetBlockClock();
        const int64_t tick = BHostBufferCuts::TickAtOrAfter(clock + eventTime / BEngineEvent::kTimeScale);
        // A tick that is not after the block clock is already due, so that write skips the list.
        if (tick > clock) {
            // A later write of the same parameter replaces the waiting one.
            for (int32_t i = 0; i < tickedWriteCount_; ++i)
                if (SameAddress(tickedWrites_[i], program, at)) {
                    // The later of the two ticks wins: with one write waiting for 640 and a new
                    // one for 512, the new value is written at 640. The list keeps one entry for
                    // each parameter.
                    tickedWrites_[i] = TickedWrite{std::max(tickedWrites_[i].tick, tick), program, at, integer, value};
                    return true;
                }
            // Without room the value goes on at once rather than never.
            if (tickedWriteCount_ < kTickedWriteCapacity) {
                tickedWrites_[tickedWriteCount_++] = TickedWrite{tick, program, at, integer, value};
                return true;
            }
        }
    }
    // Reached without an event time, off the audio thread, when the tick is due, or when the list
    // is full.
    return WriteEngineParameter(program, at, integer, value);
}

bool BScriptBridge::WriteEngineParameter(int32_t program, const EngineParAddress& at, bool integer, double value)
{
    BEngine* engine = EngineOf(program);
    if (engine == nullptr)
        return false;
    // The integer cast cuts toward zero, so 2.9 is written as 2.
    const BParameterCell cell =
        integer ? BParameterCell::Int(static_cast<int32_t>(value)) : BParameterCell::Float(static_cast<float>(value));
    return engine->SetEngineParameter(program, at.id, kValueNormalized, &cell, at.slot, at.group, at.generic, true,
                                      false, true, false) == kParameterWriteDone;
}

// Writes the entries whose tick has come and closes the gaps in place, keeping the order of the
// rest. With three waiting and the middle one due, the third moves to index 1 and the count
// becomes 2.
void BScriptBridge::ApplyDueParameterWrites()
{
    if (tickedWriteCount_ == 0 || events_ == nullptr)
        return;
    const int64_t clock = events_->GetBlockClock();
    int32_t kept = 0;
    for (int32_t i = 0; i < tickedWriteCount_; ++i) {
        // Copied out first; kept never passes i, so the compaction overwrites only entries already
        // handled.
        const TickedWrite write = tickedWrites_[i];
        // Includes ticks already passed, so an entry missed in one call is written in the next.
        if (write.tick <= clock)
            WriteEngineParameter(write.program, write.at, write.integer, write.value);
        else
            tickedWrites_[kept++] = write;
    }
    tickedWriteCount_ = kept;
}

// Goes straight to SetModuleType and never through tickedWrites_, whose entries end as plain
// parameter writes.
bool BScriptBridge::SetScriptModuleType(int32_t program, const EngineParAddress& at, int32_t value)
{
    BEngine* engine = EngineOf(program);
    return engine != nullptr && SetModuleType(*engine, program, at.id, value, at.group, at.slot, at.generic);
}

bool BScriptBridge::LoadScriptImpulseResponse(int32_t program, const char* path, int32_t slot, int32_t chain)
{
    BEngine* engine = EngineOf(program);
    if (engine == nullptr || path == nullptr || path[0] == '\0')
        return false;
    // A relative name lies in the instrument's folder, else in the user's.
    std::filesystem::path file = std::filesystem::path(path);
    // The error_code overloads report an unreadable path as "not a file" instead of throwing.
    std::error_code error;
    if (file.is_relative()) {
        std::filesystem::path found;
        for (const std::filesystem::path& folder : ScriptFileFolders(program))
            if (!folder.empty() && std::filesystem::is_regular_file(folder / file, error)) {
                // The first folder holding the file wins. If none does, found stays empty and the
                // test below returns false.
                found = folder / file;
                break;
            }
        file = found;
    }
    // Also the one check an absolute path gets.
    if (file.empty() || !std::filesystem::is_regular_file(file, error))
        return false;
    return SetEffectSamplePath(*engine, program, BPath::FromFileSystemPath(file), slot, chain) == 0;
}

// Unpacks a queued command: code is the parameter id, args hold slot, group and generic,
// numbers[0] the value and numbers[1] its kind.
bool BScriptBridge::RunEngineParameterCommand(const BAsyncCommand& command)
{
    using namespace scriptbridgeparameters;
    EngineParAddress at;
    at.id = command.code;
    at.slot = command.args[0];
    at.group = command.args[1];
    at.generic = command.args[2];
    // Tested first, because a module type would otherwise be written as a float parameter.
    if (command.numbers[1] == kModuleTypeValue)
        return SetScriptModuleType(command.program, at, static_cast<int32_t>(command.numbers[0]));
    return SetScriptEngineParameter(command.program, at, command.numbers[1] == kIntegerValue, command.numbers[0]);
}
