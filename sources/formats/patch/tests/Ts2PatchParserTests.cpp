/*
 * Checks how patch texts are parsed and how whole patch files load into an engine. Small builders
 * nest XML pieces into instruments, multis and presets, which are either deflated for a bare
 * parser or wrapped with a header for the load functions. The parser hands finished attribute
 * lists to an object builder callback; the tests use it to record dispatches and to play the part
 * of the real object readers, such as loading a zone's sample. Results are read from the fixture's
 * engine, its rack and the list of shown messages, so tests with several cases clear messages and
 * remove programs in between.
 */
#include "formats/patch/LegacyPatchReader.h"

#include "Ts2PatchTestSupport.h"
#include "engine/effects/BEffectCreation.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/FixedLatencyEffect.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BFileCompressed.h"
#include "formats/files/MonolithIndex.h"
#include "formats/patch/LoadPatch.h"
#include "gp/MemoryStream.h"
#include "tslibs/ovsound/SoundInfo.h"
#include "tslibs/soundconverter/SoundInfoRecord.h"
#include "PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Pairs = Ts2Seen::Pairs;

const char* const kDecl = "<?xml version=\"1.0\"?>\n";

// The value goes in unescaped, so a caller can place entities, line feeds or blanks in the text
// exactly as the parser should meet them.
std::string V(const std::string& name, const std::string& value)
{
    return "<V name=\"" + name + "\" value=\"" + value + "\"/>";
}

// Writes one group with each child in the order the grammar expects. Only `Parameters` and
// `PlaybackMode` carry pairs, so a plain group leads to two dispatches. The two offsets are
// deliberately empty, one self-closing and one as an open and close tag, to cover both spellings.
std::string Group(const std::string& index, const std::string& name, const std::string& version,
                  const std::string& intMods = "<IntModulators/>")
{
    return "<Ts2_Group index=\"" + index + "\" name=\"" + name + "\" version=\"" + version + "\">\n" +
           "<Parameters>" + V("volume", "0.5") + "</Parameters>\n" +
           "<PlayPosOffset version=\"1.0\"/>\n<LoopOffset version=\"1.0\"></LoopOffset>\n<GroupStart/>\n" +
           "<PlaybackMode version=\"2.0\">" + V("mode", "sampler") + "</PlaybackMode>\n<GroupInsertFX/>\n" +
           intMods + "\n<ExtModulators/>\n</Ts2_Group>\n";
}

// Each zone gets the same index 7, yet several of them in one program load as zones 0, 1, 2 in
// file order: position counts, not this attribute. `group` picks the group the zone belongs to,
// and version "1.1" is what the load test later finds as 0x0101.
std::string Zone(const std::string& group, const std::string& file, const std::string& slices = "<Slices/>")
{
    return "<Ts2_Zone index=\"7\" groupIdx=\"" + group + "\" version=\"1.1\">\n<Parameters>" + V("lowKey", "10") +
           "</Parameters>\n<Loops/>\n<Sample>" + V("file", file) + "</Sample>\n" + slices + "\n</Ts2_Zone>\n";
}

std::string Program(const std::string& groups, const std::string& zones, const std::string& parameters = "",
                    const std::string& head = "index=\"0\" name=\"Piano\" version=\"1.0\"")
{
    return std::string(kDecl) + "<Ts2_Program " + head + ">\n" +
           (parameters.empty() ? "<Parameters/>" : "<Parameters>" + parameters + "</Parameters>") +
           "\n<Scripts/>\n<Polyphony/>\n<ProgramInsertFX/>\n<ProgramSendFX></ProgramSendFX>\n<Groups>\n" + groups +
           "</Groups>\n<Zones>\n" + zones + "</Zones>\n</Ts2_Program>\n";
}

// Parses texts with a real engine into program 0 and records every dispatch.
class Ts2ParseTest : public PatchFileTest {
protected:
    // Runs one text through a parser of its own and returns the parser's code: 0 for success, 1
    // for a syntax error, 2 when the stack limit is hit. `loadMode` 3 serves instruments here, and
    // the preset texts are parsed with 7. The program lands in slot 0, where it stays until a test
    // removes it.
    int32_t Parse(const std::string& text, int32_t stackLimit = BTs2PatchParser::kParserStackLimit,
                  int32_t loadMode = 3)
    {
        seen_.clear();
        // The deflated bytes live in a member, so the buffer outlasts the memory file and the
        // parser that read from it.
        body_ = Ts2Deflate(text);
        BTs2PatchParser parser(engine_.get());
        parser.loadMode = loadMode;
        parser.targetSlot = 0;
        parser.parserStackLimit = stackLimit;
        parser.SetObjectBuilder(Recorder());
        auto file = std::make_unique<BFileCompressedMem>();
        // An EXPECT, because googletest's ASSERT macros return without a value and cannot be used
        // in a function that returns one.
        EXPECT_EQ(file->OpenMemory(body_.data(), static_cast<uint32_t>(body_.size()), false), 0);
        parser.SetInput(std::move(file));
        const int32_t result = parser.Parse();
        // Copied out before the parse state is released and the parser goes out of scope, as tests
        // look at it afterwards.
        errorMark_ = parser.errorMark;
        parser.ReleaseParseState();
        return result;
    }

    // Builds a callback that copies each dispatch into `seen_`. It captures the fixture, so it
    // must not be called after the fixture is gone. `second` and `targets` may be null;
    // `hasSecond` keeps an absent second list apart from an empty one.
    BTs2PatchParser::ObjectBuilder Recorder()
    {
        return [this](BTs2PatchParser& p, int32_t code, const Ts2AttrList& list, const Ts2AttrList* second,
                      const Ts2Targets* targets) {
            Ts2Seen s;
            s.code = code;
            s.number = list.number;
            s.pairs = Ts2PairsOf(list);
            s.hasSecond = second != nullptr;
            if (second != nullptr) {
                s.secondNumber = second->number;
                s.second = Ts2PairsOf(*second);
            }
            if (targets != nullptr)
                for (const auto& t : *targets)
                    s.targets.push_back(Ts2PairsOf(*t));
            // The sections are the parser's current state and change as it reads on, so they have
            // to be taken during the dispatch. The top section tells whose `Parameters` list this
            // is, since program, group and zone share one code.
            s.section = p.GetTopSection();
            s.outerSection = p.GetOuterSection();
            seen_.push_back(std::move(s));
        };
    }

    // Returns copies in dispatch order, so index 0 is the first such object in the document. They
    // stay valid when a later parse clears `seen_`.
    std::vector<Ts2Seen> OfCode(int32_t code) const
    {
        std::vector<Ts2Seen> out;
        for (const Ts2Seen& s : seen_)
            if (s.code == code)
                out.push_back(s);
        return out;
    }

    std::string body_;
    // Dispatches of the latest parse or load; `Parse` and `Load` both empty it before they start.
    // Tests that drive a parser directly with their own builder do not fill it.
    std::vector<Ts2Seen> seen_;
    bool errorMark_ = false;
};

TEST_F(Ts2ParseTest, ValuesAndEmptyForms)
{
    // The program's four values probe text decoding: named entities, a three-digit and a two-digit
    // character reference, and a line feed between blanks in a value written with a separate
    // closing tag.
    const std::string text =
        Program(Group("0", "g", "1.10"), Zone("0", "a.wav"),
                V("a", "x &amp; y &gt; z") + V("b", "&#065;") + V("c", "&#65;") + "<V name=\"d\" value=\" \nq \"></V>");
    ASSERT_EQ(Parse(text), 0);
    EXPECT_FALSE(errorMark_);
    const std::vector<Ts2Seen> parameters = OfCode(kTs2ObjectParameters);
    // The program's, the group's and the zone's; the program's empty `<Parameters/>`
    // forms elsewhere dispatch nothing.
    ASSERT_EQ(parameters.size(), 3u);
    // Decoding is narrower than XML's: `&amp;` and `&#065;` are replaced, while `&gt;` and the
    // two-digit `&#65;` stay as written. In "d" the line feed is dropped and the blanks around it
    // are kept, so blank, line feed, q, blank becomes " q ".
    EXPECT_EQ(parameters[0].pairs, (Pairs{{"a", "x & y &gt; z"}, {"b", "A"}, {"c", "&#65;"}, {"d", " q "}}));
    EXPECT_EQ(parameters[0].section, BTs2PatchParser::kSectionProgram);
    EXPECT_EQ(parameters[1].pairs, (Pairs{{"volume", "0.5"}}));
    EXPECT_EQ(parameters[1].section, BTs2PatchParser::kSectionGroup);
    EXPECT_EQ(parameters[2].section, BTs2PatchParser::kSectionZone);
    // Only the non-empty offset form dispatches; versions are appended last.
    EXPECT_TRUE(OfCode(kTs2ObjectPlayPosOffset).empty());
    EXPECT_TRUE(OfCode(kTs2ObjectLoopOffset).empty());
    ASSERT_EQ(OfCode(kTs2ObjectPlaybackMode).size(), 1u);
    EXPECT_EQ(OfCode(kTs2ObjectPlaybackMode)[0].pairs, (Pairs{{"mode", "sampler"}, {"version", "2.0"}}));
    ASSERT_EQ(OfCode(kTs2ObjectSample).size(), 1u);
    // `Sample` has no version attribute, so nothing is appended after its own pair.
    EXPECT_EQ(OfCode(kTs2ObjectSample)[0].pairs, (Pairs{{"file", "a.wav"}}));
    // "1.10" is 0x0110, not 0x010A.
    ASSERT_NE(engine_->GetProgram(0), nullptr);
    ASSERT_EQ(engine_->GetProgram(0)->GetGroupCount(), 1);
    EXPECT_EQ(engine_->GetProgram(0)->GetGroup(0)->storedVersion, 0x0110);
}

