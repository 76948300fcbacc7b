/*
 * Drives the two readers of older patches directly: BTs2PatchParser by calling its actions as a
 * grammar would, BPatchParser through its token stack and through ScanFile over files written to a
 * temporary folder. Header detection and version parsing are checked first, on plain bytes and
 * strings. The fixture then supplies an engine and collects the message box texts, so a test can
 * check both what was built and what was reported. Actions run in nesting order, container,
 * program, group, zone, because each one works on the current object set by those before it.
 */
#include "formats/patch/LegacyPatchReader.h"

#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BFileCompressed.h"
#include "gp/MessageBox.h"
#include "memory/SampleMemory.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Writes the lowest byte first, or last when `swapped`, whatever the host's own byte order. For
// example 0x7FA89012 becomes 12 90 A8 7F, and 7F A8 90 12 when swapped.
void StoreU32(uint8_t* p, uint32_t v, bool swapped)
{
    for (int i = 0; i < 4; ++i)
        p[swapped ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(LegacyHeader, ScriptMagicInBothByteOrders)
{
    uint8_t bytes[8];
    for (bool swapped : {false, true}) {
        StoreU32(bytes, kTs2ScriptMagic, swapped);
        StoreU32(bytes + 4, kTs2ScriptVersion, swapped);
        // The result also names the byte order: 1 for lowest byte first, 2 for reversed, 0 for no
        // match. ScanFile's `byteOrder`, tested further down, numbers them the other way round.
        EXPECT_EQ(DetectTs2ScriptHeader(bytes, 8), swapped ? 2 : 1);
        // Magic and version take four bytes each, so seven bytes are refused even though the magic
        // is complete.
        EXPECT_EQ(DetectTs2ScriptHeader(bytes, 7), 0);
        // The version is reversed together with the magic.
        StoreU32(bytes + 4, kTs2ScriptVersion, !swapped);
        EXPECT_EQ(DetectTs2ScriptHeader(bytes, 8), 0);
    }
    // A correct version does not make up for a different magic.
    StoreU32(bytes, 0x7FA89012, false);
    StoreU32(bytes + 4, kTs2ScriptVersion, false);
    EXPECT_EQ(DetectTs2ScriptHeader(bytes, 8), 0);
}

// Both parts are read as hexadecimal and packed as major * 256 + minor: "1.a" gives 0x100 + 0x0A =
// 0x10A. A missing minor counts as 0, and unreadable text or a null pointer gives 0.
TEST(LegacyHeader, VersionTexts)
{
    EXPECT_EQ(ParseLegacyVersion("1.a"), 0x10A);
    EXPECT_EQ(ParseLegacyVersion("ff.1"), 0xFF01);
    EXPECT_EQ(ParseLegacyVersion("2"), 0x200);
    EXPECT_EQ(ParseLegacyVersion("junk"), 0);
    EXPECT_EQ(ParseLegacyVersion(nullptr), 0);
}

class LegacyReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitSampleMemory(), 0);
        // The thread count belongs to the application settings, not to the engine, so it outlives
        // the test and has to be put back in TearDown.
        savedThreads_ = BAppSettings::Get().GetProcessingThreadCount();
        BAppSettings::Get().SetProcessingThreadCount(1);
        engine_ = std::make_unique<BInstrument>(nullptr);
        // The handler captures the fixture, so TearDown removes it before anything else goes.
        // Every text is recorded and answered with `answer_`, which keeps a test from waiting on a
        // dialog.
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            messages_.emplace_back(text);
            return answer_;
        });
    }
    void TearDown() override
    {
        OV::GP::setMessageBoxHandler({});
        // The engine goes before the sample memory is released, the reverse of the order in SetUp.
        engine_.reset();
        BAppSettings::Get().SetProcessingThreadCount(savedThreads_);
        ReleaseSampleMemory();
    }

    std::unique_ptr<BInstrument> engine_;
    std::vector<std::string> messages_;
    int32_t answer_ = OV::GP::kButtonOK;
    int32_t savedThreads_ = 1;
};

