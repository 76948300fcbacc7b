#include "ScriptTextFolder.h"
#include "script/BScriptParser.h"
#include "script/MIDIScanner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace script_corpus {


constexpr bool kMulti = true;
constexpr bool kInst = false;

struct CorpusRow {
    const char* text;
    bool multi;
    const char* outcome; // the exact error text, or empty for a clean compile
    bool contextRow = false; // the outcome comes from the context checks
};

const std::vector<CorpusRow>& CorpusRows()
{
    static const std::vector<CorpusRow> rows = {
        // Line structure.
        {"on init\nend on\n", kInst, ""},
        {"on init\nend on", kInst, "ERROR (line 2): newline expected"},
        {"on init end on\n", kInst, "ERROR (line 1): statement(s) expected"},
        {"\n\non init\n\nend on\n\n\n", kMulti, ""},
        // Callback kinds by script kind; one refused header leaves nothing to run.
        {"on note\nend on\n", kMulti, "ERROR (line 1): callback type not allowed in this context"},
        {"on init\nend on\non note\nend on\n", kMulti, "ERROR (line 3): callback type not allowed in this context"},
        {"on midi_in\nend on\non init\nend on\n", kInst, "ERROR (line 1): callback type not allowed in this context"},
        // A refused header with a body that compiles in any callback still leaves nothing to run.
        {"on controller\nmessage(\"x\")\nend on\n", kMulti, "ERROR (line 1): callback type not allowed in this context"},
        {"on midi_in\nend on\non persistence_changed\nend on\n", kMulti, ""},
        // A ui_control header is accepted in the multi script: only its control is looked up.
        {"on ui_control ($knob)\nend on\n", kMulti, "ERROR (line 1): variable \"$knob\" was not declared"},
        // Numbers: a hexadecimal literal starts with a digit, an exponent is no number of its own.
        {"on init\ndeclare $a\n$a := 0FFh\nend on\n", kInst, ""},
        {"on init\n$a := FFh\nend on\n", kInst, "ERROR (line 2): expression expected"},
        {"function FFh\nend function\non note\ncall FFh\nend on\n", kInst, ""},
        {"on init\n$a := 1e5\nend on\n", kInst, "ERROR (line 2): newline expected"},
        {"function e5\nend function\non note\ncall e5\nend on\n", kInst, ""},
        // Bytes of 128 and up: refused as code, kept in strings and comments.
        {"on init\n$a := 1\n\x80\nend on\n", kInst, "ERROR (line 3): 'end on' expected"},
        {"\xFF\non init\nend on\n", kInst, "ERROR (line 1): syntax error"},
        {"on init\n$a := 1 \xC3\xA9\nend on\n", kInst, "ERROR (line 2): newline expected"},
        {"on init\nmessage(\"caf\xC3\xA9\")\n{ \xFF\xFE }\nend on\n", kInst, ""},

        // Values of literals, seen through the cell-count checks.
        {"on init\ndeclare %a[0FFh - 254]\nend on\n", kInst, "", true},
        {"on init\ndeclare %a[0FFh - 255]\nend on\n", kInst, "ERROR (line 3): array must have at least 1 cell", true},
        // Built-ins refused by script kind or callback.
        {"on init\nplay_note(60, 100, 0, -1)\nend on\n", kInst,
         "ERROR (line 3): play_note is not allowed in this callback type!", true},
        {"on midi_in\nplay_note(60, 100, 0, -1)\nend on\n", kMulti,
         "ERROR (line 3): play_note is not allowed in this callback type!", true},
        {"on note\nignore_controller\nend on\n", kInst,
         "ERROR (line 3): ignore_controller is not allowed in this callback type!", true},
        {"on pgs_changed\nfs_navigate(1, 1)\nend on\n", kInst, "", true},
        {"on init\ndeclare $a\nend on\non midi_in\n$a := $EVENT_NOTE\nend on\n", kMulti, "", true},
        {"on init\ndeclare $a\nend on\non controller\n$a := $EVENT_NOTE\nend on\n", kInst,
         "ERROR (line 5): variable \"$EVENT_NOTE\" may only be used in a note or release callback!", true},
        {"on init\ndeclare ui_menu $m\nset_text($m, \"x\")\nend on\n", kInst,
         "ERROR (line 4): control \"$m\" was not declared or variable is no apropriate control", true},
        {"on init\ndeclare %a[2]\nsave_array(%a, 0)\nend on\n", kInst,
         "ERROR (line 4): the array save option is not allowed in the init callback!", true},
        {"on init\ndeclare %a[2]\nload_array(%a, 0)\nend on\n", kInst, "", true},
        {"function f\nset_script_title(\"x\")\nend function\non note\ncall f\nend on\n", kInst,
         "ERROR (line 3): set_script_title() is only allowed in the init callback!", true},
        {"on init\nwait(1)\nend on\n", kInst, "ERROR (line 3): wait is not allowed in an init callback!", true},
        {"on note\ncall later\nend on\nfunction later\nend function\n", kInst,
         "ERROR (line 3): called function was not declared!", true},
        {"on init\ndeclare const $c := 1\n$c := 2\nend on\n", kInst,
         "ERROR (line 4): constant variable \"$c\" cannot be assigned", true},
        {"on init\nset_engine_par(1, 2, 3, 4, 5)\nend on\n", kMulti,
         "ERROR (line 3): set_engine_par() may only be called from a instrument script!", true},
        {"on init\nload_patch(\"x\", 1)\nend on\n", kInst,
         "ERROR (line 3): load_patch() may only be called from a multi script!", true},
    };
    return rows;
}


