/*
 * Compiles script texts and compares the exact error message, the result code and the callbacks
 * left behind. A table of texts with expected outcomes feeds two tests: one compiles each text in
 * a parser and lexer of its own, the other cuts and alters the texts and compiles them in one
 * reused parser. The remaining tests cover key name lengths, stack depth, reuse of a parser and a
 * lexer shared by two. The owner is set before a compile because it decides which callbacks are
 * allowed, and a reused parser is reset before a full compile that defines the same callbacks
 * again.
 */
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

namespace {

// Passed as `multi`: true gives the script owner -1, false owner 0. `on midi_in` compiles only for
// the first, `on note` only for the second.
constexpr bool kMulti = true;
constexpr bool kInstrument = false;

struct CompileCase {
    // Both strings are plain pointers, so they have to stay alive as long as the case is used.
    // Literals do for the corpus; a case built on the spot may only be used while its std::string
    // exists.
    const char* text;
    bool multi;
    const char* outcome; // the exact error text, or empty for a clean compile
};


// Builds a lexer and a parser for one text, so nothing of one case can reach the next through
// them. The parser is given the lexer's address, so the lexer is declared first: it is built
// before the parser and destroyed after it.
struct CompiledScript {
    MIDIScanner lexer;
    BScriptParser script{nullptr, &lexer};
    // 0 for a clean compile, 1 for one with an error; -1 is the answer to a null or empty text.
    int result = 0;

