// Records that name an engine parameter or a modulation target by text: what
// they do with names the registries do not know, and with ids that have no
// name.

#include "engine/parameters/tests/NameRegistryTestEnvironment.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BZoneLevelEnv.h"
#include "engine/patch/StoredNames.h"
#include "PatchTestPools.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Report = std::pair<std::string, std::string>;

std::vector<Report> gStoredNameReports;

void RecordStoredNameReport(const char* what, const std::string& text)
{
    gStoredNameReports.emplace_back(what, text);
}

class StoredNames : public WithSamplePools {
protected:
    void SetUp() override
    {
        WithSamplePools::SetUp();
        gStoredNameReports.clear();
        PatchStreamContext::SetUnresolvedNameListener(RecordStoredNameReport);
    }
    void TearDown() override
    {
        PatchStreamContext::SetUnresolvedNameListener(nullptr);
        WithSamplePools::TearDown();
    }

    static Bytes Write(SER::BSerializable& object, PatchStreamContext* context)
    {
        OV::GP::MemoryStream stream;
        EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 256, 2.0f));
        SER::WriteChunk(stream, object, context);
        return Bytes(stream.memory().data(), stream.memory().data() + stream.memory().position());
    }
    static void Read(const Bytes& bytes, SER::BSerializable& object, PatchStreamContext* context)
    {
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
        SER::ReadChunk(stream, object, context);
    }
    // The bytes with one stored name swapped for another of the same length.
    static Bytes Renamed(Bytes bytes, const std::string& from, const std::string& to)
    {
        EXPECT_EQ(from.size(), to.size());
        const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
        EXPECT_NE(at, bytes.end()) << from;
        if (at != bytes.end())
            std::copy(to.begin(), to.end(), at);
        return bytes;
    }
};

// One record of each kind that stores a name: made with a registered id,
// and read back into a fresh object whose id is returned.
struct NamedRecordCase {
    const char* label;
    const char* registered;
    std::function<std::unique_ptr<SER::BSerializable>(int32_t id)> make;
    std::function<int32_t(SER::BSerializable&)> id;
};

std::vector<NamedRecordCase> NamedRecordCases()
{
    return {
        {"automation assignment", "send_effect_on",
         [](int32_t id) {
             auto record = std::make_unique<BAutomationObject>();
             record->kind = BAutomationObject::kKindHostAutomation;
             record->number = 12;
             record->parameterId = id;
             return record;
         },
         [](SER::BSerializable& o) { return static_cast<BAutomationObject&>(o).parameterId; }},
        {"modulation assignment", "volume",
         [](int32_t id) {
             auto block = std::make_unique<BParInternalMod>();
             block->SetDefaults();
             block->assignmentCount = 1;
             block->assignments[0].targetKind = id;
             block->assignments[0].intensity = 0.5f;
             block->assignmentNames[0] = "to volume";
             return block;
         },
         [](SER::BSerializable& o) { return static_cast<BParInternalMod&>(o).assignments[0].targetKind; }},
        {"zone envelope", "filterCutoff",
         [](int32_t id) {
             auto envelope = std::make_unique<BZoneLevelEnv>();
             const BZoneEnvPoint points[] = {{0, 0.25f, 0.0f}, {100, 1.0f, 0.5f}};
             EXPECT_TRUE(envelope->SetPoints(points, 2));
             envelope->target = 3;
             envelope->parameterId = id;
             return envelope;
         },
         [](SER::BSerializable& o) { return static_cast<BZoneLevelEnv&>(o).parameterId; }},
    };
}

// A name that no registry knows reads as id 0 without an error, is reported
// once per load, and a save writes the record back with the text it was read
// under.
TEST_F(StoredNames, UnknownNamesReadAsNoneAreReportedOnceAndWrittenBackAsRead)
{
    const int32_t ids[] = {326, 2, 27};
    const auto cases = NamedRecordCases();
    for (size_t c = 0; c < cases.size(); ++c) {
        const NamedRecordCase& record = cases[c];
        SCOPED_TRACE(record.label);
        gStoredNameReports.clear();
        auto original = record.make(ids[c]);
        std::string unknown = record.registered;
        unknown.back() = '#';
        const Bytes stored = Renamed(Write(*original, nullptr), record.registered, unknown);
        const std::string what = c == 0 ? "parameter name" : "target name";

        // Two records under the same name in one load: one report.
        PatchStreamContext load;
        auto first = record.make(ids[c]);
        auto second = record.make(ids[c]);
        Read(stored, *first, &load);
        Read(stored, *second, &load);
        EXPECT_EQ(record.id(*first), 0);
        EXPECT_EQ(record.id(*second), 0);
        EXPECT_EQ(gStoredNameReports, std::vector<Report>{Report(what, unknown)});

        // The next load reports it again; the save writes the text back.
        PatchStreamContext nextLoad;
        auto third = record.make(0);
        Read(stored, *third, &nextLoad);
        EXPECT_EQ(gStoredNameReports.size(), 2u);
        PatchStreamContext save;
        EXPECT_EQ(Write(*first, &save), stored);
        EXPECT_EQ(gStoredNameReports.size(), 2u);
    }
}

// Id 0 travels as the empty text, quietly both ways. An id that has no name
// is stored as the empty text too, as none (a modulation assignment without
// the optional byte its kind would carry, so that it reads back), and the save
// reports it once.
TEST_F(StoredNames, EmptyNamesAreNoneAndUnnamedIdsAreReportedAtSave)
{
    const struct {
        int32_t unnamed;
        const char* what;
    } unnamed[] = {{16, "parameter id"}, {26, "target kind"}, {204, "target kind"}};
    const auto cases = NamedRecordCases();
    for (size_t c = 0; c < cases.size(); ++c) {
        const NamedRecordCase& record = cases[c];
        SCOPED_TRACE(record.label);
        gStoredNameReports.clear();
        auto none = record.make(0);
        PatchStreamContext save;
        const Bytes quiet = Write(*none, &save);
        EXPECT_TRUE(gStoredNameReports.empty());

        auto lost = record.make(unnamed[c].unnamed);
        const Bytes stored = Write(*lost, &save);
        Write(*lost, &save);
        EXPECT_EQ(gStoredNameReports,
                  std::vector<Report>{Report(unnamed[c].what, std::to_string(unnamed[c].unnamed))});
        // Both forms carry the empty text and read back as 0, quietly.
        EXPECT_EQ(stored, quiet);
        PatchStreamContext load;
        auto back = record.make(5);
        Read(stored, *back, &load);
        EXPECT_EQ(record.id(*back), 0);
        EXPECT_EQ(gStoredNameReports.size(), 1u);
    }
}

// The optional byte of a modulation assignment follows the kind its name
// resolves to. A name this reader does not know reads as kind 0 without the
// byte; when the writer stored one, the block's section length stops the
// misparse with an error.
TEST_F(StoredNames, AnUnknownTargetWithTheOptionalByteStopsAtTheSectionLength)
{
    BParInternalMod written;
    written.SetDefaults();
    written.assignmentCount = 1;
    written.assignments[0].targetKind = 27; // stores the optional byte
    written.assignments[0].qualifier = 3;
    const Bytes stored = Renamed(Write(written, nullptr), "filterCutoff", "filterCutof#");

    BParInternalMod target;
    target.SetDefaults();
    target.assignmentCount = 1;
    target.assignments[0].targetKind = 2;
    PatchStreamContext load;
    EXPECT_THROW(Read(stored, target, &load), SER::BSerError);
}

} // namespace