size_t CountCallbacks(const BScriptParser& script)
{
    size_t count = 0;
    for (int32_t type = 0; type < BScriptParser::kCallbackTypeCount; ++type)
        count += script.GetCallbackCount(type);
    return count;
}

std::string Printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c < 32 || c >= 127)
            out += "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
        else
            out += static_cast<char>(c);
    }
    return out;
}

void ExpectRowOutcome(scripttest::ScriptTextFolder& folder, const CorpusRow& row)
{
    SCOPED_TRACE(std::string(row.multi ? "multi: " : "instrument: ") + Printable(row.text));
    MIDIScanner lexer;
    BScriptParser script(nullptr, &lexer);
    script.SetOwner(row.multi ? -1 : 0, 0);
    const int result = script.Compile(folder.WriteAndRead(row.text).c_str(), false, true);
    EXPECT_EQ(script.GetErrorText(), row.outcome);
    if (*row.outcome == 0) {
        EXPECT_EQ(result, 0);
    } else {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(CountCallbacks(script), 0u);
    }
}

TEST(ScriptCorpus, CompiledFromDiskEachRowGivesItsOutcome)
{
    scripttest::ScriptTextFolder folder;
    for (const CorpusRow& row : CorpusRows()) {
        if (!row.contextRow)
            ExpectRowOutcome(folder, row);
    }
}

TEST(ScriptCorpus, ContextRowsGiveTheirOutcomes)
{
    scripttest::ScriptTextFolder folder;
    for (const CorpusRow& row : CorpusRows()) {
        if (row.contextRow)
            ExpectRowOutcome(folder, row);
    }
}

// Every damaged text still gives a defined result: a clean compile, or one error
// and nothing left to run. The sanitizers catch crashes and leaks on the way.
void ExpectDefinedCompile(MIDIScanner& lexer, const std::string& text, bool multi)
{
    BScriptParser script(nullptr, &lexer);
    script.SetOwner(multi ? -1 : 0, 0);
    const int result = script.Compile(text.c_str(), false, true);
    const std::string& error = script.GetErrorText();
    if (text.c_str()[0] == 0) {
        ASSERT_EQ(result, -1) << Printable(text);
        return;
    }
    ASSERT_TRUE(result == 0 || result == 1) << Printable(text);
    if (result == 0) {
        ASSERT_EQ(error, "") << Printable(text);
    } else {
        ASSERT_EQ(error.rfind("ERROR (line ", 0), 0u) << Printable(text) << " gave " << error;
        ASSERT_EQ(CountCallbacks(script), 0u) << Printable(text);
    }
}

TEST(ScriptCorpus, TruncatedAndFlippedTextsCompileToADefinedResult)
{
    scripttest::ScriptTextFolder folder;
    // One lexer for all, as in the engine: no damaged text may spoil the next compile.
    MIDIScanner lexer;
    const unsigned char flips[] = {0x01, 0x20, 0x80};
    const char replacements[] = {'\n', '(', '"', '{', '}', '$', '%', '['};
    for (const CorpusRow& row : CorpusRows()) {
        const std::string text = folder.WriteAndRead(row.text);
        for (size_t length = 0; length <= text.size(); ++length)
            ExpectDefinedCompile(lexer, text.substr(0, length), row.multi);
        for (size_t at = 0; at < text.size(); ++at) {
            std::string damaged = text;
            for (unsigned char flip : flips) {
                damaged[at] = static_cast<char>(static_cast<unsigned char>(text[at]) ^ flip);
                ExpectDefinedCompile(lexer, damaged, row.multi);
            }
            for (char replacement : replacements) {
                damaged[at] = replacement;
                ExpectDefinedCompile(lexer, damaged, row.multi);
            }
        }
        BScriptParser clean(nullptr, &lexer);
        clean.SetOwner(0, 0);
        ASSERT_EQ(clean.Compile("on init\nend on\n", false, true), 0) << "after " << Printable(text);
    }
}

} // namespace script_corpus
