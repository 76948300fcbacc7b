/*
 * Registers the keywords through which a remote test client drives the rack. Each handler limits
 * the argument count, reads and checks the arguments, calls the engine and wraps the result as an
 * RpcValue. Refusals take two forms: too many arguments, an index out of range or a text too long
 * throw, while a request that cannot be met returns false, -1 or a substitute text. The script
 * readers share two query structures, so their checks are the same for each result type.
 */
#include "app/AutomationKeywords.h"

#include "engine/core/BFormManager.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/editing/NewInstruments.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BPath.h"
#include "robot/RemoteLibrary.h"
#include "script/ControlParameterNames.h"
#include "usagedata/ProductLabel.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using ov::robot::RpcArray;
using ov::robot::RpcValue;
using ov::robot::detail::int_arg;
using ov::robot::detail::string_arg;

// What one call may hand the rack: a path, a name, a script's source.
constexpr size_t kMaxPathBytes = 4096;
// The limits count bytes, so a name with multi-byte characters reaches its limit with fewer
// characters.
constexpr size_t kMaxNameBytes = 1024;
// 1 << 20 is 1048576 bytes, one mebibyte.
constexpr size_t kMaxScriptBytes = 1 << 20;
// The save's sample mode: the patch and its samples.
constexpr int32_t kSaveWithSamples = 1;
constexpr int32_t kLoadFlags = 1;
constexpr int32_t kLoadOption = 0;
// Script slots are numbered 0 to 4.
constexpr int32_t kScriptSlots = 5;

// The network's data is checked before the rack sees it.
void checkArgumentCount(const RpcArray& arguments, size_t count)
{
    // Refuses a surplus only; a call with fewer arguments passes here and goes on to the readers
    // of the single arguments.
    if (arguments.size() > count)
        throw std::runtime_error("takes " + std::to_string(count) + " arguments, got " +
                                 std::to_string(arguments.size()));
}

// 0..8191, or -1 where the keyword addresses the multi with it.
int32_t checkedIndex(int32_t index, bool multiAllowed)
{
    // -1 gets through only where the caller allows the multi; any other negative number is refused
    // in both cases.
    if ((index < 0 || index >= BBank::kProgramIndexCount) && !(multiAllowed && index == -1))
        throw std::runtime_error("program index " + std::to_string(index) + " is outside 0.." +
                                 std::to_string(BBank::kProgramIndexCount - 1));
    // Handed back unchanged, so that a check can wrap the reading of an argument in one
    // expression.
    return index;
}

// Returns the reference it was given and makes no copy. Where the text comes from a temporary, the
// result is valid only within the same full expression, so callers copy it or use it up at once.
const std::string& checkedText(const std::string& text, size_t limit, const char* what)
{
    // A text of exactly the limit is still accepted.
    if (text.size() > limit)
        throw std::runtime_error(std::string(what) + " longer than " + std::to_string(limit) + " bytes");
    return text;
}

// An absolute path; empty for any other text.
BPath absolutePath(const std::string& text)
{
    const std::filesystem::path path(text);
    // A relative path would depend on the process's working directory. A path ending in a slash,
    // such as /a/b/, names no file and is refused as well.
    if (!path.is_absolute() || !path.has_filename())
        return {};
    // Resolves dots in the text alone, without looking at the disk: /a/../b/x becomes /b/x, and
    // symbolic links stay as they are.
    return BPath::FromFileSystemPath(path.lexically_normal());
}

// For Set Script, which answers false to a bad slot instead of throwing.
bool validScriptSlot(int32_t scriptSlot) { return scriptSlot >= 0 && scriptSlot < kScriptSlots; }

void refreshRack(BEngineOperations& engine)
{
    // An engine without a form manager has nothing to redraw, so the call does nothing.
    if (BFormManager* forms = engine.GetFormManager())
        forms->RefreshAll();
}

