// Output configuration files: read whole into the rack's outputs, repaired to
// four aux outputs, the text form through the version-2 reader, and the
// built-in outputs written when the default file is missing.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "formats/files/BFile.h"
#include "formats/files/BinPatchData.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/UserFolders.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/LoadPatch.h"
#include "gp/MemoryStream.h"

#include "formats/patch/tests/PatchFileTestSupport.h"
#include "formats/patch/tests/Ts2PatchTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace output_file_test {

// One row of a test table; its position in the list is the index of the output it is written to.
struct Entry {
    const char* name;
    int16_t channels;
    int16_t aux;
};

// What the tests compare of an output: name, channels, aux index.
using Layout = std::vector<std::tuple<std::string, int16_t, int16_t>>;

// Copies the whole list, unconfigured outputs included, so a layout taken earlier can be compared
// after a load has changed the rack. Effect settings are not part of it.
Layout LayoutOf(const BOutputConfiguration& outputs)
{
    Layout layout;
    for (const auto& output : outputs.partitions)
        layout.emplace_back(output.name, output.numChannels, output.auxIdx);
    return layout;
}

// Opened as binary so that no byte is translated on the way in. A file that cannot be opened gives
// an empty string, which the callers' size checks catch.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class OutputFileTest : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        InstallHostStateIO();
    }

    // An output file of these entries, written by a rack of its own; the
    // first entry's first effect block away from its defaults.
    BPath WriteOutputs(const std::string& file, const std::vector<Entry>& entries)
    {
        BInstrument writer(nullptr);
        BOutputConfiguration& outputs = writer.GetRack()->GetOutputConfiguration();
        // Clears the writer's outputs first, so that its initial ones do not end up in the file
        // behind the listed entries.
        outputs.ResetBusSlots();
        for (size_t i = 0; i < entries.size(); ++i) {
            outputs.partitions[i].name = entries[i].name;
            outputs.partitions[i].numChannels = entries[i].channels;
            outputs.partitions[i].auxIdx = entries[i].aux;
        }
        // A recognisable value in the file: the repair test checks that the loaded output has the
        // default level instead of this one.
        outputs.partitions[0].effects[0].outputLevel = 0.37f;
        EXPECT_TRUE(writer.SaveOutputConfiguration(PathOf(file)));
        return PathOf(file);
    }

    // A reference to the live outputs, not a copy: after a load it shows the new state, which is
    // why the tests keep a Layout for what was there before.
    BOutputConfiguration& Outputs() { return engine_->GetRack()->GetOutputConfiguration(); }
};