    CompiledScript(const std::string& text, bool multi)
    {
        // Comes before Compile, since the parser needs the owner to tell an allowed callback from
        // "callback type not allowed in this context".
        script.SetOwner(multi ? -1 : 0, 0);
        // false, true is the form that builds callbacks; true, false, used further down, only
        // checks the text.
        result = script.Compile(text.c_str(), false, true);
    }
    // Type 0 counts the user functions, so a script with one function and one callback gives 2. A
    // failed compile has to give 0.
    size_t CallbackCount() const
    {
        size_t count = 0;
        for (int32_t type = 0; type < BScriptParser::kCallbackTypeCount; ++type)
            count += script.GetCallbackCount(type);
        return count;
    }
};

const std::vector<CompileCase>& Corpus()
{
    static const std::vector<CompileCase> corpus = {
        // Program structure and callback headers.
        {"on init\nend on\n", kInstrument, ""},
        {"\n\non init\n\n\nend on\n\n", kInstrument, ""},
        {"on init\nend on", kInstrument, "ERROR (line 2): newline expected"},
        {"on init end on\n", kInstrument, "ERROR (line 1): statement(s) expected"},
        {"on init\nend on $x\n", kInstrument, "ERROR (line 2): newline expected"},
        {"on init\n$x := 1\n", kInstrument, "ERROR (line 3): 'end on' expected"},
        {"on init\nend $x\n", kInstrument, "ERROR (line 2): 'end on' expected"},
        {"on init\n$x := 1\nend function\n", kInstrument, "ERROR (line 3): 'end on' expected"},
        {"on note\nend on\non release\nend on\non controller\nend on\non poly_at\nend on\n"
         "on rpn\nend on\non nrpn\nend on\non listener\nend on\non pgs_changed\nend on\n"
         "on ui_update\nend on\non async_complete\nend on\non persistence_changed\nend on\n",
            kInstrument, ""},
        {"on _pgs_changed\nend on\n", kInstrument, ""},
        {"on midi_in\nend on\n", kMulti, ""},
        {"on note\nend on\n", kMulti, "ERROR (line 1): callback type not allowed in this context"},
        {"on midi_in\nend on\n", kInstrument, "ERROR (line 1): callback type not allowed in this context"},
        {"on init\nend on\non init\nend on\n", kInstrument, "ERROR (line 3): callback already defined"},
        {"on ui_control ($knob)\nend on\non ui_control (%table)\nend on\n"
         "on ui_control (?pad)\nend on\non ui_control (@edit)\nend on\n",
            kInstrument, "ERROR (line 7): variable \"@edit\" was not declared"},
        {"On init\nend on\n", kInstrument, "ERROR (line 1): syntax error"},
        {"\non init\ndeclare $x\nend on\nfunction tick\nend function\n\nfunction tock()\n$x := 1\nend function\n",
            kInstrument, ""},
        {"function tick\nend function\nfunction tick\nend function\n", kInstrument,
            "ERROR (line 3): function <tick> was already declared!"},
        {"function tick\n$x := 1\nend on\n", kInstrument, "ERROR (line 3): syntax error"},

        // Assignments and their errors.
        {"on init\ndeclare $a\ndeclare %a[1]\ndeclare ~r\ndeclare ?r[2]\ndeclare @s\ndeclare !s[3]\n"
         "$a := 1\n%a[0] := 2\n~r := 1.5\n?r[1] := .5\n@s := \"x\" & 1 + 2\n!s[2] := @s & ~r\nend on\n",
            kInstrument, ""},
        {"on init\n$a := 1 2\nend on\n", kInstrument, "ERROR (line 2): newline expected"},
        {"on init\n$a = 1\nend on\n", kInstrument, "ERROR (line 2): ':=' expected"},
        {"on init\n%a[1] 2\nend on\n", kInstrument, "ERROR (line 2): ':=' expected"},
        {"on init\n%a := 1\nend on\n", kInstrument, "ERROR (line 2): '[' expected"},
        {"on init\n!a := 1\nend on\n", kInstrument, "ERROR (line 2): '[' expected"},
        {"on init\n?a[1 := 1.0\nend on\n", kInstrument, "ERROR (line 2): ']' expected"},
        {"on init\n$a := %b + 1\nend on\n", kInstrument, "ERROR (line 2): '[' expected"},
        {"on init\n$a := %b[1 + 1\nend on\n", kInstrument, "ERROR (line 3): ']' expected"},
        {"on init\n$a := (1 + 2\nend on\n", kInstrument, "ERROR (line 3): ')' expected"},
        {"on init\n$a := 1 +\nend on\n", kInstrument, "ERROR (line 3): expression expected"},
        {"on init\n$a := ~r\nend on\n", kInstrument, "ERROR (line 2): expression expected"},
        {"on init\n~r := 1\nend on\n", kInstrument, "ERROR (line 2): ':=' expected"},
        {"on init\n$a := 1 ...  \n + 2\n$b := 0FFh + 12h - 1e5\nend on\n", kInstrument, "ERROR (line 4): newline expected"},
        {"on init\ndeclare $a\n$a := 1...\n+ 2\nend on\n", kInstrument, ""},
        {"on init\n$a := FFh\nend on\n", kInstrument, "ERROR (line 2): expression expected"},
        {"on init\ndeclare $a\n$a := 1 { a comment\nover lines } + 2\nend on\n", kInstrument, ""},
        {"on init\n$a := 1 { a { nested } }\nend on\n", kInstrument, "ERROR (line 2): newline expected"},
        {"on init\n$a := 1 \xC3\xA9\nend on\n", kInstrument, "ERROR (line 2): newline expected"},
        {"on init\n\xC3\xA9\nend on\n", kInstrument, "ERROR (line 2): 'end on' expected"},
        {"on init\nmessage(\"abc\n", kInstrument, "ERROR (line 2): string expression expected"},
        {"on init\ndeclare $a\n$a := 1\nend on\n{ open comment", kInstrument, ""},
        {"on init\ndeclare @s\n@s := \"a \\\" b \\n\"\nend on\n", kInstrument, ""},

        // Declarations.
        {"on init\ndeclare $a\ndeclare $b := 2\ndeclare ~c\ndeclare ~d := 1.0\ndeclare @e\n"
         "declare %f[4]\ndeclare %g[3] := (1, 2, 3)\ndeclare ?h[2]\ndeclare ?i[2] := (1.0, 2.0)\n"
         "declare !j[5]\ndeclare const $k := 7\ndeclare const ~l := 0.5\ndeclare polyphonic $m\n"
         "declare polyphonic $n := 1\ndeclare ui_button $o\ndeclare ui_switch $p\ndeclare ui_menu $q\n"
         "declare ui_panel $r\ndeclare ui_wavetable $s\ndeclare ui_file_selector $t\n"
         "declare ui_mouse_area $u\ndeclare ui_level_meter $v\ndeclare ui_text_edit @w\n"
         "declare ui_knob $x (0, 100, 1)\ndeclare ui_value_edit $y (0, 10, 1)\n"
         "declare ui_slider $z (0, 10)\ndeclare ui_label $aa (1, 1)\ndeclare ui_waveform $ab (3, 2)\n"
         "declare ui_table %ac[8] (2, 2, 100)\ndeclare ui_xy ?ad[4]\nend on\n",
            kInstrument, ""},
        // Declaration checks: only in init, no built-in names, each name once in any case.
        {"on note\ndeclare $x\nend on\n", kInstrument,
         "ERROR (line 3): variables may only be declared inside an init callback!"},
        {"function f\ndeclare ~x\nend function\non init\nend on\n", kInstrument,
         "ERROR (line 3): variables may only be declared inside an init callback!"},
        {"on init\ndeclare $Gain\ndeclare $gain\nend on\n", kInstrument,
         "ERROR (line 4): variable \"$gain\" has been declared already"},
        {"on init\ndeclare @s\ndeclare polyphonic $p\ndeclare @S\nend on\n", kInstrument,
         "ERROR (line 5): variable \"@S\" has been declared already"},
        {"on init\ndeclare $ALL_EVENTS\nend on\n", kInstrument,
         "ERROR (line 3): built-in variable \"$ALL_EVENTS\" cannot be declared"},
        {"on init\ndeclare polyphonic $EVENT_NOTE\nend on\n", kInstrument,
         "ERROR (line 3): built-in variable \"$EVENT_NOTE\" cannot be declared"},
        {"on init\ndeclare ~OV_MATH_PI\nend on\n", kInstrument,
         "ERROR (line 3): built-in variable \"~OV_MATH_PI\" cannot be declared"},
        {"on init\ndeclare $event_note\ndeclare $x\ndeclare ~x\ndeclare @x\nend on\n", kMulti, ""},
        // Persistence marks: in init, on declared user variables that can change.
        {"on init\ndeclare $a\ndeclare @b\nmake_persistent($A)\nmake_instr_persistent(@b)\nend on\n", kInstrument,
         ""},
        {"on init\ndeclare $a\nend on\non note\nmake_persistent($a)\nend on\n", kInstrument,
         "ERROR (line 6): make_persistent() is not allowed in this callback type!"},
        {"on init\nmake_instr_persistent(~nope)\nend on\n", kInstrument,
         "ERROR (line 3): variable \"~nope\" was not declared"},
        {"on init\nmake_persistent($EVENT_NOTE)\nend on\n", kInstrument,
         "ERROR (line 3): builtin variable \"$EVENT_NOTE\" cannot be made persistent"},
        {"on init\ndeclare polyphonic $p\nmake_persistent($p)\nend on\n", kInstrument,
         "ERROR (line 4): polyphonic variable \"$p\" cannot be made persistent"},
        {"on init\ndeclare\nend on\n", kInstrument, "ERROR (line 3): variable expected"},
        {"on init\ndeclare $a 1\nend on\n", kInstrument, "ERROR (line 2): newline expected"},
        {"on init\ndeclare ~a 1\nend on\n", kInstrument, "ERROR (line 2): newline expected (real)"},
        {"on init\ndeclare ?a 1\nend on\n", kInstrument, "ERROR (line 2): '[' expected  (real)"},
        {"on init\ndeclare %a 1\nend on\n", kInstrument, "ERROR (line 2): '[' expected"},
        {"on init\ndeclare %a[2 := (1)\nend on\n", kInstrument, "ERROR (line 2): ']' or initializer list expected"},
        {"on init\ndeclare %a[2] := (1, 2\nend on\n", kInstrument, "ERROR (line 3): ')' expected"},
        {"on init\ndeclare %a[2] 7\nend on\n", kInstrument, "ERROR (line 2): newline expected"},

        // Control statements.
        {"on init\ndeclare $a\ndeclare $b\ndeclare ~c\nif ($a = 1 and not $b > 2 or (~c < 1.0))\n$a := 1\nelse\n$a := 2\nend if\n"
         "if ($a # 1)\nelse\nend if\nif ($a <= 1)\nend if\nif ($a >= 1)\n$a := 1\nelse\nend if\n"
         "if (1 = 1)\nelse\n$a := 1\nend if\n"
         "while ($a < 10)\ninc($a)\nend while\nwhile (1 = 0)\nend while\n"
         "select ($a)\n\ncase 1\n$b := 1\ncase 2 to 4\n$b := 2\nend select\nend on\n",
            kInstrument, ""},
        {"on init\nif ($a = 1) )\nend if\nend on\n", kInstrument, "ERROR (line 2): statement(s) expected"},
        {"on init\nif $a = 1\nend if\nend on\n", kInstrument, "ERROR (line 2): '(' expected"},
        {"on init\nif ()\nend if\nend on\n", kInstrument, "ERROR (line 2): boolean expression expected"},
        {"on init\nif (+ 1)\nend if\nend on\n", kInstrument, "ERROR (line 2): expression expected"},
        {"on init\nif ($a = 1\nend if\nend on\n", kInstrument, "ERROR (line 3): ')' expected"},
        {"on init\nif ($a = 1)\n$a := 2\nend on\n", kInstrument, "ERROR (line 4): 'end if' expected"},
        {"on init\nif ($a = 1)\n$a := 2\nfunction\n", kInstrument, "ERROR (line 4): 'else' or 'end if' expected"},
        {"on init\nif ($a = 1)\n$a := 2\nelse\n$a := 3\nend on\n", kInstrument, "ERROR (line 6): 'end if' expected"},
        {"on init\nif ($a = 1)\n$a := 2\nelse )\nend if\nend on\n", kInstrument, "ERROR (line 4): statement(s) expected"},
        {"on init\nif ($a = 1)\n$a := 2\nend if $a\nend on\n", kInstrument, "ERROR (line 4): newline expected"},
        {"on init\nif (not)\nend if\nend on\n", kInstrument, "ERROR (line 2): boolean expression expected"},
        {"on init\nwhile ($a < 1)\n$a := 1\nend on\n", kInstrument, "ERROR (line 4): 'end while' expected"},
        {"on init\nwhile ($a < 1)\n$a := 1\nend if\nend on\n", kInstrument, "ERROR (line 4): 'end while' expected"},
        {"on init\nwhile ($a < 1) )\nend while\nend on\n", kInstrument, "ERROR (line 2): statement(s) expected"},
        {"on init\nwhile $a < 1\nend while\nend on\n", kInstrument, "ERROR (line 2): '(' expected"},
        {"on init\nwhile ($a < 1\nend while\nend on\n", kInstrument, "ERROR (line 3): ')' expected"},
        {"on init\nwhile ($a < 1)\nend while x\nend on\n", kInstrument, "ERROR (line 3): newline expected"},
        {"on init\nselect $a\nend select\nend on\n", kInstrument, "ERROR (line 2): '(' expected"},
        {"on init\nselect ($a\nend select\nend on\n", kInstrument, "ERROR (line 3): ')' expected"},
        {"on init\nselect ($a) case 1\nend select\nend on\n", kInstrument, "ERROR (line 2): statement(s) expected"},
        {"on init\nselect ($a)\ncase 1 )\nend select\nend on\n", kInstrument, "ERROR (line 3): statement(s) expected"},
        {"on init\nselect ($a)\ncase 1\n$b := 1\nend on\n", kInstrument, "ERROR (line 5): 'end select' expected"},
        {"on init\nselect ($a)\ncase 1\n$b := 1\nend if\nend on\n", kInstrument, "ERROR (line 5): 'end select' expected"},
        {"on init\nselect ($a)\nend select\nend on\n", kInstrument, "ERROR (line 3): statement(s) expected"},

        // Calls, conditions and user functions.
        {"on init\ndeclare $a\nend on\nfunction f\n$a := 1\nend function\non note\ncall f\ncall f()\nend on\n",
            kInstrument, ""},
        {"on init\ndeclare $a\nSET_CONDITION(loud) RESET_CONDITION(loud)\nUSE_CODE_IF(loud)\n$a := 1\nEND_USE_CODE\n"
         "USE_CODE_IF_NOT(loud)\n$a := 2\nEND_USE_CODE\nend on\n",
            kMulti, ""},

        // Built-ins with messages of their own.
        {"on init\ndeclare $a\ndeclare %a[3]\nset_script_title(\"t\")\ndisable_logging(1)\nend on\n"
         "on note\nchange_tune(1, 2, 3)\nchange_vol(1, 2, 3)\nchange_pan(1, 2, 3)\nchange_note(1, 2)\n"
         "change_velo(1, 2)\ninc($a)\ninc(%a[1])\ndec($a)\ndec(%a[2])\nplay_note(60, 100, 0, -1)\n"
         "message(\"x\" & $a)\nmessage(1)\nwait(1)\n"
         "wait_async(1)\nwait_ticks(1)\nstop_wait(1, 1)\n$a := random(1, 2)\n"
         "if (in_range($a, 1, 2))\nend if\nend on\n",
            kInstrument, ""},
        {"on note\nchange_tune(1, 2, 3\nend on\n", kInstrument, "ERROR (line 3): ')' expected"},
        {"on note\nchange_tune(1 2, 3)\nend on\n", kInstrument, "ERROR (line 2): ',' expected"},
        {"on note\nchange_vol(1, 2 3)\nend on\n", kInstrument, "ERROR (line 2): ',' expected"},
        {"on note\nchange_vol 1, 2, 3\nend on\n", kInstrument, "ERROR (line 2): '(' expected"},
        {"on note\nchange_tune(1, 2, 3) 4\nend on\n", kInstrument, "ERROR (line 2): newline expected"},
        {"on note\nchange_note(1)\nend on\n", kInstrument, "ERROR (line 2): ',' expected"},
        {"on note\nchange_velo(1, 2\nend on\n", kInstrument, "ERROR (line 3): ')' expected"},
        {"on note\ninc()\nend on\n", kInstrument, "ERROR (line 2): variable expected"},
        {"on note\ninc $a\nend on\n", kInstrument, "ERROR (line 2): '(' expected"},
        {"on note\ndec($a\nend on\n", kInstrument, "ERROR (line 3): ')' expected"},
        {"on note\ndec(%a)\nend on\n", kInstrument, "ERROR (line 2): '[' expected"},
        {"on note\ninc(%a[1)\nend on\n", kInstrument, "ERROR (line 2): ']' expected"},
        {"on note\ninc($a) 1\nend on\n", kInstrument, "ERROR (line 2): newline expected"},
        {"on note\nplay_note(60, 100, 0)\nend on\n", kInstrument,
            "ERROR (line 2): ',' expected - play_note() needs 4 arguments"},
        {"on note\nplay_note(60)\nend on\n", kInstrument, "ERROR (line 2): ',' expected - play_note() needs 4 arguments"},
        {"on note\nplay_note(60, 100, 0, 1, 2)\nend on\n", kInstrument,
            "ERROR (line 2): ')' expected - play_note() needs 4 arguments"},
        {"on note\nplay_note 60\nend on\n", kInstrument, "ERROR (line 2): '(' expected"},
        {"on note\nmessage()\nend on\n", kInstrument, "ERROR (line 2): expression expected"},
        {"on note\nmessage(,)\nend on\n", kInstrument, "ERROR (line 2): string expression expected"},
        {"on note\nchange_tune 1\nend on\n", kInstrument, "ERROR (line 2): 'end on' expected"},
        {"on note\nchange_note 1\nend on\n", kInstrument, "ERROR (line 2): '(' expected"},
        {"on note\nmessage(+)\nend on\n", kInstrument, "ERROR (line 2): expression expected"},
        {"on note\nset_script_title(\"a\") 1\nend on\n", kInstrument, "ERROR (line 2): newline expected"},
        {"on note\ndisable_logging()\nend on\n", kInstrument, "ERROR (line 2): expression expected"},
        {"on note\ndisable_logging(\"x\")\nend on\n", kInstrument, "ERROR (line 2): log type expected"},
        {"on note\nwait()\nend on\n", kInstrument, "ERROR (line 2): expression expected"},
        {"on note\nwait_ticks 5\nend on\n", kInstrument, "ERROR (line 2): '(' expected"},
        {"on note\nwait(5) 5\nend on\n", kInstrument, "ERROR (line 2): newline expected"},
        {"on note\nstop_wait(1, 1) 2\nend on\n", kInstrument, "ERROR (line 2): newline expected"},
        {"on note\nstop_wait(\"x\")\nend on\n", kInstrument, "ERROR (line 2): expression expected"},
        {"on note\n$a := random(1)\nend on\n", kInstrument, "ERROR (line 2): ',' expected - random() needs 2 arguments"},
        {"on note\n$a := random(1, 2\nend on\n", kInstrument, "ERROR (line 3): ')' expected"},
        {"on note\n$a := random 1\nend on\n", kInstrument, "ERROR (line 2): '(' expected"},
        {"on note\nif (in_range(1, 2))\nend if\nend on\n", kInstrument,
            "ERROR (line 2): ',' expected - in_range() needs three arguments"},
        {"on note\nif (in_range(1, 2, 3)\nend if\nend on\n", kInstrument, "ERROR (line 3): ')' expected"},

        // Forms without a line end of their own, and the other built-in groups.
        {"on init\ndeclare $a\ndeclare %a[3]\ndeclare %b[3]\ndeclare ?a[3]\ndeclare !a[3]\ndeclare ~r\ndeclare ?r[3]\n"
         "declare @s\n"
         "set_sample(1, \"a\") SET_CONDITION(x)\n$a := get_event_mark(1, 2) + mf_get_buffer_size()\n"
         "mf_reset() mf_set_buffer_size(3)\n"
         "$a := abs(-3) .or. .not. 2 .and. 3 mod 2\n~r := abs(-1.5) * int_to_real($a) / pow(2.0, sqrt(~r))\n"
         "$a := real_to_int(~r) + num_elements(%a) + num_elements(?a) + num_elements(!a)\n"
         "@s := group_name(0) & get_sample(1) & get_sample(1, 2)\n"
         "if (array_equal(%a, %b) and pgs_key_exists(KEY) or pgs_str_key_exists(K2))\nend if\n"
         "pgs_create_key(KEY, 4)\npgs_set_key_val(KEY, 0, 1)\n$a := pgs_get_key_val(KEY, 0)\n"
         "make_persistent($a)\nread_persistent_var(!a)\nmake_perfview\n"
         "sort(%a, 0)\nsort(?a, 1)\ndetect_pitch(1, ~r)\ndetect_pitch(1, ?r[2])\n"
         "detect_drum_type(1, %a[0])\nload_performance_view(\"view\")\n"
         "_set_engine_par(1, 2, 3, 4, 5)\nset_engine_par(1, 2, 3, 4, 5)\n$a := _get_engine_par(1, 2, 3, 4)\n"
         "end on\non note\n$a := play_note(1, 2, 3, 4)\nplay_note(1, 2, 3, 4)\nexit\nend on\n"
         "on controller\nignore_controller\nend on\n",
            kInstrument, ""},
        // Control declarations build no controls yet: the form parses and its check refuses.
        {"on init\ndeclare $a\nmove_control_px($a, 1, 2)\nend on\n", kInstrument,
         "ERROR (line 4): control \"$a\" was not declared or variable is no control"},
        {"on init\nnote_off 1\nend on\n", kInstrument, "ERROR (line 2): 'end on' expected"},
        {"on init\nmake_persistent(name)\nend on\n", kInstrument, "ERROR (line 3): variable \"name\" was not declared"},
        // Recovery pops back to the last place an integer expression could start.
        {"on init\nsort(%a, 0) 1\nend on\n", kInstrument, "ERROR (line 2): expression expected"},

        // Operators and their precedence are accepted in every combination.
        {"on init\ndeclare $a\ndeclare ~r\n$a := 1 + 2 * 3 - -4 / (5 mod 2) .and. 7 .or. .not. 8\n"
         "~r := -1.0 * 2.5e-3 + 1. / .5 - 1.5E+2\nif (not 1 = 1 and 2 = 2 or 3 # 4)\nend if\nend on\n",
            kInstrument, ""},
    };
    return corpus;
}

// Puts the kind of script and its text on one line for the failure trace: a line end is printed as
// a backslash and an n instead of breaking the output.
std::string DescribeCase(const CompileCase& entry)
{
    std::string text = entry.multi ? "multi: " : "instrument: ";
    for (const char* c = entry.text; *c != 0; ++c)
        text += *c == '\n' ? std::string("\\n") : std::string(1, *c);
    return text;
}

} // namespace