// The arguments of the script-variable keywords, read last to first.
struct VariableQuery {
    int32_t programIndex;
    int32_t scriptSlot;
    std::string name;
    int32_t element;
};
VariableQuery readVariableQuery(RpcArray& arguments)
{
    checkArgumentCount(arguments, 4);
    VariableQuery query;
    // Separate statements keep the order of reading fixed; C++ leaves the order of arguments
    // within one call open. If several arguments are bad, the error is about the last of them.
    query.element = int_arg(arguments, 3);
    query.name = checkedText(string_arg(arguments, 2), kMaxNameBytes, "variable name");
    query.scriptSlot = int_arg(arguments, 1);
    // A script variable belongs to one program, so -1 for the multi is refused here.
    query.programIndex = checkedIndex(int_arg(arguments, 0), false);
    return query;
}

// The arguments of the control-parameter keywords; the control's parameter as
// its id, none when the table has no such name.
struct ControlQuery {
    int32_t programIndex;
    int32_t scriptSlot;
    std::string control;
    std::optional<int32_t> parameter;
    int32_t index;
};
ControlQuery readControlQuery(RpcArray& arguments)
{
    checkArgumentCount(arguments, 5);
    ControlQuery query;
    query.index = int_arg(arguments, 4);
    // An unknown parameter name is not an error at this point. It leaves the id empty, and the
    // handler answers with its substitute value; only a name over the limit throws.
    query.parameter = LookupControlParameterId(checkedText(string_arg(arguments, 3), kMaxNameBytes, "parameter name"));
    query.control = checkedText(string_arg(arguments, 2), kMaxNameBytes, "control name");
    query.scriptSlot = int_arg(arguments, 1);
    // Unlike the variable keywords, these accept -1 and so can address the multi.
    query.programIndex = checkedIndex(int_arg(arguments, 0), true);
    return query;
}

} // namespace