TEST_F(Ts2ParseTest, ModulatorsWithTargetsAndJoinedSlices)
{
    // The modulator holds two targets, the second with a curve nested inside, then its own values,
    // and last an LFO whose pairs must arrive as the second list. "rate" appears twice to show
    // that duplicates are kept rather than merged.
    const std::string intMods =
        "<IntModulators><Ts2_IntMod index=\"3\" version=\"1.2\">"
        "<Targets><Target index=\"0\">" + V("par", "pitch") + "</Target>"
        "<Target index=\"1\">" + V("par", "volume") + "<ModCurve version=\"1.0\">" + V("c", "0.5") +
        "</ModCurve></Target></Targets>" + V("rate", "2") + V("rate", "3") +
        "<LFO type=\"sine\" version=\"1.1\">" + V("shape", "0") + "</LFO></Ts2_IntMod></IntModulators>";
    const std::string slices = "<Slices><Slice index=\"0\">" + V("pos", "100") + "</Slice><Slice index=\"1\">" +
                               V("pos", "200") + V("mute", "yes") + "</Slice></Slices>";
    ASSERT_EQ(Parse(Program(Group("0", "g", "1.0", intMods), Zone("0", "a.wav", slices))), 0);

    const std::vector<Ts2Seen> mods = OfCode(kTs2ObjectIntMod);
    ASSERT_EQ(mods.size(), 1u);
    const Ts2Seen& mod = mods[0];
    // The `index` attribute arrives as the list's number, not as a pair. Targets and slices
    // differ: their index is kept as a pair.
    EXPECT_EQ(mod.number, 3);
    EXPECT_EQ(mod.pairs, (Pairs{{"rate", "2"}, {"rate", "3"}, {"version", "1.2"}}));
    ASSERT_TRUE(mod.hasSecond);
    // The second list's number holds the kind of the nested element, here the LFO, which is how a
    // builder tells modulator types apart. Its `type` and `version` attributes come after the
    // values.
    EXPECT_EQ(mod.secondNumber, kTs2KindLFO);
    EXPECT_EQ(mod.second, (Pairs{{"shape", "0"}, {"type", "sine"}, {"version", "1.1"}}));
    ASSERT_EQ(mod.targets.size(), 2u);
    EXPECT_EQ(mod.targets[0], (Pairs{{"index", "0"}, {"par", "pitch"}}));
    // The curve has no list of its own. Its value and its version are added to the target's pairs,
    // so the "version" here is the curve's; the first target has no curve and therefore no
    // version.
    EXPECT_EQ(mod.targets[1], (Pairs{{"index", "1"}, {"par", "volume"}, {"c", "0.5"}, {"version", "1.0"}}));
    EXPECT_EQ(mod.section, BTs2PatchParser::kSectionIntModulators);
    EXPECT_EQ(mod.outerSection, BTs2PatchParser::kSectionGroup);

    const std::vector<Ts2Seen> joined = OfCode(kTs2ObjectSlices);
    ASSERT_EQ(joined.size(), 1u);
    // All slices of a zone arrive in one list, and a new "index" pair is the mark where the next
    // slice begins. The pairs before it belong to the slice before: "mute" goes with slice 1.
    EXPECT_EQ(joined[0].pairs,
              (Pairs{{"index", "0"}, {"pos", "100"}, {"index", "1"}, {"pos", "200"}, {"mute", "yes"}}));
    EXPECT_EQ(joined[0].section, BTs2PatchParser::kSectionSlices);
    EXPECT_EQ(joined[0].outerSection, BTs2PatchParser::kSectionZone);
    // Children go before their holders: the zone's parameters, its sample, its slices.
    std::vector<int32_t> order;
    for (const Ts2Seen& s : seen_)
        order.push_back(s.code);
    // The program wrote an empty `Parameters`, so the first entry is the group's and the fourth is
    // the zone's.
    EXPECT_EQ(order, (std::vector<int32_t>{kTs2ObjectParameters, kTs2ObjectPlaybackMode, kTs2ObjectIntMod,
                                           kTs2ObjectParameters, kTs2ObjectSample, kTs2ObjectSlices}));
}

TEST_F(Ts2ParseTest, PresetsBanksAndOutputs)
{
    // One row per document kind, with the codes it must dispatch in order. The checks after the
    // loop depend on the positions of the rows: the bank has to stay last and the output
    // configuration at index 2.
    struct Case {
        const char* what;
        std::string text;
        std::vector<int32_t> codes;
        // Rows that leave this out use the same mode as an instrument; the two preset rows set 7.
        int32_t loadMode = 3;
    } cases[] = {
        {"effect preset",
         std::string(kDecl) + "<Ts2_Preset version=\"1.0\"><Ts2_Effect index=\"2\" version=\"1.0\">" + V("a", "1") +
             "<Filter type=\"lp\" version=\"1.3\">" + V("f", "1") + "</Filter></Ts2_Effect></Ts2_Preset>",
         {kTs2ObjectEffect},
         7},
        {"table preset",
         std::string(kDecl) + "<Ts2_Preset version=\"1.0\"><ModTable version=\"1.0\">" + V("t", "1") +
             "</ModTable></Ts2_Preset>",
         {kTs2ObjectPresetTable},
         7},
        {"output configuration",
         std::string(kDecl) + "<Outputs><Parameters>" + V("map", "1") + "</Parameters><Output index=\"4\" name=\"o\" " +
             "version=\"1.0\"><Parameters>" + V("ch", "2") + "</Parameters><FXChain><Ts2_Effect index=\"0\" " +
             "version=\"1.0\">" + V("a", "1") + "<Reverb version=\"1.0\">" + V("r", "1") +
             "</Reverb></Ts2_Effect></FXChain></Output></Outputs>",
         {kTs2ObjectParameters, kTs2ObjectEffect, kTs2ObjectOutput}},
        {"bank",
         std::string(kDecl) + "<Ts2_Bank name=\"m\" version=\"1.0\"><Parameters/><Outputs/><Slots>" +
             "<Ts2_Container index=\"1\" name=\"s\" type=\"single_program\" version=\"1.0\"><Parameters/>" +
             "<Polyphony><VoiceGroup index=\"2\" version=\"1.0\">" + V("v", "1") + "</VoiceGroup></Polyphony>" +
             "<Programs/></Ts2_Container></Slots></Ts2_Bank>",
         {kTs2ObjectVoiceGroup}},
    };
    // Each round replaces `seen_`, so after the loop it holds the dispatches of the last row, the
    // bank.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Parse(c.text, BTs2PatchParser::kParserStackLimit, c.loadMode), 0);
        std::vector<int32_t> codes;
        for (const Ts2Seen& s : seen_)
            codes.push_back(s.code);
        EXPECT_EQ(codes, c.codes);
    }
    // The output's list: its pairs, then its name and version; effects inside it see section 20.
    const std::vector<Ts2Seen> effects = OfCode(kTs2ObjectVoiceGroup);
    // Read from the bank, the last document parsed. The number is the voice group's index
    // attribute, and its enclosing sections are `Polyphony` inside the container.
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].number, 2);
    EXPECT_EQ(effects[0].section, BTs2PatchParser::kSectionPolyphony);
    EXPECT_EQ(effects[0].outerSection, BTs2PatchParser::kSectionContainer);
    // Parses the output configuration again, because the bank has overwritten its dispatches.
    // Entry 0 is the parameters of `Outputs`, entry 1 the effect and entry 2 the output, which
    // follows its own effect.
    ASSERT_EQ(Parse(cases[2].text), 0);
    EXPECT_EQ(seen_[1].section, BTs2PatchParser::kSectionOutput);
    EXPECT_EQ(seen_[1].secondNumber, kTs2KindReverb);
    EXPECT_EQ(seen_[2].pairs, (Pairs{{"ch", "2"}, {"name", "o"}, {"version", "1.0"}}));
}

