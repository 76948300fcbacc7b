#include "script/BScriptParser.h"

void BScriptParser::SetOwner(int32_t instrumentSlot, int32_t scriptSlot)
{
    ownerSlot_ = instrumentSlot;
    ownerScriptSlot_ = scriptSlot;
}

void BScriptParser::ResetUIControls()
{
    uiControlCount_ = 0;
}
