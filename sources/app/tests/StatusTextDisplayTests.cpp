// The status line a script writes reaches the terminal once per change, whole.

#include "app/StatusTextDisplay.h"
#include "script/ScriptStatusText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Printed(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr)
        text += buffer;
    return text;
}

TEST(StatusTextDisplay, PrintsEachChangedTextOnce)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ScriptStatusText status;
    {
        StatusTextDisplay display(status, out);
        EXPECT_FALSE(display.Refresh());
        status.Write("SCRIPT WARNING (Line: 3, Script: 0):   first");
        status.Write("second");
        EXPECT_TRUE(display.Refresh());
        EXPECT_FALSE(display.Refresh());
        status.Write(std::string(300, 'x').c_str());
        EXPECT_TRUE(display.Refresh());
    }
    // Only the newest of two writes between looks; a long text cut at its limit.
    EXPECT_EQ(Printed(out), "Tessaro: second\nTessaro: " + std::string(ScriptStatusText::kMaxLength, 'x') + "\n");
    std::fclose(out);
}

} // namespace