TEST_F(Ts2ParseTest, SyntaxErrorsStopTheParseWithTheLine)
{
    const std::string good = Program(Group("0", "g", "1.0"), Zone("0", "a.wav"));
    auto without = [&good](const std::string& piece) {
        std::string text = good;
        text.erase(text.find(piece), piece.size());
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        int32_t line;
    } cases[] = {
        {"attributes swapped", Program("", "", "", "name=\"p\" index=\"0\" version=\"1.0\""), 2},
        {"no Scripts", without("<Scripts/>"), 5},
        {"no Polyphony", without("<Polyphony/>"), 6},
        {"no Zones", without("<Zones>\n") , 0},
        {"text after the document", good + "x", 0},
        {"element after the document", good + "<Parameters/>", 0},
        {"encoding in the declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + good.substr(22), 1},
        {"byte-order mark", "\xEF\xBB\xBF" + good, 1},
        {"targets without a target",
         Program(Group("0", "g", "1.0", "<IntModulators><Ts2_IntMod index=\"0\" version=\"1.0\"><Targets></Targets>" +
                                            V("a", "1") + "<LFO type=\"x\" version=\"1\">" + V("a", "1") +
                                            "</LFO></Ts2_IntMod></IntModulators>"),
                 ""),
         0},
        // A line feed inside a value is not counted: the error is reported a line early.
        {"line feed in a value", std::string(kDecl) + "<Ts2_Program index=\"0\" name=\"a\n\nb\" version=\"1\">\n<Bad", 3},
        {"unfinished string", std::string(kDecl) + "<Ts2_Program index=\"0", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages_.clear();
        EXPECT_EQ(Parse(c.text), 1);
        EXPECT_TRUE(errorMark_);
        // One message per failed parse; the list was cleared at the top of the round so that this
        // count belongs to the current text.
        ASSERT_EQ(messages_.size(), 1u);
        if (c.line > 0) {
            EXPECT_EQ(messages_[0], "ERROR parsing input file at line " + std::to_string(c.line) +
                                        ":\n<syntax error>.\nThe patch is corrupt, loading will be aborted.");
        } else {
            EXPECT_NE(messages_[0].find("<syntax error>"), std::string::npos) << messages_[0];
        }
        // A text that breaks late may already have put something in program 0. Removing it gives
        // the next text an empty place.
        engine_->GetRack()->RemoveProgram(0);
    }
    // Trailing blanks, tabs, carriage returns and line feeds are fine.
    messages_.clear();
    EXPECT_EQ(Parse(good + " \t\r\n\n"), 0);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(Ts2ParseTest, StackLimitReportsMemoryExhausted)
{
    const std::string text = Program(Group("0", "g", "1.0"), Zone("0", "a.wav"));
    // The grammar never needs many entries: the whole program fits the default limit easily.
    EXPECT_EQ(Parse(text), 0);
    // The first parse leaves its program in slot 0, so it is taken out before the same text is
    // parsed again.
    engine_->GetRack()->RemoveProgram(0);
    messages_.clear();
    // Twelve entries are too few for the nesting of a whole program. This gives code 2, unlike the
    // 1 of a syntax error, and the message names memory instead.
    EXPECT_EQ(Parse(text, 12), 2);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("<memory exhausted>"), std::string::npos) << messages_[0];
}

TEST(Ts2Numbers, IndexAndVersionTextsAreDefinedOnOverflow)
{
    // Leading blanks and a sign are accepted, reading stops at the first character that is no
    // digit, and text without a number gives 0. Values too large for 32 bits stop at the type's
    // limits instead of wrapping.
    struct Index {
        const char* text;
        int32_t value;
    } indexes[] = {
        {"12", 12},       {"  -7x", -7},          {"+3", 3},          {"", 0},
        {"abc", 0},       {"2147483647", INT_MAX}, {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN},
    };
    for (const Index& c : indexes)
        EXPECT_EQ(ParseLegacyIndex(c.text), c.value) << c.text;
    EXPECT_EQ(ParseLegacyIndex(nullptr), 0);
    // Both parts are hexadecimal: the major is shifted up by eight bits, the minor is added, and
    // 16 bits are kept. "12345.1" keeps 0x2345 of the major, which shifts to 0x234500, plus 1
    // leaves 0x4501. In the row of f's both parts are 0xFFFF: 0xFF00 + 0xFFFF is 0x1FEFF, cut to
    // 0xFEFF.
    struct Version {
        const char* text;
        uint16_t value;
    } versions[] = {
        {"1.10", 0x0110}, {"1.2", 0x0102},  {"2.a", 0x020A}, {"1", 0x0100},
        {"x.1", 0},       {"12345.1", 0x4501}, // the major keeps its low 16 bits, the sum wraps
        {"fffffffffffffffffffffffff.ffffffffffffffffffff", 0xFEFF},
        {"0x1.0x2", 0x0102},
    };
    for (const Version& c : versions)
        EXPECT_EQ(ParseLegacyVersion(c.text), c.value) << c.text;
}

// --- Through the load entry point

class Ts2LoadTest : public Ts2ParseTest {
protected:
    // Puts two real samples into the folder and installs a builder as the default of the parser
    // class. It serves parsers that set none of their own, including the one inside `LoadPatch`,
    // so their zones get samples and survive.
    void SetUp() override
    {
        Ts2ParseTest::SetUp();
        folder_.write("a.wav", Pcm16WavBytes(64, 1, 44100, [](int i, int) { return i * 100; }));
        folder_.write("b.wav", Pcm16WavBytes(32, 2, 44100, [](int i, int c) { return c ? -i : i; }));
        // The sample reader stands in for the later object readers: without a sample
        // a zone is dropped at its end.
        BTs2PatchParser::SetDefaultObjectBuilder([this](BTs2PatchParser& p, int32_t code, const Ts2AttrList& list,
                                                        const Ts2AttrList* second, const Ts2Targets* targets) {
            // The scan pass before a load that is not quiet reaches the builder too.
            if (p.scanOnly)
                return;
            // Records first and loads second, so a zone whose sample file is missing still shows
            // up in `seen_` although it is dropped later.
            Recorder()(p, code, list, second, targets);
            LoadSampleOf(p, code, list);
        });
    }
    // Loads the file named in a sample list into the zone the parser is working on, found by its
    // current program and zone numbers. Other codes, a missing zone and a missing "file" pair are
    // passed over. A failed load is not reported from here; the zone simply stays without a
    // sample.
    void LoadSampleOf(BTs2PatchParser& p, int32_t code, const Ts2AttrList& list)
    {
        if (code != kTs2ObjectSample)
            return;
        BProgram* program = p.engine->GetProgram(p.currentProgram);
        BZone* zone = program != nullptr ? program->GetZone(p.currentZone) : nullptr;
        const char* file = list.Find("file");
        if (zone != nullptr && file != nullptr)
            LoadZoneSample(nullptr, nullptr, *zone, PathOf(file), false, true, nullptr, nullptr, true);
    }
    // The default builder is shared by the whole class of parsers and captures this fixture, so it
    // has to be cleared before the fixture goes away. Otherwise a later test's parser would call
    // into a destroyed object.
    void TearDown() override
    {
        BTs2PatchParser::SetDefaultObjectBuilder({});
        Ts2ParseTest::TearDown();
    }
    // Loads a file from the test folder through the public entry; slot -1 is used for multis. It
    // clears `seen_` but not `messages_`, so a test that counts messages has to clear them itself.
    // A quiet load can still show an error message.
    int32_t Load(int32_t slot, const std::string& name, bool quiet = true)
    {
        seen_.clear();
        return LoadPatch(engine_.get(), slot, -1, PathOf(name), quiet, false, false, false, false, nullptr);
    }
};

TEST_F(Ts2LoadTest, ProgramGroupsAndZonesComeThroughTheLoadEntry)
{
    const std::string text =
        Program(Group("0", "soft", "1.10") + Group("1", "loud", "2.5"),
                Zone("0", "a.wav") + Zone("1", "b.wav") + Zone("1", "a.wav") + Zone("0", "gone.wav"));
    // Two rounds cover two file forms and both load styles. Round one has normal header fields, a
    // body length and a scan pass; round two has reversed fields, no body length and is quiet.
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        Ts2FileOptions options;
        options.swapped = swapped;
        // Without a body length the body is inflated straight from the file.
        options.bodyLength = !swapped;
        folder_.write("Piano.qzi", Ts2PatchFileBytes(text, options));
        // Not quiet: the scan pass runs over the same file first.
        ASSERT_EQ(Load(3 * 128 + 1, "Piano.qzi", swapped), kLoadOk) << (messages_.empty() ? "" : messages_[0]);
        // Index 3 * 128 + 1 = 385 is instrument 1 of slot 3, because each slot spans 128 program
        // indexes.
        BProgram* program = engine_->GetProgram(3 * 128 + 1);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->name, "Piano");
        ASSERT_EQ(program->GetGroupCount(), 2);
        EXPECT_EQ(program->GetGroup(0)->name, "soft");
        EXPECT_EQ(program->GetGroup(0)->storedVersion, 0x0110);
        EXPECT_EQ(program->GetGroup(1)->name, "loud");
        // The zone whose sample does not exist is dropped.
        ASSERT_EQ(program->GetZoneCount(), 3);
        // The groups named by the four zones are 0, 1, 1, 0. The fourth zone refers to gone.wav
        // and drops out, which leaves the first three in file order.
        const int32_t groups[] = {0, 1, 1};
        for (int32_t z = 0; z < 3; ++z) {
            EXPECT_EQ(program->GetZone(z)->groupIndex, groups[z]);
            EXPECT_TRUE(program->GetZone(z)->HasSample());
            EXPECT_EQ(program->GetZone(z)->storedVersion, 0x0101);
        }
        // Every list reached the dispatcher with its code, pairs and section.
        std::vector<std::pair<int32_t, int32_t>> codes;
        // Keeps parameters and samples together with their section, in order. This shows that the
        // group's and the zones' lists were dispatched in the right place.
        for (const Ts2Seen& s : seen_)
            if (s.code == kTs2ObjectParameters || s.code == kTs2ObjectSample)
                codes.emplace_back(s.code, s.section);
        const std::pair<int32_t, int32_t> p{kTs2ObjectParameters, BTs2PatchParser::kSectionGroup};
        const std::pair<int32_t, int32_t> zp{kTs2ObjectParameters, BTs2PatchParser::kSectionZone};
        const std::pair<int32_t, int32_t> s{kTs2ObjectSample, BTs2PatchParser::kSectionZone};
        // Two groups, then parameters and sample for each of four zones. The dropped zone is
        // included, since its lists are dispatched before it ends. In the round with a scan pass
        // the builder ignores that pass, so nothing appears twice.
        EXPECT_EQ(codes, (std::vector<std::pair<int32_t, int32_t>>{p, p, zp, s, zp, s, zp, s, zp, s}));
        const std::vector<Ts2Seen> samples = OfCode(kTs2ObjectSample);
        ASSERT_EQ(samples.size(), 4u);
        EXPECT_EQ(samples[1].pairs, (Pairs{{"file", "b.wav"}}));
        const std::vector<Ts2Seen> modes = OfCode(kTs2ObjectPlaybackMode);
        ASSERT_EQ(modes.size(), 2u);
        EXPECT_EQ(modes[1].pairs, (Pairs{{"mode", "sampler"}, {"version", "2.0"}}));
        EXPECT_EQ(modes[1].section, BTs2PatchParser::kSectionGroup);
        EXPECT_TRUE(messages_.empty());
        // Empties the target again so the second round has to create the program itself.
        engine_->GetRack()->RemoveProgram(3 * 128 + 1);
    }
}

