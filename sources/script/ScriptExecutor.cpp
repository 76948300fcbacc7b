#include "script/BScriptParser.h"

uint8_t BScriptParser::Execute(MPrsStatement* /*first*/, int32_t* /*result*/) { return 1; }