TEST(ScriptCompile, CorpusGivesItsOutcomes)
{
    scripttest::ScriptTextFolder folder;
    for (const CompileCase& entry : Corpus()) {
        // Names the row in a failure; without it all rows would report the same source line.
        SCOPED_TRACE(DescribeCase(entry));
        CompiledScript compiled(folder.WriteAndRead(entry.text), entry.multi);
        // The whole message is compared, with its line number, blanks and punctuation, so a
        // wording changed in the parser has to be changed in the table as well.
        EXPECT_EQ(compiled.script.GetErrorText(), entry.outcome);
        // An empty outcome begins with its terminating zero, which is the sign of a clean row.
        if (*entry.outcome == 0) {
            EXPECT_EQ(compiled.result, 0);
        } else {
            EXPECT_EQ(compiled.result, 1);
            EXPECT_EQ(compiled.CallbackCount(), 0u);
        }
    }
}

// Key names of the instrument's store hold 63 characters: a longer name in
// any pgs_ reader or writer is a compile error of that built-in, after the
// multi script's own refusal.
TEST(ScriptCompile, StorageKeyNamesLongerThanTheStoreKeepsFailToCompile)
{
    // The longest name that fits and, below it, the shortest that does not, which pins the limit
    // from both sides.
    const std::string fits(63, 'K');
    const std::string tooLong(64, 'K');
    struct Case {
        std::string body;
        bool multi;
        std::string outcome;
    };
    struct Call {
        std::string text;
        const char* name;
        const char* line; // a statement form is reported after its line end
    };
    auto calls = [](const std::string& key) {
        return std::vector<Call>{
            {"$a := pgs_get_key_val(" + key + ", 0)", "pgs_get_key_val", "4"},
            {"@s := pgs_get_str_key_val(" + key + ")", "pgs_get_str_key_val", "4"},
            {"if (pgs_key_exists(" + key + "))\nend if", "pgs_key_exists", "4"},
            {"pgs_set_key_val(" + key + ", 0, 1)", "pgs_set_key_val", "5"},
            {"pgs_set_str_key_val(" + key + ", \"x\")", "pgs_set_str_key_val", "5"},
            {"if (pgs_str_key_exists(" + key + "))\nend if", "pgs_str_key_exists", "4"},
        };
    };
    std::vector<Case> cases;
    // Names that fit are compiled for the instrument only, since the multi script refuses these
    // built-ins as such.
    for (const Call& call : calls(fits))
        cases.push_back({call.text, kInstrument, ""});
    for (const Call& call : calls(tooLong)) {
        const std::string at = std::string("ERROR (line ") + call.line + "): " + call.name;
        cases.push_back({call.text, kInstrument, at + "(): key identifier too long!"});
        cases.push_back({call.text, kMulti, at + "() is not allowed in the Multiscript!"});
    }
    scripttest::ScriptTextFolder folder;
    for (const Case& c : cases) {
        const std::string text = "on init\ndeclare $a\ndeclare @s\n" + c.body + "\nend on\n";
        // The case borrows the characters of text and c.outcome, which both live to the end of the
        // loop body.
        SCOPED_TRACE(DescribeCase({text.c_str(), c.multi, c.outcome.c_str()}));
        CompiledScript compiled(folder.WriteAndRead(text), c.multi);
        EXPECT_EQ(compiled.script.GetErrorText(), c.outcome);
        EXPECT_EQ(compiled.result, c.outcome.empty() ? 0 : 1);
    }
}