TEST_F(Ts2LoadTest, FailedLoadsLeaveTheRackAsItWas)
{
    const std::string good = Program(Group("0", "g", "1.0"), Zone("0", "a.wav"));
    const std::string goodFile = Ts2PatchFileBytes(good);
    std::string flipped = goodFile;
    // Flips one bit halfway between byte 170 and the end of the file, which hits the compressed
    // body and leaves the header intact.
    flipped[170 + (flipped.size() - 170) / 2] ^= 0x10;
    // Megabytes of blanks inside a valid document: an inflation bomb of a few kilobytes.
    const std::string bomb = Ts2PatchFileBytes(
        std::string(kDecl) + "<Ts2_Program index=\"0\" name=\"p\" version=\"1.0\">" + std::string(40u << 20, ' '));
    Ts2FileOptions older;
    older.writer = 0x01090900;
    Ts2FileOptions needsNewer;
    needsNewer.needed = 0xFF000000;
    Ts2FileOptions multiKind;
    multiKind.kind = 0;
    std::string badChecksum = goodFile;
    badChecksum[60] ^= 1;
    // Misspells the last closing tag and drops the line feed after it. The error then falls on the
    // final line, whose number is the count of line feeds plus one.
    const std::string broken = good.substr(0, good.rfind("</Ts2_Program>")) + "</Ts2_Progrom>";
    const std::string brokenMessage = "ERROR parsing input file at line " +
                                      std::to_string(std::count(broken.begin(), broken.end(), '\n') + 1) +
                                      ":\n<syntax error>.\nThe patch is corrupt, loading will be aborted.";
    std::string badSecondMagic = goodFile;
    badSecondMagic[10] ^= 1;

    // Each row damages the file at a different stage, from header checks to the end of the body,
    // and gives the code and message that stage must produce. The message strings must outlive the
    // loop, as a row holds just a pointer to them.
    struct Case {
        const char* what;
        std::string bytes;
        int32_t result;
        const char* message; // a prefix; null: none
    } cases[] = {
        {"truncated body", goodFile.substr(0, goodFile.size() - 20), kLoadFailed, nullptr},
        {"bit-flipped body", flipped, kLoadFailed, "ERROR parsing input file"},
        {"inflation bomb", bomb, kLoadFailed, "ERROR parsing input file"},
        {"syntax error", Ts2PatchFileBytes(broken), kLoadFailed, brokenMessage.c_str()},
        {"too old a writer", Ts2PatchFileBytes(good, older), kLoadAlphaVersion, "This patch was generated"},
        {"needs a newer application", Ts2PatchFileBytes(good, needsNewer), kLoadTooOld, "Your version"},
        {"a multi's header", Ts2PatchFileBytes(good, multiKind), kLoadWrongType, "This patch is corrupt"},
        {"checksum", badChecksum, kLoadCorrupt, "This patch is corrupt"},
        {"second magic", badSecondMagic, kLoadFailed, nullptr},
        {"header only", goodFile.substr(0, 100), kLoadFailed, nullptr},
    };
    // Occupies the target of every bad load. Each failure must then leave this very object in
    // place, not a new program with the same name.
    BProgram* old = engine_->GetRack()->CreateProgram(5 * 128);
    ASSERT_NE(old, nullptr);
    old->name = "old";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages_.clear();
        folder_.write("bad.qzi", c.bytes);
        EXPECT_EQ(Load(5 * 128, "bad.qzi"), c.result);
        if (c.message == nullptr) {
            // The streamed text is evaluated only when the check fails, which means the list is
            // not empty, so reading its first entry is valid.
            EXPECT_TRUE(messages_.empty()) << messages_[0];
        } else {
            ASSERT_EQ(messages_.size(), 1u);
            // `rfind` with position 0 can match only at the start, so this tests for a prefix.
            EXPECT_EQ(messages_[0].rfind(c.message, 0), 0u) << messages_[0];
        }
        EXPECT_EQ(engine_->GetProgram(5 * 128), old);
        EXPECT_EQ(old->name, "old");
        EXPECT_EQ(engine_->GetRack()->GetOccupiedSlotCount(), 1);
    }
}

TEST_F(Ts2LoadTest, MultiLoadsAndAFailedOneKeepsTheOldMulti)
{
    // A document may have one declaration, at its start. It is cut off here because the program is
    // embedded in a bank.
    const std::string program = Program(Group("0", "g", "1.0"), Zone("0", "a.wav")).substr(std::string(kDecl).size());
    // Writes a multi with one container in slot 2 and leaves `Slots` open. The caller supplies the
    // rest through `tail`: either the closing tags or a second container that breaks off.
    auto multi = [&program](const std::string& tail) {
        return std::string(kDecl) + "<Ts2_Bank name=\"Stage\" version=\"1.0\">\n<Parameters/>\n<Outputs/>\n<Slots>\n" +
               "<Ts2_Container index=\"2\" name=\"s\" type=\"single_program\" version=\"1.0\">\n<Parameters/>\n" +
               "<Polyphony/>\n<Programs>\n" + program + "</Programs>\n</Ts2_Container>\n" + tail;
    };
    // Multi files are written with content kind 0 and a magic of their own; the defaults of the
    // options describe an instrument.
    Ts2FileOptions options;
    options.kind = 0;
    options.magic = 0xAB85EF01;
    BProgram* old = engine_->GetRack()->CreateProgram(5 * 128);
    ASSERT_NE(old, nullptr);
    old->name = "old";

    // A damaged second slot: the multi as it was comes back.
    folder_.write("Broken.qzm", Ts2PatchFileBytes(multi("<Ts2_Container index=\"3\">"), options));
    // The first container is complete before the second one breaks off. The load therefore has to
    // take slot 2 out again and bring the former program back, which the next checks confirm.
    EXPECT_EQ(Load(-1, "Broken.qzm"), kLoadFailed);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(engine_->GetProgram(5 * 128), old);
    EXPECT_EQ(engine_->GetProgram(2 * 128), nullptr);
    EXPECT_EQ(engine_->GetRack()->GetOccupiedSlotCount(), 1);

    // Absurd numbers: an instrument index past the slot's 128 fails the load with its
    // line; versions and group indexes too wide for their fields read as defined values.
    messages_.clear();
    std::string absurd = multi("</Slots>\n</Ts2_Bank>\n");
    absurd.replace(absurd.find("<Ts2_Program index=\"0\""), 22, "<Ts2_Program index=\"99999999999999999999\"");
    folder_.write("Absurd.qzm", Ts2PatchFileBytes(absurd, options));
    EXPECT_EQ(Load(-1, "Absurd.qzm"), kLoadFailed);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "ERROR parsing input file at line 10:\n<instrument index out of range>.\n"
                            "The patch is corrupt, loading will be aborted.");
    EXPECT_EQ(engine_->GetProgram(5 * 128), old);

    messages_.clear();
    std::string wide = multi("</Slots>\n</Ts2_Bank>\n");
    const std::string groupHead = "<Ts2_Group index=\"0\" name=\"g\" version=\"1.0\"";
    // The group's index reads as the smallest 32-bit value and is accepted. Of the version's major
    // 0xFFFF remains, so shifting it and adding 1 leaves 0xFF01 in 16 bits.
    wide.replace(wide.find(groupHead), groupHead.size(),
                 "<Ts2_Group index=\"-99999999999999999999\" name=\"g\" version=\"fffffffffffffffffff.1\"");
    folder_.write("Wide.qzm", Ts2PatchFileBytes(wide, options));
    ASSERT_EQ(Load(-1, "Wide.qzm"), kLoadOk) << (messages_.empty() ? "" : messages_[0]);
    ASSERT_NE(engine_->GetProgram(2 * 128), nullptr);
    EXPECT_EQ(engine_->GetProgram(2 * 128)->GetGroup(0)->storedVersion, 0xFF01);

    messages_.clear();
    folder_.write("Stage.qzm", Ts2PatchFileBytes(multi("</Slots>\n</Ts2_Bank>\n"), options));
    ASSERT_EQ(Load(-1, "Stage.qzm"), kLoadOk) << (messages_.empty() ? "" : messages_[0]);
    EXPECT_TRUE(messages_.empty());
    // A successful multi replaces the whole rack: the program in slot 5 is gone although the multi
    // only names slot 2. `old` must not be used from here on.
    EXPECT_EQ(engine_->GetProgram(5 * 128), nullptr);
    BProgram* loaded = engine_->GetProgram(2 * 128);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name, "Piano");
    EXPECT_EQ(loaded->GetZoneCount(), 1);
    EXPECT_EQ(engine_->GetRack()->GetOccupiedSlotCount(), 1);
}

