#pragma once
// A hosted group whose instrument script the test compiles, with the
// script's variables and the bridge's last warning read back.

#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/scripting/BScriptBridge.h"
#include "script/BScriptParser.h"
#include "script/ScriptStatusText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace engine_test {

class ScriptedGroupTest : public HostedGroupTest {
protected:
    BScriptParser* Script() { return program_->GetScriptEngine(0); }

    int32_t Read(const char* name)
    {
        int32_t value = 0;
        EXPECT_TRUE(Script()->ReadIntByName(name, 0, value)) << name;
        return value;
    }

    std::string Text(const char* name)
    {
        std::string text;
        EXPECT_TRUE(Script()->ReadTextByName(name, 0, text)) << name;
        return text;
    }

    // The script's last warning, empty when none came since the last take.
    std::string TakeStatus()
    {
        char text[ScriptStatusText::kMaxLength + 1] = {};
        return rack_->GetScriptBridge().GetScriptStatusText().TakeIfChanged(text) ? std::string(text) : "";
    }
};

} // namespace engine_test