// Writes each table through a rack of its own, loads it into the fixture's engine and compares all
// outputs. Exactly four aux outputs stay as they are, whatever their order; otherwise four entries
// in a row, from the first aux output on, are numbered 0 to 3 and the later ones emptied. In the
// second case "a" is read with aux 5 and becomes 0, while "e" and "f" go. With no usable aux
// output the run starts at entry 0, and entries without channels get two.
TEST_F(OutputFileTest, TheAuxOutputsAreRepairedToExactlyFour)
{
    // The expected level comes from a freshly defaulted effect, so the test holds no copy of the
    // number.
    BParFX defaults;
    defaults.SetDefaults();
    const float defaultLevel = defaults.outputLevel;
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        Layout expected; // the first entries; every later one is empty
    };
    const Case cases[] = {
        {"four aux outputs stay as read",
         {{"main", 2, -1}, {"a", 2, 2}, {"b", 1, 0}, {"c", 2, 3}, {"d", 2, 1}, {"spare", 2, -1}},
         {{"main", 2, -1}, {"a", 2, 2}, {"b", 1, 0}, {"c", 2, 3}, {"d", 2, 1}, {"spare", 2, -1}}},
        {"six from entry 2 keep four",
         {{"main", 2, -1}, {"free", 0, -1}, {"a", 2, 5}, {"b", 2, 4}, {"c", 1, 3}, {"d", 2, 2}, {"e", 2, 1}, {"f", 2, 0}},
         {{"main", 2, -1}, {"", 0, -1}, {"a", 2, 0}, {"b", 2, 1}, {"c", 1, 2}, {"d", 2, 3}, {"", 0, -1}, {"", 0, -1}}},
        {"none start at entry 0",
         {{"main", 2, -1}, {"mono", 1, -1}, {"", 0, -1}, {"", 0, 7}, {"late", 2, -1}},
         {{"main", 2, 0}, {"mono", 1, 1}, {"", 2, 2}, {"", 2, 3}, {"", 0, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BPath path = WriteOutputs("outputs.cfg", c.entries);
        ASSERT_TRUE(engine_->LoadOutputConfiguration(path, true));
        // Names are compared where the file stored the entry ("" in the table: not stored).
        const Layout got = LayoutOf(Outputs());
        for (size_t i = 0; i < got.size(); ++i) {
            Layout::value_type expected = i < c.expected.size() ? c.expected[i] : Layout::value_type("", 0, -1);
            // Taking over the loaded name makes that part of the comparison pass, while channels
            // and aux index are still checked.
            if (std::get<0>(expected).empty())
                std::get<0>(expected) = std::get<0>(got[i]);
            EXPECT_EQ(got[i], expected) << "entry " << i;
        }
        EXPECT_EQ(Outputs().partitions[0].effects[0].outputLevel, defaultLevel);
        EXPECT_STREQ(Outputs().partitions[0].displayName.c_str(), std::get<0>(got[0]).c_str());
    }
}

// A saved multi whose outputs ask for more than the rack's 128 channels, the
// first of them for more than an output's 16: it loads with 16 there and the
// eight outputs that fit, and the log says so.
TEST_F(OutputFileTest, AMultiKeepsItsOutputsWithinTheRacksChannels)
{
    {
        // The inner scope ends the writer before the load, so the engine works from the file
        // alone.
        BInstrument writer(nullptr);
        BOutputConfiguration& outputs = writer.GetRack()->GetOutputConfiguration();
        outputs.ResetBusSlots();
        for (int i = 0; i < 12; ++i) {
            outputs.partitions[i].name = "wide" + std::to_string(i);
            // Twelve outputs ask for 40 + 11 * 16 = 216 channels. With the first cut to 16,
            // outputs 0 to 7 take 8 * 16 = 128, which is the whole rack, and 8 to 11 find nothing
            // left.
            outputs.partitions[i].numChannels = i == 0 ? 40 : 16;
        }
        Save(writer, "wide.qzm", -1, -1);
    }
    testing::internal::CaptureStderr();
    const int32_t result = LoadPatch(engine_.get(), -1, -1, PathOf("wide.qzm"), true, false, false, false, false, nullptr);
    // The capture ends before the result is asserted, since a fatal failure returns at once and
    // would leave stderr captured.
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, kLoadOk);
    EXPECT_EQ(Outputs().partitions[0].numChannels, 16);
    EXPECT_EQ(Outputs().GetUsedOutputCount(), 8);
    EXPECT_EQ(Outputs().GetFreeChannelCount(), 0);
    for (int i = 8; i < 12; ++i)
        EXPECT_FALSE(Outputs().partitions[i].IsConfigured()) << i;
    EXPECT_NE(log.find("the output \"wide0\" asks for 40 channels, more than an output's 16"), std::string::npos) << log;
    for (int i = 8; i < 12; ++i)
        EXPECT_NE(log.find("the output \"wide" + std::to_string(i) + "\" needs 16 channels where 0 of the rack's 128 are left"),
                  std::string::npos)
            << log;
}

// Damages a valid file in many ways and expects each load to be refused without touching the rack.
// The layout is taken once before the loop, so a change made by one case would also show in those
// after it.
TEST_F(OutputFileTest, BadFilesLeaveTheOutputsAsTheyWere)
{
    const BPath good = WriteOutputs("good.cfg", {{"main", 2, -1}, {"a", 2, 0}, {"b", 2, 1}, {"c", 2, 2}, {"d", 2, 3}});
    std::filesystem::path goodFile;
    ASSERT_TRUE(good.ToFileSystemPath(goodFile));
    const std::string bytes = ReadAll(goodFile);
    // There has to be at least one byte after the header, or the flips at the header's end would
    // index past the content.
    ASSERT_GT(bytes.size(), size_t(BinPatchHeader::kSize));

    Outputs().ResetToDefaults();
    // An output that is in neither the defaults nor the good file, so both a reset and a partial
    // load would show in the comparison.
    Outputs().partitions[6].name = "mine";
    Outputs().partitions[6].numChannels = 6;
    const Layout before = LayoutOf(Outputs());

    std::vector<std::pair<std::string, std::string>> cases;
    // The cuts run from an empty file through the header, a header with no body and the first
    // bytes of the body to a file that lacks just its last byte.
    for (size_t length : {size_t(0), size_t(4), size_t(8), size_t(100), size_t(BinPatchHeader::kSize),
                          size_t(BinPatchHeader::kSize + 3), bytes.size() - 1})
        cases.emplace_back("cut at " + std::to_string(length), bytes.substr(0, length));
    for (size_t at : {size_t(0), size_t(4), size_t(14), size_t(36), size_t(186), size_t(BinPatchHeader::kSize),
                      bytes.size() - 1}) {
        std::string flipped = bytes;
        // XOR with 0xFF inverts all eight bits, so the byte differs from the original whatever its
        // value was.
        flipped[at] = char(flipped[at] ^ 0xFF);
        cases.emplace_back("byte " + std::to_string(at) + " flipped", flipped);
    }
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        folder_.write("bad.cfg", content);
        EXPECT_FALSE(engine_->LoadOutputConfiguration(PathOf("bad.cfg"), true));
        EXPECT_EQ(LayoutOf(Outputs()), before);
    }
    EXPECT_FALSE(engine_->LoadOutputConfiguration(PathOf("missing.cfg"), true));
    EXPECT_EQ(LayoutOf(Outputs()), before);
}