TEST_F(Ts2ParseTest, TextLimitEndsAnEndlessDocument)
{
    // Valid elements without end: the inflated text stops at the limit, not at memory's end.
    std::string text = std::string(kDecl) + "<Ts2_Program index=\"0\" name=\"p\" version=\"1.0\"><Parameters>";
    // Three megabytes of valid elements against a limit of one megabyte, so the limit is reached
    // well before the text runs out. Running out would give a syntax error instead, which the
    // message check would notice.
    while (text.size() < (3u << 20))
        text += V("name", std::string(100, 'v'));
    body_ = Ts2Deflate(text);
    // Set up by hand because `Parse` has no parameter for the text limit.
    BTs2PatchParser parser(engine_.get());
    parser.targetSlot = 0;
    parser.textLimit = 1u << 20;
    auto file = std::make_unique<BFileCompressedMem>();
    ASSERT_EQ(file->OpenMemory(body_.data(), static_cast<uint32_t>(body_.size()), false), 0);
    parser.SetInput(std::move(file));
    // The text limit gives code 1, while a full parser stack gives 2, although both messages say
    // that memory is exhausted.
    EXPECT_EQ(parser.Parse(), 1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("<memory exhausted>"), std::string::npos) << messages_[0];
    parser.ReleaseParseState();
}

// --- The end of a multi, of its outputs, and what follows the body

// The multi's slots as a multi file holds them: each a container with one instrument.
std::string Ts2MultiText(const std::string& head, const std::vector<int32_t>& slots)
{
    // Every container embeds the same program with index 0, so a container for slot 4 puts its
    // instrument at 4 * 128. `head` must supply the `Parameters` and `Outputs` elements that come
    // before `Slots`.
    const std::string program = Program(Group("0", "g", "1.0"), Zone("0", "a.wav")).substr(std::string(kDecl).size());
    std::string text = std::string(kDecl) + "<Ts2_Bank name=\"Stage\" version=\"1.0\">\n" + head + "<Slots>\n";
    for (int32_t slot : slots)
        text += "<Ts2_Container index=\"" + std::to_string(slot) +
                "\" name=\"s\" type=\"single_program\" version=\"1.0\">\n<Parameters/>\n<Polyphony/>\n<Programs>\n" +
                program + "</Programs>\n</Ts2_Container>\n";
    return text + "</Slots>\n</Ts2_Bank>\n";
}

// The two values stand directly in the output element, so they arrive in the output's own list
// together with its name and version. `Ts2ConfigureOutput` reads them there.
std::string Ts2Output(int32_t index, const std::string& name, int32_t channels, int32_t host)
{
    return "<Output index=\"" + std::to_string(index) + "\" name=\"" + name + "\" version=\"1.0\">" +
           V("channels", std::to_string(channels)) + V("host", std::to_string(host)) + "</Output>\n";
}

// Stands in for the output reader: the output at the parser's index takes the
// list's name, channel count and channel table entry; the outputs' own
// parameters empty the configuration first.
void Ts2ConfigureOutput(BTs2PatchParser& p, int32_t code, const Ts2AttrList& list)
{
    BOutputConfiguration& outputs = p.engine->GetRack()->GetOutputConfiguration();
    // The section check separates the parameters of `Outputs` from those of the multi, a group or
    // a zone. They come before the outputs in the document; a reset at any later point would wipe
    // outputs that were already read.
    if (code == kTs2ObjectParameters && p.GetTopSection() == BTs2PatchParser::kSectionOutput)
        outputs.ResetBusSlots();
    if (code != kTs2ObjectOutput)
        return;
    // The partition is chosen by the parser's current output index, which the attribute list does
    // not repeat among its pairs.
    BOutputConfiguration::OutputPartition* output = outputs.GetPartition(p.outputIndex);
    ASSERT_NE(output, nullptr);
    output->name = list.Find("name");
    output->numChannels = static_cast<int16_t>(ParseLegacyIndex(list.Find("channels")));
    // Writes one table entry per output, at the output's own index, even for a stereo output.
    // Out-of-range host numbers are stored unchanged so that the finishing step has something to
    // correct.
    outputs.channelMap[p.outputIndex] = ParseLegacyIndex(list.Find("host"));
}

TEST_F(Ts2LoadTest, TheEndOfAMultiAndOfItsOutputsFinishWhatWasRead)
{
    // Both parameter elements need a pair, because an empty one dispatches nothing and neither the
    // solo flag nor the reset of the outputs would happen. Host 999 and host -5 name no host
    // channel and test the correction of the table.
    const std::string head = "<Parameters>" + V("solo", "2") + "</Parameters>\n<Outputs>\n<Parameters>" +
                             V("map", "1") + "</Parameters>\n" + Ts2Output(0, "Main", 2, 0) +
                             Ts2Output(1, "Far", 1, 999) + Ts2Output(2, "Low", 1, -5) + "</Outputs>\n";
    Ts2FileOptions options;
    options.kind = 0;
    options.magic = 0xAB85EF01;
    folder_.write("Stage.qzm", Ts2PatchFileBytes(Ts2MultiText(head, {2, 4}), options));

    BBank* rack = engine_->GetRack();
    // The multi starts from the empty multi's outputs.
    const std::vector<std::string> shownBefore = {"st. 1", "aux 1", "aux 2"};
    // Collects the display name each output has at the moment it is read. Names assigned by then
    // must not show yet.
    std::vector<std::string> shownWhileRead;
    BTs2PatchParser parser(engine_.get());
    // Replaces the default builder for this parser, so loading the samples has to be repeated here
    // or the zones would be dropped.
    parser.SetObjectBuilder([&](BTs2PatchParser& p, int32_t code, const Ts2AttrList& list, const Ts2AttrList*,
                                const Ts2Targets*) {
        LoadSampleOf(p, code, list);
        Ts2ConfigureOutput(p, code, list);
        if (code == kTs2ObjectOutput)
            shownWhileRead.emplace_back(rack->GetOutputConfiguration().partitions[p.outputIndex].displayName.c_str());
        // The multi's own reader: slot 2 soloed, channel 5 of port 2 ignored.
        if (code == kTs2ObjectParameters && p.GetTopSection() == BTs2PatchParser::kSectionBank) {
            rack->slotFlags[2][BBank::kSlotSolo] = 1;
            rack->midiChannelMap[1][4] = -1;
        }
    });
    // Load kind 1 is a multi, and -1 means that no target program is given, as the containers name
    // their own slots.
    ASSERT_EQ(LoadTs2PatchFile(parser, PathOf("Stage.qzm"), 1, -1), 0) << (messages_.empty() ? "" : messages_[0]);
    ASSERT_NE(engine_->GetProgram(2 * 128), nullptr);
    ASSERT_NE(engine_->GetProgram(4 * 128), nullptr);

    // Solo and mute follow the slots as read, and so do the ports' channel masks.
    EXPECT_EQ(rack->slotFlags[2][BBank::kSlotEffectiveMute], 0);
    // Nothing muted slot 4 directly. It falls silent because slot 2 is soloed, and that can only
    // be worked out once the slots are known, while the flag was set before the first slot was
    // read.
    EXPECT_EQ(rack->slotFlags[4][BBank::kSlotEffectiveMute], 1);
    EXPECT_EQ(rack->portChannelMasks[0], 0xFFFF);
    // Channel 5 is bit 4, so the second port's mask is 0xFFEF and the first port keeps all 16
    // bits.
    EXPECT_EQ(rack->portChannelMasks[1], 0xFFFF & ~(1u << 4));

    // The outputs are finished once their section ends, not output by output.
    const BOutputConfiguration& outputs = rack->GetOutputConfiguration();
    EXPECT_EQ(shownWhileRead, shownBefore);
    EXPECT_STREQ(outputs.partitions[0].displayName.c_str(), "Main");
    EXPECT_STREQ(outputs.partitions[1].displayName.c_str(), "Far");
    // Table entries that name no host channel read as unassigned; -1 and real channels stay.
    EXPECT_EQ(outputs.channelMap[0], 0);
    // 999 and -5 both become 128, the mark for unassigned. Entry 3 belongs to no output of the
    // file and keeps its own number.
    EXPECT_EQ(outputs.channelMap[1], 128);
    EXPECT_EQ(outputs.channelMap[2], 128);
    EXPECT_EQ(outputs.channelMap[3], 3);
}