TEST_F(LegacyReaderTest, SecondGenerationActionsBuildAnInstrument)
{
    // Lives on the test's stack while four zones point to it, and the engine is destroyed later,
    // in TearDown. This is why the zones are detached at the end of the test.
    BSamplePoolItem sample(BPath("/lib/Samples/kick.wav", false), 0);
    BTs2PatchParser parser(engine_.get());
    parser.loadMode = 3;
    // Slot 642, where the finished program is looked up below.
    parser.targetSlot = 5 * 128 + 2;
    // The sample builder of the text format, as a hook.
    parser.SetObjectBuilder([&](BTs2PatchParser& p, int32_t kind, const Ts2AttrList&, const Ts2AttrList*,
                                const Ts2Targets*) {
        // Finds its zone through the parser's current program and zone, so BuildObject has to come
        // between BeginZone and EndZone.
        if (kind == 8)
            p.engine->GetProgram(p.currentProgram)->GetZone(p.currentZone)->SetSample(&sample);
    });
    auto sampleList = [] { return std::make_unique<Ts2AttrList>(); };

    parser.BeginContainer("0", "rack slot", "single_program", "1.0");
    parser.BeginProgram("0", "Piano", "1.2");
    for (const char* name : {"soft", "loud"}) {
        parser.BeginGroup(name, "2.5");
        for (int32_t z = 0; z < 2; ++z) {
            parser.BeginZone(name[0] == 's' ? "0" : "1", "1.1");
            parser.BuildObject(8, sampleList());
            parser.EndZone();
        }
        // A zone whose sample was not found is dropped.
        parser.BeginZone(name[0] == 's' ? "0" : "1", "1.1");
        parser.EndZone();
        // The decision falls in EndZone, since a sample may arrive at any time until then. Six
        // zones are begun in all and four remain.
        EXPECT_TRUE(parser.zoneDropped);
        parser.EndGroup();
    }
    parser.EndProgram();

    BProgram* program = engine_->GetProgram(5 * 128 + 2);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->name, "Piano");
    ASSERT_EQ(program->GetGroupCount(), 2);
    EXPECT_EQ(program->GetGroup(0)->name, "soft");
    EXPECT_EQ(program->GetGroup(1)->name, "loud");
    // The group's "2.5" is packed like the header versions: 2 * 256 + 5 = 0x205.
    EXPECT_EQ(program->GetGroup(1)->storedVersion, 0x205);
    ASSERT_EQ(program->GetZoneCount(), 4);
    for (int32_t z = 0; z < 4; ++z) {
        // The dropped zones leave no gaps: zones 0 and 1 belong to group 0, zones 2 and 3 to group
        // 1.
        EXPECT_EQ(program->GetZone(z)->groupIndex, z / 2);
        EXPECT_EQ(program->GetZone(z)->GetSample(), &sample);
    }
    for (int32_t z = 0; z < 4; ++z)
        program->GetZone(z)->DetachSample();
}

TEST_F(LegacyReaderTest, ScanModeAndSkipCreateNothing)
{
    BTs2PatchParser parser(engine_.get());
    parser.loadMode = 1;
    parser.scanOnly = true;
    parser.BeginContainer("0", "x", "multi_program", "1.0");
    parser.BeginProgram("0", "p", "1.0");
    EXPECT_EQ(engine_->GetProgram(0), nullptr);

    // Appending behind 60 used slots: container 4 does not fit, the rest is skipped.
    BTs2PatchParser merging(engine_.get());
    merging.loadMode = 1;
    merging.merge = true;
    merging.slotOffset = 60;
    // Offset 60 plus container 4 gives 64, which is refused. `tooMany` records the reason, while
    // `skip` makes the following actions do nothing.
    merging.BeginContainer("4", "x", "multi_program", "1.0");
    EXPECT_TRUE(merging.tooMany);
    EXPECT_TRUE(merging.skip);
    merging.BeginProgram("0", "p", "1.0");
    EXPECT_EQ(engine_->GetRack()->GetOccupiedSlotCount(), 0);

    // Mode 7 (one module) sets the skip flag at the first structure element.
    BTs2PatchParser preset(engine_.get());
    preset.loadMode = 7;
    preset.BeginProgram("0", "p", "1.0");
    EXPECT_TRUE(preset.skip);
}