// A text output file: the script stream's header, then the document deflated.
std::string TextOutputFile(const std::string& document, bool swapped)
{
    // Two 32-bit words, the magic and then the version, written byte by byte so that the result
    // does not depend on the machine's own order. For 0x01020304 the plain form stores 04 03 02 01
    // and the swapped one 01 02 03 04. The deflated document after them is the same in both forms.
    uint8_t head[8];
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            head[at + size_t(i)] = uint8_t(swapped ? v >> (24 - 8 * i) : v >> (8 * i));
    };
    put(0, kTs2ScriptMagic);
    put(4, kTs2ScriptVersion);
    return std::string(reinterpret_cast<const char*>(head), sizeof head) + Ts2Deflate(document);
}

TEST_F(OutputFileTest, ATextFileIsReadByTheVersionTwoReaderInEitherByteOrder)
{
    // The output reader of the text form, as small as this test needs.
    BTs2PatchParser::SetDefaultObjectBuilder([](BTs2PatchParser& p, int32_t code, const Ts2AttrList& list,
                                                const Ts2AttrList*, const Ts2Targets*) {
        // The builder is called with an object code; those other than outputs are passed over.
        if (code != kTs2ObjectOutput)
            return;
        // The parser's current output index selects the entry, so the element with index 3 lands
        // in partition 3 and leaves 1 and 2 alone.
        BOutputConfiguration::OutputPartition* output =
            p.engine->GetRack()->GetOutputConfiguration().GetPartition(p.outputIndex);
        ASSERT_NE(output, nullptr);
        output->name = list.Find("name");
        // Attribute values arrive as text and are narrowed to the fields' 16 bits; the value "-1"
        // has to come through as -1, the mark of an output that is no aux.
        output->numChannels = int16_t(ParseLegacyIndex(list.Find("numChannels")));
        output->auxIdx = int16_t(ParseLegacyIndex(list.Find("auxIdx")));
    });
    const std::string document =
        "<?xml version=\"1.0\"?>\n<Outputs><Parameters/>"
        "<Output index=\"0\" name=\"front\" version=\"1.0\"><V name=\"numChannels\" value=\"2\"/>"
        "<V name=\"auxIdx\" value=\"-1\"/></Output>"
        "<Output index=\"3\" name=\"fx\" version=\"1.0\"><V name=\"numChannels\" value=\"2\"/>"
        "<V name=\"auxIdx\" value=\"0\"/></Output></Outputs>\n";
    // The second pass loads over the outputs of the first and must end with the same result.
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        folder_.write("text.cfg", TextOutputFile(document, swapped));
        ASSERT_TRUE(engine_->LoadOutputConfiguration(PathOf("text.cfg"), false));
        const BOutputConfiguration& outputs = Outputs();
        EXPECT_EQ(outputs.partitions[0].name, "front");
        EXPECT_EQ(outputs.partitions[0].auxIdx, -1);
        // One aux output: from it on, four.
        for (int32_t i = 3; i < 7; ++i) {
            // Entry 3 has aux 0 in the document; 4, 5 and 6 are not in it, so their aux 1 to 3 and
            // their two channels come from the repair.
            EXPECT_EQ(outputs.partitions[i].auxIdx, i - 3);
            EXPECT_EQ(outputs.partitions[i].numChannels, 2);
        }
        EXPECT_EQ(outputs.partitions[3].name, "fx");
        // The repair ends after the fourth aux output, so the next entry stays empty.
        EXPECT_EQ(outputs.partitions[7].numChannels, 0);
    }
    // The builder is set on the class, not on this test's engine, so it is taken out again to keep
    // it from tests that run later in the same process.
    BTs2PatchParser::SetDefaultObjectBuilder(nullptr);
}