// An older multi's channel table knew fewer channels and marked "not
// connected" by its own size: both read as today's 128.
TEST_F(Ts2LoadTest, AnOlderMultisChannelTableComesInTodaysForm)
{
    // Three versions around the changes of the table. At 0.5a the value 32 means not connected, at
    // 0.60 it is a real channel and 64 is the mark, and at 0.70 even 64 is a real channel. The
    // marks of the old tables become 128.
    struct Case {
        const char* version;
        int32_t host0, host1, host2;
        // Expected entries for the three outputs and for entry 100, which no output writes. In the
        // two older forms entry 100 lies outside the table and reads as 128; at 0.70 it keeps its
        // own number, 100.
        int32_t want0, want1, want2, want100;
    };
    // Version texts are hexadecimal: 0.5a is 90, 0.60 is 96, 0.70 is 112.
    const Case cases[] = {
        {"0.5a", 32, 31, 5, 128, 31, 5, 128},
        {"0.60", 64, 32, 63, 128, 32, 63, 128},
        {"0.70", 64, 32, 5, 64, 32, 5, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // A local builder, since `Ts2Output` fixes the version at 1.0 and the version is what
        // differs between the rows.
        auto output = [&](int32_t index, int32_t host) {
            return "<Output index=\"" + std::to_string(index) + "\" name=\"o\" version=\"" + c.version + "\">" +
                   V("channels", "1") + V("host", std::to_string(host)) + "</Output>\n";
        };
        const std::string head = "<Parameters/>\n<Outputs>\n<Parameters>" + V("map", "1") + "</Parameters>\n" +
                                 output(0, c.host0) + output(1, c.host1) + output(2, c.host2) + "</Outputs>\n";
        Ts2FileOptions options;
        options.kind = 0;
        options.magic = 0xAB85EF01;
        folder_.write("Old.qzm", Ts2PatchFileBytes(Ts2MultiText(head, {0}), options));
        BTs2PatchParser parser(engine_.get());
        parser.SetObjectBuilder([&](BTs2PatchParser& p, int32_t code, const Ts2AttrList& list, const Ts2AttrList*,
                                    const Ts2Targets*) {
            LoadSampleOf(p, code, list);
            Ts2ConfigureOutput(p, code, list);
            // `Ts2ConfigureOutput` does not carry the version over, so it is stored on the
            // partition here, next to the table entry it describes.
            if (code == kTs2ObjectOutput)
                p.engine->GetRack()->GetOutputConfiguration().partitions[p.outputIndex].storedVersion =
                    ParseLegacyVersion(list.Find("version"));
        });
        ASSERT_EQ(LoadTs2PatchFile(parser, PathOf("Old.qzm"), 1, -1), 0) << (messages_.empty() ? "" : messages_[0]);
        const BOutputConfiguration& outputs = engine_->GetRack()->GetOutputConfiguration();
        EXPECT_EQ(outputs.channelMap[0], c.want0);
        EXPECT_EQ(outputs.channelMap[1], c.want1);
        EXPECT_EQ(outputs.channelMap[2], c.want2);
        // Entries past an old table were never routed.
        EXPECT_EQ(outputs.channelMap[100], c.want100);
    }
}

TEST_F(Ts2LoadTest, TheEndOfAMultiPutsItsOutputEffectsInServiceAndCompensatesTheOthers)
{
    // Makes the limiter type create an effect with a fixed latency of 128 frames, which gives the
    // delay checks a known number. The creator is set for the whole program, so the former one is
    // kept and put back in the last line.
    const BEffectCreator previous = SetEffectCreatorForTesting(BParFX::kLimiter,
                                                               &engine_test::CreateFixedLatencyEffect<128>);
    const std::string head = "<Parameters/>\n<Outputs>\n<Parameters>" + V("map", "1") + "</Parameters>\n" +
                             Ts2Output(0, "Main", 2, 0) + Ts2Output(1, "Late", 2, 2) + "</Outputs>\n";
    Ts2FileOptions options;
    options.kind = 0;
    options.magic = 0xAB85EF01;
    folder_.write("Stage.qzm", Ts2PatchFileBytes(Ts2MultiText(head, {2}), options));
    BBank* rack = engine_->GetRack();
    BTs2PatchParser parser(engine_.get());
    parser.SetObjectBuilder([&](BTs2PatchParser& p, int32_t code, const Ts2AttrList& list, const Ts2AttrList*,
                                const Ts2Targets*) {
        LoadSampleOf(p, code, list);
        Ts2ConfigureOutput(p, code, list);
        // The output's effect reader: slot 0 of "Late" holds the 128-frame effect.
        if (code == kTs2ObjectOutput && std::string(list.Find("name")) == "Late")
            rack->GetOutputConfiguration().partitions[p.outputIndex].effects[0].effectType = BParFX::kLimiter;
    });
    ASSERT_EQ(LoadTs2PatchFile(parser, PathOf("Stage.qzm"), 1, -1), 0) << (messages_.empty() ? "" : messages_[0]);
    // A reference into the rack, not a copy: after the second load it shows what that load left in
    // the same partition.
    const BOutputConfiguration::OutputPartition& late = rack->GetOutputConfiguration().partitions[1];
    EXPECT_TRUE(late.mainSlots[0].IsLive());
    EXPECT_TRUE(late.secondSlots[0].IsLive());
    // Setting the effect type was all the builder did. That the slots are live and the latency is
    // known is the work of the end of the multi.
    EXPECT_EQ(late.latency, 128);
    EXPECT_EQ(rack->maxOutputLatency, 128);
    // Each output is delayed by the largest latency minus its own: 128 - 0 = 128 for "Main" and
    // 128 - 128 = 0 for "Late", so both arrive together.
    EXPECT_EQ(rack->OutputCompensationDelay(0), 128);
    EXPECT_EQ(rack->OutputCompensationDelay(1), 0);
    // The buffer's length comes from `LengthFor`, so the check does not assume that it equals the
    // delay. The two channels are those of "Main".
    EXPECT_EQ(rack->GetDelayBuffer(0)->frames, BMultiChannelDelayBuffer::LengthFor(128));
    EXPECT_EQ(rack->GetDelayBuffer(0)->channels, 2);
    // A multi without it takes the effect out and the delay away.
    folder_.write("Plain.qzm", Ts2PatchFileBytes(Ts2MultiText("<Parameters/>\n<Outputs/>\n", {2}), options));
    // This builder leaves the outputs alone, and the text has an empty `Outputs`. The former
    // effect and delay can therefore only disappear through the load itself.
    BTs2PatchParser plain(engine_.get());
    plain.SetObjectBuilder([&](BTs2PatchParser& p, int32_t code, const Ts2AttrList& list, const Ts2AttrList*,
                               const Ts2Targets*) { LoadSampleOf(p, code, list); });
    ASSERT_EQ(LoadTs2PatchFile(plain, PathOf("Plain.qzm"), 1, -1), 0) << (messages_.empty() ? "" : messages_[0]);
    EXPECT_EQ(late.mainSlots[0].object, nullptr);
    EXPECT_EQ(rack->maxOutputLatency, 0);
    SetEffectCreatorForTesting(BParFX::kLimiter, previous);
}

TEST_F(Ts2LoadTest, OutputsFromMemoryMoveASlotWhoseOutputIsGone)
{
    BBank* rack = engine_->GetRack();
    BOutputConfiguration& outputs = rack->GetOutputConfiguration();
    // Starts from emptied outputs and gives channels to 0 and 3 only. The slot is then routed to
    // output 3, which the document below does not contain.
    outputs.ResetBusSlots();
    outputs.partitions[0].numChannels = 2;
    outputs.partitions[3].numChannels = 2;
    ASSERT_NE(rack->CreateProgram(5 * 128), nullptr);
    BProgramContainer* slot = rack->GetSlot(5);
    slot->SetOutputChannel(3, true);
    ASSERT_EQ(slot->outputIndex, 3);

    const std::string text = std::string(kDecl) + "<Outputs>\n<Parameters>" + V("map", "1") + "</Parameters>\n" +
                             Ts2Output(0, "Main", 2, 0) + Ts2Output(1, "Side", 2, 2) + "</Outputs>\n";
    Ts2FileOptions options;
    options.kind = 0;
    options.magic = 0xAB85EF01;
    const std::string bytes = Ts2PatchFileBytes(text, options);
    BTs2PatchParser parser(engine_.get());
    parser.SetObjectBuilder([](BTs2PatchParser& p, int32_t code, const Ts2AttrList& list, const Ts2AttrList*,
                               const Ts2Targets*) { Ts2ConfigureOutput(p, code, list); });
    ASSERT_EQ(LoadTs2PatchMemory(parser, bytes.data(), uint32_t(bytes.size()), 1, -1), 0)
        << (messages_.empty() ? "" : messages_[0]);
    // The reset at the outputs' parameters removed output 3, and the slot that used it falls back
    // to output 0. The program in the slot stays, because a document with just outputs does not
    // replace instruments.
    EXPECT_EQ(outputs.partitions[3].numChannels, 0);
    EXPECT_EQ(slot->outputIndex, 0);
    EXPECT_STREQ(outputs.partitions[1].displayName.c_str(), "Side");
    EXPECT_NE(engine_->GetProgram(5 * 128), nullptr);

    // Images that are no patch, or lose their body, fail without touching the rack.
    const std::string body = bytes.substr(0, bytes.size() - 8);
    // The rows hold raw pointers, so the strings behind them have to live until the loop ends. The
    // last row is filled in below, once its bytes exist.
    struct Case {
        const char* what;
        const void* data;
        uint32_t length;
        int32_t result;
    } cases[] = {
        {"no bytes", nullptr, 0, 2},
        {"a header cut short", bytes.data(), 100, 2},
        {"a body cut short", body.data(), uint32_t(body.size()), 11},
        {"an instrument's header for a multi", nullptr, 0, 4},
    };
    // The same document with the default options, which mark it as an instrument. Load kind 1 does
    // not take that, hence code 4.
    const std::string instrument = Ts2PatchFileBytes(text);
    cases[3].data = instrument.data();
    cases[3].length = uint32_t(instrument.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives output 3 channels again as a marker. Had a failed load got as far as the outputs'
        // parameters, the reset would have brought the count back to 0.
        outputs.partitions[3].numChannels = 2;
        EXPECT_EQ(LoadTs2PatchMemory(parser, c.data, c.length, 1, -1), c.result);
        EXPECT_EQ(outputs.partitions[3].numChannels, 2);
        EXPECT_NE(engine_->GetProgram(5 * 128), nullptr);
    }
}

// The sound-information block as a saver writes it behind the body: magic,
// format and length as little-endian words (or reversed), then the document.
std::string Ts2SoundInfoBlock(const SoundInfoRecord& record, uint32_t format = 0x000C0101, bool reversed = false)
{
    // Returns an empty string if the document cannot be written, which the caller checks before
    // using the block.
    OV::GP::MemoryStream document;
    if (!document.open(3, 1024, 1.5f) || !record.writeDocument(document))
        return {};
    // The write position after writing is the document's length. It goes into the header and also
    // limits how much of the stream's memory is copied.
    const auto length = static_cast<uint32_t>(document.storage()->tell());
    std::string out;
    // Three fields of four bytes give a 12-byte header. The first one comes out as AE E1 0E B0 in
    // the normal order and as B0 0E E1 AE when reversed; the document behind it is the same in
    // both forms.
    for (uint32_t field : {0xB00EE1AEu, format, length})
        for (int i = 0; i < 4; ++i)
            out += char(field >> (reversed ? 8 * (3 - i) : 8 * i));
    return out + std::string(reinterpret_cast<const char*>(document.memory().data()), length);
}

TEST_F(Ts2LoadTest, TheBlockBehindTheBodyDescribesTheInstrumentOrMulti)
{
    SoundInfoRecord record;
    record.author = "Ann";
    record.comment = "warm pads";
    const std::string block = Ts2SoundInfoBlock(record);
    ASSERT_FALSE(block.empty());
    const std::string file = Ts2PatchFileBytes(Program(Group("0", "g", "1.0"), Zone("0", "a.wav")));
    // A block that is missing, cut short or of another format must not spoil the load: the
    // instrument still arrives and its author stays empty. The reversed row follows a normal patch
    // header, so the block's byte order is independent of the file's. The last row keeps the valid
    // 12-byte header and fills the announced length with x.
    struct Case {
        const char* what;
        std::string tail;
        const char* author;
    } cases[] = {
        {"a block", block, "Ann"},
        {"a reversed header", Ts2SoundInfoBlock(record, 0x000C0101, true), "Ann"},
        {"no block", "", ""},
        {"another format", Ts2SoundInfoBlock(record, 0x000C0102), ""},
        {"a block cut short", block.substr(0, block.size() - 10), ""},
        {"no document", block.substr(0, 12) + std::string(block.size() - 12, 'x'), ""},
    };
    const int32_t target = 7 * 128;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.write("Info.qzi", file + c.tail);
        BTs2PatchParser parser(engine_.get());
        ASSERT_EQ(LoadTs2PatchFile(parser, PathOf("Info.qzi"), 3, target), 0);
        BProgram* program = engine_->GetProgram(target);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetSoundInfo().author, c.author);
        // The instrument itself has to be complete whatever follows the body.
        EXPECT_EQ(program->GetZoneCount(), 1);
        engine_->GetRack()->RemoveProgram(target);
    }

    // A multi's block describes the multi.
    Ts2FileOptions options;
    options.kind = 0;
    options.magic = 0xAB85EF01;
    folder_.write("Stage.qzm", Ts2PatchFileBytes(Ts2MultiText("<Parameters/>\n<Outputs/>\n", {1}), options) + block);
    BTs2PatchParser parser(engine_.get());
    ASSERT_EQ(LoadTs2PatchFile(parser, PathOf("Stage.qzm"), 1, -1), 0);
    EXPECT_EQ(engine_->GetRack()->GetSoundInfo().author, "Ann");
    EXPECT_EQ(engine_->GetRack()->GetSoundInfo().comment, "warm pads");
}