TEST(ScriptCompile, LongCallbacksCompileAndDeepNestingExhaustsTheStack)
{
    scripttest::ScriptTextFolder folder;
    // Empty lines must not pile up on the parser's stack: 100000 of them compile like a handful,
    // which holds only as long as the grammar folds each line into what it has read before going
    // on.
    for (int lines : {4997, 4998, 100000}) {
        SCOPED_TRACE(lines);
        std::string text = "on init\n" + std::string(static_cast<size_t>(lines), '\n') + "end on\n";
        CompiledScript compiled(folder.WriteAndRead(text), kInstrument);
        EXPECT_EQ(compiled.result, 0);
        EXPECT_EQ(compiled.script.GetErrorText(), "");
        EXPECT_EQ(compiled.script.GetCallbackCount(BScriptParser::kInitCallback), 1u);
    }

    std::string statements = "on init\n";
    // $a is declared in on init and used in on note, since a declaration in any other callback is
    // an error.
    statements += "declare $a\nend on\non note\n";
    // The same for statements: 4998 assignments in one callback must not need a stack that grows
    // with their number.
    for (int i = 0; i < 4998; ++i)
        statements += "$a := $a + 1\n";
    CompiledScript longCallback(folder.WriteAndRead(statements + "end on\n"), kInstrument);
    EXPECT_EQ(longCallback.result, 0);

    // nested(2) gives "declare $a := ((1))". Each open bracket waits on the stack for its partner,
    // so here the depth does grow with the text.
    const auto nested = [](int depth) {
        return "on init\ndeclare $a := " + std::string(static_cast<size_t>(depth), '(') + "1" +
            std::string(static_cast<size_t>(depth), ')') + "\nend on\n";
    };
    // 4000 levels have to fit and 6000 have to fail. The limit lies between, and a change to the
    // stack size or to the expression rules can move it.
    CompiledScript shallow(folder.WriteAndRead(nested(4000)), kInstrument);
    EXPECT_EQ(shallow.script.GetErrorText(), "");
    CompiledScript deep(folder.WriteAndRead(nested(6000)), kInstrument);
    // Running out of stack ends as a normal compile error, with result 1 and no callbacks, on the
    // line of the nesting.
    EXPECT_EQ(deep.script.GetErrorText(), "ERROR (line 2): memory exhausted");
    EXPECT_EQ(deep.result, 1);
    EXPECT_EQ(deep.CallbackCount(), 0u);

    std::string ifs = "on init\n";
    for (int i = 0; i < 1500; ++i)
        ifs += "if (1 = 1)\n";
    CompiledScript deepIfs(folder.WriteAndRead(ifs), kInstrument);
    EXPECT_EQ(deepIfs.script.GetErrorText(), "ERROR (line 1001): memory exhausted");
}