TEST_F(LegacyReaderTest, ParseErrorIsShownAndMarked)
{
    BTs2PatchParser parser(engine_.get());
    parser.lineNumber = 12;
    parser.OnParseError("syntax error");
    EXPECT_TRUE(parser.errorMark);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "ERROR parsing input file at line 12:\n<syntax error>.\nThe patch is corrupt, loading will be aborted.");
    // The sections: the reset's 0 survives an extra pop.
    parser.PushSection(BTs2PatchParser::kSectionProgram);
    parser.PushSection(BTs2PatchParser::kSectionGroup);
    EXPECT_EQ(parser.GetOuterSection(), BTs2PatchParser::kSectionProgram);
    // Four pops against two pushes, so two of them meet a stack that is already down to its bottom
    // entry.
    for (int i = 0; i < 4; ++i)
        parser.PopSection();
    EXPECT_EQ(parser.GetTopSection(), BTs2PatchParser::kSectionNone);
}

TEST_F(LegacyReaderTest, FirstGenerationActionsFromTheTokenStack)
{
    BPatchParser parser(engine_.get());
    parser.targetSlot = 3 * 128;
    // The values are pushed in reading order, and the header action takes them off the stack, so
    // name and version must be in place before it is called.
    for (const char* t : {"0", "Organ", "1.0"})
        parser.PushValue(t);
    parser.OnProgramHeader();
    ASSERT_NE(engine_->GetProgram(3 * 128), nullptr);
    EXPECT_EQ(engine_->GetProgram(3 * 128)->name, "Organ");
    for (const char* t : {"0", "drawbars", "1.0"})
        parser.PushValue(t);
    parser.OnGroupHeader();
    EXPECT_EQ(parser.currentGroup, 0);
    // The header actions consumed all six values; a leftover would be taken for part of the next
    // header.
    EXPECT_EQ(parser.GetStackDepth(), 0u);
    parser.OnProgramEnd();
    EXPECT_EQ(engine_->GetProgram(3 * 128)->GetGroup(0)->name, "drawbars");
    EXPECT_TRUE(messages_.empty());

    // A program without groups gets a default group after the message.
    parser.targetSlot = 4 * 128;
    for (const char* t : {"0", "Empty", "1.0"})
        parser.PushValue(t);
    parser.OnProgramHeader();
    parser.OnProgramEnd();
    // The first program had a group and raised no message, so this one comes from the empty
    // program alone.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "ERROR: the loaded instrument contains no groups!\ncreating default group");
    EXPECT_EQ(engine_->GetProgram(4 * 128)->GetGroupCount(), 1);

    // Too many programs while appending: the program being read is removed at its end.
    BPatchParser append(engine_.get());
    append.append = true;
    // 62 + 5 = 67 is past the end, like the 64 above. Here the program is still begun, and
    // OnProgramEnd takes it away again.
    append.slotOffset = 62;
    for (const char* t : {"5", "Far", "1.0"})
        append.PushValue(t);
    append.OnProgramHeader();
    EXPECT_TRUE(append.tooManyPrograms);
    append.OnProgramEnd();
    // "Organ" and "Empty" remain, "Far" is gone.
    EXPECT_EQ(engine_->GetRack()->GetOccupiedSlotCount(), 2);
    // Popping an empty stack gives empty values.
    EXPECT_EQ(append.PopString(), "");
    EXPECT_EQ(append.PopInt(), 0);
}

// --- First-generation scan entry over real files

