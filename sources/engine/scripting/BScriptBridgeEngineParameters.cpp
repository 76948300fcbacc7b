// The engine-parameter built-ins' engine side: reads and writes by id through
// the engine's parameter access (audio thread: neither allocates nor locks),
// and the module types and impulse responses that rebuild engine objects,
// run on the editing thread from init or from the asynchronous queue.

#include "engine/scripting/BScriptBridge.h"

#include "engine/core/BEngine.h"
#include "engine/editing/EffectSlotHelpers.h"
#include "engine/editing/ModuleTypeEdits.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgram.h"
#include "engine/sync/BAsyncCommandQueue.h"
#include "formats/files/BPath.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace scriptbridgeparameters {

// What the script side puts into a queued parameter change's second number.
constexpr double kIntegerValue = 1.0;
constexpr double kModuleTypeValue = 2.0;

} // namespace scriptbridgeparameters

BEngine* BScriptBridge::EngineOf(int32_t program) const
{
    BProgram* owner = Program(program);
    return owner != nullptr ? owner->GetServices()->GetEngine() : nullptr;
}

double BScriptBridge::GetScriptEngineParameter(int32_t program, const EngineParAddress& at, bool integer) const
{
    BEngine* engine = EngineOf(program);
    if (engine == nullptr)
        return 0.0;
    BParameterCell cell;
    engine->GetEngineParameter(&cell, program, at.id, kValueNormalized, at.slot, at.group, at.generic);
    return integer ? double(cell.GetInt()) : double(cell.GetFloat());
}

bool BScriptBridge::GetScriptEngineParameterText(int32_t program, const EngineParAddress& at, char* out,
                                                 size_t size) const
{
    if (size > 0)
        out[0] = '\0';
    BEngine* engine = EngineOf(program);
    if (engine == nullptr || size == 0)
        return false;
    BParameterCell cell;
    engine->GetEngineParameter(&cell, program, at.id, kValueText, at.slot, at.group, at.generic);
    const char* text = cell.GetText();
    if (text == nullptr || text[0] == '\0')
        return false;
    std::snprintf(out, size, "%s", text);
    return true;
}

bool BScriptBridge::SetScriptEngineParameter(int32_t program, const EngineParAddress& at, bool integer,
                                             double value)
{
    BEngine* engine = EngineOf(program);
    if (engine == nullptr)
        return false;
    const BParameterCell cell =
        integer ? BParameterCell::Int(static_cast<int32_t>(value)) : BParameterCell::Float(static_cast<float>(value));
    return engine->SetEngineParameter(program, at.id, kValueNormalized, &cell, at.slot, at.group, at.generic, true,
                                      false, true, false) == kParameterWriteDone;
}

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
    std::error_code error;
    if (file.is_relative()) {
        std::filesystem::path found;
        for (const std::filesystem::path& folder : ScriptFileFolders(program))
            if (!folder.empty() && std::filesystem::is_regular_file(folder / file, error)) {
                found = folder / file;
                break;
            }
        file = found;
    }
    if (file.empty() || !std::filesystem::is_regular_file(file, error))
        return false;
    return SetEffectSamplePath(*engine, program, BPath::FromFileSystemPath(file), slot, chain) == 0;
}

bool BScriptBridge::RunEngineParameterCommand(const BAsyncCommand& command)
{
    using namespace scriptbridgeparameters;
    EngineParAddress at;
    at.id = command.code;
    at.slot = command.args[0];
    at.group = command.args[1];
    at.generic = command.args[2];
    if (command.numbers[1] == kModuleTypeValue)
        return SetScriptModuleType(command.program, at, static_cast<int32_t>(command.numbers[0]));
    return SetScriptEngineParameter(command.program, at, command.numbers[1] == kIntegerValue, command.numbers[0]);
}