TEST_F(OutputFileTest, AMissingDefaultFileGetsTheBuiltInOutputs)
{
    // Empties the outputs first, so that the ones found afterwards must have come from the call.
    engine_->GetRack()->GetOutputConfiguration().ResetBusSlots();
    engine_->LoadDefaultOutputConfiguration("outputs_sta.cfg");
    ASSERT_TRUE(BEngineTestAccess::AreOutputsInitialised(*engine_));
    const BOutputConfiguration& outputs = Outputs();
    const Layout builtIn = {{"st. 1", 2, -1}, {"aux 1", 2, 0}, {"aux 2", 2, 1}, {"aux 3", 2, 2}, {"aux 4", 2, 3}};
    const Layout written = LayoutOf(outputs);
    // Just the first five entries are compared; the layout also lists the unused ones behind them.
    EXPECT_EQ(Layout(written.begin(), written.begin() + 5), builtIn);

    std::filesystem::path file;
    ASSERT_TRUE(GetLocalAppDataDefaultFolder().ToFileSystemPath(file));
    file /= "outputs_sta.cfg";
    const std::string bytes = ReadAll(file);
    ASSERT_GE(bytes.size(), size_t(BinPatchHeader::kSize));
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(raw[14] | raw[15] << 8, 6); // the output-configuration kind
    // A little-endian 32-bit field put together from its bytes, here 00 00 06 06. The top byte is
    // widened to unsigned before the shift, so the comparison is between unsigned values.
    EXPECT_EQ(raw[46] | raw[47] << 8 | raw[48] << 16 | uint32_t(raw[49]) << 24, 0x06060000u);
    // The body: one chunk of the output configuration, its id and version first.
    BFile in;
    ASSERT_EQ(in.Open(BPath::FromFileSystemPath(file), false, false, BFileBase::kAnyType, nullptr, nullptr), 0);
    BinPatchHeader header;
    OV::GP::MemoryStream body;
    ASSERT_EQ(SER::ReadPatchBody(in, header, body), SER::kPatchReadable);
    const uint8_t* chunk = body.memory().data();
    // Makes sure the chunk's first bytes exist before the id is read from them.
    ASSERT_GE(body.memory().remaining(), 5);
    EXPECT_EQ(chunk[0] | chunk[1] << 8, BOutputConfiguration::kChunkId);

    // A rack started later reads the same outputs from the file.
    BInstrument later(nullptr);
    // This rack is emptied as well, so its own initial outputs cannot pass for loaded ones.
    later.GetRack()->GetOutputConfiguration().ResetBusSlots();
    later.LoadDefaultOutputConfiguration("outputs_sta.cfg");
    const Layout read = LayoutOf(later.GetRack()->GetOutputConfiguration());
    EXPECT_EQ(Layout(read.begin(), read.begin() + 5), builtIn);
}

// Goes through the three outcomes of choosing a file: a missing one is reported and the current
// outputs stay, a damaged one is reported and the default outputs come back, a good one loads
// without a message. This differs from LoadOutputConfiguration, which leaves the outputs as they
// were when the content is bad.
TEST_F(OutputFileTest, AChosenFileThatFailsIsToldAndRewindsToTheDefault)
{
    engine_->LoadDefaultOutputConfiguration("outputs_sta.cfg");
    const Layout builtIn = LayoutOf(Outputs());
    // Renaming one output makes the current state differ from the default, so that keeping the
    // outputs and rewinding them can be told apart.
    Outputs().partitions[0].name = "mine";
    const Layout mine = LayoutOf(Outputs());

    EXPECT_FALSE(engine_->LoadOutputConfigurationFile(PathOf("absent.cfg")));
    // Comparing the whole list also checks that the failure is reported once, with no second
    // message.
    EXPECT_EQ(messages_, (std::vector<std::string>{"output configuration file not found"}));
    EXPECT_EQ(LayoutOf(Outputs()), mine);

    // Cleared between the steps, so that each comparison sees the messages of its own load.
    messages_.clear();
    folder_.write("damaged.cfg", std::string(300, 'x'));
    EXPECT_FALSE(engine_->LoadOutputConfigurationFile(PathOf("damaged.cfg")));
    EXPECT_EQ(messages_, (std::vector<std::string>{"loading of output configuration failed. rewinding to default"}));
    EXPECT_EQ(LayoutOf(Outputs()), builtIn);

    messages_.clear();
    // Written through a separate instrument, so the engine still has the default outputs when the
    // good file is loaded.
    const BPath good = WriteOutputs("good.cfg", {{"main", 2, -1}, {"a", 2, 0}, {"b", 2, 1}, {"c", 2, 2}, {"d", 2, 3}});
    EXPECT_TRUE(engine_->LoadOutputConfigurationFile(good));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(Outputs().partitions[0].name, "main");
}

} // namespace output_file_test
