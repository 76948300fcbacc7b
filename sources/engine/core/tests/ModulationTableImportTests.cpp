// A text file of (key, value) pairs imported into a modulator target's
// table: what lands in the table, what is skipped, what is refused.

#include "engine/editing/MidiExports.h"
#include "engine/editing/ModulationTableImport.h"
#include "engine/parblocks/BModTable.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "formats/files/BPath.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace modulation_table_import_test {

class ModulationTableImport : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(UseEnvelope(0, 21, 0.5f));
        BModAssignment& entry = Group().internalModulators.Get(0)->assignments[0];
        entry.table = std::make_unique<BModTable>();
        entry.usesTable = true;
        table_ = static_cast<BModTable*>(entry.table.get());
    }

    BPath Write(const char* name, const std::string& text)
    {
        const std::filesystem::path file = folder_.path() / name;
        std::ofstream(file, std::ios::binary) << text;
        return BPath::FromFileSystemPath(file);
    }

    bool Import(const BPath& file, int32_t column = 0, int32_t target = 0, int32_t* applied = nullptr)
    {
        return ImportModulationTable(*rack_, program_->GetProgramIndex(), 0, column, target, file, applied);
    }

    testing_support::TempFolder folder_;
    BModTable* table_ = nullptr;
};

// (3, 0.5), (200, 1), (3, 2): key 3 ends at 1.0, key 200 is skipped, and the
// count is of the values applied.
TEST_F(ModulationTableImport, PairsLandInTheTableAndTheCountIsWhatWasApplied)
{
    const float key10 = table_->values[10];
    int32_t applied = -1;
    ASSERT_TRUE(Import(Write("t.txt", "3 0.5\n200 1\n3 2\n"), 0, 0, &applied));
    EXPECT_EQ(table_->values[3], 1.0f);
    EXPECT_EQ(table_->values[10], key10);
    EXPECT_EQ(applied, 2);

    // Any separators; the last pair counts without a line break after it,
    // and the table's two ends take values too.
    ASSERT_TRUE(Import(Write("u.txt", "0, 0.25; 127: 0.75"), 0, 0, &applied));
    EXPECT_EQ(table_->values[0], 0.25f);
    EXPECT_EQ(table_->values[127], 0.75f);
    EXPECT_EQ(applied, 2);
}

TEST_F(ModulationTableImport, WhatCannotBeImportedLeavesTheTable)
{
    const float before = table_->values[5];
    EXPECT_TRUE(Import(BPath())) << "an empty path is nothing to do";
    EXPECT_FALSE(Import(Write("big.txt", std::string(600 * 1024, '5')))) << "600 KB";
    EXPECT_FALSE(Import(Write("empty.txt", "")));
    EXPECT_FALSE(Import(BPath::FromFileSystemPath(folder_.path() / "missing.txt")));
    const BPath good = Write("good.txt", "5 0.9\n");
    EXPECT_FALSE(Import(good, 0, 1)) << "a target the modulator does not have";
    EXPECT_FALSE(Import(good, 3)) << "an unused modulator";
    EXPECT_FALSE(Import(good, 48));
    Group().internalModulators.Get(0)->assignments[0].usesTable = false;
    EXPECT_FALSE(Import(good)) << "a target without its table";
    EXPECT_EQ(table_->values[5], before);
}

// A key above the table is skipped, a value above 1 stored as 1.
TEST_F(ModulationTableImport, KeysBeyondTheTableAreSkippedAndValuesLimited)
{
    const float at127 = table_->values[127];
    int32_t applied = -1;
    ASSERT_TRUE(Import(Write("s.txt", "200 -> 0.3\n5 -> 1.7\n"), 0, 0, &applied));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(table_->values[5], 1.0f);
    EXPECT_EQ(table_->values[127], at127);
}

// Small values would be written with an exponent the importer cannot read:
// the export is fixed notation, and reads back to the same floats.
TEST_F(ModulationTableImport, AnExportedTableReadsBackExactly)
{
    const float values[] = {0.0f, 1.0f, 1e-05f, 1.4e-45f, 0.1f, 1.0f / 3.0f, 0.999999940f, 2.5e-7f};
    for (int32_t i = 0; i < BModTable::kSize; ++i)
        table_->values[i] = values[size_t(i) % std::size(values)];
    const std::filesystem::path file = folder_.path() / "table.txt";
    ASSERT_TRUE(ExportModulationTable(*rack_, program_->GetProgramIndex(), 0, 0, 0, BPath::FromFileSystemPath(file)));
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.find_first_not_of("0123456789.", 7), std::string::npos) << line;
    EXPECT_NE(text.find("002 -> 0.00001\n"), std::string::npos) << text.substr(0, 40);

    for (float& value : table_->values)
        value = 0.5f;
    int32_t applied = -1;
    ASSERT_TRUE(Import(BPath::FromFileSystemPath(file), 0, 0, &applied));
    EXPECT_EQ(applied, BModTable::kSize);
    for (int32_t i = 0; i < BModTable::kSize; ++i)
        EXPECT_EQ(table_->values[i], values[size_t(i) % std::size(values)]) << i;
}

} // namespace modulation_table_import_test
