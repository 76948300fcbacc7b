#include "script/BScriptParser.h"

bool BScriptParser::ExecuteEventBuiltin(MPrsStatement* /*statement*/, int32_t& result)
{
    result = 0;
    return true;
}
