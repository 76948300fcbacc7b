/*
 * Checks the pair of functions that carry a script source out and back in: a protected source
 * leaves as a fixed placeholder, and that placeholder coming in keeps the current source.
 */
#include "scrivointegration/ScriptSlotExchange.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ScriptSlotExchange, AProtectedSourceGoesOutAsThePlaceholder)
{
    // Eighteen characters, so no terminating null is counted.
    EXPECT_EQ(OV::scriptProtectedPlaceholder.size(), 18u);
    EXPECT_EQ(ov::scrivo::exportedScriptSource("on init\nend on", true), "PASSWORD PROTECTED");
    EXPECT_EQ(ov::scrivo::exportedScriptSource("on init\nend on", false), "on init\nend on");
    // The flag alone decides; an empty protected source is replaced too.
    EXPECT_EQ(ov::scrivo::exportedScriptSource("", true), "PASSWORD PROTECTED");
}

TEST(ScriptSlotExchange, OnlyThePlaceholderByteForByteKeepsTheCurrentSource)
{
    const std::string current = "on init\n  message(1)\nend on";
    struct Case {
        std::string incoming;
        bool keeps;
    };
    // The explicit length of 19 keeps the trailing null byte, which a plain literal conversion
    // would drop.
    const Case cases[] = {
        // The one from our own export, and a real source that says the same:
        // the two cannot be told apart.
        {"PASSWORD PROTECTED", true},
        {"PASSWORD PROTECTED ", false},
        {"password protected", false},
        {"PASSWORD PROTECTE", false},
        {std::string("PASSWORD PROTECTED\0", 19), false},
        {"", false},
        {std::string(100000, 'x'), false},
    };
    for (const Case& c : cases) {
        // Cut to 24 characters so that the 100000-character case does not flood a failure message.
        SCOPED_TRACE(c.incoming.substr(0, 24));
        EXPECT_EQ(ov::scrivo::importedScriptSource(current, c.incoming), c.keeps ? current : c.incoming);
    }
}

} // namespace