// --- Presets

TEST_F(Ts2LoadTest, PresetsReachTheSectionTheirTypeSelectsAndRebuildIt)
{
    // The only preset with version 1.2, so a successful load of it must report 0x0102 where the
    // others report 0x0100. Its own effect index, 2, differs from most targets used below.
    const std::string effect = std::string(kDecl) + "<Ts2_Preset version=\"1.2\"><Ts2_Effect index=\"2\" " +
                               "version=\"1.0\">" + V("a", "1") + "<Delay version=\"1.0\">" + V("t", "1") +
                               "</Delay></Ts2_Effect></Ts2_Preset>";
    const std::string chain = std::string(kDecl) + "<Ts2_Preset version=\"1.0\"><FXChain><Ts2_Effect index=\"0\" " +
                              "version=\"1.0\">" + V("a", "1") + "<Delay version=\"1.0\">" + V("t", "1") +
                              "</Delay></Ts2_Effect><Ts2_Effect index=\"1\" version=\"1.0\">" + V("a", "2") +
                              "<Chorus version=\"1.0\">" + V("c", "1") + "</Chorus></Ts2_Effect></FXChain></Ts2_Preset>";
    // Its index is 9 while the case below targets slot 3, which shows that the caller's slot
    // decides and not the number in the file.
    const std::string modulator = std::string(kDecl) + "<Ts2_Preset version=\"1.0\"><Ts2_IntMod index=\"9\" " +
                                  "version=\"1.0\"><Targets><Target index=\"0\">" + V("p", "1") + "</Target>" +
                                  "</Targets>" + V("m", "1") + "<LFO type=\"sine\" version=\"1.0\">" + V("r", "1") +
                                  "</LFO></Ts2_IntMod></Ts2_Preset>";
    const std::string script = std::string(kDecl) + "<Ts2_Preset version=\"1.0\"><Script index=\"1\" " +
                               "version=\"1.0\">" + V("source", "on init end on") + "</Script></Ts2_Preset>";
    const std::string instrument = Program(Group("0", "g", "1.0"), Zone("0", "a.wav"));
    Ts2FileOptions preset;
    preset.kind = 3;
    preset.magic = 0x10874353;
    // The names double as the `file` column of the cases. The instrument text is deliberately
    // stored under a preset header, so it gets past the header check and fails in the parser.
    for (const auto& [name, text] : {std::pair{"effect", effect}, std::pair{"chain", chain},
                                     std::pair{"modulator", modulator}, std::pair{"script", script},
                                     std::pair{"instrument", instrument}})
        folder_.write(std::string(name) + ".qzp", Ts2PatchFileBytes(text, preset));
    // The reverse mix: a valid preset document under an instrument's header, refused before
    // parsing.
    folder_.write("kind.qzp", Ts2PatchFileBytes(effect));

    const int32_t p = 6 * 128 + 2;
    BProgram* program = engine_->GetRack()->CreateProgram(p);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->AddGroup(), 0);

    // The parser's whole target as seen during a dispatch. In the cases the codes are plain
    // numbers: 1 for an effect, 2 for an internal modulator, 16 for a script. -1 stands for a
    // level that is not involved.
    struct Dispatch {
        int32_t code, section, outer, effectSlot, output, program, group;
        bool operator==(const Dispatch&) const = default;
    };
    // Program indexes end here, and the numbers from this one on address the multi. In the cases
    // this value with type 8 reaches the multi's script, and adding 5 reaches output 5.
    const int32_t multi = BBank::kProgramIndexCount;
    using S = BTs2PatchParser::Section;
    struct Case {
        const char* what;
        const char* file;
        // `slot` and `group` choose the level, with group -1 for the instrument itself. `type`
        // chooses the section: 0 insert effect, 1 send effect, 2 modulator, 5 whole insert chain,
        // 7 instrument script, 8 multi script. `chainSlot` is the place in that section; for the
        // whole chain it has no effect and the dispatches report -1.
        int32_t slot, group, chainSlot, type, result;
        std::vector<Dispatch> dispatches;
    } cases[] = {
        {"insert effect", "effect", p, -1, 4, 0, 0, {{1, S::kSectionProgramInsertFX, S::kSectionProgram, 4, -1, p, -1}}},
        {"send effect", "effect", p, -1, 2, 1, 0, {{1, S::kSectionProgramSendFX, S::kSectionProgram, 2, -1, p, -1}}},
        {"whole insert chain", "chain", p, -1, 4, 5, 0,
         {{1, S::kSectionProgramInsertFX, S::kSectionProgram, -1, -1, p, -1},
          {1, S::kSectionProgramInsertFX, S::kSectionProgram, -1, -1, p, -1}}},
        {"group insert effect", "effect", p, 0, 3, 0, 0, {{1, S::kSectionGroupInsertFX, S::kSectionGroup, 3, -1, p, 0}}},
        {"group modulator", "modulator", p, 0, 3, 2, 0, {{2, S::kSectionIntModulators, S::kSectionGroup, 3, -1, p, 0}}},
        {"instrument script", "script", p, -1, 1, 7, 0, {{16, S::kSectionScripts, S::kSectionProgram, 1, -1, p, -1}}},
        {"multi script", "script", multi, -1, 1, 8, 0, {{16, S::kSectionScripts, S::kSectionBank, 1, -1, -1, -1}}},
        {"output effect", "effect", multi + 5, -1, 0, 0, 0, {{1, S::kSectionOutput, S::kSectionBank, 0, 5, -1, -1}}},
        {"an instrument in a preset file", "instrument", p, -1, 0, 0, 1, {}},
        {"an instrument's header", "kind", p, -1, 0, 0, 4, {}},
        {"a type the level does not take", "effect", p, -1, 0, 2, 4, {}},
        {"no such group", "effect", p, 3, 0, 0, 4, {}},
        {"no such instrument", "effect", p + 1, -1, 0, 0, 4, {}},
        {"no such output", "effect", multi + 128, -1, 0, 0, 4, {}},
        {"no file", "gone", p, -1, 0, 0, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Dispatch> seen;
        BTs2PatchParser parser(engine_.get());
        // `seen` and the parser are new in each round and the builder captures `seen` by
        // reference, so it must not be used beyond that round.
        parser.SetObjectBuilder([&seen, program](BTs2PatchParser& q, int32_t code, const Ts2AttrList&,
                                                 const Ts2AttrList*, const Ts2Targets*) {
            seen.push_back({code, q.GetTopSection(), q.GetOuterSection(), q.targetEffectSlot, q.outputIndex,
                            q.currentProgram, q.currentGroup});
            // The effect reader's part: a reverb in the targeted insert slot.
            if (code == kTs2ObjectEffect && q.GetTopSection() == BTs2PatchParser::kSectionProgramInsertFX &&
                q.targetEffectSlot >= 0)
                if (BParFX* block = program->GetMainBus().effects.ResetSlot(q.targetEffectSlot))
                    block->effectType = BParFX::kQuorinReverb;
        });
        EXPECT_EQ(LoadTs2Preset(parser, PathOf(std::string(c.file) + ".qzp"), c.slot, c.group, c.chainSlot, c.type),
                  c.result);
        EXPECT_TRUE(seen == c.dispatches) << seen.size();
        // The version is checked for successful loads only; several failing cases stop before a
        // document is read.
        if (c.result == 0) {
            EXPECT_EQ(parser.presetVersion, c.file == std::string("effect") ? 0x0102 : 0x0100);
        }
        // Preset loads report through their result alone. Even the instrument text, which fails as
        // a syntax error with 1, shows no message, unlike a patch file.
        EXPECT_TRUE(messages_.empty()) << messages_[0];
        EXPECT_EQ(engine_->GetRack()->GetOccupiedSlotCount(), 1);
        // Still empty, so the refused instrument text did not pass its name "Piano" on to the
        // existing program.
        EXPECT_EQ(program->name, "");
    }
    // The insert chain was rebuilt: the slot the preset filled has its effect.
    EXPECT_NE(program->GetMainBus().GetEffectInstance(4)->object, nullptr);
}