// Called to fill a library with the rack's keywords. The engine has to outlive that library,
// because the handlers keep a pointer to it.
void AddRackKeywords(ov::robot::detail::remote_library& library, BEngineOperations& engine)
{
    const ov::robot::detail::keyword_builder builder(library);
    // The literals below are not yet the registered names: each goes through
    // ProductNameWithVersion first.
    const auto add = [&builder](const char* name) { return builder.create(ProductNameWithVersion(name)); };
    // The handlers run after this function has returned, so each one copies this pointer instead
    // of referring to a local.
    BEngineOperations* rack = &engine;

    add("Clear Rack").doc("Unloads all programs in the Rack").bind({}, [rack](RpcArray& arguments) {
        checkArgumentCount(arguments, 0);
        rack->EraseMulti();
        // The views are refreshed after the change, so that they show the emptied rack.
        refreshRack(*rack);
        return RpcValue(true);
    });
    add("Add Bank").doc("Creates an empty Bank").bind({}, [rack](RpcArray& arguments) {
        checkArgumentCount(arguments, 0);
        // The new bank comes back as a slot, but clients count in program indices. The answer is
        // therefore the first index of the slot: slot 0 gives 0, slot 2 gives twice
        // kProgramsPerSlot.
        const int32_t slot = NewInstrumentBank(*rack->GetOwnerEngine());
        // A negative slot means that no bank was made. It is answered with a plain -1, as
        // multiplying it would give some other negative number.
        if (slot < 0)
            return RpcValue(-1);
        refreshRack(*rack);
        return RpcValue(slot * BBank::kProgramsPerSlot);
    });
    add("Add Program").doc("Creates an empty Instrument").bind({}, [rack](RpcArray& arguments) {
        checkArgumentCount(arguments, 0);
        const int32_t index = NewDefaultInstrument(*rack->GetOwnerEngine());
        // Refreshes only if an instrument was made; a negative result goes to the client as it is.
        if (index >= 0)
            refreshRack(*rack);
        return RpcValue(index);
    });
    add("Load Program").doc("Loads a patch").bind({"int", "string"}, [rack](RpcArray& arguments) {
        checkArgumentCount(arguments, 2);
        const BPath path = absolutePath(checkedText(string_arg(arguments, 1), kMaxPathBytes, "path"));
        const int32_t index = checkedIndex(int_arg(arguments, 0), false);
        // An empty path ends the expression before the engine is called, so a bad path leaves the
        // rack untouched. The engine reports success as 0, which becomes true here.
        return RpcValue(!path.IsEmpty() && rack->LoadInstrument(index, kLoadFlags, path, kLoadOption) == 0);
    });
    add("Save Program").doc("Saves a patch").bind({"int", "string"}, [rack](RpcArray& arguments) {
        checkArgumentCount(arguments, 2);
        const BPath path = absolutePath(checkedText(string_arg(arguments, 1), kMaxPathBytes, "path"));
        // Here -1 is allowed and stands for the multi.
        const int32_t index = checkedIndex(int_arg(arguments, 0), true);
        if (path.IsEmpty())
            return RpcValue(false);
        // The engine saves by slot, not by program index. -1 is passed on as it is and kept out of
        // SlotOfProgram, which is meant for real indices.
        const int32_t slot = index < 0 ? -1 : BBank::SlotOfProgram(index);
        return RpcValue(rack->SaveProgram(slot, path, path.GetFolder(), kSaveWithSamples, 0, -1, 0, 0) == 0);
    });
    add("Get Program Name").doc("Gets the name of the program loaded in slot").bind({"int"}, [rack](RpcArray& arguments) {
        checkArgumentCount(arguments, 1);
        // The pointer is null for an index without a program, which is answered with an empty name
        // rather than an error.
        const BProgram* program = rack->GetProgram(checkedIndex(int_arg(arguments, 0), false));
        return RpcValue(program != nullptr ? program->name : std::string());
    });
    add("Set Program Name")
        .doc("Sets the name of the program loaded in slot")
        .bind({"int", "string"}, [rack](RpcArray& arguments) {
            checkArgumentCount(arguments, 2);
            // A copy, since checkedText returns only a reference.
            const std::string name = checkedText(string_arg(arguments, 1), kMaxNameBytes, "name");
            const int32_t index = checkedIndex(int_arg(arguments, 0), false);
            // Without a program there is nothing to name: the client gets false and no refresh
            // takes place.
            if (!rack->IsProgramSlotUsed(index))
                return RpcValue(false);
            SetProgramName(*rack->GetOwnerEngine(), index, name);
            refreshRack(*rack);
            return RpcValue(true);
        });
    add("Remove Program").doc("Unloads the program loaded in slot").bind({"int"}, [rack](RpcArray& arguments) {
        checkArgumentCount(arguments, 1);
        const int32_t index = checkedIndex(int_arg(arguments, 0), false);
        // Tells the client with false that the index held no program, instead of reporting a
        // removal.
        if (!rack->IsProgramSlotUsed(index))
            return RpcValue(false);
        rack->RemoveProgram(index);
        return RpcValue(true);
    });
    add("Remove Bank").doc("Unloads the bank loaded in slot").bind({"int"}, [rack](RpcArray& arguments) {
        checkArgumentCount(arguments, 1);
        // Any program index inside a bank selects that bank, as the index is first turned into its
        // slot. The answer is true whether or not the slot held anything.
        rack->ClearSlot(BBank::SlotOfProgram(checkedIndex(int_arg(arguments, 0), false)));
        return RpcValue(true);
    });
    add("Midi Event")
        .doc("Sends a midi event to the software")
        .bind({"int", "int", "int", "int"}, [rack](RpcArray& arguments) {
            checkArgumentCount(arguments, 4);
            // Read from the last argument to the first, then passed on in the order status,
            // channel, data1, data2.
            const int32_t data2 = int_arg(arguments, 3);
            const int32_t data1 = int_arg(arguments, 2);
            const int32_t channel = int_arg(arguments, 1);
            const int32_t status = int_arg(arguments, 0);
            // Success returns an empty value, so a refused message has to throw for the client to
            // notice it.
            if (!rack->InjectMidiEvent(status, channel, data1, data2))
                throw std::runtime_error("no channel message: status " + std::to_string(status) + ", channel " +
                                         std::to_string(channel));
            return RpcValue();
        });
    add("Set Script")
        .doc("Sets given script to run on given program")
        .bind({"int", "int", "string"}, [rack](RpcArray& arguments) {
            checkArgumentCount(arguments, 3);
            std::string source = checkedText(string_arg(arguments, 2), kMaxScriptBytes, "script");
            const int32_t scriptSlot = int_arg(arguments, 1);
            const int32_t index = checkedIndex(int_arg(arguments, 0), false);
            // Both must hold before the script is touched: a program at the index and a slot from
            // 0 to 4.
            if (!rack->IsProgramSlotUsed(index) || !validScriptSlot(scriptSlot))
                return RpcValue(false);
            // The source handed on must end in a newline. A text that has one is left alone, and
            // an empty text becomes a single newline; empty() is tested first because back() on an
            // empty string is undefined.
            if (source.empty() || source.back() != '\n')
                source += '\n';
            return RpcValue(rack->ScriptSlotEdits().SetScriptSource(index, scriptSlot, source.c_str(), true));
        });
    add("Get Integer Script Variable")
        .doc("Gets the Integer value for the given script variable in the given program")
        .bind({"int", "int", "string", "int"}, [rack](RpcArray& arguments) {
            const VariableQuery q = readVariableQuery(arguments);
            const std::optional<int32_t> value =
                rack->ScriptReads().ReadIntegerVariable(q.programIndex, q.scriptSlot, q.name, q.element);
            // -1 stands in when the reader returns no value, so the client gets an integer either
            // way.
            return RpcValue(value.value_or(-1));
        });
    add("Get Real Script Variable")
        .doc("Gets the Real value for the given script variable in the given program")
        .bind({"int", "int", "string", "int"}, [rack](RpcArray& arguments) {
            const VariableQuery q = readVariableQuery(arguments);
            const std::optional<double> value =
                rack->ScriptReads().ReadRealVariable(q.programIndex, q.scriptSlot, q.name, q.element);
            // Written as -1.0 so that the reply stays a real number when there is no value.
            return RpcValue(value.value_or(-1.0));
        });
    add("Get String Script Variable")
        .doc("Gets the String value for the given script variable in the given program")
        .bind({"int", "int", "string", "int"}, [rack](RpcArray& arguments) {
            const VariableQuery q = readVariableQuery(arguments);
            const std::optional<std::string> value =
                rack->ScriptReads().ReadStringVariable(q.programIndex, q.scriptSlot, q.name, q.element);
            // A missing value is answered with the text "Error", so it can be told from a variable
            // that is empty.
            return RpcValue(value.value_or("Error"));
        });
    add("Get Control Par")
        .doc("Call get_control_par")
        .bind({"int", "int", "string", "string", "int"}, [rack](RpcArray& arguments) {
            const ControlQuery q = readControlQuery(arguments);
            // The id is dereferenced only in the branch where the name was found. An unknown name
            // skips the engine and ends in the same -1 as a failed read.
            const std::optional<int32_t> value =
                q.parameter ? rack->ScriptReads().ReadControlParameter(q.programIndex, q.scriptSlot, q.control,
                                                                        *q.parameter, q.index)
                            : std::nullopt;
            return RpcValue(value.value_or(-1));
        });
    add("Get String Control Par")
        .doc("Call get_control_par_str")
        .bind({"int", "int", "string", "string", "int"}, [rack](RpcArray& arguments) {
            const ControlQuery q = readControlQuery(arguments);
            const std::optional<std::string> value =
                q.parameter ? rack->ScriptReads().ReadControlParameterText(q.programIndex, q.scriptSlot, q.control,
                                                                            *q.parameter, q.index)
                            : std::nullopt;
            // A missing value is an empty text here, not "Error" as for the string script
            // variable.
            return RpcValue(value.value_or(std::string()));
        });
}