class KitScanTest : public LegacyReaderTest {
protected:
    // Writes a small XML bank, optionally behind a 36-byte header with the magic at offset 0, a
    // 16-bit version at offset 8 and zeros elsewhere. The file is closed before its path is
    // returned, so that a scan can open it.
    BPath Write(const std::string& name, bool withHeader, uint32_t magic, uint16_t version, bool swapped)
    {
        const BPath p = BPath::FromFileSystemPath(folder_.path() / name);
        BFileCompressed file;
        EXPECT_EQ(file.Open(p, true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        if (withHeader) {
            uint8_t header[36] = {};
            StoreU32(header, magic, swapped);
            // Version 300 is 0x012C: bytes 8 and 9 become 2C 01, or 01 2C when swapped.
            header[swapped ? 9 : 8] = static_cast<uint8_t>(version);
            header[swapped ? 8 : 9] = static_cast<uint8_t>(version >> 8);
            file.WriteRaw(header, sizeof header);
        }
        const char text[] = "<?xml version=\"1.0\"?><OvSS_Bank name=\"m\" version=\"1.0\"><Parameters>"
                            "<V name=\"a\" value=\"b\"/></Parameters></OvSS_Bank>";
        // The literal's terminating zero is left out of the file.
        file.Write(text, sizeof text - 1);
        file.Close();
        return p;
    }
    testing_support::TempFolder folder_;
};

// For .qzi files version 128 still loads and 129 gives 5; a missing header or a magic of the wrong
// kind gives 4. A `byteOrder` of -1 means that the case does not check it.
TEST_F(KitScanTest, MagicsVersionsAndByteOrders)
{
    struct Case {
        const char* name;
        bool header;
        uint32_t magic;
        uint16_t version;
        bool swapped;
        int32_t want;
        int32_t byteOrder;
    } cases[] = {
        {"a.qzi", true, kKitPatchMagicNew, 128, false, 0, 2},
        {"b.qzi", true, kKitPatchMagicOld, 128, true, 0, 1},
        {"c.qzi", true, kKitPatchMagicNew, 129, false, 5, 2},
        {"d.qzm", true, kKitMultiMagicNew, 1, false, 0, 2},
        {"e.qzm", true, kKitPatchMagicNew, 1, false, 4, -1}, // a patch magic in a multi file
        {"f.qzi", false, 0, 0, false, 4, -1},
        {"g.kit", false, 0, 0, false, 0, 2},                 // plain text kit
        {"h.kit", true, kKitPatchMagicNew, 300, false, 0, 2}, // kit files are parsed whatever the version
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BPath path = Write(c.name, c.header, c.magic, c.version, c.swapped);
        BPatchParser parser(engine_.get());
        BPathSet list;
        int32_t parsed = 0;
        // Stands in for the real grammar and reads the input to its end. `parsed` counts the
        // chunks read, not bytes, and is compared with zero alone.
        parser.SetGrammar([&](BPatchParserBase& p) {
            char buffer[64];
            while (p.ReadInput(buffer, sizeof buffer) > 0)
                ++parsed;
            return 0;
        });
        EXPECT_EQ(parser.ScanFile(path, &list, true, nullptr), c.want);
        if (c.byteOrder > 0) {
            EXPECT_EQ(parser.byteOrder, c.byteOrder);
        }
        // The grammar runs exactly when the scan succeeds: a refused header stops the scan before
        // any text is read.
        EXPECT_EQ(parsed > 0, c.want == 0);
    }
    BPatchParser parser(engine_.get());
    EXPECT_EQ(parser.ScanFile(BPath::FromFileSystemPath(folder_.path() / "none.qzi"), nullptr, true, nullptr), 2);
}

TEST_F(KitScanTest, OneScanAtATimeAndGrammarErrors)
{
    const BPath path = Write("a.qzi", true, kKitPatchMagicNew, 1, false);
    BPatchParser outer(engine_.get());
    int32_t inner = -1;
    outer.SetGrammar([&](BPatchParserBase&) {
        BPatchParser second(engine_.get());
        // A different parser object is refused as well, so the busy flag is shared between parsers
        // and not held by each one.
        inner = second.ScanFile(path, nullptr, true, nullptr);
        return 0;
    });
    EXPECT_EQ(outer.ScanFile(path, nullptr, true, nullptr), 0);
    EXPECT_EQ(inner, 1);

    BPatchParser failing(engine_.get());
    // Keeps OnParseError from opening a message box, which the empty `messages_` confirms.
    failing.showErrors = false;
    failing.SetGrammar([&](BPatchParserBase& p) {
        static_cast<BPatchParser&>(p).OnParseError("bad token");
        return 1;
    });
    // The grammar's own 1 comes back, the same number as for a busy scan. The scan after it has to
    // return 0 to show that the flag was not left set.
    EXPECT_EQ(failing.ScanFile(path, nullptr, true, nullptr), 1);
    EXPECT_TRUE(messages_.empty());
    // The flag was cleared on the way out.
    BPatchParser again(engine_.get());
    EXPECT_EQ(again.ScanFile(path, nullptr, true, nullptr), 0);
}

} // namespace