TEST(ScriptCompile, EntryFlagsAndResets)
{
    // One parser serves the whole test, so each step depends on the state the one before it left.
    MIDIScanner lexer;
    BScriptParser script(nullptr, &lexer);
    script.SetOwner(3, 1);

    // No text is neither clean nor an error: null and "" both give -1, apart from the 0 and 1 of a
    // compile that ran.
    EXPECT_EQ(script.Compile(nullptr, false, true), -1);
    EXPECT_EQ(script.Compile("", false, true), -1);

    // ASSERT, because the next compile fails only if this one left its on init in place.
    ASSERT_EQ(script.Compile("on init\nend on\non persistence_changed\nend on\n", false, true), 0);
    EXPECT_TRUE(script.HasInitCallback());
    EXPECT_TRUE(script.HasPersistenceChangedCallback());

    // Without a reset the second text adds to the first and refuses its callbacks;
    // the failed compile leaves nothing to run.
    EXPECT_EQ(script.Compile("on init\nend on\n", false, true), 1);
    EXPECT_EQ(script.GetErrorText(), "ERROR (line 1): callback already defined");
    EXPECT_EQ(script.GetErrorLine(), 1);
    // The on init that compiled well in the first text is gone as well: a failed full compile
    // costs the parser the callbacks it had.
    EXPECT_EQ(script.GetCallbackCount(BScriptParser::kInitCallback), 0u);

    // Clears the error text and any callbacks still held, so that on init can be defined again.
    script.ResetUIControls();
    EXPECT_EQ(script.GetErrorText(), "");
    ASSERT_EQ(script.Compile("function f\nend function\non init\nend on\non note\ncall f\nend on\n", false, true), 0);
    // Type 0 is where user functions are kept, and their entry carries the name; type 1 is on
    // note.
    EXPECT_EQ(script.GetCallbackCount(0), 1u);
    EXPECT_STREQ(script.GetCallback(0, 0).name, "f");
    EXPECT_EQ(script.GetCallbackCount(1), 1u);

    // A check leaves what runs untouched, whatever it finds.
    EXPECT_EQ(script.Compile("on release\nend on\n", true, false), 0);
    // Type 2 is on release. It stays at 0 although the text checked clean, for a check keeps no
    // callback of what it reads.
    EXPECT_EQ(script.GetCallbackCount(2), 0u);
    EXPECT_EQ(script.Compile("on release\n$a := \nend on\n", true, false), 1);
    EXPECT_EQ(script.GetErrorText(), "ERROR (line 3): expression expected");
    // The note and init callbacks of the last full compile survive a check that fails, unlike the
    // failed full compile above, which left none.
    EXPECT_EQ(script.GetCallbackCount(1), 1u);
    EXPECT_EQ(script.GetCallbackCount(BScriptParser::kInitCallback), 1u);
    // A check builds no callbacks, so it finds no second one either.
    EXPECT_EQ(script.Compile("on note\nend on\n", true, false), 0);
    // The message of the failed check before is gone, so an empty text here belongs to this check.
    EXPECT_EQ(script.GetErrorText(), "");

    // Empty lines and a function alone are a script without callbacks.
    script.ResetUIControls();
    ASSERT_EQ(script.Compile("\n\nfunction g\nend function\n\n", false, true), 0);
    // Starts at 1 because type 0 holds the function g.
    for (int32_t type = 1; type < BScriptParser::kCallbackTypeCount; ++type)
        EXPECT_EQ(script.GetCallbackCount(type), 0u) << type;
}

