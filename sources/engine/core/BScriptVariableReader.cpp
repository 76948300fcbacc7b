/*
 * Reads variables and control parameters of a script by name and returns them as optional values.
 * Each read runs as a lambda that the access object calls with the script or null; inside it the
 * name is resolved to an id, and the id is then read. Variables go through FindReadable, which
 * checks kind and bounds first, while control parameters go through ControlId, which accepts more
 * names and checks neither. Texts are copied into a std::string before the lambda ends, so no
 * result points into the script.
 */
#include "engine/core/BScriptVariableReader.h"

#include "engine/core/BScriptControlAccess.h"
#include "script/BScriptVariables.h"
#include "script/ControlParameterNames.h"
#include "script/ScriptTree.h"

#include <cstring>

namespace {

using Parser = BScriptParser;

// The declared variable of that name when it is of one of the kinds and
// `element` is inside it (for an array kind); its id, or -1.
int32_t FindReadable(Parser& script, const std::string& name, int32_t element, int32_t scalarKind,
                     int32_t constantKind, int32_t arrayKind)
{
    const int32_t id = script.FindVariable(name);
    // A name whose id lies below kFirstUserVariableId, a failed lookup's negative id included,
    // counts as not found.
    const Parser::VariableBase* variable = id >= Parser::kFirstUserVariableId ? script.GetUserVariable(id) : nullptr;
    if (variable == nullptr)
        return -1;
    const int32_t kind = variable->kind;
    // The kind tag decides which array type the base pointer is cast to, so the casts hold only
    // while tag and type agree. The last branch is reached for the string array, the one other
    // array kind the callers pass.
    if (kind == arrayKind) {
        int32_t size = 0;
        if (kind == Parser::kKindIntArray)
            size = static_cast<const Parser::VariableArray*>(variable)->elements.Size();
        else if (kind == Parser::kKindRealArray)
            size = static_cast<const Parser::VariableRealArray*>(variable)->elements.Size();
        else
            size = static_cast<const Parser::VariableStringArray*>(variable)->elements.Size();
        // With 4 elements, 0 to 3 return the id, while 4 and -1 return -1.
        return element >= 0 && element < size ? id : -1;
    }
    // Only an integer read also accepts the control variable kinds. The element is not checked for
    // a scalar, so any value passes.
    const bool control = scalarKind == Parser::kKindInteger && Parser::IsControlVariableKind(kind);
    return kind == scalarKind || kind == constantKind || control ? id : -1;
}

// A variable of the script by its name, else one of the instrument's elements.
std::optional<int32_t> ControlId(Parser& script, const std::string& control)
{
    const int32_t id = script.FindVariable(control);
    // Any id from 0 up is taken, not just user variables, so a script's variable hides an
    // instrument element of the same name.
    if (id >= 0)
        return id;
    return LookupInstrumentElementId(control);
}

} // namespace

std::optional<int32_t> BScriptVariableReader::ReadIntegerVariable(int32_t programIndex, int32_t scriptSlot,
                                                                  const std::string& name, int32_t element)
{
    return access_.WithScript(programIndex, scriptSlot, [&](Parser* script) -> std::optional<int32_t> {
        // A null script gives -1 as well, so the one test below covers both cases before the
        // script is used.
        const int32_t id = script != nullptr ? FindReadable(*script, name, element, Parser::kKindInteger,
                                                            Parser::kKindConstInteger, Parser::kKindIntArray)
                                             : -1;
        if (id < 0)
            return std::nullopt;
        return script->ReadIntVariable(id, element, -1);
    });
}

std::optional<double> BScriptVariableReader::ReadRealVariable(int32_t programIndex, int32_t scriptSlot,
                                                              const std::string& name, int32_t element)
{
    return access_.WithScript(programIndex, scriptSlot, [&](Parser* script) -> std::optional<double> {
        const int32_t id = script != nullptr ? FindReadable(*script, name, element, Parser::kKindReal,
                                                            Parser::kKindConstReal, Parser::kKindRealArray)
                                             : -1;
        if (id < 0)
            return std::nullopt;
        return script->ReadRealVariable(id, element);
    });
}

std::optional<std::string> BScriptVariableReader::ReadStringVariable(int32_t programIndex, int32_t scriptSlot,
                                                                     const std::string& name, int32_t element)
{
    return access_.WithScript(programIndex, scriptSlot, [&](Parser* script) -> std::optional<std::string> {
        // Text variables have no constant kind.
        const int32_t id = script != nullptr ? FindReadable(*script, name, element, Parser::kKindString, -1,
                                                            Parser::kKindStringArray)
                                             : -1;
        if (id < 0)
            return std::nullopt;
        // FindReadable let through just the two text kinds, so anything but the array kind is a
        // plain string here.
        const bool array = script->GetUserVariable(id)->kind == Parser::kKindStringArray;
        // One char beyond kMaxText leaves room for the terminator, and the zero fill makes the
        // text empty if nothing is written.
        char text[MPrsStringExpr::kMaxText + 1] = {};
        script->ReadStringVariable(id, array, element, text, sizeof text);
        return std::string(text);
    });
}

std::optional<int32_t> BScriptVariableReader::ReadControlParameter(int32_t programIndex, int32_t scriptSlot,
                                                                   const std::string& control, int32_t parameter,
                                                                   int32_t index)
{
    // Empty means no script or an unknown name. Parameter and index are passed on as given, so
    // whatever the script answers for them comes back as a value.
    return access_.WithScriptControls(programIndex, scriptSlot, [&](Parser* script) -> std::optional<int32_t> {
        const std::optional<int32_t> id = script != nullptr ? ControlId(*script, control) : std::nullopt;
        if (!id)
            return std::nullopt;
        return script->GetControlParInt(*id, parameter, index);
    });
}

std::optional<std::string> BScriptVariableReader::ReadControlParameterText(int32_t programIndex, int32_t scriptSlot,
                                                                           const std::string& control,
                                                                           int32_t parameter, int32_t index)
{
    return access_.WithScriptControls(programIndex, scriptSlot, [&](Parser* script) -> std::optional<std::string> {
        const std::optional<int32_t> id = script != nullptr ? ControlId(*script, control) : std::nullopt;
        if (!id)
            return std::nullopt;
        // The longest text a script makes, whole.
        char text[MPrsStringExpr::kMaxText + 1] = {};
        // The buffer's size goes along as the limit, and the text is copied to a string before the
        // buffer goes out of scope.
        script->GetControlParStr(*id, parameter, index, text, sizeof text);
        return std::string(text);
    });
}