// --- The file driver's progress activity and new slots

class Ts2ActivityRecorder : public LegacyProgress {
public:
    // Keeps the activities in call order and ignores the other notices. Cancelling is always
    // denied, so a load runs to its end.
    void SetActivity(int32_t activity, const char*) override { activities.push_back(activity); }
    void SetProgress(float, const std::string&, float, const std::string&) override {}
    void SetItemText(const std::string&) override {}
    bool IsCancelRequested() override { return false; }
    std::vector<int32_t> activities;
};

TEST_F(Ts2LoadTest, ActivityFollowsTheKindAndTheLastWriterAndNewSlotsGoBehindTheLastUsedOne)
{
    const std::string text = Program(Group("0", "g", "1.0"), Zone("0", "a.wav"));
    folder_.write("Piano.qzi", Ts2PatchFileBytes(text));
    Ts2FileOptions older;
    older.writer = 0x04000800; // 4.0.8.0: its samples may load behind the display
    folder_.write("Old.qzi", Ts2PatchFileBytes(text, older));
    BAppSettings& settings = BAppSettings::Get();
    // The settings object is shared by everything in the process, so the value is remembered and
    // written back after the steps.
    const bool wasBehind = settings.loadSamplesInBackground;

    // One parser, loads in turn: the activity looks at the writer of the load before.
    struct Step {
        const char* file;
        bool behind;
        int32_t activity;
    } steps[] = {
        {"Piano.qzi", true, 3}, // nothing read yet
        {"Old.qzi", true, 2},   // Piano's writer is newer than 4.0.8
        {"Piano.qzi", true, 3}, // Old's is not
        {"Piano.qzi", false, 2},
    };
    // A load empties the registry of the containers the patch named.
    RegisterContainerPath(PathOf("Library.qzx"), 1234);
    uint64_t time = 0;
    // Confirms that the path is registered before any load, otherwise the later check that it is
    // gone would prove nothing.
    ASSERT_TRUE(FindKnownContainerFileTime(PathOf("Library.qzx"), time));

    BTs2PatchParser parser(engine_.get());
    Ts2ActivityRecorder recorder;
    parser.progress = &recorder;
    const int32_t target = 9 * 128;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.file);
        settings.loadSamplesInBackground = step.behind;
        recorder.activities.clear();
        ASSERT_EQ(LoadTs2PatchFile(parser, PathOf(step.file), 3, target), 0);
        EXPECT_EQ(recorder.activities, std::vector<int32_t>{step.activity});
        engine_->GetRack()->RemoveProgram(target);
    }
    settings.loadSamplesInBackground = wasBehind;
    // The recorder is a local object and the parser is used again below, so the pointer is taken
    // out once the steps are done.
    parser.progress = nullptr;
    EXPECT_FALSE(FindKnownContainerFileTime(PathOf("Library.qzx"), time));

    // A new slot is the one after the highest in use, and none is left once slot 63 is.
    BBank* rack = engine_->GetRack();
    ASSERT_NE(rack->CreateProgram(0), nullptr);
    ASSERT_NE(rack->CreateProgram(3 * 128 + 5), nullptr);
    // With the last argument true the given target 0 is ignored and the program goes to a new
    // slot. Slots 0 and 3 are in use, so it lands in 4, at index 512; the free slots 1 and 2 are
    // not filled.
    ASSERT_EQ(LoadTs2PatchFile(parser, PathOf("Piano.qzi"), 3, 0, -1, true), 0);
    ASSERT_NE(engine_->GetProgram(4 * 128), nullptr);
    EXPECT_EQ(engine_->GetProgram(4 * 128)->name, "Piano");
    ASSERT_NE(rack->CreateProgram(63 * 128), nullptr);
    // Slot 63 is the last one. With it in use the load answers 13, although many slots below are
    // free, and the rack keeps its four occupied slots 0, 3, 4 and 63.
    EXPECT_EQ(LoadTs2PatchFile(parser, PathOf("Piano.qzi"), 3, 0, -1, true), 13);
    EXPECT_EQ(rack->GetOccupiedSlotCount(), 4);
    EXPECT_TRUE(messages_.empty()) << messages_[0];
}

// The driver's own codes, header by header: 2 unopenable or a wrong second
// magic, 3 a checksum from 2.1.9.12 on, 12 a writer before 1.9.9.29, 5 a
// newer reader needed, 4 a content kind the load kind does not take, 11 a
// body past the end; and nothing new in the rack after any of them.
TEST_F(Ts2LoadTest, TheDriversCodesFollowTheHeaderTable)
{
    const std::string text = Program(Group("0", "g", "1.0"), Zone("0", "a.wav"));
    // Builds the good file with one option changed, so that each row differs from it in a single
    // respect.
    const auto with = [&](auto change) {
        Ts2FileOptions options;
        change(options);
        return Ts2PatchFileBytes(text, options);
    };
    // Takes the bytes by value and flips one bit at the given place, leaving the shared good file
    // unchanged.
    const auto damaged = [](std::string bytes, size_t at) {
        bytes[at] = static_cast<char>(bytes[at] ^ 1);
        return bytes;
    };
    const std::string good = Ts2PatchFileBytes(text);
    struct Case {
        const char* what;
        std::string bytes; // empty: no file
        int32_t code;
    } cases[] = {
        {"no file", "", 2},
        {"second magic", damaged(good, 10), 2},
        {"2.1.9.12, checksum damaged", damaged(with([](Ts2FileOptions& o) { o.writer = 0x0201090C; }), 60), 3},
        {"2.1.9.11, checksum damaged", damaged(with([](Ts2FileOptions& o) { o.writer = 0x0201090B; }), 60), 0},
        {"1.9.9.28", with([](Ts2FileOptions& o) { o.writer = 0x0109091C; }), 12},
        {"1.9.9.29", with([](Ts2FileOptions& o) { o.writer = 0x0109091D; }), 0},
        {"needs a newer reader", with([](Ts2FileOptions& o) { o.needed = 0xFE000000; }), 5},
        {"a bank's header", with([](Ts2FileOptions& o) { o.kind = 2; }), 4},
        {"body past the end", good.substr(0, good.size() - 1), 11},
        {"every field reversed", with([](Ts2FileOptions& o) { o.swapped = true; }), 0},
    };
    // One parser serves all rows, so a successful row after a failed one also shows that no state
    // of the failure is left behind.
    BTs2PatchParser parser(engine_.get());
    const int32_t target = 7 * 128;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deletes the file of the row before, so a row without bytes really finds no file.
        std::remove(folder_.file("Case.qzi").c_str());
        if (!c.bytes.empty())
            folder_.write("Case.qzi", c.bytes);
        EXPECT_EQ(LoadTs2PatchFile(parser, PathOf("Case.qzi"), 3, target), c.code);
        EXPECT_EQ(engine_->GetRack()->GetOccupiedSlotCount(), c.code == 0 ? 1 : 0);
        if (c.code == 0) {
            ASSERT_NE(engine_->GetProgram(target), nullptr);
            EXPECT_EQ(engine_->GetProgram(target)->GetZoneCount(), 1);
        }
        engine_->GetRack()->RemoveProgram(target);
    }
}

// Each load kind takes one content kind (1 multi: 0, 2 bank: 2, 3 instrument:
// 1, 4 and 5 group level: 4, 6: 5, 7 preset: 3); any other answers 4 before
// anything is read.
TEST_F(Ts2LoadTest, EachLoadKindTakesOnlyItsContentKind)
{
    // Indexed by load kind; entry 0 is a filler, as the loop starts at 1.
    const int32_t required[8] = {-1, 0, 2, 1, 4, 4, 5, 3};
    BTs2PatchParser parser(engine_.get());
    for (int32_t loadKind = 1; loadKind <= 7; ++loadKind) {
        // Content kinds 6 and 7 belong to no load kind and must be refused everywhere. Leaving out
        // the one matching kind in each row makes 7 * 7 = 49 refused loads.
        for (uint16_t kind = 0; kind <= 7; ++kind) {
            if (kind == required[loadKind])
                continue;
            Ts2FileOptions options;
            options.kind = kind;
            // The body is no valid document on purpose: a load that got past the kind check would
            // fail with another code or show a message.
            folder_.write("Kind.qzi", Ts2PatchFileBytes("not even a document", options));
            EXPECT_EQ(LoadTs2PatchFile(parser, PathOf("Kind.qzi"), loadKind, -1), 4)
                << "load kind " << loadKind << ", content kind " << kind;
        }
    }
    EXPECT_EQ(engine_->GetRack()->GetOccupiedSlotCount(), 0);
    EXPECT_TRUE(messages_.empty()) << messages_[0];
}

} // namespace