TEST(ScriptCompile, ScriptsShareTheirEnginesLexerOneAfterAnother)
{
    // Both parsers read through this one lexer, so whatever one compile leaves in it must not
    // reach the next one.
    MIDIScanner lexer;
    BScriptParser first(nullptr, &lexer);
    BScriptParser second(nullptr, &lexer);
    first.SetOwner(0, 0);
    second.SetOwner(0, 1);

    // An aborted parse inside a string or comment does not leak into the next text.
    EXPECT_EQ(first.Compile("on init\n$a := ) @s := \"open\nend on\n", false, true), 1);
    // The first text failed at the ')' with an open quote behind it. Had any of that text or a
    // string state stayed in the lexer, this plain script would not compile clean.
    EXPECT_EQ(second.Compile("on init\nend on\n", false, true), 0);
    EXPECT_EQ(first.Compile("on init\n{ open comment\n", false, true), 1);
    EXPECT_EQ(first.GetErrorText(), "ERROR (line 3): 'end on' expected");
    EXPECT_EQ(second.Compile("on note\nend on\n", false, true), 0);
    // second was not reset in between: on note is new to it and is added without a clash with its
    // on init.
    EXPECT_EQ(second.GetCallbackCount(1), 1u);
}

TEST(ScriptCompile, DamagedScriptsFailCleanly)
{
    // Every truncation and many byte changes of every corpus script compile to a
    // defined result; the sanitizers watch for crashes and leaks.
    MIDIScanner lexer;
    // Reused for every damaged text, so state that survives the reset in check could show up as a
    // wrong result later on.
    BScriptParser script(nullptr, &lexer);
    // A line end splits a statement; the bracket, quote and brace open something that may never
    // close; the dot can belong to a number or a line continuation; and 0x80 is not a character of
    // its own in UTF-8.
    const char replacements[] = {'\n', '(', '"', '{', '.', '\x80'};
    const auto check = [&](const std::string& text, bool multi) {
        script.SetOwner(multi ? -1 : 0, 0);
        // Without the reset, the second text with an on init would fail with "callback already
        // defined", whatever its damage.
        script.ResetUIControls();
        const int result = script.Compile(text.c_str(), false, true);
        // -1 comes from the cut of length 0, which is an empty text. A failed ASSERT in a lambda
        // leaves only the lambda, so the loops below go on with the next text.
        ASSERT_TRUE(result == -1 || result == 0 || result == 1) << text;
        // A damaged text may still be a valid script, for instance with a letter changed inside a
        // string, so a 0 is accepted without a look at the message.
        if (result == 1) {
            EXPECT_FALSE(script.GetErrorText().empty()) << text;
            for (int32_t type = 0; type < BScriptParser::kCallbackTypeCount; ++type)
                ASSERT_EQ(script.GetCallbackCount(type), 0u) << text;
        }
    };
    for (const CompileCase& entry : Corpus()) {
        const std::string text = entry.text;
        // Stops one short of the full length, since the whole text is covered by
        // CorpusGivesItsOutcomes.
        for (size_t length = 0; length < text.size(); ++length)
            check(text.substr(0, length), entry.multi);
        for (size_t at = 0; at < text.size(); ++at) {
            for (char replacement : replacements) {
                std::string changed = text;
                // One byte at a time and on a fresh copy, so damage does not add up. A text of 20
                // bytes gives 20 cuts and 20 * 6 = 120 changed versions.
                changed[at] = replacement;
                check(changed, entry.multi);
            }
        }
    }
}
